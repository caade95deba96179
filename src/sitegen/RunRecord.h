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
//          status change time (ns), the name below the target ("a/b.htm")
#include "platform/FileStamp.h"
#include "project/ProjectPaths.h"

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>

namespace venalto {

class RunRecord {
public:
    struct Entry {
        qint64 size = -1;
        QByteArray sha256; // 32 bytes
        FileStamp stamp;
        bool written = false; // by this run (new or changed bytes)
    };

    // No record file: every comparison reads the bytes, nothing is saved.
    RunRecord() = default;
    // The record in recordFile of the target folder; one of another folder,
    // or one that cannot be read whole, is as none. Made before the run
    // writes anything into the target.
    RunRecord(const QString &recordFile, const QString &target);

    const QString &target() const { return m_target; }
    const QString &recordFile() const { return m_file; }

    // True when target/name is a regular file holding exactly bytes (whose
    // SHA-256 is sha): by the record while the file's stamp is the recorded
    // one, else by reading it. A file found so is noted as this run's.
    bool holds(const QString &name, const QByteArray &bytes, const QByteArray &sha);
    // Room for about that many files, as the run knows from its catalogue.
    void reserve(qsizetype files);
    // The run has just written bytes to name; st describes the written file.
    void wrote(const QString &name, const QByteArray &sha, const struct stat &st);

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

    QString m_file;
    QString m_target;
    QHash<QString, Entry> m_before; // what the last run noted, stamps settled
    QHash<QString, Entry> m_now;
    bool m_emptyTarget = false; // when the record was made
};

// Where the run record of target lives: beside the contents list for the
// preview and upload folders ("temp.lauf", "ftp.lauf" in the project
// folder), "export-<16 hex digits of the folder's SHA-1>.lauf" in the project
// folder for any other target; empty without a project folder.
QString runRecordFile(const ProjectPaths &paths, const QString &target);

// The SHA-256 of bytes (32 bytes).
QByteArray sha256Of(const QByteArray &bytes);

} // namespace venalto
