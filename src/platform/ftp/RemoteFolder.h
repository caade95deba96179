#pragma once
// The trader's server folder as the upload sees it, whatever the protocol:
// FTP, FTP over TLS and SFTP each implement it. Deciding which files to send
// or delete stays with the caller; this only carries them out.
//
// Every call blocks within the limits the connection was made with. A
// refusal of the server throws RemoteRefusal and leaves the connection open
// (the upload goes on after a refused "make folder"); a broken connection is
// closed before the throw.
#include "platform/Error.h"

#include <QDateTime>
#include <QIODevice>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

namespace venalto {

class RemoteRefusal : public Error {
public:
    RemoteRefusal(const QString &message, int code) : Error(message), m_code(code) {}
    int code() const { return m_code; } // the protocol's code, -1 when it has none

private:
    int m_code;
};

// One name of a server folder as its listing shows it.
struct RemoteEntry {
    enum class Kind { File, Folder, Link, Other };
    QString name;
    Kind kind = Kind::Other;
    qint64 size = -1; // -1 when the listing gives none

    bool operator==(const RemoteEntry &) const = default;
};
using RemoteListing = QList<RemoteEntry>;

class RemoteFolder {
public:
    virtual ~RemoteFolder() = default;

    virtual void makeFolder(const QString &folder) = 0;
    // Relative to the current folder; ".." goes one up.
    virtual void changeFolder(const QString &folder) = 0;
    // Sends what source holds from its position to its end under remoteName
    // in the current folder, replacing a file of that name.
    virtual void store(QIODevice &source, const QString &remoteName) = 0;
    // Writes the file remoteName of the current folder into sink.
    virtual void retrieve(const QString &remoteName, QIODevice &sink) = 0;
    virtual void remove(const QString &remoteName) = 0;
    // Whether the current folder holds a file of that name.
    virtual bool exists(const QString &remoteName) = 0;
    // The entries of the current folder without "." and ".."; nullopt when
    // the server's answer cannot be read as a listing.
    virtual std::optional<RemoteListing> list() = 0;
    // Whether lookUp is a single request of the server: then a few names
    // are checked more cheaply by it than by listing their folders.
    virtual bool looksUpSingly() const { return false; }
    // name in the current folder as its listing would show it (no link
    // followed); nullopt when the folder holds no such name. Throws
    // RemoteRefusal when the server cannot tell, or offers no such request.
    virtual std::optional<RemoteEntry> lookUp(const QString &name);
    // Gives the file from of the current folder the name to, replacing a
    // file of that name where the server allows it.
    virtual void rename(const QString &from, const QString &to) = 0;
    // Ends the session politely and closes the connection.
    virtual void logout() = 0;
    // Closes the connection without a further word.
    virtual void disconnect() = 0;
};

// Who the server says it is, for the trader to decide on.
struct ServerIdentity {
    QString host;
    QString fingerprint; // "SHA256:" + base64 without padding
    // TLS certificate
    QString subject, issuer;
    QDateTime validFrom, validTo;
    // SSH host key, e.g. "ssh-ed25519"
    QString keyType;
    // Why the certificate is not trusted on its own; empty for a host key
    // never seen before.
    QString problem;
};

struct TrustPolicy {
    // The fingerprint trusted for this project. When set it replaces the
    // certificate authorities and the host name check; any other certificate
    // or key is refused.
    QString pinned;
    // Asked about a server that is not trusted otherwise; true trusts it for
    // this connection (the caller keeps the fingerprint). Without it such a
    // server is refused.
    std::function<bool(const ServerIdentity &)> ask;
};

// "SHA256:" + the digest in base64 without "=".
QString sha256Fingerprint(const QByteArray &digest);

// The same digest as hosting providers and `openssl x509 -fingerprint
// -sha256` give it: "AB:CD:...", 32 pairs; empty for anything but a
// "SHA256:" fingerprint of 32 bytes.
QString hexFingerprint(const QString &fingerprint);

// The identity in German lines: fingerprint (in base64 and in hex), key type
// or subject, issuer and validity, and the problem when there is one.
QString describeIdentity(const ServerIdentity &id);

// Applies policy to what the server showed: returns when it is trusted,
// throws Error with a German message (naming the fingerprint) when not.
// trustedByAuthority: the certificate passed the CA and host name checks.
void checkTrust(const ServerIdentity &id, bool trustedByAuthority, const TrustPolicy &policy);

} // namespace venalto
