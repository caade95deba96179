// The index built in one go from sorted keys: a new file, or a rebuild of
// an open one; and the check of a whole index against its table.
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

// Builds the whole new file in memory before touching the open one, so a build that throws leaves
// the file as it was. items holds one list per tag in the order of m_tags; build() takes them over
// and sorts each. Tag specs, table name and language are carried over from the file being
// replaced.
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
    // A name that fills its field has no closing NUL, so the length is bounded by the field as
    // well.
    int nl = 0;
    while (nl < FileHeader::TableNameBytes && name[nl] != '\0')
        ++nl;
    const std::uint8_t lang = m_language;
    const QByteArray bytes = build(QByteArray(name, nl), lang, specs, std::move(items), QDate::currentDate());
    // Marked while the old header still stands; the new header, written
    // last, carries no mark.
    markChange(true);
    // The nodes go first, then the file is cut in case the new index is shorter, and the header
    // comes last. If the work stops before that, the old header still stands with its mark, and
    // changeMarked() reports it.
    m_file.writeAt(kHeaderBytes, bytes.constData() + kHeaderBytes, bytes.size() - kHeaderBytes);
    m_file.truncate(bytes.size());
    m_file.writeAt(0, bytes.constData(), kHeaderBytes);
    const Collation &coll = *m_collation;
    // The tag headers and nodes in memory describe the old pages, so both are dropped and the tags
    // read again.
    reload();
    setCollation(coll, Collation::knows(lang));
    // readTags() carries a field over only where the name at that position is unchanged. A name
    // that filled all its bytes comes back one byte shorter, since writeTagEntry() leaves room for
    // a NUL, so the fields are put back by position.
    for (size_t t = 0; t < m_tags.size() && t < fields.size(); ++t)
        m_tags[t].field = fields[t];
}

// Walks every tag from its first entry to its last and checks that record numbers are in range and
// not repeated, that keys do not descend in the tag's order, and that the number of entries fits.
// Equal neighbouring keys pass; their record order is not looked at.
bool MdxFile::verify(std::uint32_t recordCount)
{
    try {
        refresh();
        for (int t = 0; t < tagCount(); ++t) {
            const TagInfo &tag = m_tags[size_t(t)];
            // Slot 0 stays unused so that a record number is its own index. With recordCount 3 the
            // numbers 1 to 3 pass once each; 0, 4 or a second 2 fails the check.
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
            // A tag with a filter may leave records out: with 10 records, 9 entries pass only if
            // the tag has one.
            if (items != recordCount && !tag.hasFilter)
                return false;
        }
        return true;
    } catch (const IndexMismatch &) {
        return false;
    } catch (const Error &) {
        // A failed read counts as a failed check too, so the caller gets false here and not the
        // Error.
        return false;
    }
}

namespace {

constexpr int kDateBytes = 3; // YYMMDD as three bytes

// A finished node as the level above needs it: where it begins, and its largest key, which becomes
// the separator beside its pointer.
struct Child {
    std::uint32_t page;
    QByteArray max;
};

// The bytes of the file being built and the next page no block uses yet.
struct Pages {
    QByteArray &out;
    std::uint32_t next;
    std::uint32_t used = 0; // by the tag being built

    // Fills the file with zeros up to page next. The writers below rely on this: a field they do
    // not set reads as 0.
    void grow()
    {
        // resize() would leave the new bytes undefined
        out.append(QByteArray(pageOffset(next) - out.size(), '\0'));
    }
    // Reserves one block and returns its first page. Growing may move the buffer, so a pointer
    // from at() taken earlier must not be used after this call.
    std::uint32_t newBlock()
    {
        const std::uint32_t page = next;
        next += kPagesPerBlock;
        used += kPagesPerBlock;
        grow();
        return page;
    }
    char *at(std::uint32_t page) { return out.data() + pageOffset(page); }
};

void writeFileHeader(char *h, const QByteArray &baseName, std::uint8_t language, const char *made, int ntags)
{
    h[FileHeader::Version] = kVersion;
    std::memcpy(h + FileHeader::Made, made, kDateBytes);
    // A longer name is cut to the field; a shorter one is followed by the zeros already there.
    std::memcpy(h + FileHeader::TableName, baseName.constData(),
                size_t(std::min<qsizetype>(baseName.size(), FileHeader::TableNameBytes)));
    put16(h + FileHeader::PagesPerBlock, kPagesPerBlock);
    put16(h + FileHeader::BlockBytes, kBlockBytes);
    h[FileHeader::Production] = 1;
    h[FileHeader::TagSlots] = kTagSlots;
    h[FileHeader::TagEntryBytes] = TagEntry::Bytes;
    put16(h + FileHeader::TagsInUse, std::uint16_t(ntags));
    h[FileHeader::Language] = char(language);
    std::memcpy(h + FileHeader::Changed, made, kDateBytes);
    h[FileHeader::AlwaysOne] = 1;
}

// The leaves of sorted items, at least one even for none.
std::vector<Child> writeLeaves(Pages &pages, const std::vector<IndexItem> &list, int kl)
{
    const int item = itemLengthFor(kl);
    const size_t maxKeys = size_t(maxKeysFor(item));
    std::vector<Child> level;
    size_t i = 0;
    // The body runs once even for an empty list, so the tag still gets a root: a leaf with count
    // 0. With maxKeys 10, 25 items give leaves of 10, 10 and 5.
    do {
        const std::uint32_t page = pages.newBlock();
        char *b = pages.at(page);
        const size_t n = std::min(list.size() - i, maxKeys);
        put32(b + NodeBlock::Count, std::uint32_t(n));
        for (size_t j = 0; j < n; ++j) {
            char *e = itemIn(b, int(j), item);
            put32(e, list[i + j].recno);
            const QByteArray k = padKey(list[i + j].key, kl);
            std::memcpy(e + NodeBlock::PointerBytes, k.constData(), size_t(kl));
        }
        // The empty leaf has no largest key. None is needed, because it is the only leaf and so
        // becomes the root without a level above it.
        level.push_back({page, n ? padKey(list[i + n - 1].key, kl) : QByteArray()});
        i += n;
    } while (i < list.size());
    return level;
}

// One interior level above children; n children carry n - 1 keys, the
// last child is the rightmost.
std::vector<Child> writeLevel(Pages &pages, const std::vector<Child> &level, int kl)
{
    const int item = itemLengthFor(kl);
    const size_t maxKeys = size_t(maxKeysFor(item));
    std::vector<Child> up;
    for (size_t s = 0; s < level.size();) {
        // A node takes one child more than it has keys. With maxKeys 10, 25 children are split
        // into 11, 11 and 3, with counts of 10, 10 and 2.
        const size_t n = std::min(level.size() - s, maxKeys + 1);
        const std::uint32_t page = pages.newBlock();
        char *b = pages.at(page);
        put32(b + NodeBlock::Count, std::uint32_t(n - 1));
        for (size_t j = 0; j < n; ++j) {
            char *e = itemIn(b, int(j), item);
            put32(e, level[s + j].page);
            // The last child's pointer stands in the slot after the counted items and gets no key;
            // its largest key is passed up as that of the whole node.
            if (j + 1 < n)
                std::memcpy(e + NodeBlock::PointerBytes, level[s + j].max.constData(), size_t(kl));
        }
        up.push_back({page, level[s + n - 1].max});
        s += n;
    }
    return up;
}

struct Tree {
    std::uint32_t root = 0, firstLeaf = 0, lastLeaf = 0;
};

// Leaves, then one interior level after the other up to the root.
Tree writeTree(Pages &pages, const std::vector<IndexItem> &list, int kl)
{
    std::vector<Child> level = writeLeaves(pages, list, kl);
    Tree tree;
    tree.firstLeaf = level.front().page;
    tree.lastLeaf = level.back().page;
    // Each pass leaves fewer nodes, as a node takes at least two children while they last; the
    // single one left is the root. A lone leaf is root, first and last leaf at once.
    while (level.size() > 1)
        level = writeLevel(pages, level, kl);
    tree.root = level.front().page;
    return tree;
}

// Expects th to point at zeroed bytes. nodePages counts the pages of the tag's nodes, without this
// header's own block.
void writeTagHeader(char *th, const TagSpec &spec, const Tree &tree, std::uint32_t nodePages, bool hasKeys,
                    std::uint8_t language, const char *made)
{
    const int kl = spec.keyLength;
    const int item = itemLengthFor(kl);
    put32(th + TagHeader::Root, tree.root);
    put32(th + TagHeader::Pages, nodePages);
    th[TagHeader::KeyFormat] = char(TagHeader::FormatPlain);
    th[TagHeader::KeyType] = 'C';
    th[TagHeader::Language] = char(language);
    put16(th + TagHeader::KeyLength, std::uint16_t(kl));
    put16(th + TagHeader::MaxKeys, std::uint16_t(maxKeysFor(item)));
    put16(th + TagHeader::ItemLength, std::uint16_t(item));
    // One byte less than the field is copied, so a cut expression still ends in a NUL.
    std::memcpy(th + TagHeader::Expression, spec.expression.constData(),
                size_t(std::min<qsizetype>(spec.expression.size(), TagHeader::ExpressionBytes - 1)));
    th[TagHeader::HasKeys] = hasKeys ? 1 : 0;
    put32(th + TagHeader::FirstLeaf, tree.firstLeaf);
    put32(th + TagHeader::LastLeaf, tree.lastLeaf);
    std::memcpy(th + TagHeader::Made, made, kDateBytes);
    th[TagHeader::SingleField] = 1;
}

void writeTagEntry(char *e, std::uint32_t headerPage, const TagSpec &spec)
{
    put32(e + TagEntry::HeaderPage, headerPage);
    std::memcpy(e + TagEntry::Name, spec.name.constData(),
                size_t(std::min<qsizetype>(spec.name.size(), TagEntry::NameBytes - 1)));
    e[TagEntry::Format] = TagEntry::FormatValue;
    e[TagEntry::Magic] = TagEntry::MagicValue;
    e[TagEntry::KeyType] = 'C';
}

// The tag names as a binary search tree, by tag number from 1.
void linkTagNames(QByteArray &out, const std::vector<TagSpec> &tags)
{
    // The first tag is the root of the tree, so linking starts with the second. For GRUPPE, NAME,
    // ENDE the entry of GRUPPE gets 2 on its right and 3 on its left, and both others get 1 as
    // parent.
    for (int t = 1; t < int(tags.size()); ++t) {
        int at = 0;
        for (;;) {
            char *e = out.data() + FileHeader::TagTable + std::ptrdiff_t(at) * TagEntry::Bytes;
            const bool less = tags[size_t(t)].name < tags[size_t(at)].name;
            const int slot = less ? TagEntry::Left : TagEntry::Right;
            // 0 means no child, which is why tags are numbered from 1. Equal names go to the
            // right.
            if (e[slot] == 0) {
                e[slot] = char(t + 1);
                out.data()[FileHeader::TagTable + std::ptrdiff_t(t) * TagEntry::Bytes + TagEntry::Parent] = char(at
                                                                                                                 + 1);
                break;
            }
            at = static_cast<unsigned char>(e[slot]) - 1;
        }
    }
}

} // namespace

// Returns the complete file as bytes and writes nothing to disk. The layout is file header, one
// block per tag header, then the nodes tag by tag.
QByteArray MdxFile::build(const QByteArray &baseName, std::uint8_t language, const std::vector<TagSpec> &tags,
                          std::vector<std::vector<IndexItem>> items, const QDate &date)
{
    const Collation &coll = Collation::forLanguageDriver(language);
    const int ntags = int(tags.size());
    // A tag without a list gets an empty one, so a new table can pass no items at all.
    items.resize(size_t(ntags));
    char made[kDateBytes];
    dbaseDate(made, date, YearForm::TwoDigits);
    QByteArray out(kHeaderBytes, '\0');
    writeFileHeader(out.data(), baseName, language, made, ntags);

    // Tag headers follow the file header, then every tag's nodes.
    const auto headerPage = [](int t) { return kFirstBlockPage + std::uint32_t(kPagesPerBlock * t); };
    Pages pages{out, headerPage(ntags)};
    // Reserves the tag header blocks now; they are filled later, once the root and leaves of each
    // tag are known.
    pages.grow();
    for (int t = 0; t < ntags; ++t) {
        const TagSpec &spec = tags[size_t(t)];
        const int kl = spec.keyLength;
        auto &list = items[size_t(t)];
        // Equal keys are ordered by record number, the same tie rule as in compareItem().
        std::stable_sort(list.begin(), list.end(), [&](const IndexItem &a, const IndexItem &b) {
            const int d = coll.compare(a.key.constData(), b.key.constData(), kl);
            return d != 0 ? d < 0 : a.recno < b.recno;
        });
        pages.used = 0;
        const Tree tree = writeTree(pages, list, kl);
        // The header's address is taken only after writeTree(), which may have moved the buffer.
        writeTagHeader(pages.at(headerPage(t)), spec, tree, pages.used, !list.empty(), language, made);
        writeTagEntry(out.data() + FileHeader::TagTable + std::ptrdiff_t(t) * TagEntry::Bytes, headerPage(t), spec);
    }
    linkTagNames(out, tags);
    // The page total is known only when the last tag's nodes are written.
    put32(out.data() + FileHeader::Pages, pages.next);
    return out;
}

} // namespace venalto::dbase
