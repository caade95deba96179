#pragma once
// derivePicture through libvips, for the benchmark's comparison.
#include "platform/pictures/PictureSizes.h"

namespace venalto {

std::optional<DerivedPicture> derivePictureVips(const QString &source, const QString &folder, const QString &stem,
                                                const QList<int> &widths);

} // namespace venalto
