/*
 * Checks IniFile against real files in temporary folders. Reading is driven by a table of small
 * files, each with one lookup and its expected value; writing is checked by comparing the bytes of
 * the whole file, since the place of an entry and the CR LF line ends matter as much as the value.
 */
#include "TestSupport.h"
#include "platform/Error.h"
#include "platform/IniFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace venalto;
using venalto::test::readBytes;
using venalto::test::writeBytes;

namespace {

// file holds raw bytes, not text, so that a case can fix the line ends and the code page.
struct ReadCase {
    const char *name;
    QByteArray file;
    const char *section;
    const char *key;
    QString expected;
};

class IniRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(IniRead, Value)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"t.ini"_qs);
    writeBytes(path, GetParam().file);
    EXPECT_EQ(IniFile(path).read(QString::fromLatin1(GetParam().section),
                                 QString::fromLatin1(GetParam().key)),
              GetParam().expected);
}

// Longer than the 1023 characters a read returns, so that the cut shows.
const QByteArray kLong(1100, 'x');

// Blanks around a value go, but those inside quotes stay, and just one matching pair of quotes is
// taken off. The cp1252 literal is split after \xF6 because the letters b and e are hex digits and
// would be read into the escape.
INSTANTIATE_TEST_SUITE_P(
    Rules, IniRead,
    ::testing::Values(
        ReadCase{"plain", "[Pfad]\r\nPfad=/opt/venalto\r\n", "Pfad", "Pfad", u"/opt/venalto"_qs},
        ReadCase{"caseInsensitive", "[adresse]\r\nNAME=Max\r\n", "Adresse", "Name", u"Max"_qs},
        ReadCase{"blanksTrimmed", "[A]\r\nk =   a b  \r\n", "A", "k", u"a b"_qs},
        ReadCase{"doubleQuotes", "[A]\r\nk=\" x \"\r\n", "A", "k", u" x "_qs},
        ReadCase{"singleQuotes", "[A]\r\nk='y'\r\n", "A", "k", u"y"_qs},
        ReadCase{"onePairOnly", "[A]\r\nk=\"\"z\"\"\r\n", "A", "k", u"\"z\""_qs},
        ReadCase{"unbalancedQuoteKept", "[A]\r\nk=\"z\r\n", "A", "k", u"\"z"_qs},
        ReadCase{"missingKey", "[A]\r\nk=1\r\n", "A", "other", u""_qs},
        ReadCase{"missingSection", "[A]\r\nk=1\r\n", "B", "k", u""_qs},
        ReadCase{"keyInOtherSection", "[A]\r\n[B]\r\nk=1\r\n", "A", "k", u""_qs},
        ReadCase{"lfOnly", "[A]\nk=lf\n", "A", "k", u"lf"_qs},
        ReadCase{"cp1252", "[A]\r\nk=M\xF6" "bel \x80\r\n", "A", "k", u"Möbel €"_qs},
        ReadCase{"cutAt1023", "[A]\r\nk=" + kLong + "\r\n", "A", "k", QString(1023, u'x')},
        ReadCase{"equalsInValue", "[A]\r\nk=a=b\r\n", "A", "k", u"a=b"_qs}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(IniFile, MissingFileReadsEmpty)
{
    QTemporaryDir dir;
    EXPECT_EQ(IniFile(dir.filePath(u"none.ini"_qs)).read(u"A"_qs, u"k"_qs), u""_qs);
    // In Qt a null string equals an empty one, so the comparison above cannot tell them apart.
    EXPECT_FALSE(IniFile(dir.filePath(u"none.ini"_qs)).read(u"A"_qs, u"k"_qs).isNull());
}

TEST(IniFile, WritePlacesEntriesLikeTheProfileFunctions)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"p.ifs"_qs);
    IniFile ini(path);
    ini.write(u"Pfad"_qs, u"Pfad"_qs, u"demo"_qs);
    ini.write(u"Sort"_qs, u"Ja"_qs, u"0"_qs);
    ini.write(u"Land"_qs, u"D"_qs, u"1"_qs);
    // Section and key are found whatever their case, and the file keeps its own spelling: the line
    // reads Ja=1, not JA=1.
    ini.write(u"sort"_qs, u"JA"_qs, u"1"_qs);      // replaced where it stands
    ini.write(u"Pfad"_qs, u"Neu"_qs, u"x"_qs);     // new key at the end of its section
    ini.write(u"Adresse"_qs, u"Name"_qs, u"Müller"_qs); // new section at the end
    EXPECT_EQ(readBytes(path), QByteArray("[Pfad]\r\nPfad=demo\r\nNeu=x\r\n[Sort]\r\nJa=1\r\n"
                                          "[Land]\r\nD=1\r\n[Adresse]\r\nName=M\xFCller\r\n"));
    EXPECT_EQ(ini.read(u"ADRESSE"_qs, u"name"_qs), u"Müller"_qs);
}

TEST(IniFile, KeysOfOthersAndCommentsStay)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"p.ini"_qs);
    writeBytes(path, "; note\r\n[A]\r\nold=1\r\n\r\n[B]\r\nx=2\r\n");
    IniFile ini(path);
    ini.write(u"A"_qs, u"new"_qs, u"3"_qs);
    // The new key follows the last entry of its section, ahead of the blank line that separates it
    // from the next one.
    EXPECT_EQ(readBytes(path), QByteArray("; note\r\n[A]\r\nold=1\r\nnew=3\r\n\r\n[B]\r\nx=2\r\n"));
}

// write creates no folders; it throws an Error, and the message must hold the path so that the
// user can tell which file failed.
TEST(IniFile, WriteIntoMissingFolderFailsNamingTheFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"no/such/p.ini"_qs);
    try {
        IniFile(path).write(u"A"_qs, u"k"_qs, u"v"_qs);
        FAIL() << "no error";
    } catch (const Error &e) {
        EXPECT_TRUE(e.message().contains(path));
    }
}

} // namespace
