/*
 * Produces the workbooks for the import tests and the articles and messages expected from them.
 * Some files come from Python scripts or converter programs, whose failure check() turns into an
 * exception; others are written through XlsWriter or put together record by record, which also
 * allows damaged ones. The main sheet exists three times, in two scripts and in kMainCells, and
 * all of them must agree with mainArticles(), since one test compares every variant with that
 * list. The two functions at the end read a table back for the comparison; they drop its index and
 * move its current record.
 */
#include "ImportFixtures.h"

#include "TestSupport.h"
#include "XlsBuilders.h"
#include "XlsTools.h"
#include "platform/xls/XlsWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <stdexcept>

namespace venalto::test::import {

using xls::Biff;
using xls::le16;

// GoogleTest finds this by the argument's type and prints readable fields when a comparison fails,
// instead of the bytes of the object.
void PrintTo(const Article &a, std::ostream *os)
{
    *os << '[' << a.gruppe.toStdString() << " | " << a.name.toStdString() << " | "
        << a.nummer.toStdString() << " | " << a.preis.toStdString() << ']';
}

QList<Article> mainArticles()
{
    // The texts as a table gives them back: " Sanitär " has lost its trailing blank, and 129.99
    // has become "129,99". The two empty articles are sheet rows 3 and 4; row 4 has cells only in
    // E and F.
    return {
        {u"Möbel"_qs, u"Tisch"_qs, u"#123"_qs, u"129,99"_qs},
        {u"Möbel"_qs, u"Stuhl"_qs, u"123"_qs, u"99,99"_qs},
        {},
        {},
        {u" Sanitär"_qs, u"Kloschüssel"_qs, QString(), u"199"_qs},
        {u"Büro"_qs, u"Lampe \"Luxe\""_qs, u"A-1"_qs, u"12,50"_qs},
    };
}

QList<Article> formattedArticles()
{
    // Numbers appear without padding, so 29.9 gives "29,9", while the text "19,90" keeps its zero.
    // The third article is the row with borders only, and the last has nothing but a price.
    return {
        {u"Rad"_qs, u"Klingel"_qs, u"K1"_qs, u"4,5"_qs},
        {u"Rad"_qs, u"Sattel"_qs, u"S1"_qs, u"29,9"_qs},
        {},
        {u"Licht"_qs, u"Lampe"_qs, u"L1"_qs, u"12"_qs},
        {u"Licht"_qs, u"Dynamo"_qs, u"D1"_qs, u"19,90"_qs},
        {{}, {}, {}, u"7"_qs},
    };
}

QList<Article> zeichenArticles()
{
    // "Sattel " has 7 characters, and with 93 more the name fills the width of 100 exactly.
    const QString sattel = u"Sattel "_qs + QString(93, u'x');
    return {
        {u"Räder"_qs, u"Preis 5 EUR - \"Gut\""_qs, u"R-1"_qs, u"12,50"_qs},
        {u"Räder"_qs, u"?-Lenker"_qs, u"Nr. '7'"_qs, u"3"_qs},
        {u"Räder"_qs, sattel, {}, {}},
    };
}

QStringList zeichenChanges()
{
    // Row numbers count from 1 with the heading as 1, so the first article is "Zeile 2". Name and
    // number are quoted as stored, after the replacement, which is why "?-Lenker" stands here.
    const QString gut = u"Zeile 2, \"Preis 5 EUR - \"Gut\"\" (Nummer \"R-1\"), "_qs;
    const QString lenker = u"Zeile 3, \"?-Lenker\" (Nummer \"Nr. '7'\"), "_qs;
    const QString sattel = u"Zeile 4, \"Sattel "_qs + QString(93, u'x') + u"\" (Nummer \"\"), "_qs;
    return {
        gut + u"Name: \"€\" als \"EUR\" gespeichert"_qs,
        gut + u"Name: \"–\" als \"-\" gespeichert"_qs,
        gut + u"Name: \"„\" als \"\"\" gespeichert"_qs,
        gut + u"Name: \"“\" als \"\"\" gespeichert"_qs,
        lenker + u"Name: \"Ω\" (U+03A9) kann in der Artikeltabelle nicht gespeichert werden, dort steht \"?\""_qs,
        lenker + u"Nummer: \"‚\" als \"'\" gespeichert"_qs,
        lenker + u"Nummer: \"‘\" als \"'\" gespeichert"_qs,
        sattel + u"Name: auf 100 Zeichen gekürzt, \""_qs + QString(27, u'x') + u"\" fehlt"_qs,
    };
}

namespace {

// Throws with the name of the tool and its output, so a program that is not installed or fails is
// named in the test result instead of showing up later as an unreadable workbook.
void check(bool ok, const QString &what, const QString &output)
{
    if (!ok)
        throw std::runtime_error((what + u": "_qs + output).toStdString());
}

// One run writes all six xlwt workbooks into the folder given as argument. Rows and columns count
// from 0. Empty strings written with a style become blank cells, which differ from cells never
// written. The formatted sheet has borders down to row 499 but its last value in A to D in row 6.
const char kXlwtScript[] = R"(
import sys, xlwt
out = sys.argv[1]
styled = xlwt.easyxf('')

def book():
    return xlwt.Workbook(encoding='cp1252')

def heading(ws):
    for c, t in enumerate(['Gruppe', 'Name', 'Nummer', 'Preis']):
        ws.write(0, c, t)

def second(wb):
    ws = wb.add_sheet('Zweites')
    for c, v in enumerate(['Andere', 'Gruppe', 'X', 1]):
        ws.write(1, c, v)

wb = book()
ws = wb.add_sheet('Artikel')
heading(ws)
rows = {1: ['Möbel', 'Tisch', '#123', 129.99],
        2: ['Möbel', 'Stuhl', 123, 99.99],
        5: [' Sanitär ', 'Kloschüssel', None, 199],
        6: ['Büro', 'Lampe "Luxe"', 'A-1', '12,50']}
for r, vals in rows.items():
    for c, v in enumerate(vals):
        if v is None:
            ws.write(r, c, '', styled)
        else:
            ws.write(r, c, v)
ws.write(4, 4, 'Notiz')
ws.write(4, 5, 5)
second(wb)
wb.save(out + '/main.xls')

wb = book()
wb.add_sheet('Leer')
second(wb)
wb.save(out + '/empty.xls')

wb = book()
ws = wb.add_sheet('Kopf')
heading(ws)
second(wb)
wb.save(out + '/firstrow.xls')

wb = book()
ws = wb.add_sheet('Leerzellen')
heading(ws)
ws.write(1, 0, '', styled)
ws.row(2).set_cell_mulblanks(1, 3, styled)
ws.write(3, 0, 'Bad')
ws.write(3, 1, 'Wanne')
wb.save(out + '/blanks.xls')

wb = book()
ws = wb.add_sheet('Umrandet')
heading(ws)
bordered = xlwt.easyxf('borders: left thin, right thin, top thin, bottom thin')
data = {1: ['Rad', 'Klingel', 'K1', 4.5], 2: ['Rad', 'Sattel', 'S1', 29.9],
        4: ['Licht', 'Lampe', 'L1', 12], 5: ['Licht', 'Dynamo', 'D1', '19,90'], 6: [None, None, None, 7]}
for r in range(1, 500):
    if r in data:
        for c, v in enumerate(data[r]):
            if v is None:
                ws.write(r, c, '', bordered)
            else:
                ws.write(r, c, v, bordered)
        ws.row(r).set_cell_mulblanks(4, 7, bordered)
    elif r == 8:
        ws.row(r).set_cell_mulblanks(0, 3, bordered)
        ws.write(r, 4, 'Notiz hinter D', bordered)
        ws.row(r).set_cell_mulblanks(5, 7, bordered)
    else:
        ws.row(r).set_cell_mulblanks(0, 7, bordered)
wb.save(out + '/formatted.xls')

wb = book()
ws = wb.add_sheet('Zeichen')
heading(ws)
for r, vals in {1: ['Räder', 'Preis 5 € – „Gut“', 'R-1', '12,50'],
                2: ['Räder', 'Ω-Lenker', 'Nr. ‚7‘', 3],
                3: ['Räder', 'Sattel ' + 'x' * 120, '', '']}.items():
    for c, v in enumerate(vals):
        ws.write(r, c, v)
wb.save(out + '/zeichen.xls')
)";

// Rows of the main sheet as cells: text, or a number when isNumber.
struct Cell {
    // For a number the text is null and must not be read; for a text the number is 0 and means
    // nothing.
    int row, col;
    const char *text;
    double number;
    bool isNumber;
};
// Row 4 has cells only in E and F, which must not be imported. The blank cell C6 of the xlwt sheet
// is not listed, and biff3Main() adds it itself.
const Cell kMainCells[] = {
    {0, 0, "Gruppe", 0, false}, {0, 1, "Name", 0, false}, {0, 2, "Nummer", 0, false},
    {0, 3, "Preis", 0, false},  {1, 0, "Möbel", 0, false}, {1, 1, "Tisch", 0, false},
    {1, 2, "#123", 0, false},   {1, 3, nullptr, 129.99, true}, {2, 0, "Möbel", 0, false},
    {2, 1, "Stuhl", 0, false},  {2, 2, nullptr, 123, true},   {2, 3, nullptr, 99.99, true},
    {4, 4, "Notiz", 0, false},  {4, 5, nullptr, 5, true},     {5, 0, " Sanitär ", 0, false},
    {5, 1, "Kloschüssel", 0, false}, {5, 3, nullptr, 199, true}, {6, 0, "Büro", 0, false},
    {6, 1, "Lampe \"Luxe\"", 0, false}, {6, 2, "A-1", 0, false}, {6, 3, "12,50", 0, false},
};

QByteArray cp1252(const char *utf8)
{
    // Latin-1 and cp1252 agree on the umlauts used here. They differ from 0x80 to 0x9F, so a text
    // with "€" would come out as "?".
    return QString::fromUtf8(utf8).toLatin1(); // these texts lie in Latin-1
}

} // namespace

// The main sheet as openpyxl writes it (shared strings in a
// workbook of today), with the second sheet after it.
const char kOpenpyxlScript[] = R"(
import sys, openpyxl
wb = openpyxl.Workbook()
ws = wb.active
ws.title = 'Artikel'
rows = {0: ['Gruppe', 'Name', 'Nummer', 'Preis'],
        1: ['Möbel', 'Tisch', '#123', 129.99],
        2: ['Möbel', 'Stuhl', 123, 99.99],
        5: [' Sanitär ', 'Kloschüssel', None, 199],
        6: ['Büro', 'Lampe "Luxe"', 'A-1', '12,50']}
for r, vals in rows.items():
    for c, v in enumerate(vals):
        if v is not None:
            ws.cell(row=r + 1, column=c + 1, value=v)
ws.cell(row=5, column=5, value='Notiz')
ws.cell(row=5, column=6, value=5)
second = wb.create_sheet('Zweites')
for c, v in enumerate(['Andere', 'Gruppe', 'X', 1]):
    second.cell(row=2, column=c + 1, value=v)
wb.save(sys.argv[1])
)";

void writeXlwtFixtures(const QString &dir)
{
    // Passed to check() by reference, so it holds what the program wrote by the time check() runs,
    // in whatever order the arguments are evaluated.
    QString output;
    check(xls::runPython(QString::fromUtf8(kXlwtScript), {dir}, &output), u"xlwt"_qs, output);
}

void convertToExcel95(const QString &in, const QString &out)
{
    QString output;
    // The program's success alone is not enough: the file must exist as well, or the tests would
    // fail only when opening it.
    check(xls::ssconvert({u"-T"_qs, u"Gnumeric_Excel:excel_biff7"_qs, in, out}, &output)
              && QFile::exists(out),
          u"ssconvert"_qs, output);
}

void convertWithLibreOffice(const QString &in, const QString &outDir, const QString &scratch)
{
    QString output;
    QDir().mkpath(outDir);
    // The output keeps the name of the input, so outDir must not be the input's folder: the source
    // itself would then satisfy the check.
    check(xls::libreOfficeConvert({in}, u"xls:MS Excel 97"_qs, outDir, scratch, &output)
              && QFile::exists(outDir + u'/' + QFileInfo(in).fileName()),
          u"LibreOffice"_qs, output);
}

void writeOpenpyxlMain(const QString &path)
{
    QString output;
    check(xls::runPython(QString::fromUtf8(kOpenpyxlScript), {path}, &output) && QFile::exists(path),
          u"openpyxl"_qs, output);
}

void convertWithLibreOffice(const QString &in, const QString &filter, const QString &outDir, const QString &scratch)
{
    QString output;
    QDir().mkpath(outDir);
    // "xlsx:Calc MS Excel 2007 XML" gives "xlsx", and "ods" without a colon gives the whole text.
    // With main.xls as input the check then looks for main.xlsx or main.ods.
    const QString extension = filter.section(u':', 0, 0);
    check(xls::libreOfficeConvert({in}, filter, outDir, scratch, &output)
              && QFile::exists(outDir + u'/' + QFileInfo(in).completeBaseName() + u'.' + extension),
          u"LibreOffice"_qs, output);
}

void writeBiff4Main(const QString &path)
{
    XlsWriter w;
    w.open(path);
    for (const Cell &c : kMainCells) {
        // The writer is given text, so 129.99 becomes "129,99". QString::number keeps six
        // significant digits, enough for these values but not for longer ones.
        QString text = c.isNumber ? QString::number(c.number).replace(u'.', u',')
                                  : QString::fromUtf8(c.text);
        w.writeCell(c.col, c.row, text);
    }
    w.close();
}

QByteArray biff3Main()
{
    Biff b;
    // The ends are one past the last cell used: row 6 and column 5 give 7 and 6.
    b.bof(0x0209, 0x0010).dims(0, 7, 0, 6);
    for (const Cell &c : kMainCells) {
        if (!c.isNumber)
            b.label(c.row, c.col, cp1252(c.text));
        else if (c.number == 199)
            b.rk(c.row, c.col, (199u << 2) | 2u); // an integer RK
        else
            b.number(c.row, c.col, c.number);
    }
    // The blank C6 comes after the cells of row 6, so the records are not in row order.
    b.blank(5, 2);
    return b.eof().bytes();
}

QByteArray biff4WithBadRecord()
{
    Biff b;
    b.bof(0x0409, 0x0010).dims(0, 4, 0, 4);
    b.label(1, 0, "Eins").label(1, 1, "Erster");
    b.label(2, 0, "Zwei");
    // Row 2, column 1, with a length of 50 while only the 4 bytes of "kurz" follow. Good records
    // stand before and after it, which shows what skipping it keeps.
    b.rec(0x0204, le16(2) + le16(1) + le16(0) + le16(50) + "kurz");
    b.label(3, 0, "Drei").label(3, 1, "Dritter");
    return b.eof().bytes();
}

QByteArray biff8BadSecondSheet()
{
    // The first four bytes are the position of the sheet in the stream. It is not known until
    // everything is laid out, so 0 stands there until withSheetOffsets() gets the finished bytes.
    // The length of the name takes a single byte.
    const auto boundSheet = [](const QByteArray &name) {
        return xls::le32(0) + QByteArray(1, 0) + QByteArray(1, 0) + QByteArray(1, char(name.size()))
               + QByteArray(1, 0) + name;
    };
    Biff g;
    g.bof(0x0809, 0x0005, 0x0600);
    g.rec(0x0085, boundSheet("Gut")).rec(0x0085, boundSheet("Kaputt"));
    g.eof();
    g.bof(0x0809, 0x0010, 0x0600).dims8(0, 3, 0, 2);
    g.label8(1, 0, u"Eins"_qs).label8(1, 1, u"Erster"_qs);
    g.label8(2, 0, u"Zwei"_qs).label8(2, 1, u"Zweiter"_qs);
    g.eof();
    g.bof(0x0809, 0x0010, 0x0600).dims8(0, 2, 0, 2);
    // Claims 50 characters and has 4, like the bad record of biff4WithBadRecord(), with the extra
    // flag byte that BIFF8 puts before the characters. It lies on the second sheet, so the first
    // can be read without meeting it.
    g.rec(0x0204, le16(1) + le16(0) + le16(0) + le16(50) + QByteArray(1, 0) + "kurz");
    g.eof();
    return xls::buildOle2({{u"Workbook"_qs, xls::withSheetOffsets(g.bytes())}}).bytes;
}

QList<Article> articles(ArticleTable &table)
{
    QList<Article> out;
    // Without an index the records come in the order they were appended, which the expected lists
    // rely on. The table is left past its last record, so callers check its position beforehand.
    table.setIndex(QString());
    for (table.first(); !table.atEnd(); table.next())
        out << Article{table.fieldText(field::GRUPPE), table.fieldText(field::NAME),
                       table.fieldText(field::NUMMER), table.fieldText(field::PREIS)};
    return out;
}

bool otherFieldsEmpty(ArticleTable &table)
{
    // The fields that articles() does not read. An empty table gives true, so the callers check
    // the articles as well.
    const QString others[] = {field::BILD, field::NOTES, field::BEGINN, field::ENDE, field::AKTUELL,
                              field::VON,  field::Z1,    field::Z2,     field::Z3,   field::Z4,
                              field::Z5,   field::Z6};
    table.setIndex(QString());
    for (table.first(); !table.atEnd(); table.next())
        for (const QString &f : others)
            if (!table.fieldText(f).isEmpty())
                return false;
    return true;
}

} // namespace venalto::test::import
