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

// Every FtpClient in these tests gets the same limits.
const FtpLimits kLimits{10000, 10000, 10000};

// Makes file contents that depend only on size and seed, so a test can compare what arrived
// without keeping a sample file. A size of 0 gives an empty array.
QByteArray binaryBytes(int size, unsigned seed)
{
    QByteArray b(size, Qt::Uninitialized);
    // Unsigned arithmetic wraps, so large sizes are well defined. For seed 1, byte 0 is 17 and
    // byte 7 is (917 + 17 + 1) & 0xff = 167. The i / 7 term keeps the pattern from repeating every
    // 256 bytes. The largest file holds every byte value, CR, LF and NUL included, so a text mode
    // transfer would show.
    for (int i = 0; i < size; ++i)
        b[i] = char((unsigned(i) * 131u + seed * 17u + unsigned(i) / 7u) & 0xffu);
    return b;
}

// Uploads from memory. The buffer lives only for this call, so the store has to be done with it on
// return.
void storeBytes(RemoteFolder &remote, const QByteArray &bytes, const QString &name)
{
    QBuffer buffer;
    // The data must be set before opening, because QBuffer ignores setData on an open buffer.
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    remote.store(buffer, name);
}

// An empty pinned string means that no fingerprint is known yet. Leaving out ask gives an empty
// std::function, so there is nobody to put a question to.
FtpTls tlsTrusting(ftp::TlsCeiling ceiling, const QString &pinned,
                   std::function<bool(const ServerIdentity &)> ask = {})
{
    FtpTls tls;
    tls.ceiling = ceiling;
    tls.trust.pinned = pinned;
    tls.trust.ask = std::move(ask);
    return tls;
}

// A macro and not a function, because GTEST_SKIP returns from the function it stands in, and that
// must be the test body. The semicolon after the call completes the statement.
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
    // Nothing is pinned and the certificate is self-signed, so the login depends on this callback
    // saying yes. It refers to asked and server, which are therefore declared before the client
    // and outlive it.
    FtpClient client(kLimits, tlsTrusting(GetParam(), {}, [&](const ServerIdentity &id) {
                         ++asked;
                         EXPECT_EQ(id.fingerprint, server.certificate().fingerprint);
                         EXPECT_EQ(id.subject, u"CN=127.0.0.1"_qs);
                         EXPECT_EQ(id.issuer, u"CN=127.0.0.1"_qs);
                         EXPECT_TRUE(id.validFrom.isValid() && id.validTo > id.validFrom);
                         EXPECT_TRUE(id.problem.contains(u"selbst ausgestellt"_qs)) << id.problem.toStdString();
                         return true;
                     }));
    client.login(u"127.0.0.1"_qs, server.port(), VsftpdServer::kUser, VsftpdServer::kPassword);
    // By the end of the login the question must have come exactly once.
    EXPECT_EQ(asked, 1);
    client.makeFolder(u"shop"_qs);
    client.changeFolder(u"shop"_qs);
    QList<QByteArray> contents;
    for (int i = 0; i < 24; ++i) {
        // Sizes to catch the edges: file 0 is empty, file 1 has 3145735 bytes and needs many reads
        // and writes, and the others grow from 213 bytes for file 2 to 2313 for file 23.
        const int size = i == 0 ? 0 : i == 1 ? 3 * 1024 * 1024 + 7 : 100 * i + 13;
        contents << binaryBytes(size, unsigned(i));
        storeBytes(client, contents.last(), u"datei%1.htm"_qs.arg(i));
    }
    // A name with a leading dot is worth its own check, as servers often leave such files out of a
    // plain listing.
    storeBytes(client, "AddCharset windows-1252 .htm\n", u".htaccess"_qs);
    EXPECT_TRUE(client.exists(u".htaccess"_qs));
    EXPECT_FALSE(client.exists(u"fehlt.htm"_qs));
    QBuffer back;
    back.open(QIODevice::WriteOnly);
    // This is the large file, so the way back is tested over many blocks as well.
    client.retrieve(u"datei1.htm"_qs, back);
    EXPECT_EQ(back.data(), contents[1]);
    client.remove(u"datei2.htm"_qs);
    client.logout();

    for (int i = 0; i < contents.size(); ++i) {
        const QString path = server.home() + u"/shop/datei%1.htm"_qs.arg(i);
        // The file with index 2 was removed above, so here its absence is the right result. The
        // others are read straight from the server's folder, without the client in between.
        if (i == 2)
            EXPECT_FALSE(QFileInfo::exists(path));
        else
            EXPECT_EQ(test::readBytes(path), contents[i]) << i;
    }
    const QString log = server.log();
    // With the ceiling at Highest the two sides are expected to settle on TLS 1.3.
    const QString version = GetParam() == ftp::TlsCeiling::Tls12 ? u"TLSv1.2"_qs : u"TLSv1.3"_qs;
    EXPECT_TRUE(log.contains(u"SSL version: "_qs + version)) << log.toStdString();
    // This matters only in the Tls12 run, where one matching line in the log would not rule out
    // another connection that went up to TLS 1.3. In the other run the second half is false and
    // the check passes.
    EXPECT_FALSE(log.contains(u"SSL version: TLSv1.3"_qs) && version == u"TLSv1.2"_qs);
    // vsftpd writes this when a data connection comes without the session of the control
    // connection.
    EXPECT_FALSE(log.contains(u"No SSL session reuse"_qs)) << log.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Tls, FtpsVersions,
                         ::testing::Values(ftp::TlsCeiling::Highest, ftp::TlsCeiling::Tls12),
                         [](const auto &info) {
                             // Becomes part of the test name, where only letters, digits and
                             // underscores are allowed.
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
    // The script binds to port 0 to get a free port, prints it, accepts one client, completes the
    // TLS handshake, reads at most ten bytes and ends. The certificate and key paths arrive as
    // sys.argv[1] and sys.argv[2].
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
    // The port is printed after listen, so once this line arrives a connection can be made. The
    // script flushes it because Python buffers output to a pipe.
    ASSERT_TRUE(server.waitForReadyRead(10000));
    // Text that is no number turns into 0, which the next check catches.
    const auto port = static_cast<unsigned short>(server.readLine().trimmed().toUInt());
    ASSERT_NE(port, 0);
    ftp::IoStatus status = ftp::IoStatus::Failed;
    const std::vector<ftp::SocketAddress> addresses = ftp::resolveHost(u"127.0.0.1"_qs, port);
    ASSERT_FALSE(addresses.empty());
    auto plain = ftp::connectTcp(addresses.front(), 5000, &status);
    ASSERT_TRUE(plain);
    ftp::TlsSession tls;
    TrustPolicy trust;
    // Pinning the server's own certificate gets the handshake through without a question, so that
    // the failure can only come later, while sending.
    trust.pinned = cert.fingerprint;
    auto secured = tls.secureControl(std::move(plain), u"127.0.0.1"_qs, trust, 5000);
    // 32 << 20 is 33554432 bytes, far more than the ten the server reads and more than the socket
    // buffers usually take, so sending is still under way when the other end goes.
    const QByteArray big(32 << 20, 'x');
    // Only "not Ok" is asked for, since the exact status may depend on when the close is noticed.
    // Getting past this call at all shows that no SIGPIPE ended the process.
    EXPECT_NE(secured->sendAll(big.constData(), big.size(), 5000), ftp::IoStatus::Ok);
    secured->close();
    server.waitForFinished(5000);
}

// What the server saw of a refused connection: no user name, no password.
bool loginSent(const VsftpdServer &server)
{
    // FTP sends the password after the user name, so a log without a USER command covers both. The
    // opening quote is part of the search, as the log puts commands in quotes.
    return server.log().contains(u"\"USER "_qs);
}

TEST(FtpsTrust, CertificateNotTrustedIsRefusedBeforeTheLoginWithItsFingerprint)
{
    SKIP_WITHOUT_VSFTPD();
    VsftpdServer server;
    ASSERT_TRUE(server.started()) << server.error().toStdString();
    // Having nobody to ask and being told no must end the same way. Only the number of questions
    // differs.
    for (const bool withQuestion : {false, true}) {
        int asked = 0;
        // The lambda is wrapped in std::function by hand, because a conditional expression finds
        // no common type for a bare lambda and nullptr.
        FtpClient client(kLimits, tlsTrusting(ftp::TlsCeiling::Highest, {},
                                              withQuestion ? std::function<bool(const ServerIdentity &)>(
                                                                 [&](const ServerIdentity &) {
                                                                     ++asked;
                                                                     return false;
                                                                 })
                                                           : nullptr));
        // errorOf runs the login and hands back the text of its error, so the test can go on and
        // look at the message.
        const QString message = errorOf([&] {
            client.login(u"127.0.0.1"_qs, server.port(), VsftpdServer::kUser, VsftpdServer::kPassword);
        });
        EXPECT_TRUE(message.contains(u"nicht vertraut"_qs)) << message.toStdString();
        EXPECT_TRUE(message.contains(server.certificate().fingerprint)) << message.toStdString();
        EXPECT_TRUE(message.contains(u"selbst ausgestellt"_qs)) << message.toStdString();
        EXPECT_FALSE(client.isConnected());
        EXPECT_EQ(asked, withQuestion ? 1 : 0);
    }
    // Both rounds used this one server, so a single look at its log covers them.
    EXPECT_FALSE(loginSent(server)) << server.log().toStdString();
}

TEST(FtpsTrust, PinnedFingerprintIsTrustedAndAnotherCertificateRefused)
{
    SKIP_WITHOUT_VSFTPD();
    VsftpdServer first;
    ASSERT_TRUE(first.started()) << first.error().toStdString();
    // ADD_FAILURE records the failure and carries on, which lets it stand in a lambda that returns
    // a value. The ASSERT macros would need one that returns void.
    const auto never = [](const ServerIdentity &) {
        ADD_FAILURE() << "a pinned server must not be asked about";
        return true;
    };
    {
        // Proves that the pin works at all; without this the refusal further down could have some
        // other cause.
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
    // The pin is still that of the first server, while the port leads to the second one.
    FtpClient client(kLimits, tlsTrusting(ftp::TlsCeiling::Highest,
                                          first.certificate().fingerprint, never));
    const QString message = errorOf([&] {
        client.login(u"127.0.0.1"_qs, changed.port(), VsftpdServer::kUser, VsftpdServer::kPassword);
    });
    EXPECT_TRUE(message.contains(u"anders aus als beim letzten Mal"_qs)) << message.toStdString();
    // Both fingerprints must be in the message, the expected one and the one shown, so that they
    // can be compared.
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
    // Made without an issuer, this certificate signs the two below. They differ in the name they
    // are made out for: one matches the address the client dials, the other does not.
    const Certificate ca = test::makeCertificate(dir.path(), u"ca"_qs, u"Venalto Test CA"_qs);
    const Certificate forHost =
        test::makeCertificate(dir.path(), u"host"_qs, u"127.0.0.1"_qs, &ca, u"IP:127.0.0.1"_qs);
    const Certificate forOther =
        test::makeCertificate(dir.path(), u"other"_qs, u"ftp.example.org"_qs, &ca,
                              u"DNS:ftp.example.org"_qs);
    ASSERT_FALSE(forHost.fingerprint.isEmpty());
    ASSERT_FALSE(forOther.fingerprint.isEmpty());
    // The environment belongs to the whole process, so the old value is kept and put back at the
    // end for the tests that follow.
    const QByteArray before = qgetenv("SSL_CERT_FILE");
    // Has to happen before the client connects, because OpenSSL looks at the variable when it
    // loads the default authorities.
    qputenv("SSL_CERT_FILE", QFile::encodeName(ca.certFile));

    VsftpdServer good(&forHost);
    ASSERT_TRUE(good.started()) << good.error().toStdString();
    {
        // Any question is a failure here, since authority and host name together must settle the
        // matter.
        FtpClient client(kLimits, tlsTrusting(ftp::TlsCeiling::Highest, {}, [](const ServerIdentity &id) {
            ADD_FAILURE() << "asked about " << id.fingerprint.toStdString();
            return false;
        }));
        client.login(u"127.0.0.1"_qs, good.port(), VsftpdServer::kUser, VsftpdServer::kPassword);
        client.logout();
    }
    // The same authority signed this one, so the host name is all that can be wrong with it.
    VsftpdServer wrongName(&forOther);
    ASSERT_TRUE(wrongName.started()) << wrongName.error().toStdString();
    QString problem;
    FtpClient client(kLimits, tlsTrusting(ftp::TlsCeiling::Highest, {}, [&](const ServerIdentity &id) {
        problem = id.problem;
        return false;
    }));
    // The returned text is not needed. The call only keeps the refused login from ending the test,
    // and the reason was caught in the callback.
    errorOf([&] {
        client.login(u"127.0.0.1"_qs, wrongName.port(), VsftpdServer::kUser, VsftpdServer::kPassword);
    });
    EXPECT_TRUE(problem.contains(u"gilt nicht für \"127.0.0.1\""_qs)) << problem.toStdString();
    // A null array means that the variable was not set before. It is then removed, as an empty
    // value would be something else.
    if (before.isNull())
        qunsetenv("SSL_CERT_FILE");
    else
        qputenv("SSL_CERT_FILE", before);
}

// A scripted FTPS server (Python's ssl) that shows one certificate on the
// control connection and another, or the same, on its data connections.
class TwoCertificateServer {
public:
    // protReply: the answer to "PROT P".
    TwoCertificateServer(const Certificate &control, const Certificate &data, const QString &protReply = u"200 Ok"_qs)
    {
        // The order of the arguments is the order of sys.argv in the script: 1 and 2 for the
        // control connection, 3 and 4 for the data connections, 5 for the PROT answer.
        m_process.start(test::debianPython(), {u"-c"_qs, QString::fromUtf8(kScript), control.certFile,
                                               control.keyFile, data.certFile, data.keyFile, protReply});
        if (m_process.waitForReadyRead(10000))
            m_port = static_cast<unsigned short>(m_process.readLine().trimmed().toUInt());
    }
    ~TwoCertificateServer()
    {
        // The script may still be waiting in accept or recv, so it is killed and not asked to end.
        // The wait afterwards lets the process go before QProcess is destroyed.
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    // 0 means that the script did not start or printed no port within ten seconds. Tests check
    // this before they connect.
    unsigned short port() const { return m_port; }

private:
    // Serves a single control connection. It answers the first request with 234 in the clear, then
    // switches to TLS and replies by verb. Verbs it does not know, EPSV among them, get 502, so
    // the client has to come round to PASV. There port 40000 would be sent as 156,64. STOR reads
    // the data to the end without keeping it and says 226, or 426 if TLS fails on the data
    // connection.
    static constexpr char kScript[] = R"PY(
import socket, ssl, sys
def context(cert, key):
    c = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    c.load_cert_chain(cert, key)
    return c
control, data = context(sys.argv[1], sys.argv[2]), context(sys.argv[3], sys.argv[4])
s = socket.socket(); s.bind(("127.0.0.1", 0)); s.listen(1)
d = socket.socket(); d.bind(("127.0.0.1", 0)); d.listen(1)
print(s.getsockname()[1], flush=True)
c, _ = s.accept()
c.sendall(b"220 Hallo\r\n")
c.recv(100)
c.sendall(b"234 TLS\r\n")
t = control.wrap_socket(c, server_side=True)
def say(line):
    t.sendall(line.encode() + b"\r\n")
def command():
    line = b""
    while not line.endswith(b"\r\n"):
        b = t.recv(1)
        if not b:
            sys.exit(0)
        line += b
    return line.decode().strip().split(" ")[0]
replies = {"USER": "331 Passwort", "PASS": "230 Ok", "PBSZ": "200 Ok", "PROT": sys.argv[5], "TYPE": "200 Ok"}
while True:
    verb = command()
    if verb in replies:
        say(replies[verb])
    elif verb == "PASV":
        port = d.getsockname()[1]
        say("227 Entering Passive Mode (127,0,0,1,%d,%d)" % (port // 256, port % 256))
    elif verb == "STOR":
        say("150 Ok")
        dc, _ = d.accept()
        try:
            dt = data.wrap_socket(dc, server_side=True)
            while dt.recv(65536):
                pass
            dt.unwrap()
            dc.close()
            say("226 Ok")
        except (OSError, ssl.SSLError):
            say("426 Abbruch")
    elif verb == "QUIT":
        say("221 Tschuess")
        break
    else:
        say("502 Nein")
)PY";
    QProcess m_process;
    unsigned short m_port = 0;
};

// Two ways round the trust the trader gave: a pinned server that shows
// another certificate which an authority vouches for, and a data
// connection showing another certificate than the control connection.
TEST(FtpsTrust, OnlyThePinnedCertificateOnEveryConnection)
{
    QTemporaryDir dir;
    const Certificate ca = test::makeCertificate(dir.path(), u"ca"_qs, u"Venalto Test CA"_qs);
    const Certificate pinned =
        test::makeCertificate(dir.path(), u"pinned"_qs, u"127.0.0.1"_qs, &ca, u"IP:127.0.0.1"_qs);
    // Same authority, same name and same address as the pinned one, so only the fingerprint tells
    // the two apart.
    const Certificate other =
        test::makeCertificate(dir.path(), u"other"_qs, u"127.0.0.1"_qs, &ca, u"IP:127.0.0.1"_qs);
    ASSERT_FALSE(pinned.fingerprint.isEmpty());
    ASSERT_FALSE(other.fingerprint.isEmpty());
    const QByteArray before = qgetenv("SSL_CERT_FILE");
    // With the authority known to OpenSSL, the other certificate would pass if nothing were
    // pinned. Without this line a refusal could simply mean an unknown issuer.
    qputenv("SSL_CERT_FILE", QFile::encodeName(ca.certFile));
    const struct {
        const char *name;
        const Certificate &control, &data;
        const char *refusal; // empty: the file arrives
    } cases[] = {
        {"pinned on both", pinned, pinned, ""},
        {"another one the authority signed", other, other, "weist sich anders aus"},
        {"another one on the data connection", pinned, other, "anderes Zertifikat als die Steuerverbindung"},
    };
    for (const auto &c : cases) {
        // The script ends with its one connection, so each case starts a server of its own.
        TwoCertificateServer server(c.control, c.data);
        ASSERT_NE(server.port(), 0) << c.name;
        FtpClient client(kLimits, tlsTrusting(ftp::TlsCeiling::Highest, pinned.fingerprint, [&](const ServerIdentity &) {
                             ADD_FAILURE() << c.name << ": a pinned server must not be asked about";
                             return true;
                         }));
        // The three steps share one errorOf because the cases fail at different points: a wrong
        // control certificate during the login, a wrong data certificate only when the store opens
        // its connection.
        const QString message = errorOf([&] {
            client.login(u"127.0.0.1"_qs, server.port(), u"kunde"_qs, u"geheim"_qs);
            storeBytes(client, "eins", u"eins.htm"_qs);
            client.logout();
        });
        // Looks at the first character of the text, which is the terminating zero when no refusal
        // is expected.
        if (*c.refusal)
            EXPECT_TRUE(message.contains(QString::fromUtf8(c.refusal))) << c.name << ": " << message.toStdString();
        else
            EXPECT_EQ(message, u"(no error)"_qs) << c.name;
    }
    if (before.isNull())
        qunsetenv("SSL_CERT_FILE");
    else
        qputenv("SSL_CERT_FILE", before);
}

// The question about a certificate shows its fingerprint in both forms
// and says when it is made out for another host, whatever else is wrong.
TEST(FtpsTrust, TheQuestionShowsHexAndAWrongName)
{
    QTemporaryDir dir;
    const struct {
        const char *name;
        QString altNames;
        bool wrongName;
    } cases[] = {
        {"self-signed for this address", u"IP:127.0.0.1"_qs, false},
        {"self-signed for another host", u"DNS:ftp.example.org"_qs, true},
    };
    for (const auto &c : cases) {
        // The case name without blanks serves as file name, so the two certificates do not
        // overwrite each other. The subject is "x" for both, which leaves the alternative name to
        // decide whether the host matches.
        const Certificate cert =
            test::makeCertificate(dir.path(), QString::fromLatin1(c.name).remove(u' '), u"x"_qs, nullptr, c.altNames);
        ASSERT_FALSE(cert.hex.isEmpty()) << c.name;
        TwoCertificateServer server(cert, cert);
        ASSERT_NE(server.port(), 0) << c.name;
        QString asked;
        FtpClient client(kLimits, tlsTrusting(ftp::TlsCeiling::Highest, {}, [&](const ServerIdentity &id) {
                             // The text is built inside the callback, while the identity is at
                             // hand. Saying no then ends the login, and its error is of no
                             // interest here.
                             asked = describeIdentity(id);
                             return false;
                         }));
        errorOf([&] { client.login(u"127.0.0.1"_qs, server.port(), u"kunde"_qs, u"geheim"_qs); });
        EXPECT_TRUE(asked.contains(u"selbst ausgestellt"_qs)) << c.name << ": " << asked.toStdString();
        EXPECT_TRUE(asked.contains(cert.fingerprint)) << c.name << ": " << asked.toStdString();
        EXPECT_TRUE(asked.contains(cert.hex)) << c.name << ": " << asked.toStdString();
        // Compares two truth values, so the notice about the wrong host must appear for the second
        // case and must be missing for the first.
        EXPECT_EQ(asked.contains(u"gilt nicht für \"127.0.0.1\""_qs), c.wrongName) << c.name << ": " << asked.toStdString();
    }
}

// Without protected data connections the files would cross in the clear:
// the login stops, in our words with the server's after them.
TEST(FtpsTrust, RefusedProtectionOfTheDataStopsTheLogin)
{
    QTemporaryDir dir;
    const Certificate cert = test::makeCertificate(dir.path(), u"s"_qs, u"127.0.0.1"_qs);
    ASSERT_FALSE(cert.fingerprint.isEmpty());
    TwoCertificateServer server(cert, cert, u"534 Request denied for policy reasons."_qs);
    ASSERT_NE(server.port(), 0);
    // The certificate is pinned, so trust is settled and the login gets as far as the refused
    // PROT.
    FtpClient client(kLimits, tlsTrusting(ftp::TlsCeiling::Highest, cert.fingerprint));
    // The whole message is compared: our sentence, then the server's text without its code 534.
    EXPECT_EQ(errorOf([&] { client.login(u"127.0.0.1"_qs, server.port(), u"kunde"_qs, u"geheim"_qs); }),
              u"Der FTP Server lehnt verschlüsselte Datenverbindungen ab (PROT P): Request denied for policy "
              u"reasons."_qs);
}

} // namespace
