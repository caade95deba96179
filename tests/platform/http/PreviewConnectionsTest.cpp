// The preview server's connections: when they end, how many stay open, and
// how requests follow each other on one of them. The server lives on the test
// thread; the clients talk from another one while its events are processed.
#include "platform/http/PreviewServer.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <utility>

using namespace venalto;

namespace {

// A plain TCP client on 127.0.0.1, used from the client thread.
class Client {
public:
    explicit Client(quint16 port)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(port);
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(m_fd, reinterpret_cast<sockaddr *>(&sa), sizeof sa) != 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~Client() { close(); }
    Client(const Client &) = delete;
    Client &operator=(const Client &) = delete;

    bool connected() const { return m_fd >= 0; }
    void send(const QByteArray &bytes) { ::send(m_fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL); }
    void close()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

    // One whole response (head and the body its Content-Length announces);
    // empty when none came within ms.
    QByteArray response(int ms = 5000)
    {
        for (;;) {
            const qsizetype end = m_in.indexOf("\r\n\r\n");
            if (end >= 0) {
                const qsizetype length = contentLength(m_in.left(end));
                if (m_in.size() >= end + 4 + length) {
                    const QByteArray one = m_in.left(end + 4 + length);
                    m_in.remove(0, one.size());
                    return one;
                }
            }
            if (!receive(ms))
                return {};
        }
    }

    // Everything that came within ms, as it came.
    QByteArray everything(int ms)
    {
        closedWithin(ms);
        return std::exchange(m_in, {});
    }

    // True when the server closes the connection within ms; what it sends
    // before is kept for response().
    bool closedWithin(int ms)
    {
        QElapsedTimer t;
        t.start();
        while (!m_eof) {
            const int left = ms - int(t.elapsed());
            if (left <= 0 || !receive(left))
                return m_eof;
        }
        return true;
    }

private:
    static qsizetype contentLength(const QByteArray &head)
    {
        for (const QByteArray &line : head.split('\n')) {
            const qsizetype colon = line.indexOf(':');
            if (colon > 0 && line.left(colon).trimmed().toLower() == "content-length")
                return line.mid(colon + 1).trimmed().toLongLong();
        }
        return 0;
    }

    // Waits up to ms for bytes; false on expiry or at the end of the stream.
    bool receive(int ms)
    {
        if (m_fd < 0 || m_eof)
            return false;
        pollfd p{m_fd, POLLIN, 0};
        if (::poll(&p, 1, ms) <= 0)
            return false;
        char buf[65536];
        const ssize_t n = ::recv(m_fd, buf, sizeof buf, 0);
        if (n <= 0) {
            m_eof = true;
            return false;
        }
        m_in.append(buf, n);
        return true;
    }

    int m_fd = -1;
    bool m_eof = false;
    QByteArray m_in;
};

// Runs f on another thread and processes this thread's events until it
// ends; watch is called between events.
template <typename F>
auto whileServing(F f, const std::function<void()> &watch = {})
{
    auto job = std::async(std::launch::async, std::move(f));
    while (job.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) {
        QCoreApplication::processEvents();
        if (watch)
            watch();
    }
    return job.get();
}

// Lets the server settle: closed connections counted off.
void serveFor(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

int status(const QByteArray &response)
{
    return response.mid(9, 3).toInt();
}

bool saysClose(const QByteArray &response)
{
    return response.left(response.indexOf("\r\n\r\n") + 2).contains("\r\nConnection: close\r\n");
}

QByteArray body(const QByteArray &response)
{
    return response.mid(response.indexOf("\r\n\r\n") + 4);
}

QByteArray get(const QByteArray &target, const QByteArray &extra = {}, const char *version = "HTTP/1.1")
{
    return "GET " + target + ' ' + version + "\r\nHost: 127.0.0.1\r\n" + extra + "\r\n";
}

class PreviewConnections : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    PreviewServer server;

    void start(const PreviewLimits &limits)
    {
        test::writeBytes(tmp.path() + "/index.htm", "<html>index</html>");
        test::writeBytes(tmp.path() + "/a.htm", "A");
        test::writeBytes(tmp.path() + "/b.htm", "BB");
        ASSERT_TRUE(server.start(tmp.path(), limits));
    }
};

TEST_F(PreviewConnections, EndsWhenTheClientAsksOrItsProtocolWantsIt)
{
    start({});
    const struct {
        const char *what;
        QByteArray request;
        bool closed;
    } cases[] = {
        {"HTTP/1.1 keeps the connection", get("/a.htm"), false},
        {"Connection: close", get("/a.htm", "Connection: close\r\n"), true},
        {"close among other tokens, any case", get("/a.htm", "Connection: Keep-Alive, CLOSE\r\n"), true},
        {"HTTP/1.0 ends after one answer", get("/a.htm", {}, "HTTP/1.0"), true},
        {"HTTP/1.0 with keep-alive", get("/a.htm", "Connection: keep-alive\r\n", "HTTP/1.0"), false},
        {"a refused request is answered the same way", get("/fehlt.htm", "Connection: close\r\n"), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const auto [response, closed] = whileServing([&] {
            Client client(server.port());
            client.send(c.request);
            const QByteArray r = client.response();
            return std::pair{r, client.closedWithin(500)};
        });
        EXPECT_FALSE(response.isEmpty());
        EXPECT_EQ(closed, c.closed);
        EXPECT_EQ(saysClose(response), c.closed) << response.constData();
    }
}

TEST_F(PreviewConnections, AnswersRequestsOnOneConnectionInOrder)
{
    start({});
    // Sent at once: the answers come in the order of the requests; a small
    // body is passed over, and stray line ends between requests are allowed.
    const QList<QByteArray> responses = whileServing([&] {
        Client client(server.port());
        client.send(get("/a.htm") + get("/fehlt.htm")
                    + "POST /a.htm HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 5\r\n\r\nx=1&y"
                    + "\r\n" + get("/b.htm") + get("/", "Connection: close\r\n"));
        QList<QByteArray> out;
        for (int i = 0; i < 5; ++i)
            out << client.response();
        out << (client.closedWithin(2000) ? "closed" : "open");
        return out;
    });
    ASSERT_EQ(responses.size(), 6);
    EXPECT_EQ(status(responses[0]), 200);
    EXPECT_EQ(body(responses[0]), "A");
    EXPECT_EQ(status(responses[1]), 404);
    EXPECT_EQ(status(responses[2]), 405);
    EXPECT_EQ(body(responses[3]), "BB");
    EXPECT_EQ(body(responses[4]), "<html>index</html>");
    EXPECT_EQ(responses[5], "closed");

    // The answer to HEAD has no body, or the next answer would be misread.
    const QByteArray bytes = whileServing([&] {
        Client client(server.port());
        client.send("HEAD /a.htm HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n" + get("/b.htm", "Connection: close\r\n"));
        return client.everything(2000);
    });
    const qsizetype second = bytes.indexOf("HTTP/1.1 200 OK\r\n");
    ASSERT_GT(second, 0) << bytes.constData();
    EXPECT_EQ(status(bytes), 405);
    EXPECT_TRUE(bytes.left(second).endsWith("\r\n\r\n")) << bytes.constData();
    EXPECT_TRUE(bytes.endsWith("\r\n\r\nBB")) << bytes.constData();
}

TEST_F(PreviewConnections, RequestsItCannotReadEndTheConnection)
{
    PreviewLimits limits;
    limits.maxRequestBytes = 4096;
    start(limits);
    const struct {
        const char *what;
        QByteArray request;
        int status;
    } cases[] = {
        {"headers beyond the limit", "GET /a.htm HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Pad: " + QByteArray(5000, 'x') + "\r\n\r\n", 431},
        {"no line end within the limit", QByteArray(5000, 'G'), 431},
        {"garbled request line", "GET /a.htm\r\nHost: 127.0.0.1\r\n\r\n", 400},
        {"folded header", get("/a.htm", "X-A: 1\r\n  2\r\n"), 400},
        {"two hosts", get("/a.htm", "Host: 127.0.0.1\r\n"), 400},
        {"two different lengths", get("/a.htm", "Content-Length: 1\r\nContent-Length: 2\r\n"), 400},
        {"length not a number", get("/a.htm", "Content-Length: -1\r\n"), 400},
        {"another protocol version", get("/a.htm", {}, "HTTP/2.0"), 505},
        // The end of a chunked or oversized body cannot be found: answered, then closed.
        {"chunked body", "POST /a.htm HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nx=1&y\r\n0\r\n\r\n", 405},
        {"body beyond the limit", "GET /a.htm HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 100000\r\n\r\n", 200},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const auto [response, closed] = whileServing([&] {
            Client client(server.port());
            client.send(c.request);
            const QByteArray r = client.response();
            return std::pair{r, client.closedWithin(2000)};
        });
        EXPECT_EQ(status(response), c.status) << response.constData();
        EXPECT_TRUE(saysClose(response));
        EXPECT_TRUE(closed);
    }
    serveFor(50);
    EXPECT_EQ(server.connectionCount(), 0);
}

TEST_F(PreviewConnections, QuietConnectionsAreClosedAfterTheTimeLimit)
{
    PreviewLimits limits;
    limits.idleMs = 300;
    start(limits);
    const struct {
        const char *what;
        QByteArray sent;
    } cases[] = {
        {"nothing sent", {}},
        {"half a request", "GET /a.htm HTTP/1.1\r\nHost: 127"},
        {"after an answer", get("/a.htm")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const auto [closedEarly, closedLater] = whileServing([&] {
            Client client(server.port());
            client.send(c.sent);
            // Still open at half the limit, closed well after it.
            return std::pair{client.closedWithin(150), client.closedWithin(3000)};
        });
        EXPECT_FALSE(closedEarly);
        EXPECT_TRUE(closedLater);
    }
    // A connection that keeps asking stays open past the limit.
    const bool stayedOpen = whileServing([&] {
        Client client(server.port());
        for (int i = 0; i < 6; ++i) {
            client.send(get("/a.htm"));
            if (status(client.response()) != 200 || client.closedWithin(150))
                return false;
        }
        return true;
    });
    EXPECT_TRUE(stayedOpen);
    serveFor(50);
    EXPECT_EQ(server.connectionCount(), 0);
}

TEST_F(PreviewConnections, ClientsBeyondTheLimitWaitForAPlace)
{
    PreviewLimits limits;
    limits.maxConnections = 3;
    start(limits);
    const auto [waited, answeredAfter] = whileServing([&] {
        std::vector<std::unique_ptr<Client>> held;
        for (int i = 0; i < 3; ++i) {
            held.push_back(std::make_unique<Client>(server.port()));
            held.back()->send(get("/a.htm"));
            held.back()->response(); // served: the connection is taken
        }
        Client late(server.port());
        late.send(get("/b.htm"));
        const bool noAnswerYet = late.response(500).isEmpty();
        held.front()->close();
        return std::pair{noAnswerYet, body(late.response())};
    });
    EXPECT_TRUE(waited) << "the fourth client was served beside three open connections";
    EXPECT_EQ(answeredAfter, "BB");

    // Many clients at once against the limit: the open connections never
    // exceed it, and every client is served in the end.
    int peak = 0;
    const int served = whileServing([&] {
        std::vector<std::future<bool>> clients;
        for (int i = 0; i < 20; ++i)
            clients.push_back(std::async(std::launch::async, [&] {
                Client c(server.port());
                c.send(get("/a.htm", "Connection: close\r\n"));
                return body(c.response(10000)) == "A";
            }));
        int ok = 0;
        for (auto &c : clients)
            ok += c.get() ? 1 : 0;
        return ok;
    }, [&] { peak = std::max(peak, server.connectionCount()); });
    EXPECT_EQ(served, 20);
    EXPECT_EQ(peak, 3);
    serveFor(50);
    EXPECT_EQ(server.connectionCount(), 0);
}

} // namespace
