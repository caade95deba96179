#pragma once
#include <QString>
#include <QStringList>

namespace venalto {

// Trimmed as the program means it everywhere: the characters of code 32 and
// below (blanks and control characters) removed at both ends.
QString trimmed32(const QString &text);

// The lines of a text: CR LF, a lone CR or a lone LF ends a line; a final
// line break adds no empty line; the empty text has no lines.
QStringList splitLines(const QString &text);

} // namespace venalto
