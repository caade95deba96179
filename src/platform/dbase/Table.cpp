#include "platform/dbase/Table.h"

#include "platform/Codec.h"
#include "platform/Error.h"
#include "platform/FileStamp.h"
#include "platform/dbase/IndexSignals.h"

#include <QDir>
#include <QFileInfo>
#include <array>
#include <cstring>
#include <ctime>
#include <sys/stat.h>

namespace venalto::dbase {
namespace {

// The file of that name in the folder, in whatever case it was written.
QString findFile(const QString &folder, const QString &name)
{
    QString exact = QDir(folder).filePath(name);
    if (QFileInfo::exists(exact))
        return exact;
    const QStringList entries = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    for (const QString &e : entries)
        if (e.compare(name, Qt::CaseInsensitive) == 0)
            return QDir(folder).filePath(e);
    return {};
}

// The clean-close stamp, kept in bytes of the index file header that dBase
// and TDbf leave alone:
//   offset  size  meaning
//        0     4  "VNS1"
//        4    40  the table file's device, inode, size, modification and
//                 status change time, 8 bytes each
//       44    12  the table file's first header bytes: version, date,
//                 record count, header and record length
//       56     8  the index file's size
//       64     8  the time given to the index file
constexpr char kStampMagic[4] = {'V', 'N', 'S', '1'};
constexpr int kStampedHeaderBytes = dbf::Header::RecordLength + 2;
struct StampAt {
    static constexpr int Magic = 0, Device = 4, Inode = 12, Size = 20, Modified = 28, Changed = 36, TableHeader = 44,
                         IndexSize = 56, Time = 64, Bytes = 72;
};
static_assert(StampAt::IndexSize == StampAt::TableHeader + kStampedHeaderBytes);
constexpr int kStampLength = StampAt::Bytes;
static_assert(kStampLength == mdx::FileHeader::StampBytes);
// A table changed this recently may still change within the file system's
// timestamp granularity without its times showing it (FAT: two seconds).
constexpr std::int64_t kNsPerSecond = 1'000'000'000LL;
constexpr std::int64_t kSettledNs = kNsPerSecond;
constexpr std::int64_t kSettledCoarseNs = 3'000'000'000LL;
// The table file's version byte when its memo file is dBase III's.
constexpr std::uint8_t kDbase3WithMemo = 0x83;
// How long an opener waits for a writer before it takes the index as it is.
constexpr int kOpenCheckWaitMs = 2000;

QByteArray stampBytes(const FileStamp &dbf, const char header[kStampedHeaderBytes], std::int64_t mdxSize,
                      std::int64_t t)
{
    QByteArray b(kStampLength, '\0');
    char *p = b.data();
    std::memcpy(p + StampAt::Magic, kStampMagic, sizeof kStampMagic);
    put64(p + StampAt::Device, dbf.device);
    put64(p + StampAt::Inode, dbf.inode);
    put64(p + StampAt::Size, std::uint64_t(dbf.size));
    put64(p + StampAt::Modified, std::uint64_t(dbf.modifiedNs));
    put64(p + StampAt::Changed, std::uint64_t(dbf.changedNs));
    std::memcpy(p + StampAt::TableHeader, header, kStampedHeaderBytes);
    put64(p + StampAt::IndexSize, std::uint64_t(mdxSize));
    put64(p + StampAt::Time, std::uint64_t(t));
    return b;
}

} // namespace

Table::Table() = default;
Table::~Table()
{
    endAppendsQuietly();
}

void Table::open(const QString &folder, const QString &baseName, const OpenOptions &options)
{
    close();
    m_writable = options.writable;
    m_rebuilt = false;
    m_checked = false;
    m_wrote = false;
    const QString dbfName = baseName + QStringLiteral(".dbf");
    QString dbfPath = findFile(folder, dbfName);
    if (dbfPath.isEmpty())
        throw Error(QStringLiteral("Die Datei \"%1\" fehlt.").arg(QDir(folder).filePath(dbfName)));
    m_dbf.open(dbfPath, m_writable);
    try {
        if (m_dbf.hasMemoFields() || options.requireMemo) {
            const QString name = baseName + QStringLiteral(".dbt");
            const QString path = findFile(folder, name);
            if (path.isEmpty())
                throw Error(QStringLiteral("Die Datei \"%1\" fehlt.").arg(QDir(folder).filePath(name)));
            m_memo = std::make_unique<MemoFile>();
            m_memo->open(path, m_writable, m_dbf.version() == kDbase3WithMemo);
        }
        if (m_dbf.hasProductionIndex() || options.requireIndex) {
            const QString name = baseName + QStringLiteral(".MDX");
            const QString path = findFile(folder, name);
            if (path.isEmpty())
                throw Error(QStringLiteral("Die Datei \"%1\" fehlt.").arg(QDir(folder).filePath(name)));
            m_mdx = std::make_unique<MdxFile>();
            m_mdx->open(path, m_writable);
            const std::uint8_t lang = m_mdx->languageDriver() ? m_mdx->languageDriver() : m_dbf.languageDriver();
            m_mdx->setCollation(Collation::forLanguageDriver(lang), Collation::knows(lang));
            for (int t = 0; t < m_mdx->tagCount(); ++t) {
                TagInfo &tag = m_mdx->tag(t);
                const int f = m_dbf.fieldIndex(tag.expression.trimmed().toUpper());
                const bool plain = f >= 0 && tag.keyType == 'C' && m_dbf.fields()[size_t(f)].type == 'C'
                                   && !tag.hasFilter && !tag.descending;
                tag.field = plain ? f : -1;
            }
            // An index that another program left behind the table, or that a
            // writer left half changed, is rebuilt before anyone uses it.
            if (m_writable) {
                LockGuard guard;
                if (m_mdx->file().lock(lockpos::Index, 1, true, kOpenCheckWaitMs))
                    guard = LockGuard(m_mdx->file(), lockpos::Index, 1);
                if (guard.held()) {
                    m_dbf.refreshRecordCount();
                    // Checking every key costs a read of the whole table:
                    // not needed when both files are as our clean close left them.
                    const bool marked = m_mdx->changeMarked();
                    m_checked = marked || !cleanCloseStampHolds();
                    if (marked || (m_checked && (!m_mdx->verify(m_dbf.recordCount()) || !keysMatchTable()))) {
                        bool supported = true;
                        for (int t = 0; t < m_mdx->tagCount(); ++t)
                            supported = supported && m_mdx->tag(t).field >= 0;
                        if (supported) {
                            rebuildLocked();
                            m_rebuilt = true;
                        }
                    }
                }
            }
        }
    } catch (...) {
        close();
        throw;
    }
}

void Table::endAppendsQuietly() noexcept
{
    if (!m_appends)
        return;
    try {
        endAppends();
    } catch (...) {
        // the index stays marked: the next opener rebuilds it
    }
}

void Table::close()
{
    endAppendsQuietly();
    stampCleanClose();
    if (m_mdx)
        m_mdx->close();
    if (m_memo)
        m_memo->close();
    m_mdx.reset();
    m_memo.reset();
    m_dbf.close();
}

void Table::stampCleanClose()
{
    // A table only looked at is left byte for byte as it was: the stamp is
    // for tables this opener changed.
    if (!m_writable || !hasIndex() || !m_dbf.isOpen() || !m_wrote)
        return;
    try {
        BinaryFile &f = m_mdx->file();
        // A writer at work, or one that died: no stamp, the next open checks.
        if (!f.tryLock(lockpos::Index, 1, true))
            return;
        LockGuard guard(f, lockpos::Index, 1);
        if (m_mdx->changeMarked())
            return;
        struct stat st {};
        struct stat mdx {};
        char header[kStampedHeaderBytes];
        if (!m_dbf.file().statInto(st) || !f.statInto(mdx))
            return;
        m_dbf.file().readExact(0, header, kStampedHeaderBytes);
        const FileStamp dbf = FileStamp::of(st);
        struct timespec now {};
        ::clock_gettime(CLOCK_REALTIME, &now);
        const bool coarse = dbf.modifiedNs % kNsPerSecond == 0 && dbf.changedNs % kNsPerSecond == 0;
        if (nanos(now) - dbf.lastChangeNs() < (coarse ? kSettledCoarseNs : kSettledNs))
            return;
        // The index file's time is set to the stamp's own: a later write by
        // anyone moves it on.
        const std::int64_t t = nanos(now);
        m_mdx->writeStamp(stampBytes(dbf, header, std::int64_t(mdx.st_size), t));
        f.setModified(t);
    } catch (const Error &) {
        // Without a stamp the next open checks the keys.
    }
}

bool Table::cleanCloseStampHolds()
{
    const QByteArray stored = m_mdx->stamp();
    if (stored.size() != kStampLength || std::memcmp(stored.constData(), kStampMagic, sizeof kStampMagic) != 0)
        return false;
    struct stat st {};
    struct stat mdx {};
    char header[kStampedHeaderBytes];
    if (!m_dbf.file().statInto(st) || !m_mdx->file().statInto(mdx))
        return false;
    m_dbf.file().readExact(0, header, kStampedHeaderBytes);
    const std::int64_t t = std::int64_t(le64(stored.constData() + StampAt::Time));
    return nanos(mdx.st_mtim) == t && stampBytes(FileStamp::of(st), header, std::int64_t(mdx.st_size), t) == stored;
}

int Table::tagIndex(const QString &name) const
{
    if (!hasIndex())
        return -1;
    // Tag names are kept in upper case without padding, so the name asked for is brought into that
    // form first.
    return m_mdx->tagIndex(name.trimmed().toUpper().toLatin1());
}

QString Table::tagName(int t) const
{
    return QString::fromLatin1(m_mdx->tag(t).name);
}

QString Table::tagExpression(int t) const
{
    return QString::fromLatin1(m_mdx->tag(t).expression);
}

const Collation &Table::collation() const
{
    return hasIndex() ? m_mdx->collation() : Collation::forLanguageDriver(m_dbf.languageDriver());
}

std::uint32_t Table::physicalCount()
{
    return m_dbf.refreshRecordCount();
}

// Looks at every record, so the cost grows with the table. The buffer is dropped first so that
// deletions by other programs count.
std::uint32_t Table::liveCount()
{
    m_dbf.dropBuffer();
    const std::uint32_t n = m_dbf.refreshRecordCount();
    std::uint32_t live = 0;
    for (std::uint32_t r = 1; r <= n; ++r)
        if (m_dbf.isLive(r))
            ++live;
    return live;
}

// A memo field gives its text, any other field its raw bytes with their padding. A memo field in a
// table opened without a memo file gives an empty result.
QByteArray Table::fieldBytes(const QByteArray &record, int field)
{
    const FieldDef &f = m_dbf.fields()[size_t(field)];
    if (f.type == 'M') {
        if (!m_memo)
            return {};
        bool ok = false;
        const std::uint32_t block = MemoFile::blockOf(record.constData() + f.offset, f.length, &ok);
        // The bad block number stands in the record, so the error names the table and not the memo
        // file.
        if (!ok)
            throwDamaged(m_dbf.file().path());
        return m_memo->read(block);
    }
    return record.mid(f.offset, f.length);
}

// The tag must have a field, not -1. A field of 30 bytes under a key length of 20 gives its first
// 20 bytes; a field of 5 under a key length of 8 gets three blanks. Insert, remove and rebuild all
// take their keys from here, so they agree byte for byte.
QByteArray Table::keyOf(const QByteArray &record, int tag) const
{
    const TagInfo &t = m_mdx->tag(tag);
    const FieldDef &f = m_dbf.fields()[size_t(t.field)];
    return padKey(record.mid(f.offset, std::min(f.length, t.keyLength)), t.keyLength);
}

} // namespace venalto::dbase
