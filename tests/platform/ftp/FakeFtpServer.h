#pragma once
// A loopback FTP server whose side of the conversation each test writes as
// a script. It runs on its own thread; every line the client sends is
// recorded, so a test can compare the exact command sequence afterwards; a
// command the script did not expect fails the test.
#include "platform/ftp/FtpEndpoint.h"

#include <QByteArray>
#include <QList>
#include <functional>
#include <mutex>
#include <thread>

namespace venalto::test {

class FakeFtpSession {
public:
    // Sends text + CR LF.
    void say(const QByteArray &line);
    // Sends the bytes as they are.
    void sendRaw(const QByteArray &bytes);
    // The next line the client sends, without its line end; empty when the
    // client closed the connection or sent nothing for a few seconds.
    QByteArray command();
    // Reads a command and answers it; false (and a recorded mismatch) when
    // the command is not the expected one.
    bool expect(const QByteArray &command, const QByteArray &reply);
    // Greeting, USER, PASS and TYPE I answered as a willing server does.
    void login(const QByteArray &user = "kunde", const QByteArray &password = "geheim");
    // Opens a data listener on 127.0.0.1 and returns its port.
    unsigned short listenData(int receiveBuffer = 0);
    // The "227 ..." reply for the listener; address as given, port as opened.
    QByteArray passiveReply(const char *address = "127,0,0,1");
    // Accepts one data connection and reads it to its end.
    QByteArray receiveData();
    // Accepts one data connection, sends bytes down it and closes it.
    void sendData(const QByteArray &bytes);
    // Accepts one data connection and holds it without reading.
    void acceptDataAndHold();
    // Reads from the held data connection until atLeast bytes came or it
    // ended (-1: to its end).
    QByteArray readHeldData(qsizetype atLeast = -1);
    void closeData();
    void closeControl();
    // True when the client closes the control connection without sending
    // anything more.
    bool closedByClient();
    // Records a mismatch unless closedByClient().
    void expectClosed();

private:
    friend class FakeFtpServer;
    class FakeFtpServer *m_server = nullptr;
    int m_control = -1;
    int m_listener = -1;
    int m_data = -1;
    QByteArray m_in;
};

class FakeFtpServer {
public:
    using Script = std::function<void(FakeFtpSession &)>;
    // Listens on 127.0.0.1 at a free port and plays script for the first
    // client that connects.
    explicit FakeFtpServer(Script script);
    ~FakeFtpServer();
    unsigned short port() const { return m_port; }
    // Waits for the script to end.
    void join();

    QList<QByteArray> commands() const;
    QList<QByteArray> received() const; // the bytes of every data connection
    QList<QByteArray> mismatches() const;

private:
    friend class FakeFtpSession;
    void record(QList<QByteArray> &list, const QByteArray &item);

    Script m_script;
    int m_listener = -1;
    unsigned short m_port = 0;
    std::thread m_thread;
    mutable std::mutex m_mutex;
    QList<QByteArray> m_commands, m_received, m_mismatches;
};

// Takes connections on 127.0.0.1 (the system's backlog does) and never says
// a word: a server that holds its client for as long as it waits.
class SilentServer {
public:
    SilentServer();
    ~SilentServer();
    SilentServer(const SilentServer &) = delete;
    SilentServer &operator=(const SilentServer &) = delete;
    unsigned short port() const { return m_port; }

private:
    int m_listener = -1;
    unsigned short m_port = 0;
};

// One file through the data connection as a willing server takes it.
void acceptStore(FakeFtpSession &s, const QByteArray &name, const char *pasvAddress = "127,0,0,1");

// Where an upload reaches a loopback server on port, with limits no test waits for.
inline FtpEndpoint loopback(unsigned short port)
{
    return FtpEndpoint{std::nullopt, port, FtpLimits{10000, 10000, 10000}};
}

} // namespace venalto::test
