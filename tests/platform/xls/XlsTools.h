#pragma once
// Outside programs that read and write Excel files, used as oracles and as
// fixture makers: Debian's xlrd/xlwt, gnumeric's ssconvert, LibreOffice.
#include <QJsonArray>
#include <QString>
#include <QStringList>
#include <optional>
#include <ostream>

// Readable QString values in test failures.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace venalto::test::xls {

bool haveProgram(const QString &name);
bool havePythonModule(const QString &module);

// Every sheet xlrd loads (worksheets only) as
// {"name", "dimnrows", "cells": [[row, col, ctype, value], ...]}; empty cells
// (ctype 0) are left out, BLANK cells (ctype 6) kept. nullopt when xlrd fails;
// its message goes to *error. encoding: xlrd's encoding_override for byte
// strings; empty for the file's own CODEPAGE.
std::optional<QJsonArray> xlrdDump(const QString &path, QString *error = nullptr,
                                   const QString &encoding = QStringLiteral("cp1252"));

// Runs a Python program with Debian's interpreter; true on exit code 0.
bool runPython(const QString &code, const QStringList &args, QString *output = nullptr);

// ssconvert in -> out with extra arguments (e.g. -T exporter, --recalc).
bool ssconvert(const QStringList &args, QString *output = nullptr);

// The first sheet as CSV rows (UTF-8 decoded, simple quoting).
QList<QStringList> readCsv(const QString &path);

// Converts every input with LibreOffice headless to filter (e.g.
// "csv:Text - txt - csv (StarCalc):44,34,76" or "xls:MS Excel 97") into
// outDir, in one run. Uses its own HOME and profile under scratch.
bool libreOfficeConvert(const QStringList &inputs, const QString &filter, const QString &outDir,
                        const QString &scratch, QString *output = nullptr);

} // namespace venalto::test::xls
