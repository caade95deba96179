/*
 * Turns one picture file into JPEG and, where Qt can write it, WebP copies of several widths.
 * derivePicture() hands over to viaQt(), which picks the widths with widthsFor(), decodes the
 * source once at the widest of them and scales the smaller copies from that image. pictureWidths()
 * answers from the same widthsFor(), so a caller can foretell the widths without decoding
 * anything. An unreadable source gives nullopt before anything is written; a failed write throws.
 */
#include "platform/pictures/PictureSizes.h"

#include "platform/Error.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <algorithm>
#include <cmath>

namespace venalto {

namespace {

constexpr int kJpegQuality = 82;
constexpr int kWebpQuality = 80;

// The widths to write for a picture of width original: those below it, and
// the original's own when it is narrower than the widest.
QList<int> widthsFor(int original, const QList<int> &widths)
{
    // For widths 480, 960 and 1600 an original of 1000 gives 480, 960 and 1000; one of 2000 gives
    // the three as they are, since top is then 1600 and already in the list.
    QList<int> out;
    int widest = 0;
    for (int w : widths) {
        widest = std::max(widest, w);
        if (w < original)
            out << w;
    }
    const int top = std::min(original, widest);
    if (top > 0 && !out.contains(top))
        out << top;
    std::sort(out.begin(), out.end());
    return out;
}

[[noreturn]] void cannotWrite(const QString &path, const QString &why = {})
{
    throw Error(QStringLiteral("Die Datei \"%1\" kann nicht geschrieben werden.%2")
                    .arg(QDir::toNativeSeparators(path), why.isEmpty() ? QString() : u' ' + why));
}

// --- Qt ----------------------------------------------------------------------

void writeQt(const QImage &image, const QString &path, const char *format, int quality)
{
    QImageWriter w(path, format);
    w.setQuality(quality);
    if (qstrcmp(format, "jpeg") == 0) {
        w.setOptimizedWrite(true);
        w.setProgressiveScanWrite(true);
    }
    if (!w.write(image))
        cannotWrite(path, w.errorString());
}

std::optional<DerivedPicture> viaQt(const QString &source, const QString &folder, const QString &stem,
                                    const QList<int> &widths)
{
    QImageReader reader(source);
    reader.setAutoTransform(true);
    if (!reader.canRead())
        return std::nullopt;
    // The flag is part of every quarter-turn orientation, mirrored or not. size() reports the
    // picture as stored, before the turn, so width and height have to be exchanged by hand.
    const bool swap = reader.transformation().testFlag(QImageIOHandler::TransformationRotate90);
    const QSize raw = reader.size();
    if (raw.isEmpty())
        return std::nullopt;
    const QSize oriented = swap ? raw.transposed() : raw;
    const QList<int> sizes = widthsFor(oriented.width(), widths);
    // There is a last entry: derivePicture() turns away an empty widths, and an original wider
    // than zero then yields at least one.
    const int top = sizes.last();
    // A photo stored as 4000x3000 and shown upright is 3000x4000; with 1600 as the widest, the
    // target is 1600x2133 and the decoder is asked for 2133x1600. The lower bound of 1 keeps a
    // very flat picture from rounding to no height.
    const QSize target(top, std::max(1, int(std::lround(double(oriented.height()) * top / oriented.width()))));
    // The scaled size is the one before the rotation: the decoder shrinks
    // while it reads, and the rotation follows.
    reader.setScaledSize(swap ? target.transposed() : target);
    QImage widest = reader.read();
    if (widest.isNull())
        return std::nullopt;
    // Nothing of the file's text blocks goes into the copies.
    for (const QString &key : widest.textKeys())
        widest.setText(key, QString());
    // Without Qt's WebP plugin the pages offer JPEG alone.
    static const bool webp = QImageWriter::supportedImageFormats().contains("webp");
    DerivedPicture out;
    for (const int w : sizes) {
        const QImage scaled = w == widest.width() ? widest : widest.scaledToWidth(w, Qt::SmoothTransformation);
        PictureSize size{scaled.width(), scaled.height(), derivedName(stem, w, "jpg"),
                         webp ? derivedName(stem, w, "webp") : QString()};
        writeQt(scaled, folder + u'/' + size.jpeg, "jpeg", kJpegQuality);
        if (webp)
            writeQt(scaled, folder + u'/' + size.webp, "webp", kWebpQuality);
        out.sizes << size;
    }
    return out;
}

} // namespace

QString derivedName(const QString &stem, int width, const char *extension)
{
    return QStringLiteral("%1-%2.%3").arg(stem).arg(width).arg(QLatin1String(extension));
}

std::optional<DerivedPicture> derivePicture(const QString &source, const QString &folder, const QString &stem,
                                            const QList<int> &widths)
{
    if (widths.isEmpty())
        return std::nullopt;
    return viaQt(source, folder, stem, widths);
}

QList<int> pictureWidths(int original, const QList<int> &widths)
{
    return widthsFor(original, widths);
}

} // namespace venalto
