#pragma once
// Pictures for the screen they go to: from one photo, copies of a few widths
// as JPEG and WebP, the orientation of its EXIF block applied and every
// metadata block left out (no GPS position of the trader's workshop goes
// online). Never wider than the original.
#include <QList>
#include <QString>
#include <optional>

namespace venalto {

struct PictureSize {
    int width = 0, height = 0;
    QString jpeg, webp; // file names in the target folder; webp empty without Qt's WebP plugin
};

struct DerivedPicture {
    QList<PictureSize> sizes; // narrowest first
};

// Writes folder/<stem>-<width>.jpg and .webp for every width of widths
// below the original's, and one of the original's width when it is
// narrower than the widest. Qt's image reader (shrinking while it decodes
// a JPEG) and writer with the WebP plugin: in the benchmark faster and far
// leaner than libvips on phone photos. nullopt when source is no picture
// Qt reads (then the caller copies it as it is); throws Error naming the
// file when one cannot be written.
std::optional<DerivedPicture> derivePicture(const QString &source, const QString &folder, const QString &stem,
                                            const QList<int> &widths);

// The widths derivePicture writes for an original of that width.
QList<int> pictureWidths(int original, const QList<int> &widths);

// The names derivePicture writes for one width.
QString derivedName(const QString &stem, int width, const char *extension);

} // namespace venalto
