#pragma once
// `xlsr` / `eimp`: reads cells of the first worksheet of an Excel 3.0, 4.0,
// 5.0/95 or 97 file. Columns and rows are 0-based.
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
    // A bad record: shown with its text, a line break and "Continue?";
    // false (No) stops. Unset means No.
    std::function<bool(const QString &text)> askContinue;

    // Errors: "Filename is missing", "File is not a Excel file",
    // "File is not a Excel Workbook".
    void open(const QString &path);
    // Opens path, reads its first worksheet and closes it again, reporting
    // blank cells; returns the last used row index from DIMENSIONS: -1 for an
    // empty sheet, 0 without DIMENSIONS. Same errors as open().
    int readWorkbook(const QString &path);
    // Number, text, a formula's stored result, "TRUE"/"FALSE" or an error
    // text; false when not found. Boolean and error constants and empty
    // cells leave value unchanged.
    bool readCell(int sheet, int col, int row, QString &value) const;
    void close();
    bool isOpen() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace venalto
