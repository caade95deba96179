#pragma once
// Workbooks for the import's tests, written by programs other than ours
// where one exists (xlwt, gnumeric, LibreOffice) and by hand or by our own
// writer for the Excel 3.0 and 4.0 formats no Debian tool writes.
#include "catalogue/ArticleTable.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <ostream>

namespace venalto::test::import {

struct Article {
    QString gruppe, name, nummer, preis;
    bool operator==(const Article &) const = default;
};
void PrintTo(const Article &a, std::ostream *os);

// The first sheet of every "main" workbook: a heading row that is never
// read, then
//   row 1  Möbel | Tisch | #123 | 129.99
//   row 2  Möbel | Stuhl | 123 | 99.99         (numbers in C and D)
//   row 3  (empty)
//   row 4  -     | -     | -    | -     | Notiz | 5   (only beyond D)
//   row 5  " Sanitär " | Kloschüssel | (blank) | 199
//   row 6  Büro  | Lampe "Luxe" | A-1 | "12,50"  (a price typed as text)
// and a second sheet "Zweites" with an article of its own in row 1.
// The articles it gives in a German locale, as the table stores them
// (trailing blanks go with the field's padding):
QList<Article> mainArticles();

// Python (xlwt, Excel 97) writing into dir: main.xls, empty.xls (an empty
// first sheet, data on the second), firstrow.xls (data only in row 0),
// blanks.xls (BLANK at A2, MULBLANK B3:D3, then data in row 3),
// formatted.xls (formattedArticles() in rows 1 to 6, row 3 empty, then
// bordered empty cells A to H down to row 499 and a note in E9),
// zeichen.xls (zeichenArticles(): characters code page 850 lacks and a
// name longer than the field, told as zeichenChanges()). Throws
// std::runtime_error with the tool's output on failure.
void writeXlwtFixtures(const QString &dir);
QList<Article> formattedArticles();
// As the template table stores them (NAME is 100 wide).
QList<Article> zeichenArticles();
QStringList zeichenChanges();
// gnumeric: in -> out as an Excel 95 workbook (BIFF7).
void convertToExcel95(const QString &in, const QString &out);
// LibreOffice headless: in -> outDir/<same name> as Excel 97.
void convertWithLibreOffice(const QString &in, const QString &outDir, const QString &scratch);
// LibreOffice headless: in -> outDir/<base name>.<filter's extension>,
// e.g. "xlsx:Calc MS Excel 2007 XML" or "ods".
void convertWithLibreOffice(const QString &in, const QString &filter, const QString &outDir, const QString &scratch);
// python3-openpyxl: the main workbook as .xlsx.
void writeOpenpyxlMain(const QString &path);
// The main sheet through our Excel 4.0 writer (numbers as German text).
void writeBiff4Main(const QString &path);
// The main sheet as a hand-made Excel 3.0 worksheet (LABEL, NUMBER, RK).
QByteArray biff3Main();

// An Excel 4.0 worksheet with rows 1 to 3, whose B3 is a LABEL claiming more
// text than its record holds: a bad record for the reader.
QByteArray biff4WithBadRecord();
// An Excel 97 workbook (in a compound file) whose second sheet holds a bad
// record; the first sheet has two good rows.
QByteArray biff8BadSecondSheet();

// Every record of the table in natural order (GRUPPE, NAME, NUMMER, PREIS);
// leaves the table at its end.
QList<Article> articles(ArticleTable &table);
// True when every other field of every record is empty.
bool otherFieldsEmpty(ArticleTable &table);

} // namespace venalto::test::import
