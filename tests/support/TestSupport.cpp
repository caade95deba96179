/*
 * Helpers for tests that work with real files, child processes and FIFOs. The file helpers throw
 * std::runtime_error when they fail, whereas run() reports its own failures as negative return
 * values. FifoGuard keeps a background thread for its whole lifetime, steered through an atomic
 * stop flag.
 */
#include "TestSupport.h"
#include "platform/Error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <chrono>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace venalto::test {

QString sourceDir()
{
    return QString::fromLocal8Bit(qgetenv("VENALTO_SOURCE_DIR"));
}

QString fixturesDir()
{
    return QDir::cleanPath(QString::fromLocal8Bit(qgetenv("VENALTO_FIXTURES")));
}

QString errorOf(const std::function<void()> &f)
{
    try {
        f();
    } catch (const Error &e) {
        // Other exception types are not caught here and reach the caller.
        return e.message();
    }
    return QStringLiteral("(no error)");
}

QByteArray readBytes(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString());
    return f.readAll();
}

void writeBytes(const QString &path, const QByteArray &bytes)
{
    // Creates missing parent directories first, since opening a file for writing does not.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + path.toStdString());
}

QByteArray crlfLines(std::initializer_list<const char *> lines)
{
    QByteArray out;
    for (const char *l : lines)
        out += QByteArray(l) + "\r\n";
    return out;
}

// Returns -1 if the program did not start, -2 on timeout and -3 if it crashed. *out is written
// only once the program has ended by itself, and holds stderr mixed with stdout.
int run(const QString &program, const QStringList &args, QByteArray *out, int timeoutMs,
        const QByteArray &stdinData)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForStarted(10000))
        return -1;
    if (!stdinData.isEmpty())
        p.write(stdinData);
    // Gives the child end-of-file on stdin; without it, a program that reads to the end would wait
    // until the timeout.
    p.closeWriteChannel();
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        return -2;
    }
    if (out)
        *out = p.readAll();
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -3;
}

QString debianPython()
{
    return QStringLiteral("/usr/bin/python3");
}

FifoGuard::FifoGuard(const QString &path, int timeoutMs)
{
    const QByteArray native = QFile::encodeName(path);
    // Made before the thread starts, so a throw here leaves no thread to join.
    if (::mkfifo(native.constData(), 0600) != 0)
        throw std::runtime_error("cannot make a FIFO at " + path.toStdString());
    m_thread = std::thread([this, native, timeoutMs] {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!m_stop) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (std::chrono::steady_clock::now() < until)
                continue;
            // Succeeds only while a reader has the FIFO open.
            const int fd = ::open(native.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            // The reader's blocked open returns, and the close then gives it end-of-file. The loop
            // goes on, so later readers are released too.
            if (fd >= 0) {
                m_rescued = true;
                ::close(fd);
            }
        }
    });
}

FifoGuard::~FifoGuard()
{
    // Must be set before join, or the loop would never end; the thread notices it after its
    // current 10 ms sleep.
    m_stop = true;
    m_thread.join();
}

} // namespace venalto::test
