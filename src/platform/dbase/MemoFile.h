#pragma once
// The memo file: texts of the memo fields in blocks. Reads dBase IV memos
// (length header) and dBase III memos (ended by 0x1A); writes dBase IV
// memos, always at the end, so an interrupted write never harms a memo
// that a record already points to. Every integer is little-endian.
//
// File header, block 0 (its first 24 bytes are read):
//   offset  size  meaning
//        0     4  next free block: where the next memo goes
//       20     2  bytes per block (dBase IV); below 32, and always in
//                 dBase III files, the block is 512 bytes
//
// dBase IV memo, from the first byte of its block:
//   offset  size  meaning
//        0     4  FF FF 08 00
//        4     4  length of the memo including these 8 bytes
//        8     n  the text; the last block is padded with NUL
//
// dBase III memo: the text, ended by 1A (we write 1A 1A), padded to whole
// blocks.
//
// The memo field in the table: 10 characters, the block number as digits,
// blank-padded on the left, blanks for no memo; a 4-byte field holds the
// block number as an integer.
#include "platform/dbase/BinaryFile.h"

#include <QByteArray>
#include <cstdint>

namespace venalto::dbase {

namespace memo {
constexpr int kHeaderBytes = 24;
constexpr int kNextBlock = 0, kNextBlockBytes = 4, kBlockSize = 20;
constexpr std::uint32_t kDefaultBlockSize = 512, kSmallestBlockSize = 32;
constexpr int kMemoHeadBytes = 8, kMemoLength = 4;
constexpr unsigned char kMemoMark[4] = {0xFF, 0xFF, 0x08, 0x00};
constexpr char kEnd = '\x1A';
constexpr int kIntegerField = 4;
} // namespace memo

class MemoFile {
public:
    void open(const QString &path, bool writable, bool dBase3);
    void close() { m_file.close(); }
    bool isOpen() const { return m_file.isOpen(); }
    BinaryFile &file() { return m_file; }
    std::uint32_t blockSize() const { return m_blockSize; }

    QByteArray read(std::uint32_t block) const;
    // Caller holds the memo lock. Returns the first block of the new memo.
    std::uint32_t append(const QByteArray &text);

    // Block number of a memo field's 10 characters; 0 for none.
    static std::uint32_t blockOf(const char *field, int length, bool *ok);
    static QByteArray fieldFor(std::uint32_t block, int length);

private:
    BinaryFile m_file;
    std::uint32_t m_blockSize = memo::kDefaultBlockSize;
    bool m_dBase3 = false;
};

} // namespace venalto::dbase
