#pragma once
// What the synchronising upload knows about the server: which files it put
// there, each with its size and SHA-256. Two records of the same: one in the
// target folder on the server, one in the project folder. The local one is
// also the journal of a run, so that a run that stops part-way leaves a
// record of exactly what the server confirmed.
//
// The server's record, ".venalto-manifest":
//     venalto-manifest 1
//     <sha256 hex> <size> <path>          one line a file, sorted by path
//
// The local record, "upload-<server>.manifest" in the project folder:
//     venalto-upload 1
//     target <where it was uploaded to>
//     server <sha256 hex of the server's record it continues from, or ->
//     = <sha256 hex> <size> <path>         the server holds this file
//     ? <path>                             a transfer was started: unknown content
//     - <path>                             removed from the server
// Later lines override earlier ones for the same path.
#include <QByteArray>
#include <QFile>
#include <QMap>
#include <QString>
#include <QStringList>
#include <atomic>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace venalto {

struct UploadStamp {
    qint64 size = -1;
    QByteArray sha256; // 32 bytes; empty when the content is not known

    bool known() const { return !sha256.isEmpty(); }
    bool operator==(const UploadStamp &) const = default;
};

// By path relative to the target folder ("hilfe/index.htm").
using UploadStamps = QMap<QString, UploadStamp>;

inline const QString kServerManifestName = QStringLiteral(".venalto-manifest");

// A path the upload may touch: relative, no "." or ".." or empty part, no
// backslash, no control character, not the server manifest itself.
bool isSafeRemotePath(const QString &path);

// Size and SHA-256 of each folder + "/" + name, read on several threads.
// Throws Error naming a file that cannot be read.
UploadStamps stampFiles(const QString &folder, const QStringList &names);

// The same, begun at once on one thread of its own, so that other work goes
// on meanwhile (more threads would slow that work down more than they gain);
// take() finishes what is left on several threads.
class FileStamping {
public:
    FileStamping(QString folder, QStringList names);
    ~FileStamping(); // stops early when take() was not called
    FileStamping(const FileStamping &) = delete;
    FileStamping &operator=(const FileStamping &) = delete;

    // Every file's stamp, once. Throws Error naming a file that cannot be read.
    UploadStamps take();

private:
    void work();

    QString m_folder;
    QStringList m_names;
    std::vector<UploadStamp> m_stamps;
    std::atomic<qsizetype> m_next{0};
    std::mutex m_failed;
    std::optional<QString> m_failure;
    std::vector<std::thread> m_threads;
};
QByteArray sha256(const QByteArray &bytes);

// The server's record for the known entries.
QByteArray serverManifestBytes(const UploadStamps &entries);
// nullopt for anything that is not such a record, unsafe paths included.
std::optional<UploadStamps> parseServerManifest(const QByteArray &bytes);

struct LocalManifest {
    QString target;
    std::optional<QByteArray> serverDigest; // of the server record it continues from
    UploadStamps entries;
};

struct LocalManifestRead {
    enum class State { Missing, Unreadable, Read } state = State::Missing;
    LocalManifest manifest;
};
LocalManifestRead readLocalManifest(const QString &file);

// The local record while a run goes on: begun with what the run starts from,
// every step appended at once (a line per step, through to the system), and
// written anew when the server has confirmed its own record.
class UploadJournal {
public:
    // Writes the file anew, atomically. Throws Error.
    UploadJournal(const QString &file, LocalManifest start);
    ~UploadJournal();
    UploadJournal(const UploadJournal &) = delete;
    UploadJournal &operator=(const UploadJournal &) = delete;

    // Each may be called from any thread.
    void started(const QString &path);
    void stored(const QString &path, const UploadStamp &stamp);
    void removed(const QString &path);

    UploadStamps entries() const;
    // The server holds serverManifest as its record now.
    void commit(const QByteArray &serverManifest);

private:
    void append(const QByteArray &line);

    QString m_path;
    LocalManifest m_state;
    QFile m_file;
    mutable std::mutex m_mutex;
};

} // namespace venalto
