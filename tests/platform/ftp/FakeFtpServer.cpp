/*
 * Plays a scripted FTP server on loopback sockets for client tests. The FakeFtpServer constructor
 * opens the listener and starts one thread, which accepts a single control connection and hands it
 * to the test's script as a FakeFtpSession. The script answers commands there and opens a data
 * listener whose port it names in a reply before it takes the data connection. Commands, received
 * bytes and mismatches go through record() into lists shared with the test thread under one mutex.
 * A test calls join() before it compares them; the destructor turns mismatches into test failures.
 */
#include "FakeFtpServer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace venalto::test {

namespace {
// Longest single wait in milliseconds for a connection or for more bytes. It starts anew with each
// read, so a slow but steady client can take longer in total.
constexpr int kWaitMs = 5000;

int listenLoopback(unsigned short *port, int receiveBuffer = 0)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw std::runtime_error("socket");
    // Set before listen(), so that accepted connections start with this buffer size; 0 leaves the
    // system's default.
    if (receiveBuffer > 0)
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    // Port 0 from the zeroed address lets the kernel choose a free port; getsockname() then reads
    // the chosen one back into a.
    if (::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) < 0 || ::listen(fd, 4) < 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len) < 0)
        throw std::runtime_error("listen");
    *port = ntohs(a.sin_port);
    return fd;
}

// poll() also reports a closed or broken connection as ready, so true means that the next recv()
// will not block, not that there is data.
bool readable(int fd, int ms)
{
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, ms) > 0;
}

int acceptOne(int listener)
{
    if (listener < 0 || !readable(listener, kWaitMs))
        return -1;
    return ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
}

void closeFd(int &fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}
} // namespace

void FakeFtpSession::sendRaw(const QByteArray &bytes)
{
    qsizetype done = 0;
    // send() may take only part of the bytes, so the loop goes on from done. MSG_NOSIGNAL turns a
    // write to a closed peer into an error return instead of a SIGPIPE that would end the test
    // process.
    while (m_control >= 0 && done < bytes.size()) {
        const ssize_t n =
            ::send(m_control, bytes.constData() + done, size_t(bytes.size() - done), MSG_NOSIGNAL);
        if (n <= 0)
            return;
        done += n;
    }
}

void FakeFtpSession::say(const QByteArray &line)
{
    sendRaw(line + "\r\n");
}

QByteArray FakeFtpSession::command()
{
    for (;;) {
        const qsizetype end = m_in.indexOf("\r\n");
        if (end >= 0) {
            QByteArray line = m_in.left(end);
            // What follows the line end stays in m_in for the next call, since one recv() can
            // bring several commands or half of one.
            m_in.remove(0, end + 2);
            m_server->record(m_server->m_commands, line);
            return line;
        }
        if (m_control < 0 || !readable(m_control, kWaitMs))
            return {};
        char buf[4096];
        const ssize_t n = ::recv(m_control, buf, sizeof buf, 0);
        if (n <= 0)
            return {};
        m_in.append(buf, n);
    }
}

bool FakeFtpSession::expect(const QByteArray &wanted, const QByteArray &reply)
{
    const QByteArray got = command();
    if (got != wanted) {
        m_server->record(m_server->m_mismatches, "wanted \"" + wanted + "\", got \"" + got + "\"");
        return false;
    }
    // A null reply leaves the command unanswered; an empty one that is not null would send a bare
    // line end.
    if (!reply.isNull())
        say(reply);
    return true;
}

void FakeFtpSession::login(const QByteArray &user, const QByteArray &password)
{
    say("220 Willkommen");
    expect("USER " + user, "331 Passwort bitte");
    expect("PASS " + password, "230 Angemeldet");
    expect("TYPE I", "200 Typ I");
}

unsigned short FakeFtpSession::listenData(int receiveBuffer)
{
    closeFd(m_listener);
    unsigned short port = 0;
    m_listener = listenLoopback(&port, receiveBuffer);
    return port;
}

QByteArray FakeFtpSession::passiveReply(const char *address)
{
    const unsigned short port = listenData();
    // The port travels as two decimal bytes: 50000 becomes 195,80, as 195 * 256 + 80 = 50000.
    return "227 Entering Passive Mode (" + QByteArray(address) + ',' +
           QByteArray::number(port / 256) + ',' + QByteArray::number(port % 256) + ").";
}

QByteArray FakeFtpSession::receiveData()
{
    closeFd(m_data);
    m_data = acceptOne(m_listener);
    QByteArray bytes;
    while (m_data >= 0 && readable(m_data, kWaitMs)) {
        char buf[65536];
        const ssize_t n = ::recv(m_data, buf, sizeof buf, 0);
        if (n <= 0)
            break;
        bytes.append(buf, n);
    }
    closeFd(m_data);
    closeFd(m_listener);
    // Recorded even when no connection came, so a transfer that failed shows as an empty entry.
    m_server->record(m_server->m_received, bytes);
    return bytes;
}

void FakeFtpSession::sendData(const QByteArray &bytes)
{
    closeFd(m_data);
    m_data = acceptOne(m_listener);
    qsizetype done = 0;
    while (m_data >= 0 && done < bytes.size()) {
        const ssize_t n =
            ::send(m_data, bytes.constData() + done, size_t(bytes.size() - done), MSG_NOSIGNAL);
        if (n <= 0)
            break;
        done += n;
    }
    closeFd(m_data);
    closeFd(m_listener);
}

void FakeFtpSession::acceptDataAndHold()
{
    closeFd(m_data);
    m_data = acceptOne(m_listener);
}

QByteArray FakeFtpSession::readHeldData(qsizetype atLeast)
{
    QByteArray bytes;
    while (m_data >= 0 && (atLeast < 0 || bytes.size() < atLeast) && readable(m_data, kWaitMs)) {
        char buf[65536];
        const ssize_t n = ::recv(m_data, buf, sizeof buf, 0);
        if (n <= 0)
            break;
        bytes.append(buf, n);
    }
    return bytes;
}

void FakeFtpSession::closeData()
{
    closeFd(m_data);
    closeFd(m_listener);
}

void FakeFtpSession::closeControl()
{
    closeFd(m_control);
}

bool FakeFtpSession::closedByClient()
{
    if (m_control < 0 || !m_in.isEmpty())
        return false;
    if (!readable(m_control, kWaitMs))
        return false;
    char c;
    const ssize_t n = ::recv(m_control, &c, 1, 0);
    // Closing with our bytes still unread makes the kernel send a reset.
    return n == 0 || (n < 0 && errno == ECONNRESET);
}

void FakeFtpSession::expectClosed()
{
    if (!closedByClient())
        m_server->record(m_server->m_mismatches, "control connection not closed by the client");
}

SilentServer::SilentServer()
{
    m_listener = listenLoopback(&m_port);
}

SilentServer::~SilentServer()
{
    closeFd(m_listener);
}

FakeFtpServer::FakeFtpServer(Script script) : m_script(std::move(script))
{
    // Listening before the thread starts means port() is valid as soon as the constructor returns,
    // and a client can connect before acceptOne() runs.
    m_listener = listenLoopback(&m_port);
    m_thread = std::thread([this] {
        FakeFtpSession session;
        session.m_server = this;
        session.m_control = acceptOne(m_listener);
        // Replies go out at once, not held back behind an unanswered
        // segment: the tests mean the order in which the server speaks.
        const int one = 1;
        if (session.m_control >= 0)
            ::setsockopt(session.m_control, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        if (session.m_control >= 0)
            m_script(session);
        closeFd(session.m_data);
        closeFd(session.m_listener);
        closeFd(session.m_control);
    });
}

FakeFtpServer::~FakeFtpServer()
{
    // The thread uses this object's members, so it has to end before they go; after that the
    // mismatches can be read without the lock.
    join();
    closeFd(m_listener);
    // A script that saw something else than it expected fails its test.
    for (const QByteArray &m : m_mismatches)
        ADD_FAILURE() << "scripted FTP server: " << m.toStdString();
}

void FakeFtpServer::join()
{
    if (m_thread.joinable())
        m_thread.join();
}

void FakeFtpServer::record(QList<QByteArray> &list, const QByteArray &item)
{
    std::lock_guard lock(m_mutex);
    list << item;
}

QList<QByteArray> FakeFtpServer::commands() const
{
    std::lock_guard lock(m_mutex);
    return m_commands;
}

QList<QByteArray> FakeFtpServer::received() const
{
    std::lock_guard lock(m_mutex);
    return m_received;
}

QList<QByteArray> FakeFtpServer::mismatches() const
{
    std::lock_guard lock(m_mutex);
    return m_mismatches;
}

void acceptStore(FakeFtpSession &s, const QByteArray &name, const char *pasvAddress)
{
    // passiveReply() runs before expect() reads the command, so the data listener is open before
    // the client learns its port.
    s.expect("PASV", s.passiveReply(pasvAddress));
    s.expect("STOR " + name, "150 Ok to send data.");
    s.receiveData();
    s.say("226 Transfer complete.");
}

} // namespace venalto::test
