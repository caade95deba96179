#pragma once
// The table file: header, field descriptors and fixed-length records.
#include "platform/dbase/BinaryFile.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

namespace venalto::dbase {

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

    // The buffer: within a walk a table of up to kWholeTableBytes is read
    // at once. Such a copy outlives its walk only while the file shows no
    // change since: same size, modification and status-change times, same
    // header; and only when it was read well after the file's last change,
    // so that a write within the file system's timestamp granularity, or
    // one still under way, cannot hide behind an unchanged time.
    static constexpr std::int64_t kWholeTableBytes = 64 * 1024 * 1024;
    // A new walk: keeps a whole-table copy the file has not changed under.
    void beginWalk();
    // The same within a walk, once a while has passed.
    void checkBuffer();
    // A single move outside a walk: checks the buffer, and reads stay small.
    void checkForMove()
    {
        checkBuffer();
        m_walking = false;
    }
    // Forgets the buffer and ends the walk (after a write of our own).
    void dropBuffer();
    // False for a deleted record; a whole-table copy answers from its list
    // of deletion flags without touching the record.
    bool isLive(std::uint32_t recno)
    {
        if (m_flagsValid && recno >= 1 && recno <= m_count && recno - m_bufferFirst < m_bufferCount)
            return m_flags[size_t(recno - 1)] != DeletedFlag;
        const QByteArray &r = readRecord(recno);
        return r.isEmpty() || r[0] != DeletedFlag;
    }
    // True while a whole-table copy is held that may serve later walks.
    bool keepsWholeTable() const { return m_kept && m_bufferCount > 0; }

    void writeRecord(std::uint32_t recno, const QByteArray &record);
    // Caller holds the header lock: writes the record after the last one
    // and then the new count, so a reader never counts a missing record.
    // claim(recno) locks a slot for the new record, false when another holds it.
    std::uint32_t appendRecord(const QByteArray &record, const std::function<bool(std::uint32_t)> &claim = {});
    void touchDate();

    QByteArray blankRecord() const;

private:
    void readHeader(bool first);

    BinaryFile m_file;
    std::vector<FieldDef> m_fields;
    std::uint8_t m_version = 0;
    std::uint8_t m_language = 0;
    bool m_mdxFlag = false;
    int m_headerLength = 0;
    int m_recordLength = 0;
    std::uint32_t m_count = 0;

    struct Stamp {
        std::uint64_t dev = 0, ino = 0;
        std::int64_t size = -1, mtimeNs = 0, ctimeNs = 0;
        char header[12] = {};
        bool operator==(const Stamp &o) const;
    };
    bool takeStamp(Stamp &s) const;
    const QByteArray &readRecordMissed(std::uint32_t recno);
    void loadWholeTable();
    void forget()
    {
        m_bufferCount = 0;
        m_kept = false;
        m_flagsValid = false;
    }

    QByteArray m_buffer;
    std::uint32_t m_bufferFirst = 0;
    std::uint32_t m_bufferCount = 0;
    QByteArray m_record;
    bool m_walking = false; // a miss may read the whole table
    bool m_kept = false;    // the buffer is a whole-table copy that may outlive its walk
    Stamp m_stamp;          // the file as it was when that copy was read
    std::vector<char> m_flags; // record n's deletion flag at n - 1, for a whole-table copy
    bool m_flagsValid = false;
};

} // namespace venalto::dbase
