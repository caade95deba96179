/*
 * Makes ZIP archives in memory by having libzip write a temporary file and reading that back. The
 * finished bytes can then have the size in their headers overwritten, which leaves the packed
 * data, its checksum and the compressed size as they were.
 */
#include "ZipBuilder.h"

#include <QFile>
#include <QTemporaryDir>
#include <stdexcept>
#include <zip.h>

namespace venalto::test::sheet {

QByteArray zipOf(const std::vector<ZipEntry> &entries, bool storeFirst)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"a.zip"_qs);
    int error = 0;
    zip_t *zip = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!zip)
        throw std::runtime_error("zip_open");
    for (size_t i = 0; i < entries.size(); ++i) {
        const ZipEntry &e = entries[i];
        // The last argument 0 leaves the buffer with the caller: libzip reads it only in
        // zip_close, so entries must live until then.
        zip_source_t *src = zip_source_buffer(zip, e.bytes.constData(), zip_uint64_t(e.bytes.size()), 0);
        const zip_int64_t index = zip_file_add(zip, e.name.toUtf8().constData(), src, ZIP_FL_ENC_UTF_8);
        if (index < 0)
            throw std::runtime_error("zip_file_add");
        zip_set_file_compression(zip, zip_uint64_t(index), i == 0 && storeFirst ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 9);
    }
    if (zip_close(zip) != 0)
        throw std::runtime_error("zip_close");
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error("read zip");
    return f.readAll();
}

namespace {
// Low byte first, as ZIP headers need: 0x12345678 becomes 78 56 34 12.
void put32(QByteArray &b, qsizetype at, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = char((v >> (8 * i)) & 0xFF);
}
} // namespace

QByteArray withClaimedSize(QByteArray zip, quint32 size)
{
    // Local header: uncompressed size at 22; central directory entry at 24.
    if (zip.startsWith("PK\x03\x04"))
        put32(zip, 22, size);
    // A header whose signature is not found is left alone.
    const qsizetype central = zip.indexOf("PK\x01\x02");
    if (central >= 0)
        put32(zip, central + 24, size);
    return zip;
}

} // namespace venalto::test::sheet
