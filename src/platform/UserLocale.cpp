/*
 * Decides by language alone, so a German system locale keeps its own country.
 */
#include "platform/UserLocale.h"

namespace venalto {

QLocale userLocale()
{
    const QLocale system = QLocale::system();
    if (system.language() == QLocale::German)
        return system;
    return QLocale(QLocale::German, QLocale::Germany);
}

} // namespace venalto
