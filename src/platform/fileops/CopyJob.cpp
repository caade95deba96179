#include "platform/fileops/CopyJob.h"

#include "platform/Error.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace venalto {

namespace {

bool hasWildcard(const QString &path)
{
    const QString name = QFileInfo(path).fileName();
    return name.contains(u'*') || name.contains(u'?');
}

const QString kNotRegular = QStringLiteral("keine gewöhnliche Datei");

[[noreturn]] void copyFailed(const QString &source, const QString &target, const QString &why)
{
    throw Error(QStringLiteral("Die Datei \"%1\" kann nicht nach \"%2\" kopiert werden: %3").arg(source, target, why));
}

bool sameContents(QFile &in, const QString &target, qint64 size)
{
    QFile old(target);
    if (!old.open(QIODevice::ReadOnly))
        return false;
    constexpr qint64 kBlock = qint64(256) * 1024;
    for (qint64 done = 0; done < size;) {
        const QByteArray a = in.read(kBlock);
        const QByteArray b = old.read(kBlock);
        if (a.isEmpty() || a != b)
            return false;
        done += a.size();
    }
    return true;
}

constexpr qint64 kRacyNanos = qint64(100) * 1000 * 1000;

bool statOf(const QString &path, struct stat &st)
{
    return ::stat(QFile::encodeName(path).constData(), &st) == 0;
}

// The same source, unchanged, and the destination file as this job left it.
bool unchangedSince(const CopyJob::Stamp &s, const QString &source, const struct stat &ss, const struct stat &ts)
{
    return s.source == source && s.sourceFile == FileStamp::of(ss) && s.targetFile == FileStamp::of(ts);
}

// A destination that already holds the same bytes is left as it is: every
// run copies the same pictures and templates again, and rewriting them each
// time makes the file system flush them each time. Otherwise the old file is
// overwritten in place; a write-protected one is removed and made again.
// Copying a file onto itself finds the same bytes and does nothing.
void copyFile(const QString &source, const QString &target, QHash<QString, CopyJob::Stamp> &copied)
{
    struct stat ss;
    struct stat ts;
    if (!statOf(source, ss))
        copyFailed(source, target, QStringLiteral("Datei nicht gefunden"));
    if (!S_ISREG(ss.st_mode))
        copyFailed(source, target, kNotRegular);
    // A link in the destination is replaced, not written through: the copy
    // stays inside the destination folder.
    // Anything else lstat has described as it is.
    bool targetExists = ::lstat(QFile::encodeName(target).constData(), &ts) == 0;
    if (targetExists && S_ISLNK(ts.st_mode)) {
        if (!QFile::remove(target))
            copyFailed(source, target, QStringLiteral("Verknüpfung kann nicht ersetzt werden"));
        targetExists = statOf(target, ts);
    }
    if (targetExists) {
        const auto it = copied.constFind(target);
        if (it != copied.cend() && unchangedSince(*it, source, ss, ts))
            return;
    }
    copied.remove(target);

    // Opened without waiting and checked on what was opened: reading a FIFO
    // would block for good, a device would never end.
    const int fd = ::open(QFile::encodeName(source).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        copyFailed(source, target, QString::fromLocal8Bit(std::strerror(errno)));
    struct stat opened;
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
        ::close(fd);
        copyFailed(source, target, kNotRegular);
    }
    QFile in;
    if (!in.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        copyFailed(source, target, in.errorString());
    }
    bool same = false;
    if (targetExists && S_ISREG(ts.st_mode) && ts.st_size == ss.st_size) {
        same = sameContents(in, target, qint64(ss.st_size));
        if (!same && !in.seek(0))
            copyFailed(source, target, in.errorString());
    }
    if (!same) {
        QFile out(target);
        constexpr auto mode = QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered;
        if (!out.open(mode)) {
            if (!targetExists || S_ISDIR(ts.st_mode) || !QFile::remove(target) || !out.open(mode))
                copyFailed(source, target, out.errorString());
        }
        constexpr qint64 kBlock = qint64(256) * 1024;
        QByteArray block(kBlock, Qt::Uninitialized);
        for (;;) {
            const qint64 n = in.read(block.data(), kBlock);
            if (n < 0)
                copyFailed(source, target, in.errorString());
            if (n == 0)
                break;
            if (out.write(block.constData(), n) != n)
                copyFailed(source, target, out.errorString());
        }
        out.close();
        if (out.error() != QFileDevice::NoError)
            copyFailed(source, target, out.errorString());
    }
    // File times come from a coarse clock: a file changed again within the
    // same tick keeps its times. Only stamps older than that are kept (the
    // next copy compares the bytes instead), so a later change always shows.
    struct stat after;
    if (!statOf(target, after))
        return;
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    const qint64 settled = nanos(now) - kRacyNanos;
    const FileStamp from = FileStamp::of(ss), to = FileStamp::of(after);
    if (from.lastChangeNs() >= settled || to.lastChangeNs() >= settled)
        return;
    copied.insert(target, {source, from, to});
}

void makeFolder(const QString &folder)
{
    if (QFileInfo(folder).isDir())
        return;
    if (!QDir().mkpath(folder))
        throw Error(QStringLiteral("Der Ordner \"%1\" kann nicht angelegt werden.").arg(folder));
}

void copyFolder(const QString &source, const QString &target, QHash<QString, CopyJob::Stamp> &copied)
{
    makeFolder(target);
    const QDir dir(source);
    const auto entries = dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    for (const QFileInfo &e : entries) {
        const QString to = target + u'/' + e.fileName();
        if (e.isDir())
            copyFolder(e.filePath(), to, copied);
        else
            copyFile(e.filePath(), to, copied);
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

void CopyJob::copyOne(const QString &sourcePath, const QString &folder)
{
    setDestination(folder);
    clear();
    add(sourcePath);
    run();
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
            throw Error(QStringLiteral("Die Quelldatei \"%1\" wurde nicht gefunden.").arg(QDir::toNativeSeparators(s)));
        files << s;
    }

    makeFolder(m_destination);
    for (const QString &f : std::as_const(files)) {
        const QFileInfo fi(f);
        const QString to = m_destination + u'/' + fi.fileName();
        if (m_record)
            m_record->insert(fi.fileName());
        if (fi.isDir())
            copyFolder(f, to, m_copied);
        else
            copyFile(f, to, m_copied);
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
