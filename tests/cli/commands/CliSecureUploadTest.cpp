// `venalto --upload` over FTP with TLS (vsftpd) and SFTP (sshd): a server the
// project does not trust ends the command with its fingerprint, and
// --trust-fingerprint trusts exactly that one for the run, in any order of
// the options, without writing the project file.
#include "CliRun.h"
#include "SecureServers.h"
#include "TestSupport.h"
#include "publish/FtpUpload.h"

#include <QDirIterator>
#include <gtest/gtest.h>

using namespace venalto;
using namespace venalto::test;

namespace {

// Runs the built command against a local vsftpd or sshd and checks both what it prints and what
// lands in the server's folder. SetUp starts the one server that the case's protocol number asks
// for, hands its port to the child through the environment and stores the protocol in the project
// file. The helpers then answer for whichever server runs, so one test body serves both protocols.
// Inside that body the order counts: the refused runs come first because they check that the shop
// folder does not exist yet. The option test at the end starts no server and looks only at help
// text and exit codes.
struct Case {
    const char *name;
    int protokoll;
};

// After a successful SetUp exactly one of sshd and vsftpd is set, and home() and fingerprint()
// pick by that. A helper called before SetUp would dereference a null pointer.
class CliSecureUpload : public testing::TestWithParam<Case> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(inst.valid());
        const bool sftp = GetParam().protokoll == 2;
        // An empty reason means the server can be used. A machine without it skips the case
        // instead of failing, and gtest then does not run the test body.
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
        // The port is asked of the running server, so this has to follow the start above.
        env.insert(u"VENALTO_TEST_FTP_PORT"_qs, QString::number(sshd ? sshd->port() : vsftpd->port()));
        project = demoWithFtp(inst, VsftpdServer::kUser, u"shop"_qs);
        LoadedProject p = loadProjectHeadless(ProjectPaths::fromInstallFolder(QDir::cleanPath(inst.base())), project);
        p.settings.protokoll = GetParam().protokoll;
        p.settings.port = u"2"_qs; // the tests' port wins over the project's
        // Written before the test body reads the project's bytes, so the comparison at its end
        // already includes this protocol and port.
        writeProjectFile(p.settings, p.paths);
    }
    QString home() const { return sshd ? sshd->home() : vsftpd->home(); }
    QString fingerprint() const { return sshd ? sshd->fingerprint() : vsftpd->certificate().fingerprint; }
    // Both servers are given the same user and password; the newline ends the line that
    // --password-stdin reads.
    QByteArray password() const { return VsftpdServer::kPassword.toUtf8() + "\n"; }

    TestInstallation inst;
    std::unique_ptr<SshdServer> sshd;
    std::unique_ptr<VsftpdServer> vsftpd;
    QProcessEnvironment env = cliEnvironment();
    QString project;
};

TEST_P(CliSecureUpload, UntrustedServerFailsWithItsFingerprintThenTrustedForTheRun)
{
    const QByteArray projectBytes = readBytes(project);
    const Ran refused = runVenalto({u"--upload"_qs, project, u"--password-stdin"_qs}, password(), env);
    EXPECT_EQ(refused.exitCode, 1) << shown(refused);
    EXPECT_TRUE(refused.err.contains(fingerprint())) << shown(refused);
    EXPECT_TRUE(refused.err.contains(u"--trust-fingerprint"_qs)) << shown(refused);
    EXPECT_FALSE(refused.out.contains(u"Upload erfolgreich"_qs));
    EXPECT_FALSE(QFileInfo::exists(home() + u"/shop"_qs));

    // A fingerprint of the accepted form that belongs to another server: the run fails with exit
    // code 1, not with the 2 that a malformed value gives.
    const Ran wrong = runVenalto({u"--upload"_qs, u"--trust-fingerprint"_qs,
                                  u"SHA256:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"_qs, project,
                                  u"--password-stdin"_qs},
                                 password(), env);
    EXPECT_EQ(wrong.exitCode, 1) << shown(wrong);
    EXPECT_TRUE(wrong.err.contains(u"anders aus als beim letzten Mal"_qs)) << shown(wrong);
    EXPECT_FALSE(QFileInfo::exists(home() + u"/shop"_qs));

    // The value once as an argument of its own ahead of the project, once joined with "=" at the
    // very end.
    const QStringList orders[] = {
        {u"--upload"_qs, u"--trust-fingerprint"_qs, fingerprint(), project, u"--password-stdin"_qs},
        {u"--upload"_qs, project, u"--password-stdin"_qs, u"--trust-fingerprint="_qs + fingerprint()},
    };
    // The second round uploads over the files of the first, and must end with the same tree.
    for (const QStringList &args : orders) {
        const Ran r = runVenalto(args, password(), env);
        ASSERT_EQ(r.exitCode, 0) << shown(r);
        EXPECT_TRUE(r.out.contains(u"Upload erfolgreich\n\nBestellungen und Widerrufe gehen jetzt an bestellung.php"_qs)) << shown(r);
        EXPECT_FALSE((r.out + r.err).contains(VsftpdServer::kPassword));
        const QString upload = inst.base() + u"demo/ftp"_qs;
        const QStringList sent = filesUnder(upload); // the handler's folder too
        // Without this, a generation that wrote nothing would pass, since two empty lists are
        // equal.
        ASSERT_TRUE(sent.contains(u"index.htm"_qs));
        EXPECT_EQ(filesUnder(home() + u"/shop"_qs), sent);
        for (const QString &f : sent)
            EXPECT_EQ(readBytes(home() + u"/shop/"_qs + f), readBytes(upload + u'/' + f)) << f.toStdString();
    }
    EXPECT_EQ(readBytes(project), projectBytes); // trusted for the run only
}

INSTANTIATE_TEST_SUITE_P(Protocols, CliSecureUpload,
                         testing::Values(Case{"Ftps", 1}, Case{"Sftp", 2}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(CliUploadOptions, HelpNamesThemAndMalformedOnesAreWrongCalls)
{
    const Ran help = runVenalto({u"--help"_qs});
    EXPECT_TRUE(help.out.contains(u"--trust-fingerprint SHA256:"_qs)) << shown(help);
    // One mistake a row: no value, a value without the SHA256: prefix, an option given twice, no
    // project, two projects, two different fingerprints. Exit code 2 sets these apart from an
    // upload that was tried and failed with 1.
    const QStringList wrong[] = {
        {u"--upload"_qs, u"a.ifs"_qs, u"--trust-fingerprint"_qs},
        {u"--upload"_qs, u"a.ifs"_qs, u"--trust-fingerprint"_qs, u"abc"_qs},
        {u"--upload"_qs, u"a.ifs"_qs, u"--password-stdin"_qs, u"--password-stdin"_qs},
        {u"--upload"_qs, u"--password-stdin"_qs},
        {u"--upload"_qs, u"a.ifs"_qs, u"b.ifs"_qs},
        {u"--upload"_qs, u"a.ifs"_qs, u"--trust-fingerprint=SHA256:a"_qs, u"--trust-fingerprint=SHA256:b"_qs},
    };
    for (const QStringList &args : wrong) {
        const Ran r = runVenalto(args);
        EXPECT_EQ(r.exitCode, 2) << args.join(u' ').toStdString() << shown(r);
    }
}

} // namespace
