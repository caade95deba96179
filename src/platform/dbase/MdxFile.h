#pragma once
// The production index: a file header with the tag table, one header block
// per tag and B-tree nodes. The file is counted in pages; a tag header and
// a node each fill a block of two pages. Every integer is little-endian.
//
// File header, pages 0 to 3:
//   offset  size  meaning
//        0     1  version, 2
//        1     3  date made, see dbaseDate()
//        4    16  table name without extension, NUL-padded
//       20     2  pages per block, 2
//       22     2  bytes per block, 1024
//       24     1  1: the production index of its table
//       25     1  tag slots, 48
//       26     1  bytes per tag-table entry, 32
//       28     2  tags in use, 47 at most
//       30     1  reserved; our marker of an unfinished change
//       31     1  language driver, as in the table file
//       32     4  pages in the file
//       36     4  first free page, 0 for none (we free none)
//       44     3  date of the last change, see dbaseDate()
//       64    72  reserved; the table's clean-close stamp
//      529     1  1, as every writer has it
//      544  32*47 the tag table
//
// Tag-table entry, 32 bytes from offset 544, one a tag:
//   offset  size  meaning
//        0     4  page of the tag header
//        4    11  tag name, upper case, NUL-padded
//       15     1  0x10
//       16     3  left, right and parent tag (number from 1, 0 none): the
//                 names as a binary search tree
//       19     1  0x02
//       20     1  key type C, N or D
//
// Tag header, one block at its page:
//   offset  size  meaning
//        0     4  page of the root node
//        4     4  pages the tag's nodes take
//        8     1  key format: 0x10, +0x08 descending, +0x40 unique
//        9     1  key type C, N or D
//       11     1  language driver
//       12     2  key length
//       14     2  keys a node holds at most
//       18     2  item length: key length + 4, rounded up to a multiple of 4
//       20     2  change counter, raised by every writer
//       23     1  unique
//       24   220  key expression (a field name), NUL-terminated
//      245     1  1: the tag has a FOR clause
//      246     1  1: the tag has keys
//      248     4  page of the first leaf
//      252     4  page of the last leaf
//      257     3  date made, see dbaseDate()
//      480     1  1: the key is one whole field
//
// Node, one block:
//   offset  size  meaning
//        0     4  number of keys, n
//        4     4  0
//        8  n*item  items: 4 bytes record number (leaf) or child page
//                 (interior node), then the key, blank-padded
//   8+n*item   4  0 in a leaf; in an interior node its rightmost child
// An interior node has n keys and n + 1 children; each key is the highest
// key below the child before it. Keys that are equal stay in record-number
// order.
#include "platform/dbase/BinaryFile.h"
#include "platform/dbase/Collation.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

class QDate;

namespace venalto::dbase {

namespace mdx {
constexpr int kPageBytes = 512;
constexpr int kPagesPerBlock = 2;
constexpr int kBlockBytes = kPageBytes * kPagesPerBlock;
constexpr int kHeaderPages = 4;
constexpr int kHeaderBytes = kHeaderPages * kPageBytes;
constexpr int kTagSlots = 48;
constexpr int kMaxTags = kTagSlots - 1;

// Where a page begins in the file.
inline std::int64_t pageOffset(std::uint32_t page)
{
    return std::int64_t(page) * kPageBytes;
}

// Offsets within the file header, a tag-table entry, a tag header and a node.
struct FileHeader {
    static constexpr int Version = 0, Made = 1, TableName = 4, TableNameBytes = 16, PagesPerBlock = 20, BlockBytes = 22,
                         Production = 24, TagSlots = 25, TagEntryBytes = 26, TagsInUse = 28, ChangeMarker = 30,
                         Language = 31, Pages = 32, Changed = 44, Stamp = 64, StampBytes = 72, AlwaysOne = 529,
                         TagTable = 544;
};
struct TagEntry {
    static constexpr int HeaderPage = 0, Name = 4, NameBytes = 11, Format = 15, Left = 16, Right = 17, Parent = 18,
                         Magic = 19, KeyType = 20, Bytes = 32;
    static constexpr char FormatValue = 0x10, MagicValue = 0x02;
};
struct TagHeader {
    static constexpr int Root = 0, Pages = 4, KeyFormat = 8, KeyType = 9, Language = 11, KeyLength = 12, MaxKeys = 14,
                         ItemLength = 18, Counter = 20, Unique = 23, Expression = 24, ExpressionBytes = 220,
                         Filter = 245, HasKeys = 246, FirstLeaf = 248, LastLeaf = 252, Made = 257, SingleField = 480;
    // Root, size and counter: every change of a node shows in these.
    static constexpr int HeadBytes = 24;
    static constexpr std::uint8_t FormatPlain = 0x10, FormatDescending = 0x08, FormatUnique = 0x40;
};
struct NodeBlock {
    static constexpr int Count = 0, Items = 8, PointerBytes = 4;
};
} // namespace mdx

// A key as a tag stores it: cut or blank-padded to the key length.
inline QByteArray padKey(const QByteArray &key, int length)
{
    if (key.size() == length)
        return key;
    QByteArray k = key.left(length);
    k.append(QByteArray(length - k.size(), ' '));
    return k;
}

struct TagInfo {
    QByteArray name;       // upper case
    QByteArray expression; // as stored
    std::uint32_t headerPage = 0;
    std::uint32_t root = 0;
    std::uint32_t pages = 0; // tag size in pages
    std::uint16_t version = 0;
    char keyType = 'C';
    std::uint8_t keyFormat = mdx::TagHeader::FormatPlain;
    int keyLength = 0;
    int itemLength = 0;
    int maxKeys = 0;
    bool descending = false;
    bool unique = false;
    bool hasFilter = false;
    int field = -1;  // index of the table field that is the whole key, or -1
    QByteArray head; // the first 24 bytes of its header block, as last seen
    bool hasKeys = false;
    std::uint32_t firstLeaf = 0, lastLeaf = 0; // as the header names them
};

struct IndexItem {
    QByteArray key;
    std::uint32_t recno = 0;
};

// What a new index file holds: the tags and, for a rebuild, their items.
struct TagSpec {
    QByteArray name;
    QByteArray expression;
    int keyLength = 0;
    int field = -1;
};

class MdxFile {
public:
    MdxFile();
    ~MdxFile();

    void open(const QString &path, bool writable);
    void close();
    bool isOpen() const { return m_file.isOpen(); }
    BinaryFile &file() { return m_file; }
    const QString &path() const { return m_file.path(); }

    std::uint8_t languageDriver() const { return m_language; }
    const Collation &collation() const { return *m_collation; }
    void setCollation(const Collation &c, bool known = true)
    {
        m_collation = &c;
        m_collationKnown = known;
    }
    int tagCount() const { return int(m_tags.size()); }
    const TagInfo &tag(int t) const { return m_tags[size_t(t)]; }
    TagInfo &tag(int t) { return m_tags[size_t(t)]; }
    int tagIndex(const QByteArray &upperName) const;

    // Re-reads the tag headers; drops every cached node when another writer
    // changed the file. Returns true when something changed.
    bool refresh();
    // The same, looking only at one tag's header and the file size: enough
    // before moving in that tag, since every change of a node shows there.
    bool refresh(int t);
    // Reads the headers again and forgets every cached node.
    void reload();
    std::uint64_t generation() const { return m_generation; }

    // A position in a tag's order: the path from the root to a leaf item.
    struct Path {
        std::vector<std::pair<std::uint32_t, int>> steps; // page, index
        std::uint64_t generation = ~0ull;
        bool valid() const { return !steps.empty(); }
    };
    // First item at or after (key, recno); the path may point past a leaf's
    // last item, then step() moves on.
    Path lowerBound(int t, const QByteArray &key, std::uint32_t recno);
    Path firstPath(int t);
    Path lastPath(int t);
    bool itemAt(int t, Path &p, IndexItem &out); // false at the end
    // The item without a copy: key points into the cached node.
    bool itemRef(int t, const Path &p, const char **key, std::uint32_t *recno);
    // While on, a node that would have to be read from the file throws
    // NotCached: moves see the index as it was when last checked.
    void setCacheOnly(bool on) { m_cacheOnly = on; }
    bool stepForward(int t, Path &p);
    bool stepBackward(int t, Path &p);

    int compareKeys(int t, const QByteArray &a, const QByteArray &b) const;

    // Changes; the caller holds the index lock. Throw IndexMismatch when
    // the item to remove is not there.
    void insert(int t, const QByteArray &key, std::uint32_t recno);
    void remove(int t, const QByteArray &key, std::uint32_t recno);
    void finishChange(); // writes the changed tag headers and file header

    // The marker of an unfinished change: set before a post touches the
    // files, cleared after, found set by the next opener when a writer died.
    bool changeMarked() const;
    void markChange(bool on);

    // Checks every tag against a table of recordCount records: order,
    // record numbers in range and each exactly once.
    bool verify(std::uint32_t recordCount);

    // The table's clean-close stamp in the reserved bytes of the file
    // header; empty when the file is too short to hold one.
    QByteArray stamp() const;
    void writeStamp(const QByteArray &stamp);

    // Writes the index anew with the same tags and these items, one list a
    // tag (sorted here); the caller holds the index lock. Marked as an
    // unfinished change until the new file header, written last, clears it.
    void rebuild(std::vector<std::vector<IndexItem>> items);

    // A complete index file with these tags and items (sorted here).
    static QByteArray build(const QByteArray &baseName, std::uint8_t language, const std::vector<TagSpec> &tags,
                            std::vector<std::vector<IndexItem>> items, const QDate &date);

private:
    struct Node {
        bool leaf = true;
        // Checks only: its keys were in order when read, so every change of
        // ours must keep them so.
        bool ordered = false;
        std::vector<std::uint32_t> ptr; // n in a leaf, n + 1 in an interior node
        QByteArray keys;                // n keys of keyLength bytes
        int count = 0;
        std::uint32_t maxRec = 0; // record number of the last item below, 0 unknown
        const char *key(int i, int len) const { return keys.constData() + qsizetype(i) * len; }
    };
    Node &node(int t, std::uint32_t page);
    void writeNode(int t, std::uint32_t page, Node &n);
    std::uint32_t allocate(int t);
    std::uint32_t maxRecOf(int t, std::uint32_t page, int depth = 0);
    const Collation &collationOf(const TagInfo &tag) const;
    // <0, 0, >0 as key a comes before, with or after b in the tag's order.
    int keyOrder(const TagInfo &tag, const char *a, const char *b) const;
    int compareItem(int t, const char *key, std::uint32_t rec, const QByteArray &k, std::uint32_t r) const;
    void readTags();
    void fixSeparators(int t, Path &p, int level);
    std::uint32_t edgeLeaf(int t, bool last);
    void splitAndInsertChild(int t, Path &p, int level, std::uint32_t leftPage, const QByteArray &leftMax,
                             std::uint32_t rightPage);
    [[noreturn]] void damagedAt(std::uint32_t page) const;

    // Checks of our own changes, compiled in where asserts are.
    bool inOrder(const TagInfo &tag, const Node &n) const;
    void checkNode(int t, std::uint32_t page, const Node &n) const;
    bool pathWithinBounds(int t, const Path &p);
    void beforeChange(int t, const Path &p);

    BinaryFile m_file;
    const Collation *m_collation = &Collation::binary();
    bool m_collationKnown = true;
    std::uint8_t m_language = 0;
    std::uint32_t m_totalPages = 0;
    std::vector<TagInfo> m_tags;
    std::vector<bool> m_tagDirty;
    std::unordered_map<std::uint64_t, std::unique_ptr<Node>> m_cache;
    std::uint64_t m_generation = 1;
    std::int64_t m_knownSize = -1;
    bool m_headerDirty = false;
    bool m_cacheOnly = false;
    std::uint64_t m_lastKey = 0;
    Node *m_lastNode = nullptr; // the node last found, in m_cache
};

} // namespace venalto::dbase
