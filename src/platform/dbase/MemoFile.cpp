/*
 * Finds, reads and appends the texts that table records refer to by block number. Opening a file
 * settles the block size, and both reading and appending turn block numbers into byte offsets with
 * it, so open must come first. A record's field bytes become a block number through blockOf, which
 * read then takes; in the other direction append returns the block that fieldFor turns back into
 * field bytes. Block 0 holds the file header and therefore stands for "no memo" throughout.
 */
#include "platform/dbase/MemoFile.h"

#include "platform/Error.h"

#include <cstring>

namespace venalto::dbase {
namespace {
constexpr qsizetype kFirstReadBytes = 2048;
} // namespace

void MemoFile::open(const QString &path, bool writable, bool dBase3)
{
    m_file.open(path, writable);
    m_dBase3 = dBase3;
    const std::int64_t size = m_file.size();
    if (size < memo::kHeaderBytes) {
        m_file.close();
        throwDamaged(path);
    }
    char h[memo::kHeaderBytes];
    m_file.readExact(0, h, memo::kHeaderBytes);
    const std::uint16_t bs = le16(h + memo::kBlockSize);
    // A dBase IV header giving 1024 is used as it is; one giving 16 falls back to 512.
    m_blockSize = (dBase3 || bs < memo::kSmallestBlockSize) ? memo::kDefaultBlockSize : bs;
}

QByteArray MemoFile::read(std::uint32_t block) const
{
    if (block == 0)
        return {};
    // Widened before multiplying: block 10,000,000 at 512 bytes lies past the 32-bit range.
    const std::int64_t offset = std::int64_t(block) * m_blockSize;
    // One read takes the head and, for most texts, the text itself.
    char first[kFirstReadBytes];
    const qsizetype got = m_file.readAt(offset, first, kFirstReadBytes);
    if (got <= 0)
        m_file.damaged();
    // The mark alone picks the format here, not m_dBase3; a block without it is read as text up to
    // the end byte.
    if (got >= memo::kMemoHeadBytes && std::memcmp(first, memo::kMemoMark, sizeof memo::kMemoMark) == 0) {
        const std::uint32_t length = le32(first + memo::kMemoLength);
        // The length counts its own 8-byte head, so a smaller value would make textBytes negative.
        if (length < std::uint32_t(memo::kMemoHeadBytes))
            m_file.damaged();
        const qsizetype textBytes = qsizetype(length) - memo::kMemoHeadBytes;
        if (std::int64_t(length) <= std::int64_t(got))
            return QByteArray(first + memo::kMemoHeadBytes, textBytes);
        // A long text: the file must hold it before room is made for it.
        if (offset + std::int64_t(length) > m_file.size())
            m_file.damaged();
        QByteArray text(textBytes, Qt::Uninitialized);
        const qsizetype had = got - memo::kMemoHeadBytes;
        std::memcpy(text.data(), first + memo::kMemoHeadBytes, size_t(had));
        // With length 5000 and 2048 bytes got, 2040 text bytes are already copied and the
        // remaining 2952 are read from offset + 2048.
        m_file.readExact(offset + got, text.data() + had, textBytes - had);
        return text;
    }
    const std::int64_t size = m_file.size();
    // dBase III: text up to the first 0x1A.
    QByteArray text;
    std::int64_t pos = offset;
    constexpr qsizetype kChunk = 4096;
    char chunk[kChunk];
    while (pos < size) {
        const qsizetype n = m_file.readAt(pos, chunk, sizeof chunk);
        if (n <= 0)
            break;
        for (qsizetype i = 0; i < n; ++i)
            if (chunk[i] == memo::kEnd) {
                text.append(chunk, i);
                return text;
            }
        text.append(chunk, n);
        pos += n;
    }
    return text; // ran to the end of the file: take what is there
}

std::uint32_t MemoFile::append(const QByteArray &text)
{
    char h[memo::kNextBlockBytes];
    m_file.readExact(memo::kNextBlock, h, memo::kNextBlockBytes);
    std::uint32_t next = le32(h);
    // The file end wins over a stale append point.
    const std::int64_t size = m_file.size();
    // Rounds up to a whole block: 1300 bytes at 512 per block give block 3, the first one past the
    // end.
    const std::uint32_t endBlock = std::uint32_t((size + m_blockSize - 1) / m_blockSize);
    if (next < endBlock)
        next = endBlock;
    if (next == 0)
        next = 1;
    QByteArray bytes;
    if (m_dBase3) {
        bytes = text;
        bytes.append(memo::kEnd);
        bytes.append(memo::kEnd);
    } else {
        bytes.resize(memo::kMemoHeadBytes);
        std::memcpy(bytes.data(), memo::kMemoMark, sizeof memo::kMemoMark);
        put32(bytes.data() + memo::kMemoLength, std::uint32_t(text.size() + memo::kMemoHeadBytes));
        bytes.append(text);
    }
    // In dBase IV form 600 text bytes make 608 with the head, so 2 blocks and 416 NULs of padding.
    const std::uint32_t blocks = std::uint32_t((bytes.size() + m_blockSize - 1) / m_blockSize);
    bytes.append(QByteArray(qsizetype(blocks) * m_blockSize - bytes.size(), '\0'));
    m_file.writeAt(std::int64_t(next) * m_blockSize, bytes);
    char nh[memo::kNextBlockBytes];
    put32(nh, next + blocks);
    // Written after the text: if this write is missed, the next append still starts behind the new
    // blocks, because it compares the pointer with the file size.
    m_file.writeAt(memo::kNextBlock, nh, memo::kNextBlockBytes);
    return next;
}

std::uint32_t MemoFile::blockOf(const char *field, int length, bool *ok)
{
    *ok = true;
    if (length == memo::kIntegerField)
        return le32(field);
    std::uint64_t v = 0;
    bool digits = false;
    for (int i = 0; i < length; ++i) {
        const char c = field[i];
        if (c == ' ' || c == '\0') {
            // Blanks and NULs before the digits are skipped, the first one after them ends the
            // number; a field of blanks alone gives 0 with ok true.
            if (digits)
                break;
            continue;
        }
        if (c < '0' || c > '9') {
            *ok = false;
            return 0;
        }
        digits = true;
        constexpr std::uint64_t kDecimal = 10;
        v = v * kDecimal + std::uint64_t(c - '0');
        // Tested after every digit, so v stays far below the 64-bit limit however long the field
        // is.
        if (v > UINT32_MAX) {
            *ok = false;
            return 0;
        }
    }
    return std::uint32_t(v);
}

QByteArray MemoFile::fieldFor(std::uint32_t block, int length)
{
    if (block == 0)
        return QByteArray(length, ' ');
    if (length == memo::kIntegerField) {
        QByteArray b(memo::kIntegerField, '\0');
        put32(b.data(), block);
        return b;
    }
    return QByteArray::number(block).rightJustified(length, ' ');
}

} // namespace venalto::dbase
