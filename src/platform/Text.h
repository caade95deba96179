#pragma once
#include <QString>

namespace venalto {

// Trimmed as the program means it everywhere: the characters of code 32 and
// below (blanks and control characters) removed at both ends.
QString trimmed32(const QString &text);

} // namespace venalto
