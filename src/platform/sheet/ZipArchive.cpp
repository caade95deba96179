/*
 * Unpacks entries of an in-memory ZIP archive through libzip and charges the bytes that come out
 * to a budget fixed at construction. The constructor opens the archive or throws, so the other
 * methods can rely on an open handle. read() streams an entry to a sink chunk by chunk, and
 * readAll() is a sink that collects the chunks. Reads draw on the same budget and nothing refills
 * it, so reading an entry twice costs twice.
 */
#include "platform/sheet/ZipArchive.h"

#include "platform/Error.h"

#include <algorithm>
#include <zip.h>

namespace venalto::sheet {

namespace {
constexpr qsizetype kChunk = qsizetype(64) * 1024;
constexpr qint64 kMiB = qint64(1024) * 1024;
} // namespace

QString tooLargeMessage()
{
    return QStringLiteral("Die Datei würde sich beim Entpacken auf mehr Daten ausdehnen, als eine Tabelle "
                          "braucht (mehr als das %1fache ihrer Größe oder %2 MB); sie wird nicht gelesen.")
        .arg(ZipArchive::kMaxRatio)
        .arg(ZipArchive::kMaxUnpacked / kMiB);
}

QString damagedMessage(const QString &detail)
{
    return QStringLiteral("Die Tabellendatei ist beschädigt und kann nicht gelesen werden (%1).").arg(detail);
}

struct ZipArchive::Impl {
    QByteArray bytes; // libzip reads from these, so they live as long as the archive
    zip_t *zip = nullptr;
    mutable qint64 budget = 0;
};

bool ZipArchive::hasSignature(const QByteArray &bytes)
{
    // The second signature is the end-of-directory record, with which an archive without entries
    // begins.
    return bytes.startsWith("PK\x03\x04") || bytes.startsWith("PK\x05\x06");
}

ZipArchive::ZipArchive(const QByteArray &bytes) : d(std::make_unique<Impl>())
{
    d->bytes = bytes;
    // For 1 MiB of archive this gives 16 + 200 = 216 MiB; from a little over 5 MiB on, the 1 GiB
    // cap decides.
    d->budget = std::min(kMaxUnpacked, kSmallFileAllowance + kMaxRatio * qint64(bytes.size()));
    zip_error_t error;
    zip_error_init(&error);
    // The 0 leaves the buffer's ownership here; libzip must not free it.
    zip_source_t *source = zip_source_buffer_create(d->bytes.constData(), zip_uint64_t(d->bytes.size()), 0, &error);
    if (source)
        d->zip = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (!d->zip) {
        // Copied before zip_error_fini() releases the text. The source is freed only on failure,
        // as a successful open takes it over.
        const QString why = QString::fromLocal8Bit(zip_error_strerror(&error));
        if (source)
            zip_source_free(source);
        zip_error_fini(&error);
        throw Error(damagedMessage(why));
    }
    zip_error_fini(&error);
}

ZipArchive::~ZipArchive()
{
    if (d->zip)
        zip_discard(d->zip);
}

bool ZipArchive::contains(const QString &name) const
{
    return zip_name_locate(d->zip, name.toUtf8().constData(), 0) >= 0;
}

qint64 ZipArchive::budget() const
{
    return d->budget;
}

void ZipArchive::read(const QString &name, const std::function<bool(const char *, qsizetype)> &sink) const
{
    const zip_int64_t index = zip_name_locate(d->zip, name.toUtf8().constData(), 0);
    if (index < 0)
        throw Error(damagedMessage(QStringLiteral("%1 fehlt").arg(name)));
    zip_stat_t st;
    zip_stat_init(&st);
    // What the entry claims decides nothing but an early refusal: the bytes
    // actually read are counted below.
    if (zip_stat_index(d->zip, zip_uint64_t(index), 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE)
        && st.size > zip_uint64_t(d->budget))
        throw Error(tooLargeMessage());
    zip_file_t *file = zip_fopen_index(d->zip, zip_uint64_t(index), 0);
    if (!file)
        throw Error(damagedMessage(QString::fromLocal8Bit(zip_strerror(d->zip))));
    // Closes the entry on every way out, including an exception thrown by the sink.
    struct Closer {
        zip_file_t *f;
        ~Closer() { zip_fclose(f); }
    } closer{file};
    QByteArray chunk(kChunk, Qt::Uninitialized);
    for (;;) {
        const zip_int64_t n = zip_fread(file, chunk.data(), zip_uint64_t(chunk.size()));
        if (n < 0)
            throw Error(damagedMessage(QString::fromLocal8Bit(zip_file_strerror(file))));
        if (n == 0)
            return;
        // Charged before delivery, so the piece that overdraws never reaches the sink, though
        // earlier pieces already have.
        d->budget -= n;
        if (d->budget < 0)
            throw Error(tooLargeMessage());
        if (!sink(chunk.constData(), qsizetype(n)))
            return;
    }
}

QByteArray ZipArchive::readAll(const QString &name, qint64 limit) const
{
    QByteArray all;
    read(name, [&](const char *p, qsizetype n) {
        // Checked before appending: exactly limit bytes still pass.
        if (all.size() + n > limit)
            throw Error(tooLargeMessage());
        all.append(p, n);
        return true;
    });
    return all;
}

} // namespace venalto::sheet
