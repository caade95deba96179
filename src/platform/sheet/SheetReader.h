#pragma once
// The first worksheet of a workbook of today, row by row, its cells as a
// person sees them in a German spreadsheet program: Office Open XML
// workbooks (.xlsx, .xlsm, also Strict), OpenDocument spreadsheets (.ods,
// flat .fods) and text tables (.csv, .txt). Which one a file is, its
// content says, not its name. Excel 3.0 to 97 files are not read here.
#include <QByteArray>
#include <QString>
#include <functional>
#include <vector>

namespace venalto::sheet {

enum class Kind { Other, Xls, Xlsx, Ods, FlatOds, Text };

// What the bytes of a file are; Other for anything no reader takes.
Kind detectKind(const QByteArray &file);

struct Cell {
    int col = 0; // 0-based
    QString text;
};

// A row with at least one cell that is not empty: its 0-based index and the
// non-empty cells in column order. Rows come in ascending order; empty rows
// never come. Return false to stop reading.
using RowSink = std::function<bool(int row, const std::vector<Cell> &cells)>;

// The bounds a reader keeps, whatever a file claims.
inline constexpr int kMaxRows = 1048576;
inline constexpr int kMaxColumns = 16384;
inline constexpr qint64 kMaxCells = 10'000'000;
// Characters of one cell, and of all shared strings of a workbook together.
inline constexpr qsizetype kMaxCellChars = 1'000'000;
inline constexpr qint64 kMaxStringChars = 64'000'000;

// Reads the first worksheet (workbook order) of file, which is of kind
// (not Other, not Xls). Throws Error with a German message for a damaged or
// hostile file; nothing read before then counts, so callers collect first.
void readFirstSheet(const QByteArray &file, Kind kind, const RowSink &sink);

// Cell texts as the import writes them, shared by the readers.
// A number with a decimal comma, up to 15 significant digits, no grouping.
QString numberText(double value);
// A spreadsheet serial day number (1900 system; date1904 for the other) as a
// German date, time or both.
enum class DateStyle { None, Date, Time, TimeSeconds, DateTime, DateTimeSeconds };
QString serialDateText(double serial, DateStyle style, bool date1904);
// An ISO 8601 date or date-time (as ODS and xlsx "d" cells hold them) in
// German form; the text unchanged when it is none.
QString isoDateText(const QString &iso);
// "WAHR" / "FALSCH", as a German spreadsheet shows a truth value.
QString boolText(bool value);

// The message for a file whose table is larger than the bounds.
QString tooManyCellsMessage();
// The message for a cell, or shared strings, of more text than the bounds.
QString tooMuchTextMessage();

} // namespace venalto::sheet
