#pragma once
// `xlsr` / `eimp`: reads cells of the worksheets of an Excel 3.0, 4.0,
// 5.0/95 or 97 file. Columns and rows are 0-based; sheet 0 is the first
// worksheet (charts, macro sheets and modules do not count).
#include <QLocale>
#include <QString>
#include <functional>
#include <memory>

namespace venalto {

class XlsReader {
public:
    XlsReader();
    ~XlsReader();
    XlsReader(const XlsReader &) = delete;
    XlsReader &operator=(const XlsReader &) = delete;

    // Called for each blank cell of the first worksheet during readWorkbook.
    std::function<void(int sheet, int col, int row)> onBlankCell;
    // A bad record: receives the whole prompt, the record's text, a line
    // break and "Continue?"; false (No) stops reading, keeping what was read.
    // Unset means No.
    std::function<bool(const QString &prompt)> askContinue;

    // Errors: "Filename is missing", "File is not a Excel file",
    // "File is not a Excel Workbook". Opening while open reopens.
    void open(const QString &path);
    // Opens path, reads its first worksheet and closes it again, reporting
    // blank cells; returns the last used row index from DIMENSIONS: -1 for an
    // empty sheet, 0 without DIMENSIONS. Same errors as open(). Leaves a
    // file opened by open() as it is.
    int readWorkbook(const QString &path);
    // Number (as text in the user's locale, as many digits as needed up to
    // 15, no thousands separators), text, a formula's stored result,
    // "TRUE"/"FALSE" or an error text such as "#N/A". Returns whether a cell
    // record exists there; boolean and error constants and blank cells are
    // found but leave value unchanged, as does an absent cell.
    bool readCell(int sheet, int col, int row, QString &value) const;
    // The same, numbers written in the notation of numbers instead.
    bool readCell(int sheet, int col, int row, QString &value, const QLocale &numbers) const;
    void close();
    bool isOpen() const;
    int sheetCount() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace venalto
