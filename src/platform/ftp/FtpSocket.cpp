/*
 * Resolves host names, opens TCP connections and moves bytes over them without ever blocking in
 * send or recv. A call tries its work first and goes to waitFor when the system reports that it
 * would block; waitFor polls the socket together with the cancel token's descriptor, and
 * waitStatus turns a failed wait into an IoStatus. Addresses from resolveHost go to connectTcp,
 * which hands the open descriptor to a TcpSocket that owns it from then on.
 */
#include "platform/ftp/FtpSocket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <unistd.h>

namespace venalto::ftp {

// A null, empty or oversized address leaves the length at 0, so isValid() is false and connectTcp
// refuses it.
SocketAddress::SocketAddress(const sockaddr *addr, socklen_t length)
{
    if (addr && length > 0 && size_t(length) <= sizeof(m_storage)) {
        std::memcpy(&m_storage, addr, length);
        m_length = length;
    }
}

unsigned short SocketAddress::port() const
{
    if (m_storage.ss_family == AF_INET)
        return ntohs(reinterpret_cast<const sockaddr_in *>(&m_storage)->sin_port);
    if (m_storage.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6 *>(&m_storage)->sin6_port);
    return 0;
}

// Changes a copy only. An address that is neither IPv4 nor IPv6 comes back as it was.
SocketAddress SocketAddress::withPort(unsigned short port) const
{
    SocketAddress copy = *this;
    if (copy.m_storage.ss_family == AF_INET)
        reinterpret_cast<sockaddr_in *>(&copy.m_storage)->sin_port = htons(port);
    else if (copy.m_storage.ss_family == AF_INET6)
        reinterpret_cast<sockaddr_in6 *>(&copy.m_storage)->sin6_port = htons(port);
    return copy;
}

QString SocketAddress::host() const
{
    char text[INET6_ADDRSTRLEN] = {};
    if (m_storage.ss_family == AF_INET)
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in *>(&m_storage)->sin_addr, text, sizeof text);
    else if (m_storage.ss_family == AF_INET6)
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6 *>(&m_storage)->sin6_addr, text, sizeof text);
    return QString::fromLatin1(text);
}

int remainingMs(const QDeadlineTimer &deadline)
{
    // Has to come first: remainingTime() is -1 for a timer without end, which the clamp below
    // would turn into 0, an immediate expiry.
    if (deadline.isForever())
        return -1;
    const qint64 left = deadline.remainingTime();
    // The cap of 2^30 ms, about twelve days, keeps the cast to int from overflowing.
    return left < 0 ? 0 : int(std::min<qint64>(left, 1 << 30));
}

int waitFor(int fd, short events, int timeoutMs, const CancelToken *cancel)
{
    if (cancel && cancel->isCancelled())
        return kWaitCancelled;
    // Watching the token's descriptor as well lets a cancel wake the poll at once. Without one,
    // only the first entry is passed.
    pollfd p[2] = {{fd, events, 0}, {cancel ? cancel->descriptor() : -1, POLLIN, 0}};
    const nfds_t count = p[1].fd >= 0 ? 2 : 1;
    for (;;) {
        const int n = ::poll(p, count, timeoutMs);
        if (n < 0 && errno == EINTR)
            continue; // the few ms lost here do not matter for these limits
        if (n < 0)
            return -1;
        // Checked before the result, so a cancel wins even when the socket became ready at the
        // same moment.
        if (cancel && cancel->isCancelled())
            return kWaitCancelled;
        // The revents may hold just POLLERR or POLLHUP; callers learn the cause from their next
        // socket call.
        return n == 0 ? 0 : p[0].revents;
    }
}

// Meant for results of 0 or below; a positive one would read as Failed.
IoStatus waitStatus(int r)
{
    return r == kWaitCancelled ? IoStatus::Cancelled : r == 0 ? IoStatus::TimedOut : IoStatus::Failed;
}

namespace {

// Owns the descriptor and closes it at destruction. The cancel token is only borrowed and must
// outlive the socket.
class TcpSocket final : public Socket {
public:
    TcpSocket(int fd, const SocketAddress &peer, const CancelToken *cancel) : m_fd(fd), m_peer(peer), m_cancel(cancel)
    {}
    ~TcpSocket() override { close(); }

    // stallMs limits each pause, not the whole transfer: every wait starts with the full time. If
    // 60000 of 100000 bytes are taken, data moves on by 60000 and the loop goes on with the
    // remaining 40000.
    IoStatus sendAll(const char *data, qint64 size, int stallMs) override
    {
        if (m_fd < 0)
            return IoStatus::Closed;
        while (size > 0) {
            // MSG_NOSIGNAL turns a write to a closed connection into EPIPE instead of a SIGPIPE
            // that would end the process.
            const ssize_t n = ::send(m_fd, data, size_t(size), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0) {
                data += n;
                size -= n;
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                const int r = waitFor(m_fd, POLLOUT, stallMs, m_cancel);
                if (r <= 0)
                    return waitStatus(r);
                continue; // POLLERR/POLLHUP show up in the next send
            }
            return (errno == EPIPE || errno == ECONNRESET) ? IoStatus::Closed : IoStatus::Failed;
        }
        return IoStatus::Ok;
    }

    IoStatus receive(char *buffer, qint64 max, qint64 *got, QDeadlineTimer deadline) override
    {
        *got = 0;
        if (m_fd < 0)
            return IoStatus::Closed;
        for (;;) {
            // Reading before waiting hands over bytes that are already there even when the
            // deadline has passed. max must be above 0, since a read of zero bytes looks like the
            // end of the stream.
            const ssize_t n = ::recv(m_fd, buffer, size_t(max), MSG_DONTWAIT);
            if (n > 0) {
                *got = n;
                return IoStatus::Ok;
            }
            if (n == 0)
                return IoStatus::Closed;
            if (errno == EINTR)
                continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK)
                return errno == ECONNRESET ? IoStatus::Closed : IoStatus::Failed;
            // The deadline is a fixed point in time, so repeated wakeups do not extend the wait.
            const int r = waitFor(m_fd, POLLIN, remainingMs(deadline), m_cancel);
            if (r <= 0)
                return waitStatus(r);
        }
    }

    void close() override
    {
        if (m_fd >= 0) {
            ::close(m_fd);
            // Makes a second close harmless and lets later sends and reads return Closed instead
            // of touching a descriptor number that may be in use again.
            m_fd = -1;
        }
    }

    SocketAddress peer() const override { return m_peer; }
    int descriptor() const override { return m_fd; }
    const CancelToken *cancelToken() const override { return m_cancel; }

private:
    int m_fd;
    SocketAddress m_peer;
    const CancelToken *m_cancel;
};

} // namespace

std::vector<SocketAddress> resolveHost(const QString &host, unsigned short port)
{
    std::vector<SocketAddress> out;
    if (host.isEmpty())
        return out;
    const QByteArray name = host.toUtf8();
    // constData() is read as a C string, so a NUL inside would silently look up a shortened name.
    if (name.contains('\0'))
        return out;
    const QByteArray service = QByteArray::number(port);
    addrinfo hints{};
    // ai_family stays 0: IPv4 and IPv6 alike.
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo *list = nullptr;
    // A dotted address is used as it stands; only names go to the resolver.
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
    int rc = ::getaddrinfo(name.constData(), service.constData(), &hints, &list);
    if (rc != 0) {
        hints.ai_flags = AI_NUMERICSERV;
        rc = ::getaddrinfo(name.constData(), service.constData(), &hints, &list);
    }
    if (rc != 0)
        return out;
    for (addrinfo *a = list; a; a = a->ai_next)
        out.emplace_back(a->ai_addr, a->ai_addrlen);
    ::freeaddrinfo(list);
    // Each entry was copied into its own SocketAddress, so the result outlives the freed list and
    // keeps the resolver's order.
    return out;
}

std::unique_ptr<Socket> connectTcp(const SocketAddress &address, int timeoutMs, IoStatus *status,
                                   const CancelToken *cancel)
{
    *status = IoStatus::Failed;
    if (!address.isValid())
        return nullptr;
    // Non-blocking from the start, so that connect returns at once and waitFor can apply the time
    // limit and the cancel.
    const int fd = ::socket(address.raw()->sa_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, IPPROTO_TCP);
    if (fd < 0)
        return nullptr;
    int rc = ::connect(fd, address.raw(), address.length());
    if (rc < 0 && errno == EINPROGRESS) {
        const int r = waitFor(fd, POLLOUT, timeoutMs, cancel);
        if (r == 0 || r == kWaitCancelled) {
            ::close(fd);
            *status = waitStatus(r);
            return nullptr;
        }
        // Writable only means that the attempt is over. SO_ERROR tells how it ended: 0 for
        // connected, ECONNREFUSED for a refused port, for instance.
        int err = 0;
        socklen_t len = sizeof err;
        if (r < 0 || ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) < 0)
            err = errno ? errno : ECONNREFUSED;
        rc = err == 0 ? 0 : -1;
    }
    if (rc < 0) {
        ::close(fd);
        return nullptr;
    }
    // Commands are single short writes; waiting to merge them only adds delay.
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    *status = IoStatus::Ok;
    return std::make_unique<TcpSocket>(fd, address, cancel);
}

} // namespace venalto::ftp
