#pragma once
// The symbols of the article navigator: the desktop's icon theme where it has
// them, else our own drawings in the colour of the button text.
#include <QIcon>
#include <QString>

namespace venalto {

// The theme name for a navigator button ("first", "prior", "next", "last",
// "insert", "delete", "post", "find"); empty for another key.
QString navigatorThemeName(const QString &key);

// The icon of that button: QIcon::fromTheme with our drawing as fallback.
QIcon navigatorIcon(const QString &key);

// Our own drawing alone.
QIcon drawnNavigatorIcon(const QString &key);

} // namespace venalto
