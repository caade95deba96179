#pragma once
// The table file: header, field descriptors and fixed-length records.
// Every integer is little-endian.
//
// Header, 32 bytes:
//   offset  size  meaning
//        0     1  version: 0x03 plain, 0x8B with a dBase IV memo file,
//                 0x83 with a dBase III one; the low three bits 3 to 5
//        1     3  date of the last change, see dbaseDate()
//        4     4  records, deleted ones included
//        8     2  header length: 32 + 32 per field + 1
//       10     2  record length: 1 + the fields' lengths
//       28     1  1: the table has a production index
//       29     1  language driver (see Collation.h)
//
// Field descriptor, 32 bytes each from offset 32, then 0x0D:
//   offset  size  meaning
//        0    11  name, NUL-padded
//       11     1  type C, N, F, D, L or M
//       16     1  length
//       17     1  decimals; in a C field the high byte of the length
//       31     1  1: a tag indexes exactly this field
//
// Records from the header length on, each a flag byte (' ' live, '*'
// deleted) and then the fields without separators; 0x1A after the last.
#include "platform/dbase/BinaryFile.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

namespace venalto::dbase {

namespace dbf {
// Offsets within the header and within a field descriptor.
struct Header {
    static constexpr int Version = 0, Changed = 1, Records = 4, HeaderLength = 8, RecordLength = 10,
                         ProductionIndex = 28, Language = 29, Bytes = 32;
};
struct Field {
    static constexpr int Name = 0, NameBytes = 11, Type = 11, Length = 16, Decimals = 17, Tagged = 31, Bytes = 32;
};
constexpr char kFieldsEnd = '\r';
constexpr char kFileEnd = '\x1A';
} // namespace dbf

struct FieldDef {
    QByteArray name; // upper case as stored
    char type = 'C';
    int length = 0;
    int decimals = 0;
    int offset = 0; // within the record, after the deletion flag
};

class DbfFile {
public:
    static constexpr char LiveFlag = ' ';
    static constexpr char DeletedFlag = '*';

    void open(const QString &path, bool writable);
    void close();
    bool isOpen() const { return m_file.isOpen(); }
    BinaryFile &file() { return m_file; }
    const BinaryFile &file() const { return m_file; }

    const std::vector<FieldDef> &fields() const { return m_fields; }
    int fieldIndex(const QByteArray &upperName) const;
    std::uint8_t version() const { return m_version; }
    std::uint8_t languageDriver() const { return m_language; }
    bool hasProductionIndex() const { return m_mdxFlag; }
    bool hasMemoFields() const;
    int recordLength() const { return m_recordLength; }
    int headerLength() const { return m_headerLength; }
    // Where record recno (from 1) begins in the file.
    std::int64_t recordOffset(std::uint32_t recno) const
    {
        return std::int64_t(m_headerLength) + std::int64_t(recno - 1) * m_recordLength;
    }

    // Records in the file, deleted ones included, as last read from the header.
    std::uint32_t recordCount() const { return m_count; }
    // Re-reads the count another program may have raised.
    std::uint32_t refreshRecordCount();

    // Reads a record (1-based); served from a buffer while walking.
    const QByteArray &readRecord(std::uint32_t recno)
    {
        if (recno >= 1 && recno <= m_count && recno - m_bufferFirst < m_bufferCount) {
            m_record = QByteArray::fromRawData(m_buffer.constData() + qsizetype(recno - m_bufferFirst) * m_recordLength,
                                               m_recordLength);
            return m_record;
        }
        return readRecordMissed(recno);
    }
    // Reads past the buffer, for writers that must see the file as it is.
    QByteArray readRecordFresh(std::uint32_t recno);

    // The buffer reads ahead while records are read in file order. It
    // holds what the file held when read: a new walk, a single move and a
    // walk's regular look at the files drop it, as does a write of our own.
    void dropBuffer();
    // False for a deleted record.
    bool isLive(std::uint32_t recno)
    {
        const QByteArray &r = readRecord(recno);
        return r.isEmpty() || r[0] != DeletedFlag;
    }

    void writeRecord(std::uint32_t recno, const QByteArray &record);
    // Caller holds the header lock: writes the record after the last one
    // and then the new count, so a reader never counts a missing record.
    // claim(recno) locks a slot for the new record, false when another holds it.
    std::uint32_t appendRecord(const QByteArray &record, const std::function<bool(std::uint32_t)> &claim = {});
    // What a writer holding the header lock for a run of appends knows of
    // the file: its count and size are those its own last append left.
    struct HeldEnd {
        std::uint32_t count = 0;
        std::int64_t size = 0;
        char date[3] = {}; // of the header, as the run's first append gives it
    };
    HeldEnd heldEnd();
    // As appendRecord, for such a writer: nothing is read back.
    std::uint32_t appendRecord(const QByteArray &record, const std::function<bool(std::uint32_t)> &claim, HeldEnd &end);
    void touchDate();

    QByteArray blankRecord() const;

private:
    void readHeader(bool first);
    // The record count as the file holds it now.
    std::uint32_t readCount() const;
    // Throws the "beschädigt" error when the file holds more than one
    // record beyond count.
    void checkNoRecordsBeyondCount(std::uint32_t count, std::int64_t size) const;

    BinaryFile m_file;
    std::vector<FieldDef> m_fields;
    std::uint8_t m_version = 0;
    std::uint8_t m_language = 0;
    bool m_mdxFlag = false;
    int m_headerLength = 0;
    int m_recordLength = 0;
    std::uint32_t m_count = 0;
    // Our last append, while its slot lies beyond the count (a slot below
    // it is another program's, not yet counted): the next goes above it.
    std::uint32_t m_lastAppended = 0;

    const QByteArray &readRecordMissed(std::uint32_t recno);
    void forget() { m_bufferCount = 0; }

    QByteArray m_buffer;
    std::uint32_t m_bufferFirst = 0;
    std::uint32_t m_bufferCount = 0;
    QByteArray m_record;
};

} // namespace venalto::dbase
