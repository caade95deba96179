// The client against a scripted loopback server: the exact commands, the
// reply rules and the failures a real server rarely shows.
#include "FakeFtpServer.h"
#include "PrintQString.h"
#include "PyFtpServer.h"
#include "TestSupport.h"
#include "platform/ftp/FtpClient.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <gtest/gtest.h>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace venalto;
using venalto::test::FakeFtpServer;
using venalto::test::FakeFtpSession;
using venalto::test::PyFtpServer;
using venalto::test::SilentServer;
using venalto::test::acceptStore;
using venalto::test::errorOf;
using venalto::test::readBytes;

namespace {

using Lines = QList<QByteArray>;

// Short limits only where a test waits for them to run out.
const FtpLimits kFast{2000, 300, 300};
// The limits exceed the 5000 ms the scripted server waits for a command, so when the two sides
// disagree the script gives up first and its mismatch is recorded.
const FtpLimits kPatient{10000, 10000, 10000};

// A port on 127.0.0.1 where nothing listens.
unsigned short deadPort()
{
    // The zeroed port makes the kernel pick a free one. The socket is bound but never listens, so
    // a connection to the port is refused once it is closed.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

void storeBytes(FtpClient &client, const QByteArray &bytes, const QString &name)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    client.store(buffer, name);
}

QByteArray binaryBytes(int size)
{
    QByteArray b(size, Qt::Uninitialized);
    char *p = b.data();
    // The i / 7 term keeps the pattern from repeating after 256 bytes, so a lost or doubled block
    // shows: bytes 0 and 256 are 0 and 36, as 256 * 131 leaves 0 and 256 / 7 gives 36. Unsigned
    // arithmetic lets the product wrap for large sizes without touching the low eight bits.
    for (int i = 0; i < size; ++i)
        p[i] = char((unsigned(i) * 131u + unsigned(i) / 7u) & 0xffu);
    return b;
}

TEST(FtpClient, WholeSessionSendsExactlyTheseCommands)
{
    // 70000 bytes do not fit into the 65536 bytes receiveData() reads at once, and second carries
    // a line end, a zero byte and 0x1a, which binary mode must leave alone. Its length of 8 is
    // given because the zero byte would otherwise end the literal.
    const QByteArray first = binaryBytes(70000), second("\r\n\x00\x1a end", 8);
    FakeFtpServer server([](FakeFtpSession &s) {
        s.login();
        s.expect("MKD shop", "257 \"/shop\" created");
        s.expect("CWD shop", "250 Ok");
        acceptStore(s, "index.htm");
        acceptStore(s, "Bild \xc3\xa4.jpg");
        s.expect("QUIT", "221 Tschuess");
        s.expectClosed();
    });
    FtpClient client(kPatient);
    client.login(QStringLiteral("127.0.0.1"), server.port(), QStringLiteral("kunde"),
                 QStringLiteral("geheim"));
    client.makeFolder(QStringLiteral("shop"));
    client.changeFolder(QStringLiteral("shop"));
    storeBytes(client, first, QStringLiteral("index.htm"));
    storeBytes(client, second, QStringLiteral("Bild ä.jpg"));
    client.logout();
    EXPECT_FALSE(client.isConnected());
    // Waiting for the script first makes sure that the last command has been recorded before the
    // lists are compared.
    server.join();
    EXPECT_EQ(server.commands(),
              (Lines{"USER kunde", "PASS geheim", "TYPE I", "MKD shop", "CWD shop", "PASV",
                     "STOR index.htm", "PASV", "STOR Bild \xc3\xa4.jpg", "QUIT"}));
    EXPECT_EQ(server.received(), (Lines{first, second}));
}

TEST(FtpClient, MultiLineRepliesAreReadToTheirEnd)
{
    FakeFtpServer server([](FakeFtpSession &s) {
        // The 120 only announces a delay, so the client has to read on for the real greeting. That
        // one starts with 220- and ends only at a line with the same code and a space; the 230
        // line in between belongs to the text although it looks like a final reply.
        s.sendRaw("120 Gleich geht es los\r\n"
                  "220-Willkommen auf dem Server\r\n"
                  "   eingerueckte Zeile\r\n"
                  "freie Zeile ohne Einrueckung\r\n"
                  "230 diese Zeile gehoert noch dazu\r\n"
                  "220 Bereit\r\n");
        s.expect("USER kunde", "331-Passwort\r\n331 bitte");
        s.expect("PASS geheim", "230-Angemeldet\n230 ok"); // bare LF line ends as well
        s.expect("TYPE I", "200 Typ I");
        s.expect("QUIT", "221-Auf\r\n221 Wiedersehen");
    });
    FtpClient client(kPatient);
    client.login(QStringLiteral("127.0.0.1"), server.port(), QStringLiteral("kunde"),
                 QStringLiteral("geheim"));
    client.logout();
    server.join();
    EXPECT_EQ(server.commands(), (Lines{"USER kunde", "PASS geheim", "TYPE I", "QUIT"}));
}

TEST(FtpClient, UserAcceptedWithoutPasswordSkipsPass)
{
    FakeFtpServer server([](FakeFtpSession &s) {
        s.say("220 Hallo");
        s.expect("USER kunde", "230 Schon angemeldet");
        s.expect("TYPE I", "200 Typ I");
        s.expect("QUIT", "221 Tschuess");
    });
    FtpClient client(kPatient);
    client.login(QStringLiteral("localhost"), server.port(), QStringLiteral("kunde"),
                 QStringLiteral("geheim"));
    client.logout();
    server.join();
    EXPECT_EQ(server.commands(), (Lines{"USER kunde", "TYPE I", "QUIT"}));
}

TEST(FtpClient, PassiveAddressOfAnotherHostIsNotFollowed)
{
    // The listener is on 127.0.0.1; the reply names 127.0.0.2. The data must
    // still arrive here, on the control connection's server.
    FakeFtpServer server([](FakeFtpSession &s) {
        s.login();
        acceptStore(s, "a.htm", "127,0,0,2");
        s.expect("QUIT", "221 Tschuess");
    });
    FtpClient client(kPatient);
    client.login(QStringLiteral("127.0.0.1"), server.port(), QStringLiteral("kunde"),
                 QStringLiteral("geheim"));
    storeBytes(client, "<html>", QStringLiteral("a.htm"));
    client.logout();
    server.join();
    EXPECT_EQ(server.received(), (Lines{"<html>"}));
}

TEST(FtpClient, RefusalLeavesTheConnectionUsable)
{
    FakeFtpServer server([](FakeFtpSession &s) {
        s.login();
        s.expect("MKD shop", "550 Create directory operation failed.");
        s.expect("CWD shop", "250 Ok");
        s.expect("QUIT", "221 Tschuess");
    });
    FtpClient client(kPatient);
    client.login(QStringLiteral("127.0.0.1"), server.port(), QStringLiteral("kunde"),
                 QStringLiteral("geheim"));
    // Caught by hand, not with errorOf(), because the code is checked too. The reply is split in
    // two: 550 is in code(), the rest of the line in message().
    try {
        client.makeFolder(QStringLiteral("shop"));
        ADD_FAILURE() << "MKD refusal not raised";
    } catch (const FtpRefusal &r) {
        EXPECT_EQ(r.code(), 550);
        EXPECT_EQ(r.message(), QStringLiteral("Create directory operation failed."));
    }
    EXPECT_TRUE(client.isConnected());
    client.changeFolder(QStringLiteral("shop"));
    client.logout();
    server.join();
}

TEST(FtpClient, WithoutDataConnectionStorIsSentAndTheRefusalShown)
{
    const unsigned short dead = deadPort();
    FakeFtpServer server([dead](FakeFtpSession &s) {
        s.login();
        // The port is split as passiveReply() does it, 40001 as 156,65, but nothing listens there.
        // The client sends STOR nevertheless, so that the server's own 425 text becomes the error.
        s.expect("PASV", "227 Entering Passive Mode (127,0,0,1," + QByteArray::number(dead / 256) +
                             ',' + QByteArray::number(dead % 256) + ')');
        s.expect("STOR a.htm", "425 Can't open data connection.");
        // The second store runs on the same control connection, so the refusal before must not
        // have closed it. With no address to connect to and a 150 instead of a refusal, the client
        // has only its own message to give, and it ends up disconnected.
        s.expect("PASV", "227 Passive, but no numbers");
        s.expect("STOR b.htm", "150 Ok to send data."); // a server that does not notice
    });
    FtpClient client(kPatient);
    client.login(QStringLiteral("127.0.0.1"), server.port(), QStringLiteral("kunde"),
                 QStringLiteral("geheim"));
    EXPECT_EQ(errorOf([&] { storeBytes(client, "x", QStringLiteral("a.htm")); }),
              QStringLiteral("Can't open data connection."));
    EXPECT_EQ(errorOf([&] { storeBytes(client, "x", QStringLiteral("b.htm")); }),
              QStringLiteral("Die Datenverbindung zum FTP Server konnte nicht geöffnet werden."));
    EXPECT_FALSE(client.isConnected());
    server.join();
}

TEST(FtpClient, DroppedConnectionMidTransferFails)
{
    const QByteArray payload = binaryBytes(8 << 20);
    FakeFtpServer server([](FakeFtpSession &s) {
        s.login();
        s.expect("PASV", s.passiveReply());
        s.expect("STOR gross.bin", "150 Ok to send data.");
        s.acceptDataAndHold();
        s.closeData();
        s.closeControl();
    });
    FtpClient client(kPatient);
    client.login(QStringLiteral("127.0.0.1"), server.port(), QStringLiteral("kunde"),
                 QStringLiteral("geheim"));
    const QString message =
        errorOf([&] { storeBytes(client, payload, QStringLiteral("gross.bin")); });
    // The two connections close one after the other, so it depends on timing which loss the client
    // meets first; either message is right.
    EXPECT_TRUE(message == QStringLiteral("Die Verbindung zum FTP Server wurde unterbrochen.") ||
                message ==
                    QStringLiteral("Die Datenverbindung wurde beim Senden von \"gross.bin\" "
                                   "unterbrochen."))
        << message.toStdString();
    EXPECT_FALSE(client.isConnected());
}

// In stream mode the file ends when we close the data connection; a server
// that reports it complete (or refuses it) before then did not take it all.
TEST(FtpClient, ReplyBeforeOurDataEndedIsAFailure)
{
    const QString early = QStringLiteral(
        "Der FTP Server hat die Übertragung von \"gross.bin\" für beendet erklärt, bevor alle "
        "Daten gesendet waren (\"226 Transfer complete.\"). Die Datei ist auf dem Server nicht "
        "vollständig.");
    struct Case {
        const char *what;
        // 1000 bytes can be sent in one go; 16 << 20, or 16777216, is meant to be more than the
        // socket buffers hold, so the reply meets a transfer still running.
        int size;
        std::function<void(FakeFtpSession &)> transfer; // after PASV
        QString message;
    };
    const Case cases[] = {
        {"final reply to STOR itself", 1000,
         [](FakeFtpSession &s) {
             // No 150 comes first: the 226 is the direct answer to STOR. The data is then still
             // taken, so the failure can come only from the order of the replies.
             s.expect("STOR gross.bin", "226 Transfer complete.");
             s.receiveData();
         },
         early},
        {"final reply right behind the preliminary one", 1000,
         [](FakeFtpSession &s) {
             // Both replies leave in one send, so the client may have the 226 in hand before it
             // has sent a byte of the file.
             s.expect("STOR gross.bin", "150 Ok to send data.\r\n226 Transfer complete.");
             s.receiveData();
         },
         early},
        {"final reply while the data still flows", 16 << 20,
         [](FakeFtpSession &s) {
             s.expect("STOR gross.bin", "150 Ok to send data.");
             s.acceptDataAndHold();
             // Waiting for 65536 bytes puts the reply in the middle of the transfer.
             s.readHeldData(64 * 1024);
             s.say("226 Transfer complete.");
             s.readHeldData();
         },
         early},
        {"final reply, then the data connection dropped", 16 << 20,
         [](FakeFtpSession &s) {
             s.expect("STOR gross.bin", "150 Ok to send data.");
             s.acceptDataAndHold();
             s.readHeldData(64 * 1024);
             s.say("226 Transfer complete.");
             // Closing with bytes unread resets the data connection. The client can then see both
             // a broken connection and an early 226, and the 226 has to decide the message.
             s.closeData();
         },
         early},
        {"refusal while the data still flows", 16 << 20,
         [](FakeFtpSession &s) {
             s.expect("STOR gross.bin", "150 Ok to send data.");
             s.acceptDataAndHold();
             s.readHeldData(64 * 1024);
             s.say("552 Quota exceeded.");
             s.closeData();
         },
         QStringLiteral("Quota exceeded.")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Made before the conversation starts: the server waits only so long
        // for each command.
        const QByteArray payload = binaryBytes(c.size);
        FakeFtpServer server([&c](FakeFtpSession &s) {
            s.login();
            s.expect("PASV", s.passiveReply());
            c.transfer(s);
            s.expectClosed();
        });
        FtpClient client(kPatient);
        client.login(QStringLiteral("127.0.0.1"), server.port(), QStringLiteral("kunde"),
                     QStringLiteral("geheim"));
        EXPECT_EQ(errorOf([&] { storeBytes(client, payload, QStringLiteral("gross.bin")); }), c.message);
        EXPECT_FALSE(client.isConnected());
    }
}

TEST(FtpClient, TimeLimitsEndTheWait)
{
    {
        // No greeting is sent. The client's limit is below the script's 5000 ms, so expectClosed()
        // still sees it hang up.
        FakeFtpServer silent([](FakeFtpSession &s) { s.expectClosed(); });
        FtpClient client(kFast);
        EXPECT_EQ(errorOf([&] {
                      client.login(QStringLiteral("127.0.0.1"), silent.port(),
                                   QStringLiteral("kunde"), QStringLiteral("geheim"));
                  }),
                  QStringLiteral("Zeitüberschreitung: Der FTP Server hat nicht rechtzeitig auf "
                                 "den Verbindungsaufbau geantwortet."));
        EXPECT_FALSE(client.isConnected());
    }
    {
        // The password is never part of what the message tells.
        FakeFtpServer mute([](FakeFtpSession &s) {
            s.say("220 Hallo");
            s.expect("USER kunde", "331 Passwort bitte");
            // PASS is read but not answered. Left unread, it would count as further data and make
            // expectClosed() fail.
            s.command();
            s.expectClosed();
        });
        FtpClient client(kFast);
        EXPECT_EQ(errorOf([&] {
                      client.login(QStringLiteral("127.0.0.1"), mute.port(),
                                   QStringLiteral("kunde"), QStringLiteral("geheim"));
                  }),
                  QStringLiteral("Zeitüberschreitung: Der FTP Server hat nicht rechtzeitig auf "
                                 "den Befehl PASS geantwortet."));
    }
    {
        // Takes the data connection but never reads from it.
        const QByteArray payload = binaryBytes(16 << 20);
        FakeFtpServer stalled([](FakeFtpSession &s) {
            s.login();
            s.expect("PASV", "227 (127,0,0,1," + [&] {
                // passiveReply() opens its listener without a buffer size, so the reply is put
                // together here. With a small receive buffer and nobody reading, the client's
                // sending soon comes to a stop.
                const unsigned short p = s.listenData(4096);
                return QByteArray::number(p / 256) + ',' + QByteArray::number(p % 256) + ')';
            }());
            s.expect("STOR gross.bin", "150 Ok to send data.");
            s.acceptDataAndHold();
            s.expectClosed();
        });
        FtpClient client(kFast);
        client.login(QStringLiteral("127.0.0.1"), stalled.port(), QStringLiteral("kunde"),
                     QStringLiteral("geheim"));
        EXPECT_EQ(errorOf([&] {
                      storeBytes(client, payload, QStringLiteral("gross.bin"));
                  }),
                  QStringLiteral("Zeitüberschreitung: Der FTP Server nimmt keine Daten für "
                                 "\"gross.bin\" mehr an."));
        EXPECT_FALSE(client.isConnected());
    }
}

TEST(FtpClient, OverlongRepliesAreCutOff)
{
    // Three ways to be too long: one line past the byte limit, more lines than allowed although
    // each is short, and bytes without a line end, for which the limit has to apply before the
    // line is complete.
    const QByteArray longLine = "220 " + QByteArray(FtpClient::kMaxLineBytes + 10, 'x') + "\r\n";
    QByteArray manyLines = "220-Anfang\r\n";
    for (int i = 0; i < FtpClient::kMaxReplyLines + 5; ++i)
        manyLines += " Zeile\r\n";
    manyLines += "220 Ende\r\n";
    const QByteArray unending = QByteArray(FtpClient::kMaxLineBytes * 3, 'y');
    for (const QByteArray &greeting : {longLine, manyLines, unending}) {
        FakeFtpServer server([greeting](FakeFtpSession &s) {
            s.sendRaw(greeting);
            // The client may hang up with the rest of the greeting unread, so a reset can arrive
            // here instead of an orderly end; closedByClient() takes both.
            s.expectClosed();
        });
        FtpClient client(kPatient);
        EXPECT_EQ(errorOf([&] {
                      client.login(QStringLiteral("127.0.0.1"), server.port(),
                                   QStringLiteral("kunde"), QStringLiteral("geheim"));
                  }),
                  QStringLiteral("Die Antwort des FTP Servers ist zu lang."));
        EXPECT_FALSE(client.isConnected());
    }
}

TEST(FtpClient, LineEndsInArgumentsNeverReachTheServer)
{
    FakeFtpServer server([](FakeFtpSession &s) {
        s.login();
        s.expect("QUIT", "221 Tschuess");
    });
    FtpClient client(kPatient);
    client.login(QStringLiteral("127.0.0.1"), server.port(), QStringLiteral("kunde"),
                 QStringLiteral("geheim"));
    // Sent as it is, this would be two commands, CWD shop and DELE index.htm. In the message a
    // space stands for each of CR and LF, hence the two spaces after shop.
    EXPECT_EQ(errorOf([&] { client.changeFolder(QStringLiteral("shop\r\nDELE index.htm")); }),
              QStringLiteral("\"shop  DELE index.htm\" enthält ein Zeilenende und kann nicht "
                             "gesendet werden."));
    // The name is checked before the data connection is asked for: no PASV appears among the
    // commands below.
    EXPECT_EQ(errorOf([&] { storeBytes(client, "x", QStringLiteral("a\nRMD /")); }),
              QStringLiteral("\"a RMD /\" enthält ein Zeilenende und kann nicht gesendet werden."));
    client.logout();
    server.join();
    EXPECT_EQ(server.commands(), (Lines{"USER kunde", "PASS geheim", "TYPE I", "QUIT"}));

    // Checked before anything is sent: not even a connection is opened.
    FtpClient other(kPatient);
    // A connection attempt to a dead port would give "Error creating socket", so the message about
    // the password shows that the check came first.
    EXPECT_EQ(errorOf([&] {
                  other.login(QStringLiteral("127.0.0.1"), deadPort(), QStringLiteral("kunde"),
                              QStringLiteral("ge\r\nheim"));
              }),
              QStringLiteral("Das Passwort enthält ein Zeilenende und kann nicht gesendet "
                             "werden."));
}

// A refused login shows the server's words as they are, unless they carry
// the password as a word of its own: then none of them.
struct RefusedLogin {
    const char *name;
    QByteArray password;
    QByteArray reply; // to PASS
    QString shown;
};

class EchoedPassword : public testing::TestWithParam<RefusedLogin> {};

TEST_P(EchoedPassword, ServerTextShownWholeOrNotAtAll)
{
    const RefusedLogin &c = GetParam();
    FakeFtpServer server([&c](FakeFtpSession &s) {
        s.say("220 Hallo");
        s.expect("USER kunde", "331 Passwort bitte");
        s.expect("PASS " + c.password, c.reply);
    });
    FtpClient client(kPatient);
    EXPECT_EQ(errorOf([&] {
                  client.login(QStringLiteral("127.0.0.1"), server.port(), QStringLiteral("kunde"),
                               QString::fromUtf8(c.password));
              }),
              c.shown);
}

const QString kEcho = QStringLiteral(
    "Der Server hat eine Antwort mit Ihrem Kennwort gesendet; sie wird nicht gezeigt.");

// The password has to stand as a word of its own: heim inside Geheimnis does not count, while
// quotes around it or the end of the line still leave it a word. Being a word is not enough,
// though: abc is one and the text is still shown, so a password that short is exempt.
INSTANTIATE_TEST_SUITE_P(
    Cases, EchoedPassword,
    testing::Values(
        // One letter of the password must not turn into stars all over the text.
        RefusedLogin{"OneLetter", "e", "530 Authentication failed.", QStringLiteral("Authentication failed.")},
        RefusedLogin{"ShortWord", "abc", "530 abc ist falsch", QStringLiteral("abc ist falsch")},
        RefusedLogin{"WholeWord", "Ge#heim99", "530 Passwort Ge#heim99 ist falsch", kEcho},
        RefusedLogin{"AtTheEnd", "Sommer2024", "530 Falsch: Sommer2024", kEcho},
        RefusedLogin{"InQuotes", "Sommer2024", "530 'Sommer2024' abgelehnt", kEcho},
        RefusedLogin{"InsideAWord", "heim", "530 Geheimnis falsch", QStringLiteral("Geheimnis falsch")},
        RefusedLogin{"Umlauts", "Schl\xc3\xbcssel", "530 Schl\xc3\xbcssel falsch", kEcho}),
    [](const auto &info) { return std::string(info.param.name); });

// Over IPv6 the data connection's port comes from EPSV, since PASV can only
// name IPv4 addresses; a server without EPSV is asked by PASV for its port.
struct DataOverIpv6 {
    const char *name;
    // The reply code with which the server turns EPSV down; 0 lets it answer normally.
    int refuseEpsv;
    QStringList asked; // the passive commands the server was sent
};

class Ipv6Data : public testing::TestWithParam<DataOverIpv6> {};

TEST_P(Ipv6Data, FilesArriveOverThePortTheServerNamed)
{
    PyFtpServer::Options options;
    options.ipv6 = true;
    options.refuseEpsv = GetParam().refuseEpsv;
    PyFtpServer server(options);
    ASSERT_TRUE(server.started()) << server.error().toStdString();
    FtpClient client(kPatient);
    client.login(u"::1"_qs, server.port(), PyFtpServer::kUser, PyFtpServer::kPassword);
    const QByteArray bytes = binaryBytes(200000);
    storeBytes(client, bytes, u"eins.bin"_qs);
    storeBytes(client, "zwei", u"zwei.txt"_qs);
    client.logout();
    EXPECT_EQ(readBytes(server.home() + u"/eins.bin"_qs), bytes);
    EXPECT_EQ(readBytes(server.home() + u"/zwei.txt"_qs), "zwei");
    QStringList passive = server.commands();
    // Keeps only EPSV and PASV, in the order they were sent, so login and STOR do not matter to
    // the comparison.
    passive.removeIf([](const QString &c) { return c != u"EPSV"_qs && c != u"PASV"_qs; });
    EXPECT_EQ(passive, GetParam().asked);
}

// Two files are stored, so each sequence appears twice. After a 500 or 502 the client asks PASV
// for the same file, and tries EPSV again for the next one: it does not remember the refusal.
INSTANTIATE_TEST_SUITE_P(
    Servers, Ipv6Data,
    testing::Values(DataOverIpv6{"Epsv", 0, {u"EPSV"_qs, u"EPSV"_qs}},
                    DataOverIpv6{"EpsvUnknown", 500, {u"EPSV"_qs, u"PASV"_qs, u"EPSV"_qs, u"PASV"_qs}},
                    DataOverIpv6{"EpsvNotImplemented", 502, {u"EPSV"_qs, u"PASV"_qs, u"EPSV"_qs, u"PASV"_qs}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(FtpClient, Ipv4AsksPasvOnly)
{
    PyFtpServer server;
    ASSERT_TRUE(server.started()) << server.error().toStdString();
    FtpClient client(kPatient);
    client.login(u"127.0.0.1"_qs, server.port(), PyFtpServer::kUser, PyFtpServer::kPassword);
    storeBytes(client, "eins", u"eins.txt"_qs);
    client.logout();
    EXPECT_EQ(readBytes(server.home() + u"/eins.txt"_qs), "eins");
    EXPECT_TRUE(server.commands().contains(u"PASV"_qs));
    EXPECT_FALSE(server.commands().contains(u"EPSV"_qs));
}

// An EPSV refused for another reason than not knowing it is the server's
// answer, not a cue to try PASV.
TEST(FtpClient, Ipv6EpsvRefusedOtherwiseIsShown)
{
    PyFtpServer::Options options;
    options.ipv6 = true;
    options.refuseEpsv = 425;
    PyFtpServer server(options);
    ASSERT_TRUE(server.started()) << server.error().toStdString();
    FtpClient client(kPatient);
    client.login(u"::1"_qs, server.port(), PyFtpServer::kUser, PyFtpServer::kPassword);
    // The text is that of the 425 reply; no PASV may follow it, unlike after 500 or 502.
    EXPECT_EQ(errorOf([&] { storeBytes(client, "eins", u"eins.txt"_qs); }), u"EPSV not understood."_qs);
    EXPECT_FALSE(server.commands().contains(u"PASV"_qs));
}

// A cancelled job's waits end at once, however long the limits: on a server
// that never greets, and on a data connection the server stopped reading.
TEST(FtpClient, CancelEndsTheWaitAtOnce)
{
    const FtpLimits kSlow{60000, 60000, 60000};
    // Built before the clock starts, so that filling 67108864 bytes does not count against the
    // time checked below. The size is meant to exceed what the socket buffers take in, which
    // leaves store() waiting when the cancel comes.
    const QByteArray big = binaryBytes(64 << 20);
    const struct {
        const char *name;
        bool silent; // else: logged in, the data connection held unread
    } cases[] = {{"silent server", true}, {"stalled transfer", false}};
    for (const auto &c : cases) {
        SilentServer silent;
        // Filled only for the transfer case. Without a client the server's thread would wait 5000
        // ms for a connection, and its destructor with it.
        std::optional<FakeFtpServer> held;
        if (!c.silent)
            held.emplace([](FakeFtpSession &s) {
                s.login();
                s.listenData(4096);
                s.expect("PASV", s.passiveReply());
                s.expect("STOR gross.bin", "150 Ok");
                s.acceptDataAndHold();
                // Blocks while the client is connected, for 5000 ms at the longest. If the script
                // ended here, its thread would close both connections and the transfer would fail
                // for that reason, not through the cancel.
                s.command(); // until the client goes
            });
        // limits holds a pointer to the token, so the token is declared before the client and
        // outlives it.
        CancelToken token;
        FtpLimits limits = kSlow;
        limits.cancel = &token;
        FtpClient client(limits);
        std::thread canceller([&token] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            token.cancel();
        });
        QElapsedTimer took;
        took.start();
        bool cancelled = false;
        try {
            if (c.silent) {
                client.login(u"127.0.0.1"_qs, silent.port(), u"kunde"_qs, u"geheim"_qs);
            } else {
                client.login(u"127.0.0.1"_qs, held->port(), u"kunde"_qs, u"geheim"_qs);
                storeBytes(client, big, u"gross.bin"_qs);
            }
        } catch (const Cancelled &) {
            cancelled = true;
        } catch (const Error &e) {
            ADD_FAILURE() << c.name << ": " << e.message().toStdString();
        }
        // Joined before token goes out of scope, since the thread uses it by reference; destroying
        // a joinable std::thread would end the process.
        canceller.join();
        EXPECT_TRUE(cancelled) << c.name;
        // 300 ms pass before the cancel, which leaves 1000 ms for the client to react; the limits
        // of 60000 cannot be what ended the wait.
        EXPECT_LT(took.elapsed(), 1300) << c.name;
        EXPECT_FALSE(client.isConnected()) << c.name;
    }
}

TEST(FtpClient, UnknownHostAndClosedPort)
{
    FtpClient client(kPatient);
    // An empty host name fails as not found. The same client is then used again, so a failed login
    // must not keep it from trying another server.
    EXPECT_EQ(errorOf([&] {
                  client.login(QString(), 21, QStringLiteral("kunde"), QStringLiteral("geheim"));
              }),
              QStringLiteral("Kann Host nicht finden!"));
    EXPECT_EQ(errorOf([&] {
                  client.login(QStringLiteral("127.0.0.1"), deadPort(), QStringLiteral("kunde"),
                               QStringLiteral("geheim"));
              }),
              QStringLiteral("Error creating socket"));
    EXPECT_FALSE(client.isConnected());
}

} // namespace
