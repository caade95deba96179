/*
 * Loads the file header and tag headers of an index, notices when they have changed on disk, and
 * defines the order of keys within a tag. readTags() checks what it reads before it replaces
 * m_tags; open(), reload() and refresh() all go through it. The node cache, m_lastNode and
 * m_generation belong together: whoever clears the cache also resets the pointer and raises the
 * generation. The change marker and the stamp bypass all this and are read from and written to the
 * file directly.
 */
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

MdxFile::MdxFile() = default;
MdxFile::~MdxFile() = default;

void MdxFile::open(const QString &path, bool writable)
{
    m_file.open(path, writable);
    try {
        readTags();
    } catch (...) {
        // A file whose headers fail the checks does not stay open.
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

// Collects the tags in a local list, so a damaged tag header throws before m_tags is replaced. It
// leaves the node cache alone; callers with cached nodes must clear it themselves.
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
    const int used = le16(h + FileHeader::TagsInUse);
    if (used > kMaxTags)
        m_file.damaged();
    m_language = static_cast<std::uint8_t>(h[FileHeader::Language]);
    m_totalPages = le32(h + FileHeader::Pages);
    std::vector<TagInfo> tags;
    for (int i = 0; i < used; ++i) {
        const char *e = h + FileHeader::TagTable + std::ptrdiff_t(i) * TagEntry::Bytes;
        TagInfo t;
        t.headerPage = le32(e + TagEntry::HeaderPage);
        int n = 0;
        while (n < TagEntry::NameBytes && e[TagEntry::Name + n] != '\0')
            ++n;
        // Upper case, because tagIndex() compares with an upper-case name byte for byte.
        t.name = QByteArray(e + TagEntry::Name, n).trimmed().toUpper();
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
        // Either the separate byte or the bit in the key format makes a tag unique.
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
        // The raw start of the header, kept so that refresh(t) can compare it in one go.
        t.head = QByteArray(th, TagHeader::HeadBytes);
        // A block must hold at least one item and the pointer that follows the last item in an
        // interior node.
        if (t.keyLength < 1 || t.keyLength > kMaxKeyLength || t.itemLength < t.keyLength + NodeBlock::PointerBytes
            || NodeBlock::Items + t.itemLength + NodeBlock::PointerBytes > kBlockBytes)
            damagedAt(t.headerPage);
        // The node capacity follows from the item length; a larger stored
        // figure would let a node overflow its block.
        const int cap = maxKeysFor(t.itemLength);
        // With room for 20 items, a stored 0 or 30 becomes 20, while a stored 12 stands.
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
    m_tagDirty.assign(m_tags.size(), false);
    m_knownSize = size;
}

void MdxFile::damagedAt(std::uint32_t page) const
{
    throwDamaged(m_file.path(), page);
}

int MdxFile::tagIndex(const QByteArray &upperName) const
{
    for (size_t i = 0; i < m_tags.size(); ++i)
        if (m_tags[i].name == upperName)
            return int(i);
    return -1;
}

// Compares file size, page total and tag count, then root, page count and counter of each tag.
// Returns true only if one of these differed and the tags were read again.
bool MdxFile::refresh()
{
    const std::int64_t size = m_file.size();
    char h[FileHeader::Pages + 4];
    m_file.readExact(0, h, sizeof h);
    bool changed = size != m_knownSize || le32(h + FileHeader::Pages) != m_totalPages
                   || le16(h + FileHeader::TagsInUse) != m_tags.size();
    // Stops at the first difference; once the file is known to have changed, the remembered header
    // pages may no longer be right.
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
        // The file is unchanged but the cache has outgrown its limit. The result stays false, yet
        // the generation rises because the cached nodes are gone.
        m_cache.clear();
        m_lastNode = nullptr;
        ++m_generation;
    }
    return changed;
}

// The cheap check for work on one tag: one size query and one short read when nothing has changed.
// Changes to other tags that leave the size alone go unnoticed here. Otherwise the full refresh()
// decides.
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

void MdxFile::reload()
{
    readTags();
    m_cache.clear();
    m_lastNode = nullptr;
    ++m_generation;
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

// Hands on no length but the tag's keyLength, so a and b must each hold that many bytes.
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
    // Equal keys are ordered by rising record number, in a descending tag too: 5 against 9 gives
    // -1. Subtracting the unsigned numbers would wrap around.
    return rec < r ? -1 : (rec > r ? 1 : 0);
}
bool MdxFile::changeMarked() const
{
    char b = 0;
    m_file.readExact(FileHeader::ChangeMarker, &b, 1);
    return b != 0;
}

// Writes only the one byte, so the rest of the header stays as it is on disk.
void MdxFile::markChange(bool on)
{
    const char b = on ? 1 : 0;
    m_file.writeAt(FileHeader::ChangeMarker, &b, 1);
}

QByteArray MdxFile::stamp() const
{
    QByteArray b(FileHeader::StampBytes, '\0');
    // A file too short to hold the stamp gives an empty array instead of an error.
    if (m_file.readAt(FileHeader::Stamp, b.data(), b.size()) != b.size())
        return {};
    return b;
}

void MdxFile::writeStamp(const QByteArray &stamp)
{
    // The length is checked only where asserts are compiled in, so an empty result from stamp()
    // must not be passed back here.
    Q_ASSERT(stamp.size() == FileHeader::StampBytes);
    m_file.writeAt(FileHeader::Stamp, stamp);
}

} // namespace venalto::dbase
