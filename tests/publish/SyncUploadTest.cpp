// The upload with "Nur Änderungen hochladen" against real servers on
// loopback, over FTP (pyftpdlib and vsftpd), FTP with TLS (vsftpd) and SFTP
// (sshd): what reaches the server, what is left alone there, what is
// removed, a run that fails part-way, the dry run, several connections.
// What the server was sent is read off the server itself: the files' times
// (every file is dated back after each upload) and, for pyftpdlib, the
// commands it received.
#include "FakeFtpServer.h"
#include "PrintQString.h"
#include "PyFtpServer.h"
#include "ScriptedDialogs.h"
#include "SecureServers.h"
#include "TestSupport.h"
#include "publish/FtpUpload.h"
#include "publish/UploadManifest.h"
#include "publish/UploadTransfers.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <csignal>
#include <random>
#include <sys/stat.h>
#include <utime.h>

using namespace venalto;
using venalto::test::FakeFtpServer;
using venalto::test::FakeFtpSession;
using venalto::test::PyFtpServer;
using venalto::test::SshdServer;
using venalto::test::VsftpdServer;
using venalto::test::acceptStore;
using venalto::test::errorOf;
using venalto::test::loopback;

namespace {

using Tree = QMap<QString, QByteArray>;

constexpr time_t kLongAgo = 978307200; // 2001-01-01

Tree treeOf(const QString &root)
{
    Tree out;
    for (const QString &rel : uploadTreeList(root))
        out.insert(rel, test::readBytes(root + u'/' + rel));
    return out;
}

// Dates every file below root back, so that any the server writes stands out.
void dateBack(const QString &root)
{
    for (const QString &rel : uploadTreeList(root)) {
        const utimbuf times{kLongAgo, kLongAgo};
        ASSERT_EQ(::utime(QFile::encodeName(root + u'/' + rel).constData(), &times), 0);
    }
}

// The files below root the server wrote since dateBack.
QStringList writtenSince(const QString &root)
{
    QStringList out;
    for (const QString &rel : uploadTreeList(root)) {
        struct stat st {};
        if (::stat(QFile::encodeName(root + u'/' + rel).constData(), &st) == 0 && st.st_mtime != kLongAgo)
            out << rel;
    }
    return out;
}

struct Site {
    QTemporaryDir dir;
    ProjectPaths paths;
    ProjectSettings settings;
    Site()
    {
        paths.projectFolder = dir.path() + u"/projekt/"_qs;
        paths.uploadFolder = paths.projectFolder + u"ftp"_qs;
        QDir().mkpath(paths.uploadFolder);
        settings.email = u"info@example.org"_qs;
        settings.ftpserver = u"127.0.0.1"_qs;
        settings.ftpordner = u"shop"_qs;
        settings.abgleich = true;
    }
    void file(const QString &name, const QByteArray &bytes)
    {
        QDir().mkpath(QFileInfo(paths.uploadFolder + u'/' + name).path());
        test::writeBytes(paths.uploadFolder + u'/' + name, bytes);
    }
    void drop(const QString &name) { ASSERT_TRUE(QFile::remove(paths.uploadFolder + u'/' + name)); }
    QString record() const { return localManifestFile(paths, u"127.0.0.1"_qs); }
};

// A little shop: pages, a picture, a sub-folder with a dot file.
void fillShop(Site &site)
{
    site.file(u"index.htm"_qs, "<html><frameset></frameset></html>\r\n");
    site.file(u"artikel1.htm"_qs, "Fahrrad 499,00 EUR\r\n");
    site.file(u"artikel2.htm"_qs, "Helm 49,00 EUR\r\n");
    site.file(u"artikel3.htm"_qs, "Luftpumpe 19,95 EUR\r\n");
    QByteArray picture;
    for (int i = 0; i < 200000; ++i)
        picture += char(i * 13 % 251);
    site.file(u"bild1.jpg"_qs, picture);
    site.file(u"hilfe/index.htm"_qs, "Hilfe\r\n");
    site.file(u"hilfe/alt.htm"_qs, "alte Hilfe\r\n");
    site.file(u"hilfe/.htaccess"_qs, "Require all granted\r\n");
}

struct ServerCase {
    const char *name;
    enum Kind { Py, Vsftpd, Ftps, Sftp } kind;
};

void PrintTo(const ServerCase &c, std::ostream *os)
{
    *os << c.name;
}

class SyncUpload : public testing::TestWithParam<ServerCase> {
protected:
    void SetUp() override
    {
        const ServerCase::Kind kind = GetParam().kind;
        if (kind == ServerCase::Py) {
            py = std::make_unique<PyFtpServer>();
            ASSERT_TRUE(py->started()) << py->error().toStdString();
        } else if (kind == ServerCase::Sftp) {
            if (const QString why = SshdServer::unavailable(); !why.isEmpty())
                GTEST_SKIP() << why.toStdString();
            sshd = std::make_unique<SshdServer>();
            ASSERT_TRUE(sshd->started()) << sshd->error().toStdString();
        } else {
            if (const QString why = VsftpdServer::unavailable(); !why.isEmpty())
                GTEST_SKIP() << why.toStdString();
            vsftpd = std::make_unique<VsftpdServer>(nullptr, kind == ServerCase::Ftps);
            ASSERT_TRUE(vsftpd->started()) << vsftpd->error().toStdString();
        }
        site.settings.username = PyFtpServer::kUser; // the same for every server
        site.settings.passwort = PyFtpServer::kPassword;
        site.settings.protokoll = kind == ServerCase::Ftps ? 1 : kind == ServerCase::Sftp ? 2 : 0;
        options.tree = true;
        if (kind == ServerCase::Ftps)
            options.trustFingerprint = vsftpd->certificate().fingerprint;
        if (kind == ServerCase::Sftp)
            options.trustFingerprint = sshd->fingerprint();
    }
    unsigned short port() const
    {
        return py ? py->port() : sshd ? sshd->port() : vsftpd->port();
    }
    QString shop() const
    {
        return (py ? py->home() : sshd ? sshd->home() : vsftpd->home()) + u"/shop"_qs;
    }
    UploadResult upload(bool dryRun = false)
    {
        UploadOptions o = options;
        o.dryRun = dryRun;
        dialogs.shown.clear();
        dialogs.listed.clear();
        return ftpHochladen(site.settings, site.paths, progress, dialogs, loopback(port()), o);
    }
    // The site as the server should hold it: the site, the server's record,
    // and what the trader put there himself.
    Tree expected(const Tree &own = {}) const
    {
        Tree t = treeOf(site.paths.uploadFolder);
        t.insert(kServerManifestName, test::readBytes(shop() + u'/' + kServerManifestName));
        for (auto it = own.cbegin(); it != own.cend(); ++it)
            t.insert(it.key(), it.value());
        return t;
    }
    // The server's record names every file of the site as it is.
    void expectRecordOfSite()
    {
        const auto record = parseServerManifest(test::readBytes(shop() + u'/' + kServerManifestName));
        ASSERT_TRUE(record.has_value());
        const QStringList names = uploadTreeList(site.paths.uploadFolder);
        EXPECT_EQ(*record, stampFiles(site.paths.uploadFolder, names));
    }

    std::unique_ptr<PyFtpServer> py;
    std::unique_ptr<VsftpdServer> vsftpd;
    std::unique_ptr<SshdServer> sshd;
    Site site;
    UploadOptions options;
    test::ScriptedDialogs dialogs;
    ValueProgress progress;
};

TEST_P(SyncUpload, OnlyChangesAreSentDroppedPagesRemovedTheTradersFilesKept)
{
    fillShop(site);
    UploadResult r = upload();
    EXPECT_EQ(r.sent, 8);
    EXPECT_FALSE(r.incremental);
    EXPECT_EQ(treeOf(shop()), expected());
    expectRecordOfSite();
    EXPECT_EQ(dialogs.shown, QStringList{u"message: Upload erfolgreich: 8 Dateien gesendet, 0 "
                                         u"Dateien unverändert gelassen, 0 Dateien gelöscht."_qs});
    EXPECT_EQ(progress.position(), 100);

    // The trader's own files, one of them in our sub-folder.
    const Tree own{{u"eigenes/bild.png"_qs, "PNG"}, {u"hilfe/notiz.txt"_qs, "meins"},
                   {u"preise.htm"_qs, "von Hand"}};
    for (auto it = own.cbegin(); it != own.cend(); ++it) {
        QDir().mkpath(QFileInfo(shop() + u'/' + it.key()).path());
        test::writeBytes(shop() + u'/' + it.key(), it.value());
    }
    dateBack(shop());

    // Unchanged: nothing is sent, not even the record, and the local record
    // stays as it is.
    const QByteArray localRecord = test::readBytes(site.record());
    r = upload();
    EXPECT_EQ(r.sent, 0);
    EXPECT_EQ(r.unchanged, 8);
    EXPECT_TRUE(r.incremental);
    EXPECT_EQ(writtenSince(shop()), QStringList{});
    EXPECT_EQ(test::readBytes(site.record()), localRecord);
    EXPECT_EQ(dialogs.shown, QStringList{u"message: Upload erfolgreich: 0 Dateien gesendet, 8 "
                                         u"Dateien unverändert gelassen, 0 Dateien gelöscht."_qs});

    // One article changed, one gone with its help page: exactly the changed
    // bytes and the record go out, exactly the dropped pages are removed.
    site.file(u"artikel2.htm"_qs, "Helm 44,00 EUR\r\n");
    site.drop(u"artikel3.htm"_qs);
    site.drop(u"hilfe/alt.htm"_qs);
    r = upload();
    EXPECT_EQ(r.sent, 1);
    EXPECT_EQ(r.removed, 2);
    EXPECT_EQ(r.unchanged, 5);
    EXPECT_EQ(writtenSince(shop()), (QStringList{kServerManifestName, u"artikel2.htm"_qs}));
    EXPECT_EQ(treeOf(shop()), expected(own));
    expectRecordOfSite();
    EXPECT_EQ(dialogs.shown, QStringList{u"message: Upload erfolgreich: 1 Datei gesendet, 5 "
                                         u"Dateien unverändert gelassen, 2 Dateien gelöscht."_qs});

    // A page that comes back is sent again.
    dateBack(shop());
    site.file(u"artikel3.htm"_qs, "Luftpumpe 17,95 EUR\r\n");
    r = upload();
    EXPECT_EQ(r.sent, 1);
    EXPECT_EQ(writtenSince(shop()), (QStringList{kServerManifestName, u"artikel3.htm"_qs}));
    EXPECT_EQ(treeOf(shop()), expected(own));
}

TEST_P(SyncUpload, AFailurePartWayIsFinishedByTheNextUpload)
{
    fillShop(site);
    upload();
    const QByteArray serverRecord = test::readBytes(shop() + u'/' + kServerManifestName);
    dateBack(shop());

    // Every page changes; the server cannot take artikel3.htm (a folder
    // stands in its place), so the run stops after the two before it.
    for (const QString &page : {u"index.htm"_qs, u"artikel1.htm"_qs, u"artikel2.htm"_qs, u"artikel3.htm"_qs})
        site.file(page, "neu: " + page.toUtf8());
    site.drop(u"hilfe/alt.htm"_qs);
    ASSERT_TRUE(QFile::remove(shop() + u"/artikel3.htm"_qs));
    ASSERT_TRUE(QDir().mkpath(shop() + u"/artikel3.htm"_qs));
    EXPECT_NE(errorOf([&] { upload(); }), u"(no error)"_qs);
    const QStringList before{u"artikel1.htm"_qs, u"artikel2.htm"_qs};
    EXPECT_EQ(writtenSince(shop()), before);
    // The server's record is the one before the run; the local one says
    // what the server confirmed.
    EXPECT_EQ(test::readBytes(shop() + u'/' + kServerManifestName), serverRecord);
    const LocalManifestRead local = readLocalManifest(site.record());
    ASSERT_EQ(local.state, LocalManifestRead::State::Read);
    EXPECT_EQ(local.manifest.entries.value(u"artikel1.htm"_qs),
              stampFiles(site.paths.uploadFolder, {u"artikel1.htm"_qs}).value(u"artikel1.htm"_qs));
    EXPECT_FALSE(local.manifest.entries.value(u"artikel3.htm"_qs).known());

    // What the server holds under a name whose transfer was started is not
    // known, even when the site has gone back to what was sent before.
    ASSERT_TRUE(QDir(shop() + u"/artikel3.htm"_qs).removeRecursively());
    site.file(u"artikel3.htm"_qs, "Luftpumpe 19,95 EUR\r\n");
    dateBack(shop());
    const UploadResult r = upload();
    EXPECT_TRUE(r.incremental);
    EXPECT_EQ(r.sent, 2); // artikel3.htm and index.htm; not the two that arrived before
    EXPECT_EQ(r.removed, 1);
    EXPECT_EQ(writtenSince(shop()), (QStringList{kServerManifestName, u"artikel3.htm"_qs, u"index.htm"_qs}));
    EXPECT_EQ(treeOf(shop()), expected());
    expectRecordOfSite();
}

TEST_P(SyncUpload, DryRunListsWhatWouldChangeAndChangesNothing)
{
    // Before the first upload: everything would go, the folder is not made.
    fillShop(site);
    UploadResult r = upload(true);
    EXPECT_TRUE(r.dryRun);
    EXPECT_EQ(r.sent, 8);
    EXPECT_FALSE(QFileInfo::exists(shop()));
    EXPECT_FALSE(QFileInfo::exists(site.record()));
    ASSERT_EQ(dialogs.listed.size(), 1);
    EXPECT_EQ(dialogs.listed[0].size(), 8);
    EXPECT_TRUE(dialogs.shown[0].contains(u"noch kein Upload"_qs)) << dialogs.shown[0].toStdString();

    upload();
    site.file(u"artikel2.htm"_qs, "Helm 44,00 EUR\r\n");
    site.file(u"neu.htm"_qs, "neu");
    site.drop(u"hilfe/alt.htm"_qs);
    dateBack(shop());
    const Tree server = treeOf(shop());
    const QByteArray localRecord = test::readBytes(site.record());
    const qsizetype commandsBefore = py ? py->commands().size() : 0;

    r = upload(true);
    EXPECT_EQ(r.sent, 2);
    EXPECT_EQ(r.removed, 1);
    EXPECT_EQ(treeOf(shop()), server);
    EXPECT_EQ(writtenSince(shop()), QStringList{});
    EXPECT_EQ(test::readBytes(site.record()), localRecord);
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(dialogs.shown[0],
              u"list: Probelauf: Auf dem Server wurde nichts gesendet, gelöscht oder angelegt.\n\n"
              u"Zu senden: 2 Dateien (19 Bytes), unverändert: 6 Dateien, zu löschen: 1 Datei."_qs);
    EXPECT_EQ(dialogs.listed[0], (QStringList{u"senden:   artikel2.htm (16 Bytes)"_qs,
                                              u"senden:   neu.htm (3 Bytes)"_qs,
                                              u"löschen:  hilfe/alt.htm"_qs}));
    if (py) {
        const QStringList dry = py->commands().mid(commandsBefore);
        for (const QString &c : dry)
            EXPECT_FALSE(c.startsWith(u"STOR"_qs) || c.startsWith(u"DELE"_qs) || c.startsWith(u"MKD"_qs)) << c.toStdString();
        EXPECT_TRUE(dry.contains(u"RETR .venalto-manifest"_qs)) << dry.join(u", "_qs).toStdString();
    }

    // The upload then does what the dry run listed.
    r = upload();
    EXPECT_EQ(r.sent, 2);
    EXPECT_EQ(r.removed, 1);
    EXPECT_EQ(treeOf(shop()), expected());
}

// Lines anyone with a script on the web space can append to the server's
// record: a stored order, a file of the trader's, one behind a link that
// leads out of the target folder, the trader's own .htaccess. With the
// local record missing, or disagreeing with the server's, nothing is
// removed or overwritten that this machine did not send; what the server's
// record lists and the site lacks is named for the trader.
TEST_P(SyncUpload, AHostileServerRecordRemovesAndOverwritesNothing)
{
    for (const bool localMissing : {true, false}) {
        SCOPED_TRACE(localMissing ? "local record missing" : "local record disagreeing");
        Site fresh;
        fresh.settings = site.settings;
        std::swap(site.paths, fresh.paths);
        const QString home = shop() + u"/.."_qs;
        QDir(shop()).removeRecursively();
        fillShop(site);
        upload();

        const Tree planted{{u"bestellungen/b-20260102-1.php"_qs, "<?php // Bestellung"},
                           {u"eigene/notiz.txt"_qs, "meins"},
                           {u".htaccess"_qs, "AuthType Basic\nRequire valid-user\n"}};
        for (auto it = planted.cbegin(); it != planted.cend(); ++it) {
            QDir().mkpath(QFileInfo(shop() + u'/' + it.key()).path());
            test::writeBytes(shop() + u'/' + it.key(), it.value());
        }
        QDir().mkpath(home + u"/draussen"_qs);
        test::writeBytes(home + u"/draussen/opfer.txt"_qs, "fremd");
        ASSERT_TRUE(QFile::link(home + u"/draussen"_qs, shop() + u"/aussen"_qs));
        QByteArray record = test::readBytes(shop() + u'/' + kServerManifestName);
        UploadStamps appended;
        for (const char *path : {"bestellungen/b-20260102-1.php", "eigene/notiz.txt", "aussen/opfer.txt", ".htaccess"})
            appended.insert(QString::fromLatin1(path), UploadStamp{5, QByteArray(32, 'x')});
        record += serverManifestBytes(appended).mid(record.indexOf('\n') + 1);
        test::writeBytes(shop() + u'/' + kServerManifestName, record);
        ASSERT_TRUE(parseServerManifest(record).has_value());
        if (localMissing)
            QFile::remove(site.record());

        // The site now has a .htaccess of its own and lost a page.
        site.file(u".htaccess"_qs, "AddCharset windows-1252 .htm .html .js\r\n");
        site.drop(u"artikel3.htm"_qs);
        const UploadResult r = upload();
        EXPECT_FALSE(r.incremental);
        EXPECT_EQ(r.removed, 0);
        for (auto it = planted.cbegin(); it != planted.cend(); ++it)
            EXPECT_EQ(test::readBytes(shop() + u'/' + it.key()), it.value()) << it.key().toStdString();
        EXPECT_EQ(test::readBytes(home + u"/draussen/opfer.txt"_qs), "fremd");
        EXPECT_EQ(test::readBytes(shop() + u"/artikel3.htm"_qs), "Luftpumpe 19,95 EUR\r\n");
        ASSERT_FALSE(dialogs.shown.isEmpty());
        const QString message = dialogs.shown.last();
        EXPECT_TRUE(message.contains(u"nicht gelöscht"_qs)) << message.toStdString();
        const QStringList named = message.mid(message.lastIndexOf(u":\n"_qs) + 2).split(u'\n');
        // pyftpdlib's MLSD follows a link and shows a folder; the others
        // show the link, and nothing behind it is named.
        const QStringList expectedNamed = py ? QStringList{u"artikel3.htm"_qs, u"aussen/opfer.txt"_qs,
                                                           u"eigene/notiz.txt"_qs}
                                             : QStringList{u"artikel3.htm"_qs, u"eigene/notiz.txt"_qs};
        EXPECT_EQ(named, expectedNamed) << message.toStdString();

        // The records agree again; the next run changes nothing the
        // trader or an order put there.
        dateBack(shop());
        const UploadResult next = upload();
        EXPECT_TRUE(next.incremental);
        EXPECT_EQ(next.sent, 0);
        EXPECT_EQ(next.removed, 0);
        EXPECT_EQ(writtenSince(shop()), QStringList{});
        QFile::remove(shop() + u"/aussen"_qs);
        std::swap(site.paths, fresh.paths);
    }
}

// The server, not the record, says what is there: a page the trader
// deleted or changed on the server goes again, a file of ours is replaced
// only as a whole, and what a killed run left under a temporary name goes.
TEST_P(SyncUpload, FilesDeletedOrChangedOnTheServerAreSentAgain)
{
    fillShop(site);
    upload();
    ASSERT_TRUE(QFile::remove(shop() + u"/index.htm"_qs));
    test::writeBytes(shop() + u"/hilfe/index.htm"_qs, "von Hand geändert, länger als vorher");
    test::writeBytes(shop() + u"/.artikel1.htm.venalto-neu"_qs, "halb");
    test::writeBytes(shop() + u"/hilfe/.alt.htm.venalto-neu"_qs, "");
    dateBack(shop());
    const UploadResult r = upload();
    EXPECT_TRUE(r.incremental);
    EXPECT_EQ(r.sent, 2);
    EXPECT_EQ(r.unchanged, 6);
    EXPECT_EQ(writtenSince(shop()), (QStringList{kServerManifestName, u"index.htm"_qs, u"hilfe/index.htm"_qs}));
    EXPECT_EQ(treeOf(shop()), expected());
    expectRecordOfSite();
}

TEST_P(SyncUpload, OneToFourConnectionsArriveByteIdentical)
{
    for (int i = 0; i < 60; ++i)
        site.file(u"gruppe%1/artikel%2.htm"_qs.arg(i % 4).arg(i), QByteArray(1000 + i * 97, char('a' + i % 26)));
    fillShop(site);
    site.settings.verbindungen = 4;
    UploadResult r = upload();
    EXPECT_EQ(r.sent, 68);
    EXPECT_EQ(treeOf(shop()), expected());
    expectRecordOfSite();
    if (py) {
        const QStringList commands = py->commands();
        EXPECT_EQ(commands.count(u"USER haendler"_qs), 4) << commands.join(u", "_qs).toStdString();
        EXPECT_EQ(commands.count(u"QUIT"_qs), 4);
    }

    for (int i = 0; i < 60; i += 7)
        site.file(u"gruppe%1/artikel%2.htm"_qs.arg(i % 4).arg(i), "geaendert");
    for (int i = 3; i < 60; i += 11)
        site.drop(u"gruppe%1/artikel%2.htm"_qs.arg(i % 4).arg(i));
    r = upload();
    EXPECT_EQ(r.sent, 8); // one of the nine changed pages is among the six dropped
    EXPECT_EQ(r.removed, 6);
    EXPECT_EQ(treeOf(shop()), expected());
    expectRecordOfSite();

    // Without "Nur Änderungen hochladen": the whole site over one to four
    // connections, every file written again, and the message of the full
    // upload.
    site.settings.abgleich = false;
    const QStringList pages = uploadTreeList(site.paths.uploadFolder);
    for (int n = 4; n >= 1; --n) {
        SCOPED_TRACE(n);
        site.settings.verbindungen = n;
        dateBack(shop());
        r = upload();
        EXPECT_EQ(r.sent, 62);
        EXPECT_EQ(dialogs.shown, QStringList{u"message: Upload erfolgreich"_qs});
        EXPECT_EQ(treeOf(shop()), expected());
        EXPECT_EQ(writtenSince(shop()), pages); // the record only the sync upload writes
    }
}

INSTANTIATE_TEST_SUITE_P(Servers, SyncUpload,
                         testing::Values(ServerCase{"Pyftpdlib", ServerCase::Py},
                                         ServerCase{"Vsftpd", ServerCase::Vsftpd},
                                         ServerCase{"VsftpdTls", ServerCase::Ftps},
                                         ServerCase{"Sshd", ServerCase::Sftp}),
                         [](const auto &info) { return std::string(info.param.name); });

// The today's-rules mode alone makes the sync upload send the tree. A
// .htaccess the server had before is the trader's: it stays, and the note
// names only the line it lacks; a file named like the server's record is
// never sent as a page.
TEST(SyncInTheMode, TheWholeTreeGoesTheServersOwnHtaccessStays)
{
    PyFtpServer server;
    ASSERT_TRUE(server.started()) << server.error().toStdString();
    Site site;
    site.settings.recht = true;
    site.settings.username = PyFtpServer::kUser;
    site.settings.passwort = PyFtpServer::kPassword;
    fillShop(site);
    site.file(u".htaccess"_qs, "AddCharset windows-1252 .htm .html .js\r\n");
    site.file(kServerManifestName, "kein Verzeichnis\r\n");
    const QString shop = server.home() + u"/shop"_qs;
    QDir().mkpath(shop);
    test::writeBytes(shop + u"/.htaccess"_qs, "RewriteEngine On\n");
    test::ScriptedDialogs dialogs;
    ValueProgress progress;

    UploadResult r = ftpHochladen(site.settings, site.paths, progress, dialogs, loopback(server.port()));
    EXPECT_EQ(r.sent, 8);
    Tree expected = treeOf(site.paths.uploadFolder);
    expected.insert(u".htaccess"_qs, "RewriteEngine On\n");
    const QByteArray record = test::readBytes(shop + u'/' + kServerManifestName);
    expected.insert(kServerManifestName, record);
    EXPECT_EQ(treeOf(shop), expected);
    const auto parsed = parseServerManifest(record);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->keys(),
              (QStringList{u"artikel1.htm"_qs, u"artikel2.htm"_qs, u"artikel3.htm"_qs, u"bild1.jpg"_qs,
                           u"hilfe/.htaccess"_qs, u"hilfe/alt.htm"_qs, u"hilfe/index.htm"_qs, u"index.htm"_qs}));
    ASSERT_EQ(dialogs.shown.size(), 2) << dialogs.shown.join(u'\n').toStdString();
    EXPECT_TRUE(dialogs.shown[0].startsWith(u"information: Venalto: Auf dem Server liegt schon eine Datei .htaccess"_qs));
    EXPECT_TRUE(dialogs.shown[0].endsWith(u"\n\nAddCharset windows-1252 .htm .html .js"_qs));

    // The trader adds the line: the next run sends nothing and says nothing
    // about it; the server's file is still never replaced nor removed.
    test::writeBytes(shop + u"/.htaccess"_qs, "RewriteEngine On\nAddCharset windows-1252 .htm .html .js\n");
    dateBack(shop);
    dialogs.shown.clear();
    r = ftpHochladen(site.settings, site.paths, progress, dialogs, loopback(server.port()));
    EXPECT_EQ(r.sent, 0);
    EXPECT_EQ(writtenSince(shop), QStringList{});
    EXPECT_EQ(dialogs.shown, QStringList{u"message: Upload erfolgreich: 0 Dateien gesendet, 8 "
                                         u"Dateien unverändert gelassen, 0 Dateien gelöscht."_qs});
}

// --- servers that misbehave ------------------------------------------------

struct PySite {
    explicit PySite(const PyFtpServer::Options &options = {}) : server(options)
    {
        site.settings.username = PyFtpServer::kUser;
        site.settings.passwort = PyFtpServer::kPassword;
        o.tree = true;
    }
    UploadResult upload(bool dryRun = false)
    {
        UploadOptions options = o;
        options.dryRun = dryRun;
        dialogs.shown.clear();
        return ftpHochladen(site.settings, site.paths, progress, dialogs, loopback(server.port()), options);
    }
    QString shop() const { return server.home() + u"/shop"_qs; }
    PyFtpServer server;
    Site site;
    UploadOptions o;
    test::ScriptedDialogs dialogs;
    ValueProgress progress;
};

// A server that says yes to every STOR and DELE and keeps nothing: the
// listing after the transfers shows it, the run fails, and the record
// names nothing, so the next run sends everything again.
TEST(SyncMisbehaving, AServerThatKeepsNothingIsAFailure)
{
    PySite py({.lying = true});
    ASSERT_TRUE(py.server.started()) << py.server.error().toStdString();
    fillShop(py.site);
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        const QString error = errorOf([&] { py.upload(); });
        EXPECT_TRUE(error.contains(u"hält sie aber nicht"_qs)) << error.toStdString();
        EXPECT_TRUE(error.contains(u"8 Dateien"_qs)) << error.toStdString();
        const LocalManifestRead local = readLocalManifest(py.site.record());
        ASSERT_EQ(local.state, LocalManifestRead::State::Read);
        for (const UploadStamp &stamp : local.manifest.entries)
            EXPECT_FALSE(stamp.known());
        EXPECT_EQ(uploadTreeList(py.shop()), QStringList{});
    }
}

// A server that drops the connection now and then: each time the upload
// connects again and goes on, and one run brings the whole site.
TEST(SyncMisbehaving, AConnectionDroppedEvery500FilesIsResumed)
{
    PySite py({.dropEvery = 500});
    ASSERT_TRUE(py.server.started()) << py.server.error().toStdString();
    for (int i = 0; i < 1200; ++i)
        py.site.file(u"g%1/a%2.htm"_qs.arg(i / 100).arg(i), QByteArray::number(i));
    for (const int connections : {1, 4}) {
        SCOPED_TRACE(connections);
        py.site.settings.verbindungen = connections;
        QDir(py.shop()).removeRecursively();
        QFile::remove(py.site.record());
        const UploadResult r = py.upload();
        EXPECT_EQ(r.sent, 1200);
        Tree expected = treeOf(py.site.paths.uploadFolder);
        expected.insert(kServerManifestName, test::readBytes(py.shop() + u'/' + kServerManifestName));
        EXPECT_EQ(treeOf(py.shop()), expected);
    }
    // Without "Nur Änderungen hochladen" a dropped connection ends the
    // upload at once, as it always did.
    py.site.settings.abgleich = false;
    py.site.settings.verbindungen = 1;
    EXPECT_NE(errorOf([&] { py.upload(); }), u"(no error)"_qs);
}

// A server that drops every transfer: three new connections, then the
// trader is told how far it came and that the next upload goes on.
TEST(SyncMisbehaving, AConnectionThatNeverHoldsEndsTheRunAfterThreeTries)
{
    PySite py({.dropEvery = 1});
    ASSERT_TRUE(py.server.started()) << py.server.error().toStdString();
    py.site.file(u"a.htm"_qs, "a");
    py.site.file(u"b.htm"_qs, "b");
    const QString error = errorOf([&] { py.upload(); });
    EXPECT_TRUE(error.startsWith(u"Die Verbindung zum Server ist abgebrochen und kam nach drei neuen Versuchen nicht "
                                 u"wieder zustande. 0 Dateien wurden bis dahin gesendet; der nächste Upload sendet den "
                                 u"Rest."_qs))
        << error.toStdString();
    EXPECT_EQ(py.server.commands().count(u"USER haendler"_qs), 4);
}

// A record far larger than any this site could have is not read: it counts
// as unreadable, and everything is sent.
TEST(SyncMisbehaving, AHugeServerRecordIsNotRead)
{
    PySite py;
    ASSERT_TRUE(py.server.started()) << py.server.error().toStdString();
    fillShop(py.site);
    py.upload();
    QFile record(py.shop() + u'/' + kServerManifestName);
    ASSERT_TRUE(record.resize(qint64(1) << 30)); // sparse: no disk, no time
    const qsizetype before = py.server.commands().size();
    const UploadResult dry = py.upload(true);
    EXPECT_FALSE(dry.incremental);
    EXPECT_TRUE(py.dialogs.shown.value(0).contains(u"nicht lesbar"_qs)) << py.dialogs.shown.value(0).toStdString();
    EXPECT_FALSE(py.server.commands().mid(before).contains(u"RETR .venalto-manifest"_qs));
    const UploadResult r = py.upload();
    EXPECT_EQ(r.sent, 8);
    EXPECT_EQ(r.removed, 0);
    EXPECT_TRUE(parseServerManifest(test::readBytes(record.fileName())).has_value());
}

// Our own .htaccess on the server, whatever variant an earlier version or
// an interrupted run left, is replaced; the trader's own stays.
TEST(SyncMisbehaving, OurOwnHtaccessIsReplacedTheTradersKept)
{
    struct Case {
        const char *name;
        QByteArray onServer;
        bool ours;
    };
    const Case cases[] = {
        {"empty, from an interrupted first upload", "", true},
        {"the site's in UTF-8", "# Die Seiten des Shops sind in UTF-8 geschrieben.\r\nAddCharset UTF-8 .htm .html .js\r\n", true},
        {"the site's of earlier versions, CR LF", "# Die Seiten des Shops sind in Windows-1252 geschrieben.\r\nAddCharset windows-1252 .htm .html .js\r\n", true},
        {"the site's, LF and a byte order mark", "\xEF\xBB\xBF# Die Seiten des Shops sind in Windows-1252 geschrieben.\nAddCharset windows-1252 .htm .html .js\n", true},
        {"the order folder's", "# Bestellungen und Widerrufe: nie ausliefern.\r\nRequire all denied\r\n", true},
        {"the order handler's", "Require all denied\n", true},
        {"the trader's", "AuthType Basic\nRequire valid-user\n", false},
        {"ours with a line of the trader's", "AddCharset windows-1252 .htm .html .js\nRewriteEngine On\n", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isOwnHtaccess(c.onServer), c.ours);
    }
    PySite py;
    ASSERT_TRUE(py.server.started()) << py.server.error().toStdString();
    fillShop(py.site);
    const QByteArray site = "# Die Seiten des Shops sind in UTF-8 geschrieben.\r\nAddCharset UTF-8 .htm .html .js\r\n";
    py.site.file(u".htaccess"_qs, site);
    for (const bool sync : {true, false}) {
        py.site.settings.abgleich = sync;
        for (const Case &c : {cases[0], cases[1], cases[5], cases[6]}) {
            SCOPED_TRACE(std::string(c.name) + (sync ? ", sync" : ", plain"));
            QDir(py.shop()).removeRecursively();
            QDir().mkpath(py.shop());
            QFile::remove(py.site.record());
            test::writeBytes(py.shop() + u"/.htaccess"_qs, c.onServer);
            py.upload();
            EXPECT_EQ(test::readBytes(py.shop() + u"/.htaccess"_qs), c.ours ? site : c.onServer);
            // A note only for the trader's file that lacks our line.
            EXPECT_EQ(py.dialogs.shown.size(), c.ours ? 1 : 2) << py.dialogs.shown.join(u'\n').toStdString();
        }
    }
}

// --- how many connections, and what the run asks the server -----------------

TEST(SyncConnections, EachFurtherConnectionNeedsEnoughToSend)
{
    constexpr qint64 kMiB = 1024 * 1024;
    const struct {
        const char *name;
        int stores;
        qint64 size;
        int removes, allowed, expected;
    } cases[] = {
        {"nothing", 0, 0, 0, 4, 1},
        {"three small files", 3, 30000, 0, 4, 1},
        {"eight files", 8, 1000, 0, 4, 1},
        {"nine files", 9, 1000, 0, 4, 2},
        {"removals count as steps", 2, 1000, 15, 4, 3},
        {"many files", 68, 1000, 0, 4, 4},
        {"many files, one allowed", 68, 1000, 0, 1, 1},
        {"two large pictures", 2, 10 * kMiB, 0, 4, 2},
        {"one large picture: no second connection for it", 1, 50 * kMiB, 0, 4, 1},
        {"three files of a megabyte", 3, kMiB, 0, 4, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TransferList list;
        for (int i = 0; i < c.stores; ++i) {
            list.stores << u"a%1.htm"_qs.arg(i);
            list.sizes << c.size;
        }
        for (int i = 0; i < c.removes; ++i)
            list.removes << u"alt%1.htm"_qs.arg(i);
        EXPECT_EQ(connectionsWorthOpening(list, c.allowed), c.expected);
    }
}

// With four connections allowed: the full upload uses them all; an
// unchanged run asks the server what a dry run asks (one login, the survey,
// no second listing, no record) and only makes sure of the target folder; three changed files go over the
// first connection, and FTP confirms them by listing again.
TEST(SyncConnections, AnUnchangedRunOnlySurveysAFewFilesTakeOneConnection)
{
    PySite py;
    ASSERT_TRUE(py.server.started()) << py.server.error().toStdString();
    py.site.settings.verbindungen = 4;
    for (int i = 0; i < 40; ++i)
        py.site.file(u"artikel%1.htm"_qs.arg(i), QByteArray::number(i));
    EXPECT_EQ(py.upload().sent, 40);
    const auto since = [&py](qsizetype from) { return py.server.commands().mid(from); };
    EXPECT_EQ(since(0).count(u"USER haendler"_qs), 4);

    qsizetype mark = py.server.commands().size();
    py.upload(true);
    const QStringList dry = since(mark);
    mark = py.server.commands().size();
    EXPECT_EQ(py.upload().sent, 0);
    QStringList unchanged = since(mark);
    unchanged.removeOne(u"MKD shop"_qs); // the dry run makes no folder
    EXPECT_EQ(unchanged, dry);

    for (int i = 0; i < 3; ++i)
        py.site.file(u"artikel%1.htm"_qs.arg(i * 10), "neu");
    mark = py.server.commands().size();
    EXPECT_EQ(py.upload().sent, 3);
    const QStringList changed = since(mark);
    EXPECT_EQ(changed.count(u"USER haendler"_qs), 1) << changed.join(u", "_qs).toStdString();
    EXPECT_EQ(changed.count(u"MLSD"_qs), 2 * dry.count(u"MLSD"_qs)) << changed.join(u", "_qs).toStdString();
}

// Over SFTP a few sent or removed files among many are confirmed by looking
// each one up rather than by listing the folder again: the same facts count.
// A file the server does not hold in its size after the transfer is a
// failure and goes again next time; a removed file that is back counts as
// not removed and stays in the record.
TEST(SyncSftp, AFewFilesAmongManyAreConfirmedOneByOne)
{
    if (const QString why = SshdServer::unavailable(); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    SshdServer sshd;
    ASSERT_TRUE(sshd.started()) << sshd.error().toStdString();
    Site site;
    site.settings.username = PyFtpServer::kUser;
    site.settings.passwort = PyFtpServer::kPassword;
    site.settings.protokoll = 2;
    UploadOptions options;
    options.trustFingerprint = sshd.fingerprint();
    test::ScriptedDialogs dialogs;
    ValueProgress progress;
    const auto upload = [&] {
        return ftpHochladen(site.settings, site.paths, progress, dialogs, loopback(sshd.port()), options);
    };
    const QString shop = sshd.home() + u"/shop/"_qs;
    for (int i = 0; i < 400; ++i)
        site.file(u"artikel%1.htm"_qs.arg(i), QByteArray::number(i));
    EXPECT_EQ(upload().sent, 400);

    site.file(u"artikel1.htm"_qs, "eins, neu");
    site.file(u"artikel2.htm"_qs, "zwei, neu");
    site.drop(u"artikel3.htm"_qs);
    UploadResult r = upload();
    EXPECT_EQ(r.sent, 2);
    EXPECT_EQ(r.removed, 1);
    EXPECT_EQ(test::readBytes(shop + u"artikel2.htm"_qs), "zwei, neu");
    EXPECT_FALSE(QFileInfo::exists(shop + u"artikel3.htm"_qs));

    // The server loses part of a file, and a removed one comes back, after
    // the transfers and before the check.
    site.file(u"artikel1.htm"_qs, "eins, noch einmal neu");
    site.drop(u"artikel4.htm"_qs);
    options.sentSoFar = [&](qsizetype) {
        if (QFileInfo::exists(shop + u"artikel4.htm"_qs))
            return;
        QFile::resize(shop + u"artikel1.htm"_qs, 3);
        test::writeBytes(shop + u"artikel4.htm"_qs, "4");
    };
    const QString error = errorOf([&] { upload(); });
    EXPECT_TRUE(error.contains(u"hält sie aber nicht in ihrer Größe: artikel1.htm."_qs)) << error.toStdString();
    options.sentSoFar = nullptr;
    r = upload();
    EXPECT_EQ(r.sent, 1);
    EXPECT_EQ(r.removed, 1);
    EXPECT_EQ(test::readBytes(shop + u"artikel1.htm"_qs), "eins, noch einmal neu");
    EXPECT_FALSE(QFileInfo::exists(shop + u"artikel4.htm"_qs));
    const auto record = parseServerManifest(test::readBytes(shop + kServerManifestName));
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(*record, stampFiles(site.paths.uploadFolder, uploadTreeList(site.paths.uploadFolder)));
}

// --- a run killed part-way -------------------------------------------------

constexpr char kChildEnv[] = "VENALTO_SYNC_CHILD";

// Run in a process of its own by the test below, which kills it: the
// upload of the project the parent prepared, over four connections.
TEST(SyncKilled, ChildRun)
{
    const QByteArray folder = qgetenv(kChildEnv);
    if (folder.isEmpty())
        GTEST_SKIP() << "runs only as the child of KilledAtRandomThenFinished";
    ProjectPaths paths;
    paths.projectFolder = QString::fromUtf8(folder) + u"/projekt/"_qs;
    paths.uploadFolder = paths.projectFolder + u"ftp"_qs;
    ProjectSettings settings;
    settings.ftpserver = u"127.0.0.1"_qs;
    settings.ftpordner = u"shop"_qs;
    settings.abgleich = true;
    settings.verbindungen = 4;
    settings.username = PyFtpServer::kUser;
    settings.passwort = PyFtpServer::kPassword;
    const auto port = static_cast<unsigned short>(test::readBytes(QString::fromUtf8(folder) + u"/port"_qs).toUInt());
    test::ScriptedDialogs dialogs;
    ValueProgress progress;
    UploadOptions options;
    options.tree = true;
    uploadSite(settings, paths, progress, dialogs, loopback(port), options);
}

QByteArray version(const QString &name, char which)
{
    // Sizes differ between the versions, so that a half file shows; the
    // server's throttle holds only the pictures for a while.
    const int size = name.endsWith(u".jpg"_qs) ? 2000000 : 2000;
    return QByteArray(which == 'a' ? size : size + 3000 + int(name.size()) * 7, which) + name.toUtf8();
}

// Killed with SIGKILL at random moments while it replaces a whole shop:
// after every kill each file the shop had holds its old or its new content
// in full, and once the start page is new every other page is too; the next
// run finishes the job and leaves no temporary file behind.
TEST(SyncKilled, KilledAtRandomThenFinished)
{
    PySite py({.readLimit = 400000, .receiveWindow = 32768}); // about four seconds a picture
    ASSERT_TRUE(py.server.started()) << py.server.error().toStdString();
    py.site.settings.verbindungen = 4;
    QStringList names{u"index.htm"_qs, u"bestellung.php"_qs};
    for (int i = 0; i < 40; ++i)
        names << u"g%1/artikel%2.htm"_qs.arg(i % 3).arg(i);
    for (int i = 0; i < 4; ++i)
        names << u"bilder/bild%1.jpg"_qs.arg(i);
    for (const QString &name : std::as_const(names))
        py.site.file(name, version(name, 'a'));
    py.upload();
    for (const QString &name : std::as_const(names))
        py.site.file(name, version(name, 'b'));
    py.site.file(u"neu.htm"_qs, "neu");
    test::writeBytes(py.site.dir.path() + u"/port"_qs, QByteArray::number(py.server.port()));

    std::mt19937 random(20260102);
    int kills = 0;
    char from = 'a', to = 'b';
    for (int attempt = 0; attempt < 80 && kills < 24; ++attempt) {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kChildEnv), py.site.dir.path());
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(), {u"--gtest_filter=SyncKilled.ChildRun"_qs});
        ASSERT_TRUE(child.waitForStarted(10000));
        const int delay = std::uniform_int_distribution<int>(300, 5000)(random);
        if (child.waitForFinished(delay)) {
            // Through before the kill: the shop is new; the other version next.
            ASSERT_EQ(child.exitCode(), 0) << child.readAll().toStdString();
            std::swap(from, to);
            for (const QString &name : std::as_const(names))
                py.site.file(name, version(name, to));
            continue;
        }
        ::kill(pid_t(child.processId()), SIGKILL);
        child.waitForFinished(10000);
        ++kills;
        bool startPageNew = false, othersNew = true;
        for (const QString &name : std::as_const(names)) {
            const QByteArray there = test::readBytes(py.shop() + u'/' + name);
            EXPECT_TRUE(there == version(name, from) || there == version(name, to))
                << "kill " << kills << ": " << name.toStdString() << " holds " << there.size() << " bytes";
            if (name == u"index.htm"_qs)
                startPageNew = there == version(name, to);
            else
                othersNew = othersNew && there == version(name, to);
        }
        EXPECT_TRUE(!startPageNew || othersNew) << "kill " << kills;
    }
    EXPECT_GE(kills, 20);
    const UploadResult r = py.upload();
    EXPECT_TRUE(r.success);
    Tree expected = treeOf(py.site.paths.uploadFolder);
    expected.remove(u"port"_qs);
    expected.insert(kServerManifestName, test::readBytes(py.shop() + u'/' + kServerManifestName));
    EXPECT_EQ(treeOf(py.shop()), expected);
}

// --- the exact conversation --------------------------------------------------

// vsftpd's answers: no MLSD, then the folder in the "ls -l" form.
void refuseMlsd(FakeFtpSession &s)
{
    s.expect("PASV", s.passiveReply());
    s.expect("MLSD", "500 Unknown command.");
}

void listFolder(FakeFtpSession &s, const QByteArray &lines)
{
    s.expect("PASV", s.passiveReply());
    s.expect("LIST -a", "150 Here comes the directory listing.");
    s.sendData(lines);
    s.say("226 Directory send OK.");
}

QByteArray listLine(const QByteArray &name, qsizetype size)
{
    return "-rw-r--r--    1 1000     1000     " + QByteArray::number(size) + " Jan 02 04:12 " + name + "\r\n";
}

TEST(SyncSequence, FirstUploadThenADryRunThatOnlyReads)
{
    Site site;
    site.file(u"a.htm"_qs, "a");
    site.file(u"b.htm"_qs, "b");
    site.settings.username = u"kunde"_qs;
    site.settings.passwort = u"geheim"_qs;
    QByteArray record;
    // The folder is listed before the plan and again after the transfers:
    // a command per folder, not per file.
    FakeFtpServer first([&](FakeFtpSession &s) {
        s.login();
        s.expect("MKD shop", "257 Created");
        s.expect("CWD shop", "250 Ok");
        refuseMlsd(s);
        listFolder(s, "");
        acceptStore(s, "a.htm");
        acceptStore(s, "b.htm");
        listFolder(s, listLine("a.htm", 1) + listLine("b.htm", 1));
        s.expect("PASV", s.passiveReply());
        s.expect("STOR .venalto-manifest", "150 Ok to send data.");
        record = s.receiveData();
        s.say("226 Transfer complete.");
        s.expect("QUIT", "221 Tschuess");
    });
    test::ScriptedDialogs dialogs;
    ValueProgress progress;
    ftpHochladen(site.settings, site.paths, progress, dialogs, loopback(first.port()));
    first.join();
    EXPECT_TRUE(first.mismatches().isEmpty()) << first.mismatches().join(", ").constData();
    EXPECT_EQ(record, serverManifestBytes(stampFiles(site.paths.uploadFolder, {u"a.htm"_qs, u"b.htm"_qs})));

    // The dry run: log in, the folder, its listing, the record, and out; b changed.
    site.file(u"b.htm"_qs, "bb");
    FakeFtpServer dry([&](FakeFtpSession &s) {
        s.login();
        s.expect("CWD shop", "250 Ok");
        refuseMlsd(s);
        listFolder(s, listLine("a.htm", 1) + listLine("b.htm", 1) + listLine(".venalto-manifest", record.size()));
        s.expect("PASV", s.passiveReply());
        s.expect("RETR .venalto-manifest", "150 Here it comes.");
        s.sendData(record);
        s.say("226 Transfer complete.");
        s.expect("QUIT", "221 Tschuess");
    });
    UploadOptions options;
    options.dryRun = true;
    const UploadResult r = ftpHochladen(site.settings, site.paths, progress, dialogs, loopback(dry.port()), options);
    dry.join();
    EXPECT_TRUE(dry.mismatches().isEmpty()) << dry.mismatches().join(", ").constData();
    EXPECT_EQ(dry.commands(), (QList<QByteArray>{"USER kunde", "PASS geheim", "TYPE I", "CWD shop", "PASV", "MLSD",
                                                 "PASV", "LIST -a", "PASV", "RETR .venalto-manifest", "QUIT"}));
    EXPECT_TRUE(r.incremental);
    EXPECT_EQ(r.sent, 1);
    EXPECT_EQ(r.unchanged, 1);

    // The upload: the changed file replaces the old one by way of a
    // temporary name, so that the old one stays whole until then.
    FakeFtpServer sync([&](FakeFtpSession &s) {
        s.login();
        s.expect("MKD shop", "550 Create directory operation failed.");
        s.expect("CWD shop", "250 Ok");
        refuseMlsd(s);
        listFolder(s, listLine("a.htm", 1) + listLine("b.htm", 1) + listLine(".venalto-manifest", record.size())
                          + listLine(".c.htm.venalto-neu", 7));
        s.expect("PASV", s.passiveReply());
        s.expect("RETR .venalto-manifest", "150 Here it comes.");
        s.sendData(record);
        s.say("226 Transfer complete.");
        s.expect("DELE .c.htm.venalto-neu", "250 Deleted."); // what a killed run left
        acceptStore(s, ".b.htm.venalto-neu");
        s.expect("RNFR .b.htm.venalto-neu", "350 Ready for RNTO.");
        s.expect("RNTO b.htm", "250 Rename successful.");
        listFolder(s, listLine("a.htm", 1) + listLine("b.htm", 2) + listLine(".venalto-manifest", record.size()));
        acceptStore(s, ".venalto-manifest");
        s.expect("QUIT", "221 Tschuess");
    });
    const UploadResult u = ftpHochladen(site.settings, site.paths, progress, dialogs, loopback(sync.port()));
    sync.join();
    EXPECT_TRUE(sync.mismatches().isEmpty()) << sync.mismatches().join(", ").constData();
    EXPECT_EQ(u.sent, 1);
}

} // namespace
