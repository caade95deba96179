/*
 * Replaces a file through QSaveFile, which puts the new content in place at a successful commit,
 * so a failure leaves the old file standing.
 */
#include "platform/SafeFile.h"

#include "platform/Error.h"

#include <QSaveFile>

namespace venalto {

void writeFileAtomically(const QString &path, const QByteArray &bytes)
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit())
        throw Error(QStringLiteral("Die Datei \"%1\" kann nicht geschrieben werden: %2").arg(path, f.errorString()));
}

} // namespace venalto
