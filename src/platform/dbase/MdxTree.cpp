// The tree operations of the index: the node cache, walks, insert and
// remove with their splits and checks.
#include "platform/dbase/MdxFile.h"

#include "platform/Error.h"
#include "platform/dbase/IndexSignals.h"
#include "platform/dbase/MdxLayout.h"

#include <QtGlobal>

#include <QDate>
#include <algorithm>
#include <cstring>

namespace venalto::dbase {
using namespace mdx;

// Looks for the node in three places: the one last returned, the cache, then the file. The cache
// owns each node through a pointer, so a reference handed out here survives later loads that make
// the map grow. Damaged blocks throw IndexMismatch before they get into the cache.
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
    // Must stand before the read: in cache-only mode a miss ends the move instead of mixing newer
    // blocks from the file with older cached ones.
    if (m_cacheOnly)
        throw NotCached{};
    const TagInfo &tag = m_tags[size_t(t)];
    char b[kBlockBytes];
    if (page < kFirstBlockPage || m_file.readAt(pageOffset(page), b, kBlockBytes) != kBlockBytes)
        throw IndexMismatch{page};
    auto n = std::make_unique<Node>();
    const std::uint32_t count = le32(b + NodeBlock::Count);
    const int item = tag.itemLength;
    // Compared unsigned and before any item is touched, so a huge count can't turn negative or
    // lead past the block. With 16-byte items the limit is 1016 / 16 = 63.
    if (count > std::uint32_t(maxLeafKeysFor(item)))
        throw IndexMismatch{page};
    n->count = int(count);
    const int after = NodeBlock::Items + n->count * item;
    // A full leaf may leave no room for the trailing pointer. With 8-byte items, 127 of them end
    // at byte 1024, so nothing is read and the node counts as a leaf; 126 end at 1016 and the four
    // bytes there decide.
    const std::uint32_t right = after <= kBlockBytes - NodeBlock::PointerBytes ? le32(b + after) : 0;
    n->leaf = right == 0;
    // In memory the keys lie packed without pointers or padding, so key i begins at i * keyLength,
    // not at a multiple of the item length.
    n->keys.resize(qsizetype(n->count) * tag.keyLength);
    n->ptr.reserve(size_t(n->count) + 1);
    for (int i = 0; i < n->count; ++i) {
        const char *e = itemIn(b, i, item);
        const std::uint32_t p = le32(e);
        if (p == 0)
            throw IndexMismatch{page};
        n->ptr.push_back(p);
        std::memcpy(n->keys.data() + qsizetype(i) * tag.keyLength, e + NodeBlock::PointerBytes, size_t(tag.keyLength));
    }
    if (!n->leaf) {
        n->ptr.push_back(right);
        // A child has to be a whole block behind the file header and not the node itself. Longer
        // loops pass here and are stopped by the depth and step limits of the walks.
        for (std::uint32_t p : n->ptr)
            if (p < kFirstBlockPage || p == page || pageOffset(p) + kBlockBytes > m_knownSize)
                throw IndexMismatch{page};
    }
    if constexpr (kCheckNodes)
        n->ordered = inOrder(tag, *n);
    Node &ref = *n;
    m_cache.emplace(k, std::move(n));
    return ref;
}

// Fills a block from the node, writes it and sees that the cache holds the same content. The node
// must already be within its limits: insert() lets one grow too large in memory and splits it
// before coming here.
void MdxFile::writeNode(int t, std::uint32_t page, Node &n)
{
    if constexpr (kCheckNodes)
        checkNode(t, page, n);
    const TagInfo &tag = m_tags[size_t(t)];
    char b[kBlockBytes];
    // The zeros matter: the four bytes after a leaf's last item must read as 0, or node() would
    // take the leaf for an interior node.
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
    // Raised at once, because allocate() places the next block behind this size and node()
    // measures child pages against it.
    m_knownSize = std::max(m_knownSize, pageOffset(page) + kBlockBytes);
    const std::uint64_t k = cacheKey(t, page);
    // Storing a copy below may destroy the node this pointer refers to, so it is dropped first.
    m_lastNode = nullptr;
    auto it = m_cache.find(k);
    // A node changed in place is the cached one and needs nothing more. A local one, such as the
    // right half of a split or a new root, is copied in, since the caller's object goes away.
    if (it == m_cache.end() || it->second.get() != &n) {
        auto copy = std::make_unique<Node>(n);
        m_cache[k] = std::move(copy);
    }
}

// Hands out a block at the end of the file; nothing is written yet. The start is the larger of the
// page count and the real size, rounded up to an even page: with 20 pages counted and 10700 bytes
// present, the size gives 21, so the block is page 22 and the total becomes 24.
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

// Follows the rightmost children down to the last item and remembers its record number in each
// node passed. insert() and remove() set it back to 0 along their path, since their change may
// alter it.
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
        int lo = 0, hi = n.count;
        while (lo < hi) {
            const int mid = (lo + hi) / 2;
            const int d = keyOrder(tag, n.key(mid, tag.keyLength), k.constData());
            bool left = d > 0;
            // Separators carry no record number, so among equal keys the last record below each
            // child decides. With separators A, A, B whose first two children end at records 5 and
            // 9, a search for (A, 7) takes the second child. Record 0 means the first of the equal
            // keys and needs no lookup.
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

bool MdxFile::itemRef(int t, const Path &p, const char **key, std::uint32_t *recno)
{
    if (!p.valid())
        return false;
    const auto [page, idx] = p.steps.back();
    Node &n = node(t, page);
    // A path may rightly stand before the first or after the last item of its leaf; there is just
    // no item to give.
    if (idx < 0 || idx >= n.count)
        return false;
    *key = n.key(idx, m_tags[size_t(t)].keyLength);
    *recno = n.ptr[size_t(idx)];
    return true;
}

bool MdxFile::itemAt(int t, Path &p, IndexItem &out)
{
    const char *key = nullptr;
    if (!itemRef(t, p, &key, &out.recno))
        return false;
    // Copies the bytes, so the item stays usable after the cached node changes.
    out.key = QByteArray(key, m_tags[size_t(t)].keyLength);
    return true;
}

// Moves to the next item, across leaves where needed. A path at a leaf's end, as lowerBound() may
// return, lands on the first item of the next leaf without skipping one. At the end of the tag the
// path is left empty and so invalid.
bool MdxFile::stepForward(int t, Path &p)
{
    if (!p.valid())
        return false;
    p.steps.back().second += 1;
    // Climb while past the end, then go down the leftmost way.
    int guard = 0;
    for (;;) {
        if (++guard > kMaxSteps)
            throw IndexMismatch{};
        auto &[page, idx] = p.steps.back();
        Node &n = node(t, page);
        // An interior node has one more child than keys: with 2 keys the indexes 0, 1 and 2 are
        // all ways down.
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
        // This node is used up: drop it and go on with its parent's next child. An empty leaf
        // leaves by the same way.
        p.steps.pop_back();
        if (p.steps.empty())
            return false;
        p.steps.back().second += 1;
    }
}

// The mirror of stepForward(): climbs while before the start, then goes down the rightmost way.
// Running off the front empties the path.
bool MdxFile::stepBackward(int t, Path &p)
{
    if (!p.valid())
        return false;
    p.steps.back().second -= 1;
    int guard = 0;
    for (;;) {
        if (++guard > kMaxSteps)
            throw IndexMismatch{};
        auto &[page, idx] = p.steps.back();
        Node &n = node(t, page);
        if (idx >= 0) {
            if (n.leaf) {
                // An index past the end is pulled back to the last item. In an empty leaf that
                // gives -1, and the next turn climbs.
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
            // Enters at the far end: the last item of a leaf, or the rightmost child, whose index
            // is the key count.
            p.steps.emplace_back(child, c.leaf ? c.count - 1 : c.count);
            continue;
        }
        p.steps.pop_back();
        if (p.steps.empty())
            return false;
        p.steps.back().second -= 1;
    }
}

// A tag without items gives a path without steps, which valid() reports as false.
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
    // One place past the last item or child, so the single step back lands on it.
    p.steps.emplace_back(m_tags[size_t(t)].root, root.leaf ? root.count : root.count + 1);
    if (!stepBackward(t, p))
        p.steps.clear();
    return p;
}

// Puts the item at its lower bound and splits upwards when the leaf gets too full. No separator
// needs raising: an item above the separator of one child goes to the next child, and the
// rightmost child has none.
void MdxFile::insert(int t, const QByteArray &key, std::uint32_t recno)
{
    const TagInfo &tag = m_tags[size_t(t)];
    const int kl = tag.keyLength;
    Path p = lowerBound(t, key, recno);
    if constexpr (kCheckNodes)
        beforeChange(t, p);
    // Paths made before this carry the old number and can be told from new ones.
    ++m_generation;
    // Has to follow lowerBound(), which fills these values in; the new item may become the last
    // one below any node on the path.
    for (auto &s : p.steps)
        node(t, s.first).maxRec = 0;
    const auto [leafPage, idx] = p.steps.back();
    Node &leaf = node(t, leafPage);
    const QByteArray k = padKey(key, kl);
    leaf.keys.insert(qsizetype(idx) * kl, k);
    leaf.ptr.insert(leaf.ptr.begin() + idx, recno);
    ++leaf.count;
    m_tagDirty[size_t(t)] = true;
    // Until this check the cached leaf may hold more than fits a block, so it is written only here
    // or after the split.
    if (leaf.count <= tag.maxKeys) {
        writeNode(t, leafPage, leaf);
        return;
    }
    // Appending in key order fills nodes instead of leaving them half empty.
    bool rightmost = idx == leaf.count - 1;
    // The item is the last of the whole tag only if each ancestor was also left through its
    // rightmost child.
    for (size_t i = 0; rightmost && i + 1 < p.steps.size(); ++i)
        rightmost = p.steps[i].second == node(t, p.steps[i].first).count;
    // With maxKeys 63 the leaf now has 64 items. An append keeps 63 and starts a new leaf with 1;
    // any other insert parts them 32 and 32.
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
    const QByteArray leftMax(leaf.key(leftCount - 1, kl), kl);
    const std::uint32_t rp = allocate(t);
    // The new block first: until the parent names it nothing refers to it.
    writeNode(t, rp, right);
    writeNode(t, leafPage, leaf);
    // The level of the leaf's parent; it is -1 when the leaf was the root.
    splitAndInsertChild(t, p, int(p.steps.size()) - 2, leafPage, leftMax, rp);
}

// Enters a split child into its parent, and splits that in turn if needed. The child at index c
// keeps its place with leftMax as its new key, while its old key moves on to the right half. Keys
// F, M with children a, b, d, where b splits at J into b and c, become F, J, M with a, b, c, d.
void MdxFile::splitAndInsertChild(int t, Path &p, int level, std::uint32_t leftPage, const QByteArray &leftMax,
                                  std::uint32_t rightPage)
{
    TagInfo &tag = m_tags[size_t(t)];
    const int kl = tag.keyLength;
    // The root itself was split, so the tree grows by one level. The tag names the new root only
    // once its block is written.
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
    par.keys.insert(qsizetype(c) * kl, leftMax);
    par.ptr.insert(par.ptr.begin() + c + 1, rightPage);
    ++par.count;
    par.maxRec = 0;
    if (par.count <= tag.maxKeys) {
        writeNode(t, pp, par);
        return;
    }
    const int m = par.count;
    // The count already includes the new key, so c + 1 == m says that the split child was the
    // rightmost. Ancestors further up are still unchanged and compare with their plain count.
    bool rightmost = c + 1 == m;
    for (int i = 0; rightmost && i < level; ++i)
        rightmost = p.steps[size_t(i)].second == node(t, p.steps[size_t(i)].first).count;
    // Key h goes up and stays in neither half. With 64 keys an ordinary split takes h = 32,
    // leaving 32 keys and 31; an append takes h = 62, leaving 62 and 1.
    const int h = rightmost ? m - 2 : m / 2;
    Q_ASSERT(h >= 0 && h < m); // the right half may keep no key, only its child
    Node right;
    right.leaf = false;
    right.ordered = par.ordered;
    right.count = m - h - 1;
    right.keys = par.keys.mid(qsizetype(h + 1) * kl);
    right.ptr.assign(par.ptr.begin() + h + 1, par.ptr.end());
    // Taken before the truncation below. The child it belonged to becomes the rightmost of the
    // left half, where it needs no key.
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
    // A level entered through its rightmost child has no key for this branch, so the search goes
    // up. If all levels are like that, the leaf is the last of the tag and no separator changes.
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

// Takes out one item and keeps the separators exact. Leaves are not merged when they get small; a
// leaf leaves the tree only when empty, and its block stays in the file unused.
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
        // The lower bound may lie past the end of a leaf while the equal keys begin in the next
        // one.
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
    // No node has been changed up to here, so the throw leaves the tree as it was.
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
    if (leaf.count > 0 || leafLevel == 0) {
        writeNode(t, leafPage, leaf);
        // The count is already lowered, so equality means the last item went: of 5 items, removing
        // index 4 leaves 4. The leaf's highest key is then a lower one, and its separator must
        // follow.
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
        // The child has a key of its own, and both go together. Keys F, J, M with children a, b,
        // c, d lose J and b; the node's highest key stays the same, so nothing changes further up.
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
                Q_ASSERT(pp == tag.root);
                // The root's page is kept and turned into an empty leaf, so the tag header still
                // names a valid node. Its count is already 0.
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
        // Keys F, J with children a, b, c become F with a, b. J is no longer needed here, but an
        // ancestor may need it as the new highest key of this branch.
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
    // With no keys the only child is at index 0. The new root reaches the file when finishChange()
    // writes the tag header.
    if (!root.leaf && root.count == 0) {
        tag.root = root.ptr[0];
        m_tagDirty[size_t(t)] = true;
    }
}

bool MdxFile::inOrder(const TagInfo &tag, const Node &n) const
{
    const int kl = tag.keyLength;
    for (int i = 1; i < n.count; ++i) {
        const int d = keyOrder(tag, n.key(i - 1, kl), n.key(i, kl));
        // Equal keys are compared by record number only in a leaf; in an interior node the
        // pointers are pages and tell nothing about order.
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
    // A leaf may hold one more where the child pointer would have been: with 4-byte keys an item
    // takes 8 bytes, which allows 127 in a leaf and 126 in an interior node.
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
    // The bounds carry over from level to level. Under root keys F and M the middle child lies in
    // F to M; going on through its first child, with key H, leaves F as the lower bound and makes
    // H the upper.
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
        if (child.count == 0)
            continue;
        // A key equal to a bound is accepted, since equal keys can reach over several nodes.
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
    for (const auto &s : p.steps) {
        Node &n = node(t, s.first);
        // With the mark off, checkNode() no longer asserts the order of this node's separators,
        // which a key carried up from below could break.
        if (!n.leaf)
            n.ordered = false;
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
    throw IndexMismatch{page};
}

// Writes what the changes so far left only in memory: each changed tag's header, then the page
// count and date. Nodes are in the file by now, so the headers name blocks that exist.
void MdxFile::finishChange()
{
    for (size_t i = 0; i < m_tags.size(); ++i) {
        if (!m_tagDirty[i])
            continue;
        TagInfo &tag = m_tags[i];
        // Wraps from 65535 to 0; a reader can look for a difference, not for a higher number.
        tag.version = std::uint16_t(tag.version + 1);
        // Changed in place, so the remembered head stays equal to the bytes in the file; the
        // fields not set here are written back as last seen.
        char *th = tag.head.data();
        put32(th + TagHeader::Root, tag.root);
        put32(th + TagHeader::Pages, tag.pages);
        put16(th + TagHeader::Counter, tag.version);
        const std::int64_t at = pageOffset(tag.headerPage);
        m_file.writeAt(at, th, TagHeader::HeadBytes);
        // The first and last leaf, which the header names too.
        const std::uint32_t first = edgeLeaf(int(i), false), last = edgeLeaf(int(i), true);
        // The two page numbers lie side by side at 248 and 252, so one write of 8 bytes covers
        // both.
        if (first != tag.firstLeaf || last != tag.lastLeaf) {
            constexpr int kLeafBytes = TagHeader::LastLeaf - TagHeader::FirstLeaf;
            static_assert(kLeafBytes == NodeBlock::PointerBytes);
            char fl[2 * kLeafBytes];
            put32(fl, first);
            put32(fl + kLeafBytes, last);
            m_file.writeAt(at + TagHeader::FirstLeaf, fl, sizeof fl);
            tag.firstLeaf = first;
            tag.lastLeaf = last;
        }
        const bool hasKeys = node(int(i), tag.root).count > 0;
        if (hasKeys != tag.hasKeys) {
            const char b = hasKeys ? 1 : 0;
            m_file.writeAt(at + TagHeader::HasKeys, &b, 1);
            tag.hasKeys = hasKeys;
        }
        // Cleared last: after an exception above, the tag still counts as changed.
        m_tagDirty[i] = false;
    }
    // allocate() sets this flag, as the page count has to cover the blocks it handed out.
    if (m_headerDirty) {
        char pages[4];
        put32(pages, m_totalPages);
        m_file.writeAt(FileHeader::Pages, pages, 4);
        char d[3];
        dbaseDate(d, QDate::currentDate(), YearForm::TwoDigits);
        m_file.writeAt(FileHeader::Changed, d, 3);
        m_headerDirty = false;
    }
    m_knownSize = m_file.size();
}

} // namespace venalto::dbase
