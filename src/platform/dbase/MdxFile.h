#pragma once
// The production index: a file header with the tag table, one header block
// per tag and B-tree nodes of 1024 bytes. In a node the uint32 after the
// last key is 0 in a leaf; in an interior node it is the rightmost child,
// and each key there is the highest key of the child before it. Keys that
// are equal stay in record-number order.
#include "platform/dbase/BinaryFile.h"
#include "platform/dbase/Collation.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace venalto::dbase {

// The index does not match its table or is damaged; the table rebuilds it.
struct IndexMismatch {
};

// A move asked for a node that is not cached while only cached ones may be used.
struct NotCached {
};

struct TagInfo {
    QByteArray name;       // upper case
    QByteArray expression; // as stored
    std::uint32_t headerPage = 0;
    std::uint32_t root = 0;
    std::uint32_t pages = 0; // tag size in pages
    std::uint16_t version = 0;
    char keyType = 'C';
    std::uint8_t keyFormat = 0x10;
    int keyLength = 0;
    int itemLength = 0;
    int maxKeys = 0;
    bool descending = false;
    bool unique = false;
    bool hasFilter = false;
    int field = -1; // index of the table field that is the whole key, or -1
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

    // Writes a complete index file with these tags and items (sorted here).
    static QByteArray build(const QByteArray &baseName, std::uint8_t language, const std::vector<TagSpec> &tags,
                            std::vector<std::vector<IndexItem>> items, std::uint8_t date[3]);

private:
    struct Node {
        bool leaf = true;
        std::vector<std::uint32_t> ptr; // n in a leaf, n + 1 in an interior node
        QByteArray keys;                // n keys of keyLength bytes
        int count = 0;
        std::uint32_t maxRec = 0;       // record number of the last item below, 0 unknown
        const char *key(int i, int len) const { return keys.constData() + qsizetype(i) * len; }
    };
    Node &node(int t, std::uint32_t page);
    void writeNode(int t, std::uint32_t page, Node &n);
    std::uint32_t allocate(int t);
    std::uint32_t maxRecOf(int t, std::uint32_t page, int depth = 0);
    int compareItem(int t, const char *key, std::uint32_t rec, const QByteArray &k, std::uint32_t r);
    void readTags();
    void fixSeparators(int t, Path &p, int level);
    std::uint32_t edgeLeaf(int t, bool last);
    void splitAndInsertChild(int t, Path &p, int level, std::uint32_t leftPage, const QByteArray &leftMax,
                             std::uint32_t rightPage);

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
