// The records of the synchronising upload and the plan made from them,
// without a server: which paths may be touched, what a damaged record
// means, what a run cut short leaves, and what the plan sends and removes.
#include "PrintQString.h"
#include "TestSupport.h"
#include "platform/Error.h"
#include "publish/UploadPlan.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace venalto;

namespace {

// Checks the upload's bookkeeping with records built in memory or in temporary folders, where
// stampOf turns a short string into the stamp of a file with that content. The path and server
// record tests fix the formats. The Journal tests write through UploadJournal and read the same
// file back with readLocalManifest while the journal is still open. The Plan tests then build a
// site, both records and a listing from the choices in one PlanCase and compare what planUpload
// returns with the lists in that case. The last tests pin down which names may be removed, how
// temporary names look and how numbers are written.
UploadStamp stampOf(const QByteArray &bytes)
{
    return UploadStamp{bytes.size(), sha256(bytes)};
}

TEST(UploadManifest, OnlyPathsBelowTheTargetFolderAreSafe)
{
    // A path is refused for any empty, "." or ".." segment, even where it would resolve inside the
    // folder, as "a/./b" does. A line feed would split an entry of the line-based record in two,
    // and the record's own name is refused so that no upload or removal can name it. A leading dot
    // alone is no reason for refusal, as .htaccess shows.
    const struct {
        const char *path;
        bool safe;
    } cases[] = {
        {"index.htm", true},       {"hilfe/bilder/logo.gif", true}, {".htaccess", true},
        {"a b.htm", true},         {"", false},                     {"/etc/passwd", false},
        {"../index.htm", false},   {"a/../../b", false},            {"a/./b", false},
        {"a//b", false},           {"a/", false},                   {"..", false},
        {"a\\b", false},           {"a\nb", false},                 {"a\rb", false},
        {"~/x", false},            {".venalto-manifest", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(isSafeRemotePath(QString::fromUtf8(c.path)), c.safe) << c.path;
}

TEST(UploadManifest, StampsAreSizeAndSha256OfTheBytes)
{
    QTemporaryDir dir;
    test::writeBytes(dir.filePath(u"leer"_qs), "");
    test::writeBytes(dir.filePath(u"abc"_qs), "abc");
    const UploadStamps s = stampFiles(dir.path(), {u"leer"_qs, u"abc"_qs});
    EXPECT_EQ(s.value(u"abc"_qs).size, 3);
    EXPECT_EQ(s.value(u"abc"_qs).sha256.toHex(),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(s.value(u"leer"_qs).sha256.toHex(),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    // A listed file that is missing ends in an Error. It is neither left out nor given an unknown
    // stamp.
    EXPECT_THROW(stampFiles(dir.path(), {u"fehlt"_qs}), Error);
}

TEST(UploadManifest, ServerRecordRoundTripsAndAnythingElseIsUnreadable)
{
    UploadStamps entries;
    entries.insert(u"index.htm"_qs, stampOf("<html>"));
    entries.insert(u"hilfe/Über uns.htm"_qs, stampOf("x"));
    entries.insert(u"unbekannt.htm"_qs, UploadStamp{}); // not known: left out
    const QByteArray bytes = serverManifestBytes(entries);
    entries.remove(u"unbekannt.htm"_qs);
    // The parser returns an optional, so this comparison also fails when the record was not
    // readable at all.
    EXPECT_EQ(parseServerManifest(bytes), entries);
    // The local record keeps only a digest of these bytes, so a change in order or spacing would
    // make two equal records disagree. That the bytes still match after the removal above shows
    // that the unknown entry left no trace in them.
    EXPECT_EQ(serverManifestBytes(entries), bytes); // the same bytes every time
    // A header with no entries is a valid record of nothing, which is a different answer from
    // unreadable.
    EXPECT_EQ(parseServerManifest("venalto-manifest 1\n"), UploadStamps{});

    const QByteArray line = bytes.split('\n')[1];
    const QByteArray hash = line.left(64);
    // Each case breaks one rule and must void the whole record, not just its line. The last line
    // needs its line feed because a path cut in the middle could pass for another, shorter path.
    // Digests must be 64 lower-case hex digits, sizes must not be negative, and paths must be
    // valid UTF-8, occur once and pass the rules of isSafeRemotePath.
    for (const QByteArray &bad : {
             QByteArray(""),
             QByteArray("venalto-manifest 2\n"),
             QByteArray("venalto-manifest 1"),                      // cut short
             "venalto-manifest 1\n" + line,                          // cut short
             "venalto-manifest 1\n" + line + '\n' + line + '\n',     // twice
             "venalto-manifest 1\n" + hash + " 6 ../index.htm\n",
             "venalto-manifest 1\n" + hash + " 6 /index.htm\n",
             "venalto-manifest 1\n" + hash + " -6 index.htm\n",
             "venalto-manifest 1\n" + hash.toUpper() + " 6 index.htm\n",
             "venalto-manifest 1\n" + hash.left(62) + " 6 index.htm\n",
             "venalto-manifest 1\n" + hash + " 6 \xff.htm\n",
             "venalto-manifest 1\n" + hash.left(63) + "g 6 index.htm\n",
             "venalto-manifest 1\n" + hash + " 6 hilfe//index.htm\n",
             "venalto-manifest 1\n" + hash + " 6 hilfe/./index.htm\n",
             "venalto-manifest 1\n" + hash + " 6 hilfe/..\n",
             "venalto-manifest 1\n" + hash + " 6 hilfe/\n",
         })
        EXPECT_FALSE(parseServerManifest(bad).has_value()) << bad.constData();
}

// Gives each test a fresh folder and the same starting record. The folder is declared before the
// file name because members are initialised in that order and the name is built from the folder's
// path.
class Journal : public testing::Test {
protected:
    QTemporaryDir dir;
    QString file = dir.filePath(u"upload-server.manifest"_qs);
    QByteArray digest = sha256("server record");

    // The state after an earlier upload: two files with known content, and the digest that ties
    // this record to the one on the server.
    LocalManifest start()
    {
        LocalManifest m;
        m.target = u"ftp://haendler@server/shop"_qs;
        m.serverDigest = digest;
        m.entries.insert(u"alt.htm"_qs, stampOf("alt"));
        m.entries.insert(u"bleibt.htm"_qs, stampOf("bleibt"));
        return m;
    }
};

TEST_F(Journal, EveryStepIsOnDiskAtOnceAndTheCommitNamesTheNewServerRecord)
{
    UploadJournal j(file, start());
    // The entry is written before any byte is sent. If the run stops now, the next one finds a
    // path whose content on the server is unknown and sends it again.
    j.started(u"neu.htm"_qs);
    LocalManifestRead r = readLocalManifest(file);
    ASSERT_EQ(r.state, LocalManifestRead::State::Read);
    EXPECT_EQ(r.manifest.target, u"ftp://haendler@server/shop"_qs);
    EXPECT_EQ(r.manifest.serverDigest, digest);
    EXPECT_EQ(r.manifest.entries.value(u"neu.htm"_qs), UploadStamp{}); // content unknown

    // Only stored replaces the unknown stamp with a real one. teil.htm is started but never
    // stored, so it must stay unknown in everything read below.
    j.stored(u"neu.htm"_qs, stampOf("neu"));
    j.started(u"hilfe/teil.htm"_qs);
    j.removed(u"alt.htm"_qs);
    r = readLocalManifest(file);
    UploadStamps expected;
    expected.insert(u"bleibt.htm"_qs, stampOf("bleibt"));
    expected.insert(u"neu.htm"_qs, stampOf("neu"));
    expected.insert(u"hilfe/teil.htm"_qs, UploadStamp{});
    EXPECT_EQ(r.manifest.entries, expected);
    // The journal's own view in memory has to match what a reader gets from the disk.
    EXPECT_EQ(j.entries(), expected);

    // commit takes the bytes of the new server record and keeps their digest. The entries stay as
    // they were, including the one whose upload never finished.
    j.commit("neuer Stand");
    r = readLocalManifest(file);
    EXPECT_EQ(r.manifest.serverDigest, sha256("neuer Stand"));
    EXPECT_EQ(r.manifest.entries, expected);
}

TEST_F(Journal, ALineCutShortCountsForNothingAnyOtherDamageMakesItUnreadable)
{
    { UploadJournal j(file, start()); }
    // Constructing the journal has already written the complete starting record, without a single
    // step being made.
    const QByteArray whole = test::readBytes(file);
    // This is how a write that broke off looks: the beginning of a removal of alt.htm without its
    // line feed. The reader drops it, so alt.htm is still listed and the record stays usable.
    test::writeBytes(file, whole + "- alt.h");
    LocalManifestRead r = readLocalManifest(file);
    ASSERT_EQ(r.state, LocalManifestRead::State::Read);
    EXPECT_EQ(r.manifest.entries, start().entries);

    // These lines are complete, so they can't be the trace of a broken write and the reader gives
    // up on the whole file. Among them are a path that leaves the folder, an unknown step sign, an
    // entry without its fields and a header with another version number above otherwise intact
    // lines.
    for (const QByteArray &bad : {whole + "- ../x\n", whole + "x alt.htm\n", whole + "= kaputt\n",
                                  QByteArray("venalto-upload 2\n") + whole.mid(whole.indexOf('\n') + 1),
                                  whole.left(whole.indexOf("server")) + "server abc\n"}) {
        test::writeBytes(file, bad);
        EXPECT_EQ(readLocalManifest(file).state, LocalManifestRead::State::Unreadable) << bad.constData();
    }
    QFile::remove(file);
    // Missing and Unreadable are kept apart because the plan gives the user a different reason for
    // each.
    EXPECT_EQ(readLocalManifest(file).state, LocalManifestRead::State::Missing);
}

// --- the plan ----------------------------------------------------------------

struct PlanCase {
    const char *name;
    // None and Damaged set the state of the local record. The others are readable: OtherTarget
    // names another address, Agreeing holds the digest of the server's plain record, and Stale
    // holds the digest of other bytes.
    enum Local { None, Damaged, OtherTarget, Agreeing, Stale } local;
    // Missing means no record was found, Garbage is an error page delivered in its place, and
    // Hostile is the record with three lines added.
    enum Server { Missing, Garbage, Record, Hostile } server;
    // What the listing shows against the records: all as recorded, "c"
    // deleted there, "c" and "weg" changed there, "weg" below a link, or
    // no listing at all.
    enum Listing { AsRecorded, Deleted, Changed, Unlisted } listing;
    bool incremental;
    // The expected lists. A path in named is only reported to the user, and one in changedThere
    // has left the site but is kept because the server's copy no longer matches the record.
    QStringList send, remove, named, changedThere;
    const char *reason; // part of it
};

// gtest finds this function through the argument's namespace and uses it to print the parameter in
// its messages.
void PrintTo(const PlanCase &c, std::ostream *os)
{
    *os << c.name;
}

class Plan : public testing::TestWithParam<PlanCase> {};

TEST_P(Plan, SendsAndRemovesOnlyWhatTheLocalRecordAndTheServerVouchFor)
{
    const PlanCase &c = GetParam();
    // The last upload sent a, b, c, index.htm and weg; since then b changed,
    // weg left the site, and neu joined it. "halb" was being sent when that
    // run stopped.
    const QStringList names{u"a"_qs, u"b"_qs, u"c"_qs, u"index.htm"_qs, u"neu"_qs, u"halb"_qs};
    UploadStamps site;
    // Each file's content is its own name, except that b now holds "b2". Its size is thus 2
    // against the recorded 1.
    for (const QString &n : names)
        site.insert(n, stampOf(n.toUtf8() + (n == u"b"_qs ? "2" : "")));
    UploadStamps server;
    for (const char *n : {"a", "b", "c", "index.htm", "weg"})
        server.insert(QString::fromLatin1(n), stampOf(n));
    // These bytes are taken before the hostile lines are added, and the local digest below is
    // computed from them. In the Hostile cases the record is swapped only afterwards, which is why
    // the digest no longer fits.
    QByteArray record = serverManifestBytes(server);
    // Lines someone appended to the server's record: an order, a file of the
    // trader's, one behind a link to outside the target.
    UploadStamps hostile = server;
    for (const char *n : {"bestellungen/b-1.php", "eigene/notiz.txt", "aussen/opfer.txt"})
        hostile.insert(QString::fromLatin1(n), stampOf(n));

    LocalManifestRead local;
    local.state = c.local == PlanCase::None      ? LocalManifestRead::State::Missing
                  : c.local == PlanCase::Damaged ? LocalManifestRead::State::Unreadable
                                                 : LocalManifestRead::State::Read;
    local.manifest.target = c.local == PlanCase::OtherTarget ? u"ftp://u@h/anders"_qs : u"ftp://u@h/shop"_qs;
    local.manifest.serverDigest = sha256(c.local == PlanCase::Stale ? "vorher" : record);
    // The entries are filled in even when the state is Missing or Unreadable. A plan that used
    // them without looking at the state would skip or remove files and fail the comparison.
    local.manifest.entries = server;
    // The server holds 1 byte of halb in the listing below, while the site's file has 4.
    local.manifest.entries.insert(u"halb"_qs, UploadStamp{});
    if (c.server == PlanCase::Hostile)
        record = serverManifestBytes(hostile);
    const std::optional<QByteArray> onServer =
        c.server == PlanCase::Missing ? std::nullopt
        : c.server == PlanCase::Garbage ? std::optional<QByteArray>("<html>Not Found</html>")
                                        : std::optional<QByteArray>(record);

    // The listing shows the three extra files in every case, whether or not the server's record
    // names them. It holds sizes only, so a changed file is recognised here by its size.
    std::optional<ServerFiles> listing = ServerFiles{};
    for (auto it = hostile.cbegin(); it != hostile.cend(); ++it)
        listing->files.insert(it.key(), it->size);
    listing->files.insert(u"halb"_qs, 1);
    listing->folders = {u"bestellungen"_qs, u"eigene"_qs};
    listing->links = {u"aussen"_qs};
    if (c.listing == PlanCase::Deleted)
        listing->files.remove(u"c"_qs);
    if (c.listing == PlanCase::Changed) {
        // c grows from 1 byte to 2 and weg from 3 to 4. c is still part of the site and is sent
        // again, while weg is left alone.
        listing->files[u"c"_qs] += 1;
        listing->files[u"weg"_qs] += 1;
    }
    // No listing means that nothing is known about the server, which differs from a listing
    // without files.
    if (c.listing == PlanCase::Unlisted)
        listing.reset();

    const UploadPlan plan = planUpload(names, site, local, onServer, u"ftp://u@h/shop"_qs, listing);
    EXPECT_EQ(plan.incremental, c.incremental);
    EXPECT_EQ(plan.send, c.send);
    EXPECT_EQ(plan.remove, c.remove);
    EXPECT_EQ(plan.named, c.named);
    EXPECT_EQ(plan.changedThere, c.changedThere);
    EXPECT_TRUE(plan.reason.contains(QString::fromUtf8(c.reason))) << plan.reason.toStdString();
    // Every name is either sent or unchanged. In the Agreeing case b, neu and halb are sent and a,
    // c and index.htm are not, which makes 3 + 3 = 6.
    EXPECT_EQ(plan.send.size() + plan.unchanged.size(), names.size());
    qint64 bytes = 0;
    // With a listing, b and halb count as replaced and neu does not. Without one every file does,
    // as the server might hold it. The bytes in the Agreeing case are 2 + 3 + 4 = 9.
    for (const QString &n : plan.send) {
        bytes += site.value(n).size;
        // What the server holds is replaced by way of a temporary name.
        EXPECT_EQ(plan.replace.contains(n), !listing || listing->files.contains(n)) << n.toStdString();
    }
    EXPECT_EQ(plan.sendBytes, bytes);
    // The record the run starts from names nothing the server lacks or the
    // trader changed.
    for (const QString &n : c.changedThere)
        EXPECT_FALSE(plan.known.contains(n)) << n.toStdString();
}

// The start page goes last.
const QStringList kAll{u"a"_qs, u"b"_qs, u"c"_qs, u"neu"_qs, u"halb"_qs, u"index.htm"_qs};
const QStringList kChanged{u"b"_qs, u"neu"_qs, u"halb"_qs};

// Only the first three cases are incremental: both records agree and a listing exists. In all
// others everything is sent and nothing is removed, and weg can be named only where the server's
// record is readable. The case names become test names, so they must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Records, Plan,
    testing::Values(
        PlanCase{"Agreeing", PlanCase::Agreeing, PlanCase::Record, PlanCase::AsRecorded, true, kChanged,
                 {u"weg"_qs}, {}, {}, ""},
        // The listing overrules the record: a file deleted or changed there
        // is sent again; a dropped page the trader changed there stays.
        PlanCase{"DeletedOnTheServer", PlanCase::Agreeing, PlanCase::Record, PlanCase::Deleted, true,
                 {u"b"_qs, u"c"_qs, u"neu"_qs, u"halb"_qs}, {u"weg"_qs}, {}, {}, ""},
        PlanCase{"ChangedOnTheServer", PlanCase::Agreeing, PlanCase::Record, PlanCase::Changed, true,
                 {u"b"_qs, u"c"_qs, u"neu"_qs, u"halb"_qs}, {}, {}, {u"weg"_qs}, ""},
        PlanCase{"Unlisted", PlanCase::Agreeing, PlanCase::Record, PlanCase::Unlisted, false, kAll, {}, {u"weg"_qs},
                 {}, "nicht lesen"},
        // The server's record alone removes nothing: what it lists and the
        // site lacks is named, never an order or a file behind a link.
        PlanCase{"NoLocalRecord", PlanCase::None, PlanCase::Record, PlanCase::AsRecorded, false, kAll, {},
                 {u"weg"_qs}, {}, "noch kein Upload"},
        PlanCase{"NoLocalRecordHostileServerRecord", PlanCase::None, PlanCase::Hostile, PlanCase::AsRecorded,
                 false, kAll, {}, {u"eigene/notiz.txt"_qs, u"weg"_qs}, {}, "noch kein Upload"},
        PlanCase{"HostileServerRecord", PlanCase::Agreeing, PlanCase::Hostile, PlanCase::AsRecorded, false,
                 kAll, {}, {u"eigene/notiz.txt"_qs, u"weg"_qs}, {}, "stimmen nicht"},
        PlanCase{"LocalRecordDamaged", PlanCase::Damaged, PlanCase::Record, PlanCase::AsRecorded, false, kAll,
                 {}, {u"weg"_qs}, {}, "nicht lesbar"},
        PlanCase{"LocalRecordForAnotherTarget", PlanCase::OtherTarget, PlanCase::Record, PlanCase::AsRecorded,
                 false, kAll, {}, {u"weg"_qs}, {}, "anderes Ziel"},
        PlanCase{"RecordsDisagree", PlanCase::Stale, PlanCase::Record, PlanCase::AsRecorded, false, kAll, {},
                 {u"weg"_qs}, {}, "stimmen nicht"},
        PlanCase{"NoServerRecord", PlanCase::Agreeing, PlanCase::Missing, PlanCase::AsRecorded, false, kAll, {},
                 {}, {}, "kein Upload-Vermerk"},
        PlanCase{"ServerRecordUnreadable", PlanCase::Agreeing, PlanCase::Garbage, PlanCase::AsRecorded, false,
                 kAll, {}, {}, {}, "nicht lesbar"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(PlanPaths, NeverRemovedOrdersLinksOrTheRecord)
{
    // A path below a link is refused because it leads to wherever the link points. A name in
    // others is refused even if it looks like a page.
    ServerFiles server;
    server.links = {u"bilder/alt"_qs};
    server.others = {u"ordner.htm"_qs};
    // The order folder is recognised by its whole first segment and in any case, so
    // "Bestellungen/.htaccess" is refused while bestellungen.htm is not.
    for (const auto &[path, allowed] : std::initializer_list<std::pair<const char *, bool>>{
             {"artikel.htm", true},
             {"bilder/neu/a.jpg", true},
             {"bilder/alt/a.jpg", false},
             {"bilder/alt", true}, // the link itself is a name in our folder
             {"ordner.htm", false},
             {"bestellungen/b-20260102.php", false},
             {"Bestellungen/.htaccess", false},
             {"bestellungen.htm", true},
             {".venalto-manifest", false},
             {"../x.htm", false}})
        EXPECT_EQ(mayRemove(QString::fromUtf8(path), &server), allowed) << path;
    EXPECT_EQ(temporaryName(u"index.htm"_qs), u".index.htm.venalto-neu"_qs);
    // A temporary name is a dot, at least one character and the suffix at the very end. The check
    // takes a bare name, so one with a folder in front fails.
    for (const auto &[name, temporary] : std::initializer_list<std::pair<const char *, bool>>{
             {".index.htm.venalto-neu", true},
             {".venalto-neu", false},
             {"..venalto-neu", false},
             {"index.htm.venalto-neu", false},
             {".index.htm.venalto-neu.htm", false},
             {"hilfe/.a.venalto-neu", false}})
        EXPECT_EQ(isTemporaryName(QString::fromUtf8(name)), temporary) << name;
}

TEST(PlanCounts, GermanNumbersAndUnits)
{
    // Thousands are grouped with a point and decimals follow a comma. Units are powers of 1000:
    // 12345 gives 12,3 kB, where division by 1024 would give 12,1.
    EXPECT_EQ(fileCount(0), u"0 Dateien"_qs);
    EXPECT_EQ(fileCount(1), u"1 Datei"_qs);
    EXPECT_EQ(fileCount(10281), u"10.281 Dateien"_qs);
    EXPECT_EQ(byteCount(1), u"1 Byte"_qs);
    EXPECT_EQ(byteCount(9999), u"9.999 Bytes"_qs);
    EXPECT_EQ(byteCount(12345), u"12,3 kB"_qs);
    EXPECT_EQ(byteCount(49100000), u"49,1 MB"_qs);
}

} // namespace
