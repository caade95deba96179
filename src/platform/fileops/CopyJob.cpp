#include "platform/fileops/CopyJob.h"

#include "platform/Error.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace venalto {

namespace {

bool hasWildcard(const QString &path)
{
    const QString name = QFileInfo(path).fileName();
    return name.contains(u'*') || name.contains(u'?');
}

[[noreturn]] void copyFailed(const QString &source, const QString &target, const QString &why)
{
    throw Error(QStringLiteral("Die Datei \"%1\" kann nicht nach \"%2\" kopiert werden: %3")
                    .arg(source, target, why));
}

// Written beside the old file and renamed over it, so a failed copy leaves
// the old file, and a write-protected old file is replaced as well.
void copyFile(const QString &source, const QString &target)
{
    const QFileInfo si(source);
    const QFileInfo ti(target);
    if (ti.exists() && si.canonicalFilePath() == ti.canonicalFilePath())
        return; // already in place
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        copyFailed(source, target, in.errorString());
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        copyFailed(source, target, out.errorString());
    QByteArray block;
    constexpr qint64 kBlock = 256 * 1024;
    for (;;) {
        block = in.read(kBlock);
        if (block.isEmpty()) {
            if (in.error() != QFileDevice::NoError || !in.atEnd())
                copyFailed(source, target, in.errorString());
            break;
        }
        if (out.write(block) != block.size())
            copyFailed(source, target, out.errorString());
    }
    if (!out.commit())
        copyFailed(source, target, out.errorString());
}

void makeFolder(const QString &folder)
{
    if (QFileInfo(folder).isDir())
        return;
    if (!QDir().mkpath(folder))
        throw Error(QStringLiteral("Der Ordner \"%1\" kann nicht angelegt werden.").arg(folder));
}

void copyFolder(const QString &source, const QString &target)
{
    makeFolder(target);
    const QDir dir(source);
    const auto entries = dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                                           QDir::Name);
    for (const QFileInfo &e : entries) {
        const QString to = target + u'/' + e.fileName();
        if (e.isDir())
            copyFolder(e.filePath(), to);
        else
            copyFile(e.filePath(), to);
    }
}

// The files a wildcard source stands for, in name order; case is ignored as
// the shell ignores it ("*.mdx" finds "artikel.MDX").
QStringList expand(const QString &pattern)
{
    const QFileInfo pi(pattern);
    QDir dir(pi.path());
    dir.setNameFilters({pi.fileName()});
    dir.setFilter(QDir::Files | QDir::Hidden);
    dir.setSorting(QDir::Name);
    QStringList out;
    const auto names = dir.entryList();
    for (const QString &n : names)
        out << dir.filePath(n);
    return out;
}

} // namespace

void CopyJob::setDestination(const QString &folder)
{
    m_destination = folder;
    while (m_destination.size() > 1 && m_destination.endsWith(u'/'))
        m_destination.chop(1);
}

void CopyJob::clear()
{
    m_sources.clear();
}

void CopyJob::add(const QString &sourcePath)
{
    m_sources << sourcePath;
}

void CopyJob::run()
{
    if (m_destination.isEmpty())
        throw Error(QStringLiteral("Kein Zielordner für den Kopiervorgang angegeben."));

    // Every source first: a missing one stops the job before anything is copied.
    QStringList files;
    for (const QString &s : std::as_const(m_sources)) {
        if (hasWildcard(s)) {
            files << expand(s);
            continue;
        }
        if (!QFileInfo::exists(s))
            throw Error(QStringLiteral("Die Quelldatei \"%1\" wurde nicht gefunden.")
                            .arg(QDir::toNativeSeparators(s)));
        files << s;
    }

    makeFolder(m_destination);
    for (const QString &f : std::as_const(files)) {
        const QFileInfo fi(f);
        const QString to = m_destination + u'/' + fi.fileName();
        if (fi.isDir())
            copyFolder(f, to);
        else
            copyFile(f, to);
    }
}

namespace {

[[noreturn]] void cannotTrash(const QString &folder)
{
    throw Error(QStringLiteral("Der Ordner \"%1\" kann nicht in den Papierkorb verschoben werden.")
                    .arg(QDir::toNativeSeparators(folder)));
}

// Qt 6.4 reports success when it found no trash folder at all and then moves
// the item into "files" below the working directory. Such a move is undone.
bool landedInTrash(const QString &trashedPath)
{
    const QFileInfo ti(trashedPath);
    return ti.isAbsolute() && QFileInfo(ti.absolutePath()).fileName() == QLatin1String("files");
}

void undoStrayMove(const QString &folder, const QString &trashedPath)
{
    const QFileInfo ti(trashedPath);
    const QString absolute = ti.absoluteFilePath();
    if (!QDir().rename(absolute, folder))
        throw Error(QStringLiteral("Der Ordner \"%1\" wurde nach \"%2\" verschoben und kann nicht "
                                   "zurückgeholt werden.")
                        .arg(QDir::toNativeSeparators(folder), QDir::toNativeSeparators(absolute)));
    const QDir files(ti.absolutePath());
    QDir top(files);
    top.cdUp();
    QFile::remove(top.filePath(QStringLiteral("info/") + ti.fileName() + QStringLiteral(".trashinfo")));
    top.rmdir(QStringLiteral("info"));  // only when empty
    top.rmdir(QStringLiteral("files")); // only when empty
}

} // namespace

void DeleteJob::run(const QString &folder)
{
    const QFileInfo fi(folder);
    if (!fi.exists() && !fi.isSymLink())
        return; // nothing to delete
    // The home trash lives below the data folder of the desktop, which a
    // fresh account may not have yet.
    const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (!dataHome.isEmpty() && !QFileInfo(dataHome).isDir())
        QDir().mkpath(dataHome);

    showProgress(true);
    QFile f(fi.absoluteFilePath());
    bool moved = false;
    try {
        moved = f.moveToTrash();
    } catch (...) {
        showProgress(false);
        throw;
    }
    showProgress(false);
    if (!moved)
        cannotTrash(folder);
    if (!landedInTrash(f.fileName())) {
        undoStrayMove(fi.absoluteFilePath(), f.fileName());
        cannotTrash(folder);
    }
}

} // namespace venalto
