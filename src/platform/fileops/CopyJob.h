#pragma once
// `kopieren`: copies a list of files into one folder under their own names.
// Every source without a wildcard is checked before anything is copied; a
// wildcard ("*.mdx") expands within its folder, case-insensitively. The
// destination is created when missing; files there are replaced without a
// question. Any failure throws Error naming the file (unlike the shell, an
// error while copying is never swallowed).
#include "platform/FileStamp.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

namespace venalto {

class CopyJob {
public:
    void setDestination(const QString &folder);
    QString destination() const { return m_destination; }
    void clear();
    void add(const QString &sourcePath);
    QStringList sources() const { return m_sources; }
    void run();
    // One file into `folder`: the job then holds that destination and source.
    void copyOne(const QString &sourcePath, const QString &folder);
    // While set, every file name a job puts into its destination is added
    // here (also one it found there already with the same bytes).
    void recordNames(QSet<QString> *names) { m_record = names; }

    // What this job last copied to a destination file, as the file system
    // stamps it, so that the same unchanged file is not written again.
    struct Stamp {
        QString source;
        FileStamp sourceFile, targetFile;
    };

private:
    QString m_destination;
    QStringList m_sources;
    QHash<QString, Stamp> m_copied; // by destination file path
    QSet<QString> *m_record = nullptr;
};

// `altloschen`: moves a folder with everything in it to the desktop's trash,
// under a progress window titled "Alte Dateien werden gelöscht!" when the
// window supplies one. A missing folder is nothing to delete.
class DeleteJob {
public:
    virtual ~DeleteJob() = default;
    // Throws Error naming the folder when it cannot be moved.
    virtual void run(const QString &folder);
    static inline const QString kProgressTitle = QStringLiteral("Alte Dateien werden gelöscht!");

protected:
    // The window shows its progress window around the move.
    virtual void showProgress(bool /*visible*/) {}
};

} // namespace venalto
