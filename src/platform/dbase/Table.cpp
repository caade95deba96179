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
    const QString exact = QDir(folder).filePath(name);
    if (QFileInfo::exists(exact))
        return exact;
    const QStringList entries = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    for (const QString &e : entries)
        if (e.compare(name, Qt::CaseInsensitive) == 0)
            return QDir(folder).filePath(e);
    return {};
}

struct CaseTables {
    std::array<unsigned char, 256> lower{};
    std::array<unsigned char, 256> upper{};
    CaseTables()
    {
        for (int b = 0; b < 256; ++b) {
            const QChar c = codec::cp850Char(static_cast<unsigned char>(b));
            bool ok = false;
            const unsigned char lo = codec::cp850Byte(c.toLower(), &ok);
            lower[size_t(b)] = ok ? lo : static_cast<unsigned char>(b);
            const unsigned char up = codec::cp850Byte(c.toUpper(), &ok);
            upper[size_t(b)] = ok ? up : static_cast<unsigned char>(b);
        }
    }
};

const CaseTables &caseTables()
{
    static const CaseTables t;
    return t;
}

std::int64_t coarseMs()
{
    struct timespec ts {};
    ::clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
    return std::int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1'000'000;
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
constexpr int kStampLength = 4 + 5 * 8 + kStampedHeaderBytes + 2 * 8;
static_assert(kStampLength == mdx::FileHeader::StampBytes);
constexpr int kStampTimeAt = 64;
// A table changed this recently may still change within the file system's
// timestamp granularity without its times showing it (FAT: two seconds).
constexpr std::int64_t kSettledNs = 1'000'000'000LL;
constexpr std::int64_t kSettledCoarseNs = 3'000'000'000LL;
// How long an opener waits for a writer before it takes the index as it is.
constexpr int kOpenCheckWaitMs = 2000;

QByteArray stampBytes(const FileStamp &dbf, const char header[kStampedHeaderBytes], std::int64_t mdxSize,
                      std::int64_t t)
{
    QByteArray b(kStampLength, '\0');
    char *p = b.data();
    std::memcpy(p, kStampMagic, 4);
    put64(p + 4, dbf.device);
    put64(p + 12, dbf.inode);
    put64(p + 20, std::uint64_t(dbf.size));
    put64(p + 28, std::uint64_t(dbf.modifiedNs));
    put64(p + 36, std::uint64_t(dbf.changedNs));
    std::memcpy(p + 44, header, kStampedHeaderBytes);
    put64(p + 56, std::uint64_t(mdxSize));
    put64(p + kStampTimeAt, std::uint64_t(t));
    return b;
}

void assignKey(QByteArray &to, const char *key, int length)
{
    if (to.size() == length && to.isDetached())
        std::memcpy(to.data(), key, size_t(length));
    else
        to = QByteArray(key, length);
}

} // namespace

Table::Table() = default;
Table::~Table() = default;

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
            m_memo->open(path, m_writable, m_dbf.version() == 0x83);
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

void Table::close()
{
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
        const bool coarse = dbf.modifiedNs % 1'000'000'000LL == 0 && dbf.changedNs % 1'000'000'000LL == 0;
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
    if (stored.size() != kStampLength || std::memcmp(stored.constData(), kStampMagic, 4) != 0)
        return false;
    struct stat st {};
    struct stat mdx {};
    char header[kStampedHeaderBytes];
    if (!m_dbf.file().statInto(st) || !m_mdx->file().statInto(mdx))
        return false;
    m_dbf.file().readExact(0, header, kStampedHeaderBytes);
    const std::int64_t t = std::int64_t(le64(stored.constData() + kStampTimeAt));
    return nanos(mdx.st_mtim) == t && stampBytes(FileStamp::of(st), header, std::int64_t(mdx.st_size), t) == stored;
}

int Table::tagIndex(const QString &name) const
{
    if (!hasIndex())
        return -1;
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

QByteArray Table::fieldBytes(const QByteArray &record, int field)
{
    const FieldDef &f = m_dbf.fields()[size_t(field)];
    if (f.type == 'M') {
        if (!m_memo)
            return {};
        bool ok = false;
        const std::uint32_t block = MemoFile::blockOf(record.constData() + f.offset, f.length, &ok);
        if (!ok)
            throwDamaged(m_dbf.file().path());
        return m_memo->read(block);
    }
    return record.mid(f.offset, f.length);
}

QByteArray Table::keyOf(const QByteArray &record, int tag) const
{
    const TagInfo &t = m_mdx->tag(tag);
    const FieldDef &f = m_dbf.fields()[size_t(t.field)];
    return padKey(record.mid(f.offset, std::min(f.length, t.keyLength)), t.keyLength);
}

bool Table::liveRecord(std::uint32_t recno)
{
    if (recno < 1)
        return false;
    if (recno > m_dbf.recordCount() && recno > m_dbf.refreshRecordCount())
        return false;
    return m_dbf.isLive(recno);
}

void Table::syncPath(Cursor &c, bool *exact)
{
    m_mdx->refresh(c.order);
    if (c.path.valid() && c.path.generation == m_mdx->generation()) {
        *exact = true;
        return;
    }
    c.path = m_mdx->lowerBound(c.order, c.key, c.recno);
    IndexItem it;
    *exact = m_mdx->itemAt(c.order, c.path, it) && it.recno == c.recno && it.key == c.key;
}

bool Table::settle(Cursor &c, bool forward)
{
    IndexItem it;
    while (c.path.valid()) {
        if (m_mdx->itemAt(c.order, c.path, it) && liveRecord(it.recno)) {
            c.key = it.key;
            c.recno = it.recno;
            return true;
        }
        if (!(forward ? m_mdx->stepForward(c.order, c.path) : m_mdx->stepBackward(c.order, c.path)))
            return false;
    }
    return false;
}

void Table::recheckRecords(std::int64_t now)
{
    if (now < m_recordsTrustedUntil)
        return;
    m_dbf.dropBuffer();
    m_recordsTrustedUntil = now + kTrustMs;
}

bool Table::indexTrusted(int tag, std::int64_t now) const
{
    return tag == m_indexTrustedTag && now < m_indexTrustedUntil;
}

void Table::trustIndex(int tag)
{
    m_indexTrustedTag = tag;
    m_indexTrustedUntil = coarseMs() + kTrustMs;
}

int Table::stepCached(Cursor &c, bool forward)
{
    if (!c.path.valid() || c.path.generation != m_mdx->generation())
        return -1;
    struct CacheOnly {
        MdxFile &mdx;
        explicit CacheOnly(MdxFile &m) : mdx(m) { mdx.setCacheOnly(true); }
        ~CacheOnly() { mdx.setCacheOnly(false); }
    } only(*m_mdx);
    m_stepPath = c.path;
    try {
        for (;;) {
            if (!(forward ? m_mdx->stepForward(c.order, m_stepPath) : m_mdx->stepBackward(c.order, m_stepPath)))
                return 0;
            const char *key = nullptr;
            std::uint32_t recno = 0;
            if (!m_mdx->itemRef(c.order, m_stepPath, &key, &recno))
                return -1;
            if (!liveRecord(recno))
                continue;
            std::swap(c.path, m_stepPath);
            assignKey(c.key, key, m_mdx->tag(c.order).keyLength);
            c.recno = recno;
            return 1;
        }
    } catch (const NotCached &) {
        return -1;
    }
}

bool Table::firstImpl(Cursor &c)
{
    // A new walk reads what the files hold now.
    m_dbf.dropBuffer();
    m_recordsTrustedUntil = coarseMs() + kTrustMs;
    if (c.order < 0) {
        const std::uint32_t n = m_dbf.refreshRecordCount();
        for (std::uint32_t r = 1; r <= n; ++r)
            if (m_dbf.isLive(r)) {
                c.recno = r;
                return true;
            }
        return false;
    }
    m_mdx->refresh(c.order);
    trustIndex(c.order);
    Cursor t = c;
    t.path = m_mdx->firstPath(c.order);
    if (!settle(t, true))
        return false;
    c = t;
    return true;
}

bool Table::lastImpl(Cursor &c)
{
    m_dbf.dropBuffer();
    m_recordsTrustedUntil = coarseMs() + kTrustMs;
    if (c.order < 0) {
        for (std::uint32_t r = m_dbf.refreshRecordCount(); r >= 1; --r)
            if (m_dbf.isLive(r)) {
                c.recno = r;
                return true;
            }
        return false;
    }
    m_mdx->refresh(c.order);
    trustIndex(c.order);
    Cursor t = c;
    t.path = m_mdx->lastPath(c.order);
    if (!settle(t, false))
        return false;
    c = t;
    return true;
}

bool Table::nextImpl(Cursor &c)
{
    const std::int64_t now = coarseMs();
    if (c.order < 0) {
        recheckRecords(now);
        for (std::uint32_t r = c.recno + 1;; ++r) {
            if (r > m_dbf.recordCount() && r > m_dbf.refreshRecordCount())
                return false;
            if (m_dbf.isLive(r)) {
                c.recno = r;
                return true;
            }
        }
    }
    recheckRecords(now);
    if (indexTrusted(c.order, now)) {
        const int moved = stepCached(c, true);
        if (moved >= 0)
            return moved == 1;
    }
    Cursor t = c;
    bool exact = false;
    syncPath(t, &exact);
    trustIndex(t.order);
    IndexItem it;
    if (exact || !m_mdx->itemAt(t.order, t.path, it)) {
        if (!m_mdx->stepForward(t.order, t.path))
            return false;
    }
    if (!settle(t, true))
        return false;
    c = t;
    return true;
}

bool Table::priorImpl(Cursor &c)
{
    const std::int64_t now = coarseMs();
    if (c.order < 0) {
        recheckRecords(now);
        std::uint32_t r = std::min(c.recno, m_dbf.refreshRecordCount() + 1);
        while (r > 1) {
            --r;
            if (m_dbf.isLive(r)) {
                c.recno = r;
                return true;
            }
        }
        return false;
    }
    recheckRecords(now);
    if (indexTrusted(c.order, now)) {
        const int moved = stepCached(c, false);
        if (moved >= 0)
            return moved == 1;
    }
    Cursor t = c;
    bool exact = false;
    syncPath(t, &exact);
    trustIndex(t.order);
    if (!m_mdx->stepBackward(t.order, t.path))
        return false;
    if (!settle(t, false))
        return false;
    c = t;
    return true;
}

bool Table::moveToImpl(Cursor &c, std::uint32_t recno)
{
    m_dbf.dropBuffer();
    m_recordsTrustedUntil = coarseMs() + kTrustMs;
    if (!liveRecord(recno))
        return false;
    c.recno = recno;
    if (c.order >= 0) {
        m_mdx->refresh(c.order);
        trustIndex(c.order);
        c.key = keyOf(m_dbf.readRecord(recno), c.order);
        c.path = m_mdx->lowerBound(c.order, c.key, recno);
    }
    return true;
}

bool Table::seekPrefixImpl(int tag, const QByteArray &prefix, bool caseInsensitive, Cursor &out)
{
    const TagInfo &t = m_mdx->tag(tag);
    // Text beyond the key's width can only match blanks.
    for (qsizetype i = t.keyLength; i < prefix.size(); ++i)
        if (prefix[i] != ' ')
            return false;
    const QByteArray p = prefix.left(t.keyLength);
    const int plen = int(p.size());
    const Collation &coll = m_mdx->collation();
    const CaseTables &ct = caseTables();
    QByteArray low = p, high = p;
    if (caseInsensitive) {
        for (int i = 0; i < plen; ++i) {
            const unsigned char b = static_cast<unsigned char>(p[i]);
            unsigned char variants[3] = {b, ct.lower[b], ct.upper[b]};
            unsigned char lo = b, hi = b;
            for (unsigned char v : variants) {
                if (coll.weight(v) < coll.weight(lo))
                    lo = v;
                if (coll.weight(v) > coll.weight(hi))
                    hi = v;
            }
            low[i] = char(lo);
            high[i] = char(hi);
        }
    }
    auto matches = [&](const QByteArray &key) {
        for (int i = 0; i < plen; ++i) {
            const unsigned char a = static_cast<unsigned char>(key[i]);
            const unsigned char b = static_cast<unsigned char>(p[i]);
            if (a == b)
                continue;
            if (!caseInsensitive || ct.lower[a] != ct.lower[b])
                return false;
        }
        return true;
    };
    m_mdx->refresh(tag);
    Cursor c;
    c.order = tag;
    QByteArray start = low;
    start.append(QByteArray(t.keyLength - plen, '\0'));
    c.path = m_mdx->lowerBound(tag, start, 0);
    IndexItem it;
    if (!m_mdx->itemAt(tag, c.path, it) && !m_mdx->stepForward(tag, c.path))
        return false;
    while (m_mdx->itemAt(tag, c.path, it)) {
        if (coll.compare(it.key.constData(), high.constData(), plen) > 0)
            return false;
        if (matches(it.key) && liveRecord(it.recno)) {
            c.key = it.key;
            c.recno = it.recno;
            out = c;
            return true;
        }
        if (!m_mdx->stepForward(tag, c.path))
            return false;
    }
    return false;
}

// A damaged index found while moving is rebuilt from the table and the move
// tried once more; without the right to write it is an error naming the file.
template <typename F> bool Table::guarded(Cursor *c, F f)
{
    try {
        return f();
    } catch (const IndexMismatch &) {
    }
    // Perhaps a node read while another writer changed it: look again once
    // the writer is done.
    std::uint32_t page = 0;
    {
        LockGuard wait;
        if (m_mdx->file().lock(lockpos::Index, 1, false, LockWaitMs))
            wait = LockGuard(m_mdx->file(), lockpos::Index, 1);
        m_mdx->reload();
        if (c)
            c->path = {};
        try {
            return f();
        } catch (const IndexMismatch &e) {
            page = e.page;
        }
    }
    bool supported = m_writable;
    for (int t = 0; supported && t < m_mdx->tagCount(); ++t)
        supported = m_mdx->tag(t).field >= 0;
    if (!supported)
        indexDamaged(page);
    rebuildIndex();
    m_rebuilt = true;
    if (c)
        c->path = {};
    try {
        return f();
    } catch (const IndexMismatch &e) {
        indexDamaged(e.page);
    }
}

void Table::indexDamaged(std::uint32_t page) const
{
    // 0: the mismatch was found without a page.
    throwDamaged(m_mdx->path(), page == 0 ? std::nullopt : std::optional(page));
}

bool Table::first(Cursor &c)
{
    return guarded(&c, [&] { return firstImpl(c); });
}

bool Table::last(Cursor &c)
{
    return guarded(&c, [&] { return lastImpl(c); });
}

bool Table::next(Cursor &c)
{
    return guarded(&c, [&] { return nextImpl(c); });
}

bool Table::prior(Cursor &c)
{
    return guarded(&c, [&] { return priorImpl(c); });
}

bool Table::moveTo(Cursor &c, std::uint32_t recno)
{
    return guarded(&c, [&] { return moveToImpl(c, recno); });
}

bool Table::seekPrefix(int tag, const QByteArray &prefix, bool caseInsensitive, Cursor &out)
{
    return guarded(nullptr, [&] { return seekPrefixImpl(tag, prefix, caseInsensitive, out); });
}

void Table::requireWritable() const
{
    if (!m_writable)
        throw Error(QStringLiteral("Die Tabelle \"%1\" ist nur zum Lesen geöffnet.").arg(m_dbf.file().path()));
    if (hasIndex())
        for (int t = 0; t < m_mdx->tagCount(); ++t)
            if (m_mdx->tag(t).field < 0)
                throw Error(QStringLiteral("Der Index \"%1\" in \"%2\" kann nicht fortgeschrieben werden.")
                                .arg(QString::fromLatin1(m_mdx->tag(t).name), m_mdx->path()));
}

Table::Locks Table::lockIndex()
{
    Locks locks;
    if (!hasIndex())
        return locks;
    BinaryFile &f = m_mdx->file();
    if (!f.lock(lockpos::Index, 1, true, LockWaitMs))
        throw Error(QStringLiteral("Die Datei \"%1\" ist von einem anderen Programm gesperrt.").arg(m_mdx->path()));
    locks.held.emplace_back(f, lockpos::Index, 1);
    if (!f.lock(0, lockpos::FpcIndexBlocks, true, LockWaitMs))
        throw Error(QStringLiteral("Die Datei \"%1\" ist von einem anderen Programm gesperrt.").arg(m_mdx->path()));
    locks.held.emplace_back(f, 0, lockpos::FpcIndexBlocks);
    return locks;
}

Table::Locks Table::lockHeader()
{
    Locks locks;
    BinaryFile &f = m_dbf.file();
    for (std::int64_t at : {lockpos::Header, lockpos::FpcHeader}) {
        if (!f.lock(at, 1, true, LockWaitMs))
            throw Error(QStringLiteral("Die Tabelle \"%1\" ist von einem anderen Programm gesperrt.").arg(tablePath()));
        locks.held.emplace_back(f, at, 1);
    }
    return locks;
}

void Table::writeMemos(QByteArray &record, const std::map<int, QByteArray> &memos)
{
    if (memos.empty())
        return;
    if (!m_memo)
        throw Error(QStringLiteral("Die Tabelle \"%1\" hat keine Memodatei.").arg(m_dbf.file().path()));
    if (!m_memo->file().lock(lockpos::Memo, 2, true, LockWaitMs))
        throw Error(
            QStringLiteral("Die Datei \"%1\" ist von einem anderen Programm gesperrt.").arg(m_memo->file().path()));
    LockGuard guard(m_memo->file(), lockpos::Memo, 2);
    for (const auto &[field, text] : memos) {
        const FieldDef &f = m_dbf.fields()[size_t(field)];
        const std::uint32_t block = text.isEmpty() ? 0 : m_memo->append(text);
        record.replace(f.offset, f.length, MemoFile::fieldFor(block, f.length));
    }
}

std::uint32_t Table::appendRecord(QByteArray record, const std::map<int, QByteArray> &memos)
{
    requireWritable();
    m_wrote = true;
    record[0] = DbfFile::LiveFlag;
    Locks header = lockHeader();
    // A count that lost records is refused before the memo or the index
    // are touched.
    m_dbf.refreshRecordCount();
    Locks index = lockIndex();
    if (hasIndex()) {
        m_mdx->refresh();
        m_mdx->markChange(true);
    }
    writeMemos(record, memos);
    const std::uint32_t recno = m_dbf.appendRecord(record, [this](std::uint32_t r) { return lockRecord(r, 0); });
    const RecordLock held(*this, recno);
    if (hasIndex()) {
        try {
            for (int t = 0; t < m_mdx->tagCount(); ++t)
                m_mdx->insert(t, keyOf(record, t), recno);
            m_mdx->finishChange();
        } catch (const IndexMismatch &) {
            rebuildLocked();
        }
        m_mdx->markChange(false);
    }
    return recno;
}

void Table::updateRecord(std::uint32_t recno, QByteArray record, const std::map<int, QByteArray> &memos)
{
    requireWritable();
    m_wrote = true;
    Locks index = lockIndex();
    const QByteArray old = m_dbf.readRecordFresh(recno);
    record[0] = old[0];
    // Memo fields not being changed keep what the file holds now.
    for (size_t f = 0; f < m_dbf.fields().size(); ++f) {
        const FieldDef &fd = m_dbf.fields()[f];
        if (fd.type == 'M' && !memos.count(int(f)))
            record.replace(fd.offset, fd.length, old.mid(fd.offset, fd.length));
    }
    if (hasIndex()) {
        m_mdx->refresh();
        m_mdx->markChange(true);
    }
    writeMemos(record, memos);
    m_dbf.writeRecord(recno, record);
    m_dbf.touchDate();
    if (hasIndex()) {
        try {
            for (int t = 0; t < m_mdx->tagCount(); ++t) {
                const QByteArray before = keyOf(old, t);
                const QByteArray after = keyOf(record, t);
                if (before == after)
                    continue;
                m_mdx->remove(t, before, recno);
                m_mdx->insert(t, after, recno);
            }
            m_mdx->finishChange();
        } catch (const IndexMismatch &) {
            rebuildLocked();
        }
        m_mdx->markChange(false);
    }
}

void Table::deleteRecord(std::uint32_t recno)
{
    requireWritable();
    m_wrote = true;
    const char flag = DbfFile::DeletedFlag;
    m_dbf.file().writeAt(m_dbf.recordOffset(recno), &flag, 1);
    m_dbf.dropBuffer();
    m_dbf.touchDate();
}

bool Table::tryLockRecord(std::uint32_t recno)
{
    return lockRecord(recno, 0);
}

bool Table::lockRecord(std::uint32_t recno, int timeoutMs)
{
    BinaryFile &f = m_dbf.file();
    if (!f.lock(lockpos::record(recno), 1, true, timeoutMs))
        return false;
    if (!f.lock(lockpos::fpcRecord(recno), 1, true, timeoutMs)) {
        f.unlock(lockpos::record(recno), 1);
        return false;
    }
    return true;
}

void Table::unlockRecord(std::uint32_t recno)
{
    m_dbf.file().unlock(lockpos::fpcRecord(recno), 1);
    m_dbf.file().unlock(lockpos::record(recno), 1);
}

bool Table::keysMatchTable()
{
    // Each tag's keys against the fields they come from: another program
    // may have changed a record without its index.
    const std::uint32_t n = m_dbf.recordCount();
    try {
        for (int t = 0; t < m_mdx->tagCount(); ++t) {
            if (m_mdx->tag(t).field < 0)
                continue;
            const TagInfo &tag = m_mdx->tag(t);
            const FieldDef &f = m_dbf.fields()[size_t(tag.field)];
            const qsizetype kl = tag.keyLength;
            const int take = std::min<int>(f.length, int(kl));
            // All keys in one block, record r's at (r - 1) * kl.
            QByteArray keys(qsizetype(n) * kl, ' ');
            for (std::uint32_t r = 1; r <= n; ++r)
                std::memcpy(keys.data() + qsizetype(r - 1) * kl, m_dbf.readRecord(r).constData() + f.offset,
                            size_t(take));
            MdxFile::Path p = m_mdx->firstPath(t);
            IndexItem it;
            while (p.valid() && m_mdx->itemAt(t, p, it)) {
                if (it.recno < 1 || it.recno > n
                    || std::memcmp(keys.constData() + qsizetype(it.recno - 1) * kl, it.key.constData(), size_t(kl))
                           != 0)
                    return false;
                if (!m_mdx->stepForward(t, p))
                    break;
            }
        }
    } catch (const IndexMismatch &) {
        return false;
    }
    return true;
}

bool Table::verifyIndex()
{
    if (!hasIndex())
        return true;
    return m_mdx->verify(m_dbf.refreshRecordCount());
}

void Table::rebuildIndex()
{
    requireWritable();
    Locks index = lockIndex();
    rebuildLocked();
}

void Table::rebuildLocked()
{
    m_wrote = true;
    // The keys come from what the file holds now.
    m_dbf.dropBuffer();
    const std::uint32_t n = m_dbf.refreshRecordCount();
    std::vector<std::vector<IndexItem>> items(size_t(m_mdx->tagCount()));
    for (auto &list : items)
        list.reserve(n);
    for (std::uint32_t r = 1; r <= n; ++r) {
        const QByteArray &rec = m_dbf.readRecord(r);
        for (int t = 0; t < m_mdx->tagCount(); ++t)
            items[size_t(t)].push_back({keyOf(rec, t), r});
    }
    m_mdx->rebuild(std::move(items));
}

} // namespace venalto::dbase
