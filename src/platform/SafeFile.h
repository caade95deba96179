#pragma once
#include <QByteArray>
#include <QString>

namespace venalto {

// Writes bytes to a temporary file beside path and renames it over path, so a
// reader never sees a half-written file. Throws Error naming path on failure.
void writeFileAtomically(const QString &path, const QByteArray &bytes);

} // namespace venalto
