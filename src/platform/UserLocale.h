#pragma once
#include <QLocale>

namespace venalto {

// The locale for prices, imported numbers and dates: the system's when its
// language is German (de_DE, de_AT, de_CH ...), else German (Germany), since
// the whole program and its examples ("z.B. 120,99") are German.
QLocale userLocale();

} // namespace venalto
