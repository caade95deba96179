// `venalto --upload` of the demo with [FTP] Abgleich=1 against pyftpdlib:
// the dry run, a second run on unchanged input that sends nothing (the
// generation writes the same bytes), a run killed part-way that the next
// one finishes, sending only what the killed one had not, and one stopped
// by Ctrl+C.
#include "CliRun.h"
#include "PyFtpServer.h"
#include "TestSupport.h"
#include "publish/FtpUpload.h"
#include "publish/UploadManifest.h"
#include "publish/UploadPlan.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QDirIterator>
#include <gtest/gtest.h>

#include <csignal>

using namespace venalto;
using namespace venalto::test;

namespace {

using Tree = QMap<QString, QByteArray>;

Tree treeOf(const QString &root)
{
    Tree out;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString f = it.next();
        out.insert(QDir(root).relativeFilePath(f), readBytes(f));
    }
    return out;
}

void copyTree(const QString &from, const QString &to)
{
    const Tree t = treeOf(from);
    for (auto it = t.cbegin(); it != t.cend(); ++it) {
        QDir().mkpath(QFileInfo(to + u'/' + it.key()).path());
        writeBytes(to + u'/' + it.key(), it.value());
    }
}

qsizetype pagesStored(const QStringList &commands)
{
    qsizetype n = 0;
    for (const QString &c : commands)
        n += c.startsWith(u"STOR "_qs) && c != u"STOR .venalto-manifest"_qs;
    return n;
}

class CliSyncUpload : public testing::Test {
protected:
    Tree sent() const
    {
        Tree t;
        // The demo is in the today's-rules mode, which sends the whole tree.
        for (const QString &name : uploadTreeList(upload))
            t.insert(name, readBytes(upload + u'/' + name));
        return t;
    }
    void SetUp() override
    {
        ASSERT_TRUE(inst.valid());
        project = demoWithFtp(inst, PyFtpServer::kUser, u"shop"_qs, true);
        upload = inst.base() + u"demo/ftp"_qs;
    }
    QProcessEnvironment envFor(const PyFtpServer &server) const
    {
        QProcessEnvironment env = cliEnvironment();
        env.insert(u"VENALTO_TEST_FTP_PORT"_qs, QString::number(server.port()));
        return env;
    }
    Ran run(const PyFtpServer &server, QStringList extra = {})
    {
        return runVenalto(QStringList{u"--upload"_qs, project, u"--password-stdin"_qs} + extra,
                          PyFtpServer::kPassword.toUtf8() + "\n", envFor(server));
    }
    // The site as the server should hold it: the files the upload sends and
    // the record.
    Tree expected(const QString &shop) const
    {
        Tree t = sent();
        t.insert(kServerManifestName, readBytes(shop + u'/' + kServerManifestName));
        return t;
    }

    TestInstallation inst;
    QString project, upload;
};

TEST_F(CliSyncUpload, DryRunThenUploadThenNothingToSend)
{
    PyFtpServer server;
    ASSERT_TRUE(server.started()) << server.error().toStdString();
    const QString shop = server.home() + u"/shop"_qs;

    Ran r = runVenalto({u"--upload"_qs, u"--dry-run"_qs, project, u"--password-stdin"_qs},
                       PyFtpServer::kPassword.toUtf8() + "\n", envFor(server));
    ASSERT_EQ(r.exitCode, 0) << shown(r);
    EXPECT_TRUE(r.out.contains(u"Probelauf: Auf dem Server wurde nichts gesendet, gelöscht oder angelegt."_qs)) << shown(r);
    EXPECT_TRUE(r.out.contains(u"\nsenden:   index.htm ("_qs)) << shown(r);
    EXPECT_FALSE(QFileInfo::exists(shop));
    for (const QString &c : server.commands())
        EXPECT_FALSE(c.startsWith(u"STOR"_qs) || c.startsWith(u"DELE"_qs) || c.startsWith(u"MKD"_qs))
            << c.toStdString();

    r = run(server);
    ASSERT_EQ(r.exitCode, 0) << shown(r);
    const qsizetype files = sent().size();
    EXPECT_TRUE(r.out.contains(
        u"Upload erfolgreich: %1 Dateien gesendet, 0 Dateien unverändert gelassen, 0 Dateien gelöscht."_qs.arg(files)))
        << shown(r);
    EXPECT_TRUE(r.out.contains(u"FTP Upload Status: 100% (%1/%1 Dateien, "_qs.arg(files))) << shown(r);
    EXPECT_EQ(treeOf(shop), expected(shop));

    // The same input again: the generation writes the same bytes, and not a
    // file goes out.
    const qsizetype before = server.commands().size();
    r = run(server);
    ASSERT_EQ(r.exitCode, 0) << shown(r);
    EXPECT_TRUE(r.out.contains(
        u"Upload erfolgreich: 0 Dateien gesendet, %1 Dateien unverändert gelassen, 0 Dateien gelöscht."_qs.arg(files)))
        << shown(r);
    EXPECT_EQ(pagesStored(server.commands().mid(before)), 0);
    EXPECT_FALSE(server.commands().mid(before).contains(u"STOR .venalto-manifest"_qs));
}

TEST_F(CliSyncUpload, AnUploadKilledPartWayIsFinishedByTheNext)
{
    PyFtpServer first;
    ASSERT_TRUE(first.started()) << first.error().toStdString();
    Ran r = run(first);
    ASSERT_EQ(r.exitCode, 0) << shown(r);
    const Tree sentBefore = sent();

    // Articles unsorted changes every group page. The server that takes
    // them is slow, and the run is killed while it sends its third page.
    QByteArray ifs = readBytes(project);
    ASSERT_TRUE(ifs.contains("[Sort]\r\nJa=1\r\n"));
    writeBytes(project, ifs.replace("[Sort]\r\nJa=1\r\n", "[Sort]\r\nJa=0\r\n"));
    PyFtpServer slow(PyFtpServer::Options{1000});
    ASSERT_TRUE(slow.started()) << slow.error().toStdString();
    copyTree(first.home(), slow.home());
    QProcess killed;
    killed.setProcessEnvironment(envFor(slow));
    killed.start(venaltoBin(), {u"--upload"_qs, project, u"--password-stdin"_qs});
    ASSERT_TRUE(killed.waitForStarted(10000));
    killed.write(PyFtpServer::kPassword.toUtf8() + "\n");
    killed.waitForBytesWritten(10000);
    killed.closeWriteChannel();
    const QDeadlineTimer deadline(120000);
    // Waiting on the process also reads what it prints.
    while (pagesStored(slow.commands()) < 3 && !killed.waitForFinished(10) && !deadline.hasExpired()) {
    }
    killed.kill();
    killed.waitForFinished(10000);
    ASSERT_GE(pagesStored(slow.commands()), 3) << slow.commands().join(u", "_qs).toStdString();
    EXPECT_FALSE(slow.commands().contains(u"STOR .venalto-manifest"_qs));

    const Tree now = sent();
    QStringList changed;
    for (auto it = now.cbegin(); it != now.cend(); ++it)
        if (sentBefore.value(it.key()) != it.value())
            changed << it.key();
    ASSERT_GT(changed.size(), 10);
    // What the server confirmed before the kill, as the local record says.
    ProjectPaths paths = ProjectPaths::fromInstallFolder(QDir::cleanPath(inst.base()));
    paths.setProject(u"demo"_qs);
    const LocalManifestRead record = readLocalManifest(localManifestFile(paths, u"127.0.0.1"_qs));
    ASSERT_EQ(record.state, LocalManifestRead::State::Read);
    qsizetype confirmed = 0;
    for (const QString &page : std::as_const(changed))
        confirmed += record.manifest.entries.value(page).sha256 == sha256(now.value(page));
    EXPECT_GE(confirmed, 1);
    EXPECT_LE(confirmed, pagesStored(slow.commands()));
    EXPECT_LT(confirmed, changed.size());

    // The next upload, to where the killed one left the files, sends only
    // what the server had not confirmed.
    PyFtpServer last;
    ASSERT_TRUE(last.started()) << last.error().toStdString();
    copyTree(slow.home(), last.home());
    r = run(last);
    ASSERT_EQ(r.exitCode, 0) << shown(r);
    const QString shop = last.home() + u"/shop"_qs;
    EXPECT_EQ(treeOf(shop), expected(shop));
    EXPECT_EQ(pagesStored(last.commands()), changed.size() - confirmed) << shown(r);
    EXPECT_TRUE(r.out.contains(u"Upload erfolgreich: %1 gesendet"_qs.arg(fileCount(changed.size() - confirmed))))
        << shown(r);
}

// Ctrl+C stops the upload as the window's "Abbrechen" does: its sentence,
// exit code 130, and the local record keeps what the server confirmed.
TEST_F(CliSyncUpload, InterruptStopsTheUploadWithTheCountOfWhatArrived)
{
    PyFtpServer slow(PyFtpServer::Options{1000});
    ASSERT_TRUE(slow.started()) << slow.error().toStdString();
    QProcess upload;
    upload.setProcessEnvironment(envFor(slow));
    upload.start(venaltoBin(), {u"--upload"_qs, project, u"--password-stdin"_qs});
    ASSERT_TRUE(upload.waitForStarted(10000));
    upload.write(PyFtpServer::kPassword.toUtf8() + "\n");
    upload.waitForBytesWritten(10000);
    upload.closeWriteChannel();
    const QDeadlineTimer deadline(120000);
    while (pagesStored(slow.commands()) < 3 && !upload.waitForFinished(10) && !deadline.hasExpired()) {
    }
    ASSERT_EQ(upload.state(), QProcess::Running) << upload.readAllStandardError().toStdString();
    ::kill(pid_t(upload.processId()), SIGINT);
    QElapsedTimer sinceInterrupt;
    sinceInterrupt.start();
    ASSERT_TRUE(upload.waitForFinished(10000));
    // Not the one second of the window: the sanitizers slow the way out.
    EXPECT_LT(sinceInterrupt.elapsed(), 5000);
    const QString err = QString::fromUtf8(upload.readAllStandardError());
    EXPECT_EQ(upload.exitStatus(), QProcess::NormalExit) << err.toStdString();
    EXPECT_EQ(upload.exitCode(), 130) << err.toStdString();

    ProjectPaths paths = ProjectPaths::fromInstallFolder(QDir::cleanPath(inst.base()));
    paths.setProject(u"demo"_qs);
    const LocalManifestRead record = readLocalManifest(localManifestFile(paths, u"127.0.0.1"_qs));
    ASSERT_EQ(record.state, LocalManifestRead::State::Read);
    qsizetype confirmed = 0;
    for (const UploadStamp &stamp : record.manifest.entries)
        confirmed += stamp.known();
    EXPECT_GE(confirmed, 1);
    EXPECT_LT(confirmed, sent().size());
    EXPECT_TRUE(err.trimmed().endsWith(u"Upload abgebrochen: %1 gesendet."_qs.arg(fileCount(confirmed))))
        << err.toStdString();
    EXPECT_FALSE(slow.commands().contains(u"STOR .venalto-manifest"_qs));
}

} // namespace
