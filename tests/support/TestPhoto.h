#pragma once
// A phone photo made at test time: a JPEG of the given size with an EXIF
// block that holds an orientation and a GPS position, as a phone writes it.
// kGpsSeconds are the bytes of the position's seconds, to look for in
// anything that should carry no metadata.
#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>

namespace venalto::test {

namespace photo_detail {
inline void be16(QByteArray &b, int v)
{
    b += char((v >> 8) & 0xff);
    b += char(v & 0xff);
}
inline void be32(QByteArray &b, quint32 v)
{
    be16(b, int(v >> 16));
    be16(b, int(v & 0xffff));
}
inline void entry(QByteArray &b, int tag, int type, quint32 count, quint32 value, bool shortValue = false)
{
    be16(b, tag);
    be16(b, type);
    be32(b, count);
    if (shortValue) {
        be16(b, int(value));
        be16(b, 0);
    } else {
        be32(b, value);
    }
}
} // namespace photo_detail

// 48° 8' 30.21" N, 11° 34' 40.77" E; the seconds as the rationals 3021/100 and 4077/100.
inline const QByteArray kGpsSeconds = QByteArray::fromHex("00000bcd00000064");

// The APP1 segment: IFD0 with Orientation and the GPS pointer, the GPS IFD
// with latitude and longitude.
inline QByteArray exifSegment(int orientation)
{
    using namespace photo_detail;
    QByteArray t("MM\x00\x2a", 4);
    be32(t, 8);
    be16(t, 2);
    entry(t, 0x0112, 3, 1, quint32(orientation), true);
    entry(t, 0x8825, 4, 1, 38);
    be32(t, 0);
    be16(t, 4);
    entry(t, 0x0001, 2, 2, 0x4e000000);
    entry(t, 0x0002, 5, 3, 92);
    entry(t, 0x0003, 2, 2, 0x45000000);
    entry(t, 0x0004, 5, 3, 116);
    be32(t, 0);
    for (const quint32 v : {48u, 1u, 8u, 1u, 3021u, 100u, 11u, 1u, 34u, 1u, 4077u, 100u})
        be32(t, v);
    QByteArray app1("\xff\xe1", 2);
    be16(app1, int(t.size() + 8));
    app1 += QByteArray("Exif\x00\x00", 6) + t;
    return app1;
}

// Gradients and noise, so that the JPEG is about as large as a photo's.
inline QByteArray testPhoto(int width, int height, int orientation = 1, quint32 seed = 1, int quality = 92)
{
    QImage image(width, height, QImage::Format_RGB32);
    QRandomGenerator random(seed);
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const int n = int(random.bounded(48));
            line[x] = qRgb((x * 255 / width + n) & 0xff, (y * 255 / height + n) & 0xff, ((x + y) / 16 + n) & 0xff);
        }
    }
    {
        QPainter p(&image);
        p.setPen(QPen(Qt::black, std::max(2, width / 200)));
        p.drawRect(width / 8, height / 8, width / 4, height / 2); // tall on the left: shows the orientation
    }
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", quality);
    return jpeg.left(2) + exifSegment(orientation) + jpeg.mid(2);
}

} // namespace venalto::test
