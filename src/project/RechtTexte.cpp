/*
 * Seeds a project's data folder with the legal texts it lacks and converts such texts between disk
 * and editor form. Template copies pass through as raw bytes, so only the editor's read and write
 * functions touch the encoding. Failures surface as exceptions.
 */
#include "project/RechtTexte.h"

#include "platform/Codec.h"
#include "platform/Error.h"
#include "platform/SafeFile.h"
#include "platform/Text.h"

#include <QFile>
#include <QFileInfo>

namespace venalto {

namespace {

QByteArray readAll(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("Die Datei \"%1\" kann nicht gelesen werden: %2").arg(path, f.errorString()));
    QByteArray bytes = f.readAll();
    // QFile::readAll has no error return of its own; without this check a read that broke off
    // would pass as a complete, shorter text.
    if (f.error() != QFileDevice::NoError)
        throw Error(QStringLiteral("Die Datei \"%1\" kann nicht gelesen werden: %2").arg(path, f.errorString()));
    return bytes;
}

} // namespace

QStringList createRechtTexte(const ProjectPaths &paths)
{
    QStringList copied;
    for (const QString &name : {kWiderrufText, kDatenschutzText, kImpressumText, kBarrierefreiheitText}) {
        // Plain concatenation: both folder paths must already end with a separator.
        const QString target = paths.dataFolder + name;
        // Existence alone decides, so a file the trader has emptied is not refilled.
        if (QFileInfo::exists(target))
            continue;
        // A throw here leaves earlier copies in place; the next call skips those.
        writeFileAtomically(target, readAll(paths.templateFolder + name));
        copied << name;
    }
    return copied;
}

QString rechtTexteNote(const QStringList &copied)
{
    if (copied.isEmpty())
        return QString();
    return QStringLiteral("Für den Shop nach heutigem Recht wurden unsere Mustertexte in den Datenordner "
                          "des Projekts kopiert: %1. Bitte lesen Sie sie auf dem Reiter \"Recht & Euro\", "
                          "passen Sie sie an Ihren Shop an und lassen Sie sie prüfen, bevor Sie den Shop "
                          "veröffentlichen.")
        .arg(copied.join(QStringLiteral(", ")));
}

QString readTextFile(const QString &path)
{
    if (!QFileInfo::exists(path))
        return QString();
    return splitLines(codec::fromCp1252(readAll(path))).join(u'\n');
}

void writeTextFile(const QString &path, const QString &text)
{
    QByteArray bytes;
    for (const QString &line : splitLines(text))
        bytes += codec::toCp1252(line) + "\r\n";
    writeFileAtomically(path, bytes);
}

} // namespace venalto
