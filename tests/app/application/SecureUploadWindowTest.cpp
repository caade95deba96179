// "Shopseiten &hochladen" from the window over FTP with TLS (vsftpd) and
// SFTP (sshd): the trust question through the dialogs, the fingerprint on
// the tab (also in hex) and in the project file with its next save, no
// question the second time.
#include "AppDriver.h"
#include "SecureServers.h"
#include "TestInstallation.h"
#include "publish/FtpUpload.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <gtest/gtest.h>

using namespace venalto;
using namespace venalto::test;

namespace {

struct Case {
    const char *name;
    int protokoll;
};

class WindowUpload : public testing::TestWithParam<Case> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(inst.valid());
        const bool sftp = GetParam().protokoll == 2;
        if (const QString why = sftp ? SshdServer::unavailable() : VsftpdServer::unavailable();
            !why.isEmpty())
            GTEST_SKIP() << why.toStdString();
        if (sftp) {
            sshd = std::make_unique<SshdServer>();
            ASSERT_TRUE(sshd->started()) << sshd->error().toStdString();
        } else {
            vsftpd = std::make_unique<VsftpdServer>();
            ASSERT_TRUE(vsftpd->started()) << vsftpd->error().toStdString();
        }
        demoFile = inst.makeReviewedDemo();
        app = std::make_unique<AppDriver>(std::make_unique<MemoryStore>());
    }
    QString home() const { return sshd ? sshd->home() : vsftpd->home(); }
    QString fingerprint() const { return sshd ? sshd->fingerprint() : vsftpd->certificate().fingerprint; }
    unsigned short port() const { return sshd ? sshd->port() : vsftpd->port(); }

    TestInstallation inst;
    std::unique_ptr<SshdServer> sshd;
    std::unique_ptr<VsftpdServer> vsftpd;
    QString demoFile;
    std::unique_ptr<AppDriver> app;
};

TEST_P(WindowUpload, TrustedOnceKeptAtOnceAndTheSiteArrivesByteIdentical)
{
    app->dialogs.fileAnswers.push_back(demoFile);
    app->trigger("menuladen");
    ASSERT_TRUE(app->window().pagesShown());
    app->control<QLineEdit>("ftpserver")->setText(u"127.0.0.1"_qs);
    app->control<QLineEdit>("username")->setText(VsftpdServer::kUser);
    app->control<QLineEdit>("passwort")->setText(VsftpdServer::kPassword);
    app->control<QLineEdit>("ftpordner")->setText(u"shop"_qs);
    app->control<QComboBox>("protokoll")->setCurrentIndex(GetParam().protokoll);
    app->control<QLineEdit>("port")->setText(QString::number(port()));
    // The full upload, as before the demo turned on "Nur Änderungen hochladen".
    app->control<QCheckBox>("abgleich")->setChecked(false);
    app->dialogs.shown.clear();

    app->dialogs.confirmAnswers = {true};
    app->trigger("hochladen");
    // The demo is a shop after today's rules: the run's notes come first.
    app->dialogs.shown.removeIf([](const QString &m) {
        return m.startsWith(u"message: Für den Shop nach heutigem Recht"_qs)
               || m.startsWith(u"message: Die Seite \"Vertrag widerrufen\""_qs);
    });
    ASSERT_EQ(app->dialogs.shown.size(), 2) << app->dialogs.shown.join(u'\n').toStdString();
    EXPECT_TRUE(app->dialogs.shown[0].startsWith(u"trust: "_qs));
    EXPECT_TRUE(app->dialogs.shown[0].contains(fingerprint())) << app->dialogs.shown[0].toStdString();
    // The demo's orders go through the web space: the end names the handler's self-check.
    const QString done = u"message: Upload erfolgreich\n\nBestellungen und Widerrufe gehen jetzt an bestellung.php"_qs;
    EXPECT_TRUE(app->dialogs.shown[1].startsWith(done)) << app->dialogs.shown[1].toStdString();
    EXPECT_EQ(app->control<QLineEdit>("fingerabdruck")->text(), fingerprint());
    // Beside it, the form providers give.
    const QString hex = app->control<QLabel>("fingerabdruckHex")->text();
    EXPECT_EQ(hex, u"SHA-256 (hexadezimal): "_qs + hexFingerprint(fingerprint()));
    if (vsftpd) {
        EXPECT_TRUE(hex.endsWith(vsftpd->certificate().hex)) << hex.toStdString();
    }
    // A setting like every other: the project file has it once saved, with
    // the server it belongs to, never alone before.
    EXPECT_FALSE(QString::fromLatin1(readBytes(demoFile)).contains(u"Fingerabdruck="_qs + fingerprint()));
    app->trigger("menuspeichern");
    const QString saved = QString::fromLatin1(readBytes(demoFile));
    EXPECT_TRUE(saved.contains(u"Fingerabdruck="_qs + fingerprint())) << saved.toStdString();
    EXPECT_TRUE(saved.contains(u"=%1\r\n"_qs.arg(port()))) << saved.toStdString();

    // In the today's-rules mode the whole tree goes, its .htaccess too.
    const QString upload = inst.base() + u"demo/ftp"_qs;
    const QStringList sent = uploadTreeList(upload);
    ASSERT_TRUE(sent.contains(u"index.htm"_qs) && sent.contains(u".htaccess"_qs));
    EXPECT_EQ(uploadTreeList(home() + u"/shop"_qs), sent);
    for (const QString &f : sent)
        EXPECT_EQ(readBytes(home() + u"/shop/"_qs + f), readBytes(upload + u'/' + f)) << f.toStdString();

    // The second upload finds its own .htaccess there: nothing to tell.
    app->dialogs.shown.clear();
    app->trigger("hochladen");
    app->dialogs.shown.removeIf([](const QString &m) {
        return m.startsWith(u"message: Für den Shop nach heutigem Recht"_qs)
               || m.startsWith(u"message: Die Seite \"Vertrag widerrufen\""_qs);
    });
    ASSERT_EQ(app->dialogs.shown.size(), 1) << app->dialogs.shown.join(u'\n').toStdString();
    EXPECT_TRUE(app->dialogs.shown[0].startsWith(done));
}

INSTANTIATE_TEST_SUITE_P(Protocols, WindowUpload,
                         testing::Values(Case{"Ftps", 1}, Case{"Sftp", 2}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
