// The engine on files written by other programs, and its index under
// many changes checked against a plain model.
#include "platform/Codec.h"
#include "platform/Error.h"
#include "platform/dbase/Collation.h"
#include "platform/dbase/Table.h"

#include "DbaseTestSupport.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QThread>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace venalto;
using namespace venalto::dbase;

namespace {

QString fixture(const char *name)
{
    return test::fixturesDir() + QStringLiteral("/dbase/") + QLatin1String(name);
}

// Copies fixture files into a writable folder (the fixtures are read-only).
QString copyFixtures(const QTemporaryDir &dir, std::initializer_list<const char *> names)
{
    // Each copy keeps the fixture's own name and letter case, so the table, index and memo files
    // still belong together in the new folder.
    for (const char *n : names)
        test::writeBytes(QDir(dir.path()).filePath(QLatin1String(n)), test::readBytes(fixture(n)));
    return dir.path();
}

TEST(Collation, GermanOrderCoversEveryByteOnce)
{
    const Collation &g = Collation::german850();
    std::vector<int> seen(256, 0);
    // Every byte must get a weight of its own. Two bytes sharing one would leave a 2 in one slot
    // and a 0 in another, and different keys could then compare as equal.
    for (int b = 0; b < 256; ++b)
        seen[g.weight(static_cast<unsigned char>(b))]++;
    EXPECT_TRUE(std::all_of(seen.begin(), seen.end(), [](int n) { return n == 1; }));

    // Words as a German trader sorts them.
    const QStringList words = {"  Leer", "-Strich", "apfel", "Apfel", "APFEL", "Äpfel", "Azur",
                               "Banane", "muß", "Muster", "Straße", "Strasse", "Zucker", "4711"};
    QStringList sorted = words;
    std::stable_sort(sorted.begin(), sorted.end(), [&](const QString &a, const QString &b) {
        // compare reads 20 bytes from both sides, so each word is padded with blanks to that
        // width, as in a fixed-width field. The conversion comes first because the width counts
        // CP850 bytes, where "Ä" is one.
        const QByteArray x = codec::toCp850(a).leftJustified(20, ' '), y = codec::toCp850(b).leftJustified(20, ' ');
        return g.compare(x.constData(), y.constData(), 20) < 0;
    });
    // The first differing byte decides. "muß" precedes "Muster" because m weighs less than M,
    // "Azur" precedes "Äpfel" because A weighs less than Ä, and digits come after the letters,
    // which puts "4711" last.
    EXPECT_EQ(sorted, QStringList({"  Leer", "-Strich", "apfel", "Apfel", "APFEL", "Azur", "Äpfel", "Banane",
                                   "muß", "Muster", "Strasse", "Straße", "Zucker", "4711"}));
    EXPECT_TRUE(Collation::forLanguageDriver(langdriver::Us437).isBinary());
    EXPECT_FALSE(Collation::forLanguageDriver(langdriver::German850).isBinary());
}

TEST(Fixtures, DBaseIndexIsWalkedInItsStoredOrderAndSeeks)
{
    QTemporaryDir dir;
    copyFixtures(dir, {"TEST.DBF", "TEST.MDX"});
    Table t;
    Table::OpenOptions read;
    read.writable = false;
    // The name is given in lower case while the files are in upper case, so this also checks that
    // the table is found regardless of case.
    t.open(dir.path(), QStringLiteral("test"), read);
    ASSERT_TRUE(t.hasIndex());
    EXPECT_EQ(t.languageDriver(), langdriver::Us437);
    const int tag = t.tagIndex(QStringLiteral("TEST1"));
    ASSERT_GE(tag, 0);
    EXPECT_EQ(t.tagExpression(tag), "TEST1");
    // The index order 3, 1, 2 differs from the record order checked next, so a walk that ignored
    // the tag would fail here.
    EXPECT_EQ(test::walkOrder(t, tag), std::vector<std::uint32_t>({3, 1, 2}));
    EXPECT_EQ(test::walkOrder(t, -1), std::vector<std::uint32_t>({1, 2, 3}));
    EXPECT_TRUE(t.verifyIndex());
    Table::Cursor c;
    ASSERT_TRUE(t.seekPrefix(tag, "test2", false, c));
    EXPECT_EQ(c.recno, 2u);
    EXPECT_FALSE(t.seekPrefix(tag, "TEST2", false, c)); // byte order: case counts
    // With true as the third argument the upper-case prefix finds the same record that "test2"
    // found. "x" below still fails, since no key starts with it in either case.
    ASSERT_TRUE(t.seekPrefix(tag, "TEST2", true, c));
    EXPECT_EQ(c.recno, 2u);
    EXPECT_FALSE(t.seekPrefix(tag, "x", true, c));
    // Opened for writing it is left alone: it matches its table.
    Table w;
    w.open(dir.path(), QStringLiteral("TEST"));
    EXPECT_FALSE(w.indexWasRebuilt());
}

TEST(Fixtures, MemoTextsOfDBaseIVAndIII)
{
    struct Case {
        const char *base;
        const char *dbt;
        std::uint32_t records;
        bool dBase4;
    };
    for (const Case &k : {Case{"dbase_8b", "dbase_8b.dbt", 10, true}, Case{"dbase_83", "dbase_83.dbt", 67, false}}) {
        SCOPED_TRACE(k.base);
        QTemporaryDir dir;
        // The joined file name is a temporary that lives until the end of this statement, so its
        // pointer is valid for the whole copy.
        copyFixtures(dir, {(QByteArray(k.base) + ".dbf").constData(), k.dbt});
        Table t;
        t.open(dir.path(), QLatin1String(k.base));
        EXPECT_EQ(t.physicalCount(), k.records);
        // The oracle: dbfread's reading of the same memos, as hex.
        QByteArray out;
        // One line of hex per record keeps line breaks inside a memo from splitting it, and an
        // empty memo still prints its line, so record r stays on line r - 1. Latin-1 maps every
        // byte to one character and back, so raw bytes are compared, not decoded text.
        const QString script = QStringLiteral(
            "import sys, dbfread\n"
            "t = dbfread.DBF(sys.argv[1], encoding='latin-1')\n"
            "m = [f.name for f in t.fields if f.type == 'M'][0]\n"
            "for r in t.records:\n"
            "    print((r[m] or '').encode('latin-1').hex())\n");
        const QString dbf = QDir(dir.path()).filePath(QLatin1String(k.base) + ".dbf");
        // The skip returns from the whole test, so the cases after this one do not run either.
        if (test::run(test::debianPython(), {"-c", script, dbf}, &out) != 0)
            GTEST_SKIP() << "dbfread not usable: " << out.toStdString();
        const QList<QByteArray> lines = out.split('\n');
        // The output ends in a line break, so the split yields one empty piece more than there are
        // records, 11 for 10; hence "at least".
        ASSERT_GE(lines.size(), qsizetype(k.records));
        int memoField = -1;
        for (size_t f = 0; f < t.fields().size(); ++f)
            if (t.fields()[f].type == 'M')
                memoField = int(f);
        int nonEmpty = 0;
        for (std::uint32_t r = 1; r <= k.records; ++r) {
            const QByteArray mine = t.fieldBytes(t.record(r), memoField);
            const QByteArray theirs = QByteArray::fromHex(lines[qsizetype(r - 1)]);
            if (k.dBase4) {
                // dbfread takes the stored length without the 8 header bytes
                // and so reads up to 8 bytes too many (then cuts at 0x1F).
                EXPECT_TRUE(theirs.startsWith(mine) && theirs.size() - mine.size() <= 8)
                    << "record " << r << ": " << mine.toStdString() << " / " << theirs.toStdString();
            } else {
                EXPECT_EQ(mine, theirs) << "record " << r;
            }
            nonEmpty += mine.isEmpty() ? 0 : 1;
        }
        // Without this the loop could pass on nothing: an empty memo is a prefix of any text.
        EXPECT_GT(nonEmpty, 0);
    }
}

TEST(Fixtures, TableWithoutMemoOrIndex)
{
    QTemporaryDir dir;
    copyFixtures(dir, {"dbase_03.dbf"});
    Table t;
    // With the default options a missing index is no error; the table opens and is walked in
    // record order.
    t.open(dir.path(), QStringLiteral("dbase_03"));
    EXPECT_FALSE(t.hasIndex());
    EXPECT_EQ(t.physicalCount(), 14u);
    EXPECT_EQ(test::walkOrder(t, -1).size(), 14u);
}

// Until a table's last change is older than the engine's settling time, a
// close leaves no stamp; file systems with whole-second times need longer.
void waitUntilSettled(const QString &file)
{
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0);
    const bool coarse = st.st_mtim.tv_nsec == 0 && st.st_ctim.tv_nsec == 0;
    QThread::msleep(coarse ? 3200 : 1200);
}

// A table only looked at is left byte for byte as it was, however long it
// stayed open; one this opener changed gets the stamp of its clean close,
// so that the next open need not compare every key with the table.
TEST(CleanClose, OnlyAChangedTableIsStamped)
{
    QTemporaryDir dir;
    for (const char *name : {"artikel.dbf", "artikel.dbt", "artikel.MDX"})
        test::writeBytes(dir.filePath(QLatin1String(name)),
                         test::readBytes(test::sourceDir() + u"/templates/"_qs + QLatin1String(name)));
    const QString dbf = dir.filePath(u"artikel.dbf"_qs), mdx = dir.filePath(u"artikel.MDX"_qs);
    Table t;
    t.open(dir.path(), QStringLiteral("artikel"));
    ASSERT_TRUE(t.hasIndex());
    for (int i = 0; i < 3; ++i)
        t.appendRecord(t.blankRecord(), {});
    t.close();
    const QByteArray dbfBefore = test::readBytes(dbf), mdxBefore = test::readBytes(mdx);

    // Only looked at.
    t.open(dir.path(), QStringLiteral("artikel"));
    EXPECT_TRUE(t.indexWasChecked());
    for (int tag = -1; tag < t.tagCount(); ++tag)
        EXPECT_EQ(test::walkOrder(t, tag).size(), 3u);
    ASSERT_NO_FATAL_FAILURE(waitUntilSettled(dbf));
    t.close();
    EXPECT_EQ(test::readBytes(dbf), dbfBefore);
    EXPECT_EQ(test::readBytes(mdx), mdxBefore);

    // Changed, then closed once settled.
    t.open(dir.path(), QStringLiteral("artikel"));
    t.updateRecord(1, t.recordFresh(1), {});
    ASSERT_NO_FATAL_FAILURE(waitUntilSettled(dbf));
    t.close();
    EXPECT_NE(test::readBytes(mdx), mdxBefore);
    const QByteArray stamped = test::readBytes(mdx);
    t.open(dir.path(), QStringLiteral("artikel"));
    EXPECT_FALSE(t.indexWasChecked());
    ASSERT_NO_FATAL_FAILURE(waitUntilSettled(dbf));
    t.close();
    EXPECT_EQ(test::readBytes(mdx), stamped);
}

// Many appends, key changes and deletions; the index must keep the order
// of a sorted model, with equal keys in record order, and stay valid.
// A run of appends stores what the same appends one by one store: the same
// table and memo bytes, every key in its place in both tags, whether the
// run puts its keys in one by one (few, into many) or rebuilds (many).
TEST(Index, ARunOfAppendsStoresWhatSingleAppendsStore)
{
    const struct {
        int before, added;
    } cases[] = {{0, 0}, {0, 700}, {600, 5}, {40, 40}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.before) + " + " + std::to_string(c.added));
        QTemporaryDir one, run;
        const auto fill = [&](const QString &folder, bool inRun) {
            test::createSmallTable(folder);
            Table t;
            t.open(folder, "artikel");
            for (int i = 0; i < c.before; ++i)
                test::appendArticle(t, "G" + QByteArray::number(i % 7), "alt" + QByteArray::number(i));
            if (inRun)
                t.beginAppends();
            for (int i = 0; i < c.added; ++i)
                test::appendArticle(t, "G" + QByteArray::number((i * 5) % 11), "neu" + QByteArray::number(i),
                                    i % 4 ? QByteArray() : QByteArray(i % 700 + 1, 'n'));
            if (inRun) {
                EXPECT_TRUE(t.appending());
                t.endAppends();
                EXPECT_FALSE(t.appending());
            }
            t.close();
        };
        fill(one.path(), false);
        fill(run.path(), true);
        for (const char *file : {"artikel.dbf", "artikel.dbt"})
            EXPECT_EQ(test::readBytes(QDir(run.path()).filePath(file)), test::readBytes(QDir(one.path()).filePath(file)))
                << file;
        Table a, b;
        a.open(one.path(), "artikel");
        b.open(run.path(), "artikel");
        EXPECT_FALSE(b.indexWasRebuilt()) << "the run left its index whole and unmarked";
        EXPECT_TRUE(b.verifyIndex());
        EXPECT_TRUE(b.keysMatchTable());
        for (int tag = 0; tag < a.tagCount(); ++tag)
            EXPECT_EQ(test::walkOrder(b, tag), test::walkOrder(a, tag)) << "tag " << tag;
    }
}

// Any other write ends the run first, so its keys are in the index before
// the change moves them.
TEST(Index, AnUpdateInARunEndsItFirst)
{
    QTemporaryDir dir;
    test::createSmallTable(dir.path());
    Table t;
    t.open(dir.path(), "artikel");
    t.beginAppends();
    const std::uint32_t a = test::appendArticle(t, "B", "eins");
    test::appendArticle(t, "A", "zwei");
    QByteArray rec = t.recordFresh(a);
    const FieldDef &g = t.fields()[size_t(t.fieldIndex("GRUPPE"))];
    rec.replace(g.offset, g.length, QByteArray("C").leftJustified(g.length, ' '));
    t.updateRecord(a, rec, {});
    EXPECT_FALSE(t.appending());
    EXPECT_EQ(test::walkOrder(t, t.tagIndex("GRUPPE")), std::vector<std::uint32_t>({2, 1}));
    EXPECT_TRUE(t.keysMatchTable());
}

// Many appends, key changes and deletions; the index must keep the order
// of a sorted model, with equal keys in record order, and stay valid.
TEST(Index, StaysInOrderUnderManyChanges)
{
    QTemporaryDir dir;
    test::createSmallTable(dir.path());
    Table t;
    t.open(dir.path(), QStringLiteral("artikel"));
    const int gTag = t.tagIndex(QStringLiteral("GRUPPE"));
    const int nTag = t.tagIndex(QStringLiteral("NAME"));
    // The fixed seed makes each run repeat the same changes, so a failure can be reproduced.
    QRandomGenerator rng(4711);
    // Few groups over many records give long runs of equal keys, which exercise the record-number
    // tie. The empty one gives a key of blanks only.
    const QList<QByteArray> groups = {"Obst", "obst", "Äpfel", "Apfel", "Zucker", "Birnen", ""};
    auto randomName = [&] {
        QByteArray s;
        const int n = 1 + int(rng.bounded(12));
        for (int i = 0; i < n; ++i)
            s.append(char("aAbBäÄzZ 1"[rng.bounded(10)]));
        return codec::toCp850(QString::fromUtf8(s));
    };
    // Indexed by record number, which starts at 1, so slot 0 is a filler. Each append must push
    // one entry to keep the two in step.
    std::vector<bool> deleted(1, false);
    for (int step = 0; step < 1500; ++step) {
        const std::uint32_t n = t.physicalCount();
        const int op = int(rng.bounded(10));
        // The first five steps append, so that a change or deletion always has a record to pick.
        // After that 0 to 5 appends, 6 to 8 changes and 9 deletes.
        if (n < 5 || op < 6) {
            test::appendArticle(t, codec::toCp850(QString::fromUtf8(groups[rng.bounded(groups.size())])), randomName());
            deleted.push_back(false);
        } else if (op < 9) {
            // The pick may be a record already deleted. The model leaves its mark set, so changing
            // it must not bring it back into the walk.
            const std::uint32_t r = 1 + rng.bounded(n);
            QByteArray rec = t.recordFresh(r);
            const FieldDef &f = t.fields()[size_t(t.fieldIndex("NAME"))];
            // The padding to the field's full length keeps the record's size; a shorter value
            // would shift the fields behind it.
            rec.replace(f.offset, f.length, randomName().leftJustified(f.length, ' '));
            // About half of the changes touch both keys, so one update has to move entries in both
            // tags.
            if (rng.bounded(2)) {
                const FieldDef &g = t.fields()[size_t(t.fieldIndex("GRUPPE"))];
                rec.replace(g.offset, g.length,
                            codec::toCp850(QString::fromUtf8(groups[rng.bounded(groups.size())])).leftJustified(g.length, ' '));
            }
            t.updateRecord(r, rec, {});
        } else {
            const std::uint32_t r = 1 + rng.bounded(n);
            t.deleteRecord(r);
            deleted[r] = true;
        }
    }
    ASSERT_TRUE(t.verifyIndex());
    const std::uint32_t n = t.physicalCount();
    for (int tag : {gTag, nTag}) {
        std::vector<std::uint32_t> expected;
        for (std::uint32_t r = 1; r <= n; ++r)
            if (!deleted[r])
                expected.push_back(r);
        // The model takes its keys and collation from the table itself, so this checks the order
        // of the tree, not the weights, which the collation test covers. Equal keys fall back to
        // the lower record number.
        std::stable_sort(expected.begin(), expected.end(), [&](std::uint32_t a, std::uint32_t b) {
            const QByteArray ka = t.keyOf(t.recordFresh(a), tag), kb = t.keyOf(t.recordFresh(b), tag);
            const int d = t.collation().compare(ka.constData(), kb.constData(), int(ka.size()));
            return d != 0 ? d < 0 : a < b;
        });
        EXPECT_EQ(test::walkOrder(t, tag), expected) << "tag " << tag;
        // Backwards gives the same order reversed.
        std::vector<std::uint32_t> back;
        Table::Cursor c;
        c.order = tag;
        // The cursor needs its tag set before last places it. The result is compared with live
        // records only, so prior has to skip deleted ones as next does.
        for (bool ok = t.last(c); ok; ok = t.prior(c))
            back.push_back(c.recno);
        std::reverse(back.begin(), back.end());
        EXPECT_EQ(back, expected) << "tag " << tag;
    }
    // A rebuild from the table gives the same orders.
    const auto before = test::walkOrder(t, nTag);
    // The orders so far came from single changes to the tree. Building it anew from the records
    // must give the same walk, ties included.
    t.rebuildIndex();
    EXPECT_EQ(test::walkOrder(t, nTag), before);
    EXPECT_TRUE(t.verifyIndex());
}

// Records are read ahead and kept for the walk: whatever the order of the
// reads, each gives its own record, and a new walk sees what another
// opener wrote meanwhile.
TEST(Buffer, EveryOrderOfReadsGivesEachRecordItsOwnBytes)
{
    QTemporaryDir dir;
    test::createSmallTable(dir.path());
    Table t;
    t.open(dir.path(), QStringLiteral("artikel"));
    // Enough records for more than one read-ahead, the last one cut short;
    // NAME runs against the file, GRUPPE jumps about.
    constexpr std::uint32_t kRecords = 1000;
    for (std::uint32_t r = 1; r <= kRecords; ++r)
        test::appendArticle(t, QByteArray::number(r % 7), QByteArray::number(100000 - r));
    const auto ownName = [&](std::uint32_t r) { return test::fieldOf(t, r, "NAME") == QByteArray::number(100000 - r); };
    struct Walk {
        const char *what;
        int order;
        bool backwards;
    };
    const Walk walks[] = {{"file order", -1, false},
                          {"file order backwards", -1, true},
                          {"NAME", t.tagIndex(QStringLiteral("NAME")), false},
                          {"GRUPPE", t.tagIndex(QStringLiteral("GRUPPE")), false},
                          {"GRUPPE backwards", t.tagIndex(QStringLiteral("GRUPPE")), true}};
    for (const Walk &w : walks) {
        std::uint32_t seen = 0;
        Table::Cursor c;
        c.order = w.order;
        for (bool ok = w.backwards ? t.last(c) : t.first(c); ok; ok = w.backwards ? t.prior(c) : t.next(c), ++seen)
            ASSERT_TRUE(ownName(c.recno)) << w.what << ", record " << c.recno;
        EXPECT_EQ(seen, kRecords) << w.what;
    }
    // Reads by number, in a scattered order, and the last record alone.
    QRandomGenerator rng(17);
    for (int i = 0; i < 300; ++i) {
        const std::uint32_t r = 1 + rng.bounded(kRecords);
        ASSERT_TRUE(ownName(r)) << "record " << r;
    }
    EXPECT_TRUE(ownName(kRecords));
}

TEST(Buffer, AWriteIsSeenByTheNextReadAndAnotherOpenersByTheNextWalk)
{
    QTemporaryDir dir;
    test::createSmallTable(dir.path());
    Table t;
    t.open(dir.path(), QStringLiteral("artikel"));
    for (std::uint32_t r = 1; r <= 200; ++r)
        test::appendArticle(t, "G", "Name " + QByteArray::number(r));
    const int name = t.tagIndex(QStringLiteral("NAME"));
    const auto rename = [](Table &on, std::uint32_t r, const QByteArray &to) {
        QByteArray rec = on.recordFresh(r);
        const FieldDef &f = on.fields()[size_t(on.fieldIndex(QStringLiteral("NAME")))];
        rec.replace(f.offset, f.length, to.leftJustified(f.length, ' '));
        on.updateRecord(r, rec, {});
    };
    // Our own write in the middle of a walk: the records read before it are
    // not served again.
    Table::Cursor c;
    c.order = -1;
    ASSERT_TRUE(t.first(c));
    ASSERT_TRUE(t.next(c));
    rename(t, 150, "Eigene");
    EXPECT_EQ(test::fieldOf(t, 150, "NAME"), "Eigene");
    // Another opener's writes, after the first walk read every record.
    Table other;
    other.open(dir.path(), QStringLiteral("artikel"));
    std::size_t live = 200;
    for (const int order : {-1, name}) {
        EXPECT_EQ(test::walkOrder(t, order).size(), live) << "order " << order;
        const QByteArray to = "Fremd " + QByteArray::number(order);
        const std::uint32_t gone = 180 + std::uint32_t(order + 2);
        rename(other, 3, to);
        other.deleteRecord(gone);
        --live;
        const std::vector<std::uint32_t> walked = test::walkOrder(t, order);
        EXPECT_EQ(walked.size(), live) << "order " << order;
        EXPECT_EQ(std::count(walked.begin(), walked.end(), gone), 0) << "order " << order;
        EXPECT_EQ(test::fieldOf(t, 3, "NAME"), to) << "order " << order;
    }
}

// A text is read with its head in one go when it is short: either side of
// that size, and across several blocks, it comes back whole.
TEST(Memo, TextsOfAnyLengthComeBackWhole)
{
    QTemporaryDir dir;
    test::createSmallTable(dir.path());
    Table t;
    t.open(dir.path(), QStringLiteral("artikel"));
    std::vector<std::pair<std::uint32_t, QByteArray>> written;
    for (const int length : {1, 503, 504, 2039, 2040, 2041, 2048, 5000, 70000}) {
        QByteArray text;
        for (int i = 0; i < length; ++i)
            text.append(char('a' + (i * 7 + length) % 26));
        written.emplace_back(test::appendArticle(t, "G", QByteArray::number(length), text), text);
    }
    t.close();
    t.open(dir.path(), QStringLiteral("artikel"));
    for (const auto &[recno, text] : written)
        EXPECT_EQ(test::fieldOf(t, recno, "NOTES"), text) << text.size() << " bytes";
}

} // namespace
