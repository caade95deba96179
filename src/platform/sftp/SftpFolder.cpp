/*
 * Carries out remote folder and file operations over SFTP with libssh, on one session at a time.
 * login() builds it in a fixed order: socket, SSH handshake, host key check, password, SFTP
 * channel; the other operations need m_sftp from it. The current folder exists only here, as
 * m_cwd, and pathOf() puts it before relative names. Errors take two ways: refuse() reports a
 * server's no and keeps the session, while fail() drops it through disconnect(). Both look for a
 * cancellation first, because cancelling shuts the socket down and would otherwise appear as a
 * broken connection.
 */
#include "platform/sftp/SftpFolder.h"

#include "platform/Secrets.h"
#include "platform/sftp/SftpWrites.h"

#include <QElapsedTimer>
#include <QtEndian>
#include <cerrno>
#include <fcntl.h>
#include <libssh/libssh.h>
#include <libssh/sftp.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace venalto {

namespace {

// Codes without a case of their own, including the -1 used when there is no SFTP status, get the
// general text.
QString sftpProblem(int code)
{
    switch (code) {
    case SSH_FX_NO_SUCH_FILE:
    case SSH_FX_NO_SUCH_PATH: return u"nicht vorhanden"_qs;
    case SSH_FX_PERMISSION_DENIED: return u"keine Berechtigung"_qs;
    case SSH_FX_FILE_ALREADY_EXISTS: return u"schon vorhanden"_qs;
    case SSH_FX_WRITE_PROTECT: return u"schreibgeschützt"_qs;
    case SSH_FX_NO_MEDIA: return u"kein Speicherplatz"_qs;
    default: return u"vom Server abgelehnt"_qs;
    }
}

// Text from libssh for a message box: no control characters.
QString sshText(ssh_session s)
{
    // The text belongs to the session, so it has to be fetched before disconnect() frees that.
    // Callers build it as an argument of fail(), which is evaluated in time.
    QString text = QString::fromUtf8(ssh_get_error(s));
    for (QChar &c : text)
        if (c.unicode() < 0x20)
            c = u' ';
    return text;
}

// Kind and size; the name is the caller's.
RemoteEntry entryOf(const sftp_attributes_struct &a)
{
    RemoteEntry e;
    switch (a.type) {
    case SSH_FILEXFER_TYPE_REGULAR: e.kind = RemoteEntry::Kind::File; break;
    case SSH_FILEXFER_TYPE_DIRECTORY: e.kind = RemoteEntry::Kind::Folder; break;
    case SSH_FILEXFER_TYPE_SYMLINK: e.kind = RemoteEntry::Kind::Link; break;
    default: e.kind = RemoteEntry::Kind::Other;
    }
    // The server may leave the size out; a.size means something only when the flag says so, and
    // otherwise e.size keeps its default.
    if (a.flags & SSH_FILEXFER_ATTR_SIZE)
        e.size = qint64(a.size);
    return e;
}

// True when the text has no null character. libssh takes names as C strings, so a name of "a",
// null, "b" would reach the server as plain "a" and hit another file.
bool checkArgument(const QString &argument)
{
    return !argument.contains(QChar(0));
}

} // namespace

// Opens nothing; the connection is made by login().
SftpFolder::SftpFolder(const FtpLimits &limits, TrustPolicy trust) : m_limits(limits), m_trust(std::move(trust))
{}

SftpFolder::~SftpFolder()
{
    disconnect();
}

// Releases in reverse order of building: the SFTP session lives on a channel of the SSH session,
// so it goes first, and our own descriptor goes last. Each pointer is cleared, which makes a
// second call harmless; login(), fail(), logout() and the destructor all rely on that.
void SftpFolder::disconnect()
{
    // First: a wake-up running now must not meet a closed socket.
    m_wake.reset();
    if (m_sftp)
        sftp_free(m_sftp);
    m_sftp = nullptr;
    if (m_ssh) {
        if (ssh_is_connected(m_ssh))
            ssh_disconnect(m_ssh);
        ssh_free(m_ssh);
    }
    m_ssh = nullptr;
    m_socket.reset();
    m_cwd.clear();
}

// Turns a pending cancellation into Cancelled after closing the session. A null cancel token means
// the work cannot be cancelled.
void SftpFolder::stopIfCancelled()
{
    if (m_limits.cancel && m_limits.cancel->isCancelled()) {
        disconnect();
        throw Cancelled();
    }
}

// For errors after which the session is of no more use. It always throws: Cancelled when the user
// stopped the work, otherwise Error with the message. Afterwards m_ssh and m_sftp are null, so a
// new login() is needed.
void SftpFolder::fail(const QString &message)
{
    stopIfCancelled();
    disconnect();
    throw Error(message);
}

void SftpFolder::setTimeout(int ms)
{
    // libssh takes the limit in two parts: 15500 ms become 15 seconds and 500000 microseconds.
    // Both are set each time, so no fraction of an earlier limit remains.
    long seconds = ms / 1000;
    long micros = (ms % 1000) * 1000L;
    ssh_options_set(m_ssh, SSH_OPTIONS_TIMEOUT, &seconds);
    ssh_options_set(m_ssh, SSH_OPTIONS_TIMEOUT_USEC, &micros);
}

// Tries the resolved addresses in turn and keeps the first that connects, then hands libssh a
// duplicate of the socket. It throws without closing the session; login() does that for an Error.
void SftpFolder::connectSocket(const QString &host, unsigned short port)
{
    const std::vector<ftp::SocketAddress> addresses = ftp::resolveHost(host, port);
    if (addresses.empty())
        throw Error(u"Kann Host nicht finden!"_qs);
    bool timedOut = false;
    for (const ftp::SocketAddress &address : addresses) {
        ftp::IoStatus status = ftp::IoStatus::Failed;
        m_socket = ftp::connectTcp(address, m_limits.connectMs, &status, m_limits.cancel);
        if (m_socket)
            break;
        if (status == ftp::IoStatus::Cancelled)
            throw Cancelled();
        // One address that timed out is enough for the timeout message, even if others refused at
        // once.
        timedOut = timedOut || status == ftp::IoStatus::TimedOut;
    }
    if (!m_socket)
        throw Error(timedOut ? u"Zeitüberschreitung beim Verbindungsaufbau zum SFTP Server %1."_qs.arg(host)
                             : u"Die Verbindung zum SFTP Server %1 kam nicht zustande: Der Server nimmt keine "
                               u"Verbindung an (Server oder Port falsch?)."_qs.arg(host));
    // libssh closes the descriptor it is given; ours stays for the wake-up.
    const int fd = ::fcntl(m_socket->descriptor(), F_DUPFD_CLOEXEC, 0);
    if (fd < 0)
        throw Error(u"Error creating socket"_qs);
    ssh_options_set(m_ssh, SSH_OPTIONS_FD, &fd);
    // Both descriptors stand for the same connection, so shutting ours down also wakes libssh when
    // it is blocked on its duplicate. Closing ours would not do that.
    const int own = m_socket->descriptor();
    m_wake = std::make_unique<CancelToken::Watch>(m_limits.cancel, [own] { ::shutdown(own, SHUT_RDWR); });
}

// Takes the SHA-256 fingerprint of the key shown in the handshake and puts it to checkTrust(). It
// has to run between ssh_connect() and authenticate().
void SftpFolder::checkHostKey(const QString &host)
{
    ssh_key key = nullptr;
    if (ssh_get_server_publickey(m_ssh, &key) != SSH_OK)
        fail(u"Der SFTP Server hat keinen Schlüssel gezeigt."_qs);
    unsigned char *hash = nullptr;
    size_t hashLength = 0;
    const int hashed = ssh_get_publickey_hash(key, SSH_PUBLICKEY_HASH_SHA256, &hash, &hashLength);
    ServerIdentity id;
    id.host = host;
    id.keyType = QString::fromLatin1(ssh_key_type_to_char(ssh_key_type(key)));
    // The type name and the hash have been taken by now, so the key can go before the result is
    // judged and no path leaves it behind.
    ssh_key_free(key);
    if (hashed != 0)
        fail(u"Der Schlüssel des SFTP Servers kann nicht gelesen werden."_qs);
    id.fingerprint = sha256Fingerprint(QByteArray(reinterpret_cast<const char *>(hash), qsizetype(hashLength)));
    ssh_clean_pubkey_hash(&hash);
    // Before the password: it goes to no server the trader has not trusted.
    try {
        checkTrust(id, false, m_trust);
    } catch (const Error &) {
        // The rethrow passes on the very exception checkTrust() threw, so a more specific type
        // than Error survives for the caller.
        disconnect();
        throw;
    }
}

// Logs in by password, or through prompts when the server offers only those. Returns only on full
// success; a server that asks for a further method after the password ends up in the refusal
// below.
void SftpFolder::authenticate(const QString &user, const QString &password)
{
    const QByteArray userBytes = user.toUtf8();
    QByteArray secret = password.toUtf8();
    // The request without credentials makes the server name its methods; ssh_userauth_list() has
    // nothing to report before it. A server that needs no password accepts here already, and the
    // password is not sent.
    int rc = ssh_userauth_none(m_ssh, nullptr);
    if (rc != SSH_AUTH_SUCCESS && rc != SSH_AUTH_ERROR) {
        const int methods = ssh_userauth_list(m_ssh, nullptr);
        if (methods & SSH_AUTH_METHOD_PASSWORD) {
            rc = ssh_userauth_password(m_ssh, nullptr, secret.constData());
        } else if (methods & SSH_AUTH_METHOD_INTERACTIVE) {
            // Servers that take the password only as an answer to their prompt.
            rc = ssh_userauth_kbdint(m_ssh, nullptr, nullptr);
            // Each round answers one set of prompts and sends it off, which may bring the next
            // set. After five rounds a server still asking leaves rc at SSH_AUTH_INFO, which
            // counts as a refusal, so an endless dialogue cannot hold the login.
            for (int rounds = 0; rc == SSH_AUTH_INFO && rounds < 5; ++rounds) {
                const int prompts = ssh_userauth_kbdint_getnprompts(m_ssh);
                for (int i = 0; i < prompts; ++i) {
                    char echo = 0;
                    ssh_userauth_kbdint_getprompt(m_ssh, unsigned(i), &echo);
                    // A prompt whose answer may be shown on screen is taken as the one for the
                    // user name; a hidden one gets the password.
                    ssh_userauth_kbdint_setanswer(m_ssh, unsigned(i),
                                                  echo ? userBytes.constData() : secret.constData());
                }
                rc = ssh_userauth_kbdint(m_ssh, nullptr, nullptr);
            }
        } else {
            rc = SSH_AUTH_DENIED;
        }
    }
    // Before the checks below, as fail() throws and would skip it.
    clearSecret(secret);
    if (rc == SSH_AUTH_ERROR)
        fail(u"Die Verbindung zum SFTP Server wurde bei der Anmeldung unterbrochen: %1"_qs.arg(sshText(m_ssh)));
    if (rc != SSH_AUTH_SUCCESS)
        fail(u"Der SFTP Server hat die Anmeldung abgelehnt: Benutzername oder Passwort stimmen "
             u"nicht, oder der Server erlaubt keine Anmeldung mit Passwort."_qs);
}

// Returns an open channel that the caller owns, or null when the server refused, the connection
// failed or replyMs ran out.
ssh_channel SftpFolder::openSessionChannel()
{
    ssh_channel channel = ssh_channel_new(m_ssh);
    if (!channel)
        return nullptr;
    // Right after the login the server sends its host keys unasked and
    // holds the channel's confirmation back until that packet is
    // acknowledged; the kernel would delay the acknowledgement by 40 ms.
    // So the wait is ours, and each packet is acknowledged as it arrives.
    const int fd = m_socket->descriptor();
    // Non-blocking, so that ssh_channel_open_session() returns SSH_AGAIN and can be called again
    // with the same channel until the answer is there.
    ssh_set_blocking(m_ssh, 0);
    QElapsedTimer waited;
    waited.start();
    int rc = SSH_AGAIN;
    while ((rc = ssh_channel_open_session(channel)) == SSH_AGAIN) {
        // The limit covers the whole wait, not each packet: with replyMs at 10000 and 4000 ms
        // gone, poll() gets 6000. A signal that interrupts poll() only leads to another round with
        // what is left.
        const qint64 left = m_limits.replyMs - waited.elapsed();
        if (left <= 0)
            break;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, int(left)) < 0 && errno != EINTR)
            break;
        // Set anew in every round because Linux does not keep quick acknowledgement on for good.
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_QUICKACK, &one, sizeof one);
    }
    // Every way out of the loop passes here; the calls that follow expect a blocking session.
    ssh_set_blocking(m_ssh, 1);
    if (rc == SSH_OK)
        return channel;
    ssh_channel_free(channel);
    return nullptr;
}

void SftpFolder::login(const QString &host, unsigned short port, const QString &user, const QString &password)
{
    // A second login() starts afresh: the old session, its socket and the current folder are
    // dropped.
    disconnect();
    if (!checkArgument(user) || !checkArgument(password) || !checkArgument(host))
        throw Error(u"Server, Benutzername oder Passwort enthalten ein Nullzeichen."_qs);
    if (host.isEmpty())
        throw Error(u"Kann Host nicht finden!"_qs);
    holdingSecret();
    m_ssh = ssh_new();
    if (!m_ssh)
        throw Error(u"Error creating socket"_qs);
    const QByteArray hostBytes = host.toUtf8();
    const QByteArray userBytes = user.toUtf8();
    // libssh reads this option through a pointer to unsigned int, so the address of the unsigned
    // short parameter would not do.
    unsigned int portNumber = port;
    bool no = false;
    ssh_options_set(m_ssh, SSH_OPTIONS_HOST, hostBytes.constData());
    ssh_options_set(m_ssh, SSH_OPTIONS_PORT, &portNumber);
    ssh_options_set(m_ssh, SSH_OPTIONS_USER, userBytes.constData());
    // The project file is the only trust store: nothing from ~/.ssh.
    ssh_options_set(m_ssh, SSH_OPTIONS_PROCESS_CONFIG, &no);
    ssh_options_set(m_ssh, SSH_OPTIONS_KNOWNHOSTS, "/dev/null");
    ssh_options_set(m_ssh, SSH_OPTIONS_GLOBAL_KNOWNHOSTS, "/dev/null");
    try {
        connectSocket(host, port);
    } catch (const Error &) {
        disconnect();
        throw;
    }
    // The handshake runs under the connection limit; once it is through, replyMs applies to every
    // answer of the server.
    setTimeout(m_limits.connectMs);
    QElapsedTimer setup;
    setup.start();
    if (ssh_connect(m_ssh) != SSH_OK) {
        // Told by our own clock, not by libssh's words: a server that lets
        // the limit pass has not refused anything.
        if (setup.elapsed() >= m_limits.connectMs)
            fail(u"Zeitüberschreitung beim Verbindungsaufbau zum SFTP Server %1."_qs.arg(host));
        fail(u"Die SSH-Verbindung zum SFTP Server %1 kam nicht zustande; der Server hat den Aufbau "
             u"abgebrochen: %2"_qs.arg(host, sshText(m_ssh)));
    }
    setTimeout(m_limits.replyMs);
    // The order matters: the host key is judged before authenticate() sends anything of the
    // user's.
    checkHostKey(host);
    authenticate(user, password);
    ssh_channel channel = openSessionChannel();
    if (channel && ssh_channel_request_sftp(channel) == SSH_OK)
        m_sftp = sftp_new_channel(m_ssh, channel);
    // Until sftp_new_channel() has succeeded the channel is ours to free; afterwards sftp_free()
    // in disconnect() takes it along.
    if (channel && !m_sftp)
        ssh_channel_free(channel);
    if (!m_sftp || sftp_init(m_sftp) != SSH_OK)
        fail(u"Der Server bietet kein SFTP an: %1"_qs.arg(sshText(m_ssh)));
    // Empty stands for the folder the server starts the session in; its real path is not asked
    // for.
    m_cwd.clear();
}

// With "/www" as current folder "a.htm" becomes "/www/a.htm", with "/" it becomes "/a.htm".
// Absolute names pass unchanged, and so do all names while m_cwd is empty; the server then
// resolves relative ones itself.
QByteArray SftpFolder::pathOf(const QString &name) const
{
    if (name.startsWith(u'/') || m_cwd.isEmpty())
        return name.toUtf8();
    return (m_cwd.endsWith(u'/') ? m_cwd + name : m_cwd + u'/' + name).toUtf8();
}

// For a request that did not succeed; always throws. A lost connection goes to fail(), otherwise
// RemoteRefusal carries the server's code and the session stays usable. It reads the status of the
// last request, so no other request should come in between.
void SftpFolder::refuse(const QString &what)
{
    stopIfCancelled();
    if (!m_ssh || !ssh_is_connected(m_ssh))
        fail(u"Die Verbindung zum SFTP Server wurde unterbrochen (%1)."_qs.arg(what));
    const int code = m_sftp ? sftp_get_error(m_sftp) : -1;
    throw RemoteRefusal(u"%1: %2"_qs.arg(what, sftpProblem(code)), code);
}

void SftpFolder::makeFolder(const QString &folder)
{
    if (!m_sftp)
        throw Error(u"Keine Verbindung zum SFTP Server."_qs);
    if (folder.isEmpty() || !checkArgument(folder))
        throw RemoteRefusal(u"Kein gültiger Verzeichnisname: \"%1\""_qs.arg(folder), -1);
    if (sftp_mkdir(m_sftp, pathOf(folder).constData(), 0755) < 0)
        refuse(u"Das Verzeichnis \"%1\" kann nicht angelegt werden"_qs.arg(folder));
}

// Sends no change of folder to the server, as SFTP knows none: it checks that the target is a
// folder and remembers the path. On a refusal m_cwd keeps its old value.
void SftpFolder::changeFolder(const QString &folder)
{
    if (!m_sftp)
        throw Error(u"Keine Verbindung zum SFTP Server."_qs);
    // Going up is done on the text alone: "/a/b" becomes "/a", "/a" becomes "/", and "a" becomes
    // empty, the start folder. From the start folder, or from a path ending in "..", there is no
    // name to cut off, so ".." is appended and the server is asked.
    if (folder == u".."_qs && !m_cwd.isEmpty() && !m_cwd.endsWith(u".."_qs) && m_cwd != u"/"_qs) {
        const qsizetype cut = m_cwd.lastIndexOf(u'/');
        m_cwd = cut <= 0 ? (m_cwd.startsWith(u'/') ? u"/"_qs : QString()) : m_cwd.left(cut);
        return;
    }
    if (folder.isEmpty() || !checkArgument(folder))
        throw RemoteRefusal(u"Kein gültiger Verzeichnisname: \"%1\""_qs.arg(folder), -1);
    QString target = QString::fromUtf8(pathOf(folder));
    // Without this a later ".." would cut off only the slash and stay in the same folder. A lone
    // "/" is kept.
    while (target.size() > 1 && target.endsWith(u'/'))
        target.chop(1);
    // sftp_stat() follows links, so a link to a folder can be entered.
    sftp_attributes attributes = sftp_stat(m_sftp, target.toUtf8().constData());
    if (!attributes)
        refuse(u"In das Verzeichnis \"%1\" kann nicht gewechselt werden"_qs.arg(folder));
    const bool folderType = attributes->type == SSH_FILEXFER_TYPE_DIRECTORY;
    sftp_attributes_free(attributes);
    if (!folderType)
        throw RemoteRefusal(u"\"%1\" ist kein Verzeichnis."_qs.arg(folder), -1);
    m_cwd = target;
}

void SftpFolder::store(QIODevice &source, const QString &remoteName)
{
    if (!m_sftp)
        throw Error(u"Keine Verbindung zum SFTP Server."_qs);
    if (!checkArgument(remoteName))
        throw Error(u"\"%1\" enthält ein Nullzeichen und kann nicht gesendet werden."_qs.arg(remoteName));
    // An existing file is emptied on opening, before the first byte is sent; 0644 is asked for
    // when the file is new.
    sftp_file file = sftp_open(m_sftp, pathOf(remoteName).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (!file)
        refuse(u"\"%1\" kann nicht gespeichert werden"_qs.arg(remoteName));
    const sftp::WriteOutcome written = sftp::writeAll(file, source, m_limits.replyMs);
    // The failing cases need no break, since fail() and refuse() do not return.
    switch (written.state) {
    case sftp::WriteOutcome::State::Done: break;
    case sftp::WriteOutcome::State::ReadFailed:
        sftp_close(file);
        fail(u"Die Datei \"%1\" kann nicht gelesen werden: %2"_qs.arg(remoteName, source.errorString()));
    case sftp::WriteOutcome::State::Refused:
        sftp_close(file);
        // Set after sftp_close(), which is a request of its own and leaves its own status.
        m_sftp->errnum = int(written.code); // what refuse() tells
        refuse(u"\"%1\" kann nicht vollständig gespeichert werden"_qs.arg(remoteName));
    case sftp::WriteOutcome::State::Broken:
        // The session is out of step with the server: nothing more goes over it.
        fail(u"Die Verbindung zum SFTP Server wurde unterbrochen (\"%1\" kann nicht vollständig gespeichert "
             u"werden)."_qs.arg(remoteName));
    }
    // The close is the server's confirmation that the file is complete.
    if (sftp_close(file) != SSH_NO_ERROR)
        refuse(u"\"%1\" kann nicht abgeschlossen werden"_qs.arg(remoteName));
}

// Copies the remote file into sink block by block. What was written before an error stays in sink.
void SftpFolder::retrieve(const QString &remoteName, QIODevice &sink)
{
    if (!m_sftp)
        throw Error(u"Keine Verbindung zum SFTP Server."_qs);
    sftp_file file = sftp_open(m_sftp, pathOf(remoteName).constData(), O_RDONLY, 0);
    if (!file)
        refuse(u"\"%1\" kann nicht geladen werden"_qs.arg(remoteName));
    char buffer[64 * 1024];
    for (;;) {
        // A block may be shorter than the buffer without the file being at its end; only 0 marks
        // that.
        const ssize_t n = sftp_read(file, buffer, sizeof buffer);
        if (n < 0) {
            sftp_close(file);
            refuse(u"\"%1\" kann nicht gelesen werden"_qs.arg(remoteName));
        }
        if (n == 0)
            break;
        // A short write counts as failed too. Although the fault is local, fail() ends the session
        // here as well.
        if (sink.write(buffer, n) != n) {
            sftp_close(file);
            fail(u"\"%1\" kann nicht gespeichert werden: %2"_qs.arg(remoteName, sink.errorString()));
        }
    }
    sftp_close(file);
}

void SftpFolder::remove(const QString &remoteName)
{
    if (!m_sftp)
        throw Error(u"Keine Verbindung zum SFTP Server."_qs);
    if (sftp_unlink(m_sftp, pathOf(remoteName).constData()) < 0)
        refuse(u"\"%1\" kann nicht gelöscht werden"_qs.arg(remoteName));
}

bool SftpFolder::exists(const QString &remoteName)
{
    if (!m_sftp)
        throw Error(u"Keine Verbindung zum SFTP Server."_qs);
    // Looks at the name itself, not at what it points to, so a link with a missing target exists.
    sftp_attributes attributes = sftp_lstat(m_sftp, pathOf(remoteName).constData());
    if (attributes) {
        sftp_attributes_free(attributes);
        return true;
    }
    // Only these two codes mean no. Anything else, such as a missing permission, throws, so that
    // "unknown" is not taken for "absent".
    const int code = sftp_get_error(m_sftp);
    if (code == SSH_FX_NO_SUCH_FILE || code == SSH_FX_NO_SUCH_PATH)
        return false;
    refuse(u"\"%1\" kann nicht geprüft werden"_qs.arg(remoteName));
}

// Like exists(), but returns kind and size; a link is reported as a link. nullopt means the server
// said the name is not there.
std::optional<RemoteEntry> SftpFolder::lookUp(const QString &name)
{
    if (!m_sftp)
        throw Error(u"Keine Verbindung zum SFTP Server."_qs);
    if (name.isEmpty() || !checkArgument(name))
        throw RemoteRefusal(u"Kein gültiger Dateiname: \"%1\""_qs.arg(name), -1);
    sftp_attributes a = sftp_lstat(m_sftp, pathOf(name).constData());
    if (!a) {
        const int code = sftp_get_error(m_sftp);
        if (code == SSH_FX_NO_SUCH_FILE || code == SSH_FX_NO_SUCH_PATH)
            return std::nullopt;
        refuse(u"\"%1\" kann nicht geprüft werden"_qs.arg(name));
    }
    RemoteEntry e = entryOf(*a);
    e.name = name;
    sftp_attributes_free(a);
    return e;
}

// nullopt when the folder cannot be opened or the listing breaks off while the connection holds. A
// partial list is not returned, so a name missing from the result was not in the listing.
std::optional<RemoteListing> SftpFolder::list()
{
    if (!m_sftp)
        throw Error(u"Keine Verbindung zum SFTP Server."_qs);
    sftp_dir dir = sftp_opendir(m_sftp, m_cwd.isEmpty() ? "." : m_cwd.toUtf8().constData());
    if (!dir) {
        if (!ssh_is_connected(m_ssh))
            fail(u"Die Verbindung zum SFTP Server wurde unterbrochen (Liste des Ordners)."_qs);
        return std::nullopt;
    }
    RemoteListing out;
    while (sftp_attributes a = sftp_readdir(m_sftp, dir)) {
        RemoteEntry e = entryOf(*a);
        e.name = QString::fromUtf8(a->name);
        // A name that is not UTF-8 is none of ours.
        if (e.name.toUtf8() != QByteArray(a->name))
            e.kind = RemoteEntry::Kind::Other;
        sftp_attributes_free(a);
        if (e.name != u"."_qs && e.name != u".."_qs)
            out << e;
    }
    // sftp_readdir() gives null at the end and on an error alike; this tells them apart, and has
    // to be asked before sftp_closedir() frees dir.
    const bool complete = sftp_dir_eof(dir) == 1;
    sftp_closedir(dir);
    if (!complete) {
        if (!ssh_is_connected(m_ssh))
            fail(u"Die Verbindung zum SFTP Server wurde unterbrochen (Liste des Ordners)."_qs);
        return std::nullopt;
    }
    return out;
}

namespace {
// SFTP numbers go over the wire with the highest byte first.
void putU32(QByteArray &out, quint32 n)
{
    char b[4];
    qToBigEndian(n, b);
    out.append(b, 4);
}
// A length and then the bytes, without a closing null: "ab" takes six bytes.
void putString(QByteArray &out, const QByteArray &s)
{
    putU32(out, quint32(s.size()));
    out += s;
}
} // namespace

// Sends OpenSSH's rename, which replaces an existing target in one step, as a hand-built packet
// and returns the server's status code. It reads the reply straight from the channel, so no other
// answer may be outstanding.
int SftpFolder::posixRename(const QByteArray &from, const QByteArray &to)
{
    constexpr char kExtended = char(SSH_FXP_EXTENDED);
    constexpr quint8 kStatus = SSH_FXP_STATUS;
    constexpr quint32 kMaxReply = 64 * 1024;
    // Drawn from libssh's own counter, so that the number does not clash with those of its
    // requests.
    const quint32 id = ++m_sftp->id_counter;
    QByteArray body;
    body += kExtended;
    putU32(body, id);
    putString(body, "posix-rename@openssh.com");
    putString(body, from);
    putString(body, to);
    QByteArray packet;
    // The length counts the body without itself: renaming "a" to "b" gives 1 + 4 + 28 + 5 + 5 =
    // 43, and 47 bytes are sent.
    putU32(packet, quint32(body.size()));
    packet += body;
    if (ssh_channel_write(m_sftp->channel, packet.constData(), uint32_t(packet.size())) != int(packet.size()))
        fail(u"Die Verbindung zum SFTP Server wurde unterbrochen (Umbenennen)."_qs);
    // The channel delivers data in pieces of any size. The limit holds for each piece, and a
    // timeout or the end of the stream (0) ends the session just as an error does.
    auto readExactly = [&](char *to, quint32 n) {
        for (quint32 got = 0; got < n;) {
            const int r = ssh_channel_read_timeout(m_sftp->channel, to + got, n - got, 0, m_limits.replyMs);
            if (r <= 0)
                fail(u"Die Verbindung zum SFTP Server wurde unterbrochen (Umbenennen)."_qs);
            got += quint32(r);
        }
    };
    char head[4];
    readExactly(head, 4);
    const quint32 length = qFromBigEndian<quint32>(head);
    // type, id and status at least
    if (length < 9 || length > kMaxReply)
        fail(u"Der SFTP Server hat auf das Umbenennen unverständlich geantwortet."_qs);
    // The size was checked above, so the server cannot make this arbitrarily large. The whole
    // reply is read, including the message text nobody uses, because leftovers would be taken for
    // the start of the next answer.
    QByteArray reply(qsizetype(length), Qt::Uninitialized);
    readExactly(reply.data(), length);
    if (quint8(reply[0]) != kStatus || qFromBigEndian<quint32>(reply.constData() + 1) != id)
        fail(u"Der SFTP Server hat auf das Umbenennen unverständlich geantwortet."_qs);
    // Byte 0 is the type, 1 to 4 the id, 5 to 8 the status.
    return int(qFromBigEndian<quint32>(reply.constData() + 5));
}

void SftpFolder::rename(const QString &from, const QString &to)
{
    if (!m_sftp)
        throw Error(u"Keine Verbindung zum SFTP Server."_qs);
    if (!checkArgument(from) || !checkArgument(to))
        throw Error(u"\"%1\" enthält ein Nullzeichen und kann nicht gesendet werden."_qs.arg(to));
    const QByteArray source = pathOf(from), target = pathOf(to);
    const QString what = u"\"%1\" kann nicht in \"%2\" umbenannt werden"_qs.arg(from, to);
    if (sftp_extension_supported(m_sftp, "posix-rename@openssh.com", "1")) {
        // The code comes from the reply itself and not from libssh's error state, so refuse()
        // would not know it and the exception is built here.
        const int code = posixRename(source, target);
        if (code != SSH_FX_OK)
            throw RemoteRefusal(u"%1: %2"_qs.arg(what, sftpProblem(code)), code);
        return;
    }
    // The plain rename goes first: where it succeeds, nothing has to be deleted. Many servers
    // refuse it when the target exists.
    if (sftp_rename(m_sftp, source.constData(), target.constData()) == 0)
        return;
    if (!ssh_is_connected(m_ssh))
        refuse(what);
    // The file is missing for the time of this one request.
    sftp_unlink(m_sftp, target.constData());
    if (sftp_rename(m_sftp, source.constData(), target.constData()) < 0)
        refuse(what);
}

void SftpFolder::logout()
{
    disconnect();
}

} // namespace venalto
