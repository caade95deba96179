// The preview server over 20,000 requests from clients that keep their
// connection for many requests, ask for it to be closed, speak HTTP/1.0, or
// drop it halfway through a request. Goal: memory stays flat, the resident
// size after the last request within 1 MiB of what it was after the first
// 1,000, and no connection left open.
#include "platform/http/PreviewServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <vector>

using namespace venalto;

namespace {

// Runs the preview server and its clients in one process and compares the resident memory after a
// warm-up with that after the remaining requests. site() writes the files to serve, and serve()
// starts kClients threads in clientRun while the calling thread turns the event loop that the
// server needs. The clients speak HTTP over plain blocking sockets, which lets them break off a
// request or insist that the server closes. As they share the process, their memory is in the
// figures too, and the warm-up lets it settle first.
constexpr int kRequests = 20000;
constexpr int kWarmUp = 1000;
constexpr int kClients = 4;

QString site()
{
    static QTemporaryDir dir;
    // dir is static, so the lambda needs no capture, and the files are written on the first call
    // only. The pages grow from 2,097 bytes for 1.htm to 4,910 for 30.htm.
    static const bool written = [] {
        auto write = [](const QString &name, const QByteArray &bytes) {
            QFile f(dir.filePath(name));
            if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) {
                std::fputs("cannot write the site\n", stderr);
                std::exit(1);
            }
        };
        for (int i = 1; i <= 30; ++i)
            write(QStringLiteral("%1.htm").arg(i), QByteArray(2000 + 97 * i, 'x'));
        write(QStringLiteral("index.htm"), "<html><frameset></frameset></html>");
        write(QStringLiteral("bild.jpg"), QByteArray(200 * 1024, '\xff'));
        return true;
    }();
    (void)written;
    return dir.path();
}

qint64 residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // From a line such as "VmRSS:   5120 kB" the six characters of the label are dropped, the rest
    // is trimmed and cut at the blank, which leaves 5120.
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    return -1;
}

int connectTo(quint16 port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // If socket failed, fd is -1 and connect fails as well, so this check covers both.
    if (::connect(fd, reinterpret_cast<sockaddr *>(&sa), sizeof sa) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

void sendAll(int fd, const QByteArray &bytes)
{
    qsizetype done = 0;
    // send may take only part of the bytes, so the rest is offered again. MSG_NOSIGNAL keeps a
    // connection closed by the server from ending the process with SIGPIPE. An error is not
    // reported here; the caller notices it when no response comes.
    while (done < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.constData() + done, size_t(bytes.size() - done), MSG_NOSIGNAL);
        if (n <= 0)
            return;
        done += n;
    }
}

// Reads one response by its Content-Length; false when none came.
bool readResponse(int fd, QByteArray &in)
{
    for (;;) {
        const qsizetype end = in.indexOf("\r\n\r\n");
        if (end >= 0) {
            // The label is 16 characters long, and the number runs from there to the next carriage
            // return. A match behind the head belongs to the body and does not count; without the
            // header the length is 0.
            const qsizetype at = in.indexOf("Content-Length: ");
            const qsizetype length = at >= 0 && at < end ? in.mid(at + 16, in.indexOf('\r', at) - at - 16).toLongLong() : 0;
            // With the head ending at 150 and a length of 2,097, the response takes 150 + 4 +
            // 2,097 = 2,251 bytes. Bytes beyond it stay in the buffer for the next call on this
            // connection.
            if (in.size() >= end + 4 + length) {
                in.remove(0, end + 4 + length);
                return true;
            }
        }
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 10000) <= 0)
            return false;
        char buf[65536];
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0)
            return false;
        in.append(buf, n);
    }
}

// Waits for the server to close; false when it does not within 10 s.
bool serverCloses(int fd)
{
    pollfd p{fd, POLLIN, 0};
    char buf[4096];
    while (::poll(&p, 1, 10000) > 0) {
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        // An orderly end (0) and an error such as a reset (-1) both count as closed; bytes that
        // still arrive are thrown away.
        if (n <= 0)
            return true;
    }
    return false;
}

QByteArray request(int n, const QByteArray &extra = {}, const char *version = "HTTP/1.1")
{
    // n = 20 asks for the picture, n = 21 for a page that site() does not write, and n = 22 for
    // /23.htm. readResponse does not look at the status, so an answer for the absent page counts
    // as well.
    const QByteArray target = n % 10 == 0 ? "/bild.jpg" : n % 10 == 1 ? "/fehlt.htm" : "/" + QByteArray::number(n % 30 + 1) + ".htm";
    // extra must bring its own line end, as the last \r\n here is the empty line that closes the
    // head.
    return "GET " + target + ' ' + version + "\r\nHost: 127.0.0.1\r\nUser-Agent: bench\r\n" + extra + "\r\n";
}

// count requests in four ways by turns; false on any failure.
bool clientRun(quint16 port, int count, int seed, std::atomic<int> &done)
{
    int n = seed;
    while (count > 0) {
        const int fd = connectTo(port);
        if (fd < 0)
            return false;
        // The buffer belongs to one connection, so nothing left over can be taken for an answer on
        // the next.
        QByteArray in;
        bool ok = true;
        switch (n % 4) {
        case 0: // one connection, many requests
            for (int i = 0; i < 50 && count > 0 && ok; ++i, --count, ++n) {
                sendAll(fd, request(n));
                ok = readResponse(fd, in);
                ++done;
            }
            break;
        case 1:
            sendAll(fd, request(n, "Connection: close\r\n"));
            ok = readResponse(fd, in) && serverCloses(fd);
            --count, ++n, ++done;
            break;
        case 2:
            sendAll(fd, request(n, {}, "HTTP/1.0"));
            ok = readResponse(fd, in) && serverCloses(fd);
            --count, ++n, ++done;
            break;
        default: { // gone halfway, with a reset
            // For n = 3 the 20 bytes end just behind "GET /4.htm HTTP/1.1" and its carriage
            // return, so the server never gets a whole head. Linger with a time of 0 makes close
            // send a reset. No answer is awaited, but the request is counted.
            sendAll(fd, request(n).left(20));
            const linger hard{1, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
            --count, ++n, ++done;
            break;
        }
        }
        ::close(fd);
        if (!ok)
            return false;
    }
    return true;
}

// Serves on this thread while kClients threads send count requests.
bool serve(PreviewServer &server, int count, int seed)
{
    std::atomic<int> done{0};
    std::vector<std::future<bool>> clients;
    // The division is whole, so count should be a multiple of kClients: the warm-up gives each
    // thread 250 requests, the main run 4,750.
    for (int c = 0; c < kClients; ++c)
        clients.push_back(std::async(std::launch::async, clientRun, server.port(), count / kClients, seed + c, std::ref(done)));
    bool ok = true;
    for (auto &c : clients) {
        // The clients wait for answers that only this thread's event loop can produce. Blocking in
        // get() here would stall both sides until the clients' 10 s limit.
        while (c.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // get() stands first so that each result is collected even after an earlier client failed.
        ok = c.get() && ok;
    }
    // Closed connections go on the next turns of the loop.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 200)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return ok;
}

void BM_PreviewMemoryOver20000Requests(benchmark::State &state)
{
    for (auto _ : state) {
        PreviewServer server;
        if (!server.start(site())) {
            state.SkipWithError("the server did not start");
            return;
        }
        if (!serve(server, kWarmUp, 0)) {
            state.SkipWithError("a request of the warm-up failed");
            return;
        }
        const qint64 before = residentKiB();
        QElapsedTimer t;
        t.start();
        const bool ok = serve(server, kRequests - kWarmUp, 1);
        // This includes the 200 ms that serve() spends settling, and so does the rate below.
        const double seconds = double(t.nsecsElapsed()) / 1e9;
        const qint64 after = residentKiB();
        if (!ok)
            state.SkipWithError("a request failed");
        state.counters["rss_after_warmup_kib"] = double(before);
        state.counters["rss_after_20000_kib"] = double(after);
        state.counters["growth_kib"] = double(after - before);
        state.counters["open_connections"] = server.connectionCount();
        state.counters["requests_per_s"] = double(kRequests - kWarmUp) / seconds;
        // Growth beyond the goal is only printed; the counters are still reported.
        if (after - before > 1024)
            std::fprintf(stderr, "memory grew by %lld KiB (goal: at most 1024)\n", static_cast<long long>(after - before));
    }
}

BENCHMARK(BM_PreviewMemoryOver20000Requests)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
