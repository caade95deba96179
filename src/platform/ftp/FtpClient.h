#pragma once
// A small FTP client (RFC 959) for uploads: log in, make folder, change
// folder, store, log out; passive mode and binary type only; optionally over
// TLS (RFC 4217, explicit). Every call blocks within the limits of FtpLimits,
// and ends with Cancelled as soon as their CancelToken is cancelled.
//
// Failures throw Error with the German message. A refusal of the server
// throws FtpRefusal and leaves the connection open (the caller may go on, as
// the upload does after MKD); a broken or timed-out connection is closed
// before the throw. Destroying the client closes the control connection
// without further commands.
#include "platform/Error.h"
#include "platform/ftp/FtpEndpoint.h"
#include "platform/ftp/FtpReply.h"
#include "platform/ftp/FtpSocket.h"
#include "platform/ftp/RemoteFolder.h"
#include "platform/ftp/TlsSession.h"

#include <QIODevice>
#include <functional>

namespace venalto {

class FtpRefusal : public RemoteRefusal {
public:
    using RemoteRefusal::RemoteRefusal; // code() is -1 for a reply without a number
};

// FTP over TLS: "AUTH TLS" after the greeting, then the login, "PBSZ 0",
// "PROT P", and every data connection secured too.
struct FtpTls {
    ftp::TlsCeiling ceiling = ftp::TlsCeiling::Highest;
    TrustPolicy trust;
};

class FtpClient : public RemoteFolder {
public:
    static constexpr int kMaxLineBytes = 8192;
    static constexpr int kMaxReplyLines = 1000;

    explicit FtpClient(const FtpLimits &limits = {}, std::optional<FtpTls> tls = {});
    virtual ~FtpClient();
    FtpClient(const FtpClient &) = delete;
    FtpClient &operator=(const FtpClient &) = delete;

    // Connects, reads the greeting, sends USER, PASS and TYPE I.
    void login(const QString &host, unsigned short port, const QString &user, const QString &password);
    void makeFolder(const QString &folder) override;
    void changeFolder(const QString &folder) override;
    // Sends what source holds from its position to its end under remoteName
    // in the current server folder: PASV, data connection, STOR, the bytes,
    // closing the data connection, the completion reply. A server that
    // reports the transfer finished before the data connection was closed
    // did not get the whole file: that is a failure too.
    void store(QIODevice &source, const QString &remoteName) override;
    void retrieve(const QString &remoteName, QIODevice &sink) override; // RETR
    void remove(const QString &remoteName) override;                    // DELE
    // SIZE, or MLST where the server does not know SIZE.
    bool exists(const QString &remoteName) override;
    // MLSD, or "LIST -a" where the server does not know MLSD; nullopt for a
    // refused listing or one that cannot be read.
    std::optional<RemoteListing> list() override;
    void rename(const QString &from, const QString &to) override; // RNFR, RNTO
    // QUIT, its reply, and the connection closed.
    void logout() override;
    // Closes the control connection without a command.
    void disconnect() override;
    bool isConnected() const { return m_control != nullptr; }

protected:
    // Where a TLS session will wrap the plain streams.
    virtual std::unique_ptr<ftp::Socket> openControl(const ftp::SocketAddress &address, ftp::IoStatus *status);
    virtual std::unique_ptr<ftp::Socket> openData(const ftp::SocketAddress &address, ftp::IoStatus *status);

private:
    // PASV and the data connection for a transfer; nullptr when it cannot be
    // opened (the transfer command goes out all the same).
    std::unique_ptr<ftp::Socket> openPassive();
    // After the transfer command's preliminary reply: TLS on the data
    // connection when the session has it.
    std::unique_ptr<ftp::Socket> secureData(std::unique_ptr<ftp::Socket> data);
    ftp::FtpReply command(const char *verb, const QString *argument = nullptr, bool secret = false);
    static void checkArgument(const QString &argument, bool secret);
    ftp::FtpReply readReply(const QString &awaited);
    QByteArray readLine(const QDeadlineTimer &deadline, const QString &awaited);
    void expectAccepted(const ftp::FtpReply &reply);
    // True when the server has said something we have not read yet.
    bool replyWaiting();
    QString endedEarly(const QString &remoteName, const ftp::FtpReply &reply) const;
    [[noreturn]] void failOnEarlyReply(const QString &remoteName);
    [[noreturn]] void fail(const QString &message);
    // The job was cancelled: the connection closed without a word, Cancelled thrown.
    [[noreturn]] void cancelled();
    QString scrub(QString text) const;
    ftp::Socket &control();
    // Reads the data connection until the server closes it, each piece to
    // take; a wait past the limit ends the transfer with timedOut, any other
    // failure with broken, a cancel as cancelled.
    void receiveAll(ftp::Socket &data, const QString &timedOut, const QString &broken,
                    const std::function<void(const char *, qint64)> &take);
    // The bytes of a listing command's data connection; nullopt when the
    // server does not know the command (500, 502).
    std::optional<QByteArray> listing(const char *verb, const QString *argument);

    FtpLimits m_limits;
    std::optional<FtpTls> m_tlsOptions;
    std::unique_ptr<ftp::TlsSession> m_tls;
    std::unique_ptr<ftp::Socket> m_control;
    QByteArray m_in;
    QString m_secret;
    enum class Mlsd { Unknown, Yes, No } m_mlsd = Mlsd::Unknown;
};

} // namespace venalto
