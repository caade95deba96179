/*
 * Checks the writer's workbooks in two ways: byte by byte, by splitting the file into records, and
 * through xlrd, ssconvert and LibreOffice, which must read back the same texts. One shared list of
 * sample cells feeds these checks, so its size and its largest row and column fix the expected
 * counts and dimensions. Further tests cover error messages, limits and the open, write, close
 * cycle, including replacement of an existing file and destruction while open. Tests that need an
 * outside program are skipped when it is not installed.
 */
#include "platform/Error.h"
#include "platform/xls/XlsWriter.h"

#include "TestSupport.h"
#include "XlsTools.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace venalto;
using namespace venalto::test;

namespace {

// Column comes first, as in the arguments of writeCell; the records and the xlrd dump put the row
// first.
struct Cell {
    int col, row;
    QString text;
};

struct Rec {
    int type;
    QByteArray body;
};

// Splits the stream into records with a four byte header: type, then body length, both low byte
// first. The bytes 04 02 0C 00 mean type 0x0204 with 12 body bytes, so the next header is 16 bytes
// further on.
QList<Rec> records(const QByteArray &bytes)
{
    QList<Rec> out;
    qsizetype p = 0;
    while (p + 4 <= bytes.size()) {
        const auto *u = reinterpret_cast<const unsigned char *>(bytes.constData() + p);
        const int type = u[0] | (u[1] << 8), len = u[2] | (u[3] << 8);
        out.append({type, bytes.mid(p + 4, len)});
        p += 4 + len;
    }
    // Catches both leftovers of one to three bytes and a last record cut short, since p then runs
    // past the end while mid() returns only what is there. ASSERT can't be used in a function that
    // returns a value.
    EXPECT_EQ(p, bytes.size()) << "trailing bytes after the last record";
    return out;
}

int u16(const QByteArray &b, int at)
{
    // The casts matter where char is signed: a byte such as 0xFF would otherwise become -1 and
    // spoil the sum.
    return static_cast<unsigned char>(b[at]) | (static_cast<unsigned char>(b[at + 1]) << 8);
}

// A small price list: umlauts, the euro sign, an empty text, a lone blank,
// cells written out of row order, a text of exactly 255 bytes.
const QList<Cell> &sampleCells()
{
    // The largest row is 7 and the largest column is 4, which the dimension checks expect as 8 and
    // 5. A cell added beyond these changes the expected numbers in the tests.
    static const QList<Cell> cells = {
        {0, 0, QStringLiteral(" ")},
        {1, 0, QStringLiteral(" ")},
        {0, 1, QStringLiteral("Müller & Söhne: Preisliste vom: 24.12.1999")},
        {0, 3, QStringLiteral("GRUPPE")},
        {3, 3, QStringLiteral("PREIS in DEM")},
        {0, 5, QString()},
        {1, 5, QStringLiteral("Kloschüssel \"Luxus\", 5€; ß")},
        {3, 5, QStringLiteral("120.99")},
        {2, 7, QString(255, QChar(u'ä'))},
        {4, 2, QStringLiteral("late,\nwith a line break")},
    };
    return cells;
}

class XlsWriterTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so every test has its own folder, which is
    // removed with the fixture.
    QTemporaryDir dir;
    QString path(const QString &name) const { return dir.filePath(name); }

    // An Error thrown here is not caught, so it fails the calling test. LibreOffice derives its
    // output name from the default name, which the CSV path in that test relies on.
    QString writeSample(const QString &name = QStringLiteral("preise.xls"))
    {
        XlsWriter w;
        w.open(path(name));
        for (const Cell &c : sampleCells())
            w.writeCell(c.col, c.row, c.text);
        w.close();
        return path(name);
    }
};

TEST_F(XlsWriterTest, RecordsAreExactlyTheExcel4WorksheetList)
{
    const QList<Rec> recs = records(readBytes(writeSample()));
    const int n = int(sampleCells().size());
    // With the ten sample cells this is 36 records: index 0, then 1 to 21, the dimensions at 22,
    // the cells at 23 to 32 and three closing records at 33 to 35. It must be an ASSERT because
    // the fixed indexes below would otherwise run off the list.
    ASSERT_EQ(recs.size(), 1 + 21 + 1 + n + 3);

    EXPECT_EQ(recs[0].type, 0x0409);
    ASSERT_EQ(recs[0].body.size(), 6);
    EXPECT_EQ(u16(recs[0].body, 0), 0x0400);
    EXPECT_EQ(u16(recs[0].body, 2), 0x0010);
    for (int i = 1; i <= 21; ++i)
        EXPECT_EQ(recs[i].type, 0x0443) << i;

    const Rec &dims = recs[22];
    EXPECT_EQ(dims.type, 0x0200);
    EXPECT_EQ(u16(dims.body, 0), 0); // first row
    EXPECT_EQ(u16(dims.body, 2), 8); // last row + 1
    EXPECT_EQ(u16(dims.body, 4), 0); // first column
    EXPECT_EQ(u16(dims.body, 6), 5); // last column + 1

    // Cells are expected in the order they were written, not sorted by row: the one in row 2 comes
    // last.
    for (int i = 0; i < n; ++i) {
        const Rec &r = recs[23 + i];
        const Cell &c = sampleCells()[i];
        ASSERT_EQ(r.type, 0x0204) << i;
        EXPECT_EQ(u16(r.body, 0), c.row);
        EXPECT_EQ(u16(r.body, 2), c.col);
        EXPECT_EQ(u16(r.body, 4), 0); // format 0
        // The text length is stored at offset 6 and the text starts at offset 8, so the 255
        // character sample has a body of 263 bytes.
        EXPECT_EQ(u16(r.body, 6), r.body.size() - 8);
    }
    EXPECT_EQ(recs[23 + n].type, 0x003D);
    EXPECT_EQ(recs[24 + n].type, 0x023E);
    EXPECT_EQ(u16(recs[24 + n].body, 0) & 0x0006, 0x0006) << "grid lines and headings";
    EXPECT_EQ(recs[25 + n].type, 0x000A);
}

TEST_F(XlsWriterTest, EmptySheetHasZeroDimensions)
{
    XlsWriter w;
    w.open(path(QStringLiteral("leer.xls")));
    w.close();
    const QList<Rec> recs = records(readBytes(path(QStringLiteral("leer.xls"))));
    // The same list without cells: 1 + 21 + 1 + 0 + 3. The dimensions keep index 22.
    ASSERT_EQ(recs.size(), 26);
    EXPECT_EQ(recs[22].body, QByteArray(10, '\0'));
}

TEST_F(XlsWriterTest, XlrdReadsTheSameTexts)
{
    if (!xls::havePythonModule(QStringLiteral("xlrd")))
        GTEST_SKIP() << "python3-xlrd is not installed";
    QString err;
    const auto dump = xls::xlrdDump(writeSample(), &err);
    ASSERT_TRUE(dump) << err.toStdString();
    ASSERT_EQ(dump->size(), 1);
    const QJsonObject sheet = (*dump)[0].toObject();
    EXPECT_EQ(sheet[QStringLiteral("dimnrows")].toInt(), 8);
    QMap<QPair<int, int>, QString> got;
    for (const auto &v : sheet[QStringLiteral("cells")].toArray()) {
        const QJsonArray c = v.toArray();
        // The empty sample text must also come back as a text cell. As an empty cell of type 0 it
        // would be left out of the dump and the map comparison would fail.
        EXPECT_EQ(c[2].toInt(), 1) << "text cell";
        got[{c[0].toInt(), c[1].toInt()}] = c[3].toString();
    }
    QMap<QPair<int, int>, QString> want;
    for (const Cell &c : sampleCells())
        want[{c.row, c.col}] = c.text;
    // Comparing whole maps also finds cells that were never written, which the CSV tests below
    // don't look for.
    EXPECT_EQ(got, want);
}

TEST_F(XlsWriterTest, GnumericReadsTheSameTexts)
{
    if (!xls::haveProgram(QStringLiteral("ssconvert")))
        GTEST_SKIP() << "gnumeric's ssconvert is not installed";
    const QString csv = path(QStringLiteral("out.csv"));
    QString out;
    ASSERT_TRUE(xls::ssconvert({writeSample(), csv}, &out)) << out.toStdString();
    const QList<QStringList> rows = xls::readCsv(csv);
    for (const Cell &c : sampleCells()) {
        // Guards the index below. The sample with a comma and a line break also depends on
        // quoting: were it split, later rows would shift.
        ASSERT_LT(c.row, rows.size());
        ASSERT_LT(c.col, rows[c.row].size());
        EXPECT_EQ(rows[c.row][c.col], c.text) << c.row << "," << c.col;
    }
}

TEST_F(XlsWriterTest, LibreOfficeReadsTheSameTexts)
{
    if (!xls::haveProgram(QStringLiteral("soffice")))
        GTEST_SKIP() << "LibreOffice is not installed";
    const QString outDir = path(QStringLiteral("lo"));
    QDir().mkpath(outDir);
    QString out;
    // UTF-8 (76) CSV, comma separated, double quotes
    ASSERT_TRUE(xls::libreOfficeConvert({writeSample()}, QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76"),
                                        outDir, path(QStringLiteral("scratch")), &out))
        << out.toStdString();
    // The converter keeps the base name of preise.xls and changes the suffix.
    const QList<QStringList> rows = xls::readCsv(outDir + QStringLiteral("/preise.csv"));
    for (const Cell &c : sampleCells()) {
        ASSERT_LT(c.row, rows.size()) << out.toStdString();
        ASSERT_LT(c.col, rows[c.row].size());
        EXPECT_EQ(rows[c.row][c.col], c.text) << c.row << "," << c.col;
    }
}

TEST_F(XlsWriterTest, ErrorsCarryTheirMessages)
{
    // Returns a marker text when nothing is thrown, so one helper serves for both expected
    // messages and expected success. Exceptions of other types pass through and fail the test.
    const auto message = [](auto &&f) -> QString {
        try {
            f();
        } catch (const Error &e) {
            return e.message();
        }
        return QStringLiteral("(no error)");
    };
    XlsWriter w;
    EXPECT_EQ(message([&] { w.open(QString()); }), QStringLiteral("Filename is missing"));
    EXPECT_EQ(message([&] { w.open(QStringLiteral("   ")); }), QStringLiteral("Filename is missing"));
    // Also shows that the two rejected open calls left the writer closed.
    EXPECT_EQ(message([&] { w.writeCell(0, 0, QStringLiteral("x")); }),
              QStringLiteral("Can not write cells when file is closed"));

    w.open(path(QStringLiteral("a.xls")));
    // The refused second open must leave the first file open, as the writes below still need it.
    EXPECT_EQ(message([&] { w.open(path(QStringLiteral("b.xls"))); }), QStringLiteral("File is allready open"));
    // The arguments are column 2, row 3, while the message names the row first.
    EXPECT_EQ(message([&] { w.writeCell(2, 3, QString(256, u'x')); }),
              QStringLiteral("Cell R3,C2: String length more than 255 bytes"));
    // 255 characters of Windows-1252 are 255 bytes, umlauts included
    EXPECT_EQ(message([&] { w.writeCell(0, 0, QString(255, u'ü')); }), QStringLiteral("(no error)"));
    EXPECT_EQ(message([&] { w.writeCell(0, 0, QString(256, u'ü')); }),
              QStringLiteral("Cell R0,C0: String length more than 255 bytes"));
    // rows and columns that the 16-bit fields would wrap onto other cells
    EXPECT_NE(message([&] { w.writeCell(256, 0, QStringLiteral("x")); }), QStringLiteral("(no error)"));
    EXPECT_NE(message([&] { w.writeCell(0, 16384, QStringLiteral("x")); }), QStringLiteral("(no error)"));
    EXPECT_NE(message([&] { w.writeCell(-1, 0, QStringLiteral("x")); }), QStringLiteral("(no error)"));
    w.close();
    EXPECT_FALSE(w.isOpen());
    w.close(); // closing twice does nothing

    // A failed open must not leave the writer in the open state.
    EXPECT_NE(message([&] { w.open(path(QStringLiteral("no/such/folder/x.xls"))); }), QStringLiteral("(no error)"));
    EXPECT_FALSE(w.isOpen());
}

TEST_F(XlsWriterTest, FileAppearsOnlyOnCloseAndAFailedRunKeepsEarlierCells)
{
    const QString target = path(QStringLiteral("preise.xls"));
    writeBytes(target, "old workbook");

    XlsWriter w;
    w.open(target);
    w.writeCell(0, 0, QStringLiteral("eins"));
    EXPECT_EQ(readBytes(target), QByteArray("old workbook")) << "the real name is replaced only on close";
    // The text is refused before it adds a record, so the file below holds just the first cell.
    EXPECT_THROW(w.writeCell(0, 1, QString(300, u'x')), Error);
    w.close(); // as a failing caller does
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("preise.xls")})
        << "no temporary file is left";

    const QList<Rec> recs = records(readBytes(target));
    // The 26 records of an empty sheet plus one cell, which sits at index 23.
    ASSERT_EQ(recs.size(), 27);
    EXPECT_EQ(recs[23].type, 0x0204);
    EXPECT_EQ(recs[23].body.mid(8), QByteArray("eins"));

    // the writer can be opened again at once
    w.open(target);
    w.writeCell(1, 1, QStringLiteral("zwei"));
    w.close();
    // Again one cell: 28 records would mean that "eins" from the first run had been carried over.
    EXPECT_EQ(records(readBytes(target)).size(), 27);
}

TEST_F(XlsWriterTest, DestroyingAnOpenWriterCompletesTheFile)
{
    // The inner block ends the writer's life without close(). The file must then exist under its
    // real name and finish with the same closing record as after a normal close.
    const QString target = path(QStringLiteral("x.xls"));
    {
        XlsWriter w;
        w.open(target);
        w.writeCell(0, 0, QStringLiteral("a"));
    }
    const QList<Rec> recs = records(readBytes(target));
    ASSERT_FALSE(recs.isEmpty());
    EXPECT_EQ(recs.last().type, 0x000A);
}

} // namespace
