#pragma once
// One open file of the table with positioned reads and writes and the
// one-byte region locks that dBase programs use for shared access. Locks
// are open-file-description locks, so two tables open in one process
// exclude each other as two processes do, and closing one file does not
// drop the locks of another.
#include "platform/LittleEndian.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>

struct stat;
class QDate;

namespace venalto::dbase {

// Lock positions of the dBase IV scheme, far above any data.
namespace lockpos {
constexpr std::int64_t Header = 0xEFFFFFFFLL; // table header: appends
inline std::int64_t record(std::int64_t recno)
{
    return Header - 1 - recno;
}
constexpr std::int64_t Index = Header - 1; // whole production index, 1 byte
constexpr std::int64_t Memo = Header - 1;  // memo file, 2 bytes
// Free Pascal's TDbf on Linux keeps to a scheme of its own: the header at
// 0x7FFFFFFF, record n at 0x7FFFFFFF - n, and index blocks by their own
// bytes. Taken as well, so that TDbf programs wait for us too.
constexpr std::int64_t FpcHeader = 0x7FFFFFFFLL;
inline std::int64_t fpcRecord(std::int64_t recno)
{
    return FpcHeader - recno;
}
constexpr std::int64_t FpcIndexBlocks = FpcHeader; // bytes 0 .. this
} // namespace lockpos

class BinaryFile {
public:
    BinaryFile() = default;
    ~BinaryFile();
    BinaryFile(const BinaryFile &) = delete;
    BinaryFile &operator=(const BinaryFile &) = delete;

    // Throws Error naming the file.
    void open(const QString &path, bool writable);
    void close();
    bool isOpen() const { return m_fd >= 0; }
    const QString &path() const { return m_path; }
    QString fileName() const;

    std::int64_t size() const;
    // The file's status now; false when it cannot be had.
    bool statInto(struct stat &st) const;
    // Sets the modification (and access) time, in nanoseconds since 1970.
    bool setModified(std::int64_t ns);
    // Reads up to length bytes; fewer only at the end of the file.
    qsizetype readAt(std::int64_t offset, char *data, qsizetype length) const;
    // Reads exactly length bytes or throws the "damaged" error.
    void readExact(std::int64_t offset, char *data, qsizetype length) const;
    QByteArray readExact(std::int64_t offset, qsizetype length) const;
    void writeAt(std::int64_t offset, const char *data, qsizetype length);
    void writeAt(std::int64_t offset, const QByteArray &bytes) { writeAt(offset, bytes.constData(), bytes.size()); }
    void truncate(std::int64_t size);
    void sync();

    // Non-blocking; false when another holder has the range.
    bool tryLock(std::int64_t offset, std::int64_t length, bool exclusive = true);
    // Waits up to timeoutMs; false when still locked then.
    bool lock(std::int64_t offset, std::int64_t length, bool exclusive, int timeoutMs);
    void unlock(std::int64_t offset, std::int64_t length);

    [[noreturn]] void fail(const QString &what) const;
    [[noreturn]] void damaged() const;

private:
    int m_fd = -1;
    QString m_path;
};

// The one message for a table file whose bytes make no sense, naming the
// index page where that was found when there is one.
[[noreturn]] void throwDamaged(const QString &path, std::optional<std::uint32_t> page = std::nullopt);

// Holds a lock for a scope.
class LockGuard {
public:
    LockGuard() = default;
    LockGuard(BinaryFile &file, std::int64_t offset, std::int64_t length)
        : m_file(&file), m_offset(offset), m_length(length)
    {}
    ~LockGuard() { release(); }
    LockGuard(LockGuard &&o) noexcept { *this = std::move(o); }
    LockGuard &operator=(LockGuard &&o) noexcept
    {
        release();
        m_file = o.m_file;
        m_offset = o.m_offset;
        m_length = o.m_length;
        o.m_file = nullptr;
        return *this;
    }
    void release()
    {
        if (m_file && m_file->isOpen())
            m_file->unlock(m_offset, m_length);
        m_file = nullptr;
    }
    bool held() const { return m_file != nullptr; }

private:
    BinaryFile *m_file = nullptr;
    std::int64_t m_offset = 0;
    std::int64_t m_length = 0;
};

// The date in the header of the table and of the index, a byte each for
// year, month and day. The table file counts years from 1900 (2026 is 126),
// the index keeps the year's last two digits (26): so dBase IV wrote them,
// and other programs read each file's date that way.
enum class YearForm { Since1900, TwoDigits };
void dbaseDate(char *out, const QDate &day, YearForm year);

} // namespace venalto::dbase
