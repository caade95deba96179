// FTP over TLS against Debian's vsftpd with TLS forced for login and data
// and session reuse required, under TLS 1.3 and with the client capped at
// TLS 1.2; the certificate trust rules around it.
#include "PrintQString.h"
#include "SecureServers.h"
#include "TestSupport.h"
#include "platform/ftp/FtpClient.h"
#include "platform/ftp/TlsSession.h"

#include <QProcess>

#include <QBuffer>
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace venalto;
using venalto::test::Certificate;
using venalto::test::VsftpdServer;
using venalto::test::errorOf;

namespace {

const FtpLimits kLimits{10000, 10000, 10000};

// The seed gives every file of a test its own content: it shifts the pattern by 17 per step, so
// byte 0 is 0 for seed 0 and 17 for seed 1. A file stored under another one's name would be
// noticed.
QByteArray binaryBytes(int size, unsigned seed)
{
    QByteArray b(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        b[i] = char((unsigned(i) * 131u + seed * 17u + unsigned(i) / 7u) & 0xffu);
    return b;
}

// Takes the RemoteFolder interface rather than FtpClient. The buffer is local, so store must be
// done with it on return.
void storeBytes(RemoteFolder &remote, const QByteArray &bytes, const QString &name)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    remote.store(buffer, name);
}

// With an empty pin the certificate is judged by authority and host name, and ask has the last
// word. Without ask there is nobody to accept a certificate that fails this check.
FtpTls tlsTrusting(ftp::TlsCeiling ceiling, const QString &pinned,
                   std::function<bool(const ServerIdentity &)> ask = {})
{
    FtpTls tls;
    tls.ceiling = ceiling;
    tls.trust.pinned = pinned;
    tls.trust.ask = std::move(ask);
    return tls;
}

// A macro and not a function, because GTEST_SKIP returns from the function it stands in and has to
// leave the test itself. The caller supplies the closing semicolon.
#define SKIP_WITHOUT_VSFTPD()                                                                      \
    if (const QString why = VsftpdServer::unavailable(); !why.isEmpty())                          \
    GTEST_SKIP() << why.toStdString()

class FtpsVersions : public ::testing::TestWithParam<ftp::TlsCeiling> {};

// Login, many data connections (each must resume the session, a TLS 1.3
// ticket used once each), files of every size byte-identical, a file read
// back, exists/remove, the TLS version the server saw.
TEST_P(FtpsVersions, UploadsByteIdenticalOverResumedDataConnections)
{
    SKIP_WITHOUT_VSFTPD();
    VsftpdServer server;
    ASSERT_TRUE(server.started()) << server.error().toStdString();
    int asked = 0;
    FtpClient client(kLimits, tlsTrusting(GetParam(), {}, [&](const ServerIdentity &id) {
                         ++asked;
                         // Subject and issuer are the same because the server's certificate is
                         // signed by itself, which is also the problem the question must name.
                         EXPECT_EQ(id.fingerprint, server.certificate().fingerprint);
                         EXPECT_EQ(id.subject, u"CN=127.0.0.1"_qs);
                         EXPECT_EQ(id.issuer, u"CN=127.0.0.1"_qs);
                         EXPECT_TRUE(id.validFrom.isValid() && id.validTo > id.validFrom);
                         EXPECT_TRUE(id.problem.contains(u"selbst ausgestellt"_qs)) << id.problem.toStdString();
                         return true;
                     }));
    client.login(u"127.0.0.1"_qs, server.port(), VsftpdServer::kUser, VsftpdServer::kPassword);
    // One question for the whole session. The count is checked right after the login, and a later
    // question would still have to pass the checks in the lambda.
    EXPECT_EQ(asked, 1);
    client.makeFolder(u"shop"_qs);
    client.changeFolder(u"shop"_qs);
    QList<QByteArray> contents;
    for (int i = 0; i < 24; ++i) {
        // File 0 is empty, file 1 has 3145735 bytes and so spans many TLS records, and the rest
        // run from 213 to 2313 bytes. The empty one matters because its data connection is opened
        // and closed without any content.
        const int size = i == 0 ? 0 : i == 1 ? 3 * 1024 * 1024 + 7 : 100 * i + 13;
        contents << binaryBytes(size, unsigned(i));
        storeBytes(client, contents.last(), u"datei%1.htm"_qs.arg(i));
    }
    storeBytes(client, "AddCharset windows-1252 .htm\n", u".htaccess"_qs);
    EXPECT_TRUE(client.exists(u".htaccess"_qs));
    EXPECT_FALSE(client.exists(u"fehlt.htm"_qs));
    // Read back over the same session, which proves that a download works after many uploads. The
    // largest file is used for it.
    QBuffer back;
    back.open(QIODevice::WriteOnly);
    client.retrieve(u"datei1.htm"_qs, back);
    EXPECT_EQ(back.data(), contents[1]);
    client.remove(u"datei2.htm"_qs);
    client.logout();

    // The files are compared on the server's disk, so an error that upload and download have in
    // common could not cancel itself out. datei2.htm was removed above and must be gone.
    for (int i = 0; i < contents.size(); ++i) {
        const QString path = server.home() + u"/shop/datei%1.htm"_qs.arg(i);
        if (i == 2)
            EXPECT_FALSE(QFileInfo::exists(path));
        else
            EXPECT_EQ(test::readBytes(path), contents[i]) << i;
    }
    const QString log = server.log();
    const QString version = GetParam() == ftp::TlsCeiling::Tls12 ? u"TLSv1.2"_qs : u"TLSv1.3"_qs;
    EXPECT_TRUE(log.contains(u"SSL version: "_qs + version)) << log.toStdString();
    // With the TLS 1.2 cap no connection may have used 1.3, the data connections included. For the
    // other parameter the second half is false and the check holds by itself.
    EXPECT_FALSE(log.contains(u"SSL version: TLSv1.3"_qs) && version == u"TLSv1.2"_qs);
    // The server writes this when a data connection comes without a resumed session, so one such
    // connection among the many is enough to fail.
    EXPECT_FALSE(log.contains(u"No SSL session reuse"_qs)) << log.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Tls, FtpsVersions,
                         ::testing::Values(ftp::TlsCeiling::Highest, ftp::TlsCeiling::Tls12),
                         [](const auto &info) {
                             // Test names may contain only letters, digits and underscores, hence
                             // no "TLSv1.2" here.
                             return info.param == ftp::TlsCeiling::Tls12 ? "Tls12" : "Tls13";
                         });

// A server that drops the connection while we still send: an error to
// report, not SIGPIPE ending the program.
TEST(FtpsTrust, ServerClosingMidTransferIsAFailureNotASignal)
{
    QTemporaryDir dir;
    const Certificate cert = test::makeCertificate(dir.path(), u"s"_qs, u"127.0.0.1"_qs);
    ASSERT_FALSE(cert.fingerprint.isEmpty());
    QProcess server;
    // A small TLS server that takes one connection, reads at most ten bytes and then ends. It
    // prints the port chosen by the kernel and flushes it, since output to a pipe would otherwise
    // stay in Python's buffer and the wait below would run out.
    server.start(test::debianPython(),
                 {u"-c"_qs, uR"PY(
import socket, ssl, sys
ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
ctx.load_cert_chain(sys.argv[1], sys.argv[2])
s = socket.socket()
s.bind(("127.0.0.1", 0))
s.listen(1)
print(s.getsockname()[1], flush=True)
c, _ = s.accept()
t = ctx.wrap_socket(c, server_side=True)
t.recv(10)
c.close()
)PY"_qs,
                  cert.certFile, cert.keyFile});
    ASSERT_TRUE(server.waitForReadyRead(10000));
    // toUInt gives 0 for anything that is not a number, such as an error text, and the next check
    // stops the test there.
    const auto port = static_cast<unsigned short>(server.readLine().trimmed().toUInt());
    ASSERT_NE(port, 0);
    ftp::IoStatus status = ftp::IoStatus::Failed;
    const std::vector<ftp::SocketAddress> addresses = ftp::resolveHost(u"127.0.0.1"_qs, port);
    ASSERT_FALSE(addresses.empty());
    auto plain = ftp::connectTcp(addresses.front(), 5000, &status);
    ASSERT_TRUE(plain);
    ftp::TlsSession tls;
    TrustPolicy trust;
    // Pinning the certificate just made lets the handshake succeed without a question, so the
    // failure can only come from sending.
    trust.pinned = cert.fingerprint;
    auto secured = tls.secureControl(std::move(plain), u"127.0.0.1"_qs, trust, 5000);
    const QByteArray big(32 << 20, 'x');
    // 32 MiB cannot all be sent to a peer that reads ten bytes. Which failure status comes back
    // depends on timing, so any but Ok will do. An unhandled SIGPIPE would end the test program
    // before this comparison.
    EXPECT_NE(secured->sendAll(big.constData(), big.size(), 5000), ftp::IoStatus::Ok);
    secured->close();
    server.waitForFinished(5000);
}

// What the server saw of a refused connection: no user name, no password.
bool loginSent(const VsftpdServer &server)
{
    // The server logs the commands it receives, so a USER in the log means that the login had
    // begun.
    return server.log().contains(u"\"USER "_qs);
}

TEST(FtpsTrust, CertificateNotTrustedIsRefusedBeforeTheLoginWithItsFingerprint)
{
    SKIP_WITHOUT_VSFTPD();
    VsftpdServer server;
    ASSERT_TRUE(server.started()) << server.error().toStdString();
    // Once with nobody to ask and once with a user who says no. Both must end in the same refusal.
    for (const bool withQuestion : {false, true}) {
        int asked = 0;
        // The lambda has to be wrapped in std::function by hand, because a lambda and nullptr have
        // no common type for the conditional operator. nullptr gives an empty function.
        FtpClient client(kLimits, tlsTrusting(ftp::TlsCeiling::Highest, {},
                                              withQuestion ? std::function<bool(const ServerIdentity &)>(
                                                                 [&](const ServerIdentity &) {
                                                                     ++asked;
                                                                     return false;
                                                                 })
                                                           : nullptr));
        const QString message = errorOf([&] {
            client.login(u"127.0.0.1"_qs, server.port(), VsftpdServer::kUser, VsftpdServer::kPassword);
        });
        EXPECT_TRUE(message.contains(u"nicht vertraut"_qs)) << message.toStdString();
        // The user needs the fingerprint to compare it with the one the provider names, so the
        // message has to carry it in full.
        EXPECT_TRUE(message.contains(server.certificate().fingerprint)) << message.toStdString();
        EXPECT_TRUE(message.contains(u"selbst ausgestellt"_qs)) << message.toStdString();
        EXPECT_FALSE(client.isConnected());
        EXPECT_EQ(asked, withQuestion ? 1 : 0);
    }
    // Both rounds used the same server, so one look at its log covers them both.
    EXPECT_FALSE(loginSent(server)) << server.log().toStdString();
}

TEST(FtpsTrust, PinnedFingerprintIsTrustedAndAnotherCertificateRefused)
{
    SKIP_WITHOUT_VSFTPD();
    VsftpdServer first;
    ASSERT_TRUE(first.started()) << first.error().toStdString();
    // Passed along with a pin. A pin decides alone, whether it matches or not, so a call is a
    // failure in either half of the test.
    const auto never = [](const ServerIdentity &) {
        ADD_FAILURE() << "a pinned server must not be asked about";
        return true;
    };
    {
        FtpClient client(kLimits, tlsTrusting(ftp::TlsCeiling::Highest,
                                              first.certificate().fingerprint, never));
        client.login(u"127.0.0.1"_qs, first.port(), VsftpdServer::kUser, VsftpdServer::kPassword);
        storeBytes(client, "gepinnt", u"a.htm"_qs);
        client.logout();
        EXPECT_EQ(test::readBytes(first.home() + u"/a.htm"_qs), "gepinnt");
    }
    // Same address and user, a new certificate: a pin is never silently replaced.
    VsftpdServer changed;
    ASSERT_TRUE(changed.started()) << changed.error().toStdString();
    FtpClient client(kLimits, tlsTrusting(ftp::TlsCeiling::Highest,
                                          first.certificate().fingerprint, never));
    const QString message = errorOf([&] {
        client.login(u"127.0.0.1"_qs, changed.port(), VsftpdServer::kUser, VsftpdServer::kPassword);
    });
    EXPECT_TRUE(message.contains(u"anders aus als beim letzten Mal"_qs)) << message.toStdString();
    // Both fingerprints appear, the remembered one and the new one, so that the user can see what
    // changed.
    EXPECT_TRUE(message.contains(first.certificate().fingerprint)) << message.toStdString();
    EXPECT_TRUE(message.contains(changed.certificate().fingerprint)) << message.toStdString();
    EXPECT_FALSE(loginSent(changed)) << changed.log().toStdString();
}

// The system's authorities (here one made for the test, through OpenSSL's
// SSL_CERT_FILE) and the host name decide when nothing is pinned.
TEST(FtpsTrust, CertificateOfAKnownAuthorityForThisHostNeedsNoQuestion)
{
    SKIP_WITHOUT_VSFTPD();
    QTemporaryDir dir;
    const Certificate ca = test::makeCertificate(dir.path(), u"ca"_qs, u"Venalto Test CA"_qs);
    // Signed by the test authority and issued for the address the client connects to. The
    // alternative name has to be of type IP, since a numeric host is not matched against DNS
    // names.
    const Certificate forHost =
        test::makeCertificate(dir.path(), u"host"_qs, u"127.0.0.1"_qs, &ca, u"IP:127.0.0.1"_qs);
    const Certificate forOther =
        test::makeCertificate(dir.path(), u"other"_qs, u"ftp.example.org"_qs, &ca,
                              u"DNS:ftp.example.org"_qs);
    ASSERT_FALSE(forHost.fingerprint.isEmpty());
    ASSERT_FALSE(forOther.fingerprint.isEmpty());
    // A null array means the variable was not set, which differs from set but empty. The end of
    // the test relies on this to put back the state it found.
    const QByteArray before = qgetenv("SSL_CERT_FILE");
    // Set before any client here logs in, so that the test authority is known when the
    // certificates are checked.
    qputenv("SSL_CERT_FILE", QFile::encodeName(ca.certFile));

    VsftpdServer good(&forHost);
    ASSERT_TRUE(good.started()) << good.error().toStdString();
    {
        FtpClient client(kLimits, tlsTrusting(ftp::TlsCeiling::Highest, {}, [](const ServerIdentity &id) {
            ADD_FAILURE() << "asked about " << id.fingerprint.toStdString();
            return false;
        }));
        client.login(u"127.0.0.1"_qs, good.port(), VsftpdServer::kUser, VsftpdServer::kPassword);
        client.logout();
    }
    // Same authority, but the certificate belongs to another host. The chain is in order, so only
    // the name can raise the question.
    VsftpdServer wrongName(&forOther);
    ASSERT_TRUE(wrongName.started()) << wrongName.error().toStdString();
    QString problem;
    FtpClient client(kLimits, tlsTrusting(ftp::TlsCeiling::Highest, {}, [&](const ServerIdentity &id) {
        problem = id.problem;
        return false;
    }));
    // The message is not looked at: answering false makes the login fail in any case, and the
    // problem handed to the question is what counts.
    errorOf([&] {
        client.login(u"127.0.0.1"_qs, wrongName.port(), VsftpdServer::kUser, VsftpdServer::kPassword);
    });
    EXPECT_TRUE(problem.contains(u"gilt nicht für \"127.0.0.1\""_qs)) << problem.toStdString();
    if (before.isNull())
        qunsetenv("SSL_CERT_FILE");
    else
        qputenv("SSL_CERT_FILE", before);
}

} // namespace
