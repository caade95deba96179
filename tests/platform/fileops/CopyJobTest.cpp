/*
 * Exercises CopyJob and DeleteJob on real files below a temporary directory that each test gets
 * for itself. The copy tests write files under src, queue them on a job, run it and compare the
 * bytes found under dst. Failures are checked through the text of the Error thrown, which
 * messageOf turns into a string. The delete tests point XDG_DATA_HOME into the temporary directory
 * before the job runs, so the trash they look into is their own.
 */
#include "platform/Error.h"
#include "platform/fileops/CopyJob.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace venalto;
using venalto::test::readBytes;
using venalto::test::writeBytes;

namespace {

class CopyJobTest : public ::testing::Test {
public:
    QTemporaryDir tmp;
    QString src(const QString &name) const { return tmp.filePath(QStringLiteral("src/") + name); }
    // Without a name this is the folder itself, with no trailing slash; the error test compares
    // job.destination() with exactly this string.
    QString dst(const QString &name = {}) const
    {
        return name.isEmpty() ? tmp.filePath(QStringLiteral("dst")) : tmp.filePath(QStringLiteral("dst/") + name);
    }
    void put(const QString &name, const QByteArray &bytes) { writeBytes(src(name), bytes); }
};

// Returns the message of the Error that f throws. If f does not throw, the result is empty, so a
// caller's search for a file name in it fails too. Exceptions of other types pass through to the
// test framework.
std::string messageOf(const std::function<void()> &f)
{
    try {
        f();
    } catch (const Error &e) {
        return e.message().toStdString();
    }
    return {};
}

TEST_F(CopyJobTest, CopiesUnderOwnNamesCreatingTheDestination)
{
    put(QStringLiteral("index.htm"), "index");
    put(QStringLiteral("O/shopping.js"), "austria");
    CopyJob job;
    // Neither dst nor dst/deep exists yet, so the job has to make each missing level.
    job.setDestination(dst(QStringLiteral("deep/er")));
    job.add(src(QStringLiteral("index.htm")));
    job.add(src(QStringLiteral("O/shopping.js")));
    job.run();
    EXPECT_EQ(readBytes(dst(QStringLiteral("deep/er/index.htm"))), "index");
    // The source folder O does not appear in the target: only the last part of the path names the
    // copy.
    EXPECT_EQ(readBytes(dst(QStringLiteral("deep/er/shopping.js"))), "austria");
}

TEST_F(CopyJobTest, ReplacesExistingFilesInListOrder)
{
    put(QStringLiteral("logo.gif"), "template logo");
    put(QStringLiteral("data/logo.gif"), "own logo");
    // The old content is longer than both sources, so a copy that wrote over it without cutting it
    // off would leave a tail and fail the comparison.
    writeBytes(dst(QStringLiteral("logo.gif")), "an older, longer file of the last site");
    // A write-protected old copy is replaced too.
    QFile(dst(QStringLiteral("logo.gif"))).setPermissions(QFileDevice::ReadOwner);
    CopyJob job;
    job.setDestination(dst());
    job.add(src(QStringLiteral("logo.gif")));
    job.add(src(QStringLiteral("data/logo.gif")));
    job.run();
    // Both sources lead to the same target name, so the bytes of the later entry must be the ones
    // left.
    EXPECT_EQ(readBytes(dst(QStringLiteral("logo.gif"))), "own logo");
}

// The job skips a destination that already holds the bytes; a change of the
// source or of the destination since, even of the same size, is copied again.
TEST_F(CopyJobTest, RepeatedCopiesFollowEveryChange)
{
    struct Case {
        const char *what;
        std::function<void(CopyJobTest &)> change;
        QByteArray want;
    };
    const Case cases[] = {
        {"nothing changed", [](CopyJobTest &) {}, "aaaa"},
        {"source rewritten, same size", [](CopyJobTest &t) { t.put(QStringLiteral("bild.jpg"), "bbbb"); }, "bbbb"},
        {"destination rewritten, same size",
         [](CopyJobTest &t) { writeBytes(t.dst(QStringLiteral("bild.jpg")), "cccc"); }, "aaaa"},
        {"destination removed", [](CopyJobTest &t) { QFile::remove(t.dst(QStringLiteral("bild.jpg"))); }, "aaaa"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The folders carry over from case to case. After the second case dst holds "bbbb", so the
        // first run of the third has to replace it although the size is the same.
        put(QStringLiteral("bild.jpg"), "aaaa");
        CopyJob job;
        job.setDestination(dst());
        job.add(src(QStringLiteral("bild.jpg")));
        job.run();
        // Once the file times have settled the job trusts what it copied.
        QThread::msleep(150);
        // Nothing has changed before this run, so here the job may skip the copy. The change comes
        // only afterwards, and the third run has to notice it.
        job.run();
        c.change(*this);
        job.run();
        EXPECT_EQ(readBytes(dst(QStringLiteral("bild.jpg"))), c.want);
    }
}

TEST_F(CopyJobTest, LinkInTheDestinationIsReplacedNotWrittenThrough)
{
    put(QStringLiteral("index.htm"), "site page");
    writeBytes(tmp.filePath(QStringLiteral("private.txt")), "private");
    // QFile::link does not create missing folders, so dst must exist before the link is placed in
    // it.
    QDir().mkpath(dst());
    QFile::link(tmp.filePath(QStringLiteral("private.txt")), dst(QStringLiteral("index.htm")));
    CopyJob job;
    job.setDestination(dst());
    job.add(src(QStringLiteral("index.htm")));
    job.run();
    EXPECT_EQ(readBytes(tmp.filePath(QStringLiteral("private.txt"))), "private");
    // Reading through a link would follow it, so the kind of entry is checked apart from the
    // bytes.
    EXPECT_FALSE(QFileInfo(dst(QStringLiteral("index.htm"))).isSymLink());
    EXPECT_EQ(readBytes(dst(QStringLiteral("index.htm"))), "site page");
}

TEST_F(CopyJobTest, MissingSourceStopsTheWholeJobBeforeCopying)
{
    put(QStringLiteral("index.htm"), "index");
    CopyJob job;
    job.setDestination(dst());
    // The good file stands first in the list, so its absence from dst afterwards shows that the
    // sources are checked before the first copy is made.
    job.add(src(QStringLiteral("index.htm")));
    job.add(src(QStringLiteral("nicht-da.gif")));
    const std::string msg = messageOf([&] { job.run(); });
    EXPECT_NE(msg.find("nicht-da.gif"), std::string::npos) << msg;
    EXPECT_FALSE(QFileInfo::exists(dst(QStringLiteral("index.htm"))));
}

TEST_F(CopyJobTest, WildcardMatchesIgnoringCaseAndMayMatchNothing)
{
    put(QStringLiteral("artikel.MDX"), "index");
    put(QStringLiteral("artikel.dbf"), "table");
    CopyJob job;
    job.setDestination(dst());
    // The pattern is in lower case and the file on disk ends in .MDX; the copy keeps the spelling
    // of the file, not that of the pattern.
    job.add(src(QStringLiteral("*.mdx")));
    // A pattern without a match is no error, unlike a plain name that does not exist.
    job.add(src(QStringLiteral("*.nothing")));
    job.run();
    EXPECT_EQ(readBytes(dst(QStringLiteral("artikel.MDX"))), "index");
    EXPECT_FALSE(QFileInfo::exists(dst(QStringLiteral("artikel.dbf"))));
}

TEST_F(CopyJobTest, ListIsKeptUntilCleared)
{
    put(QStringLiteral("a.txt"), "a");
    put(QStringLiteral("b.txt"), "b");
    CopyJob job;
    job.setDestination(dst());
    job.add(src(QStringLiteral("a.txt")));
    // Only the sources are dropped. The destination set before still holds, as the later run
    // copies into dst without setting it again.
    job.clear();
    job.add(src(QStringLiteral("b.txt")));
    EXPECT_EQ(job.sources(), QStringList{src(QStringLiteral("b.txt"))});
    job.run();
    EXPECT_FALSE(QFileInfo::exists(dst(QStringLiteral("a.txt"))));
    EXPECT_TRUE(QFileInfo::exists(dst(QStringLiteral("b.txt"))));
}

// One job copying one file after another, as a run copies the pictures.
TEST_F(CopyJobTest, CopyOneCopiesJustThatFileIntoThatFolder)
{
    put(QStringLiteral("a.txt"), "a");
    put(QStringLiteral("b.txt"), "b");
    CopyJob job;
    job.copyOne(src(QStringLiteral("a.txt")), dst());
    job.copyOne(src(QStringLiteral("b.txt")), dst(QStringLiteral("one")));
    // The list holds just the file of the last call. Had a.txt stayed in it, the second call would
    // have copied it into dst/one as well.
    EXPECT_EQ(job.sources(), QStringList{src(QStringLiteral("b.txt"))});
    EXPECT_EQ(readBytes(dst(QStringLiteral("a.txt"))), "a");
    EXPECT_EQ(readBytes(dst(QStringLiteral("one/b.txt"))), "b");
    EXPECT_FALSE(QFileInfo::exists(dst(QStringLiteral("one/a.txt"))));
    EXPECT_FALSE(QFileInfo::exists(dst(QStringLiteral("b.txt"))));
}

TEST_F(CopyJobTest, CopyingAFileOntoItselfLeavesIt)
{
    writeBytes(dst(QStringLiteral("bild.jpg")), "picture");
    CopyJob job;
    // With the extra slash, plain joining gives "dst//bild.jpg", which as a string differs from
    // the source path though it is the same file.
    job.setDestination(dst() + u'/');
    job.add(dst(QStringLiteral("bild.jpg")));
    job.run();
    // Emptying the target before reading the source would lose the picture, as both are one file.
    EXPECT_EQ(readBytes(dst(QStringLiteral("bild.jpg"))), "picture");
}

// Errors met while copying end the job with a message naming the file; the
// files copied before stay, the ones after are not copied.
TEST_F(CopyJobTest, ErrorWhileCopyingIsReportedNamingTheFile)
{
    struct Case {
        const char *what;
        // Adds the failing entry and may also change the destination; it is called after a.txt is
        // queued and before c.txt.
        std::function<void(CopyJobTest &, CopyJob &)> prepare;
        const char *named;
    };
    const Case cases[] = {
        {"destination name taken by a folder",
         [](CopyJobTest &t, CopyJob &job) {
             t.put(QStringLiteral("b.txt"), "b");
             // Writing a file below b.txt makes b.txt itself a folder in dst, and one that is not
             // empty.
             writeBytes(t.dst(QStringLiteral("b.txt/inside")), "x");
             job.add(t.src(QStringLiteral("b.txt")));
         },
         "b.txt"},
        {"unreadable source",
         [](CopyJobTest &, CopyJob &job) { job.add(QStringLiteral("/proc/self/mem")); }, "mem"},
        // Neither may hold the job up: a FIFO without a writer, a device without an end.
        {"FIFO source",
         [](CopyJobTest &t, CopyJob &job) {
             // A failing ASSERT leaves only this lambda, not the test, and needs a function that
             // returns void.
             ASSERT_EQ(::mkfifo(QFile::encodeName(t.src(QStringLiteral("rohr"))).constData(), 0600), 0);
             job.add(t.src(QStringLiteral("rohr")));
         },
         "rohr\" kann nicht nach"},
        {"device source", [](CopyJobTest &, CopyJob &job) { job.add(QStringLiteral("/dev/zero")); },
         "/dev/zero\" kann nicht nach"},
        {"destination folder cannot be made",
         [](CopyJobTest &t, CopyJob &job) {
             t.put(QStringLiteral("b.txt"), "b");
             // A plain file stands where the destination needs a folder, so "sub" cannot be made
             // below it.
             writeBytes(t.dst(QStringLiteral("plainfile")), "x");
             job.setDestination(t.dst(QStringLiteral("plainfile/sub")));
             job.add(t.src(QStringLiteral("b.txt")));
         },
         "plainfile"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Clears what the case before left behind, including its copy of a.txt, which would
        // otherwise satisfy the check below. The folder is made again under the same path because
        // tmp keeps using it.
        QDir(tmp.path()).removeRecursively();
        QDir().mkpath(tmp.path());
        put(QStringLiteral("a.txt"), "a");
        put(QStringLiteral("c.txt"), "c");
        CopyJob job;
        job.setDestination(dst());
        job.add(src(QStringLiteral("a.txt")));
        c.prepare(*this, job);
        job.add(src(QStringLiteral("c.txt")));
        const std::string msg = messageOf([&] { job.run(); });
        EXPECT_NE(msg.find(c.named), std::string::npos) << msg;
        // A case that moved the destination fails before a.txt can be copied, so the check of what
        // stays and what is missing applies only where dst is still the target.
        if (job.destination() == dst()) {
            EXPECT_TRUE(QFileInfo::exists(dst(QStringLiteral("a.txt"))));
            EXPECT_FALSE(QFileInfo::exists(dst(QStringLiteral("c.txt"))));
        }
    }
}

// Moves both the trash and the current directory into tmp for each test and puts them back
// afterwards, since they belong to the whole process and would affect later tests.
class DeleteJobTest : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    // Read when the fixture is constructed, which is before SetUp changes the variable; the same
    // holds for oldCwd.
    QByteArray oldDataHome = qgetenv("XDG_DATA_HOME");
    QString oldCwd = QDir::currentPath();
    void SetUp() override
    {
        qputenv("XDG_DATA_HOME", tmp.filePath(QStringLiteral("share")).toLocal8Bit());
        QDir::setCurrent(tmp.path());
    }
    void TearDown() override
    {
        QDir::setCurrent(oldCwd);
        // A null array means the variable was not set at all, while one set to nothing gives an
        // empty array that is not null. The two are restored differently.
        if (oldDataHome.isNull())
            qunsetenv("XDG_DATA_HOME");
        else
            qputenv("XDG_DATA_HOME", oldDataHome);
    }
};

// Notes each showProgress call in order instead of showing a window, so a test can check that the
// window was opened and closed again.
struct RecordingDeleteJob : DeleteJob {
    QList<bool> shown;
    void showProgress(bool visible) override { shown << visible; }
};

TEST_F(DeleteJobTest, MovesTheFolderToTheTrashUnderItsProgressWindow)
{
    const QString folder = tmp.filePath(QStringLiteral("projekt/temp"));
    writeBytes(folder + QStringLiteral("/index.htm"), "old site");
    RecordingDeleteJob job;
    job.run(folder);
    EXPECT_FALSE(QFileInfo::exists(folder));
    // The trash keeps the folder under files and its description under info, with the same name
    // plus .trashinfo.
    EXPECT_EQ(readBytes(tmp.filePath(QStringLiteral("share/Trash/files/temp/index.htm"))), "old site");
    EXPECT_TRUE(QFileInfo::exists(tmp.filePath(QStringLiteral("share/Trash/info/temp.trashinfo"))));
    EXPECT_EQ(job.shown, (QList<bool>{true, false}));
    EXPECT_EQ(DeleteJob::kProgressTitle, QStringLiteral("Alte Dateien werden gelöscht!"));
}

TEST_F(DeleteJobTest, MissingFolderIsNothingToDelete)
{
    RecordingDeleteJob job;
    EXPECT_NO_THROW(job.run(tmp.filePath(QStringLiteral("nie-angelegt"))));
    // With no folder to delete, the progress window must not even appear briefly.
    EXPECT_TRUE(job.shown.isEmpty());
}

TEST_F(DeleteJobTest, NoTrashReportsTheFolderAndLeavesIt)
{
    // A data folder below a plain file: no trash can be made there.
    writeBytes(tmp.filePath(QStringLiteral("blocker")), "x");
    qputenv("XDG_DATA_HOME", tmp.filePath(QStringLiteral("blocker/share")).toLocal8Bit());
    const QString folder = tmp.filePath(QStringLiteral("projekt/ftp"));
    writeBytes(folder + QStringLiteral("/kontakt.htm"), "page");
    DeleteJob job;
    const std::string msg = messageOf([&] { job.run(folder); });
    EXPECT_NE(msg.find("ftp"), std::string::npos) << msg;
    EXPECT_EQ(readBytes(folder + QStringLiteral("/kontakt.htm")), "page");
    // The current directory is tmp, so a trash path that came out relative would leave its files
    // and info folders here.
    EXPECT_FALSE(QFileInfo::exists(tmp.filePath(QStringLiteral("files"))));
    EXPECT_FALSE(QFileInfo::exists(tmp.filePath(QStringLiteral("info"))));
}

} // namespace
