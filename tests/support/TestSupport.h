#pragma once
#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <atomic>
#include <functional>
#include <thread>

namespace venalto::test {

// The checkout's root and the shared fixtures (set by CTest's environment).
QString sourceDir();
QString fixturesDir();

QByteArray readBytes(const QString &path);
void writeBytes(const QString &path, const QByteArray &bytes);

// A file as Windows-1252 text with CR LF: joins lines with "\r\n" after each.
QByteArray crlfLines(std::initializer_list<const char *> latin1Lines);

// Runs a program and returns its exit code; output goes to *out when given.
int run(const QString &program, const QStringList &args, QByteArray *out = nullptr,
        int timeoutMs = 120000, const QByteArray &stdinData = {});

// The message of the venalto::Error f throws; "(no error)" when it throws none.
QString errorOf(const std::function<void()> &f);

// Debian's Python with its modules (xlrd, xlwt, dbf ...), not the first on PATH.
QString debianPython();

// Makes a FIFO at path. Until destroyed, a guard opens its writing end once
// timeoutMs have passed: a reader stuck waiting on it comes back (and the
// test fails on what it got) instead of hanging the suite.
class FifoGuard {
public:
    explicit FifoGuard(const QString &path, int timeoutMs = 5000);
    ~FifoGuard();
    FifoGuard(const FifoGuard &) = delete;
    FifoGuard &operator=(const FifoGuard &) = delete;
    // True once a reader had to be let go.
    bool rescued() const { return m_rescued; }

private:
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_rescued{false};
    std::thread m_thread;
};

} // namespace venalto::test
