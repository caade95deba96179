#pragma once
// The record loop behind XlsReader: turns a BIFF2 to BIFF8 stream into the
// cells of its worksheets.
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

namespace venalto::biff {

struct CellData {
    enum Kind : uint8_t { Blank, Number, Text, Bool, Error };
    Kind kind = Blank;
    bool formula = false;
    uint8_t code = 0;  // Bool: 0/1, Error: the error code
    uint32_t text = 0; // Text: index into Book::texts
    double number = 0;
};

// Blank cells of one row, columns first to last. Kept as runs: a sheet of
// formatted empty cells holds millions of them, one MULBLANK record each
// row, and a cell apiece would take some thirty times the file's size.
struct BlankRun {
    uint16_t row, first, last;
};

struct SheetData {
    std::unordered_map<uint32_t, CellData> cells; // key: row << 16 | column; no blank cells
    std::vector<BlankRun> blanks;                 // sorted, disjoint within a row, once read
    int lastRow = 0;                              // from DIMENSIONS; 0 without one

    static constexpr int ColumnBits = 16;
    static uint32_t key(int col, int row) { return uint32_t(row) << ColumnBits | uint32_t(col); }
    // True for a blank cell no later record gave a value.
    bool isBlank(int col, int row) const;
};

struct Book {
    std::vector<QString> texts;
    std::vector<SheetData> sheets; // worksheets only
};

enum class Failure { None, NotExcel, NotWorkbook };

struct ParseOptions {
    bool firstSheetOnly = false;
    // Blank cells of the first worksheet, as they are read.
    std::function<void(int col, int row)> onBlank;
    // The whole prompt of a bad record; false stops reading.
    std::function<bool(const QString &prompt)> askContinue;
};

// Parses a workbook or worksheet stream. Returns NotExcel when the stream
// does not begin with a BOF record, NotWorkbook when it is no worksheet or
// workbook (a chart, a macro sheet, an Excel 4.0 workbook).
Failure parseStream(const QByteArray &stream, const ParseOptions &options, Book &book);

// The text of an error code (0x2A -> "#N/A").
QString errorText(uint8_t code);

} // namespace venalto::biff
