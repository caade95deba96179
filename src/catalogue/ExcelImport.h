#pragma once
// Appends articles from the first worksheet of a workbook (Excel 3.0 to 97,
// Office Open XML, OpenDocument, or a text table): one article per row from
// the second row on, columns A to D as GRUPPE, NAME, NUMMER, PREIS; as
// choices, columns named by the first row, and articles updated by their
// number. Window-free, so the import window and `venalto --import` share it.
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

struct ExcelImportOptions {
    // The first row names the columns ("Gruppe", "Preis", "Grundpreis" ...)
    // instead of columns A to D.
    bool namedColumns = false;
    // An article whose number is in the table already is overwritten in the
    // imported columns instead of added again.
    bool update = false;
};

struct ExcelImportResult {
    int added = 0;
    int updated = 0;   // with update: articles whose imported columns changed
    int unchanged = 0; // with update: articles the file gave as they were
    bool update = false;
    // Headings no field or name/value pair answers to, each once.
    QStringList unknownHeadings;
    // Rows left out, one line each: duplicate numbers, no number, no free pair.
    QStringList skipped;
    bool cancelled = false;
    // A bad record of the workbook answered No: nothing was added.
    bool stopped = false;
    // What the table stored otherwise than the file gave, one line per
    // character or cut text: Zeile 2, "Tisch" (Nummer "#1"), Name: ...
    QStringList changes;
};

// "8 Artikel importiert."; with update "2 Artikel angefügt, 3 aktualisiert,
// 1 unverändert."
QString importCountText(const ExcelImportResult &result);
// Unknown headings and rows left out, under their headings; empty when none.
QString importNotesText(const ExcelImportResult &result);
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
// Workbooks of today (see platform/sheet/SheetReader.h) are read whole before
// the first article; a file that is none of the formats gets the messages of
// the Excel reader.
ExcelImportResult importExcel(ArticleTable &table, const QString &file, const ExcelImportHooks &hooks,
                              const ExcelImportOptions &options = {});

// The headings of the article table's fields, as exportArticles writes them
// and named columns read them: "Gruppe", "Name", "Nummer", "Preis", "Bild",
// "Beschreibung", "Auktionsbeginn", "Auktionsende", "Aktuelles Gebot", "Von".
struct FieldHeading {
    const QString &field;
    QString heading;
};
const QList<FieldHeading> &fieldHeadings();

// Every article with headed columns: the fields above, then one column per
// name of a name/value pair (in the order they first appear). .xlsx, .ods or
// .csv by the ending of file; returns how many articles went out. Throws
// Error when the file cannot be written; the table stays as it was.
int exportArticles(ArticleTable &table, const QString &file);

} // namespace venalto
