#pragma once
// The memo file: texts of the memo fields in blocks. Reads dBase IV memos
// (length header) and dBase III memos (ended by 0x1A); writes dBase IV
// memos, always at the end, so an interrupted write never harms a memo
// that a record already points to.
#include "platform/dbase/BinaryFile.h"

#include <QByteArray>
#include <cstdint>

namespace venalto::dbase {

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
    static constexpr std::uint32_t kDefaultBlockSize = 512; // and always dBase III's
    std::uint32_t m_blockSize = kDefaultBlockSize;
    bool m_dBase3 = false;
};

} // namespace venalto::dbase
