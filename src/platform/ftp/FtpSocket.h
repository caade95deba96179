#pragma once
// The byte streams of an FTP session. Control and data connections both go
// through Socket, so that a TLS stream can later wrap or replace the plain
// TCP one without touching the protocol code.
#include "platform/Cancel.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QString>
#include <memory>
#include <vector>

#include <sys/socket.h>

namespace venalto::ftp {

// Cancelled: the job's CancelToken woke the wait.
enum class IoStatus { Ok, TimedOut, Closed, Failed, Cancelled };

// A resolved peer: IPv4 or IPv6 address and port.
class SocketAddress {
public:
    SocketAddress() = default;
    SocketAddress(const sockaddr *addr, socklen_t length);
    const sockaddr *raw() const { return reinterpret_cast<const sockaddr *>(&m_storage); }
    socklen_t length() const { return m_length; }
    bool isValid() const { return m_length > 0; }
    unsigned short port() const;
    SocketAddress withPort(unsigned short port) const;
    QString host() const; // numeric form, without the port

private:
    sockaddr_storage m_storage{};
    socklen_t m_length = 0;
};

class Socket {
public:
    virtual ~Socket() = default;
    // Sends every byte; TimedOut when the peer takes none for stallMs.
    virtual IoStatus sendAll(const char *data, qint64 size, int stallMs) = 0;
    // Reads what is there, at most max bytes, waiting until the deadline for
    // the first one. Closed (with *got == 0) at the end of the stream.
    virtual IoStatus receive(char *buffer, qint64 max, qint64 *got, QDeadlineTimer deadline) = 0;
    virtual void close() = 0;
    virtual SocketAddress peer() const = 0;
    // The operating system's handle, for a TLS session laid over the stream;
    // -1 when there is none.
    virtual int descriptor() const { return -1; }
    // What ends the socket's waits early; null for none.
    virtual const CancelToken *cancelToken() const { return nullptr; }
};

// Milliseconds left until deadline for poll(): -1 for forever, never below 0.
int remainingMs(const QDeadlineTimer &deadline);
inline constexpr int kWaitCancelled = -2;
// Waits for events on fd; 0 on expiry, -1 on failure, kWaitCancelled when
// cancel (may be null) was cancelled first, else the revents.
int waitFor(int fd, short events, int timeoutMs, const CancelToken *cancel = nullptr);
// What a waitFor result of 0 or below means for a socket call.
IoStatus waitStatus(int waitResult);

// Numeric addresses are taken as they are, names are looked up. An empty
// list when the host cannot be found.
std::vector<SocketAddress> resolveHost(const QString &host, unsigned short port);

// Opens a TCP connection within timeoutMs; nullptr with *status set when it
// cannot. Every wait of the socket also ends on cancel.
std::unique_ptr<Socket> connectTcp(const SocketAddress &address, int timeoutMs, IoStatus *status,
                                   const CancelToken *cancel = nullptr);

} // namespace venalto::ftp
