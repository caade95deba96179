// The cursor moves of a table: first, last, next and prior in the natural
// order or a tag's, a record by number, a key by its start; a damaged index
// found on the way is rebuilt and the move tried again.
#include "platform/dbase/Table.h"

#include "platform/Codec.h"
#include "platform/Error.h"
#include "platform/dbase/IndexSignals.h"

#include <array>
#include <cstring>
#include <ctime>

namespace venalto::dbase {
namespace {

constexpr int kByteValues = 256;
constexpr std::int64_t kMsPerSecond = 1000;
constexpr std::int64_t kNsPerMs = 1'000'000;

// The lower and upper case partner of each code page 850 byte, worked out through Unicode. A byte
// whose partner has no place in the code page stands for itself, as ÿ does for its capital.
struct CaseTables {
    std::array<unsigned char, kByteValues> lower{};
    std::array<unsigned char, kByteValues> upper{};
    CaseTables()
    {
        for (int b = 0; b < kByteValues; ++b) {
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

// Milliseconds from a clock that is cheap to read and does not jump when the system time is set.
// Its start is arbitrary, so only differences count: 12 s and 345678901 ns give 12345.
std::int64_t coarseMs()
{
    struct timespec ts {};
    ::clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
    return std::int64_t(ts.tv_sec) * kMsPerSecond + ts.tv_nsec / kNsPerMs;
}

void assignKey(QByteArray &to, const char *key, int length)
{
    // Overwriting in place saves an allocation per step, but only while no other QByteArray shares
    // the data; a shared one would be copied first anyway.
    if (to.size() == length && to.isDetached())
        std::memcpy(to.data(), key, size_t(length));
    else
        to = QByteArray(key, length);
}

} // namespace

bool Table::liveRecord(std::uint32_t recno)
{
    if (recno < 1)
        return false;
    // The held count is tried first. It is refreshed only when the record lies beyond it, as after
    // an append by another program.
    if (recno > m_dbf.recordCount() && recno > m_dbf.refreshRecordCount())
        return false;
    return m_dbf.isLive(recno);
}

// Gives the cursor a path that fits the index as it is now. exact tells whether the path stands on
// the cursor's own entry; if that entry is gone, it stands where the entry would be, at the next
// greater one.
void Table::syncPath(Cursor &c, bool *exact)
{
    m_mdx->refresh(c.order);
    if (c.path.valid() && c.path.generation == m_mdx->generation()) {
        *exact = true;
        return;
    }
    // Key and record number together pick the entry, since several records may share a key.
    c.path = m_mdx->lowerBound(c.order, c.key, c.recno);
    IndexItem it;
    *exact = m_mdx->itemAt(c.order, c.path, it) && it.recno == c.recno && it.key == c.key;
}

// Walks on from the path until an entry belongs to a live record, then takes over its key and
// number. On failure the path has moved but key and number have not, so callers pass a copy of
// their cursor.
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

// Drops the buffered records once the trust time is over, so a walk reads them again at least that
// often without doing so on each step.
void Table::recheckRecords(std::int64_t now)
{
    if (now < m_recordsTrustedUntil)
        return;
    m_dbf.dropBuffer();
    m_recordsTrustedUntil = now + kTrustMs;
}

bool Table::indexTrusted(int tag, std::int64_t now) const
{
    // Only one tag is trusted at a time: a step in another order starts with a fresh lookup.
    return tag == m_indexTrustedTag && now < m_indexTrustedUntil;
}

void Table::trustIndex(int tag)
{
    m_indexTrustedTag = tag;
    m_indexTrustedUntil = coarseMs() + kTrustMs;
}

// Returns 1 when moved, 0 when the order has no further live entry, and -1 when the cache cannot
// answer and stepInIndex must look the key up. The cursor changes only on 1.
int Table::stepCached(Cursor &c, bool forward)
{
    if (!c.path.valid() || c.path.generation != m_mdx->generation())
        return -1;
    // The destructor ends cache-only mode on each way out, also when NotCached is thrown; later
    // reads would otherwise still be refused.
    struct CacheOnly {
        MdxFile &mdx;
        explicit CacheOnly(MdxFile &m) : mdx(m) { mdx.setCacheOnly(true); }
        ~CacheOnly() { mdx.setCacheOnly(false); }
    } only(*m_mdx);
    // The step is tried on a scratch path, which is swapped in only on success.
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

// The first or the last live record in the cursor's order. A new walk
// reads what the files hold now.
bool Table::endImpl(Cursor &c, bool last)
{
    m_dbf.dropBuffer();
    m_recordsTrustedUntil = coarseMs() + kTrustMs;
    if (c.order < 0) {
        const std::uint32_t n = m_dbf.refreshRecordCount();
        for (std::uint32_t i = 1; i <= n; ++i) {
            // With n = 5 the last record is sought in the order 5, 4, 3, 2, 1.
            const std::uint32_t r = last ? n + 1 - i : i;
            if (m_dbf.isLive(r)) {
                c.recno = r;
                return true;
            }
        }
        return false;
    }
    m_mdx->refresh(c.order);
    trustIndex(c.order);
    // Work on a copy, so that an order without live records leaves the caller's cursor as it was.
    Cursor t = c;
    t.path = last ? m_mdx->lastPath(c.order) : m_mdx->firstPath(c.order);
    if (!settle(t, !last))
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
            // Reaching the held end refreshes the count before giving up, so a walk goes on into
            // records appended meanwhile.
            if (r > m_dbf.recordCount() && r > m_dbf.refreshRecordCount())
                return false;
            if (m_dbf.isLive(r)) {
                c.recno = r;
                return true;
            }
        }
    }
    recheckRecords(now);
    return stepInIndex(c, true, now);
}

bool Table::priorImpl(Cursor &c)
{
    const std::int64_t now = coarseMs();
    if (c.order < 0) {
        recheckRecords(now);
        // A cursor beyond the end is brought back to just behind it: at record 90 in a table of
        // 50, r starts at 51 and record 50 is tried first.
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
    return stepInIndex(c, false, now);
}

// One step along the cursor's tag: from the cached leaf while the index is
// trusted, else from the cursor's key looked up again. Forward, a key no
// longer in the index already stands where the next one was.
bool Table::stepInIndex(Cursor &c, bool forward, std::int64_t now)
{
    if (indexTrusted(c.order, now)) {
        const int moved = stepCached(c, forward);
        if (moved >= 0)
            return moved == 1;
    }
    Cursor t = c;
    bool exact = false;
    syncPath(t, &exact);
    trustIndex(t.order);
    if (forward) {
        IndexItem it;
        // With keys A, C, D and a cursor on a removed B, the path stands on C: forward stays
        // there, backward steps to A. A step forward is needed only from the cursor's own entry or
        // from a place without one.
        if ((exact || !m_mdx->itemAt(t.order, t.path, it)) && !m_mdx->stepForward(t.order, t.path))
            return false;
    } else if (!m_mdx->stepBackward(t.order, t.path)) {
        return false;
    }
    if (!settle(t, forward))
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
        // The key comes from the record itself, so the next step can start from it even if the
        // index has no such entry.
        c.key = keyOf(m_dbf.readRecord(recno), c.order);
        c.path = m_mdx->lowerBound(c.order, c.key, recno);
    }
    return true;
}

// Finds the first live record in the tag's order whose key starts with the prefix. out is written
// only on success.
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
    // low and high take the lightest and heaviest case form at each position, so the range between
    // them spans every spelling. If capitals weigh less, "ab" is sought from "AB" to "ab".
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
    // The range also holds strangers, such as "AZ" between "AB" and "ab", so each key is compared
    // byte by byte as well. An empty prefix matches any key.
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
    // Record number 0 is below every real one, so the search starts ahead of all entries with an
    // equal key.
    c.path = m_mdx->lowerBound(tag, start, 0);
    IndexItem it;
    if (!m_mdx->itemAt(tag, c.path, it) && !m_mdx->stepForward(tag, c.path))
        return false;
    while (m_mdx->itemAt(tag, c.path, it)) {
        // Keys come in collation order: once the leading bytes pass high, no later key can match.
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
        // The lock is shared and only waits out a writer; if it is not granted in time, the second
        // try goes ahead without it. It ends with this block, before rebuildIndex asks for its
        // exclusive one.
        if (m_mdx->file().lock(lockpos::Index, 1, false, LockWaitMs))
            wait = LockGuard(m_mdx->file(), lockpos::Index, 1);
        m_mdx->reload();
        // The path belongs to the nodes read before the reload. Key and record number stay, so a
        // step can find its place again.
        if (c)
            c->path = {};
        try {
            return f();
        } catch (const IndexMismatch &e) {
            page = e.page;
        }
    }
    // A tag without a field has keys that cannot be made from the records, so one such tag rules
    // out the rebuild.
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
    return guarded(&c, [&] { return endImpl(c, false); });
}

bool Table::last(Cursor &c)
{
    return guarded(&c, [&] { return endImpl(c, true); });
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
    // No cursor is passed, since the search starts from the prefix and has no old path to clear
    // between tries.
    return guarded(nullptr, [&] { return seekPrefixImpl(tag, prefix, caseInsensitive, out); });
}

} // namespace venalto::dbase
