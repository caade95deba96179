#pragma once
// Debian's pyftpdlib as a real FTP server for a test: one account on a
// temporary home folder, 127.0.0.1 (or ::1) at a free port, stopped on
// destruction.
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace venalto::test {

class PyFtpServer {
public:
    static inline const QString kUser = QStringLiteral("haendler");
    static inline const QString kPassword = QStringLiteral("Sch\u00f6n#Geheim 1");

    struct Options {
        // Bytes a second the server takes from a data connection; 0: as fast as it can.
        int readLimit = 0;
        // With readLimit: the receive buffer of a data connection, so that a
        // client cannot have much more in flight than the server has taken.
        int receiveWindow = 0;
        // Answers STOR and DELE with success and keeps nothing.
        bool lying = false;
        // Drops the control connection at every n-th STOR it is sent; 0: never.
        int dropEvery = 0;
        // Listens on ::1 instead of 127.0.0.1.
        bool ipv6 = false;
        // The code EPSV is refused with (PASV then names 127.0.0.1 and the
        // port it listens on); 0: EPSV answered as pyftpdlib does.
        int refuseEpsv = 0;
    };

    PyFtpServer() : PyFtpServer(Options{}) {}
    explicit PyFtpServer(const Options &options);
    // Every command the server was sent, verb and argument, in order (the
    // password as "PASS ****").
    QStringList commands() const;
    ~PyFtpServer();
    bool started() const { return m_port != 0; }
    QString error() const { return m_error; }
    unsigned short port() const { return m_port; }
    QString home() const { return m_home.path(); }

private:
    QTemporaryDir m_home;
    QTemporaryDir m_log;
    QProcess m_process;
    unsigned short m_port = 0;
    QString m_error;
};

} // namespace venalto::test
