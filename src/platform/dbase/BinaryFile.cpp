#include "platform/dbase/BinaryFile.h"

#include "platform/Error.h"
#include "platform/RegularFile.h"

#include <QDate>
#include <QFileInfo>
#include <QThread>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace venalto::dbase {

namespace {
// A lock waited for is tried again after 1, 2, 4 ... ms, at most this.
constexpr int kLongestStepMs = 20;
} // namespace

void dbaseDate(char *out, const QDate &day, YearForm year)
{
    constexpr int kFirstYear = 1900, kYearsInCentury = 100;
    out[0] = static_cast<char>(year == YearForm::Since1900 ? day.year() - kFirstYear : day.year() % kYearsInCentury);
    out[1] = static_cast<char>(day.month());
    out[2] = static_cast<char>(day.day());
}

BinaryFile::~BinaryFile()
{
    close();
}

void BinaryFile::open(const QString &path, bool writable)
{
    // Closed before the new open, so if that throws, the object holds no file rather than the
    // former one.
    close();
    m_path = path;
    const RegularFileOpen f = openRegularFile(path, writable);
    if (f.notRegular)
        throw Error(notRegularFileMessage(path));
    if (f.fd < 0) {
        if (f.error == ENOENT)
            throw Error(QStringLiteral("Die Datei \"%1\" fehlt.").arg(path));
        throw Error(QStringLiteral("Die Datei \"%1\" kann nicht geöffnet werden: %2")
                        .arg(path, QString::fromLocal8Bit(std::strerror(f.error))));
    }
    m_fd = f.fd;
}

void BinaryFile::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    // Without the reset a second close would hit a number the system may have given to another
    // file by then.
    m_fd = -1;
}

QString BinaryFile::fileName() const
{
    return QFileInfo(m_path).fileName();
}

void BinaryFile::fail(const QString &what) const
{
    // Reads errno, so it must be called right after the failed system call, before anything else
    // can change it.
    throw Error(QStringLiteral("%1 \"%2\": %3").arg(what, m_path, QString::fromLocal8Bit(std::strerror(errno))));
}

void BinaryFile::damaged() const
{
    throwDamaged(m_path);
}

void throwDamaged(const QString &path, std::optional<std::uint32_t> page)
{
    if (!page)
        throw Error(QStringLiteral("Die Datei \"%1\" ist beschädigt.").arg(path));
    throw Error(QStringLiteral("Die Datei \"%1\" ist beschädigt (Seite %2).").arg(path).arg(*page));
}

std::int64_t BinaryFile::size() const
{
    struct stat st {};
    if (::fstat(m_fd, &st) != 0)
        fail(QStringLiteral("Fehler beim Lesen von"));
    return st.st_size;
}

bool BinaryFile::statInto(struct stat &st) const
{
    return ::fstat(m_fd, &st) == 0;
}

bool BinaryFile::setModified(std::int64_t ns)
{
    const struct timespec t {
        // Split into seconds and the rest: 1,500,000,000 ns gives 1 s and 500,000,000 ns.
        time_t(ns / 1'000'000'000LL), long(ns % 1'000'000'000LL)
    };
    // futimens takes the access time first and the modification time second; both are set to the
    // same moment.
    const struct timespec times[2] = {t, t};
    return ::futimens(m_fd, times) == 0;
}

qsizetype BinaryFile::readAt(std::int64_t offset, char *data, qsizetype length) const
{
    qsizetype done = 0;
    while (done < length) {
        // pread may deliver less than asked, so each round goes on behind the bytes already there.
        const ssize_t n = ::pread(m_fd, data + done, size_t(length - done), off_t(offset + done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            fail(QStringLiteral("Fehler beim Lesen von"));
        }
        // End of file is no error here: the caller gets the shorter count and judges it, as
        // readExact does.
        if (n == 0)
            break;
        done += n;
    }
    return done;
}

void BinaryFile::readExact(std::int64_t offset, char *data, qsizetype length) const
{
    // The offset is tested before the read, so a negative one is reported as damage and not as an
    // invalid argument from the system.
    if (offset < 0 || readAt(offset, data, length) != length)
        damaged();
}

QByteArray BinaryFile::readExact(std::int64_t offset, qsizetype length) const
{
    QByteArray bytes(length, Qt::Uninitialized);
    readExact(offset, bytes.data(), length);
    return bytes;
}

void BinaryFile::writeAt(std::int64_t offset, const char *data, qsizetype length)
{
    qsizetype done = 0;
    while (done < length) {
        // A short write is continued from where it stopped. If a later round fails, the bytes
        // written before it stay in the file.
        const ssize_t n = ::pwrite(m_fd, data + done, size_t(length - done), off_t(offset + done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            fail(QStringLiteral("Fehler beim Schreiben von"));
        }
        done += n;
    }
}

void BinaryFile::truncate(std::int64_t size)
{
    if (::ftruncate(m_fd, off_t(size)) != 0)
        fail(QStringLiteral("Fehler beim Schreiben von"));
}

void BinaryFile::sync()
{
    // fdatasync waits for the data and for what is needed to read it back, such as a new size, but
    // not for the file times.
    if (::fdatasync(m_fd) != 0)
        fail(QStringLiteral("Fehler beim Schreiben von"));
}

bool BinaryFile::tryLock(std::int64_t offset, std::int64_t length, bool exclusive)
{
    struct flock fl {};
    fl.l_type = exclusive ? F_WRLCK : F_RDLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = off_t(offset);
    fl.l_len = off_t(length);
    // Locks of this kind require a process number of 0.
    fl.l_pid = 0;
    for (;;) {
        // The lock belongs to this open of the file, not to the process. Two objects that open the
        // same file in one program therefore exclude each other, and closing one does not drop the
        // locks of the other.
        if (::fcntl(m_fd, F_OFD_SETLK, &fl) == 0)
            return true;
        if (errno == EINTR)
            continue;
        // Either code may mean that another holder has a conflicting lock.
        if (errno == EAGAIN || errno == EACCES)
            return false;
        // A read-only file cannot take a write lock: a reader then goes without.
        if (errno == EBADF)
            return true;
        fail(QStringLiteral("Fehler beim Sperren von"));
    }
}

bool BinaryFile::lock(std::int64_t offset, std::int64_t length, bool exclusive, int timeoutMs)
{
    int waited = 0;
    int step = 1;
    while (!tryLock(offset, length, exclusive)) {
        if (waited >= timeoutMs)
            return false;
        QThread::msleep(step);
        waited += step;
        step = std::min(step * 2, kLongestStepMs);
    }
    return true;
}

void BinaryFile::unlock(std::int64_t offset, std::int64_t length)
{
    struct flock fl {};
    // Releases just the given range; locks on other bytes stay.
    fl.l_type = F_UNLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = off_t(offset);
    fl.l_len = off_t(length);
    ::fcntl(m_fd, F_OFD_SETLK, &fl);
}

} // namespace venalto::dbase
