#pragma once
// The filters of the picture dialog `opim`, for the logo and the article
// pictures; the first is preselected. PNG and WebP come after the old ones,
// which stay as they were.
#include "platform/Dialogs.h"

namespace venalto {

inline QList<FileFilter> pictureFilters()
{
    return {
        {QStringLiteral("All (*.jpg;*.jpeg;*.gif;*.bmp;*.ico;*.emf;*.wmf)"),
         QStringLiteral("*.jpg;*.jpeg;*.gif;*.bmp;*.ico;*.emf;*.wmf;*.gif")},
        {QStringLiteral("JPEG Image File (*.jpg)"), QStringLiteral("*.jpg")},
        {QStringLiteral("JPEG Image File (*.jpeg)"), QStringLiteral("*.jpeg")},
        {QStringLiteral("Graphics Interchange Format (*.gif)"), QStringLiteral("*.gif")},
        {QStringLiteral("Bitmaps (*.bmp)"), QStringLiteral("*.bmp")},
        {QStringLiteral("Icons (*.ico)"), QStringLiteral("*.ico")},
        {QStringLiteral("Enhanced Metafiles (*.emf)"), QStringLiteral("*.emf")},
        {QStringLiteral("Metafiles (*.wmf)"), QStringLiteral("*.wmf")},
        {QStringLiteral("PNG (*.png)"), QStringLiteral("*.png")},
        {QStringLiteral("WebP (*.webp)"), QStringLiteral("*.webp")},
    };
}

} // namespace venalto
