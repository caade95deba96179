#pragma once
// Appends articles from the first worksheet of an Excel file: one article
// per row from the second row on, columns A to D as GRUPPE, NAME, NUMMER,
// PREIS. Window-free, so the import window and `venalto --import` share it.
#include "catalogue/ArticleTable.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace venalto {

class XlsReader;

struct ExcelImportHooks {
    // A bad record of the workbook: the prompt ends with "Continue?"; true
    // goes on reading.
    std::function<bool(const QString &prompt)> askContinue;
    // Blank cells that the reader reports while reading the workbook.
    std::function<void(int col, int row)> blankCell;
    // Called before each row (done, total); false cancels between rows.
    std::function<bool(int done, int total)> progress;
};

struct ExcelImportResult {
    int added = 0;
    bool cancelled = false;
    // A bad record of the workbook answered No: nothing was added.
    bool stopped = false;
    // What the table stored otherwise than the file gave, one line per
    // character or cut text: Zeile 2, "Tisch" (Nummer "#1"), Name: ...
    QStringList changes;
};

// "8 Artikel importiert."
QString importCountText(const ExcelImportResult &result);
// The changes under a heading; empty when there are none.
QString importChangesText(const ExcelImportResult &result);

// A cell of the first worksheet as the import writes it: text unchanged, a
// number with a decimal comma on every machine (129.99 becomes "129,99",
// also in Switzerland), the empty text for an empty or missing cell.
// Nothing is trimmed.
QString importCellText(const XlsReader &reader, int col, int row);

// The last row up to lastRow (from DIMENSIONS) that holds a value in
// columns A to D: where the import ends. Empty rows before it still come
// in as empty articles. 0 when no row from the second on has one.
int lastRowWithValue(const XlsReader &reader, int lastRow);

// Opens the table if it is closed, appends and posts one article per row,
// closes the reader in every case and moves back to the remembered record.
// Each bad record of the workbook is asked about once; a No ends the import
// before the first article, since the rows the reader left unread would
// only come in as empty or partial articles. Errors (no Excel file, a record
// that cannot be stored) throw; articles posted before stay.
ExcelImportResult importExcel(ArticleTable &table, const QString &file, const ExcelImportHooks &hooks);

} // namespace venalto
