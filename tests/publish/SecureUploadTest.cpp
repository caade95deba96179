// The upload over FTP with TLS and SFTP as the window runs it (the trust
// question through the dialogs, the fingerprint kept), the connection
// settings, and the whole-tree upload of the today's-rules mode.
#include "FakeFtpServer.h"
#include "PrintQString.h"
#include "PyFtpServer.h"
#include "ScriptedDialogs.h"
#include "SecureServers.h"
#include "TestSupport.h"
#include "publish/FtpUpload.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <unistd.h>

using namespace venalto;
using venalto::test::PyFtpServer;
using venalto::test::SshdServer;
using venalto::test::VsftpdServer;
using venalto::test::errorOf;
using venalto::test::loopback;

namespace {

// Runs ftpHochladen against servers started on loopback and compares what lands in their home
// folder with the local upload folder. Site holds one temporary project, fillTree gives it pages,
// dot files and sub-folders, and treeOf reads either side into a map, so a single comparison
// covers names and bytes. The plain FTP test keeps one Site through several uploads, and each step
// relies on what the previous one left on the server and in the settings. SecureUpload repeats one
// scenario for FTP with TLS and SFTP, going from a refused fingerprint to an accepted, a stored
// and a mismatching one.
struct Site {
    QTemporaryDir dir;
    ProjectPaths paths;
    ProjectSettings settings;
    Site(const QString &user, const QString &password)
    {
        paths.uploadFolder = dir.path() + QStringLiteral("/ftp");
        QDir().mkpath(paths.uploadFolder);
        settings.email = QStringLiteral("info@example.org");
        settings.ftpserver = QStringLiteral("127.0.0.1");
        settings.username = user;
        settings.passwort = password;
    }
    // Creates missing parent folders first, so a name may contain sub-folders; a name used again
    // gets new content, which is how the tests change a page between two uploads.
    void file(const QString &name, const QByteArray &bytes)
    {
        QDir().mkpath(QFileInfo(paths.uploadFolder + u'/' + name).path());
        test::writeBytes(paths.uploadFolder + u'/' + name, bytes);
    }
};

// Every file below root with its bytes, by relative path.
QMap<QString, QByteArray> treeOf(const QString &root)
{
    QMap<QString, QByteArray> out;
    // Both sides are listed by the same function, so whatever it leaves out, such as symbolic
    // links, is missing from both maps and goes unnoticed in a comparison.
    for (const QString &rel : uploadTreeList(root))
        out.insert(rel, test::readBytes(root + u'/' + rel));
    return out;
}

// A site as the today's-rules mode writes it: dot files, sub-folders.
void fillTree(Site &site)
{
    site.file(u"index.htm"_qs, "<html>\r\n</html>\r\n");
    site.file(u".htaccess"_qs, "AddCharset windows-1252 .htm .html .js\r\n");
    site.file(u"hilfe/index.htm"_qs, "Hilfe");
    // A file without content in a nested folder: it must still arrive as an entry with empty
    // bytes.
    site.file(u"hilfe/bilder/.leer"_qs, "");
    site.file(u"hilfe/bilder/logo.gif"_qs, QByteArray(5000, '\x47'));
    site.file(u"O/shopping.js"_qs, "var a;");
    site.file(u"Zeta.htm"_qs, "z");
}

TEST(UploadTreeList, FilesBeforeFoldersByNameIgnoringCaseDotFilesInLinksOut)
{
    Site site(u"u"_qs, u"p"_qs);
    fillTree(site);
    site.file(u"auktion/a.htm"_qs, "a");
    // One link leads to a folder outside the site and the next to a file within it; neither may
    // appear in the list, or an upload would send files from elsewhere or a page twice.
    ASSERT_EQ(::symlink("/etc", QFile::encodeName(site.paths.uploadFolder + u"/aussen"_qs).constData()), 0);
    ASSERT_EQ(::symlink("index.htm", QFile::encodeName(site.paths.uploadFolder + u"/verweis.htm"_qs).constData()), 0);
    // Case matters here: a plain byte order would put Zeta.htm before index.htm and O before
    // auktion. Within hilfe, index.htm precedes the files of bilder because a folder's own files
    // come before its sub-folders.
    EXPECT_EQ(uploadTreeList(site.paths.uploadFolder),
              (QStringList{u".htaccess"_qs, u"index.htm"_qs, u"Zeta.htm"_qs, u"auktion/a.htm"_qs,
                           u"hilfe/index.htm"_qs, u"hilfe/bilder/.leer"_qs, u"hilfe/bilder/logo.gif"_qs,
                           u"O/shopping.js"_qs}));
}

TEST(UploadTargetSettings, ProtocolAndPort)
{
    // An empty port takes the protocol's default, 21 or 22, and blanks around a number are
    // ignored. The unknown protocol 7 falls back to FTP on port 21. The values 0 and 65536 lie
    // just outside the valid range of 1 to 65535.
    const struct {
        int protokoll;
        const char *port;
        UploadProtocol protocol;
        int expected; // -1: refused
    } cases[] = {
        {0, "", UploadProtocol::Ftp, 21},     {1, "", UploadProtocol::Ftps, 21},
        {2, "", UploadProtocol::Sftp, 22},    {2, " 2222 ", UploadProtocol::Sftp, 2222},
        {1, "990", UploadProtocol::Ftps, 990}, {7, "", UploadProtocol::Ftp, 21},
        {0, "0", UploadProtocol::Ftp, -1},    {0, "65536", UploadProtocol::Ftp, -1},
        {0, "21a", UploadProtocol::Ftp, -1},  {2, "-22", UploadProtocol::Sftp, -1},
    };
    for (const auto &c : cases) {
        ProjectSettings s;
        s.protokoll = c.protokoll;
        s.port = QString::fromLatin1(c.port);
        s.fingerabdruck = u" SHA256:abc "_qs;
        if (c.expected < 0) {
            EXPECT_TRUE(errorOf([&] { uploadTarget(s); }).contains(u"keine Portnummer"_qs)) << c.port;
            // uploadTarget fails for these rows, so there is no target for the checks below.
            continue;
        }
        const UploadTarget t = uploadTarget(s);
        EXPECT_EQ(t.protocol, c.protocol) << c.port;
        EXPECT_EQ(t.port, c.expected) << c.port;
        EXPECT_EQ(t.fingerprint, u"SHA256:abc"_qs);
    }
}

// --- the tree upload on a plain FTP server ---------------------------------

TEST(TreeUpload, SendsDotFilesAndSubFoldersAndLeavesTheServersHtaccess)
{
    PyFtpServer server;
    ASSERT_TRUE(server.started()) << server.error().toStdString();
    Site site(PyFtpServer::kUser, PyFtpServer::kPassword);
    fillTree(site);
    site.settings.ftpordner = u"shop"_qs;
    UploadOptions tree;
    // The settings leave recht off at this point, so the tree has to be requested through the
    // options.
    tree.tree = true;
    test::ScriptedDialogs dialogs;
    ValueProgress progress;
    ftpHochladen(site.settings, site.paths, progress, dialogs, loopback(server.port()), tree);
    EXPECT_EQ(treeOf(server.home() + u"/shop"_qs), treeOf(site.paths.uploadFolder));
    EXPECT_EQ(dialogs.shown, QStringList{u"message: Upload erfolgreich"_qs});
    EXPECT_EQ(progress.position(), 100);

    // The trader's own .htaccess stays; the window names the line it needs.
    test::writeBytes(server.home() + u"/shop/.htaccess"_qs, "RewriteEngine On\n");
    site.file(u"index.htm"_qs, "neu");
    // The dialogs add to this list with every run; without clearing it the counts and indexes
    // below would include the first upload.
    dialogs.shown.clear();
    ftpHochladen(site.settings, site.paths, progress, dialogs, loopback(server.port()), tree);
    EXPECT_EQ(test::readBytes(server.home() + u"/shop/.htaccess"_qs), "RewriteEngine On\n");
    EXPECT_EQ(test::readBytes(server.home() + u"/shop/index.htm"_qs), "neu");
    // Has to be fatal, since the next lines read entries 0 and 1. The note about .htaccess comes
    // first, the success message last.
    ASSERT_EQ(dialogs.shown.size(), 2) << dialogs.shown.join(u'\n').toStdString();
    EXPECT_TRUE(dialogs.shown[0].startsWith(u"information: Venalto: "_qs));
    EXPECT_TRUE(dialogs.shown[0].endsWith(u"\n\nAddCharset windows-1252 .htm .html .js"_qs))
        << dialogs.shown[0].toStdString();
    EXPECT_EQ(dialogs.shown[1], u"message: Upload erfolgreich"_qs);

    // Once the trader has added the line (or the file is ours from an
    // earlier upload) nothing more is said, and the file stays theirs.
    const QByteArray added = "RewriteEngine On\nAddCharset windows-1252 .htm .html .js\n";
    test::writeBytes(server.home() + u"/shop/.htaccess"_qs, added);
    dialogs.shown.clear();
    ftpHochladen(site.settings, site.paths, progress, dialogs, loopback(server.port()), tree);
    EXPECT_EQ(test::readBytes(server.home() + u"/shop/.htaccess"_qs), added);
    EXPECT_EQ(dialogs.shown, QStringList{u"message: Upload erfolgreich"_qs});

    // Without the mode: the visible files of the folder only, as always.
    PyFtpServer plain;
    ASSERT_TRUE(plain.started());
    dialogs.shown.clear();
    ftpHochladen(site.settings, site.paths, progress, dialogs, loopback(plain.port()));
    // uploadTreeList also reports dot files and sub-folders, so a wrongly sent .htaccess or hilfe
    // page would show up here.
    EXPECT_EQ(uploadTreeList(plain.home() + u"/shop"_qs), (QStringList{u"index.htm"_qs, u"Zeta.htm"_qs}));

    // The today's-rules mode alone asks for the tree, from the window and
    // the command line alike.
    PyFtpServer mode;
    ASSERT_TRUE(mode.started());
    // No options are passed to the upload below, so only this setting can bring the sub-folders
    // along. The server is a new one without a .htaccess, hence no note.
    site.settings.recht = true;
    dialogs.shown.clear();
    ftpHochladen(site.settings, site.paths, progress, dialogs, loopback(mode.port()));
    EXPECT_EQ(treeOf(mode.home() + u"/shop"_qs), treeOf(site.paths.uploadFolder));
    EXPECT_EQ(dialogs.shown, QStringList{u"message: Upload erfolgreich"_qs});
}

// --- FTP with TLS and SFTP as the window runs them --------------------------

struct Secure {
    const char *name;
    int protokoll;
};

// When a test body runs, exactly one of the two server pointers is set, because a skip or a fatal
// failure in SetUp keeps the body from running. The accessors rely on this: they test sshd and
// otherwise use vsftpd unchecked.
class SecureUpload : public testing::TestWithParam<Secure> {
protected:
    void SetUp() override
    {
        const bool sftp = GetParam().protokoll == 2;
        const QString why = sftp ? SshdServer::unavailable() : VsftpdServer::unavailable();
        if (!why.isEmpty())
            GTEST_SKIP() << why.toStdString();
        if (sftp) {
            sshd = std::make_unique<SshdServer>();
            ASSERT_TRUE(sshd->started()) << sshd->error().toStdString();
        } else {
            vsftpd = std::make_unique<VsftpdServer>();
            ASSERT_TRUE(vsftpd->started()) << vsftpd->error().toStdString();
        }
    }
    unsigned short port() const { return sshd ? sshd->port() : vsftpd->port(); }
    QString home() const { return sshd ? sshd->home() : vsftpd->home(); }
    QString fingerprint() const { return sshd ? sshd->fingerprint() : vsftpd->certificate().fingerprint; }
    std::unique_ptr<SshdServer> sshd;
    std::unique_ptr<VsftpdServer> vsftpd;
};

TEST_P(SecureUpload, TrustAskedOnceThroughTheDialogsThenPinned)
{
    // The same account is used for both protocols, so SshdServer has to accept this user and
    // password too.
    Site site(VsftpdServer::kUser, VsftpdServer::kPassword);
    site.settings.protokoll = GetParam().protokoll;
    site.settings.ftpordner = u"shop"_qs;
    fillTree(site);
    QStringList remembered;
    UploadOptions options;
    options.tree = true;
    // Collects every call instead of keeping the last value, so that a second call would show in
    // the comparison after the accepted run.
    options.rememberFingerprint = [&](const QString &fp) { remembered << fp; };

    // Declined: nothing sent, nothing kept, the fingerprint in the message.
    test::ScriptedDialogs dialogs;
    dialogs.confirmAnswers = {false};
    ValueProgress progress;
    const QString refused = errorOf([&] {
        ftpHochladen(site.settings, site.paths, progress, dialogs, loopback(port()), options);
    });
    EXPECT_TRUE(refused.contains(fingerprint())) << refused.toStdString();
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_TRUE(dialogs.shown[0].startsWith(u"trust: "_qs));
    EXPECT_TRUE(dialogs.shown[0].contains(u"Fingerabdruck: "_qs + fingerprint())) << dialogs.shown[0].toStdString();
    EXPECT_TRUE(remembered.isEmpty());
    // Not even the target folder exists, so the trust question has to come before anything is
    // created on the server.
    EXPECT_FALSE(QFileInfo::exists(home() + u"/shop"_qs));

    dialogs.shown.clear();
    dialogs.confirmAnswers = {true};
    ftpHochladen(site.settings, site.paths, progress, dialogs, loopback(port()), options);
    EXPECT_EQ(remembered, QStringList{fingerprint()});
    EXPECT_EQ(treeOf(home() + u"/shop"_qs), treeOf(site.paths.uploadFolder));
    EXPECT_EQ(dialogs.shown.last(), u"message: Upload erfolgreich"_qs);

    // With the fingerprint kept the plain upload asks nothing.
    site.settings.fingerabdruck = remembered.first();
    site.file(u"index.htm"_qs, "zweiter Lauf");
    dialogs.shown.clear();
    ftpHochladen(site.settings, site.paths, progress, dialogs, loopback(port()));
    EXPECT_EQ(dialogs.shown, QStringList{u"message: Upload erfolgreich"_qs});
    EXPECT_EQ(test::readBytes(home() + u"/shop/index.htm"_qs), "zweiter Lauf");

    // A fingerprint given for this run replaces the kept one.
    UploadOptions other;
    // The settings still hold the matching fingerprint, so the run can fail only if this option
    // takes precedence over them.
    other.trustFingerprint = u"SHA256:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"_qs;
    const QString changed = errorOf([&] {
        ftpHochladen(site.settings, site.paths, progress, dialogs, loopback(port()), other);
    });
    EXPECT_TRUE(changed.contains(u"anders aus als beim letzten Mal"_qs)) << changed.toStdString();
}

// The numbers are the protokoll values that uploadTarget maps to Ftps and Sftp; SetUp treats
// everything but 2 as a case for vsftpd. The names become the last part of the test names, as in
// Protocols/SecureUpload.TrustAskedOnceThroughTheDialogsThenPinned/Ftps.
INSTANTIATE_TEST_SUITE_P(Protocols, SecureUpload,
                         testing::Values(Secure{"Ftps", 1}, Secure{"Sftp", 2}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
