/*
 * Opens files as plain descriptors and refuses what is not a regular file. The type is checked on
 * the open descriptor and not on the path, so the file checked is the file used, even if the path
 * changes meanwhile. On success the caller owns the descriptor and must close it.
 */
#include "platform/RegularFile.h"

#include "platform/Error.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace venalto {

RegularFileOpen openRegularFile(const QString &path, bool writable)
{
    RegularFileOpen r;
    const QByteArray native = QFile::encodeName(path);
    // O_NONBLOCK keeps the open from waiting on a FIFO; O_CLOEXEC keeps the descriptor out of
    // programs started later.
    const int fd = ::open(native.constData(), (writable ? O_RDWR : O_RDONLY) | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        r.error = errno;
        // A folder fails here when opened for writing; opened for reading it gets a descriptor and
        // is caught by the type check below.
        r.notRegular = r.error == EISDIR;
        return r;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        r.error = errno;
        r.notRegular = true;
        ::close(fd);
        return r;
    }
    // Reads and writes of a regular file wait as usual.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        r.error = errno;
        ::close(fd);
        return r;
    }
    r.fd = fd;
    return r;
}

QString notRegularFileMessage(const QString &path)
{
    return QStringLiteral("Die Datei \"%1\" ist keine gewöhnliche Datei (sondern etwa ein Ordner, eine Pipe "
                          "oder ein Gerät) und wird nicht gelesen.")
        .arg(path);
}

QByteArray readRegularFile(const QString &path)
{
    const RegularFileOpen f = openRegularFile(path, false);
    // Tested first, because the descriptor is -1 in this case too.
    if (f.notRegular)
        throw Error(notRegularFileMessage(path));
    auto failed = [&](int err) {
        return Error(QStringLiteral("Die Datei \"%1\" kann nicht gelesen werden: %2")
                         .arg(path, QString::fromLocal8Bit(std::strerror(err))));
    };
    if (f.fd < 0)
        throw failed(f.error);
    QByteArray bytes;
    struct stat st {};
    // The size merely saves reallocations; the loop reads to the end, even if the file has grown
    // since.
    if (::fstat(f.fd, &st) == 0 && st.st_size > 0)
        bytes.reserve(qsizetype(st.st_size));
    char chunk[65536];
    for (;;) {
        const ssize_t n = ::read(f.fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            // Saved first, as close may overwrite errno.
            const int err = errno;
            ::close(f.fd);
            throw failed(err);
        }
        if (n == 0)
            break;
        bytes.append(chunk, qsizetype(n));
    }
    ::close(f.fd);
    return bytes;
}

} // namespace venalto
