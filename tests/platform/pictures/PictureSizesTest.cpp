// Pictures for the web from phone photos: the widths,
// never wider than the original, the EXIF orientation applied, and no
// metadata left in any copy.
#include "TestPhoto.h"
#include "TestSupport.h"
#include "platform/pictures/PictureSizes.h"

#include <QDir>
#include <QImageReader>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace venalto;
using namespace venalto::test;

namespace {

// Upper limits, not promises: where the upright photo is narrower than an entry, its own width
// takes that place, and wider entries add nothing.
const QList<int> kWidths = {320, 800, 1600};

struct Case {
    const char *name;
    // Pixels as stored in the file, before the orientation is applied. Orientations 6 and 8 swap
    // the sides: 2000 x 1500 is shown as 1500 x 2000, so width 320 gives 2000 * 320 / 1500 =
    // 426.7, rounded to 427.
    int width, height, orientation;
    QList<QSize> sizes; // as shown, narrowest first
};

TEST(PictureSizes, SizesFollowTheOrientationNeverExceedTheOriginalAndCarryNoMetadata)
{
    const Case cases[] = {
        {"landscape", 2400, 1800, 1, {{320, 240}, {800, 600}, {1600, 1200}}},
        {"turned by the phone", 2000, 1500, 6, {{320, 427}, {800, 1067}, {1500, 2000}}},
        {"upside down", 1000, 500, 3, {{320, 160}, {800, 400}, {1000, 500}}},
        {"smaller than every size", 200, 100, 8, {{100, 200}}},
        {"exactly the widest", 1600, 900, 1, {{320, 180}, {800, 450}, {1600, 900}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString source = dir.filePath(QStringLiteral("foto.jpg"));
        writeBytes(source, testPhoto(c.width, c.height, c.orientation));
        const QString out = dir.filePath(QStringLiteral("site"));
        // The copies get a folder of their own, so that the file count at the end of the case does
        // not include the source photo.
        QDir().mkpath(out);
        const auto picture = derivePicture(source, out, QStringLiteral("foto-jpg"), kWidths);
        ASSERT_TRUE(picture.has_value());
        ASSERT_EQ(picture->sizes.size(), c.sizes.size());
        for (qsizetype i = 0; i < c.sizes.size(); ++i) {
            const PictureSize &s = picture->sizes[i];
            EXPECT_EQ(QSize(s.width, s.height), c.sizes[i]);
            for (const QString &name : {s.jpeg, s.webp}) {
                SCOPED_TRACE(name.toStdString());
                const QByteArray bytes = readBytes(out + u'/' + name);
                EXPECT_FALSE(bytes.contains(kGpsSeconds));
                // The length is given because the marker ends in two NUL bytes, at which a plain C
                // string would stop.
                EXPECT_FALSE(bytes.contains(QByteArray("Exif\0\0", 6)));
                QImageReader back(out + u'/' + name);
                // Reading with the orientation applied reveals a copy whose pixels were turned but
                // which kept its tag: it would be turned again and its sides swapped.
                back.setAutoTransform(true);
                const QImage image = back.read();
                EXPECT_EQ(image.size(), c.sizes[i]) << back.errorString().toStdString();
            }
        }
        // Without this, the metadata checks above would also pass for a photo that had no GPS data
        // to lose.
        EXPECT_TRUE(readBytes(source).contains(kGpsSeconds)); // the photo itself had it
        EXPECT_EQ(QDir(out).entryList(QDir::Files).size(), 2 * c.sizes.size());
    }
}

TEST(PictureSizes, WhatIsNoPictureIsLeftToTheCaller)
{
    QTemporaryDir dir;
    // Plain text, an empty file and a JPEG cut off after 200 bytes all end in an empty result, not
    // in an exception.
    for (const QByteArray &bytes : {QByteArray("kein Bild"), QByteArray(), testPhoto(64, 48).left(200)}) {
        const QString source = dir.filePath(QStringLiteral("x.jpg"));
        writeBytes(source, bytes);
        EXPECT_FALSE(derivePicture(source, dir.path(), QStringLiteral("x"), kWidths).has_value());
    }
    EXPECT_FALSE(derivePicture(dir.filePath(QStringLiteral("fehlt.jpg")), dir.path(), QStringLiteral("x"), kWidths)
                     .has_value());
}

} // namespace
