/*
 * Keeps an index file in which each tag has a B-tree of its own: leaves hold a key and a record
 * number per item, interior nodes the highest key below each child but the last. node() and
 * writeNode() move blocks between the file and a cache that searches, walks and changes share; a
 * Path lists the steps from root to leaf. insert() and remove() write nodes at once but leave
 * roots, counters and page totals in memory until finishChange(), which must run before the next
 * refresh(). Damage is thrown as IndexMismatch or Error. No file lock is taken here, so callers
 * see to that.
 */
#include "platform/dbase/MdxFile.h"

#include "platform/Error.h"
#include "platform/dbase/IndexSignals.h"

#include <QtGlobal>

#include <QDate>
#include <algorithm>
#include <cstring>

namespace venalto::dbase {
using namespace mdx;
namespace {
constexpr char kVersion = 2;
// Tag headers and nodes begin after the file header.
constexpr std::uint32_t kFirstBlockPage = kHeaderPages;
// A bound of our own: no writer makes longer keys.
constexpr int kMaxKeyLength = 240;
// Longest way from root to leaf that is followed. A child pointer in a damaged tree that leads
// back up would otherwise send a descent round for ever; at this depth it becomes an
// IndexMismatch.
constexpr int kMaxDepth = 48;
// Counted in nodes. Only the two refresh() methods test it, so the cache may grow past it during a
// change, while references to its nodes are in use.
constexpr size_t kCacheLimit = 60000;

// The checks of our own writes: in debug builds and wherever asserts are
// forced on (the fuzz targets). Damage read from the file is never
// asserted: it is thrown as IndexMismatch or reported as a damaged file.
#if !defined(QT_NO_DEBUG) || defined(QT_FORCE_ASSERTS)
constexpr bool kCheckNodes = true;
#else
constexpr bool kCheckNodes = false;
#endif

// Tag number in the high half, page in the low half: page 6 of tag 1 becomes 0x100000006. The tag
// is part of the key because a block is unpacked by the item and key length of its tag.
std::uint64_t cacheKey(int t, std::uint32_t page)
{
    return (std::uint64_t(std::uint32_t(t)) << 32) | page;
}

// Keys a node holds with room for its rightmost child.
int maxKeysFor(int itemLength)
{
    return (kBlockBytes - NodeBlock::Items - NodeBlock::PointerBytes) / itemLength;
}

// A leaf needs no room for a child: another writer may fill it to the end
// of its block, and a split may then keep one more than maxKeysFor().
int maxLeafKeysFor(int itemLength)
{
    return (kBlockBytes - NodeBlock::Items) / itemLength;
}

// Pointer plus key, rounded up to a multiple of 4. With a 4-byte pointer a key of 30 bytes makes
// 34 and so takes 36; a key of 60 makes 64, which stays.
int itemLengthFor(int keyLength)
{
    return (keyLength + NodeBlock::PointerBytes + 3) / 4 * 4;
}

// Item i of a node: its pointer, then its key.
char *itemIn(char *block, int i, int itemLength)
{
    return block + NodeBlock::Items + i * itemLength;
}
} // namespace

MdxFile::MdxFile() = default;
MdxFile::~MdxFile() = default;

// The file stays open only when its header and tags could be read; a failure there closes it again
// and passes the error on.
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

// m_lastNode points into m_cache and has to go with it. The generation moves on so that a Path
// made before no longer carries the current one.
void MdxFile::close()
{
    m_file.close();
    m_tags.clear();
    m_cache.clear();
    m_lastNode = nullptr;
    ++m_generation;
}

// Reads the file header, then each tag's entry and header page, into a new list that replaces
// m_tags only after the last tag has passed its checks. The node cache is left alone; refresh()
// and reload() clear it afterwards, since roots and lengths may be different now.
void MdxFile::readTags()
{
    const std::int64_t size = m_file.size();
    if (size < kHeaderBytes)
        m_file.damaged();
    char h[kHeaderBytes];
    m_file.readExact(0, h, kHeaderBytes);
    if (h[FileHeader::Version] != kVersion || le16(h + FileHeader::PagesPerBlock) != kPagesPerBlock
        || le16(h + FileHeader::BlockBytes) != kBlockBytes)
        m_file.damaged();
    // This count comes from the file and steers the reads from h below, so it is held to kMaxTags
    // first.
    const int used = le16(h + FileHeader::TagsInUse);
    if (used > kMaxTags)
        m_file.damaged();
    m_language = static_cast<std::uint8_t>(h[FileHeader::Language]);
    m_totalPages = le32(h + FileHeader::Pages);
    std::vector<TagInfo> tags;
    for (int i = 0; i < used; ++i) {
        const char *e = h + FileHeader::TagTable + i * TagEntry::Bytes;
        TagInfo t;
        t.headerPage = le32(e + TagEntry::HeaderPage);
        int n = 0;
        while (n < TagEntry::NameBytes && e[TagEntry::Name + n] != '\0')
            ++n;
        // Upper case because tagIndex() compares the names byte for byte.
        t.name = QByteArray(e + TagEntry::Name, n).trimmed().toUpper();
        // The tag's header page must lie behind the file header and wholly within the file before
        // it is read.
        if (t.headerPage < kFirstBlockPage || pageOffset(t.headerPage) + kPageBytes > size)
            damagedAt(t.headerPage);
        char th[kPageBytes];
        m_file.readExact(pageOffset(t.headerPage), th, kPageBytes);
        t.root = le32(th + TagHeader::Root);
        t.pages = le32(th + TagHeader::Pages);
        t.keyFormat = static_cast<std::uint8_t>(th[TagHeader::KeyFormat]);
        t.keyType = th[TagHeader::KeyType];
        t.keyLength = le16(th + TagHeader::KeyLength);
        t.maxKeys = le16(th + TagHeader::MaxKeys);
        t.itemLength = le16(th + TagHeader::ItemLength);
        t.version = le16(th + TagHeader::Counter);
        t.unique = th[TagHeader::Unique] != 0 || (t.keyFormat & TagHeader::FormatUnique);
        t.descending = (t.keyFormat & TagHeader::FormatDescending) != 0;
        int en = 0;
        while (en < TagHeader::ExpressionBytes && th[TagHeader::Expression + en] != '\0')
            ++en;
        t.expression = QByteArray(th + TagHeader::Expression, en);
        t.hasFilter = th[TagHeader::Filter] != 0;
        t.hasKeys = th[TagHeader::HasKeys] != 0;
        t.firstLeaf = le32(th + TagHeader::FirstLeaf);
        t.lastLeaf = le32(th + TagHeader::LastLeaf);
        // Kept byte for byte: refresh(int) compares it with the file, and finishChange() writes it
        // back with only root, pages and counter replaced, so the other bytes in it stay as they
        // were read.
        t.head = QByteArray(th, TagHeader::HeadBytes);
        // An item must have room for its pointer and whole key, and a block for one item and a
        // rightmost child. This is what makes the capacity computed next at least 1.
        if (t.keyLength < 1 || t.keyLength > kMaxKeyLength || t.itemLength < t.keyLength + NodeBlock::PointerBytes
            || NodeBlock::Items + t.itemLength + NodeBlock::PointerBytes > kBlockBytes)
            damagedAt(t.headerPage);
        // The node capacity follows from the item length; a larger stored
        // figure would let a node overflow its block.
        const int cap = maxKeysFor(t.itemLength);
        // A stored figure of 0 or above the capacity gives way to the computed one. A smaller
        // figure is kept and decides when insert() splits.
        if (t.maxKeys < 1 || t.maxKeys > cap)
            t.maxKeys = cap;
        if (t.root == 0 || pageOffset(t.root) + kBlockBytes > size)
            damagedAt(t.headerPage);
        tags.push_back(t);
    }
    // Keep what the table resolved about each tag's field.
    for (size_t i = 0; i < tags.size() && i < m_tags.size(); ++i)
        if (tags[i].name == m_tags[i].name)
            tags[i].field = m_tags[i].field;
    m_tags = std::move(tags);
    // Memory now equals the file, so no tag has a header waiting to be written.
    m_tagDirty.assign(m_tags.size(), false);
    // The size that goes with these tags: refresh() compares the file against it, and node()
    // accepts no child block beyond it.
    m_knownSize = size;
}

void MdxFile::damagedAt(std::uint32_t page) const
{
    throwDamaged(m_file.path(), page);
}

// The position in m_tags, which is the number t the other methods take, or -1 when no tag has the
// name.
int MdxFile::tagIndex(const QByteArray &upperName) const
{
    for (size_t i = 0; i < m_tags.size(); ++i)
        if (m_tags[i].name == upperName)
            return int(i);
    return -1;
}

// Tells whether the file has changed since it was read, by its size, page total and tag count and
// by each tag's root, pages and counter, and if so reads the tags anew. After insert() or
// remove(), call finishChange() first: a new root that is still only in memory would look like a
// change from outside and be replaced by the old one.
bool MdxFile::refresh()
{
    const std::int64_t size = m_file.size();
    char h[FileHeader::Pages + 4];
    m_file.readExact(0, h, sizeof h);
    bool changed = size != m_knownSize || le32(h + FileHeader::Pages) != m_totalPages
                   || le16(h + FileHeader::TagsInUse) != m_tags.size();
    for (size_t i = 0; !changed && i < m_tags.size(); ++i) {
        char th[TagHeader::HeadBytes];
        m_file.readExact(pageOffset(m_tags[i].headerPage), th, TagHeader::HeadBytes);
        changed = le32(th + TagHeader::Root) != m_tags[i].root || le32(th + TagHeader::Pages) != m_tags[i].pages
                  || le16(th + TagHeader::Counter) != m_tags[i].version;
    }
    if (changed) {
        readTags();
        m_cache.clear();
        m_lastNode = nullptr;
        ++m_generation;
    } else if (m_cache.size() > kCacheLimit) {
        // The file is unchanged and the result stays false, but the nodes go, and with them the
        // generation that open paths were made in.
        m_cache.clear();
        m_lastNode = nullptr;
        ++m_generation;
    }
    return changed;
}

// The cheap look for work on a single tag: one read of its header. A different size or head, or an
// overgrown cache, hands over to the full refresh(). Changes to other tags that leave the file
// size alone are not looked for here.
bool MdxFile::refresh(int t)
{
    const std::int64_t size = m_file.size();
    char th[TagHeader::HeadBytes];
    m_file.readExact(pageOffset(m_tags[size_t(t)].headerPage), th, TagHeader::HeadBytes);
    if (size == m_knownSize && std::memcmp(th, m_tags[size_t(t)].head.constData(), TagHeader::HeadBytes) == 0
        && m_cache.size() <= kCacheLimit)
        return false;
    return refresh();
}

// Reads everything again without asking whether it changed, as rebuild() needs once it has
// replaced the file's contents.
void MdxFile::reload()
{
    readTags();
    m_cache.clear();
    m_lastNode = nullptr;
    ++m_generation;
}

// Gives the unpacked node, from the cache or from the file. The reference stays good while more
// nodes are loaded, since the cache holds each Node through a pointer; it ends when the cache is
// cleared or writeNode() puts another copy in its place. A block that cannot be right throws
// IndexMismatch. With m_cacheOnly set, a node that would have to be read throws NotCached before
// the file is touched.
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
    char b[kBlockBytes];
    if (page < kFirstBlockPage || m_file.readAt(pageOffset(page), b, kBlockBytes) != kBlockBytes)
        throw IndexMismatch{page};
    auto n = std::make_unique<Node>();
    const std::uint32_t count = le32(b + NodeBlock::Count);
    const int item = tag.itemLength;
    // Compared unsigned, before the cast to int: a damaged count of 0xFFFFFFFF would otherwise
    // turn into -1 and pass.
    if (count > std::uint32_t(maxLeafKeysFor(item)))
        throw IndexMismatch{page};
    n->count = int(count);
    const int after = NodeBlock::Items + n->count * item;
    // The pointer behind the last item tells the kind of node: a page number makes it interior, 0
    // a leaf. Where the items reach so far that no pointer fits behind them, the node can only be
    // a leaf.
    const std::uint32_t right = after <= kBlockBytes - NodeBlock::PointerBytes ? le32(b + after) : 0;
    n->leaf = right == 0;
    n->keys.resize(qsizetype(n->count) * tag.keyLength);
    n->ptr.reserve(size_t(n->count) + 1);
    for (int i = 0; i < n->count; ++i) {
        const char *e = itemIn(b, i, item);
        const std::uint32_t p = le32(e);
        // Record numbers start at 1 and page 0 belongs to the file header, so 0 is wrong in a leaf
        // and in an interior node alike.
        if (p == 0)
            throw IndexMismatch{page};
        n->ptr.push_back(p);
        std::memcpy(n->keys.data() + qsizetype(i) * tag.keyLength, e + NodeBlock::PointerBytes, size_t(tag.keyLength));
    }
    if (!n->leaf) {
        n->ptr.push_back(right);
        // A child must be a whole block inside the file and not the node itself. Loops over
        // several nodes are not seen here; the depth limits of the descents stop them.
        for (std::uint32_t p : n->ptr)
            if (p < kFirstBlockPage || p == page || pageOffset(p) + kBlockBytes > m_knownSize)
                throw IndexMismatch{page};
    }
    // Keeps the order as it was found, so that checkNode() asks for order only where there was
    // some to begin with.
    if constexpr (kCheckNodes)
        n->ordered = inOrder(tag, *n);
    Node &ref = *n;
    // Entered only after the checks above, so a refused block does not get into the cache.
    m_cache.emplace(k, std::move(n));
    return ref;
}

// Packs the node into a zeroed block, writes it at once and brings the cache into line. The zeros
// matter: behind a leaf's last item they are the empty rightmost pointer by which node() knows a
// leaf.
void MdxFile::writeNode(int t, std::uint32_t page, Node &n)
{
    if constexpr (kCheckNodes)
        checkNode(t, page, n);
    const TagInfo &tag = m_tags[size_t(t)];
    char b[kBlockBytes];
    std::memset(b, 0, sizeof b);
    put32(b + NodeBlock::Count, std::uint32_t(n.count));
    for (int i = 0; i < n.count; ++i) {
        char *e = itemIn(b, i, tag.itemLength);
        put32(e, n.ptr[size_t(i)]);
        std::memcpy(e + NodeBlock::PointerBytes, n.key(i, tag.keyLength), size_t(tag.keyLength));
    }
    if (!n.leaf)
        put32(itemIn(b, n.count, tag.itemLength), n.ptr[size_t(n.count)]);
    m_file.writeAt(pageOffset(page), b, kBlockBytes);
    // A new block lengthens the file. Were the known size left behind, node() and checkNode()
    // would refuse the parent that names the block.
    m_knownSize = std::max(m_knownSize, pageOffset(page) + kBlockBytes);
    const std::uint64_t k = cacheKey(t, page);
    // The assignment below may destroy the node this points to.
    m_lastNode = nullptr;
    auto it = m_cache.find(k);
    // A cached node that was changed in place is already what the cache should hold. One built
    // outside it, such as the right half of a split, is copied in.
    if (it == m_cache.end() || it->second.get() != &n) {
        auto copy = std::make_unique<Node>(n);
        m_cache[k] = std::move(copy);
    }
}

// Hands out a block at the end of the file; blocks that remove() has unlinked are not used again.
// It starts from the larger of the header's page total and the file size rounded up to whole
// pages, so a total that lags behind the file does not lead into blocks already written. Only
// figures in memory change here; finishChange() writes them.
std::uint32_t MdxFile::allocate(int t)
{
    std::uint32_t page = std::max<std::uint32_t>(m_totalPages,
                                                 std::uint32_t((m_knownSize + kPageBytes - 1) / kPageBytes));
    if (page % kPagesPerBlock)
        ++page;
    m_totalPages = page + kPagesPerBlock;
    m_tags[size_t(t)].pages += kPagesPerBlock;
    m_tagDirty[size_t(t)] = true;
    m_headerDirty = true;
    return page;
}

const Collation &MdxFile::collationOf(const TagInfo &tag) const
{
    // Only character keys follow the language driver.
    return tag.keyType == 'C' ? *m_collation : Collation::binary();
}

int MdxFile::compareKeys(int t, const QByteArray &a, const QByteArray &b) const
{
    return keyOrder(m_tags[size_t(t)], a.constData(), b.constData());
}

// Below 0 when a comes first in the tag. A descending tag turns round only the comparison of keys:
// among equal keys the record numbers still rise, see compareItem(). Both keys must be keyLength
// bytes long.
int MdxFile::keyOrder(const TagInfo &tag, const char *a, const char *b) const
{
    const int r = collationOf(tag).compare(a, b, tag.keyLength);
    return tag.descending ? -r : r;
}

int MdxFile::compareItem(int t, const char *key, std::uint32_t rec, const QByteArray &k, std::uint32_t r) const
{
    const int d = keyOrder(m_tags[size_t(t)], key, k.constData());
    if (d != 0)
        return d;
    return rec < r ? -1 : (rec > r ? 1 : 0);
}

// Record number of the last item below a node, found by following the rightmost children down to a
// leaf and remembered in the nodes passed on the way. With equal keys in record order it is the
// highest record of the node's last key. 0 stands for not yet known, which is why insert() and
// remove() reset it to 0 along their path.
std::uint32_t MdxFile::maxRecOf(int t, std::uint32_t page, int depth)
{
    if (depth > kMaxDepth)
        throw IndexMismatch{page};
    Node &n = node(t, page);
    if (n.maxRec)
        return n.maxRec;
    std::uint32_t r = 0;
    if (n.leaf)
        r = n.count ? n.ptr[size_t(n.count - 1)] : 0;
    else
        r = maxRecOf(t, n.ptr[size_t(n.count)], depth + 1);
    Node &again = node(t, page);
    Q_ASSERT(&again == &n); // nothing evicts during an operation
    again.maxRec = r;
    return r;
}

// Path to the first item that does not come before key and recno. Record 0 is lower than any real
// one, so it finds the first item of a key. The steps run from root to leaf, each with the index
// taken there. The leaf's index may equal its count; itemAt() then gives false, and stepForward()
// goes on to the next leaf.
MdxFile::Path MdxFile::lowerBound(int t, const QByteArray &key, std::uint32_t recno)
{
    const TagInfo &tag = m_tags[size_t(t)];
    const QByteArray k = padKey(key, tag.keyLength);
    Path p;
    p.generation = m_generation;
    std::uint32_t page = tag.root;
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
        // Key i is the highest below child i, so a key lower than the one sought rules that child
        // out. lo can end at n.count, the rightmost child, for which the node has no key.
        int lo = 0, hi = n.count;
        while (lo < hi) {
            const int mid = (lo + hi) / 2;
            const int d = keyOrder(tag, n.key(mid, tag.keyLength), k.constData());
            bool left = d > 0;
            // A run of equal keys can spread over several children, whose keys here are then the
            // same, and only record numbers tell them apart. With records 3 and 7 in this child
            // and 9 in the next, a search for 9 finds the maximum 7 and goes right; a search for 7
            // goes left.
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
    throw IndexMismatch{page};
}

// Copies the item, so that it outlasts later changes to the node. False when the path stands
// outside the items of its leaf, as one from lowerBound() may.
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

// Like itemAt() but without a copy: key points into the cached node, holds keyLength bytes with no
// closing NUL, and must not be used once that node has changed or the cache was cleared.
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

// Moves to the next item in key order by way of the parents, without links between leaves. From
// the last item of child 2 it drops the leaf's step, sets the parent to 3 and goes down to item 0
// of child 3. When nothing follows it returns false and leaves the path empty.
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
        // Both names refer into p.steps and are gone after the emplace_back or pop_back below, so
        // the child's page is copied out first.
        auto &[page, idx] = p.steps.back();
        Node &n = node(t, page);
        // An interior node has one child more than it has keys. An empty leaf has limit 0 and is
        // passed over by climbing again.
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

// The mirror of stepForward(): climbs while the index is before the first entry, then goes down by
// the rightmost children. It too leaves the path empty when it returns false.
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
                // An index past the end comes back to the last item. In an empty leaf this gives
                // -1, and the next round climbs.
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

// For a tag without items the path comes back empty, which itemAt() and the step methods answer
// with false.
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
    // One past the last entry, for stepBackward() to come back from: a leaf with 3 items starts at
    // 3 and lands on item 2, an interior root with 3 keys starts at 4 and lands on child 3.
    p.steps.emplace_back(m_tags[size_t(t)].root, root.leaf ? root.count : root.count + 1);
    if (!stepBackward(t, p))
        p.steps.clear();
    return p;
}

// Puts the item into its leaf and splits upwards when the leaf exceeds maxKeys. Without a split no
// parent needs a new key: lowerBound() leads below keys that are not lower than the new one, or
// along the right edge of the tree, for which no node holds a key. The tag's header waits for
// finishChange().
void MdxFile::insert(int t, const QByteArray &key, std::uint32_t recno)
{
    const TagInfo &tag = m_tags[size_t(t)];
    const int kl = tag.keyLength;
    Path p = lowerBound(t, key, recno);
    if constexpr (kCheckNodes)
        beforeChange(t, p);
    // The indexes in paths made earlier may be off by one from here on; their older generation
    // gives them away.
    ++m_generation;
    // The new item may become the last one below any node on the path, so what they remember no
    // longer holds.
    for (auto &s : p.steps)
        node(t, s.first).maxRec = 0;
    const auto [leafPage, idx] = p.steps.back();
    Node &leaf = node(t, leafPage);
    const QByteArray k = padKey(key, kl);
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
    // With 11 items a split in the middle leaves 5 and 6. When the new item is the last of the
    // whole tag it leaves 10 and 1.
    const int leftCount = rightmost ? leaf.count - 1 : leaf.count / 2;
    Q_ASSERT(leftCount >= 1 && leftCount < leaf.count);
    Node right;
    right.leaf = true;
    right.ordered = leaf.ordered;
    right.count = leaf.count - leftCount;
    right.keys = leaf.keys.mid(qsizetype(leftCount) * kl);
    right.ptr.assign(leaf.ptr.begin() + leftCount, leaf.ptr.end());
    leaf.keys.truncate(qsizetype(leftCount) * kl);
    leaf.ptr.resize(size_t(leftCount));
    leaf.count = leftCount;
    leaf.maxRec = 0;
    // Taken from the left half after the cut: it becomes the key that stands for this leaf in the
    // parent.
    const QByteArray leftMax(leaf.key(leftCount - 1, kl), kl);
    const std::uint32_t rp = allocate(t);
    // The new block first: until the parent names it nothing refers to it.
    writeNode(t, rp, right);
    writeNode(t, leafPage, leaf);
    // The level of the leaf's parent. For a leaf that is itself the root this is -1, which calls
    // for a new root.
    splitAndInsertChild(t, p, int(p.steps.size()) - 2, leafPage, leftMax, rp);
}

// Enters the right half of a split node into the parent at steps[level]. A parent that grows
// beyond maxKeys is split as well and passes its own halves one level up, so the recursion ends at
// a node with room or above the root.
void MdxFile::splitAndInsertChild(int t, Path &p, int level, std::uint32_t leftPage, const QByteArray &leftMax,
                                  std::uint32_t rightPage)
{
    TagInfo &tag = m_tags[size_t(t)];
    const int kl = tag.keyLength;
    // The node that was split was the root. Its halves become the two children of a new root with
    // leftMax as the only key. The file's tag header names the new root only after finishChange().
    if (level < 0) {
        Node root;
        root.leaf = false;
        root.ordered = true;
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
    // leftMax goes in at c and pushes the child's former key to c + 1, where it now stands for the
    // right half, whose pointer goes in at c + 1 too. If the child was the rightmost it had no
    // key, and the right half takes its place as rightmost.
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
    // Key h moves up and stays in neither half. With m = 11, a split in the middle has h = 5 and
    // leaves 5 keys on either side; on the right edge h = 9 leaves 9 keys on the left, and 1 key
    // with two children on the right.
    const int h = rightmost ? m - 2 : m / 2;
    Q_ASSERT(h >= 0 && h < m); // the right half may keep no key, only its child
    Node right;
    right.leaf = false;
    right.ordered = par.ordered;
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
    // Where the child is the rightmost of its parent, that parent holds no key for it and the next
    // one up is asked. On the right edge of the tree no ancestor holds one, and nothing is
    // written.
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

// Takes out the one item with this key and this record number, and throws IndexMismatch when the
// tag does not have it. Nodes that run low are not merged or refilled from their neighbours; a
// leaf leaves the tree only when it is empty.
void MdxFile::remove(int t, const QByteArray &key, std::uint32_t recno)
{
    TagInfo &tag = m_tags[size_t(t)];
    const int kl = tag.keyLength;
    const QByteArray k = padKey(key, kl);
    Path p = lowerBound(t, k, recno);
    IndexItem it;
    bool found = itemAt(t, p, it) && it.recno == recno && it.key == k;
    if (!found) {
        // Another writer may have kept equal keys out of record order.
        p = lowerBound(t, k, 0);
        // The search may end behind the last item of a leaf, while the equal keys begin in the
        // next one.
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
    if constexpr (kCheckNodes)
        beforeChange(t, p);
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
    // A root that is a leaf may stay empty: that is what a tag without items looks like.
    if (leaf.count > 0 || leafLevel == 0) {
        writeNode(t, leafPage, leaf);
        // With the count already lowered, equality means the leaf's last item went, so the key
        // that stands for this leaf further up has to be replaced.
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
        // The child has a key here, which goes with it. The node's highest key stays the same, so
        // nothing above needs changing.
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
                // The tag's last item is gone. The root keeps its block and is written as an empty
                // leaf, so the tag still has a root that can be read.
                Q_ASSERT(pp == tag.root);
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
        // With keys A, B and children 1, 2, 3, the loss of child 3 leaves key A and children 1, 2.
        // B is then written into the nearest ancestor that holds a key for this node.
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
    // The old root's block stays in the file, but no node or header refers to it once
    // finishChange() has written the new root.
    if (!root.leaf && root.count == 0) {
        tag.root = root.ptr[0];
        m_tagDirty[size_t(t)] = true;
    }
}

// Equal keys may follow one another. Their pointers must not fall, but only in a leaf, as those of
// an interior node are page numbers and have no order.
bool MdxFile::inOrder(const TagInfo &tag, const Node &n) const
{
    const int kl = tag.keyLength;
    for (int i = 1; i < n.count; ++i) {
        const int d = keyOrder(tag, n.key(i - 1, kl), n.key(i, kl));
        if (d > 0 || (d == 0 && n.leaf && n.ptr[size_t(i - 1)] > n.ptr[size_t(i)]))
            return false;
    }
    return true;
}

// What every node we write is, checked before its block is filled: its
// count within what a block holds, a pointer for each item (and the
// rightmost child), record numbers and children that exist, and keys as
// much in order as when they were read.
void MdxFile::checkNode(int t, std::uint32_t page, const Node &n) const
{
    const TagInfo &tag = m_tags[size_t(t)];
    // Measured by what the block holds and not by tag.maxKeys, since a node filled by another
    // writer may have more keys than that.
    Q_ASSERT(n.count >= 0 && n.count <= (n.leaf ? maxLeafKeysFor(tag.itemLength) : maxKeysFor(tag.itemLength)));
    Q_ASSERT(n.keys.size() == qsizetype(n.count) * tag.keyLength);
    Q_ASSERT(n.ptr.size() == size_t(n.count) + (n.leaf ? 0 : 1));
    // Empty leaves are taken out of their parent; only the root stays.
    Q_ASSERT(!n.leaf || n.count > 0 || page == tag.root);
    for (const std::uint32_t p : n.ptr) {
        Q_ASSERT(p != 0);
        // A child is written before the node that names it.
        Q_ASSERT(n.leaf || (p >= kFirstBlockPage && p != page && pageOffset(p) + kBlockBytes <= m_knownSize));
    }
    Q_ASSERT(!n.ordered || inOrder(tag, n));
}

// True when each node on the path keeps its keys within those its parents
// give it, as in every tree we write. Where one does not, a key carried up
// from it need not fit between its parent's.
bool MdxFile::pathWithinBounds(int t, const Path &p)
{
    const TagInfo &tag = m_tags[size_t(t)];
    const int kl = tag.keyLength;
    // The limits handed down from the levels above, null while a side is open. Each level replaces
    // them with its own keys next to the child where it has any.
    const char *lo = nullptr;
    const char *hi = nullptr;
    for (size_t i = 0; i + 1 < p.steps.size(); ++i) {
        const auto [page, c] = p.steps[i];
        const Node &par = node(t, page);
        if (c < 0 || c > par.count)
            return false;
        // A node met twice (a loop in a damaged tree) changes at a stale place.
        for (size_t j = i + 1; j < p.steps.size(); ++j)
            if (p.steps[j].first == page)
                return false;
        if (c > 0)
            lo = par.key(c - 1, kl);
        if (c < par.count)
            hi = par.key(c, kl);
        const Node &child = node(t, p.steps[i + 1].first);
        // No keys to compare, as in an interior node with only its rightmost child; the limits go
        // on to the next level.
        if (child.count == 0)
            continue;
        if (!child.ordered || (lo && keyOrder(tag, child.key(0, kl), lo) < 0)
            || (hi && keyOrder(tag, child.key(child.count - 1, kl), hi) > 0))
            return false;
    }
    return true;
}

// A tree another program damaged or ordered by other rules is changed as it
// is; only its leaves are then held to their order.
void MdxFile::beforeChange(int t, const Path &p)
{
    if (pathWithinBounds(t, p))
        return;
    // Clearing the flag turns off the order check in checkNode() for these nodes, and for the
    // right halves split from them, which copy it.
    for (const auto &s : p.steps) {
        Node &n = node(t, s.first);
        if (!n.leaf)
            n.ordered = false;
    }
}

// Page of the first or last leaf, found by taking the outermost child at each level. For a tag
// with a single leaf both are the root.
std::uint32_t MdxFile::edgeLeaf(int t, bool last)
{
    std::uint32_t page = m_tags[size_t(t)].root;
    for (int depth = 0; depth < kMaxDepth; ++depth) {
        Node &n = node(t, page);
        if (n.leaf)
            return page;
        page = last ? n.ptr[size_t(n.count)] : n.ptr[0];
    }
    throw IndexMismatch{page};
}

// Writes what insert() and remove() have left in memory: root, pages, counter, edge leaves and the
// has-keys flag of each changed tag, then the page total and date when blocks were added. Until it
// has run, the file may still name an old root, so it belongs before the point where others may
// read the index.
void MdxFile::finishChange()
{
    for (size_t i = 0; i < m_tags.size(); ++i) {
        if (!m_tagDirty[i])
            continue;
        TagInfo &tag = m_tags[i];
        // Goes up once per call, however many items changed. By it refresh() sees a change that
        // left root, pages and file size alone. It has 16 bits, so 65535 is followed by 0.
        tag.version = std::uint16_t(tag.version + 1);
        char *th = tag.head.data();
        put32(th + TagHeader::Root, tag.root);
        put32(th + TagHeader::Pages, tag.pages);
        put16(th + TagHeader::Counter, tag.version);
        const std::int64_t at = pageOffset(tag.headerPage);
        m_file.writeAt(at, th, TagHeader::HeadBytes);
        // The first and last leaf, which the header names too.
        const std::uint32_t first = edgeLeaf(int(i), false), last = edgeLeaf(int(i), true);
        if (first != tag.firstLeaf || last != tag.lastLeaf) {
            static_assert(TagHeader::LastLeaf == TagHeader::FirstLeaf + 4);
            char fl[8];
            put32(fl, first);
            put32(fl + 4, last);
            m_file.writeAt(at + TagHeader::FirstLeaf, fl, 8);
            tag.firstLeaf = first;
            tag.lastLeaf = last;
        }
        const bool hasKeys = node(int(i), tag.root).count > 0;
        if (hasKeys != tag.hasKeys) {
            const char b = hasKeys ? 1 : 0;
            m_file.writeAt(at + TagHeader::HasKeys, &b, 1);
            tag.hasKeys = hasKeys;
        }
        m_tagDirty[i] = false;
    }
    if (m_headerDirty) {
        char pages[4];
        put32(pages, m_totalPages);
        m_file.writeAt(FileHeader::Pages, pages, 4);
        char d[3];
        dbaseDate(d, QDate::currentDate(), YearForm::TwoDigits);
        m_file.writeAt(FileHeader::Changed, d, 3);
        m_headerDirty = false;
    }
    // Counts our own growth in, so that the next refresh() does not take it for a change from
    // outside.
    m_knownSize = m_file.size();
}

bool MdxFile::changeMarked() const
{
    char b = 0;
    m_file.readExact(FileHeader::ChangeMarker, &b, 1);
    return b != 0;
}

// rebuild() sets the mark before it overwrites nodes, and the header it writes last takes the mark
// away. A mark still found in the file thus tells of a change under way or broken off.
void MdxFile::markChange(bool on)
{
    const char b = on ? 1 : 0;
    m_file.writeAt(FileHeader::ChangeMarker, &b, 1);
}

// Gives an empty array when the file is too short for a stamp, where readExact() would throw.
QByteArray MdxFile::stamp() const
{
    QByteArray b(FileHeader::StampBytes, '\0');
    if (m_file.readAt(FileHeader::Stamp, b.data(), b.size()) != b.size())
        return {};
    return b;
}

void MdxFile::writeStamp(const QByteArray &stamp)
{
    Q_ASSERT(stamp.size() == FileHeader::StampBytes);
    m_file.writeAt(FileHeader::Stamp, stamp);
}

// Builds the whole index in memory and puts it in place of the file's contents. The items come as
// one list per tag, in the order of m_tags. Names, expressions, key lengths and language are
// carried over from the tags now loaded.
void MdxFile::rebuild(std::vector<std::vector<IndexItem>> items)
{
    std::vector<TagSpec> specs;
    std::vector<int> fields;
    for (const TagInfo &tag : m_tags) {
        specs.push_back({tag.name, tag.expression, tag.keyLength, tag.field});
        fields.push_back(tag.field);
    }
    char name[FileHeader::TableNameBytes];
    m_file.readExact(FileHeader::TableName, name, sizeof name);
    int nl = 0;
    while (nl < FileHeader::TableNameBytes && name[nl] != '\0')
        ++nl;
    const std::uint8_t lang = m_language;
    const QByteArray bytes = build(QByteArray(name, nl), lang, specs, std::move(items), QDate::currentDate());
    // Marked while the old header still stands; the new header, written
    // last, carries no mark.
    markChange(true);
    // The order matters: nodes first, then the cut that drops old blocks past the new end, and the
    // header last. A stop in between leaves the old header with its mark set.
    m_file.writeAt(kHeaderBytes, bytes.constData() + kHeaderBytes, bytes.size() - kHeaderBytes);
    m_file.truncate(bytes.size());
    m_file.writeAt(0, bytes.constData(), kHeaderBytes);
    const Collation &coll = *m_collation;
    reload();
    // The new tags stand in the order of specs, so their field numbers can be put back by
    // position.
    setCollation(coll, Collation::knows(lang));
    for (size_t t = 0; t < m_tags.size() && t < fields.size(); ++t)
        m_tags[t].field = fields[t];
}

// Walks each tag from first to last and holds it against the table: record numbers from 1 to
// recordCount, none twice, and none missing unless the tag has a filter. Character keys must also
// not fall where the collation is known. An IndexMismatch or Error on the way counts as false.
bool MdxFile::verify(std::uint32_t recordCount)
{
    try {
        refresh();
        for (int t = 0; t < tagCount(); ++t) {
            const TagInfo &tag = m_tags[size_t(t)];
            // One place more than there are records, so a record number is its own index and place
            // 0 stays unused.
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

// Lays out a complete index file in memory: file header, one block for each tag's header, then the
// nodes tag by tag. Each tree is made from the bottom up out of sorted items, so nothing has to be
// split. Each tag becomes an ascending character tag. A tag without a list of items gets an empty
// one.
QByteArray MdxFile::build(const QByteArray &baseName, std::uint8_t language, const std::vector<TagSpec> &tags,
                          std::vector<std::vector<IndexItem>> items, const QDate &date)
{
    const Collation &coll = Collation::forLanguageDriver(language);
    const int ntags = int(tags.size());
    items.resize(size_t(ntags));
    char made[3];
    dbaseDate(made, date, YearForm::TwoDigits);
    QByteArray out(kHeaderBytes, '\0');
    char *h = out.data();
    h[FileHeader::Version] = kVersion;
    std::memcpy(h + FileHeader::Made, made, 3);
    std::memcpy(h + FileHeader::TableName, baseName.constData(),
                size_t(std::min<qsizetype>(baseName.size(), FileHeader::TableNameBytes)));
    put16(h + FileHeader::PagesPerBlock, kPagesPerBlock);
    put16(h + FileHeader::BlockBytes, kBlockBytes);
    h[FileHeader::Production] = 1;
    h[FileHeader::TagSlots] = kTagSlots;
    h[FileHeader::TagEntryBytes] = TagEntry::Bytes;
    put16(h + FileHeader::TagsInUse, std::uint16_t(ntags));
    h[FileHeader::Language] = char(language);
    std::memcpy(h + FileHeader::Changed, made, 3);
    h[FileHeader::AlwaysOne] = 1;

    // Tag headers follow the file header, then every tag's nodes.
    std::vector<std::uint32_t> headerPage(static_cast<size_t>(ntags));
    for (int t = 0; t < ntags; ++t)
        headerPage[size_t(t)] = kFirstBlockPage + std::uint32_t(kPagesPerBlock * t);
    std::uint32_t nextPage = kFirstBlockPage + std::uint32_t(kPagesPerBlock * ntags);
    auto grow = [&out](std::uint32_t pages) {
        // resize() would leave the new bytes undefined
        out.append(QByteArray(pageOffset(pages) - out.size(), '\0'));
    };
    grow(nextPage);

    for (int t = 0; t < ntags; ++t) {
        const TagSpec &spec = tags[size_t(t)];
        const int kl = spec.keyLength;
        const int item = itemLengthFor(kl);
        const int maxKeys = maxKeysFor(item);
        auto &list = items[size_t(t)];
        // Equal keys are put in record order, which lowerBound() relies on when it looks for one
        // record among them.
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
        // Growing may move the buffer, so a pointer into out has to be taken after this call and
        // not kept across the next one.
        auto newBlock = [&]() {
            const std::uint32_t page = nextPage;
            nextPage += kPagesPerBlock;
            nodePages += kPagesPerBlock;
            grow(nextPage);
            return page;
        };
        size_t i = 0;
        // Runs at least once, so a tag without items still gets one empty leaf as its root. With
        // 25 items and maxKeys 10 the leaves hold 10, 10 and 5.
        do {
            const std::uint32_t page = newBlock();
            char *b = out.data() + pageOffset(page);
            const size_t n = std::min(list.size() - i, size_t(maxKeys));
            put32(b + NodeBlock::Count, std::uint32_t(n));
            for (size_t j = 0; j < n; ++j) {
                char *e = itemIn(b, int(j), item);
                put32(e, list[i + j].recno);
                const QByteArray k = padKey(list[i + j].key, kl);
                std::memcpy(e + NodeBlock::PointerBytes, k.constData(), size_t(kl));
            }
            level.push_back({page, n ? padKey(list[i + n - 1].key, kl) : QByteArray()});
            i += n;
        } while (i < list.size());
        const std::uint32_t firstLeaf = level.front().page;
        const std::uint32_t lastLeaf = level.back().page;
        while (level.size() > 1) {
            std::vector<Child> up;
            for (size_t s = 0; s < level.size();) {
                // A node takes one child more than keys. With maxKeys 10, 12 leaves are shared out
                // as 11 and 1; the second node then has count 0 and only a rightmost child, which
                // still marks it as interior.
                const size_t n = std::min(level.size() - s, size_t(maxKeys) + 1);
                const std::uint32_t page = newBlock();
                char *b = out.data() + pageOffset(page);
                put32(b + NodeBlock::Count, std::uint32_t(n - 1));
                // n children, n - 1 keys: the last child is the rightmost.
                for (size_t j = 0; j < n; ++j) {
                    char *e = itemIn(b, int(j), item);
                    put32(e, level[s + j].page);
                    if (j + 1 < n)
                        std::memcpy(e + NodeBlock::PointerBytes, level[s + j].max.constData(), size_t(kl));
                }
                // The highest key of the last child is not stored in this node, so it is handed up
                // for the level above to store.
                up.push_back({page, level[s + n - 1].max});
                s += n;
            }
            level = std::move(up);
        }
        const std::uint32_t root = level.front().page;

        char *th = out.data() + pageOffset(headerPage[size_t(t)]);
        put32(th + TagHeader::Root, root);
        put32(th + TagHeader::Pages, nodePages);
        th[TagHeader::KeyFormat] = char(TagHeader::FormatPlain);
        th[TagHeader::KeyType] = 'C';
        th[TagHeader::Language] = char(language);
        put16(th + TagHeader::KeyLength, std::uint16_t(kl));
        put16(th + TagHeader::MaxKeys, std::uint16_t(maxKeys));
        put16(th + TagHeader::ItemLength, std::uint16_t(item));
        // One byte short of the field, so that a closing NUL remains for readTags() to stop at.
        std::memcpy(th + TagHeader::Expression, spec.expression.constData(),
                    size_t(std::min<qsizetype>(spec.expression.size(), TagHeader::ExpressionBytes - 1)));
        th[TagHeader::HasKeys] = list.empty() ? 0 : 1;
        put32(th + TagHeader::FirstLeaf, firstLeaf);
        put32(th + TagHeader::LastLeaf, lastLeaf);
        std::memcpy(th + TagHeader::Made, made, 3);
        th[TagHeader::SingleField] = 1;

        char *e = out.data() + FileHeader::TagTable + t * TagEntry::Bytes;
        put32(e + TagEntry::HeaderPage, headerPage[size_t(t)]);
        std::memcpy(e + TagEntry::Name, spec.name.constData(),
                    size_t(std::min<qsizetype>(spec.name.size(), TagEntry::NameBytes - 1)));
        e[TagEntry::Format] = TagEntry::FormatValue;
        e[TagEntry::Magic] = TagEntry::MagicValue;
        e[TagEntry::KeyType] = 'C';
    }
    // The tag names as a binary search tree, by tag number from 1.
    for (int t = 1; t < ntags; ++t) {
        // Starts at the first tag and goes left or right by name until a slot is 0, which means no
        // child. With GRUPPE as tag 1 and NAME as tag 2, NAME is not less, so GRUPPE's right slot
        // gets 2 and NAME's parent 1.
        int at = 0;
        for (;;) {
            char *e = out.data() + FileHeader::TagTable + at * TagEntry::Bytes;
            const bool less = tags[size_t(t)].name < tags[size_t(at)].name;
            const int slot = less ? TagEntry::Left : TagEntry::Right;
            if (e[slot] == 0) {
                e[slot] = char(t + 1);
                out.data()[FileHeader::TagTable + t * TagEntry::Bytes + TagEntry::Parent] = char(at + 1);
                break;
            }
            at = static_cast<unsigned char>(e[slot]) - 1;
        }
    }
    // The page after the last node, which is also the total: readTags() takes it as m_totalPages,
    // and allocate() goes on from there.
    put32(out.data() + FileHeader::Pages, nextPage);
    return out;
}

} // namespace venalto::dbase
