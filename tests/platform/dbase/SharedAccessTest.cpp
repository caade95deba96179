// Two processes on one table, a process killed in the middle of its posts,
// an index another program left behind, and damaged files.
#include "platform/Error.h"
#include "platform/RegularFile.h"
#include "platform/dbase/Table.h"

#include "DbaseTestSupport.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <memory>
#include <gtest/gtest.h>
#include <csignal>
#include <cstring>
#include <functional>
#include <memory>
#include <numeric>
#include <set>
#include <sys/wait.h>
#include <unistd.h>

using namespace venalto;
using namespace venalto::dbase;

namespace {

QByteArray name(int process, int i)
{
    return "P" + QByteArray::number(process) + "-" + QByteArray::number(i).rightJustified(5, '0');
}

// Runs body in a child process; returns its pid. The child never returns.
template <typename F>
pid_t spawn(F body)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        int rc = 0;
        try {
            body();
        } catch (...) {
            rc = 3;
        }
        ::_exit(rc);
    }
    return pid;
}

int waitFor(pid_t pid)
{
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Every record there, every key in both tags, the index sound.
void expectComplete(Table &t, const std::set<QByteArray> &names)
{
    EXPECT_EQ(t.physicalCount(), names.size());
    EXPECT_TRUE(t.verifyIndex());
    for (int tag = 0; tag < t.tagCount(); ++tag) {
        std::set<QByteArray> seen;
        for (std::uint32_t r : test::walkOrder(t, tag))
            seen.insert(test::fieldOf(t, r, "NAME"));
        EXPECT_EQ(seen, names) << "tag " << tag;
    }
}

TEST(SharedAccess, TwoProcessesAppendAndPostAtOnce)
{
    QTemporaryDir dir;
    test::createSmallTable(dir.path());
    constexpr int kEach = 250;
    std::vector<pid_t> children;
    for (int p = 1; p <= 2; ++p)
        children.push_back(spawn([&, p] {
            Table t;
            t.open(dir.path(), "artikel");
            std::vector<std::uint32_t> mine;
            for (int i = 0; i < kEach; ++i) {
                mine.push_back(test::appendArticle(t, "G" + QByteArray::number(i % 7), name(p, i), "memo " + name(p, i)));
                if (i % 5 == 4) {
                    // Change an earlier record of ours: a post under its lock.
                    const std::uint32_t r = mine[size_t(i / 2)];
                    if (!t.lockRecord(r, 5000))
                        ::_exit(4);
                    QByteArray rec = t.recordFresh(r);
                    const FieldDef &g = t.fields()[size_t(t.fieldIndex("GRUPPE"))];
                    rec.replace(g.offset, g.length, QByteArray("geändert").leftJustified(g.length, ' '));
                    t.updateRecord(r, rec, {});
                    t.unlockRecord(r);
                }
            }
        }));
    for (pid_t c : children)
        ASSERT_EQ(waitFor(c), 0);

    Table t;
    t.open(dir.path(), "artikel");
    EXPECT_FALSE(t.indexWasRebuilt());
    std::set<QByteArray> names;
    for (int p = 1; p <= 2; ++p)
        for (int i = 0; i < kEach; ++i)
            names.insert(name(p, i));
    expectComplete(t, names);
    for (std::uint32_t r = 1; r <= t.physicalCount(); ++r)
        EXPECT_EQ(test::fieldOf(t, r, "NOTES"), "memo " + test::fieldOf(t, r, "NAME"));
}

TEST(CrashSafety, KilledWriterLosesAtMostTheRecordBeingPosted)
{
    QRandomGenerator rng(815);
    // Posts one by one with key changes between them, and one run of
    // appends as an import makes it (its keys not yet in the index).
    for (int round = 0; round < 10; ++round) {
        const bool inRun = round % 2 == 1;
        SCOPED_TRACE(std::to_string(round) + (inRun ? " in a run of appends" : " one by one"));
        QTemporaryDir dir;
        test::createSmallTable(dir.path());
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        const pid_t child = spawn([&] {
            ::close(fds[0]);
            Table t;
            t.open(dir.path(), "artikel");
            if (inRun)
                t.beginAppends();
            for (int i = 1;; ++i) {
                const std::uint32_t r = test::appendArticle(t, "G" + QByteArray::number(i % 13), name(0, i),
                                                            QByteArray(i % 900, 'm'));
                if (!inRun && i % 3 == 0) {
                    // and a change of a key, which moves index entries
                    QByteArray rec = t.recordFresh(r / 2 + 1);
                    const FieldDef &g = t.fields()[size_t(t.fieldIndex("GRUPPE"))];
                    rec.replace(g.offset, g.length, QByteArray("X" + QByteArray::number(i)).leftJustified(g.length, ' '));
                    t.updateRecord(r / 2 + 1, rec, {});
                }
                const int done = i;
                if (::write(fds[1], &done, sizeof done) != sizeof done)
                    ::_exit(5);
            }
        });
        ::close(fds[1]);
        // Once the writer is under way (a slow machine may take a while to
        // get there), kill it at some moment of its series.
        int done = 0, value = 0;
        ASSERT_EQ(::read(fds[0], &done, sizeof done), ssize_t(sizeof done));
        ::usleep(useconds_t(rng.bounded(150000)));
        ::kill(child, SIGKILL);
        waitFor(child);
        while (::read(fds[0], &value, sizeof value) == sizeof value)
            done = value;
        ::close(fds[0]);
        ASSERT_GT(done, 0);

        Table t;
        ASSERT_NO_THROW(t.open(dir.path(), "artikel"));
        const std::uint32_t n = t.physicalCount();
        EXPECT_GE(n, std::uint32_t(done));
        EXPECT_LE(n, std::uint32_t(done) + 1);
        std::set<QByteArray> names;
        for (std::uint32_t r = 1; r <= n; ++r) {
            names.insert(name(0, int(r)));
            ASSERT_EQ(test::fieldOf(t, r, "NAME"), name(0, int(r)));
            if (r <= std::uint32_t(done)) {
                EXPECT_EQ(test::fieldOf(t, r, "NOTES"), QByteArray(int(r) % 900, 'm'));
            }
        }
        expectComplete(t, names);
    }
}

TEST(StaleIndex, RebuiltWhenAnotherProgramAppendedWithoutIt)
{
    QTemporaryDir dir;
    test::createSmallTable(dir.path());
    {
        Table t;
        t.open(dir.path(), "artikel");
        test::appendArticle(t, "B", "zwei");
        test::appendArticle(t, "A", "eins");
    }
    // Another program appends a record to the table file only.
    const QString dbf = QDir(dir.path()).filePath("artikel.dbf");
    QByteArray bytes = test::readBytes(dbf);
    const int headerLength = uchar(bytes[8]) | (uchar(bytes[9]) << 8);
    const int recordLength = uchar(bytes[10]) | (uchar(bytes[11]) << 8);
    QByteArray rec(recordLength, ' ');
    rec.replace(1, 5, "AAAAA");
    rec.replace(61, 4, "drei");
    bytes.truncate(headerLength + 2 * recordLength);
    bytes.append(rec).append('\x1A');
    bytes[4] = 3;
    test::writeBytes(dbf, bytes);

    Table t;
    t.open(dir.path(), "artikel");
    EXPECT_TRUE(t.indexWasRebuilt());
    EXPECT_EQ(test::walkOrder(t, t.tagIndex("GRUPPE")), std::vector<std::uint32_t>({2, 3, 1}));
    EXPECT_EQ(test::walkOrder(t, t.tagIndex("NAME")), std::vector<std::uint32_t>({3, 2, 1}));
    t.close();
    Table again;
    again.open(dir.path(), "artikel");
    EXPECT_FALSE(again.indexWasRebuilt());
}

TEST(StaleIndex, UnfinishedChangeMarkIsRepaired)
{
    QTemporaryDir dir;
    test::createSmallTable(dir.path());
    {
        Table t;
        t.open(dir.path(), "artikel");
        test::appendArticle(t, "A", "eins");
    }
    const QString mdx = QDir(dir.path()).filePath("artikel.MDX");
    QByteArray bytes = test::readBytes(mdx);
    bytes[30] = 1; // a writer died between marking and finishing
    test::writeBytes(mdx, bytes);
    Table t;
    t.open(dir.path(), "artikel");
    EXPECT_TRUE(t.indexWasRebuilt());
    EXPECT_EQ(test::readBytes(mdx)[30], '\0');
}

// Damaged files give an error naming the file, never a crash or a hang.
TEST(Damage, TruncatedOrCorruptFilesAreNamed)
{
    struct Case {
        const char *what;
        const char *file;
        std::function<void(QByteArray &)> damage;
        bool onOpen; // else when reading the memo
    };
    const std::vector<Case> cases = {
        {"table cut inside the header", "artikel.dbf", [](QByteArray &b) { b.truncate(20); }, true},
        {"table cut inside its records", "artikel.dbf", [](QByteArray &b) { b.truncate(b.size() - 300); }, true},
        {"table of another kind", "artikel.dbf", [](QByteArray &b) { b[0] = 'x'; }, true},
        {"header longer than the file", "artikel.dbf", [](QByteArray &b) { b[9] = char(0x7F); }, true},
        {"memo file cut", "artikel.dbt", [](QByteArray &b) { b.truncate(600); }, false},
        {"memo length beyond the end", "artikel.dbt", [](QByteArray &b) { b[512 + 6] = char(0x7F); }, false},
        {"index cut inside its header", "artikel.MDX", [](QByteArray &b) { b.truncate(100); }, true},
        {"count lower than the records", "artikel.dbf", [](QByteArray &b) { b[4] = 0; }, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        test::createSmallTable(dir.path());
        {
            Table t;
            t.open(dir.path(), "artikel");
            test::appendArticle(t, "A", "eins", QByteArray(700, 'n'));
            test::appendArticle(t, "B", "zwei", "kurz");
        }
        const QString path = QDir(dir.path()).filePath(c.file);
        QByteArray bytes = test::readBytes(path);
        c.damage(bytes);
        test::writeBytes(path, bytes);
        try {
            Table t;
            t.open(dir.path(), "artikel");
            ASSERT_FALSE(c.onOpen) << "opened";
            test::fieldOf(t, 1, "NOTES");
            ADD_FAILURE() << "read the memo";
        } catch (const Error &e) {
            EXPECT_TRUE(e.message().contains(c.file)) << e.message().toStdString();
        }
    }
}

// A count that lost records would let the next append write over them.
TEST(Damage, ACountBelowTheRecordsIsRefusedAndNothingIsWrittenOverThem)
{
    QTemporaryDir dir;
    test::createSmallTable(dir.path());
    {
        Table t;
        t.open(dir.path(), "artikel");
        for (const char *n : {"eins", "zwei", "drei"})
            test::appendArticle(t, "A", n);
    }
    const QString dbf = QDir(dir.path()).filePath("artikel.dbf");
    auto setCount = [&](char count) {
        QFile f(dbf);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.seek(4);
        f.write(QByteArray(1, count));
    };

    // One beyond the count: a writer between its record and its count.
    setCount(2);
    {
        Table t;
        t.open(dir.path(), "artikel");
        EXPECT_EQ(t.liveCount(), 2u);
    }
    for (const char count : {char(0), char(1)}) {
        SCOPED_TRACE(int(count));
        setCount(count);
        const QByteArray before = test::readBytes(dbf);
        try {
            Table t;
            t.open(dir.path(), "artikel");
            ADD_FAILURE() << "opened";
        } catch (const Error &e) {
            EXPECT_TRUE(e.message().contains(u"beschädigt"_qs)) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(dbf)) << e.message().toStdString();
        }
        EXPECT_EQ(test::readBytes(dbf), before);
    }

    // Lowered while the table is open: the append is refused too.
    setCount(3);
    Table t;
    t.open(dir.path(), "artikel");
    setCount(1);
    const QByteArray before = test::readBytes(dbf);
    EXPECT_THROW(test::appendArticle(t, "B", "vier"), Error);
    EXPECT_EQ(test::readBytes(dbf), before);
}

// A FIFO or a link to a device in place of one of the three files is
// refused before anything is read: no wait for a writer, no endless read.
TEST(Damage, TableFilesThatAreNoRegularFilesAreRefused)
{
    for (const char *file : {"artikel.dbf", "artikel.dbt", "artikel.MDX"}) {
        for (const char *kind : {"fifo", "/dev/zero", "folder"}) {
            SCOPED_TRACE(std::string(file) + " as " + kind);
            QTemporaryDir dir;
            test::createSmallTable(dir.path());
            const QString path = QDir(dir.path()).filePath(QString::fromLatin1(file));
            QFile::remove(path);
            std::unique_ptr<test::FifoGuard> guard;
            if (std::string(kind) == "fifo") {
                guard = std::make_unique<test::FifoGuard>(path);
            } else if (std::string(kind) == "folder") {
                ASSERT_TRUE(QDir().mkpath(path));
            } else {
                ASSERT_TRUE(QFile::link(QString::fromLatin1(kind), path));
            }
            for (const bool writable : {true, false}) {
                try {
                    Table t;
                    Table::OpenOptions options;
                    options.writable = writable;
                    options.requireMemo = options.requireIndex = true;
                    t.open(dir.path(), "artikel", options);
                    ADD_FAILURE() << "opened";
                } catch (const Error &e) {
                    EXPECT_EQ(e.message().toStdString(), notRegularFileMessage(path).toStdString());
                }
            }
            if (guard) {
                EXPECT_FALSE(guard->rescued()) << "waited on the FIFO";
            }
        }
    }
}

// The small table with count articles in dir; returns its index file.
QString articlesIndex(const QString &dir, int count)
{
    test::createSmallTable(dir);
    Table t;
    t.open(dir, "artikel");
    for (int i = 0; i < count; ++i)
        test::appendArticle(t, "G", name(1, i));
    return QDir(dir).filePath("artikel.MDX");
}

TEST(Damage, GarbledIndexNodesAreRebuilt)
{
    QTemporaryDir dir;
    const QString mdx = articlesIndex(dir.path(), 40);
    QByteArray bytes = test::readBytes(mdx);
    for (qsizetype i = 4096; i < bytes.size(); i += 37)
        bytes[i] = char(i * 7);
    test::writeBytes(mdx, bytes);
    Table t;
    t.open(dir.path(), "artikel");
    EXPECT_TRUE(t.indexWasRebuilt());
    EXPECT_EQ(test::walkOrder(t, t.tagIndex("NAME")).size(), 40u);
}

// The root page of an index file's first tag.
std::uint32_t firstRoot(const QByteArray &mdxBytes)
{
    const std::uint32_t header = le32(mdxBytes.constData() + mdx::FileHeader::TagTable + mdx::TagEntry::HeaderPage);
    return le32(mdxBytes.constData() + mdx::pageOffset(header) + mdx::TagHeader::Root);
}

// Opened only to read, the table cannot rebuild a damaged index: the error
// names the file and the page of the damaged node.
TEST(Damage, ADamagedIndexNodeIsNamedByItsPage)
{
    QTemporaryDir dir;
    const QString mdx = articlesIndex(dir.path(), 3);
    QByteArray bytes = test::readBytes(mdx);
    // The first tag's root: a key count no node can hold.
    const std::uint32_t root = firstRoot(bytes);
    bytes[qsizetype(mdx::pageOffset(root)) + mdx::NodeBlock::Count + 1] = char(0xFF);
    test::writeBytes(mdx, bytes);

    Table t;
    Table::OpenOptions options;
    options.writable = false;
    t.open(dir.path(), "artikel", options);
    Table::Cursor c;
    c.order = 0;
    try {
        t.first(c);
        ADD_FAILURE() << "walked";
    } catch (const Error &e) {
        EXPECT_TRUE(e.message().contains(mdx)) << e.message().toStdString();
        EXPECT_TRUE(e.message().contains(QStringLiteral("Seite %1").arg(root))) << e.message().toStdString();
    }
}

// Another writer may fill a leaf to the end of its block, one key more than
// we put in one: the next key at its end splits it and every key is kept.
TEST(Damage, ALeafFilledToItsBlocksEndTakesOneKeyMore)
{
    QTemporaryDir dir;
    NewTable spec;
    spec.fields = {{"NR", 'C', 4}};
    spec.tags = {"NR"};
    createTable(dir.path(), QStringLiteral("nummern"), spec);
    auto append = [](Table &t, int i) {
        QByteArray rec = t.blankRecord();
        rec.replace(1, 4, QByteArray::number(i).rightJustified(4, '0'));
        t.appendRecord(rec, {});
    };
    // Keys of 4 bytes: 126 items a node, a first leaf of 126 and a second
    // of one below a root.
    constexpr int kFull = 126;
    {
        Table t;
        t.open(dir.path(), "nummern");
        for (int i = 1; i <= kFull + 1; ++i)
            append(t, i);
    }
    const QString mdx = QDir(dir.path()).filePath("nummern.MDX");
    QByteArray bytes = test::readBytes(mdx);
    const std::uint32_t root = firstRoot(bytes);
    char *rootNode = bytes.data() + mdx::pageOffset(root);
    ASSERT_EQ(le32(rootNode + mdx::NodeBlock::Count), 1u);
    const std::uint32_t first = le32(rootNode + mdx::NodeBlock::Items);
    const std::uint32_t second = le32(rootNode + mdx::NodeBlock::Items + 8);
    char *leaf = bytes.data() + mdx::pageOffset(first);
    ASSERT_EQ(le32(leaf + mdx::NodeBlock::Count), std::uint32_t(kFull));
    // The second leaf's item moves into the first, which becomes the root.
    std::memcpy(leaf + mdx::NodeBlock::Items + kFull * 8,
                bytes.constData() + mdx::pageOffset(second) + mdx::NodeBlock::Items, 8);
    put32(leaf + mdx::NodeBlock::Count, kFull + 1);
    const std::uint32_t header = le32(bytes.constData() + mdx::FileHeader::TagTable);
    put32(bytes.data() + mdx::pageOffset(header) + mdx::TagHeader::Root, first);
    test::writeBytes(mdx, bytes);

    Table t;
    t.open(dir.path(), "nummern");
    ASSERT_FALSE(t.indexWasRebuilt());
    append(t, kFull + 2);
    EXPECT_TRUE(t.verifyIndex());
    std::vector<std::uint32_t> all(kFull + 2);
    std::iota(all.begin(), all.end(), 1u);
    EXPECT_EQ(test::walkOrder(t, 0), all);
}

} // namespace

namespace {

// A program that reserves the slot of its new record by locking it before
// it counts it (TDbf does): our append takes the next slot, and once both
// are done the table holds both records.
TEST(SharedAccess, AppendSkipsASlotAnotherProgramReserved)
{
    for (const bool inRun : {false, true}) {
    SCOPED_TRACE(inRun ? "in a run of appends" : "one by one");
    QTemporaryDir dir;
    test::createSmallTable(dir.path());
    Table ours;
    ours.open(dir.path(), "artikel");
    test::appendArticle(ours, "A", "eins");
    test::appendArticle(ours, "A", "zwei");

    Table other;
    other.open(dir.path(), "artikel");
    ASSERT_TRUE(other.lockRecord(3, 0));
    if (inRun)
        ours.beginAppends();
    EXPECT_EQ(test::appendArticle(ours, "B", "vier"), 4u);
    ours.endAppends();
    // The other program writes its record 3 and counts it.
    QByteArray rec = other.blankRecord();
    rec.replace(61, 4, "drei");
    other.recordFresh(1); // drop its buffer
    QFile f(QDir(dir.path()).filePath("artikel.dbf"));
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    const QByteArray header = f.read(12);
    const int headerLength = uchar(header[8]) | (uchar(header[9]) << 8);
    const int recordLength = uchar(header[10]) | (uchar(header[11]) << 8);
    EXPECT_EQ(uchar(header[4]), 3); // our append counted one
    f.seek(headerLength + 2 * recordLength);
    f.write(rec);
    f.seek(4);
    f.write(QByteArray("\x04\x00\x00\x00", 4));
    f.close();
    other.unlockRecord(3);

    Table t;
    t.open(dir.path(), "artikel");
    EXPECT_TRUE(t.indexWasRebuilt()); // the other program did not index "drei" in this test
    std::vector<QByteArray> names;
    for (std::uint32_t r : test::walkOrder(t, t.tagIndex("NAME")))
        names.push_back(test::fieldOf(t, r, "NAME"));
    EXPECT_EQ(names, std::vector<QByteArray>({"drei", "eins", "vier", "zwei"}));
    }
}

} // namespace

namespace {

// A slot another program holds is left to it, also while it has not yet
// counted its record: the appends after ours go above our own last one. A
// run claims the slots of its next records together.
TEST(SharedAccess, ASlotAnotherProgramHoldsFurtherOnIsLeftToIt)
{
    for (const bool inRun : {false, true}) {
        SCOPED_TRACE(inRun ? "in a run of appends" : "one by one");
        QTemporaryDir dir;
        test::createSmallTable(dir.path());
        Table ours;
        ours.open(dir.path(), "artikel");
        Table other;
        other.open(dir.path(), "artikel");
        ASSERT_TRUE(other.lockRecord(6, 0));
        if (inRun)
            ours.beginAppends();
        std::vector<std::uint32_t> got;
        for (int i = 0; i < 8; ++i)
            got.push_back(test::appendArticle(ours, "A", name(0, i)));
        EXPECT_EQ(got, std::vector<std::uint32_t>({1, 2, 3, 4, 5, 7, 8, 9}));
        EXPECT_EQ(other.lockRecord(10, 0), !inRun) << "the run holds the slots after its records";
        ours.endAppends();
        EXPECT_TRUE(other.lockRecord(10, 0));
        other.unlockRecord(10);
        other.unlockRecord(6);
    }
}

TEST(StaleIndex, RebuiltWhenAnotherProgramChangedAKeyWithoutIt)
{
    QTemporaryDir dir;
    test::createSmallTable(dir.path());
    {
        Table t;
        t.open(dir.path(), "artikel");
        test::appendArticle(t, "A", "Anton");
        test::appendArticle(t, "A", "Berta");
    }
    // Anton becomes Zeppelin in the table file only.
    const QString dbf = QDir(dir.path()).filePath("artikel.dbf");
    QByteArray bytes = test::readBytes(dbf);
    const qsizetype at = bytes.indexOf("Anton");
    ASSERT_GT(at, 0);
    bytes.replace(at, 8, "Zeppelin");
    test::writeBytes(dbf, bytes);

    Table t;
    t.open(dir.path(), "artikel");
    EXPECT_TRUE(t.indexWasRebuilt());
    EXPECT_EQ(test::walkOrder(t, t.tagIndex("NAME")), std::vector<std::uint32_t>({2, 1}));
}

} // namespace
