#pragma once
// The upload of the upload folder to the trader's server by FTP, FTP over
// TLS or SFTP. Choosing the files and sending them are separate steps, so
// that a later upload can send only what changed.
#include "platform/Dialogs.h"
#include "platform/Progress.h"
#include "platform/ftp/FtpClient.h"
#include "platform/ftp/FtpEndpoint.h"
#include "platform/ftp/RemoteFolder.h"
#include "project/ProjectPaths.h"
#include "project/ProjectSettings.h"

#include <QStringList>
#include <functional>
#include <memory>

namespace venalto {

// The names of the files directly in folder: no hidden files, no sockets or devices, no
// folders, ascending by name ignoring case.
QStringList uploadFileList(const QString &folder);

// Every file below folder, dot files included, as a path relative to it
// ("hilfe/index.htm"): a folder's own files first, ascending by name ignoring
// case, then each of its sub-folders in the same order with all it holds.
// Symbolic links and special files stay out.
QStringList uploadTreeList(const QString &folder);

struct UploadTarget {
    QString host, user, password;
    std::optional<QString> folder; // made and entered first when set
    UploadProtocol protocol = UploadProtocol::Ftp;
    unsigned short port = 21;
    QString fingerprint; // the server trusted for this project
};

// The connection settings as the upload reads them from the FTP tab; throws
// Error when the port is no port number.
UploadTarget uploadTarget(const ProjectSettings &settings);

// How the upload chooses its files and treats servers it cannot vouch for.
struct UploadOptions {
    // The whole tree of the upload folder (dot files, sub-folders) rather
    // than its visible files; a server's own ".htaccess" is left as it is.
    // The today's-rules mode (settings.recht) always uploads the tree.
    bool tree = false;
    // Trusted for this run only, in place of the project's fingerprint.
    std::optional<QString> trustFingerprint;
    // Called when the trader trusts a server: keep it for the project.
    std::function<void(const QString &fingerprint)> rememberFingerprint;
    // Lists what would be sent and removed; nothing is sent, removed or
    // made on the server.
    bool dryRun = false;
    // How many files the server has confirmed so far, after each one; from
    // any thread of the upload.
    std::function<void(qsizetype sent)> sentSoFar;
};

// What an upload did, or for a dry run would do, and what the trader is
// told of it. An upload that fails part-way throws Error instead.
struct UploadResult {
    // Went through to its end; false for an upload refused before it began.
    bool success = false;
    bool dryRun = false;
    bool incremental = false; // only changes were sent
    qsizetype sent = 0, unchanged = 0, removed = 0;
    qint64 sentBytes = 0;
    // Each in a box of its own, before the message.
    QStringList notes;
    // The closing box; for a dry run the summary above its list.
    QString message;
    // A dry run's list: what would be sent and removed.
    QStringList lines;
    // Stopped by the trader; sent says how far it came.
    bool cancelled = false;
};

// A server's own file of this name is never replaced by the tree upload.
inline const QString kHtaccessName = QStringLiteral(".htaccess");

// Whether a ".htaccess" on the server is one this program wrote: every
// variant it writes, in Windows-1252 or UTF-8, with either line ends, or an
// empty one left by an interrupted upload.
bool isOwnHtaccess(const QByteArray &bytes);

// What the trader is asked about a server the program cannot vouch for.
QString trustQuestion(const ServerIdentity &id);

// Connects and logs in by the target's protocol.
std::unique_ptr<RemoteFolder> openRemoteFolder(const UploadTarget &target, const FtpEndpoint &endpoint,
                                               const TrustPolicy &trust);

// Where the record of what was uploaded to host is kept on this machine:
// the project folder (else the one holding the upload folder) +
// "upload-<host>.manifest", the host made fit for a file name.
QString localManifestFile(const ProjectPaths &paths, const QString &host);

// The whole upload: the file list, log in, the target folder, every file,
// log out; the result's message is "Upload erfolgreich". Any failure throws
// Error; the connection is closed without further commands and the next
// upload starts afresh. dialogs is asked only whether to trust a server.
//
// With [FTP] Abgleich on, the target's folders are listed first; only new
// and changed files are sent (changed by the record on this machine or by
// what the listing shows), each replacing its old one by a rename, the start
// pages last; a file is removed only when this machine's record says it sent
// it and the server still has it as sent (UploadPlan.h). A second look
// confirms every file sent and removed (a listing of their folders; over
// SFTP, for a few files among many, each one looked up alone), and a broken
// connection is opened again. A run with nothing to send or remove sends
// nothing, not even the record, and looks no second time. The message
// counts what was confirmed and names what was left on the server.
// With [FTP] Verbindungen above 1 the files go over up to that many
// connections at once, a further one only where there is enough to send
// (connectionsWorthOpening).
UploadResult uploadSite(const ProjectSettings &settings, const ProjectPaths &paths, Progress &ftpstatus,
                        Dialogs &dialogs, const FtpEndpoint &endpoint = {}, const UploadOptions &options = {});

// An upload that did not begin, with the message saying why.
UploadResult refusedUpload(const QString &message);

// An upload the trader stopped after sent files had arrived.
UploadResult cancelledUpload(qsizetype sent);

// The result's notes in information boxes, then its message in a message
// box, or a dry run's list in the list window.
void showUploadResult(const UploadResult &result, Dialogs &dialogs);

// uploadSite, then its result shown.
UploadResult ftpHochladen(const ProjectSettings &settings, const ProjectPaths &paths, Progress &ftpstatus,
                          Dialogs &dialogs, const FtpEndpoint &endpoint = {}, const UploadOptions &options = {});

} // namespace venalto
