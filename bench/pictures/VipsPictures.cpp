// The same work as derivePicture, through libvips, for the comparison in
// the benchmark: its thumbnail operation shrinks while it decodes, the
// metadata is removed from the image before it is saved, and the EXIF
// block this libvips writes into every WebP file is cut out.
#include "VipsPictures.h"

#include "platform/Error.h"

#include <QDir>
#include <QFile>
#include <mutex>
#include <vips/vips.h>

namespace venalto {

namespace {

constexpr int kJpegQuality = 82;
constexpr int kWebpQuality = 80;

[[noreturn]] void cannotWrite(const QString &path, const QString &why = {})
{
    throw Error(QStringLiteral("Die Datei \"%1\" kann nicht geschrieben werden.%2")
                    .arg(QDir::toNativeSeparators(path), why.isEmpty() ? QString() : u' ' + why));
}

bool vipsReady()
{
    static std::once_flag once;
    static bool ready = false;
    std::call_once(once, [] {
        ready = VIPS_INIT("venalto") == 0;
        // A run derives one picture after another: no cache of operations
        // between them, which would only hold memory.
        vips_cache_set_max(0);
    });
    return ready;
}

QString vipsError()
{
    const QString message = QString::fromUtf8(vips_error_buffer()).trimmed();
    vips_error_clear();
    return message;
}

struct VipsRef {
    VipsImage *image = nullptr;
    ~VipsRef()
    {
        if (image)
            g_object_unref(image);
    }
};

void stripMetadata(VipsImage *image)
{
    gchar **fields = vips_image_get_fields(image);
    for (gchar **f = fields; *f; ++f) {
        const QByteArray name(*f);
        if (name.startsWith("exif") || name.startsWith("xmp") || name.startsWith("iptc") || name.startsWith("ipct")
            || name.startsWith("gps") || name == "orientation" || name.startsWith("jpeg-thumbnail"))
            vips_image_remove(image, *f);
    }
    g_strfreev(fields);
}

// A WebP file without its EXIF and XMP chunks, the flags of its extended
// header told so; bytes that are no such file come back as they are.
QByteArray withoutMetadataChunks(const QByteArray &webp)
{
    constexpr qsizetype kHeader = 12, kChunkHead = 8;
    constexpr char kExifFlag = 0x08, kXmpFlag = 0x04;
    if (webp.size() < kHeader || !webp.startsWith("RIFF") || webp.mid(8, 4) != "WEBP")
        return webp;
    QByteArray out = webp.left(kHeader);
    qsizetype at = kHeader;
    while (at + kChunkHead <= webp.size()) {
        const QByteArray fourcc = webp.mid(at, 4);
        const auto *p = reinterpret_cast<const uchar *>(webp.constData() + at + 4);
        const qsizetype size = qsizetype(p[0] | (p[1] << 8) | (p[2] << 16) | (quint32(p[3]) << 24));
        const qsizetype whole = kChunkHead + size + (size & 1);
        if (at + whole > webp.size())
            return webp;
        if (fourcc != "EXIF" && fourcc != "XMP ")
            out += webp.mid(at, whole);
        at += whole;
    }
    if (out.mid(kHeader, 4) == "VP8X" && out.size() > kHeader + kChunkHead)
        out[kHeader + kChunkHead] = char(out[kHeader + kChunkHead] & ~(kExifFlag | kXmpFlag));
    const quint32 riff = quint32(out.size() - 8);
    for (int i = 0; i < 4; ++i)
        out[4 + i] = char((riff >> (8 * i)) & 0xff);
    return out;
}

void saveWebp(VipsImage *image, const QString &path)
{
    void *buffer = nullptr;
    size_t length = 0;
    if (vips_webpsave_buffer(image, &buffer, &length, "Q", kWebpQuality, "strip", TRUE, nullptr) != 0)
        cannotWrite(path, vipsError());
    // This libvips writes an EXIF block of its own into WebP files even when told to strip.
    const QByteArray bytes = withoutMetadataChunks(QByteArray(static_cast<const char *>(buffer), qsizetype(length)));
    g_free(buffer);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size() || !f.flush())
        cannotWrite(path, f.errorString());
}

} // namespace

std::optional<DerivedPicture> derivePictureVips(const QString &source, const QString &folder, const QString &stem,
                                      const QList<int> &widths)
{
    if (!vipsReady())
        return std::nullopt;
    const QByteArray path = QFile::encodeName(source);
    if (!vips_foreign_find_load(path.constData())) {
        vips_error_clear();
        return std::nullopt;
    }
    VipsRef header;
    header.image = vips_image_new_from_file(path.constData(), nullptr);
    if (!header.image) {
        vips_error_clear();
        return std::nullopt;
    }
    const bool swap = vips_image_get_orientation_swap(header.image);
    const int original = swap ? vips_image_get_height(header.image) : vips_image_get_width(header.image);
    const QList<int> sizes = pictureWidths(original, widths);
    // The widest once from the file (shrinking while decoding), held in
    // memory; the others from it.
    VipsRef widest, memory;
    if (vips_thumbnail(path.constData(), &widest.image, sizes.last(), "height", VIPS_MAX_COORD, "size", VIPS_SIZE_DOWN,
                       nullptr)
        != 0) {
        vips_error_clear();
        return std::nullopt;
    }
    memory.image = vips_image_copy_memory(widest.image);
    if (!memory.image) {
        vips_error_clear();
        return std::nullopt;
    }
    // Our own copy: its metadata goes before anything is saved.
    stripMetadata(memory.image);
    DerivedPicture out;
    for (const int w : sizes) {
        VipsRef scaled;
        if (w == vips_image_get_width(memory.image)) {
            scaled.image = memory.image;
            g_object_ref(scaled.image);
        } else if (vips_thumbnail_image(memory.image, &scaled.image, w, "height", VIPS_MAX_COORD, nullptr) != 0) {
            cannotWrite(folder + u'/' + derivedName(stem, w, "jpg"), vipsError());
        }
        PictureSize size{vips_image_get_width(scaled.image), vips_image_get_height(scaled.image),
                         derivedName(stem, w, "jpg"), derivedName(stem, w, "webp")};
        const QByteArray jpeg = QFile::encodeName(folder + u'/' + size.jpeg);
        const QByteArray webp = QFile::encodeName(folder + u'/' + size.webp);
        // JPEG has no transparency: what is see-through stands on white, as on the page.
        VipsRef opaque;
        if (vips_image_hasalpha(scaled.image)) {
            VipsArrayDouble *white = vips_array_double_newv(3, 255.0, 255.0, 255.0);
            const int failed = vips_flatten(scaled.image, &opaque.image, "background", white, nullptr);
            vips_area_unref(VIPS_AREA(white));
            if (failed != 0)
                cannotWrite(QFile::decodeName(jpeg), vipsError());
        }
        if (vips_jpegsave(opaque.image ? opaque.image : scaled.image, jpeg.constData(), "Q", kJpegQuality, "strip",
                          TRUE, "optimize_coding", TRUE, "interlace", TRUE, nullptr)
            != 0)
            cannotWrite(QFile::decodeName(jpeg), vipsError());
        saveWebp(scaled.image, QFile::decodeName(webp));
        out.sizes << size;
    }
    return out;
}

} // namespace venalto
