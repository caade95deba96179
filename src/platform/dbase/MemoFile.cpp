/*
 * Texts lie in runs of whole blocks, and a record's field refers to one by the number of its first
 * block. open() settles block size and format, from which read() and append() work out offsets.
 * append() writes past the blocks in use, then moves on the next-free number kept in the first
 * four bytes of the file. fieldFor() turns the returned number into field bytes, and blockOf()
 * turns them back.
 */
#include "platform/dbase/MemoFile.h"

#include "platform/Error.h"

namespace venalto::dbase {

void MemoFile::open(const QString &path, bool writable, bool dBase3)
{
    m_file.open(path, writable);
    m_dBase3 = dBase3;
    const std::int64_t size = m_file.size();
    if (size < 24) {
        m_file.close();
        throwDamaged(path);
    }
    char h[24];
    m_file.readExact(0, h, 24);
    const std::uint16_t bs = le16(h + 20);
    // dBase III memos use 512-byte blocks whatever these two bytes hold; a size below 32 falls
    // back to 512 too.
    m_blockSize = (dBase3 || bs < 32) ? 512 : bs;
}

QByteArray MemoFile::read(std::uint32_t block) const
{
    if (block == 0)
        return {};
    const std::int64_t size = m_file.size();
    const std::int64_t offset = std::int64_t(block) * m_blockSize;
    if (offset >= size)
        m_file.damaged();
    char h[8];
    const qsizetype got = m_file.readAt(offset, h, 8);
    // These four bytes pick the format memo by memo, whatever m_dBase3 says. The length counts the
    // 8 header bytes: 13 means 5 bytes of text, and less than 8 would wrap round in the
    // subtraction.
    if (got == 8 && static_cast<unsigned char>(h[0]) == 0xFF && static_cast<unsigned char>(h[1]) == 0xFF && h[2] == 0x08
        && h[3] == 0x00) {
        const std::uint32_t length = le32(h + 4);
        if (length < 8 || offset + std::int64_t(length) > size)
            m_file.damaged();
        return m_file.readExact(offset + 8, length - 8);
    }
    // dBase III: text up to the first 0x1A.
    QByteArray text;
    std::int64_t pos = offset;
    char chunk[4096];
    while (pos < size) {
        const qsizetype n = m_file.readAt(pos, chunk, sizeof chunk);
        if (n <= 0)
            break;
        for (qsizetype i = 0; i < n; ++i)
            if (chunk[i] == '\x1A') {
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
    char h[4];
    m_file.readExact(0, h, 4);
    std::uint32_t next = le32(h);
    // The file end wins over a stale append point.
    const std::int64_t size = m_file.size();
    // Rounded up, so a partly filled last block is kept: 1100 bytes in blocks of 512 give block 3,
    // at offset 1536.
    const std::uint32_t endBlock = std::uint32_t((size + m_blockSize - 1) / m_blockSize);
    if (next < endBlock)
        next = endBlock;
    if (next == 0)
        next = 1;
    QByteArray bytes;
    if (m_dBase3) {
        bytes = text;
        bytes.append("\x1A\x1A", 2);
    } else {
        bytes.resize(8);
        bytes[0] = char(0xFF);
        bytes[1] = char(0xFF);
        bytes[2] = 0x08;
        bytes[3] = 0x00;
        put32(bytes.data() + 4, std::uint32_t(text.size() + 8));
        bytes.append(text);
    }
    const std::uint32_t blocks = std::uint32_t((bytes.size() + m_blockSize - 1) / m_blockSize);
    bytes.append(QByteArray(qsizetype(blocks) * m_blockSize - bytes.size(), '\0'));
    // The text goes first: if the number below is not written, the file-end check above still
    // keeps the next memo off this one.
    m_file.writeAt(std::int64_t(next) * m_blockSize, bytes);
    char nh[4];
    put32(nh, next + blocks);
    m_file.writeAt(0, nh, 4);
    return next;
}

std::uint32_t MemoFile::blockOf(const char *field, int length, bool *ok)
{
    *ok = true;
    if (length == 4)
        return le32(field);
    std::uint64_t v = 0;
    bool digits = false;
    for (int i = 0; i < length; ++i) {
        const char c = field[i];
        // Blanks and NULs before the number are skipped, after it they end it; a blank field gives
        // 0 with ok true.
        if (c == ' ' || c == '\0') {
            if (digits)
                break;
            continue;
        }
        if (c < '0' || c > '9') {
            *ok = false;
            return 0;
        }
        digits = true;
        v = v * 10 + std::uint64_t(c - '0');
        if (v > 0xFFFFFFFFu) {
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
    if (length == 4) {
        QByteArray b(4, '\0');
        put32(b.data(), block);
        return b;
    }
    return QByteArray::number(block).rightJustified(length, ' ');
}

} // namespace venalto::dbase
