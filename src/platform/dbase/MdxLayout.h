#pragma once
// What the parts of the index code share about the node blocks: how many
// items a block holds and where item i lies (the layout itself is in the
// table at the top of MdxFile.h), and the bounds of our own.
#include "platform/dbase/MdxFile.h"

#include <QtGlobal>

#include <cstddef>
#include <cstdint>

namespace venalto::dbase::mdx {
inline constexpr char kVersion = 2;
// Tag headers and nodes begin after the file header.
inline constexpr std::uint32_t kFirstBlockPage = kHeaderPages;
// A bound of our own: no writer makes longer keys.
inline constexpr int kMaxKeyLength = 240;
inline constexpr int kMaxDepth = 48;
inline constexpr size_t kCacheLimit = 60000;
// More steps than any tree of ours takes through its leaves: a walk that
// needs them goes round in a loop of damaged nodes.
inline constexpr int kMaxSteps = 1 << 20;

// The checks of our own writes: in debug builds and wherever asserts are
// forced on (the fuzz targets). Damage read from the file is never
// asserted: it is thrown as IndexMismatch or reported as a damaged file.
#if !defined(QT_NO_DEBUG) || defined(QT_FORCE_ASSERTS)
inline constexpr bool kCheckNodes = true;
#else
inline constexpr bool kCheckNodes = false;
#endif

inline std::uint64_t cacheKey(int t, std::uint32_t page)
{
    constexpr int kPageBits = 32;
    return (std::uint64_t(std::uint32_t(t)) << kPageBits) | page;
}

// Keys a node holds with room for its rightmost child.
inline int maxKeysFor(int itemLength)
{
    return (kBlockBytes - NodeBlock::Items - NodeBlock::PointerBytes) / itemLength;
}

// A leaf needs no room for a child: another writer may fill it to the end
// of its block, and a split may then keep one more than maxKeysFor().
inline int maxLeafKeysFor(int itemLength)
{
    return (kBlockBytes - NodeBlock::Items) / itemLength;
}

// Items are padded to whole 4-byte words.
inline constexpr int kItemAlign = 4;
inline int itemLengthFor(int keyLength)
{
    return (keyLength + NodeBlock::PointerBytes + kItemAlign - 1) / kItemAlign * kItemAlign;
}

// Item i of a node: its pointer, then its key.
inline char *itemIn(char *block, int i, int itemLength)
{
    return block + NodeBlock::Items + std::ptrdiff_t(i) * itemLength;
}

} // namespace venalto::dbase::mdx
