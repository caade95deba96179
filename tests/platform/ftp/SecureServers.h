#pragma once
// Real servers for the secure uploads, each on 127.0.0.1 at a free port with
// its own configuration in a temporary folder, stopped on destruction:
//
// - Debian's vsftpd with TLS forced for login and data and session reuse
//   required, a self-signed certificate made for the test;
// - OpenSSH's sshd with its own host key and "internal-sftp".
//
// Their test user exists only for them: nss_wrapper gives the servers a
// passwd (and shadow) file of their own, pam_wrapper gives vsftpd a PAM
// service that checks a password list of its own. Nothing of the machine's
// users or /etc is touched. vsftpd needs root for its local logins; sshd runs
// as an unprivileged user (nobody when the test runs as root).
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <memory>

namespace venalto::test {

struct Certificate {
    QString certFile, keyFile;
    QString fingerprint; // "SHA256:..." as the openssl command computes it
    QString hex;         // "AB:CD:..." as `openssl x509 -fingerprint -sha256` prints it
};

// A self-signed certificate, or one signed by the CA given; subject CN only
// unless altNames ("IP:127.0.0.1") is given. Made by the openssl command.
Certificate makeCertificate(const QString &folder, const QString &name, const QString &commonName,
                            const Certificate *ca = nullptr, const QString &altNames = {});

class VsftpdServer {
public:
    static inline const QString kUser = QStringLiteral("haendler");
    static inline const QString kPassword = QStringLiteral("Sch\u00f6n#Geheim 1");

    // Empty when the server can run here, else why not (for GTEST_SKIP).
    static QString unavailable();

    // With cert empty a self-signed certificate for CN=127.0.0.1 is made.
    explicit VsftpdServer(const Certificate *cert = nullptr, bool tls = true);
    ~VsftpdServer();
    bool started() const { return m_port != 0; }
    QString error() const { return m_error; }
    unsigned short port() const { return m_port; }
    QString home() const { return m_dir.path() + u"/home"_qs; }
    const Certificate &certificate() const { return m_cert; }
    // The server's log (connections, TLS versions, commands).
    QString log() const;

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    Certificate m_cert;
    unsigned short m_port = 0;
    QString m_error;
};

class SshdServer {
public:
    static inline const QString kUser = QStringLiteral("haendler");
    static inline const QString kPassword = QStringLiteral("Sch\u00f6n#Geheim 1");

    static QString unavailable();

    // keyType as ssh-keygen takes it: "ed25519", "ecdsa", "rsa". With
    // fileSizeLimit above 0 the server writes no file beyond that many bytes
    // (RLIMIT_FSIZE), as a full web space refuses them.
    explicit SshdServer(const QString &keyType = QStringLiteral("ed25519"), qint64 fileSizeLimit = 0);
    ~SshdServer();
    bool started() const { return m_port != 0; }
    QString error() const { return m_error; }
    unsigned short port() const { return m_port; }
    // The login folder of the test user.
    QString home() const { return m_dir.path() + u"/home"_qs; }
    QString hostKeyFile() const { return m_dir.path() + u"/hostkey"_qs; }
    // The host key's fingerprint as `ssh-keygen -lf KEY -E sha256` prints it.
    QString fingerprint() const { return m_fingerprint; }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    unsigned short m_port = 0;
    QString m_fingerprint;
    QString m_error;
};

} // namespace venalto::test
