#include "platform/dbase/MdxFile.h"

#include "platform/Error.h"

#include <QDate>
#include <algorithm>
#include <cstring>

namespace venalto::dbase {
namespace {
constexpr int kBlock = 1024;
constexpr int kPagesPerBlock = 2;
constexpr int kHeaderBytes = 2048;
constexpr int kTagTable = 544;
constexpr int kTagEntry = 32;
constexpr int kMaxTags = 47;
constexpr int kMarkerByte = 30; // reserved in the file header: our unfinished-change marker
constexpr int kMaxDepth = 48;
constexpr size_t kCacheLimit = 60000;

std::uint64_t cacheKey(int t, std::uint32_t page)
{
    return (std::uint64_t(std::uint32_t(t)) << 32) | page;
}

int maxKeysFor(int itemLength)
{
    return (kBlock - 12) / itemLength;
}
} // namespace

MdxFile::MdxFile() = default;
MdxFile::~MdxFile() = default;

void MdxFile::open(const QString &path, bool writable)
{
    m_file.open(path, writable);
    try {
        readTags();
    } catch (...) {
        m_file.close();
        throw;
    }
}

void MdxFile::close()
{
    m_file.close();
    m_tags.clear();
    m_cache.clear();
    m_lastNode = nullptr;
    ++m_generation;
}

void MdxFile::readTags()
{
    const std::int64_t size = m_file.size();
    if (size < kHeaderBytes)
        m_file.damaged();
    char h[kHeaderBytes];
    m_file.readExact(0, h, kHeaderBytes);
    if (h[0] != 2 || le16(h + 20) != kPagesPerBlock || le16(h + 22) != kBlock)
        m_file.damaged();
    const int used = le16(h + 28);
    if (used > kMaxTags)
        m_file.damaged();
    m_language = static_cast<std::uint8_t>(h[31]);
    m_totalPages = le32(h + 32);
    std::vector<TagInfo> tags;
    for (int i = 0; i < used; ++i) {
        const char *e = h + kTagTable + i * kTagEntry;
        TagInfo t;
        t.headerPage = le32(e);
        int n = 0;
        while (n < 11 && e[4 + n] != '\0')
            ++n;
        t.name = QByteArray(e + 4, n).trimmed().toUpper();
        if (t.headerPage < 4 || std::int64_t(t.headerPage) * 512 + 512 > size)
            m_file.damaged();
        char th[512];
        m_file.readExact(std::int64_t(t.headerPage) * 512, th, 512);
        t.root = le32(th);
        t.pages = le32(th + 4);
        t.keyFormat = static_cast<std::uint8_t>(th[8]);
        t.keyType = th[9];
        t.keyLength = le16(th + 12);
        t.maxKeys = le16(th + 14);
        t.itemLength = le16(th + 18);
        t.version = le16(th + 20);
        t.unique = th[23] != 0 || (t.keyFormat & 0x40);
        t.descending = (t.keyFormat & 0x08) != 0;
        int en = 0;
        while (en < 220 && th[24 + en] != '\0')
            ++en;
        t.expression = QByteArray(th + 24, en);
        t.hasFilter = th[245] != 0;
        t.hasKeys = th[246] != 0;
        t.firstLeaf = le32(th + 248);
        t.lastLeaf = le32(th + 252);
        t.head = QByteArray(th, 24);
        if (t.keyLength < 1 || t.keyLength > 240 || t.itemLength < t.keyLength + 4 || 8 + t.itemLength + 4 > kBlock)
            m_file.damaged();
        // The node capacity follows from the item length; a larger stored
        // figure would let a node overflow its block.
        const int cap = maxKeysFor(t.itemLength);
        if (t.maxKeys < 1 || t.maxKeys > cap)
            t.maxKeys = cap;
        if (t.root == 0 || std::int64_t(t.root) * 512 + kBlock > size)
            m_file.damaged();
        tags.push_back(t);
    }
    // Keep what the table resolved about each tag's field.
    for (size_t i = 0; i < tags.size() && i < m_tags.size(); ++i)
        if (tags[i].name == m_tags[i].name)
            tags[i].field = m_tags[i].field;
    m_tags = std::move(tags);
    m_tagDirty.assign(m_tags.size(), false);
    m_knownSize = size;
}

int MdxFile::tagIndex(const QByteArray &upperName) const
{
    for (size_t i = 0; i < m_tags.size(); ++i)
        if (m_tags[i].name == upperName)
            return int(i);
    return -1;
}

bool MdxFile::refresh()
{
    const std::int64_t size = m_file.size();
    char h[48];
    m_file.readExact(0, h, 48);
    bool changed = size != m_knownSize || le32(h + 32) != m_totalPages || le16(h + 28) != m_tags.size();
    for (size_t i = 0; !changed && i < m_tags.size(); ++i) {
        char th[24];
        m_file.readExact(std::int64_t(m_tags[i].headerPage) * 512, th, 24);
        changed = le32(th) != m_tags[i].root || le32(th + 4) != m_tags[i].pages || le16(th + 20) != m_tags[i].version;
    }
    if (changed) {
        readTags();
        m_cache.clear();
        m_lastNode = nullptr;
        ++m_generation;
    } else if (m_cache.size() > kCacheLimit) {
        m_cache.clear();
        m_lastNode = nullptr;
        ++m_generation;
    }
    return changed;
}

bool MdxFile::refresh(int t)
{
    const std::int64_t size = m_file.size();
    char th[24];
    m_file.readExact(std::int64_t(m_tags[size_t(t)].headerPage) * 512, th, 24);
    if (size == m_knownSize && std::memcmp(th, m_tags[size_t(t)].head.constData(), 24) == 0
        && m_cache.size() <= kCacheLimit)
        return false;
    return refresh();
}

void MdxFile::reload()
{
    readTags();
    m_cache.clear();
    m_lastNode = nullptr;
    ++m_generation;
}

MdxFile::Node &MdxFile::node(int t, std::uint32_t page)
{
    const std::uint64_t k = cacheKey(t, page);
    // Walks ask for the same leaf several times in a row.
    if (m_lastNode && k == m_lastKey)
        return *m_lastNode;
    auto it = m_cache.find(k);
    if (it != m_cache.end()) {
        m_lastKey = k;
        m_lastNode = it->second.get();
        return *it->second;
    }
    if (m_cacheOnly)
        throw NotCached{};
    const TagInfo &tag = m_tags[size_t(t)];
    char b[kBlock];
    if (page < 4 || m_file.readAt(std::int64_t(page) * 512, b, kBlock) != kBlock)
        throw IndexMismatch{};
    auto n = std::make_unique<Node>();
    const std::uint32_t count = le32(b);
    const int item = tag.itemLength;
    if (count > std::uint32_t((kBlock - 8) / item))
        throw IndexMismatch{};
    n->count = int(count);
    const int after = 8 + n->count * item;
    const std::uint32_t right = after <= kBlock - 4 ? le32(b + after) : 0;
    n->leaf = right == 0;
    n->keys.resize(qsizetype(n->count) * tag.keyLength);
    n->ptr.reserve(size_t(n->count) + 1);
    for (int i = 0; i < n->count; ++i) {
        const char *e = b + 8 + i * item;
        const std::uint32_t p = le32(e);
        if (p == 0)
            throw IndexMismatch{};
        n->ptr.push_back(p);
        std::memcpy(n->keys.data() + qsizetype(i) * tag.keyLength, e + 4, size_t(tag.keyLength));
    }
    if (!n->leaf) {
        n->ptr.push_back(right);
        for (std::uint32_t p : n->ptr)
            if (p < 4 || p == page || std::int64_t(p) * 512 + kBlock > m_knownSize)
                throw IndexMismatch{};
    }
    Node &ref = *n;
    m_cache.emplace(k, std::move(n));
    return ref;
}

void MdxFile::writeNode(int t, std::uint32_t page, Node &n)
{
    const TagInfo &tag = m_tags[size_t(t)];
    char b[kBlock];
    std::memset(b, 0, sizeof b);
    put32(b, std::uint32_t(n.count));
    for (int i = 0; i < n.count; ++i) {
        char *e = b + 8 + i * tag.itemLength;
        put32(e, n.ptr[size_t(i)]);
        std::memcpy(e + 4, n.key(i, tag.keyLength), size_t(tag.keyLength));
    }
    if (!n.leaf)
        put32(b + 8 + n.count * tag.itemLength, n.ptr[size_t(n.count)]);
    m_file.writeAt(std::int64_t(page) * 512, b, kBlock);
    if (std::int64_t(page) * 512 + kBlock > m_knownSize)
        m_knownSize = std::int64_t(page) * 512 + kBlock;
    const std::uint64_t k = cacheKey(t, page);
    m_lastNode = nullptr;
    auto it = m_cache.find(k);
    if (it == m_cache.end() || it->second.get() != &n) {
        auto copy = std::make_unique<Node>(n);
        m_cache[k] = std::move(copy);
    }
}

std::uint32_t MdxFile::allocate(int t)
{
    std::uint32_t page = std::max<std::uint32_t>(m_totalPages, std::uint32_t((m_knownSize + 511) / 512));
    if (page % kPagesPerBlock)
        ++page;
    m_totalPages = page + kPagesPerBlock;
    m_tags[size_t(t)].pages += kPagesPerBlock;
    m_tagDirty[size_t(t)] = true;
    m_headerDirty = true;
    return page;
}

int MdxFile::compareKeys(int t, const QByteArray &a, const QByteArray &b) const
{
    const TagInfo &tag = m_tags[size_t(t)];
    const Collation &c = tag.keyType == 'C' ? *m_collation : Collation::binary();
    const int r = c.compare(a.constData(), b.constData(), tag.keyLength);
    return tag.descending ? -r : r;
}

int MdxFile::compareItem(int t, const char *key, std::uint32_t rec, const QByteArray &k, std::uint32_t r)
{
    const TagInfo &tag = m_tags[size_t(t)];
    const Collation &c = tag.keyType == 'C' ? *m_collation : Collation::binary();
    int d = c.compare(key, k.constData(), tag.keyLength);
    if (tag.descending)
        d = -d;
    if (d != 0)
        return d;
    return rec < r ? -1 : (rec > r ? 1 : 0);
}

std::uint32_t MdxFile::maxRecOf(int t, std::uint32_t page, int depth)
{
    if (depth > kMaxDepth)
        throw IndexMismatch{};
    Node &n = node(t, page);
    if (n.maxRec)
        return n.maxRec;
    std::uint32_t r = 0;
    if (n.leaf)
        r = n.count ? n.ptr[size_t(n.count - 1)] : 0;
    else
        r = maxRecOf(t, n.ptr[size_t(n.count)], depth + 1);
    Node &again = node(t, page); // still cached: nothing evicts during an operation
    again.maxRec = r;
    return r;
}

MdxFile::Path MdxFile::lowerBound(int t, const QByteArray &key, std::uint32_t recno)
{
    const TagInfo &tag = m_tags[size_t(t)];
    QByteArray k = key.left(tag.keyLength);
    if (k.size() < tag.keyLength)
        k.append(QByteArray(tag.keyLength - k.size(), ' '));
    Path p;
    p.generation = m_generation;
    std::uint32_t page = tag.root;
    const Collation &c = tag.keyType == 'C' ? *m_collation : Collation::binary();
    for (int depth = 0; depth < kMaxDepth; ++depth) {
        Node &n = node(t, page);
        if (n.leaf) {
            int lo = 0, hi = n.count;
            while (lo < hi) {
                const int mid = (lo + hi) / 2;
                if (compareItem(t, n.key(mid, tag.keyLength), n.ptr[size_t(mid)], k, recno) < 0)
                    lo = mid + 1;
                else
                    hi = mid;
            }
            p.steps.emplace_back(page, lo);
            return p;
        }
        int lo = 0, hi = n.count;
        while (lo < hi) {
            const int mid = (lo + hi) / 2;
            int d = c.compare(n.key(mid, tag.keyLength), k.constData(), tag.keyLength);
            if (tag.descending)
                d = -d;
            bool left = d > 0;
            if (d == 0)
                left = recno == 0 || maxRecOf(t, n.ptr[size_t(mid)]) >= recno;
            if (left)
                hi = mid;
            else
                lo = mid + 1;
        }
        p.steps.emplace_back(page, lo);
        page = n.ptr[size_t(lo)];
    }
    throw IndexMismatch{};
}

bool MdxFile::itemAt(int t, Path &p, IndexItem &out)
{
    if (!p.valid())
        return false;
    const auto [page, idx] = p.steps.back();
    Node &n = node(t, page);
    if (idx < 0 || idx >= n.count)
        return false;
    const int kl = m_tags[size_t(t)].keyLength;
    out.key = QByteArray(n.key(idx, kl), kl);
    out.recno = n.ptr[size_t(idx)];
    return true;
}

bool MdxFile::itemRef(int t, const Path &p, const char **key, std::uint32_t *recno)
{
    if (!p.valid())
        return false;
    const auto [page, idx] = p.steps.back();
    Node &n = node(t, page);
    if (idx < 0 || idx >= n.count)
        return false;
    *key = n.key(idx, m_tags[size_t(t)].keyLength);
    *recno = n.ptr[size_t(idx)];
    return true;
}

bool MdxFile::stepForward(int t, Path &p)
{
    if (!p.valid())
        return false;
    p.steps.back().second += 1;
    // Climb while past the end, then go down the leftmost way.
    int guard = 0;
    for (;;) {
        if (++guard > 1 << 20)
            throw IndexMismatch{};
        auto &[page, idx] = p.steps.back();
        Node &n = node(t, page);
        const int limit = n.leaf ? n.count : n.count + 1;
        if (idx < limit) {
            if (n.leaf)
                return true;
            const std::uint32_t child = n.ptr[size_t(idx)];
            if (p.steps.size() > size_t(kMaxDepth))
                throw IndexMismatch{};
            p.steps.emplace_back(child, 0);
            continue;
        }
        p.steps.pop_back();
        if (p.steps.empty())
            return false;
        p.steps.back().second += 1;
    }
}

bool MdxFile::stepBackward(int t, Path &p)
{
    if (!p.valid())
        return false;
    p.steps.back().second -= 1;
    int guard = 0;
    for (;;) {
        if (++guard > 1 << 20)
            throw IndexMismatch{};
        auto &[page, idx] = p.steps.back();
        Node &n = node(t, page);
        if (idx >= 0) {
            if (n.leaf) {
                if (idx < n.count)
                    return true;
                idx = n.count - 1;
                continue;
            }
            if (idx > n.count)
                idx = n.count;
            const std::uint32_t child = n.ptr[size_t(idx)];
            if (p.steps.size() > size_t(kMaxDepth))
                throw IndexMismatch{};
            Node &c = node(t, child);
            p.steps.emplace_back(child, c.leaf ? c.count - 1 : c.count);
            continue;
        }
        p.steps.pop_back();
        if (p.steps.empty())
            return false;
        p.steps.back().second -= 1;
    }
}

MdxFile::Path MdxFile::firstPath(int t)
{
    Path p;
    p.generation = m_generation;
    p.steps.emplace_back(m_tags[size_t(t)].root, -1);
    // Stepping forward from "before the first" of the root descends leftmost.
    if (!stepForward(t, p))
        p.steps.clear();
    return p;
}

MdxFile::Path MdxFile::lastPath(int t)
{
    Path p;
    p.generation = m_generation;
    Node &root = node(t, m_tags[size_t(t)].root);
    p.steps.emplace_back(m_tags[size_t(t)].root, root.leaf ? root.count : root.count + 1);
    if (!stepBackward(t, p))
        p.steps.clear();
    return p;
}

void MdxFile::insert(int t, const QByteArray &key, std::uint32_t recno)
{
    const TagInfo &tag = m_tags[size_t(t)];
    const int kl = tag.keyLength;
    Path p = lowerBound(t, key, recno);
    ++m_generation;
    for (auto &s : p.steps)
        node(t, s.first).maxRec = 0;
    const auto [leafPage, idx] = p.steps.back();
    Node &leaf = node(t, leafPage);
    QByteArray k = key.left(kl);
    if (k.size() < kl)
        k.append(QByteArray(kl - k.size(), ' '));
    leaf.keys.insert(qsizetype(idx) * kl, k);
    leaf.ptr.insert(leaf.ptr.begin() + idx, recno);
    ++leaf.count;
    m_tagDirty[size_t(t)] = true;
    if (leaf.count <= tag.maxKeys) {
        writeNode(t, leafPage, leaf);
        return;
    }
    // Appending in key order fills nodes instead of leaving them half empty.
    bool rightmost = idx == leaf.count - 1;
    for (size_t i = 0; rightmost && i + 1 < p.steps.size(); ++i)
        rightmost = p.steps[i].second == node(t, p.steps[i].first).count;
    const int leftCount = rightmost ? leaf.count - 1 : leaf.count / 2;
    Node right;
    right.leaf = true;
    right.count = leaf.count - leftCount;
    right.keys = leaf.keys.mid(qsizetype(leftCount) * kl);
    right.ptr.assign(leaf.ptr.begin() + leftCount, leaf.ptr.end());
    leaf.keys.truncate(qsizetype(leftCount) * kl);
    leaf.ptr.resize(size_t(leftCount));
    leaf.count = leftCount;
    leaf.maxRec = 0;
    const QByteArray leftMax(leaf.key(leftCount - 1, kl), kl);
    const std::uint32_t rp = allocate(t);
    // The new block first: until the parent names it nothing refers to it.
    writeNode(t, rp, right);
    writeNode(t, leafPage, leaf);
    splitAndInsertChild(t, p, int(p.steps.size()) - 2, leafPage, leftMax, rp);
}

void MdxFile::splitAndInsertChild(int t, Path &p, int level, std::uint32_t leftPage, const QByteArray &leftMax,
                                  std::uint32_t rightPage)
{
    TagInfo &tag = m_tags[size_t(t)];
    const int kl = tag.keyLength;
    if (level < 0) {
        Node root;
        root.leaf = false;
        root.count = 1;
        root.keys = leftMax;
        root.ptr = {leftPage, rightPage};
        const std::uint32_t np = allocate(t);
        writeNode(t, np, root);
        tag.root = np;
        m_tagDirty[size_t(t)] = true;
        return;
    }
    const auto [pp, c] = p.steps[size_t(level)];
    Node &par = node(t, pp);
    par.keys.insert(qsizetype(c) * kl, leftMax);
    par.ptr.insert(par.ptr.begin() + c + 1, rightPage);
    ++par.count;
    par.maxRec = 0;
    if (par.count <= tag.maxKeys) {
        writeNode(t, pp, par);
        return;
    }
    const int m = par.count;
    bool rightmost = c + 1 == m;
    for (int i = 0; rightmost && i < level; ++i)
        rightmost = p.steps[size_t(i)].second == node(t, p.steps[size_t(i)].first).count;
    const int h = rightmost ? m - 2 : m / 2;
    Node right;
    right.leaf = false;
    right.count = m - h - 1;
    right.keys = par.keys.mid(qsizetype(h + 1) * kl);
    right.ptr.assign(par.ptr.begin() + h + 1, par.ptr.end());
    const QByteArray sep = par.keys.mid(qsizetype(h) * kl, kl);
    par.keys.truncate(qsizetype(h) * kl);
    par.ptr.resize(size_t(h) + 1);
    par.count = h;
    const std::uint32_t rp = allocate(t);
    writeNode(t, rp, right);
    writeNode(t, pp, par);
    splitAndInsertChild(t, p, level - 1, pp, sep, rp);
}

void MdxFile::fixSeparators(int t, Path &p, int level)
{
    // The highest key below steps[level + 1] changed: the first ancestor
    // that holds a key for it gets the new one.
    const int kl = m_tags[size_t(t)].keyLength;
    Node &child = node(t, p.steps[size_t(level) + 1].first);
    QByteArray newMax;
    if (child.leaf) {
        if (child.count == 0)
            return;
        newMax = QByteArray(child.key(child.count - 1, kl), kl);
    } else {
        return; // interior maxima are passed on by removeChild
    }
    for (int lv = level; lv >= 0; --lv) {
        const auto [pp, c] = p.steps[size_t(lv)];
        Node &par = node(t, pp);
        if (c < par.count) {
            std::memcpy(par.keys.data() + qsizetype(c) * kl, newMax.constData(), size_t(kl));
            writeNode(t, pp, par);
            return;
        }
    }
}

void MdxFile::remove(int t, const QByteArray &key, std::uint32_t recno)
{
    TagInfo &tag = m_tags[size_t(t)];
    const int kl = tag.keyLength;
    QByteArray k = key.left(kl);
    if (k.size() < kl)
        k.append(QByteArray(kl - k.size(), ' '));
    Path p = lowerBound(t, k, recno);
    IndexItem it;
    bool found = itemAt(t, p, it) && it.recno == recno && it.key == k;
    if (!found) {
        // Another writer may have kept equal keys out of record order.
        p = lowerBound(t, k, 0);
        if (!itemAt(t, p, it))
            stepForward(t, p);
        while (p.valid() && itemAt(t, p, it) && it.key == k) {
            if (it.recno == recno) {
                found = true;
                break;
            }
            if (!stepForward(t, p))
                break;
        }
    }
    if (!found)
        throw IndexMismatch{};
    ++m_generation;
    m_tagDirty[size_t(t)] = true;
    for (auto &s : p.steps)
        node(t, s.first).maxRec = 0;
    const auto [leafPage, idx] = p.steps.back();
    Node &leaf = node(t, leafPage);
    leaf.keys.remove(qsizetype(idx) * kl, kl);
    leaf.ptr.erase(leaf.ptr.begin() + idx);
    --leaf.count;
    const int leafLevel = int(p.steps.size()) - 1;
    if (leaf.count > 0 || leafLevel == 0) {
        writeNode(t, leafPage, leaf);
        if (idx == leaf.count && leaf.count > 0)
            fixSeparators(t, p, leafLevel - 1);
        return;
    }
    // The leaf is empty: take it out of its parent, and so on upwards.
    int level = leafLevel - 1;
    for (;;) {
        const auto [pp, c] = p.steps[size_t(level)];
        Node &par = node(t, pp);
        par.maxRec = 0;
        if (c < par.count) {
            par.keys.remove(qsizetype(c) * kl, kl);
            par.ptr.erase(par.ptr.begin() + c);
            --par.count;
            writeNode(t, pp, par);
            break;
        }
        if (par.count == 0) {
            // Its only child is gone.
            if (level == 0) {
                par.leaf = true;
                par.ptr.clear();
                par.keys.clear();
                writeNode(t, pp, par);
                return;
            }
            --level;
            continue;
        }
        // The rightmost child goes: the one before it becomes rightmost and
        // its key, the highest below it, is the new highest of this node.
        const QByteArray newMax = par.keys.mid(qsizetype(par.count - 1) * kl, kl);
        par.keys.truncate(qsizetype(par.count - 1) * kl);
        par.ptr.pop_back();
        --par.count;
        writeNode(t, pp, par);
        for (int lv = level - 1; lv >= 0; --lv) {
            const auto [gp, gc] = p.steps[size_t(lv)];
            Node &g = node(t, gp);
            if (gc < g.count) {
                std::memcpy(g.keys.data() + qsizetype(gc) * kl, newMax.constData(), size_t(kl));
                writeNode(t, gp, g);
                break;
            }
        }
        break;
    }
    // A root left with one child hands over to it.
    Node &root = node(t, tag.root);
    if (!root.leaf && root.count == 0) {
        tag.root = root.ptr[0];
        m_tagDirty[size_t(t)] = true;
    }
}

std::uint32_t MdxFile::edgeLeaf(int t, bool last)
{
    std::uint32_t page = m_tags[size_t(t)].root;
    for (int depth = 0; depth < kMaxDepth; ++depth) {
        Node &n = node(t, page);
        if (n.leaf)
            return page;
        page = last ? n.ptr[size_t(n.count)] : n.ptr[0];
    }
    throw IndexMismatch{};
}

void MdxFile::finishChange()
{
    for (size_t i = 0; i < m_tags.size(); ++i) {
        if (!m_tagDirty[i])
            continue;
        TagInfo &tag = m_tags[i];
        tag.version = std::uint16_t(tag.version + 1);
        char *th = tag.head.data();
        put32(th, tag.root);
        put32(th + 4, tag.pages);
        put16(th + 20, tag.version);
        m_file.writeAt(std::int64_t(tag.headerPage) * 512, th, 24);
        // The first and last leaf, which the header names too.
        const std::uint32_t first = edgeLeaf(int(i), false), last = edgeLeaf(int(i), true);
        if (first != tag.firstLeaf || last != tag.lastLeaf) {
            char fl[8];
            put32(fl, first);
            put32(fl + 4, last);
            m_file.writeAt(std::int64_t(tag.headerPage) * 512 + 248, fl, 8);
            tag.firstLeaf = first;
            tag.lastLeaf = last;
        }
        const bool hasKeys = node(int(i), tag.root).count > 0;
        if (hasKeys != tag.hasKeys) {
            const char b = hasKeys ? 1 : 0;
            m_file.writeAt(std::int64_t(tag.headerPage) * 512 + 246, &b, 1);
            tag.hasKeys = hasKeys;
        }
        m_tagDirty[i] = false;
    }
    if (m_headerDirty) {
        char h[16];
        put32(h, m_totalPages);
        std::memset(h + 4, 0, 8);
        const QDate today = QDate::currentDate();
        m_file.writeAt(32, h, 4);
        char d[3] = {char(today.year() % 100), char(today.month()), char(today.day())};
        m_file.writeAt(44, d, 3);
        m_headerDirty = false;
    }
    m_knownSize = m_file.size();
}

bool MdxFile::changeMarked() const
{
    char b = 0;
    m_file.readExact(kMarkerByte, &b, 1);
    return b != 0;
}

void MdxFile::markChange(bool on)
{
    const char b = on ? 1 : 0;
    m_file.writeAt(kMarkerByte, &b, 1);
}

bool MdxFile::verify(std::uint32_t recordCount)
{
    try {
        refresh();
        for (int t = 0; t < tagCount(); ++t) {
            const TagInfo &tag = m_tags[size_t(t)];
            std::vector<bool> seen(size_t(recordCount) + 1, false);
            std::uint32_t items = 0;
            Path p = firstPath(t);
            IndexItem prev, cur;
            bool havePrev = false;
            while (p.valid() && itemAt(t, p, cur)) {
                if (cur.recno < 1 || cur.recno > recordCount || seen[cur.recno])
                    return false;
                seen[cur.recno] = true;
                if (++items > recordCount)
                    return false;
                // Keys of a driver whose order we do not know are taken as they stand.
                if (havePrev && tag.keyType == 'C' && m_collationKnown && compareKeys(t, prev.key, cur.key) > 0)
                    return false;
                prev = cur;
                havePrev = true;
                if (!stepForward(t, p))
                    break;
            }
            if (items != recordCount && !tag.hasFilter)
                return false;
        }
        return true;
    } catch (const IndexMismatch &) {
        return false;
    } catch (const Error &) {
        return false;
    }
}

QByteArray MdxFile::build(const QByteArray &baseName, std::uint8_t language, const std::vector<TagSpec> &tags,
                          std::vector<std::vector<IndexItem>> items, std::uint8_t date[3])
{
    const Collation &coll = Collation::forLanguageDriver(language);
    const int ntags = int(tags.size());
    items.resize(size_t(ntags));
    QByteArray out(kHeaderBytes, '\0');
    char *h = out.data();
    h[0] = 2;
    std::memcpy(h + 1, date, 3);
    std::memcpy(h + 4, baseName.constData(), size_t(std::min<qsizetype>(baseName.size(), 16)));
    put16(h + 20, kPagesPerBlock);
    put16(h + 22, kBlock);
    h[24] = 1;
    h[25] = 48;
    h[26] = kTagEntry;
    put16(h + 28, std::uint16_t(ntags));
    h[31] = char(language);
    std::memcpy(h + 44, date, 3);
    h[529] = 1;

    // Tag headers follow the file header, then every tag's nodes.
    std::vector<std::uint32_t> headerPage(static_cast<size_t>(ntags));
    for (int t = 0; t < ntags; ++t)
        headerPage[size_t(t)] = std::uint32_t(4 + kPagesPerBlock * t);
    std::uint32_t nextPage = std::uint32_t(4 + kPagesPerBlock * ntags);
    auto grow = [&out](std::uint32_t pages) {
        // resize() would leave the new bytes undefined
        out.append(QByteArray(qsizetype(pages) * 512 - out.size(), '\0'));
    };
    grow(nextPage);

    for (int t = 0; t < ntags; ++t) {
        const TagSpec &spec = tags[size_t(t)];
        const int kl = spec.keyLength;
        const int item = (kl + 4 + 3) / 4 * 4;
        const int maxKeys = maxKeysFor(item);
        auto &list = items[size_t(t)];
        std::stable_sort(list.begin(), list.end(), [&](const IndexItem &a, const IndexItem &b) {
            const int d = coll.compare(a.key.constData(), b.key.constData(), kl);
            return d != 0 ? d < 0 : a.recno < b.recno;
        });
        // Leaves, then one interior level after the other up to the root.
        struct Child {
            std::uint32_t page;
            QByteArray max;
        };
        std::vector<Child> level;
        std::uint32_t nodePages = 0;
        auto newBlock = [&]() {
            const std::uint32_t page = nextPage;
            nextPage += kPagesPerBlock;
            nodePages += kPagesPerBlock;
            grow(nextPage);
            return page;
        };
        size_t i = 0;
        do {
            const std::uint32_t page = newBlock();
            char *b = out.data() + qsizetype(page) * 512;
            const size_t n = std::min(list.size() - i, size_t(maxKeys));
            put32(b, std::uint32_t(n));
            for (size_t j = 0; j < n; ++j) {
                char *e = b + 8 + j * size_t(item);
                put32(e, list[i + j].recno);
                QByteArray k = list[i + j].key.leftJustified(kl, ' ', true);
                std::memcpy(e + 4, k.constData(), size_t(kl));
            }
            level.push_back({page, n ? list[i + n - 1].key.leftJustified(kl, ' ', true) : QByteArray()});
            i += n;
        } while (i < list.size());
        const std::uint32_t firstLeaf = level.front().page;
        const std::uint32_t lastLeaf = level.back().page;
        while (level.size() > 1) {
            std::vector<Child> up;
            for (size_t s = 0; s < level.size();) {
                const size_t n = std::min(level.size() - s, size_t(maxKeys) + 1);
                const std::uint32_t page = newBlock();
                char *b = out.data() + qsizetype(page) * 512;
                put32(b, std::uint32_t(n - 1));
                for (size_t j = 0; j < n; ++j) {
                    char *e = b + 8 + j * size_t(item);
                    put32(e, level[s + j].page);
                    if (j + 1 < n)
                        std::memcpy(e + 4, level[s + j].max.constData(), size_t(kl));
                }
                up.push_back({page, level[s + n - 1].max});
                s += n;
            }
            level = std::move(up);
        }
        const std::uint32_t root = level.front().page;

        char *th = out.data() + qsizetype(headerPage[size_t(t)]) * 512;
        put32(th, root);
        put32(th + 4, nodePages);
        th[8] = 0x10;
        th[9] = 'C';
        th[11] = char(language);
        put16(th + 12, std::uint16_t(kl));
        put16(th + 14, std::uint16_t(maxKeys));
        put16(th + 18, std::uint16_t(item));
        std::memcpy(th + 24, spec.expression.constData(), size_t(std::min<qsizetype>(spec.expression.size(), 219)));
        th[246] = list.empty() ? 0 : 1;
        put32(th + 248, firstLeaf);
        put32(th + 252, lastLeaf);
        std::memcpy(th + 257, date, 3);
        th[480] = 1;

        char *e = out.data() + kTagTable + t * kTagEntry;
        put32(e, headerPage[size_t(t)]);
        std::memcpy(e + 4, spec.name.constData(), size_t(std::min<qsizetype>(spec.name.size(), 10)));
        e[15] = 0x10;
        e[19] = 0x02;
        e[20] = 'C';
    }
    // The tag names as a binary search tree, by tag number from 1.
    for (int t = 1; t < ntags; ++t) {
        int at = 0;
        for (;;) {
            char *e = out.data() + kTagTable + at * kTagEntry;
            const bool less = tags[size_t(t)].name < tags[size_t(at)].name;
            const int slot = less ? 16 : 17;
            if (e[slot] == 0) {
                e[slot] = char(t + 1);
                out.data()[kTagTable + t * kTagEntry + 18] = char(at + 1);
                break;
            }
            at = static_cast<unsigned char>(e[slot]) - 1;
        }
    }
    put32(out.data() + 32, nextPage);
    return out;
}

} // namespace venalto::dbase
