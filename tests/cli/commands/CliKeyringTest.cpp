// `venalto --upload` with the password from the keyring: a private one
// started by with-keyring.sh, and once without any session bus.
#include "CliRun.h"
#include "PyFtpServer.h"
#include "TestSupport.h"
#include "platform/keychain/KeychainCredentialStore.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace venalto;
using namespace venalto::test;

namespace {

// Uploads a demo shop to a local FTP server without --password-stdin, so the password has to come
// from the keyring. The fixture prepares installation, server and project, and each test differs
// only in what the keyring offers: an entry, no entry, or no keyring at all. Exit code, messages
// and the server's home folder then show how far the upload got.
class CliKeyring : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(inst.valid());
        if (!server.started())
            FAIL() << "pyftpdlib did not start: " << server.error().toStdString();
        env.insert(u"VENALTO_TEST_FTP_PORT"_qs, QString::number(server.port()));
        // The empty folder name puts the pages directly into the server's home, where the tests
        // look for them.
        project = demoWithFtp(inst, PyFtpServer::kUser, QString());
    }
    TestInstallation inst;
    PyFtpServer server;
    // Must stay below inst: it copies the process environment when constructed, and
    // VENALTO_SYSCONFDIR has to be set by then.
    QProcessEnvironment env = cliEnvironment();
    QString project;
};

TEST_F(CliKeyring, PasswordFromTheKeyringUploadsTheShop)
{
    // Stored by the test process itself, under the key made from the same project path that the
    // upload is given.
    KeychainCredentialStore().store(credentialKey(project), PyFtpServer::kPassword);
    const Ran r = runVenalto({u"--upload"_qs, project}, {}, env);
    ASSERT_EQ(r.exitCode, 0) << shown(r);
    EXPECT_TRUE(r.out.contains(u"Upload erfolgreich\n\nBestellungen und Widerrufe gehen jetzt an bestellung.php"_qs)) << shown(r);
    EXPECT_EQ(readBytes(server.home() + u"/index.htm"_qs),
              readBytes(inst.base() + u"demo/ftp/index.htm"_qs));
    EXPECT_EQ(readBytes(server.home() + u"/preise.xls"_qs),
              readBytes(inst.base() + u"demo/ftp/preise.xls"_qs));
}

TEST_F(CliKeyring, NoPasswordInTheKeyringStopsAtTheCheck)
{
    const Ran r = runVenalto({u"--upload"_qs, project}, {}, env);
    EXPECT_EQ(r.exitCode, 1) << shown(r);
    EXPECT_TRUE(r.err.contains(u"Sie müssen zuerst Ihr Passwort angeben!"_qs)) << shown(r);
    EXPECT_TRUE(QDir(server.home()).isEmpty());
}

using CliNoKeyring = CliKeyring;

// The alias gives this test a suite name of its own, so a filter can run it apart from those that
// need a keyring.
TEST_F(CliNoKeyring, UploadFailsWithTheKeyringsMessageAndExportNeedsNone)
{
    const Ran r = runVenalto({u"--upload"_qs, project}, {}, env);
    EXPECT_EQ(r.exitCode, 1) << shown(r);
    EXPECT_TRUE(r.err.contains(u"Schlüsselbund"_qs)) << shown(r);
    EXPECT_TRUE(QDir(server.home()).isEmpty());

    const Ran exported = runVenalto({u"--export"_qs, project, inst.root() + u"/shop"_qs}, {}, env);
    EXPECT_EQ(exported.exitCode, 0) << shown(exported);
    EXPECT_TRUE(QFileInfo::exists(inst.root() + u"/shop/index.htm"_qs));
}

} // namespace
