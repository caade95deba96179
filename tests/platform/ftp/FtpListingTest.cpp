// The listings servers send, read into entries: what vsftpd, pyftpdlib and
// common hosts write for LIST, MLSD as RFC 3659 gives it, and the answers
// that must count as no listing at all.
#include "PrintQString.h"
#include "platform/ftp/FtpListing.h"

#include <gtest/gtest.h>

using namespace venalto;
using Kind = RemoteEntry::Kind;

namespace {

// One listing and what it must turn into, for both suites below. A std::nullopt in expected says
// the bytes are no listing, which is not the same as an empty RemoteListing, a folder with nothing
// in it.
struct ListCase {
    const char *name;
    QByteArray bytes;
    std::optional<RemoteListing> expected;
};

// GoogleTest finds this by argument-dependent lookup and prints the name instead of the raw bytes
// of the struct. A failure needs it, since the tests themselves are called only case0, case1 and
// so on.
void PrintTo(const ListCase &c, std::ostream *os)
{
    *os << c.name;
}

class UnixList : public testing::TestWithParam<ListCase> {};

TEST_P(UnixList, ReadsEveryLineOrNone)
{
    // Two optionals are compared, so an empty listing returned for unreadable bytes fails here
    // too.
    EXPECT_EQ(ftp::parseUnixList(GetParam().bytes), GetParam().expected);
}

// The "total 8" line and the "." and ".." entries yield nothing without spoiling the rest, while
// "Hier ist nichts" voids even the good line before it. Two blanks inside a name survive. Test
// names may hold only letters, digits and underscores, hence the index.
INSTANTIATE_TEST_SUITE_P(
    Forms, UnixList,
    testing::Values(
        ListCase{"vsftpd",
                 "drwxr-xr-x    2 1000     1000         4096 Jan 02 04:12 hilfe\r\n"
                 "-rw-r--r--    1 1000     1000        20155 Jan 02 04:12 index.htm\r\n"
                 "-rw-r--r--    1 1000     1000            0 Dec 31  2025 .htaccess\r\n",
                 RemoteListing{{u"hilfe"_qs, Kind::Folder, 4096},
                               {u"index.htm"_qs, Kind::File, 20155},
                               {u".htaccess"_qs, Kind::File, 0}}},
        ListCase{"pyftpdlib, a name with blanks and an umlaut",
                 "-rw-r--r--   1 haendler haendler       12 Jan 02 04:12 mein  Bild \xc3\xa4.jpg\r\n",
                 RemoteListing{{u"mein  Bild \u00e4.jpg"_qs, Kind::File, 12}}},
        ListCase{"no group, total line, dot entries, LF only",
                 "total 8\n-rw-r--r-- 1 web 7 Feb  3  2024 a.htm\n"
                 "drwxr-xr-x 2 web 4096 Feb  3 10:00 .\ndrwxr-xr-x 2 web 4096 Feb  3 10:00 ..\n",
                 RemoteListing{{u"a.htm"_qs, Kind::File, 7}}},
        ListCase{"a link loses its target",
                 "lrwxrwxrwx 1 web web 9 Feb  3 10:00 bilder -> /home/web\r\n",
                 RemoteListing{{u"bilder"_qs, Kind::Link, 9}}},
        ListCase{"a name that is not UTF-8 is no name of ours",
                 "-rw-r--r-- 1 web web 3 Feb  3 10:00 b\xe4r.htm\r\n",
                 RemoteListing{{QString::fromLatin1("b\xe4r.htm"), Kind::Other, 3}}},
        ListCase{"empty folder", "", RemoteListing{}},
        ListCase{"a DOS listing is none", "01-02-26  04:12AM       20155 index.htm\r\n", std::nullopt},
        ListCase{"one strange line spoils the whole",
                 "-rw-r--r-- 1 web web 7 Feb  3 10:00 a.htm\r\nHier ist nichts\r\n", std::nullopt},
        ListCase{"a size that is no number", "-rw-r--r-- 1 web web 7k Feb  3 10:00 a.htm\r\n", std::nullopt}),
    [](const auto &info) { return "case" + std::to_string(info.index); });

// GoogleTest ties parameters to the fixture class, so a type of its own keeps the LIST cases away
// from parseMlsd.
class Mlsd : public testing::TestWithParam<ListCase> {};

TEST_P(Mlsd, ReadsEveryLineOrNone)
{
    EXPECT_EQ(ftp::parseMlsd(GetParam().bytes), GetParam().expected);
}

// The cdir line is the listed folder itself and is dropped. A folder without a size fact gets -1,
// not 0. "Type=File" counts like "type=file", and the name begins after the blank that ends the
// facts, so later blanks belong to it.
INSTANTIATE_TEST_SUITE_P(
    Forms, Mlsd,
    testing::Values(
        ListCase{"pyftpdlib",
                 "type=cdir;perm=elcmp;modify=20260102041200; .\r\n"
                 "type=dir;perm=elcmp;modify=20260102041200; hilfe\r\n"
                 "type=file;size=20155;perm=r;modify=20260102041200; index.htm\r\n"
                 "Type=File;Size=3;UNIX.mode=0644; mit Leer zeichen.htm\r\n"
                 "type=OS.unix=symlink;size=9; bilder\r\n",
                 RemoteListing{{u"hilfe"_qs, Kind::Folder, -1},
                               {u"index.htm"_qs, Kind::File, 20155},
                               {u"mit Leer zeichen.htm"_qs, Kind::File, 3},
                               {u"bilder"_qs, Kind::Link, 9}}},
        ListCase{"a line without type is none", "size=3; a.htm\r\n", std::nullopt},
        ListCase{"a negative size is none", "type=file;size=-3; a.htm\r\n", std::nullopt},
        ListCase{"no name is none", "type=file;size=3;\r\n", std::nullopt}),
    [](const auto &info) { return "case" + std::to_string(info.index); });

} // namespace
