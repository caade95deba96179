// The Excel 97 workbook writer read back by xlrd, gnumeric, LibreOffice and
// our own reader: several sheets, texts beyond Latin-1, shared strings that
// run over CONTINUE records, a workbook small enough for the mini stream and
// one large enough for a DIFAT.
#include "platform/Error.h"
#include "platform/xls/WorkbookWriter.h"
#include "platform/xls/XlsReader.h"

#include "TestSupport.h"
#include "XlsTools.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace venalto;
using namespace venalto::test;

namespace {

using Cells = QMap<QPair<int, int>, QString>; // (row, column) -> text
// The common shape for both directions: books to be written are built as this, and what xlrd
// returns is turned into it again for comparison.
struct Sheet {
    QString name;
    Cells cells;
};
using Book = QList<Sheet>;

// Three sheets: umlauts, the euro sign, Greek (two bytes a character), an
// empty text, the same text twice, the last row.
Book smallBook()
{
    Book b;
    b.append({QStringLiteral("Preisliste 1"),
              {{{0, 0}, QStringLiteral(" ")},
               {{1, 0}, QStringLiteral("Müller & Söhne: Preisliste vom: 24.12.1999")},
               {{5, 0}, QString()},
               {{5, 1}, QStringLiteral("Kloschüssel \"Luxus\", 5€; ß")},
               {{5, 3}, QStringLiteral("120.99")},
               {{6, 3}, QStringLiteral("120.99")}}});
    b.append({QStringLiteral("Preisliste 2"),
              {{{0, 0}, QStringLiteral(" ")}, {{5, 2}, QStringLiteral("Ωμέγα")}, {{6, 3}, QStringLiteral("120.99")}}});
    // Rows count from 0, so 65535 is the last one; the error test below shows 65536 being refused.
    // The wide gap between the two cells must not move the lower one.
    b.append({QStringLiteral("Größen"), {{{0, 0}, QStringLiteral("oben")}, {{65535, 3}, QStringLiteral("ganz unten")}}});
    return b;
}

// Long texts of both widths cross record borders inside their characters;
// many of them make the file too large for 109 FAT sectors.
Book largeBook()
{
    Book b;
    b.append({QStringLiteral("Lang"), {}});
    for (int r = 0; r < 200; ++r) {
        // Every third row is made of a character that needs two bytes, the others of letters that
        // need one: row 1 gives 'b', row 3 the omega, row 28 'c'.
        const QChar c = (r % 3 == 0) ? QChar(u'Ω') : QChar(u'a' + r % 26);
        // The lengths differ from row to row, so the texts meet the record borders at different
        // places. Row 5 ends up four characters short of the maximum.
        b[0].cells[{r, 0}] = QString(WorkbookWriter::MaxTextLength - r, c) + QString::number(r);
        // Row 0 would be one character too long, because its number is added to a full text; the
        // cut takes that number off again.
        b[0].cells[{r, 0}].truncate(WorkbookWriter::MaxTextLength);
    }
    b.append({QStringLiteral("Viele"), {}});
    for (int r = 0; r < 1000; ++r)
        for (int c = 0; c < 3; ++c)
            b[1].cells[{r, c}] = QStringLiteral("Zeile %1 Spalte %2 ä").arg(r).arg(c);
    return b;
}

// The keys hold (row, column) but writeCell() takes the column first, hence second before first.
// The map runs row by row, and the file is complete only after close(). Returning the path lets
// callers write and read in one expression.
QString write(const Book &book, const QString &path)
{
    WorkbookWriter w;
    w.open(path);
    for (const Sheet &s : book) {
        w.addSheet(s.name);
        for (auto it = s.cells.cbegin(); it != s.cells.cend(); ++it)
            w.writeCell(it.key().second, it.key().first, it.value());
    }
    w.close();
    return path;
}

// Comparing the keys finds cells that are missing as well as cells too many; the loop then names
// each wrong text with its place. A wrong sheet count leaves this function early, as got[i] would
// otherwise reach past the end.
void expectBook(const Book &got, const Book &want, const char *reader)
{
    ASSERT_EQ(got.size(), want.size()) << reader;
    for (qsizetype i = 0; i < want.size(); ++i) {
        EXPECT_EQ(got[i].name, want[i].name) << reader;
        EXPECT_EQ(got[i].cells.keys(), want[i].cells.keys()) << reader << " sheet " << i;
        for (auto it = want[i].cells.cbegin(); it != want[i].cells.cend(); ++it)
            EXPECT_EQ(got[i].cells.value(it.key()), it.value())
                << reader << " sheet " << i << " R" << it.key().first << "C" << it.key().second;
    }
}

// The dump gives each cell as row, column, type and text. Type 1 is text in xlrd, so a "120.99"
// that had become a number is reported here. Without a dump the result is empty.
std::optional<Book> viaXlrd(const QString &path, QString *err)
{
    const auto dump = xls::xlrdDump(path, err, QString());
    if (!dump)
        return std::nullopt;
    Book b;
    for (const auto &v : *dump) {
        const QJsonObject o = v.toObject();
        Sheet s{o[QStringLiteral("name")].toString(), {}};
        for (const auto &c : o[QStringLiteral("cells")].toArray()) {
            const QJsonArray a = c.toArray();
            EXPECT_EQ(a[2].toInt(), 1) << "text cell";
            s.cells[{a[0].toInt(), a[1].toInt()}] = a[3].toString();
        }
        b.append(s);
    }
    return b;
}

// Our reader gives no sheet names and no list of cells: it is asked for
// every cell the book should hold and for its neighbours.
void expectOurReaderReads(const QString &path, const Book &want)
{
    XlsReader r;
    r.open(path);
    ASSERT_EQ(r.sheetCount(), want.size());
    for (qsizetype i = 0; i < want.size(); ++i) {
        for (auto it = want[i].cells.cbegin(); it != want[i].cells.cend(); ++it) {
            QString v;
            // The return value tells an empty text from no cell: the empty text in R5C0 must be
            // found too.
            EXPECT_TRUE(r.readCell(int(i), it.key().second, it.key().first, v));
            EXPECT_EQ(v, it.value()) << "sheet " << i << " R" << it.key().first << "C" << it.key().second;
            QString none;
            // Checks the cell below, unless the book fills it or it would lie beyond the last row.
            // Below R5C3 stands R6C3, so nothing is asked there; below R6C3 row 7 must be empty.
            if (!want[i].cells.contains({it.key().first + 1, it.key().second}) && it.key().first < 65535) {
                EXPECT_FALSE(r.readCell(int(i), it.key().second, it.key().first + 1, none));
            }
        }
    }
    r.close();
}

// The position in the CSV gives row and column. Empty fields are dropped, because a CSV fills them
// in merely to reach the next text.
Cells csvCells(const QString &path)
{
    Cells cells;
    const QList<QStringList> rows = xls::readCsv(path);
    for (qsizetype r = 0; r < rows.size(); ++r)
        for (qsizetype c = 0; c < rows[r].size(); ++c)
            if (!rows[r][c].isEmpty())
                cells[{int(r), int(c)}] = rows[r][c];
    return cells;
}

// A CSV has no empty texts: those cells are left out of what it is held to.
Cells withoutEmpty(const Cells &cells)
{
    // A single blank is not empty and stays, so the " " in R0C0 is still expected from the CSV.
    Cells out;
    for (auto it = cells.cbegin(); it != cells.cend(); ++it)
        if (!it.value().isEmpty())
            out.insert(it.key(), it.value());
    return out;
}

class WorkbookWriterTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path(const QString &name) const { return dir.filePath(name); }
};

TEST_F(WorkbookWriterTest, XlrdAndOurReaderReadEverySheetAndCell)
{
    if (!xls::havePythonModule(QStringLiteral("xlrd")))
        GTEST_SKIP() << "python3-xlrd is not installed";
    for (const auto &[name, book] : {std::pair{"small.xls", smallBook()}, std::pair{"large.xls", largeBook()}}) {
        SCOPED_TRACE(name);
        const QString file = write(book, path(QString::fromLatin1(name)));
        const QByteArray bytes = readBytes(file);
        // These eight bytes open every OLE2 compound file, the container around an Excel 97
        // workbook.
        ASSERT_TRUE(bytes.startsWith(QByteArray::fromHex("D0CF11E0A1B11AE1")));
        // The sheet count tells the books apart: three in the small one, two in the large one.
        if (book.size() == 3) {
            EXPECT_LT(bytes.size(), 8192) << "the small book lives in the mini stream";
        } else {
            // The header lists 109 FAT sectors of 128 entries, each for a sector of 512 bytes:
            // 7143424 bytes. Beyond that further FAT sectors have to be listed in a DIFAT.
            EXPECT_GT(bytes.size(), 109 * 128 * 512) << "the large book needs a DIFAT sector";
        }
        QString err;
        const auto got = viaXlrd(file, &err);
        // Stops the test here, since the next line dereferences the result.
        ASSERT_TRUE(got) << err.toStdString();
        expectBook(*got, book, "xlrd");
        expectOurReaderReads(file, book);
    }
}

TEST_F(WorkbookWriterTest, GnumericReadsEverySheet)
{
    if (!xls::haveProgram(QStringLiteral("ssconvert")))
        GTEST_SKIP() << "gnumeric's ssconvert is not installed";
    const Book book = smallBook();
    const QString file = write(book, path(QStringLiteral("book.xls")));
    QString out;
    // With -S every sheet becomes a file of its own, and %n is its number counted from 0, matching
    // the index below.
    ASSERT_TRUE(xls::ssconvert({QStringLiteral("-S"), file, path(QStringLiteral("sheet-%n.csv"))}, &out))
        << out.toStdString();
    for (qsizetype i = 0; i < book.size(); ++i)
        EXPECT_EQ(csvCells(path(QStringLiteral("sheet-%1.csv").arg(i))), withoutEmpty(book[i].cells)) << i;
}

TEST_F(WorkbookWriterTest, LibreOfficeReadsEverySheet)
{
    if (!xls::haveProgram(QStringLiteral("soffice")))
        GTEST_SKIP() << "LibreOffice is not installed";
    const Book book = smallBook();
    write(book, path(QStringLiteral("book.xls")));
    const QString outDir = path(QStringLiteral("lo"));
    QDir().mkpath(outDir);
    QString out;
    // UTF-8 CSV, every sheet into a file of its own ("book-<sheet name>.csv")
    ASSERT_TRUE(xls::libreOfficeConvert({path(QStringLiteral("book.xls"))},
                                        QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,"
                                                       "false,false,false,-1"),
                                        outDir, path(QStringLiteral("scratch")), &out))
        << out.toStdString();
    // The sheet name is part of the file name, so this also checks that names with umlauts and
    // blanks came through.
    for (const Sheet &s : book)
        EXPECT_EQ(csvCells(outDir + QStringLiteral("/book-%1.csv").arg(s.name)), withoutEmpty(s.cells))
            << s.name.toStdString() << "\n"
            << out.toStdString();
}

TEST_F(WorkbookWriterTest, ErrorsCarryTheirMessages)
{
    // Gives the text of the error, or a text that matches no expected message if nothing was
    // thrown. Exceptions of other types pass through and fail the test.
    const auto message = [](auto &&f) -> QString {
        try {
            f();
        } catch (const Error &e) {
            return e.message();
        }
        return QStringLiteral("(no error)");
    };
    WorkbookWriter w;
    EXPECT_EQ(message([&] { w.open(QStringLiteral(" ")); }), QStringLiteral("Filename is missing"));
    // The failed open above must have left the writer closed; this call depends on it.
    EXPECT_EQ(message([&] { w.writeCell(0, 0, QStringLiteral("x")); }),
              QStringLiteral("Can not write cells when file is closed"));
    w.open(path(QStringLiteral("a.xls")));
    EXPECT_EQ(message([&] { w.open(path(QStringLiteral("b.xls"))); }), QStringLiteral("File is allready open"));
    // The arguments are column, row, while the message names the row first. 65535 and 255 are the
    // last valid numbers, so both cases go just one beyond.
    EXPECT_EQ(message([&] { w.writeCell(0, 65536, QStringLiteral("x")); }),
              QStringLiteral("Cell R65536,C0: Cell outside the worksheet"));
    EXPECT_EQ(message([&] { w.writeCell(256, 0, QStringLiteral("x")); }),
              QStringLiteral("Cell R0,C256: Cell outside the worksheet"));
    EXPECT_EQ(message([&] { w.writeCell(1, 2, QString(32768, u'x')); }),
              QStringLiteral("Cell R2,C1: String length more than 32767 characters"));
    EXPECT_EQ(message([&] { w.addSheet(QStringLiteral("a/b")); }), QStringLiteral("Sheet name \"a/b\" is not valid"));
    // The same writer is still open after all the refusals, and close() must still give a complete
    // file. Names that differ only in case count as equal.
    w.addSheet(QStringLiteral("Eins"));
    EXPECT_EQ(message([&] { w.addSheet(QStringLiteral("eins")); }),
              QStringLiteral("Sheet name \"eins\" is used twice"));
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("a.xls")))) << "complete only on close";
    w.close();
    EXPECT_TRUE(QFile::exists(path(QStringLiteral("a.xls"))));
}

} // namespace
