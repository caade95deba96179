#include "platform/fileops/CopyJob.h"

#include "platform/Error.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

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

void DeleteJob::run(const QString &folder)
{
    const QFileInfo fi(folder);
    if (!fi.exists() && !fi.isSymLink())
        return; // nothing to delete
    showProgress(true);
    bool moved = false;
    try {
        QFile f(folder);
        moved = f.moveToTrash();
    } catch (...) {
        showProgress(false);
        throw;
    }
    showProgress(false);
    if (!moved)
        throw Error(QStringLiteral("Der Ordner \"%1\" kann nicht in den Papierkorb verschoben werden.")
                        .arg(QDir::toNativeSeparators(folder)));
}

} // namespace venalto
