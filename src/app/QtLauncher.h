#pragma once
// Opens a document or web address with the desktop's associated program.
#include "platform/Launcher.h"

#include <QUrl>

namespace venalto {

class QtLauncher : public Launcher {
public:
    void open(const QString &pathOrUrl) override;
    // False when the desktop refused, and for the user root, whom most
    // browsers refuse to run for.
    bool tryOpen(const QString &pathOrUrl) override;
    // "http://..." and "https://..." are addresses, everything else a local path.
    static QUrl urlFor(const QString &pathOrUrl);
};

} // namespace venalto
