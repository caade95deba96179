#include "platform/dbase/DbfFile.h"

#include "platform/Error.h"

#include <QDate>
#include <QThread>

#include <cstring>
#include <ctime>
#include <sys/stat.h>

namespace venalto::dbase {
using namespace dbf;
namespace {
constexpr int kBufferBytes = 64 * 1024;
// The version byte's low three bits: dBase III to V.
constexpr int kFamilyBits = 0x07, kFirstFamily = 3, kLastFamily = 5;
constexpr int kBitsPerByte = 8;
// How long a writer between its count and its record may take.
constexpr int kLookAgainMs = 30;
// Slots other programs hold ahead of the count: past that, the table is
// taken as locked.
constexpr std::uint32_t kMaxSlotsSkipped = 1000;
} // namespace

std::uint32_t DbfFile::readCount() const
{
    char c[4];
    m_file.readExact(Header::Records, c, 4);
    return le32(c);
}

void DbfFile::open(const QString &path, bool writable)
{
    m_file.open(path, writable);
    try {
        readHeader(true);
    } catch (...) {
        m_file.close();
        throw;
    }
}

void DbfFile::close()
{
    m_file.close();
    m_fields.clear();
    m_count = 0;
    m_lastAppended = 0;
    dropBuffer();
}

void DbfFile::readHeader(bool first)
{
    const std::int64_t size = m_file.size();
    char h[Header::Bytes];
    if (size < Header::Bytes)
        m_file.damaged();
    m_file.readExact(0, h, Header::Bytes);
    m_version = static_cast<std::uint8_t>(h[Header::Version]);
    const int family = m_version & kFamilyBits;
    if (family < kFirstFamily || family > kLastFamily)
        m_file.damaged();
    m_count = le32(h + Header::Records);
    m_headerLength = le16(h + Header::HeaderLength);
    m_recordLength = le16(h + Header::RecordLength);
    m_mdxFlag = h[Header::ProductionIndex] != 0;
    m_language = static_cast<std::uint8_t>(h[Header::Language]);
    if (m_headerLength < Header::Bytes + 1 || m_headerLength > size || m_recordLength < 1)
        m_file.damaged();
    if (!first)
        return;

    const QByteArray desc = m_file.readExact(Header::Bytes, m_headerLength - Header::Bytes);
    m_fields.clear();
    int offset = 1; // after the deletion flag
    for (int pos = 0; pos + Field::Bytes <= desc.size() && desc[pos] != kFieldsEnd; pos += Field::Bytes) {
        const char *d = desc.constData() + pos;
        FieldDef f;
        int n = 0;
        while (n < Field::NameBytes && d[Field::Name + n] != '\0')
            ++n;
        f.name = QByteArray(d + Field::Name, n).toUpper();
        f.type = d[Field::Type];
        f.length = static_cast<unsigned char>(d[Field::Length]);
        f.decimals = static_cast<unsigned char>(d[Field::Decimals]);
        // Character fields may be longer than 255: the decimals byte holds the high part.
        if (f.type == 'C')
            f.length |= f.decimals << kBitsPerByte, f.decimals = 0;
        if (f.length < 1 || f.name.isEmpty())
            m_file.damaged();
        f.offset = offset;
        offset += f.length;
        m_fields.push_back(f);
    }
    if (m_fields.empty() || offset > m_recordLength)
        m_file.damaged();
    // A file shorter than its records is cut off (a record count a
    // writer raised before its record can only be one too many).
    std::int64_t need = std::int64_t(m_headerLength) + std::int64_t(m_count) * m_recordLength;
    if (need > size && need - size <= m_recordLength) {
        // Another program may be between raising the count and writing its
        // record: look once more before calling the file cut off.
        QThread::msleep(kLookAgainMs);
        m_count = readCount();
        need = std::int64_t(m_headerLength) + std::int64_t(m_count) * m_recordLength;
        if (need > m_file.size())
            m_file.damaged();
    } else if (need > size) {
        m_file.damaged();
    }
    checkNoRecordsBeyondCount(m_count, size);
}

void DbfFile::checkNoRecordsBeyondCount(std::uint32_t count, std::int64_t size) const
{
    // One record beyond the count is a writer between its record and its
    // count; more means a count that lost records, and an append would
    // write over them.
    const std::int64_t held = (size - m_headerLength) / m_recordLength;
    if (held > std::int64_t(count) + 1)
        throw Error(QStringLiteral("Die Datei \"%1\" ist beschädigt: ihr Kopf zählt %2 Datensätze, "
                                   "sie enthält aber %3.")
                        .arg(m_file.path())
                        .arg(count)
                        .arg(held));
}

int DbfFile::fieldIndex(const QByteArray &upperName) const
{
    for (size_t i = 0; i < m_fields.size(); ++i)
        if (m_fields[i].name == upperName)
            return int(i);
    return -1;
}

bool DbfFile::hasMemoFields() const
{
    for (const FieldDef &f : m_fields)
        if (f.type == 'M' || f.type == 'B' || f.type == 'G')
            return true;
    return false;
}

std::uint32_t DbfFile::refreshRecordCount()
{
    std::uint32_t count = readCount();
    const std::int64_t size = m_file.size();
    checkNoRecordsBeyondCount(count, size);
    const std::int64_t avail = (size - m_headerLength) / m_recordLength;
    if (std::int64_t(count) > avail)
        count = std::uint32_t(std::max<std::int64_t>(avail, 0));
    if (count != m_count)
        forget();
    m_count = count;
    return count;
}

void DbfFile::dropBuffer()
{
    forget();
}

const QByteArray &DbfFile::readRecordMissed(std::uint32_t recno)
{
    if (recno < 1 || recno > m_count)
        throw Error(QStringLiteral("Der Datensatz %1 von \"%2\" existiert nicht.").arg(recno).arg(m_file.path()));
    if (recno < m_bufferFirst || recno >= m_bufferFirst + m_bufferCount) {
        // Read ahead only when walking the file in order; a walk in index
        // order jumps about and would read 64 KB for every record.
        const bool sequential = m_bufferCount > 0 && recno == m_bufferFirst + m_bufferCount;
        const std::uint32_t per = sequential ? std::max(1, kBufferBytes / m_recordLength) : 1;
        const std::uint32_t n = std::min(per, m_count - recno + 1);
        m_buffer.resize(qsizetype(n) * m_recordLength);
        const qsizetype got = m_file.readAt(recordOffset(recno), m_buffer.data(), m_buffer.size());
        const std::uint32_t whole = std::uint32_t(got / m_recordLength);
        if (whole == 0)
            m_file.damaged();
        m_bufferFirst = recno;
        m_bufferCount = whole;
    }
    m_record = QByteArray::fromRawData(m_buffer.constData() + qsizetype(recno - m_bufferFirst) * m_recordLength,
                                       m_recordLength);
    return m_record;
}

QByteArray DbfFile::readRecordFresh(std::uint32_t recno)
{
    dropBuffer();
    return m_file.readExact(recordOffset(recno), m_recordLength);
}

void DbfFile::writeRecord(std::uint32_t recno, const QByteArray &record)
{
    Q_ASSERT(record.size() == m_recordLength);
    dropBuffer();
    m_file.writeAt(recordOffset(recno), record);
}

std::uint32_t DbfFile::appendRecord(const QByteArray &record, const std::function<bool(std::uint32_t)> &claim)
{
    // The count as the file has it now: another program may have appended.
    HeldEnd end = heldEnd();
    return appendRecord(record, claim, end);
}

DbfFile::HeldEnd DbfFile::heldEnd()
{
    HeldEnd end{readCount(), m_file.size()};
    checkNoRecordsBeyondCount(end.count, end.size);
    dbaseDate(end.date, QDate::currentDate(), YearForm::Since1900);
    return end;
}

std::uint32_t DbfFile::appendRecord(const QByteArray &record, const std::function<bool(std::uint32_t)> &claim,
                                    HeldEnd &end)
{
    Q_ASSERT(record.size() == m_recordLength);
    const std::uint32_t count = end.count;
    // A program that locks the slot of its new record before it counts it
    // (TDbf does) may hold the next one: take the first free slot.
    std::uint32_t recno = m_lastAppended > count ? m_lastAppended + 1 : count + 1;
    while (claim && !claim(recno)) {
        if (recno - count > kMaxSlotsSkipped)
            throw Error(
                QStringLiteral("Die Tabelle \"%1\" ist von einem anderen Programm gesperrt.").arg(m_file.path()));
        ++recno;
    }
    QByteArray bytes = record;
    const std::int64_t at = recordOffset(recno);
    if (at + m_recordLength >= end.size)
        bytes.append(kFileEnd);
    dropBuffer();
    m_file.writeAt(at, bytes);
    end.size = std::max<std::int64_t>(end.size, at + bytes.size());
    // Counted only once it is written. Every appender adds one, so the
    // count comes out right whichever of two finishes first.
    constexpr int kDateAndCount = Header::Records + 4 - Header::Changed;
    static_assert(Header::Records == Header::Changed + 3);
    char h[kDateAndCount];
    std::memcpy(h, end.date, sizeof end.date);
    put32(h + Header::Records - Header::Changed, count + 1);
    m_file.writeAt(Header::Changed, h, kDateAndCount);
    end.count = count + 1;
    m_count = std::max(count + 1, recno);
    m_lastAppended = recno;
    return recno;
}

void DbfFile::touchDate()
{
    char h[3];
    dbaseDate(h, QDate::currentDate(), YearForm::Since1900);
    m_file.writeAt(Header::Changed, h, 3);
}

QByteArray DbfFile::blankRecord() const
{
    return QByteArray(m_recordLength, ' ');
}

} // namespace venalto::dbase
