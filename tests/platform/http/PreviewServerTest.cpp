/*
 * Sends hand-written HTTP requests to a running PreviewServer and checks what comes back: which
 * files are handed out, with which bytes and Content-Type, for which Host, and on which address.
 * The tests reach the server through rawRequest() or its short form get(), then take the answer
 * apart with status(), header() and body(). The socket client blocks on a second thread while the
 * test thread processes Qt events, because the server can only answer while they run. The fixture
 * builds a fresh folder tree for each test, with bait files beside the served folder. The tests at
 * the end use PreviewServers, which keeps a server per folder and stops its servers when it is
 * destroyed.
 */
#include "platform/http/PreviewServer.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QNetworkInterface>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <future>

using namespace venalto;

namespace {

// Sends one raw request (so that "..", "%2e%2e" and odd targets reach the
// server as written) and returns the whole answer. The server lives on this
// thread, so the client talks from another one while events are processed.
QByteArray rawRequest(quint16 port, const QByteArray &request, const char *address = "127.0.0.1")
{
    // A real thread is needed: a deferred task would never report ready and the loop below would
    // not end. The lambda copies only the pointer of address, which stays valid because this
    // function waits for the result before it returns.
    auto client = std::async(std::launch::async, [=]() -> QByteArray {
        const bool v6 = QByteArray(address).contains(':');
        const int fd = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM, 0);
        if (fd < 0)
            return "socket failed";
        // Five seconds without a byte make recv() fail, so a silent server ends the reading
        // instead of hanging the test. The limit applies to each recv(), not to the whole answer.
        timeval tv{5, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        int rc;
        if (v6) {
            sockaddr_in6 sa{};
            sa.sin6_family = AF_INET6;
            sa.sin6_port = htons(port);
            ::inet_pton(AF_INET6, address, &sa.sin6_addr);
            rc = ::connect(fd, reinterpret_cast<sockaddr *>(&sa), sizeof sa);
        } else {
            sockaddr_in sa{};
            sa.sin_family = AF_INET;
            sa.sin_port = htons(port);
            ::inet_pton(AF_INET, address, &sa.sin_addr);
            rc = ::connect(fd, reinterpret_cast<sockaddr *>(&sa), sizeof sa);
        }
        // The loopback test compares this exact text. For the other callers it counts as an answer
        // without status or body: status() reads "ail" at position 9 and gives 0.
        if (rc != 0) {
            ::close(fd);
            return "connect failed";
        }
        ::send(fd, request.constData(), request.size(), 0);
        QByteArray answer;
        char buf[4096];
        for (;;) {
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            // Zero means the server closed the connection, a negative value an error or the
            // timeout. In each case what has arrived so far is returned, even if it is cut short.
            if (n <= 0)
                break;
            answer.append(buf, n);
            // The server may keep the connection open: stop once the body
            // announced by Content-Length is complete.
            const qsizetype end = answer.indexOf("\r\n\r\n");
            if (end >= 0) {
                // Lower-casing a copy makes the header search independent of case and leaves the
                // body in answer untouched.
                const QByteArray head = answer.left(end).toLower();
                const qsizetype at = head.indexOf("content-length:");
                if (at >= 0) {
                    const qsizetype eol = head.indexOf('\n', at);
                    // 15 is the length of "content-length:". With "content-length: 5\r\n" at 0 the
                    // line end is at 18, so three characters are taken, and trimming the blank and
                    // "\r" leaves 5. As the last header it has no line end inside head, and -1
                    // takes the rest.
                    const qsizetype length = head.mid(at + 15, eol < 0 ? -1 : eol - at - 15).trimmed().toLongLong();
                    // The 4 covers the blank line after the head: with end at 40 and a length of
                    // 5, the answer is complete at 49 bytes.
                    if (answer.size() >= end + 4 + length)
                        break;
                }
            }
        }
        ::close(fd);
        return answer;
    });
    // Waiting on the future without processing events would block the thread the server lives on,
    // and the client would run into its timeout. The 2 ms wait keeps the loop from spinning.
    while (client.wait_for(std::chrono::milliseconds(2)) != std::future_status::ready)
        QCoreApplication::processEvents();
    return client.get();
}

// The target goes into the request line unchanged, so a caller must encode blanks itself.
// "Connection: close" lets the reading end even if no length is announced.
QByteArray get(quint16 port, const QByteArray &target)
{
    return rawRequest(port, "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
}

// The code follows the nine characters of "HTTP/1.1 ". An empty answer gives 0, which matches no
// status expected here.
int status(const QByteArray &answer)
{
    // "HTTP/1.1 200 OK"
    return answer.mid(9, 3).toInt();
}

// The first header of that name wins, compared without regard to case. Cutting at the first colon
// keeps later ones in the value, and trimming removes the "\r" that splitting at '\n' leaves.
QByteArray header(const QByteArray &answer, const QByteArray &name)
{
    const QList<QByteArray> lines = answer.left(answer.indexOf("\r\n\r\n")).split('\n');
    for (const QByteArray &line : lines) {
        const int colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().toLower() == name.toLower())
            return line.mid(colon + 1).trimmed();
    }
    return {};
}

// Empty both for an answer with an empty body and for one without the end of a head, such as
// "connect failed".
QByteArray body(const QByteArray &answer)
{
    const int at = answer.indexOf("\r\n\r\n");
    return at < 0 ? QByteArray() : answer.mid(at + 4);
}

// Members are destroyed in reverse order, so the server ends before its temporary folder is
// removed.
class PreviewServerTest : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    QString site;
    PreviewServer server;

    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        // The site lies one level below the temporary folder, which leaves room for files that
        // exist but must not be served.
        site = tmp.path() + "/shop";
        ASSERT_TRUE(QDir().mkpath(site + "/sub"));
        // The word "secret" marks the content outside the site, so a test can search a whole
        // answer for it.
        test::writeBytes(tmp.path() + "/outside.htm", "secret");
        // The bytes \xfc and \xdf are not valid UTF-8 here, so a text conversion would show. The
        // literal is split because the following "e" would otherwise be read as part of the hex
        // escape.
        test::writeBytes(site + "/index.htm", "<html>Gr\xfc\xdf" "e\r\n</html>\r\n");
        test::writeBytes(site + "/sub/inner.htm", "inner");
        // The file exists, so a 404 for it comes from its type and not from a missing file.
        test::writeBytes(site + "/programm.exe", "MZ");
        ASSERT_TRUE(QFile::link(tmp.path() + "/outside.htm", site + "/link.htm"));
        // Counterpart to link.htm: this link stays inside the site and must be served, so refusing
        // all links would fail too.
        ASSERT_TRUE(QFile::link(site + "/index.htm", site + "/same.htm"));
        // A sibling whose name begins with the folder's own.
        test::writeBytes(tmp.path() + "/shop-alt/nebenan.htm", "secret next door");
        // The target's path begins with ".../shop", so a check that compares only the start of the
        // path, without the separator, would let it through.
        ASSERT_TRUE(QFile::link(tmp.path() + "/shop-alt/nebenan.htm", site + "/nebenan.htm"));
        // A relative link is resolved from the folder that holds it, here the site. In
        // "/alt/nebenan.htm" the last part is an ordinary file and only the folder before it is a
        // link.
        ASSERT_TRUE(QFile::link("../shop-alt", site + "/alt"));
        ASSERT_TRUE(server.start(site));
        ASSERT_NE(server.port(), 0);
    }
};

TEST_F(PreviewServerTest, RefusesEverythingOutsideTheFolderAndUnknownTypes)
{
    // The path already starts with a slash, so the targets built from it begin with "//", or with
    // "/%2F" when encoded.
    const QByteArray abs = QDir(tmp.path()).absoluteFilePath("outside.htm").toUtf8();
    // Plain, encoded and linked ways out all get the same 404 as a missing file.
    // "/index.htm%00.txt" would reach index.htm if the name were cut at the zero byte, and
    // "/./index.htm" is refused although it stays inside.
    const QList<QByteArray> targets = {
        "/../outside.htm",
        "/sub/../../outside.htm",
        "/%2e%2e/outside.htm",
        "/%2E%2E/outside.htm",
        "/sub/%2e%2e/%2e%2e/outside.htm",
        "/..%2foutside.htm",
        "/..%2Foutside.htm",
        "/..%5coutside.htm",
        "/" + abs,                       // absolute path after the slash
        "/" + abs.toPercentEncoding(),   // the same, encoded
        "http://127.0.0.1/../outside.htm",
        "/link.htm",                     // symbolic link pointing out
        "/nebenan.htm",                  // ... into "shop-alt" beside "shop"
        "/alt/nebenan.htm",              // ... through a linked folder
        "/../shop-alt/nebenan.htm",
        "/sub",                          // a folder
        "/sub/",                         // no listing
        "/missing.htm",
        "/programm.exe",                 // type not served
        "/index.htm%00.txt",
        "/./index.htm",
    };
    for (const QByteArray &target : targets) {
        const QByteArray answer = get(server.port(), target);
        EXPECT_EQ(status(answer), 404) << target.constData() << "\n" << answer.constData();
        EXPECT_FALSE(answer.contains("secret")) << target.constData();
    }
}

TEST_F(PreviewServerTest, ServesFilesByteIdenticalWithTheirTypes)
{
    // Every byte value once, including zero, CR and LF: a conversion of text or line ends on the
    // way would change the content.
    QByteArray allBytes;
    for (int i = 0; i < 256; ++i)
        allBytes.append(char(i));
    struct Case {
        const char *name;
        QByteArray content;
        const char *type;
    };
    // The type follows the last suffix in any case: "FOTO.JPG" is a JPEG, and "rad-jpg-800.webp"
    // is WebP despite the "jpg" in its name. Binary types carry no charset.
    const Case cases[] = {
        {"seite.html", "<p>\xe4\xf6\xfc\x80</p>\r\n", "text/html; charset=windows-1252"},
        {"data.js", "dataBASE = new Array(\r\n", "application/javascript; charset=windows-1252"},
        {"agb.txt", "AGB \xa7 1\r\n", "text/plain; charset=windows-1252"},
        {"recht.css", "p.fuss { color:#444444 }\r\n", "text/css; charset=windows-1252"},
        {"preise.xls", allBytes, "application/vnd.ms-excel"},
        {"logo.gif", "GIF89a" + allBytes, "image/gif"},
        {"FOTO.JPG", allBytes, "image/jpeg"},
        {"sub/Bild mit Leerzeichen.gif", "GIF89a", "image/gif"},
        {"rad-jpg-800.webp", "RIFF" + allBytes, "image/webp"},
        {"sitemap.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n", "application/xml; charset=utf-8"},
    };
    for (const Case &c : cases)
        test::writeBytes(site + "/" + c.name, c.content);
    for (const Case &c : cases) {
        const QByteArray target = "/" + QByteArray(c.name).replace(" ", "%20");
        const QByteArray answer = get(server.port(), target);
        EXPECT_EQ(status(answer), 200) << c.name;
        EXPECT_EQ(header(answer, "Content-Type"), QByteArray(c.type)) << c.name;
        EXPECT_EQ(body(answer), c.content) << c.name;
    }
    // The frameset page, also as the folder's own address; a link that stays
    // inside the folder is fine.
    const QByteArray index = test::readBytes(site + "/index.htm");
    // All four targets must give the bytes of index.htm, so the query is not part of the file
    // name.
    for (const QByteArray target : {"/index.htm", "/", "/same.htm", "/index.htm?x=1"}) {
        const QByteArray answer = get(server.port(), target);
        EXPECT_EQ(status(answer), 200) << target.constData();
        EXPECT_EQ(body(answer), index) << target.constData();
    }
}

// A site with its own ".htaccess" is served in the code page it names for
// each kind of file, as a host that reads the file would; the rest as ever.
TEST_F(PreviewServerTest, TheSitesHtaccessNamesTheCodePage)
{
    for (const char *f : {"seite.htm", "seite.html", "data.js", "recht.css", "agb.txt"})
        test::writeBytes(site + "/" + f, "x");
    // Directive and suffixes match in any case, but the charset is sent as spelled: "utf-8" stays
    // lower case. Suffixes not listed, comments and other directives leave windows-1252. The name
    // with an open quote and a line end must not reach the header either.
    const struct {
        const char *htaccess;
        const char *file;
        const char *type;
    } cases[] = {
        {"# Die Seiten des Shops sind in UTF-8 geschrieben.\r\nAddCharset UTF-8 .htm .html .js\r\n", "seite.htm",
         "text/html; charset=UTF-8"},
        {"AddCharset UTF-8 .htm .html .js\r\n", "seite.html", "text/html; charset=UTF-8"},
        {"AddCharset UTF-8 .htm .html .js\r\n", "data.js", "application/javascript; charset=UTF-8"},
        {"AddCharset UTF-8 .htm .html .js\r\n", "recht.css", "text/css; charset=windows-1252"},
        {"AddCharset UTF-8 .htm .html .js\r\n", "agb.txt", "text/plain; charset=windows-1252"},
        {"  addcharset   utf-8   .HTM\n", "seite.htm", "text/html; charset=utf-8"},
        {"AddCharset windows-1252 .htm .html .js\r\n", "seite.htm", "text/html; charset=windows-1252"},
        {"# AddCharset UTF-8 .htm\r\n", "seite.htm", "text/html; charset=windows-1252"},
        {"AddCharset \"UTF-8\r\nX: y\" .htm\r\n", "seite.htm", "text/html; charset=windows-1252"},
        {"Require all denied\r\n", "seite.htm", "text/html; charset=windows-1252"},
    };
    for (const auto &c : cases) {
        // The file changes while the same server keeps running, so the expected types hold only if
        // it is read again after the start.
        test::writeBytes(site + "/.htaccess", c.htaccess);
        const QByteArray answer = get(server.port(), QByteArray("/") + c.file);
        EXPECT_EQ(status(answer), 200) << c.htaccess;
        EXPECT_EQ(header(answer, "Content-Type"), QByteArray(c.type)) << c.htaccess << c.file;
    }
    QFile::remove(site + "/.htaccess");
    EXPECT_EQ(header(get(server.port(), "/seite.htm"), "Content-Type"), QByteArray("text/html; charset=windows-1252"));
}

TEST_F(PreviewServerTest, AnswersOnlyRequestsAddressedToItself)
{
    const QByteArray port = QByteArray::number(server.port());
    struct Case {
        QByteArray host;
        bool served;
    };
    // A Host without a port is accepted, but a port given must match: for 40123 the fifth case
    // asks for 401230. The empty entry sends no Host line at all.
    const Case cases[] = {{"127.0.0.1:" + port, true},       {"localhost:" + port, true},
                          {"LOCALHOST", true},                {"shop.example:" + port, false},
                          {"127.0.0.1:" + port + "0", false}, {"", false}};
    for (const Case &c : cases) {
        const QByteArray reply = rawRequest(
            server.port(), "GET /index.htm HTTP/1.1\r\n" + (c.host.isEmpty() ? QByteArray() : "Host: " + c.host + "\r\n")
                               + "Connection: close\r\n\r\n");
        EXPECT_EQ(reply.startsWith("HTTP/1.1 200"), c.served) << c.host.constData() << ": " << reply.left(40).constData();
    }
}

TEST_F(PreviewServerTest, AnswersOnlyGet)
{
    const QByteArray answer = rawRequest(
        server.port(), "POST /index.htm HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(status(answer), 405);
}

TEST_F(PreviewServerTest, ListensOnTheLoopbackAddressOnly)
{
    EXPECT_EQ(server.url(), QUrl(QString("http://127.0.0.1:%1/index.htm").arg(server.port())));
    EXPECT_EQ(status(get(server.port(), "/index.htm")), 200);
    // The connection itself must fail, so the missing Host header plays no part.
    EXPECT_EQ(rawRequest(server.port(), "GET / HTTP/1.0\r\n\r\n", "::1"), QByteArray("connect failed"));
    int others = 0;
    // A server bound to all interfaces would accept on these addresses too. With loopback alone
    // there is nothing to try, and the log says so instead of passing silently.
    for (const QHostAddress &a : QNetworkInterface::allAddresses()) {
        if (a.isLoopback() || a.protocol() != QAbstractSocket::IPv4Protocol)
            continue;
        ++others;
        const QByteArray ip = a.toString().toLatin1();
        EXPECT_EQ(rawRequest(server.port(), "GET / HTTP/1.0\r\n\r\n", ip.constData()), QByteArray("connect failed"))
            << ip.constData();
    }
    if (others == 0)
        GTEST_LOG_(INFO) << "no address besides loopback to try";
}

TEST(PreviewServerStart, RefusesAMissingFolder)
{
    PreviewServer server;
    // After a failed start the server must be left stopped, with an empty address.
    EXPECT_FALSE(server.start("/nonexistent/venalto/site"));
    EXPECT_FALSE(server.isRunning());
    EXPECT_TRUE(server.url().isEmpty());
}

TEST(PreviewServers, OneServerPerFolderKeptForLaterRuns)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(QDir().mkpath(tmp.path() + "/a") && QDir().mkpath(tmp.path() + "/b"));
    test::writeBytes(tmp.path() + "/a/index.htm", "A");
    test::writeBytes(tmp.path() + "/b/index.htm", "B");

    PreviewServers servers;
    const QUrl a = servers.urlFor(tmp.path() + "/a");
    // Another spelling of the same folder must lead to the same server, not start a second one.
    const QUrl again = servers.urlFor(tmp.path() + "/b/../a/");
    const QUrl b = servers.urlFor(tmp.path() + "/b", "warenkorb.htm");
    ASSERT_FALSE(a.isEmpty());
    EXPECT_EQ(a.host(), "127.0.0.1");
    EXPECT_EQ(a.path(), "/index.htm");
    EXPECT_EQ(again, a);
    EXPECT_NE(b.port(), a.port());
    EXPECT_EQ(b.path(), "/warenkorb.htm");
    // A later run empties the folder (it goes and is made again) and writes
    // it anew: the same server shows the new files.
    ASSERT_TRUE(QDir(tmp.path() + "/a").removeRecursively());
    ASSERT_TRUE(QDir().mkpath(tmp.path() + "/a"));
    test::writeBytes(tmp.path() + "/a/index.htm", "A2");
    // The equal address includes the port, so replacing the folder neither ends the server nor
    // starts another.
    EXPECT_EQ(servers.urlFor(tmp.path() + "/a"), a);
    EXPECT_EQ(body(get(quint16(a.port()), "/index.htm")), QByteArray("A2"));

    EXPECT_TRUE(servers.urlFor(tmp.path() + "/missing").isEmpty());
}

// Each owner stops its own servers: the window's outlive a headless run's.
TEST(PreviewServers, EndingOneOwnerLeavesAnothersServing)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(QDir().mkpath(tmp.path() + "/a"));
    test::writeBytes(tmp.path() + "/a/index.htm", "A");
    PreviewServers kept;
    const QUrl a = kept.urlFor(tmp.path() + "/a");
    ASSERT_FALSE(a.isEmpty());
    // Declared outside the block because the port is tried after its owner is gone.
    quint16 endedPort = 0;
    {
        PreviewServers ended;
        const QUrl other = ended.urlFor(tmp.path() + "/a");
        ASSERT_FALSE(other.isEmpty());
        // Two owners share nothing, even for the same folder: each has a server on its own port.
        EXPECT_NE(other.port(), a.port());
        endedPort = quint16(other.port());
        EXPECT_EQ(ended.count(), 1);
    }
    EXPECT_EQ(kept.count(), 1);
    EXPECT_EQ(body(get(quint16(a.port()), "/index.htm")), QByteArray("A"));
    // With the owner destroyed, the connection fails and body() finds no head in the result, hence
    // empty.
    EXPECT_TRUE(body(get(endedPort, "/index.htm")).isEmpty());
}

} // namespace
