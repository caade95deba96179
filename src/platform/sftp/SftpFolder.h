#pragma once
// The server folder over SFTP (SSH), through libssh: password login (or the
// keyboard-interactive form of it), paths relative to the folder the server
// logs the user into. The host key is judged by the TrustPolicy only: no
// known_hosts file is read or written, no SSH configuration file applies.
// The TCP connection is ours (resolved, connected and timed as the FTP
// client does, and handed to libssh), so that its failures are told in our
// words and a cancelled job wakes libssh's waits by shutting the socket.
#include "platform/Cancel.h"
#include "platform/ftp/FtpEndpoint.h"
#include "platform/ftp/FtpSocket.h"
#include "platform/ftp/RemoteFolder.h"

#include <memory>

struct ssh_session_struct;
struct sftp_session_struct;
struct ssh_channel_struct;

namespace venalto {

class SftpFolder : public RemoteFolder {
public:
    explicit SftpFolder(const FtpLimits &limits = {}, TrustPolicy trust = {});
    ~SftpFolder() override;
    SftpFolder(const SftpFolder &) = delete;
    SftpFolder &operator=(const SftpFolder &) = delete;

    // Connects, checks the host key, logs in and starts SFTP. Throws Error.
    void login(const QString &host, unsigned short port, const QString &user, const QString &password);

    void makeFolder(const QString &folder) override;
    void changeFolder(const QString &folder) override;
    void store(QIODevice &source, const QString &remoteName) override;
    void retrieve(const QString &remoteName, QIODevice &sink) override;
    void remove(const QString &remoteName) override;
    bool exists(const QString &remoteName) override;
    bool looksUpSingly() const override { return true; }
    // lstat, as readdir would show the entry.
    std::optional<RemoteEntry> lookUp(const QString &name) override;
    // readdir; the entries as the server's lstat sees them.
    std::optional<RemoteListing> list() override;
    // posix-rename@openssh.com where the server offers it (it replaces the
    // target at once); else the protocol's rename, which many servers refuse
    // over an existing file: then that file is removed first.
    void rename(const QString &from, const QString &to) override;
    void logout() override;
    void disconnect() override;
    bool isConnected() const { return m_sftp != nullptr; }
    // Where the next name lands, relative to the login folder ("" there).
    const QString &currentFolder() const { return m_cwd; }

private:
    QByteArray pathOf(const QString &name) const;
    // A refused request: RemoteRefusal while the connection stands, else
    // the connection is closed and Error thrown.
    [[noreturn]] void refuse(const QString &what);
    [[noreturn]] void fail(const QString &message);
    // Throws Cancelled (the connection closed) when the job was cancelled.
    void stopIfCancelled();
    void connectSocket(const QString &host, unsigned short port);
    void checkHostKey(const QString &host);
    void authenticate(const QString &user, const QString &password);
    // A session channel, opened; nullptr when the server refuses one.
    ssh_channel_struct *openSessionChannel();
    void setTimeout(int ms);
    // The extension's request and its status reply, sent on the channel
    // while no other request is open; the SFTP status code.
    int posixRename(const QByteArray &from, const QByteArray &to);

    FtpLimits m_limits;
    TrustPolicy m_trust;
    std::unique_ptr<ftp::Socket> m_socket;
    std::unique_ptr<CancelToken::Watch> m_wake;
    ssh_session_struct *m_ssh = nullptr;
    sftp_session_struct *m_sftp = nullptr;
    QString m_cwd;
};

} // namespace venalto
