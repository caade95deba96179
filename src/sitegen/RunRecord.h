#pragma once
// The run record: what a generation run left in its target folder, file by
// file: the size, the SHA-256 of the bytes and the stamp the file system
// gave the file. It lives in the project folder, never in the target, so it
// is neither served nor uploaded. A file whose stamp is still the recorded
// one holds the recorded bytes: a run that would write the same bytes again
// leaves it alone without reading it. Any other file is compared byte for
// byte, so a record that is missing, damaged or out of date only costs time.
//
// The record file (Windows-1252, CR LF, one entry a line, TAB between fields):
//   line   fields
//      1   "venalto-run 1"
//      2   "target", the target folder as the run named it
//      3   "saved", when the record was written (ns since 1970)
//     4-   size, SHA-256 (64 hex digits), device, inode, modification and
//          status change time (ns), the page's inputs (32 hex digits of
//          PageInputs, "-" for none), the name below the target ("a/b.htm")
#include "platform/FileStamp.h"
#include "project/ProjectPaths.h"

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace venalto {

class RunRecord {
public:
    struct Entry {
        qint64 size = -1;
        QByteArray sha256; // 32 bytes
        FileStamp stamp;
        bool written = false;  // by this run (new or changed bytes)
        QByteArray inputs;     // PageInputs of the page; empty for none
        qsizetype looked = -1; // its look at the start of the run (m_looks)
    };

    // No record file: every comparison reads the bytes, nothing is saved.
    RunRecord() = default;
    // The record in recordFile of the target folder; one of another folder,
    // or one that cannot be read whole, is as none. Made before the run
    // writes anything into the target.
    RunRecord(const QString &recordFile, const QString &target);
    ~RunRecord();
    RunRecord(const RunRecord &) = delete;
    RunRecord &operator=(const RunRecord &) = delete;

    const QString &target() const { return m_target; }
    const QString &recordFile() const { return m_file; }

    // True when target/name is a regular file holding exactly bytes (whose
    // SHA-256 is sha): by the record while the file's stamp is the recorded
    // one, else by reading it. A file found so is noted as this run's.
    bool holds(const QString &name, const QByteArray &bytes, const QByteArray &sha,
               const QByteArray &inputs = QByteArray());
    // True when the last run made name from the same inputs and the file's
    // stamp is still the recorded one: the page need not be made again. A
    // file kept so is noted as this run's, as found.
    bool keeps(const QString &name, const QByteArray &inputs);
    // Whether the record names any file the run may keep.
    bool mayKeep() const { return !m_before.isEmpty(); }
    // Room for about that many files, as the run knows from its catalogue.
    void reserve(qsizetype files);
    // The run has just written bytes to name; st describes the written file.
    void wrote(const QString &name, const QByteArray &sha, const struct stat &st,
               const QByteArray &inputs = QByteArray());

    // Whether a file of the target may hold a page already: not when the
    // target was empty.
    bool mayHold() const { return !m_emptyTarget; }
    // As wrote, from another thread; the entries join the others at
    // takeWrittenElsewhere.
    void wroteElsewhere(const QString &name, const QByteArray &sha, const struct stat &st, const QByteArray &inputs);
    void takeWrittenElsewhere();
    // Notes name, a file the run has just put in place by other means with
    // these bytes, made from inputs.
    void note(const QString &name, const QByteArray &bytes, const QByteArray &inputs);

    // The files this run noted, by name: those it wrote and those it found
    // holding the bytes already.
    const QHash<QString, Entry> &entries() const { return m_now; }
    // The names among them this run wrote (new or changed bytes).
    QSet<QString> written() const;
    // Writes what this run noted to the record file, replacing it. A record
    // that cannot be written is removed instead: the next run then compares
    // the bytes.
    void save() const;

private:
    // Notes e for name, a file found holding the bytes already.
    void found(const QString &name, Entry e);
    // Starts looking at every recorded file on other threads: a catalogue of
    // a hundred thousand pages is otherwise a hundred thousand waits for
    // the file system in a row.
    void startLooks();
    void awaitLooks();
    // This run noted exactly what the record file says, every entry settled.
    bool unchanged() const;
    // lstat of name below the target, through the folder opened once.
    bool stamp(const QString &name, struct stat &st) const;

    QString m_file;
    QString m_target;
    QHash<QString, Entry> m_before; // what the last run noted, stamps settled
    QHash<QString, Entry> m_now;
    bool m_emptyTarget = false; // when the record was made
    bool m_beforeWhole = false; // every entry of the record file settled
    int m_folder = -1;          // the target, for looking at its files
    struct Look {
        QByteArray name; // as the file system spells it
        FileStamp stamp;
        bool regular = false; // found, and a regular file
    };
    std::vector<Look> m_looks;
    std::vector<std::thread> m_lookers;
    std::mutex m_elsewhereLock;
    std::vector<std::pair<QString, Entry>> m_elsewhere;
};

// Where the run record of target lives: beside the contents list for the
// preview and upload folders ("temp.lauf", "ftp.lauf" in the project
// folder), "export-<16 hex digits of the folder's SHA-1>.lauf" in the project
// folder for any other target; empty without a project folder.
QString runRecordFile(const ProjectPaths &paths, const QString &target);

// The SHA-256 of bytes (32 bytes).
QByteArray sha256Of(const QByteArray &bytes);

} // namespace venalto
