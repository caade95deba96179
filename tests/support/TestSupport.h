#pragma once
#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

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

// Debian's Python with its modules (xlrd, xlwt, dbf ...), not the first on PATH.
QString debianPython();

} // namespace venalto::test
