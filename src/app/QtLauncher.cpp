#include "app/QtLauncher.h"

#include <QDesktopServices>
#include <unistd.h>

namespace venalto {

QUrl QtLauncher::urlFor(const QString &pathOrUrl)
{
    if (pathOrUrl.startsWith(u"http://"_qs, Qt::CaseInsensitive)
        || pathOrUrl.startsWith(u"https://"_qs, Qt::CaseInsensitive))
        return QUrl(pathOrUrl, QUrl::StrictMode);
    // fromLocalFile escapes "#", "?" and blanks, which a URL would misread.
    return QUrl::fromLocalFile(pathOrUrl);
}

void QtLauncher::open(const QString &pathOrUrl)
{
    // The caller needs nothing back; the desktop reports its own failures.
    QDesktopServices::openUrl(urlFor(pathOrUrl));
}

bool QtLauncher::tryOpen(const QString &pathOrUrl)
{
    const bool started = QDesktopServices::openUrl(urlFor(pathOrUrl));
    return started && ::geteuid() != 0;
}

} // namespace venalto
