/*
 * Feeds workbooks of several Excel generations to XlsReader and checks which cells it finds, what
 * text it gives for them and how it fails. Most inputs are assembled record by record with Biff
 * and, where a container is needed, wrapped by buildOle2; others come from XlsWriter, a stored
 * fixture or third-party programs. Where python3-xlrd is present, expectSameAsXlrd compares the
 * reader with an xlrd dump of the workbook, while literal expectations cover much of the same
 * ground without it. The tests share the Unset sentinel, which separates a cell that left the
 * value alone from one holding empty text. Expected numbers use a decimal comma, so the results
 * depend on the locale the reader formats with.
 */
#include "platform/Error.h"
#include "platform/RegularFile.h"
#include "platform/UserLocale.h"
#include "platform/xls/XlsReader.h"
#include "platform/xls/XlsWriter.h"

#include "TestSupport.h"
#include "XlsBuilders.h"
#include "XlsTools.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>

using namespace venalto;
using namespace venalto::test;
using namespace venalto::test::xls;

namespace {

// Put into the out-parameter before a read. If it is still there afterwards, readCell stored no
// text, which an empty string could not show because empty text is a valid cell value.
const QString Unset = QStringLiteral("<unset>");

// Only Error is turned into text; another exception type passes through and fails the test. The
// fixed "(no error)" result lets a test compare success and failure with the same string check.
QString errorMessage(const std::function<void()> &f)
{
    try {
        f();
    } catch (const Error &e) {
        return e.message();
    }
    return QStringLiteral("(no error)");
}

// Drops the bool that readCell returns, so Unset can mean either "no such cell" or "a cell without
// a text value". Tests that must tell the two apart call readCell themselves. The order here is
// column, then row.
QString cell(XlsReader &r, int sheet, int col, int row)
{
    QString v = Unset;
    r.readCell(sheet, col, row, v);
    return v;
}

// Builds the key used for seen cells and formula sets. The order is sheet, row, column, the
// reverse of the column and row order of readCell: column 1 of row 5 on the first sheet is
// "0:5:1".
QString cellKey(int sheet, int row, int col)
{
    return QStringLiteral("%1:%2:%3").arg(sheet).arg(row).arg(col);
}

// Turns the error code in an xlrd dump into the text the reader gives for a formula error. 0x2A is
// the code for #N/A and has no case of its own, so it takes the default, as would a code not
// listed.
QString xlrdErrorText(int code)
{
    switch (code) {
    case 0x00: return QStringLiteral("#NULL!");
    case 0x07: return QStringLiteral("#DIV/0!");
    case 0x0F: return QStringLiteral("#VALUE!");
    case 0x17: return QStringLiteral("#REF!");
    case 0x1D: return QStringLiteral("#NAME?");
    case 0x24: return QStringLiteral("#NUM!");
    default: return QStringLiteral("#N/A");
    }
}

// Every cell xlrd sees must read the same through the reader, and no other
// cell may be found. formulas names the cells ("sheet:row:col") whose
// boolean or error value is a formula result rather than a constant.
void expectSameAsXlrd(const QString &file, const QJsonArray &dump, const QSet<QString> &formulas = {})
{
    XlsReader r;
    r.open(file);
    // A failed ASSERT leaves only this helper, not the test that called it. It has to stop here
    // because the loop below uses the dump's index as the reader's sheet number.
    ASSERT_EQ(r.sheetCount(), dump.size());
    for (int s = 0; s < dump.size(); ++s) {
        const QJsonObject sheet = dump[s].toObject();
        QSet<QString> seen;
        // The extent of the cells in the dump, which bounds the search for surplus cells further
        // down. A sheet without cells keeps 0 and 0, so nine positions are still probed.
        int maxRow = 0, maxCol = 0;
        for (const auto &v : sheet[QStringLiteral("cells")].toArray()) {
            const QJsonArray c = v.toArray();
            const int row = c[0].toInt(), col = c[1].toInt(), ctype = c[2].toInt();
            maxRow = std::max(maxRow, row);
            maxCol = std::max(maxCol, col);
            seen.insert(cellKey(s, row, col));
            QString got = Unset;
            const std::string where = cellKey(s, row, col).toStdString();
            // Being found is required for each dumped cell, even a blank or a constant boolean
            // whose value then stays Unset. Presence and value are checked separately.
            ASSERT_TRUE(r.readCell(s, col, row, got)) << where;
            const bool formula = formulas.contains(cellKey(s, row, col));
            switch (ctype) {
            case 1: // text
                EXPECT_EQ(got, c[3].toString()) << where;
                break;
            case 2: // number
            case 3: { // number shown as a date
                bool ok = false;
                const double want = c[3].toDouble();
                // The reader returns numbers as localized text, so it is parsed back with the same
                // locale. Comparing values instead of strings avoids depending on how many digits
                // are printed.
                const double have = userLocale().toDouble(got, &ok);
                EXPECT_TRUE(ok) << where << " " << got.toStdString();
                // The tolerance is relative above 1 and absolute below it. For 1e20 it allows a
                // difference of 1e7, for 0.5 it allows 1e-13.
                EXPECT_NEAR(have, want, 1e-13 * std::max(1.0, std::fabs(want))) << where;
                break;
            }
            case 4:
                // A boolean yields TRUE or FALSE only as the result of a formula; as a constant it
                // is found but leaves the value alone. The dump does not tell the two apart, which
                // is why the caller passes the formula cells. Errors below follow the same rule.
                EXPECT_EQ(got, formula ? (c[3].toInt() ? QStringLiteral("TRUE") : QStringLiteral("FALSE")) : Unset)
                    << where;
                break;
            case 5:
                EXPECT_EQ(got, formula ? xlrdErrorText(c[3].toInt()) : Unset) << where;
                break;
            case 6: // blank
                EXPECT_EQ(got, Unset) << where;
                break;
            default:
                ADD_FAILURE() << "unexpected xlrd type " << ctype << " at " << where;
            }
        }
        // Looks for cells the reader invents: each position up to two rows and columns past the
        // dump's extent that xlrd did not list must be reported as not found and leave the value
        // untouched.
        for (int row = 0; row <= maxRow + 2; ++row) {
            for (int col = 0; col <= maxCol + 2; ++col) {
                if (seen.contains(cellKey(s, row, col)))
                    continue;
                QString got = Unset;
                EXPECT_FALSE(r.readCell(s, col, row, got)) << cellKey(s, row, col).toStdString();
                EXPECT_EQ(got, Unset);
            }
        }
    }
    if (!dump.isEmpty()) {
        // readWorkbook returns a zero-based last row, DIMENSIONS stores one past it, hence the
        // minus 1. Only the first sheet counts. A value of 0 is left out, since it may stand for
        // an empty range (-1) or a missing record (0), and toInt also gives 0 for an absent key.
        const int dimnrows = dump[0].toObject()[QStringLiteral("dimnrows")].toInt();
        if (dimnrows > 0) {
            XlsReader w;
            EXPECT_EQ(w.readWorkbook(file), dimnrows - 1);
        }
    }
}

// The cells of a price-list-like worksheet in BIFF3 or BIFF4: every cell
// record kind, formula results of each kind, and a stale cached result (the
// tokens say =1+1, the cache says 7.5; the stored value is what counts).
QByteArray handMadeSheet(int version, int codepage, const QByteArray &umlautBytes)
{
    // The BOF and FORMULA record numbers must belong to the same version. A version other than 3
    // is written as BIFF4.
    const uint16_t bof = version == 3 ? 0x0209 : 0x0409;
    const uint16_t formula = version == 3 ? 0x0206 : 0x0406;
    Biff b;
    b.bof(bof, 0x0010);
    // Zero means that no CODEPAGE record is written, so the reader has to choose an encoding by
    // itself.
    if (codepage)
        b.codepage(uint16_t(codepage));
    // The upper bounds are exclusive: rows 0 to 6 and columns 0 to 4. The last row that
    // readWorkbook reports for this sheet, 6, comes from here.
    b.dims(0, 7, 0, 5);
    b.label(0, 0, "Gruppe").label(0, 1, umlautBytes).label(0, 2, QByteArray());
    b.number(1, 0, 129.99).number(1, 1, -0.5).number(1, 2, 1e20);
    // In an RK value bit 1 marks an integer held in the upper 30 bits and bit 0 asks for a
    // division by 100. Here 42 * 4 + 2 = 170, and shifting right by two gives 42 again.
    b.rk(2, 0, (42u << 2) | 2);                 // integer
    // Both flag bits are set: 12345 * 4 + 3 = 49383, which decodes to 12345 and then, divided by
    // 100, to 123.45.
    b.rk(2, 1, (12345u << 2) | 3);              // integer / 100
    // With bit 1 clear the value is the top word of a double whose low word is zero:
    // 0x4004000000000000 is 2.5.
    b.rk(2, 2, 0x40040000u);                    // 2.5 from the high 30 bits
    b.rk(2, 3, 0x40590000u | 1);                // 100 / 100
    // Multiplied rather than shifted, because a left shift of a negative int is undefined before
    // C++20. The value is 0xFFFFFFE6, and the reader needs a sign-extending shift to get -7 back
    // from it.
    b.rk(2, 4, uint32_t(-7 * 4) | 2);           // negative integer
    // MULRK: row 3, columns 0 to 2
    b.rec(0x00BD, le16(3) + le16(0) + le16(0) + le32((1u << 2) | 2) + le16(0) + le32((2u << 2) | 2) + le16(0)
                      + le32((3u << 2) | 2) + le16(2));
    // RSTRING: text with two formatting runs
    b.rec(0x00D6, le16(3) + le16(3) + le16(0) + le16(4) + QByteArray("fett") + QByteArray(1, 2) + le16(0x0001)
                      + le16(0x0203));
    // Row 4 holds the cells that are found without giving a value: a TRUE constant, an #N/A
    // constant, one BLANK in column 2 and a MULBLANK over columns 3 and 4.
    b.boolerr(4, 0, 1, false).boolerr(4, 1, 0x2A, true).blank(4, 2).mulblank(4, 3, 4);
    b.formula(formula, 5, 0, Biff::numberResult(7.5));
    // Result kind 0 only says that the result is a text; the text itself is in the STRING record
    // after the formula. The two calls must stay together, or the string has no formula to belong
    // to.
    b.formula(formula, 5, 1, Biff::markedResult(0, 0)).string(umlautBytes + " & mehr");
    b.formula(formula, 5, 2, Biff::markedResult(1, 1));
    b.formula(formula, 5, 3, Biff::markedResult(1, 0));
    b.formula(formula, 5, 4, Biff::markedResult(2, 0x07));
    b.formula(formula, 6, 0, Biff::markedResult(2, 0x2A));
    b.label(6, 4, "Ende");
    b.eof();
    return b.bytes();
}

// Must name the same cells as the formula calls in handMadeSheet. Only the boolean and error
// entries change what expectSameAsXlrd expects; the number and text formulas are listed for
// completeness of the set.
const QSet<QString> handMadeFormulas = {cellKey(0, 5, 0), cellKey(0, 5, 1), cellKey(0, 5, 2),
                                        cellKey(0, 5, 3), cellKey(0, 5, 4), cellKey(0, 6, 0)};

// Each test gets its own fixture object and so its own temporary directory, removed when the test
// ends. put returns the full path, ready for open or readWorkbook.
class XlsReaderTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString put(const QString &name, const QByteArray &bytes)
    {
        const QString p = dir.filePath(name);
        writeBytes(p, bytes);
        return p;
    }
    void requireXlrd()
    {
        if (!havePythonModule(QStringLiteral("xlrd")))
            GTEST_SKIP() << "python3-xlrd is not installed";
    }
};

struct HandMadeCase {
    const char *name;
    int version;
    // Zero stands for a file without a CODEPAGE record, as in handMadeSheet.
    int codepage;
    QByteArray umlaut;   // "Möbel" in the file's code page
    // The encoding handed to xlrdDump. It is cp1252 for the files without a CODEPAGE record and
    // for the one with 0x8001.
    const char *xlrdEncoding;
    // GoogleTest finds this through argument-dependent lookup and prints the case by name; without
    // it a failing case would be shown as the raw bytes of the struct.
    friend void PrintTo(const HandMadeCase &c, std::ostream *os) { *os << c.name; }
};

// Joins the temporary directory and put from XlsReaderTest with a case parameter, so one test body
// runs once for each version and code page.
class HandMadeBiff : public XlsReaderTest, public ::testing::WithParamInterface<HandMadeCase> {};

TEST_P(HandMadeBiff, ReadsTheSameAsXlrd)
{
    const HandMadeCase &c = GetParam();
    const QString file = put(QStringLiteral("hand.xls"), handMadeSheet(c.version, c.codepage, c.umlaut));

    XlsReader r;
    r.open(file);
    // Column comes first in these calls: this is column 1 of row 0, the label with the umlaut
    // bytes. The same bytes come back in row 5 through a STRING record, so both paths must decode
    // with the same code page.
    EXPECT_EQ(cell(r, 0, 1, 0), QStringLiteral("Möbel"));
    EXPECT_EQ(cell(r, 0, 1, 5), QStringLiteral("Möbel & mehr"));
    EXPECT_EQ(cell(r, 0, 0, 5), QStringLiteral("7,5")) << "the stored result, not a recalculation";
    EXPECT_EQ(cell(r, 0, 0, 1), QStringLiteral("129,99"));
    EXPECT_EQ(cell(r, 0, 1, 2), QStringLiteral("123,45"));
    EXPECT_EQ(cell(r, 0, 2, 5), QStringLiteral("TRUE"));
    EXPECT_EQ(cell(r, 0, 3, 5), QStringLiteral("FALSE"));
    EXPECT_EQ(cell(r, 0, 4, 5), QStringLiteral("#DIV/0!"));
    EXPECT_EQ(cell(r, 0, 0, 6), QStringLiteral("#N/A"));
    EXPECT_EQ(cell(r, 0, 0, 4), Unset) << "a boolean constant leaves the value";
    EXPECT_EQ(cell(r, 0, 1, 4), Unset) << "an error constant leaves the value";
    EXPECT_EQ(cell(r, 0, 2, 0), QString()) << "an empty text is a text";

    // The skip comes after the literal checks, so these run without xlrd too, and a failure among
    // them still fails the test.
    if (!havePythonModule(QStringLiteral("xlrd")))
        GTEST_SKIP() << "python3-xlrd is not installed";
    QString err;
    const auto dump = xlrdDump(file, &err, QString::fromLatin1(c.xlrdEncoding));
    ASSERT_TRUE(dump) << err.toStdString();
    expectSameAsXlrd(file, *dump, handMadeFormulas);
}

// The byte literals are split after the escape because a hex escape takes as many hex digits as
// follow, and the b and e of "bel" are such digits. The lambda names each test after its case, so
// the names must be unique and limited to letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Versions, HandMadeBiff,
    ::testing::Values(HandMadeCase{"biff4_cp1252", 4, 1252, QByteArray("M\xF6" "bel"), ""},
                      HandMadeCase{"biff4_no_codepage", 4, 0, QByteArray("M\xF6" "bel"), "cp1252"},
                      HandMadeCase{"biff4_ansi_0x8001", 4, 0x8001, QByteArray("M\xF6" "bel"), "cp1252"},
                      HandMadeCase{"biff4_mac_0x8000", 4, 0x8000, QByteArray("M\x9A" "bel"), ""},
                      HandMadeCase{"biff3_no_codepage", 3, 0, QByteArray("M\xF6" "bel"), "cp1252"},
                      HandMadeCase{"biff3_oem_850", 3, 850, QByteArray("M\x94" "bel"), ""}),
    [](const auto &info) { return std::string(info.param.name); });

// Excel 2.1 files come along for free: their cell records carry three
// attribute bytes instead of an XF index, and an 8-bit text length.
TEST_F(XlsReaderTest, Biff2WorksheetReadsAsXlrd)
{
    const QByteArray attr(3, '\0');
    // The seven bytes that start each BIFF2 cell record here: row, column and the three attribute
    // bytes. Later versions have a two-byte XF index in place of the attributes, so the Biff cell
    // helpers cannot be used.
    const auto cellHead = [&](int row, int col) { return le16(row) + le16(col) + attr; };
    Biff b;
    b.bof(0x0009, 0x0010, 0x0002);
    b.rec(0x0000, le16(0) + le16(4) + le16(0) + le16(3)); // DIMENSIONS
    // The length is a single byte and counts five characters. No CODEPAGE record is written, so
    // 0xFC has to be read as ü by the default encoding.
    b.rec(0x0004, cellHead(0, 0) + QByteArray(1, 5) + "K\xFC" "che");
    b.rec(0x0002, cellHead(0, 1) + le16(4711));            // INTEGER
    b.rec(0x0003, cellHead(1, 0) + f64(-12.25));           // NUMBER
    // The first byte is the value, the second says whether it is an error code; 1 and 0 make the
    // constant TRUE, which is expected to leave the value unset.
    b.rec(0x0005, cellHead(1, 1) + QByteArray(1, 1) + QByteArray(1, 0)); // TRUE constant
    b.rec(0x0001, cellHead(2, 0));                         // BLANK
    // After the eight result bytes come a flag byte and a token length of zero. The result is
    // marked as text, so the STRING record must be the next one.
    b.rec(0x0006, cellHead(2, 1) + Biff::markedResult(0, 0) + QByteArray(1, 0) + QByteArray(1, 0));
    b.rec(0x0007, QByteArray(1, 3) + "abc");               // its STRING
    b.rec(0x0006, cellHead(3, 2) + f64(9.5) + QByteArray(1, 0) + QByteArray(1, 0));
    b.eof();
    const QString file = put(QStringLiteral("b2.xls"), b.bytes());
    XlsReader r;
    r.open(file);
    EXPECT_EQ(cell(r, 0, 0, 0), QStringLiteral("Küche"));
    EXPECT_EQ(cell(r, 0, 1, 0), QStringLiteral("4711"));
    EXPECT_EQ(cell(r, 0, 0, 1), QStringLiteral("-12,25"));
    EXPECT_EQ(cell(r, 0, 1, 1), Unset);
    EXPECT_EQ(cell(r, 0, 1, 2), QStringLiteral("abc"));
    EXPECT_EQ(cell(r, 0, 2, 3), QStringLiteral("9,5"));
    if (!havePythonModule(QStringLiteral("xlrd")))
        GTEST_SKIP() << "python3-xlrd is not installed";
    QString err;
    const auto dump = xlrdDump(file, &err);
    ASSERT_TRUE(dump) << err.toStdString();
    expectSameAsXlrd(file, *dump, {cellKey(0, 2, 1), cellKey(0, 3, 2)});
}

// readWorkbook reports blank cells through a callback and returns the last row, all without
// leaving a file open. The second half checks that it does not disturb a workbook opened before.
TEST_F(XlsReaderTest, BlankCellsAndLastRowFromReadWorkbook)
{
    const QString file = put(QStringLiteral("hand.xls"), handMadeSheet(4, 0, "x"));
    XlsReader r;
    QList<QPair<int, int>> blanks;
    r.onBlankCell = [&](int sheet, int col, int row) {
        EXPECT_EQ(sheet, 0);
        blanks.append({col, row});
    };
    EXPECT_EQ(r.readWorkbook(file), 6);
    // The pairs are column and row, in the order of the records: column 2 comes from the BLANK of
    // row 4, columns 3 and 4 from its MULBLANK.
    EXPECT_EQ(blanks, (QList<QPair<int, int>>{{2, 4}, {3, 4}, {4, 4}}));
    EXPECT_FALSE(r.isOpen()) << "readWorkbook leaves the reader closed";

    // readWorkbook leaves an open file alone
    const QString other = put(QStringLiteral("other.xls"), Biff().bof(0x0409, 0x10).label(0, 0, "offen").eof().bytes());
    r.open(other);
    // Reads a different file from the one that is open. Had it replaced the open sheet, the cell
    // below would give "Gruppe" instead of "offen".
    r.readWorkbook(file);
    EXPECT_TRUE(r.isOpen());
    EXPECT_EQ(cell(r, 0, 0, 0), QStringLiteral("offen"));
}

// Blank cells are kept as runs of a row; a later record still replaces an
// earlier one at the same cell, whichever of the two is blank.
TEST_F(XlsReaderTest, BlankCellsAreFoundAndTheLaterRecordOfACellCounts)
{
    Biff b;
    b.bof(0x0409, 0x10).dims(0, 6, 0, 12);
    b.label(1, 1, "weg").blank(1, 1);             // a value, then blank
    b.mulblank(2, 0, 5).label(2, 3, "da");        // blank, then a value
    // The runs 4 to 6, 0 to 2, 3 and 5 to 9 together cover columns 0 to 9 without a gap, so column
    // 9 is found and column 10 is not.
    b.mulblank(3, 4, 6).mulblank(3, 0, 2).blank(3, 3).mulblank(3, 5, 9); // out of order, overlapping
    // Column 8 is written three times, as "x", as blank and as "y". The last one counts, and its
    // blank neighbours in columns 7 and 9 must survive the change.
    b.blank(4, 7).label(4, 8, "x").blank(4, 9).blank(4, 8).label(4, 8, "y");
    b.eof();
    XlsReader r;
    r.open(put(u"runs.xls"_qs, b.bytes()));
    struct Case {
        int col, row;
        bool found;
        QString value;
    };
    // The found flag and the value are tested separately: a blank cell is found with the value
    // left at Unset. Row 5 lies inside DIMENSIONS but has no record, so it is not found.
    const Case cases[] = {
        {1, 1, true, Unset}, {0, 1, false, Unset},
        {0, 2, true, Unset}, {3, 2, true, u"da"_qs}, {5, 2, true, Unset}, {6, 2, false, Unset},
        {0, 3, true, Unset}, {3, 3, true, Unset}, {9, 3, true, Unset}, {10, 3, false, Unset},
        {7, 4, true, Unset}, {8, 4, true, u"y"_qs}, {9, 4, true, Unset}, {6, 4, false, Unset},
        {0, 5, false, Unset},
    };
    for (const Case &c : cases) {
        QString v = Unset;
        EXPECT_EQ(r.readCell(0, c.col, c.row, v), c.found) << "col " << c.col << " row " << c.row;
        EXPECT_EQ(v, c.value) << "col " << c.col << " row " << c.row;
    }
}

// The last row comes from DIMENSIONS, not from the cells. An empty range gives -1, and a sheet
// without the record gives 0 although it has a cell in row 5. A count beyond the 65536 rows of
// BIFF8 is limited to 65535.
TEST_F(XlsReaderTest, LastRowFromDimensions)
{
    struct Case {
        const char *name;
        QByteArray bytes;
        int lastRow;
    };
    const QList<Case> cases = {
        {"empty sheet", Biff().bof(0x0409, 0x10).dims(0, 0, 0, 0).eof().bytes(), -1},
        {"no DIMENSIONS", Biff().bof(0x0409, 0x10).label(5, 0, "x").eof().bytes(), 0},
        {"rows 2 to 9", Biff().bof(0x0209, 0x10).dims(2, 10, 0, 3).label(9, 0, "x").eof().bytes(), 9},
        {"BIFF8 32-bit rows", [] {
             Biff b;
             b.bof(0x0809, 0x10, 0x0600).dims8(0, 65536, 0, 1).eof();
             return b.bytes();
         }(), 65535},
        {"BIFF8 rows beyond the format", [] {
             Biff b;
             b.bof(0x0809, 0x10, 0x0600).dims8(0, 0x7FFFFFFF, 0, 1).eof();
             return b.bytes();
         }(), 65535},
    };
    for (const Case &c : cases) {
        XlsReader r;
        EXPECT_EQ(r.readWorkbook(put(QStringLiteral("d.xls"), c.bytes)), c.lastRow) << c.name;
    }
}

TEST_F(XlsReaderTest, WhatTheWriterWroteReadsBack)
{
    // Each entry is column and row, then text. The single space and the empty text must not be
    // lost as if the cells were unset. The last entry lies in column 255 and row 16383, the far
    // corner of a sheet in the formats before BIFF8.
    const QList<QPair<QPair<int, int>, QString>> cells = {
        {{1, 1}, QStringLiteral("ftpbenutzer")},
        {{0, 0}, QStringLiteral(" ")},
        {{3, 5}, QStringLiteral("Kloschüssel €")},
        {{2, 7}, QString()},
        {{255, 16383}, QString(255, QChar(u'ß'))},
    };
    const QString file = dir.filePath(QStringLiteral("qwertzu.dat"));
    XlsWriter w;
    w.open(file);
    for (const auto &c : cells)
        w.writeCell(c.first.first, c.first.second, c.second);
    w.close();

    XlsReader r;
    EXPECT_EQ(r.readWorkbook(file), 16383);
    // readWorkbook leaves the reader closed, so the file must be opened again before single cells
    // can be read.
    r.open(file);
    for (const auto &c : cells)
        EXPECT_EQ(cell(r, 0, c.first.first, c.first.second), c.second);
    EXPECT_EQ(cell(r, 0, 2, 2), Unset) << "C3 holds nothing";
    // A sheet number past the end simply finds nothing and does not throw; the same holds for the
    // closed reader below.
    EXPECT_EQ(cell(r, 1, 1, 1), Unset) << "there is no second sheet";
    r.close();
    EXPECT_FALSE(r.isOpen());
    EXPECT_EQ(cell(r, 0, 1, 1), Unset) << "a closed reader finds nothing";
}

TEST_F(XlsReaderTest, SharedFixtureWithoutCodepageReadsAsXlrd)
{
    requireXlrd();
    const QString file = fixturesDir() + QStringLiteral("/xls/biff4_no_format_no_window2.xls");
    QString err;
    const auto dump = xlrdDump(file, &err);
    ASSERT_TRUE(dump) << err.toStdString();
    // No formula cells are named here, so a boolean or error in this fixture would be expected to
    // be a constant.
    expectSameAsXlrd(file, *dump);
}

// A BIFF8 workbook: a chart sheet before the first worksheet, an embedded
// chart inside it, shared strings across CONTINUE records with a switch
// from 8-bit to UTF-16 characters at the border, and a second worksheet.
QByteArray biff8Workbook()
{
    // 500 characters: the first 300 fit in 8 bits, the 200 Cyrillic ones do not.
    // Biff8WorkbookInACompoundFile builds the same text for its comparison, so both must change
    // together.
    const QString longText = QString(300, u'a') + QString(200, QChar(0x0416));
    Biff g;
    g.bof(0x0809, 0x0005, 0x0600);
    g.codepage(1200);
    // The zero at the start is the place for the sheet's BOF offset, filled in by
    // withSheetOffsets. The sheet type 2 marks a chart, 0 a worksheet. These records must be in
    // the same order as the substreams below, since offsets are assigned in order.
    g.rec(0x0085, le32(0) + QByteArray(1, 0) + QByteArray(1, 2) + QByteArray(1, 5) + QByteArray(1, 0) + "Chart");
    g.rec(0x0085, le32(0) + QByteArray(1, 0) + QByteArray(1, 0) + QByteArray(1, 5) + QByteArray(1, 0) + "Daten");
    g.rec(0x0085, le32(0) + QByteArray(1, 0) + QByteArray(1, 0) + QByteArray(1, 5) + QByteArray(1, 0) + "Mehr");
    // SST: "Möbel", then longText split: 250 8-bit chars in the SST record,
    // the rest in a CONTINUE that switches to UTF-16, then "Ende" after it.
    QByteArray sst = le32(3) + le32(3) + xlString(QStringLiteral("Möbel"), false);
    // The count covers the whole string of 500 characters, though only 250 follow in this record.
    // The reader has to carry the other 250 over into the CONTINUE.
    sst += le16(longText.size()) + QByteArray(1, 0) + QByteArray(250, 'a');
    // A string cut by a CONTINUE goes on with a fresh flags byte; 1 switches to two-byte
    // characters. The 50 remaining "a" are therefore written as UTF-16 as well, and taking this
    // byte for text would shift all that follows.
    QByteArray cont(1, 1);
    for (int i = 250; i < longText.size(); ++i)
        cont += le16(longText[i].unicode());
    cont += xlString(QStringLiteral("Ende"), true);
    g.rec(0x00FC, sst).rec(0x003C, cont);
    g.eof();
    // the chart sheet
    g.bof(0x0809, 0x0020, 0x0600).number(0, 0, 99).eof();
    // the first worksheet
    g.bof(0x0809, 0x0010, 0x0600).dims8(0, 4, 0, 3);
    // Shared string cells hold row, column, XF index and a position in the SST. Rows 0, 1 and 2
    // use strings 0, 1 and 2, so the third one shows whether reading resumed correctly after the
    // split string.
    g.rec(0x00FD, le16(0) + le16(0) + le16(0) + le32(0));
    g.rec(0x00FD, le16(1) + le16(0) + le16(0) + le32(1));
    // A substream nested in the worksheet. Its number is at row 0, column 0, where the sheet has
    // "Möbel", so it would overwrite that cell if it were taken for the sheet's own. Its EOF must
    // not end the worksheet either, as the next record still belongs to it.
    g.bof(0x0809, 0x0020, 0x0600).number(0, 0, 55).eof(); // embedded chart
    g.rec(0x00FD, le16(2) + le16(0) + le16(0) + le32(2));
    g.label8(3, 1, QStringLiteral("Привет"));
    // a string formula whose STRING record follows an array formula
    g.formula(0x0006, 3, 2, Biff::markedResult(0, 0)).rec(0x0221, QByteArray(14, '\0'));
    g.rec(0x0207, xlString(QStringLiteral("abcd"), false));
    // Result kind 3 means an empty text and has no STRING record after it. The cell must read as
    // an empty string, not as unset.
    g.formula(0x0006, 2, 2, Biff::markedResult(3, 0)); // empty text result
    g.eof();
    // the second worksheet
    g.bof(0x0809, 0x0010, 0x0600).dims8(0, 1, 0, 1).label8(0, 0, QStringLiteral("zwei")).eof();
    // Done last, because the offset of a BOF is known only when all the records before it have
    // been written.
    return withSheetOffsets(g.bytes());
}

// The 40 padding entries take 128 bytes each, four to a sector, so the Workbook entry lies beyond
// the first directory sector and is found only by following the directory's chain. The workbook
// itself combines a chart sheet, an embedded chart and split shared strings.
TEST_F(XlsReaderTest, Biff8WorkbookInACompoundFile)
{
    const QString longText = QString(300, u'a') + QString(200, QChar(0x0416));
    // a directory of many entries: the stream is found wherever it is
    const QString file =
        put(QStringLiteral("b8.xls"), buildOle2({{QStringLiteral("Workbook"), biff8Workbook()}}, 40).bytes);
    XlsReader r;
    r.open(file);
    ASSERT_EQ(r.sheetCount(), 2) << "the chart sheet does not count";
    EXPECT_EQ(cell(r, 0, 0, 0), QStringLiteral("Möbel"));
    EXPECT_EQ(cell(r, 0, 0, 1), longText);
    EXPECT_EQ(cell(r, 0, 0, 2), QStringLiteral("Ende"));
    EXPECT_EQ(cell(r, 0, 1, 3), QStringLiteral("Привет"));
    EXPECT_EQ(cell(r, 0, 2, 3), QStringLiteral("abcd"));
    EXPECT_EQ(cell(r, 0, 2, 2), QString());
    EXPECT_EQ(cell(r, 0, 0, 3), Unset) << "the embedded chart's cells are not the sheet's";
    EXPECT_EQ(cell(r, 1, 0, 0), QStringLiteral("zwei"));
    XlsReader w;
    // The first worksheet declares four rows, so the answer is 3. The second sheet, with one row,
    // does not influence it.
    EXPECT_EQ(w.readWorkbook(file), 3);

    if (!havePythonModule(QStringLiteral("xlrd")))
        GTEST_SKIP() << "python3-xlrd is not installed";
    QString err;
    const auto dump = xlrdDump(file, &err, QString());
    ASSERT_TRUE(dump) << err.toStdString();
    expectSameAsXlrd(file, *dump);
}

TEST_F(XlsReaderTest, Biff5BookInTheMiniStream)
{
    Biff b;
    b.bof(0x0809, 0x0005, 0x0500).codepage(1252);
    // Unlike the BIFF8 records above, a BIFF5 BOUNDSHEET has no flags byte between the name's
    // length and its characters.
    b.rec(0x0085, le32(0) + QByteArray(1, 0) + QByteArray(1, 0) + QByteArray(1, 5) + "Blatt");
    b.eof();
    b.bof(0x0809, 0x0010, 0x0500).dims(0, 2, 0, 2).label(0, 0, "Sanit\xE4r").rk(1, 1, (5u << 2) | 2);
    b.formula(0x0006, 1, 0, Biff::markedResult(0, 0)).string("K\xFC" "che");
    b.eof();
    const Ole2File ole = buildOle2({{QStringLiteral("Book"), withSheetOffsets(b.bytes())}});
    // Makes sure the case tests what it should: a stream below 4096 bytes goes to the mini stream.
    // If the workbook grew past that, the test would exercise ordinary sectors instead.
    ASSERT_TRUE(ole.inMiniStream[0]);
    const QString file = put(QStringLiteral("b5.xls"), ole.bytes);
    XlsReader r;
    r.open(file);
    EXPECT_EQ(cell(r, 0, 0, 0), QStringLiteral("Sanitär"));
    EXPECT_EQ(cell(r, 0, 1, 1), QStringLiteral("5"));
    EXPECT_EQ(cell(r, 0, 0, 1), QStringLiteral("Küche"));
    // Returns instead of skipping, so without xlrd the test still counts as passed on the strength
    // of its literal checks.
    if (!havePythonModule(QStringLiteral("xlrd")))
        return;
    QString err;
    const auto dump = xlrdDump(file, &err, QString());
    ASSERT_TRUE(dump) << err.toStdString();
    expectSameAsXlrd(file, *dump);
}

// Over 7 MB: the FAT no longer fits the header's 109 entries, and the rest
// of its sectors are listed in DIFAT sectors.
TEST_F(XlsReaderTest, LargeCompoundFileWithDifatSectors)
{
    Biff b;
    b.bof(0x0809, 0x0005, 0x0600).rec(0x0085, le32(0) + QByteArray(1, 0) + QByteArray(1, 0) + QByteArray(1, 1)
                                                 + QByteArray(1, 0) + "A");
    b.eof().bof(0x0809, 0x10, 0x0600).dims8(0, 36000, 0, 1);
    // The filler sets the file size: 36000 rows of at least 200 characters are 7,200,000 bytes,
    // more than the limit asserted below.
    const QString filler(200, u'x');
    for (int row = 0; row < 36000; ++row)
        b.label8(row, 0, QString::number(row) + filler);
    b.eof();
    const Ole2File ole = buildOle2({{QStringLiteral("Workbook"), withSheetOffsets(b.bytes())}});
    // Each FAT sector has 128 entries for sectors of 512 bytes, and the header lists 109 of them:
    // 109 * 128 * 512 = 7,143,424 bytes. Below that size no DIFAT sector would be needed.
    ASSERT_GT(ole.bytes.size(), 109 * 128 * 512);
    const QString file = put(QStringLiteral("large.xls"), ole.bytes);
    XlsReader r;
    EXPECT_EQ(r.readWorkbook(file), 35999);
    r.open(file);
    // The last row lies at the end of the stream and is right only if the sector chain was
    // followed to its end; row 20000 checks a place in the middle.
    EXPECT_EQ(cell(r, 0, 0, 35999), QStringLiteral("35999") + filler);
    EXPECT_EQ(cell(r, 0, 0, 20000), QStringLiteral("20000") + filler);
}

// open and readWorkbook must refuse the same inputs with the same message. Input that is not
// recognizable as BIFF or as a compound file gives one message, a readable container or BOF
// without a usable worksheet gives the other.
TEST_F(XlsReaderTest, OpenErrors)
{
    const QByteArray sheet = Biff().bof(0x0409, 0x10).label(0, 0, "x").eof().bytes();
    struct Case {
        const char *name;
        QString path;
        QString message; // empty: any error
    };
    const QString notFile = QStringLiteral("File is not a Excel file");
    const QString notBook = QStringLiteral("File is not a Excel Workbook");
    // The cuts are chosen by structure: six bytes leave a complete record header with only part of
    // the BOF body, and 300 bytes are less than the 512-byte compound header. The 5000 bytes of
    // junk exceed 4096, so that stream lies in ordinary sectors.
    const QList<Case> cases = {
        {"no name", QString(), QStringLiteral("Filename is missing")},
        {"blank name", QStringLiteral("  "), QStringLiteral("Filename is missing")},
        {"missing file", dir.filePath(QStringLiteral("nichtda.xls")), QString()},
        {"empty file", put(QStringLiteral("empty.xls"), {}), notFile},
        {"text file", put(QStringLiteral("text.xls"), "GRUPPE;NAME\r\nMoebel;Tisch\r\n"), notFile},
        {"BOF cut short", put(QStringLiteral("short.xls"), sheet.left(6)), notFile},
        {"chart", put(QStringLiteral("chart.xls"), Biff().bof(0x0409, 0x20).eof().bytes()), notBook},
        {"Excel 4.0 workbook", put(QStringLiteral("w4.xls"), Biff().bof(0x0409, 0x100).eof().bytes()), notBook},
        {"compound file without a workbook stream",
         put(QStringLiteral("doc.xls"), buildOle2({{QStringLiteral("WordDocument"), sheet}}).bytes), notBook},
        {"compound file whose stream is no BIFF",
         put(QStringLiteral("junk.xls"), buildOle2({{QStringLiteral("Workbook"), QByteArray(5000, 'j')}}).bytes),
         notBook},
        {"compound header cut short",
         put(QStringLiteral("cut.xls"), buildOle2({{QStringLiteral("Workbook"), sheet}}).bytes.left(300)), notFile},
    };
    for (const Case &c : cases) {
        XlsReader r;
        const QString got = errorMessage([&] { r.open(c.path); });
        EXPECT_FALSE(got.contains(u"gewöhnliche"_qs)) << c.name;
        if (c.message.isEmpty())
            EXPECT_NE(got, QStringLiteral("(no error)")) << c.name;
        else
            EXPECT_EQ(got, c.message) << c.name;
        // A failed open must not leave the reader half open, and readWorkbook must pass on the
        // same error.
        EXPECT_FALSE(r.isOpen()) << c.name;
        EXPECT_EQ(errorMessage([&] { r.readWorkbook(c.path); }), got) << c.name;
    }
}

// A FIFO would hold the reader until a writer came; a link to /dev/zero
// would be read until memory ran out. Both are refused before reading.
TEST_F(XlsReaderTest, WhatIsNoRegularFileIsRefusedBeforeReading)
{
    const QString fifo = dir.filePath(u"pipe.xls"_qs);
    // Set up before the reader touches the path and kept to the end of the test, so that rescued
    // can tell afterwards whether an open had to be freed from waiting.
    FifoGuard guard(fifo);
    const QString zero = dir.filePath(u"null.xls"_qs);
    ASSERT_TRUE(QFile::link(u"/dev/zero"_qs, zero));
    const QString folder = dir.filePath(u"ordner.xls"_qs);
    ASSERT_TRUE(QDir().mkpath(folder));
    // Each path goes through both entry points, as a check made in only one of them would leave
    // the other to block or read without end.
    for (const QString &path : {fifo, zero, folder}) {
        XlsReader r;
        EXPECT_EQ(errorMessage([&] { r.open(path); }), notRegularFileMessage(path));
        EXPECT_EQ(errorMessage([&] { r.readWorkbook(path); }), notRegularFileMessage(path));
        EXPECT_FALSE(r.isOpen());
    }
    EXPECT_FALSE(guard.rescued()) << "the reader waited on the FIFO";
    // A link to a regular workbook is read as that workbook.
    const QString sheet = put(u"echt.xls"_qs, Biff().bof(0x0409, 0x10).dims(0, 1, 0, 1).label(0, 0, "x").eof().bytes());
    // What counts is the target of a link: the link to /dev/zero is refused above, while this one
    // to a regular file is opened.
    const QString link = dir.filePath(u"verweis.xls"_qs);
    ASSERT_TRUE(QFile::link(sheet, link));
    XlsReader r;
    r.open(link);
    QString v;
    EXPECT_TRUE(r.readCell(0, 0, 0, v));
    EXPECT_EQ(v, u"x"_qs);
}

// Broken compound files: every chain is checked, so each ends in the
// message, never in a hang or a huge allocation (ctest's timeout and the
// sanitizers watch for both).
TEST_F(XlsReaderTest, HostileCompoundFilesAreRefused)
{
    QByteArray stream = Biff().bof(0x0809, 0x0005, 0x0600).eof().bytes();
    Biff ws;
    ws.bof(0x0809, 0x10, 0x0600);
    // A NUMBER record takes 18 bytes with its header, so 400 of them make 7200 bytes, well above
    // the 4096 at which a stream gets sectors of its own.
    for (int i = 0; i < 400; ++i)
        ws.number(i, 0, i);
    stream += ws.eof().bytes(); // over 4096 bytes: a stream of its own sectors
    const Ole2File big = buildOle2({{QStringLiteral("Workbook"), stream}});
    const Ole2File small = buildOle2({{QStringLiteral("Workbook"), Biff().bof(0x0409, 0x10).eof().bytes()}});
    ASSERT_FALSE(big.inMiniStream[0]);
    ASSERT_TRUE(small.inMiniStream[0]);

    // Takes the bytes by value, so each case starts from an undamaged file and differs from it in
    // one 32-bit field. The replacement has the same length, so no other offset moves.
    const auto patched = [](QByteArray b, qsizetype at, uint32_t v) {
        b.replace(at, 4, le32(v));
        return b;
    };
    const uint32_t s0 = big.streamStart[0];
    // Position of the stream's directory entry. In it the start sector is at byte 116 and the size
    // at byte 120, the two fields that some cases overwrite.
    const qsizetype entry = big.dirEntryOffset(big.dirEntry[0]);
    struct Case {
        const char *name;
        QByteArray bytes;
    };
    // Besides FAT and directory entries, the cases change header fields: byte 44 counts the FAT
    // sectors, 48 is the first directory sector and 68 the first DIFAT sector. A count of 110 is
    // one more than the header can list, which forces the reader to the DIFAT chain.
    const QList<Case> cases = {
        {"stream chain loops back", patched(big.bytes, Ole2File::fatEntry(s0 + 3), s0)},
        {"stream chain points at itself", patched(big.bytes, Ole2File::fatEntry(s0), s0)},
        {"directory chain loops", patched(big.bytes, Ole2File::fatEntry(big.dirSector), big.dirSector)},
        {"stream sector beyond the file", patched(big.bytes, Ole2File::fatEntry(s0 + 1), 0x00FFFFFF)},
        {"first stream sector beyond the file", patched(big.bytes, entry + 116, 0x7FFFFFF0)},
        {"stream size beyond the file", patched(big.bytes, entry + 120, 0x7FFFFFFF)},
        {"more FAT sectors than the file holds", patched(big.bytes, 44, 0x10000000)},
        {"DIFAT chain loops", patched(patched(big.bytes, 44, 110), 68, 0)},
        {"directory beyond the file", patched(big.bytes, 48, 0x00FFFFFF)},
        {"mini stream chain loops",
         patched(small.bytes, small.dirEntryOffset(small.dirEntry[0]) + 120, 3000)},
        {"sector size absurd", [&] {
             QByteArray b = big.bytes;
             // Bytes 30 and 31 hold the sector size as a power of two, so 40 would mean sectors of
             // 2^40 bytes.
             b.replace(30, 2, le16(40));
             return b;
         }()},
        {"file cut in the middle", big.bytes.left(big.bytes.size() / 2)},
    };
    for (const Case &c : cases) {
        XlsReader r;
        // Agrees to continue on purpose: damage to the container must end in the error even then,
        // unlike a single bad record, which can be skipped.
        r.askContinue = [](const QString &) { return true; };
        const QString got = errorMessage([&] { r.open(put(QStringLiteral("bad.xls"), c.bytes)); });
        EXPECT_EQ(got, QStringLiteral("File is not a Excel file")) << c.name;
    }
}

// open succeeds whatever the answer is. Yes skips the bad record and reads on, No stops there but
// keeps the cells read before it.
TEST_F(XlsReaderTest, BadRecordAsksWhetherToContinue)
{
    // A LABEL claiming 50 characters in a record of 4, between two good cells.
    Biff b;
    b.bof(0x0409, 0x10).dims(0, 3, 0, 1).label(0, 0, "vorher");
    // Taken before the bad record is added, so it is that record's offset. It equals the offset in
    // the file because the sheet is written as a bare stream without a compound file around it.
    // The prompt must contain it as a decimal number.
    const qsizetype badAt = b.size();
    b.rec(0x0204, le16(1) + le16(0) + le16(0) + le16(50) + "kurz");
    b.label(2, 0, "nachher").eof();
    const QString file = put(QStringLiteral("bad.xls"), b.bytes());

    for (bool yes : {true, false}) {
        XlsReader r;
        QStringList prompts;
        r.askContinue = [&](const QString &p) {
            prompts << p;
            return yes;
        };
        r.open(file);
        // Exactly one question for one bad record. The assertion also protects the indexed
        // accesses that follow.
        ASSERT_EQ(prompts.size(), 1);
        EXPECT_TRUE(prompts[0].endsWith(QStringLiteral("\nContinue?"))) << prompts[0].toStdString();
        EXPECT_TRUE(prompts[0].contains(QStringLiteral("0x0204"))) << prompts[0].toStdString();
        EXPECT_TRUE(prompts[0].contains(QString::number(badAt))) << prompts[0].toStdString();
        EXPECT_EQ(cell(r, 0, 0, 0), QStringLiteral("vorher"));
        EXPECT_EQ(cell(r, 0, 0, 1), Unset) << "the bad cell is skipped";
        EXPECT_EQ(cell(r, 0, 0, 2), yes ? QStringLiteral("nachher") : Unset) << "yes " << yes;
    }
    // without a handler the answer is No
    XlsReader r;
    r.open(file);
    EXPECT_EQ(cell(r, 0, 0, 2), Unset);
}

TEST_F(XlsReaderTest, BadRecordsOfEachKind)
{
    struct Case {
        const char *name;
        QByteArray bytes;
    };
    // Ends without an EOF so that a case can append its bad record inside the sheet. The cases do
    // not close the worksheet either, and the single expected prompt shows that a missing EOF
    // raises no question of its own.
    const QByteArray head = Biff().bof(0x0409, 0x10).label(0, 0, "gut").bytes();
    // The BIFF8 counterpart: globals with one shared string, then a worksheet whose first cell
    // uses it. Index 0 is the only valid one, so the appended cell with index 7 points nowhere.
    const QByteArray head8 = [] {
        Biff g;
        g.bof(0x0809, 0x0005, 0x0600).rec(0x00FC, le32(1) + le32(1) + xlString(QStringLiteral("eins"), false)).eof();
        g.bof(0x0809, 0x10, 0x0600).rec(0x00FD, le16(0) + le16(0) + le16(0) + le32(0));
        return g.bytes();
    }();
    const QList<Case> cases = {
        {"NUMBER too short", head + Biff().rec(0x0203, le16(1) + le16(0)).bytes()},
        {"record runs past the end", head + le16(0x0204) + le16(400) + "abc"},
        {"FORMULA with an unknown result kind",
         head + Biff().formula(0x0406, 1, 0, Biff::markedResult(9, 0)).bytes()},
        {"shared string that does not exist", head8 + Biff().rec(0x00FD, le16(1) + le16(0) + le16(0) + le32(7)).bytes()},
        {"SST longer than its records", [] {
             // The string claims 60000 two-byte characters and has two bytes. The first cell is a
             // LABEL8 with its own text, so it stays readable although the shared strings are
             // broken.
             Biff g;
             g.bof(0x0809, 0x0005, 0x0600).rec(0x00FC, le32(1) + le32(1) + le16(60000) + QByteArray(1, 1) + "ab");
             g.eof().bof(0x0809, 0x10, 0x0600).label8(0, 0, QStringLiteral("gut"));
             return g.bytes();
         }()},
    };
    for (const Case &c : cases) {
        XlsReader r;
        int prompts = 0;
        r.askContinue = [&](const QString &) {
            ++prompts;
            return true;
        };
        const QString file = put(QStringLiteral("bad.xls"), c.bytes);
        ASSERT_EQ(errorMessage([&] { r.open(file); }), QStringLiteral("(no error)")) << c.name;
        // One defect must lead to one prompt. With Yes as the answer open does not throw, and the
        // good cell ahead of the defect, or independent of it, remains available.
        EXPECT_EQ(prompts, 1) << c.name;
        QString first = Unset;
        EXPECT_TRUE(r.readCell(0, 0, 0, first)) << c.name;
        EXPECT_TRUE(first == QStringLiteral("gut") || first == QStringLiteral("eins")) << c.name;
    }
}

// Workbooks from programs no one here wrote. Made once for the whole suite
// (LibreOffice takes seconds to start).
class ThirdPartyFixtures : public ::testing::TestWithParam<const char *> {
public:
    // Runs once before the first test of the suite. A program that is not installed or fails is no
    // error here: its file is simply missing, and the test for it skips.
    static void SetUpTestSuite()
    {
        // Created before the first early return, because path uses the directory and the tests
        // call it even when nothing was generated.
        s_dir = new QTemporaryDir;
        if (!havePythonModule(QStringLiteral("xlwt")))
            return;
        // The script takes the output path and a mode. "long" adds two texts too large for one
        // record and 300 more rows; the rest, including the cells that the test checks by value,
        // is the same in both modes.
        static const char *code = R"(
import sys, xlwt
wb = xlwt.Workbook(encoding='utf-8')
ws = wb.add_sheet('Artikel')
bold = xlwt.easyxf('font: bold on')
rows = [['GRUPPE', 'ARTIKEL', 'NUMMER', 'PREIS'],
        ['Möbel', 'Tisch', '#123', 129.99],
        ['Sanitär', 'Kloschüssel €', 123, 99.99],
        ['Привет мир', '', 1e20, -0.5]]
for r, row in enumerate(rows):
    for c, v in enumerate(row):
        if v == '':
            ws.write(r, c, '', bold)   # a BLANK cell
        else:
            ws.write(r, c, v)
ws.write(4, 0, True); ws.write(4, 1, False)
ws.row(4).set_cell_error(2, 0x2A); ws.row(4).set_cell_error(3, 0x07)
ws.row(5).set_cell_mulblanks(1, 3, bold)
ws.write(6, 0, 1234567.891); ws.write(6, 1, 3); ws.write(6, 2, 2**40); ws.write(6, 3, 0.1 + 0.2)
if sys.argv[2] == 'long':
    ws.write(7, 0, ''.join(chr(0x41 + i % 26) for i in range(20001)))
    ws.write(7, 1, ''.join('Ä€ж'[i % 3] for i in range(12000)))
    for i in range(300):
        ws.write(10 + i, 0, 'Zeile %d äöü' % i); ws.write(10 + i, 1, 'Text %d' % (i * 7))
ws.write(8, 0, xlwt.Formula('1+2')); ws.write(8, 1, xlwt.Formula('"ab"&"cd"'))
ws.write(8, 2, xlwt.Formula('1=1')); ws.write(8, 3, xlwt.Formula('NA()'))
ws.write(8, 4, xlwt.Formula('1/0')); ws.write(8, 5, xlwt.Formula('""&""'))
ws2 = wb.add_sheet('Zwei')
ws2.write(0, 0, 'zweites Blatt'); ws2.write(2, 1, 42)
wb.save(sys.argv[1])
)";
        // The long file is tested directly and is also the input for LibreOffice. If it cannot be
        // made there is nothing to convert, so the setup ends.
        const QString xlwtFile = path("xlwt");
        if (!runPython(QString::fromUtf8(code), {xlwtFile, QStringLiteral("long")}))
            return;
        const QString source = s_dir->filePath(QStringLiteral("source.xls"));
        runPython(QString::fromUtf8(code), {source, QStringLiteral("short")});
        if (haveProgram(QStringLiteral("ssconvert"))) {
            // Recalculation makes Gnumeric store real formula results, which the test then checks
            // by value. Both Excel versions are made from the same source, so the BIFF8 file can
            // serve as the reference for the BIFF7 one.
            ssconvert({QStringLiteral("--recalc"), QStringLiteral("-T"), QStringLiteral("Gnumeric_Excel:excel_biff7"),
                       source, path("gnumeric_biff7")});
            ssconvert({QStringLiteral("--recalc"), QStringLiteral("-T"), QStringLiteral("Gnumeric_Excel:excel_biff8"),
                       source, path("gnumeric_biff8")});
        }
        if (haveProgram(QStringLiteral("soffice"))) {
            const QString out = s_dir->filePath(QStringLiteral("lo"));
            QDir().mkpath(out);
            QDir().mkpath(s_dir->filePath(QStringLiteral("lo_in")));
            // The copy is named libreoffice.xls because the converted file is looked up under that
            // name. Separate input and output directories keep the two from colliding.
            const QString in = s_dir->filePath(QStringLiteral("lo_in/libreoffice.xls"));
            QFile::copy(xlwtFile, in);
            if (libreOfficeConvert({in}, QStringLiteral("xls:MS Excel 97"), out,
                                   s_dir->filePath(QStringLiteral("scratch")), &s_log))
                QFile::rename(out + QStringLiteral("/libreoffice.xls"), path("libreoffice"));
            QFile::remove(in);
        }
    }
    static void TearDownTestSuite()
    {
        delete s_dir;
        s_dir = nullptr;
    }
    static QString path(const char *name) { return s_dir->filePath(QString::fromLatin1(name) + QStringLiteral(".xls")); }

    static QString s_log; // what the fixture makers said

private:
    // Owned by the suite and valid from SetUpTestSuite to TearDownTestSuite; path must not be
    // called outside that span.
    static QTemporaryDir *s_dir;
};

QTemporaryDir *ThirdPartyFixtures::s_dir = nullptr;
QString ThirdPartyFixtures::s_log;

TEST_P(ThirdPartyFixtures, ReadsTheSameAsXlrd)
{
    const QString file = path(GetParam());
    if (!QFile::exists(file))
        GTEST_SKIP() << "the program that makes " << GetParam() << " is not installed "
                     << s_log.toStdString();
    if (!havePythonModule(QStringLiteral("xlrd")))
        GTEST_SKIP() << "python3-xlrd is not installed";
    const bool biff7 = QByteArray(GetParam()) == "gnumeric_biff7";
    QString err;
    // gnumeric's Excel 95 files say code page 1200 and mix byte and UTF-16
    // strings, which xlrd cannot decode; the same program's Excel 97 file of
    // the same workbook is the oracle there.
    const auto dump = xlrdDump(biff7 ? path("gnumeric_biff8") : file, &err, QString());
    ASSERT_TRUE(dump) << err.toStdString();
    // The script gives xlwt formula texts but no results, so for its own file no formula cells are
    // named. In the other files the six formulas in columns 0 to 5 of row 8 have been calculated.
    const bool xlwtFormulas = QByteArray(GetParam()) == "xlwt";
    QSet<QString> formulas;
    if (!xlwtFormulas)
        for (int c = 0; c < 6; ++c)
            formulas.insert(cellKey(0, 8, c));
    // LibreOffice stores boolean and error constants as formulas (=TRUE(), =NA())
    if (QByteArray(GetParam()) == "libreoffice")
        for (int c = 0; c < 4; ++c)
            formulas.insert(cellKey(0, 4, c));
    expectSameAsXlrd(file, *dump, formulas);

    XlsReader r;
    r.open(file);
    // These cells are the same in the short and the long workbook, so the checks apply to all four
    // programs. They matter most for gnumeric_biff7, whose reference is a dump of another file.
    EXPECT_EQ(cell(r, 0, 0, 1), QStringLiteral("Möbel"));
    EXPECT_EQ(cell(r, 0, 1, 2), QStringLiteral("Kloschüssel €"));
    EXPECT_EQ(cell(r, 0, 3, 1), QStringLiteral("129,99"));
    EXPECT_EQ(cell(r, 0, 2, 2), QStringLiteral("123"));
    if (QByteArray(GetParam()).startsWith("gnumeric")) {
        EXPECT_EQ(cell(r, 0, 0, 8), QStringLiteral("3"));
        EXPECT_EQ(cell(r, 0, 1, 8), QStringLiteral("abcd"));
        EXPECT_EQ(cell(r, 0, 2, 8), QStringLiteral("TRUE"));
        EXPECT_EQ(cell(r, 0, 3, 8), QStringLiteral("#N/A"));
        EXPECT_EQ(cell(r, 0, 4, 8), QStringLiteral("#DIV/0!"));
    }
    if (QByteArray(GetParam()) == "xlwt") {
        QString v;
        // A BIFF8 record body holds at most 8224 bytes, so these 20001 characters run over several
        // CONTINUE records. The 12000 characters of the next cell need two bytes each, and because
        // 12000 is a multiple of 3 the text ends in a complete "Ä€ж".
        ASSERT_TRUE(r.readCell(0, 0, 7, v));
        EXPECT_EQ(v.size(), 20001);
        ASSERT_TRUE(r.readCell(0, 1, 7, v));
        EXPECT_EQ(v.size(), 12000);
        EXPECT_EQ(v.right(3), QStringLiteral("Ä€ж"));
    }

    QList<QPair<int, int>> blanks;
    XlsReader b;
    // The sheet number is ignored, so blanks of all sheets end up in one list as column and row.
    // Only two known cells are looked for; other blanks and their order are left open.
    b.onBlankCell = [&](int, int col, int row) { blanks.append({col, row}); };
    b.readWorkbook(file);
    EXPECT_TRUE(blanks.contains(QPair<int, int>(1, 3))) << "the BLANK cell";
    EXPECT_TRUE(blanks.contains(QPair<int, int>(3, 5))) << "the last of the MULBLANK cells";
}

// Each value is both the test parameter and the base name of the file that path builds, so it must
// match the names used in SetUpTestSuite.
INSTANTIATE_TEST_SUITE_P(Programs, ThirdPartyFixtures,
                         ::testing::Values("xlwt", "gnumeric_biff7", "gnumeric_biff8", "libreoffice"));

} // namespace
