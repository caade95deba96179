// "preise.xls" read back by an independent reader (Debian's xlrd).
#include "CatalogueSite.h"
#include "platform/Error.h"
#include "platform/xls/CompoundFile.h"
#include "sitegen/PriceList.h"

#include "StrictBiff.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace venalto;
using venalto::test::CatalogueSite;

namespace {

// The type is compared along with the text, so a text cell without characters differs from a cell
// that is not there.
struct Cell {
    int type; // xlrd: 0 empty, 1 text
    QString text;
    bool operator==(const Cell &) const = default;
};
using Sheet = QMap<QPair<int, int>, Cell>; // (row, column)

// Lets gtest print cells when two sheets differ.
std::ostream &operator<<(std::ostream &os, const Cell &c)
{
    return os << c.type << ":\"" << c.text.toStdString() << '"';
}

// Every cell that is not empty, with xlrd's type; a text cell with no
// characters is listed too.
std::optional<Sheet> readBack(const QString &path, QString *error)
{
    // The script prints one JSON object, with each cell as row, column, type and value. The log
    // goes to the null device to keep xlrd's notes out of the output.
    static const char *code = R"(
import sys, json, os, xlrd
bk = xlrd.open_workbook(sys.argv[1], formatting_info=True, encoding_override='cp1252',
                        logfile=open(os.devnull, 'w'))
sh = bk.sheet_by_index(0)
cells = []
for r in range(sh.nrows):
    for c in range(sh.ncols):
        cell = sh.cell(r, c)
        if cell.ctype != 0:
            cells.append([r, c, cell.ctype, cell.value])
print(json.dumps({'sheets': bk.nsheets, 'cells': cells}))
)";
    QByteArray out;
    const int rc = venalto::test::run(venalto::test::debianPython(),
                                      {QStringLiteral("-c"), QString::fromLatin1(code), path}, &out);
    // On failure the output of the script becomes the error text, so the test message shows what
    // Python reported.
    if (rc != 0) {
        *error = QString::fromUtf8(out);
        return std::nullopt;
    }
    // Parsing starts at the first brace, which skips anything printed before the JSON.
    const QJsonObject o = QJsonDocument::fromJson(out.mid(out.indexOf('{'))).object();
    if (o[QStringLiteral("sheets")].toInt() != 1) {
        *error = QStringLiteral("not one sheet: ") + QString::fromUtf8(out);
        return std::nullopt;
    }
    Sheet sheet;
    for (const auto &v : o[QStringLiteral("cells")].toArray()) {
        const QJsonArray c = v.toArray();
        // Going through QVariant turns a numeric value into text as well; the type field still
        // tells the two apart.
        sheet[{c[0].toInt(), c[1].toInt()}] = Cell{c[2].toInt(), c[3].toVariant().toString()};
    }
    return sheet;
}

// The import alone decides: exit code 0 means both the interpreter and the module are there.
bool haveXlrd()
{
    return venalto::test::run(venalto::test::debianPython(), {QStringLiteral("-c"), QStringLiteral("import xlrd")}) == 0;
}

// The seven cells above the articles on a sheet. Rows 2 and 4 stay empty, which is why the
// articles start at row 5.
Sheet heading(const QString &title)
{
    return Sheet{{{0, 0}, {1, " "}},       {{0, 1}, {1, " "}},       {{1, 0}, {1, title}},
                 {{3, 0}, {1, "GRUPPE"}},  {{3, 1}, {1, "ARTIKEL"}}, {{3, 2}, {1, "NUMMER"}},
                 {{3, 3}, {1, "PREIS in DEM"}}};
}

// Adds four text cells even where a text is empty, because the list writes an empty group or
// number as a text cell and not as a gap.
void row(Sheet &s, int r, const char *gruppe, const char *name, const char *nummer, const char *preis)
{
    const char *texts[] = {gruppe, name, nummer, preis};
    for (int c = 0; c < 4; ++c)
        s[{r, c}] = Cell{1, QString::fromUtf8(texts[c])};
}

class PriceList : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Skipping here also skips the test body, so no test runs without its reader.
        if (!haveXlrd())
            GTEST_SKIP() << "python3-xlrd is not installed";
        // The blanks around the name are deliberate: title() expects them trimmed.
        s.settings.name = QStringLiteral("  Kaffeehaus Müller ");
    }
    // Runs the price list step and reads the file back. It also sets the date that title() uses,
    // so call it before title(). If the file can't be read, the failure is recorded and an empty
    // sheet returned, which lets the caller's comparison run on.
    Sheet written()
    {
        const QString today = priceListDate(QDate::currentDate(), s.ctx().locale);
        preislisteSchreiben(s.ctx());
        QString err;
        const auto sheet = readBack(s.target + QStringLiteral("/preise.xls"), &err);
        EXPECT_TRUE(sheet) << err.toStdString();
        m_today = today;
        return sheet.value_or(Sheet{});
    }
    QString title() const { return QStringLiteral("Kaffeehaus Müller: Preisliste vom: ") + m_today; }

    CatalogueSite s;
    QString m_today;
};

// Every record gets its row as held, in the table's present order, also
// without a group; the price as the site shows it, in the trader's currency
// under the DEM heading; the remembered record is current again.
TEST_F(PriceList, RowsInTableOrder)
{
    s.settings.land = 1;
    s.table.addRecord({{field::GRUPPE, "Tee"}, {field::NAME, "Zitrone"}, {field::NUMMER, " T1"}, {field::PREIS, "1000"}});
    s.table.addRecord({{field::GRUPPE, ""}, {field::NAME, "ohne Gruppe"}, {field::PREIS, ""}});
    s.table.addRecord({{field::GRUPPE, " Kaffee"}, {field::NAME, "  Äpfel"}, {field::NUMMER, "K 2"},
                       {field::PREIS, "120,99"}});
    const int gone = s.table.addRecord({{field::GRUPPE, "Weg"}, {field::NAME, "gelöscht"}});
    // The deleted record must leave no row; the expected sheet ends at row 7.
    s.table.markDeleted(gone);
    s.table.open();
    s.table.setIndex(field::NAME);
    s.ctx().rememberedRecord = 1;
    // The table stands on record 3 while record 1 is remembered, so ending on record 1 shows a
    // real move and not a table that stayed put.
    s.table.goToRecordNumber(3);

    const Sheet got = written();
    Sheet want = heading(title());
    // The NAME index puts record 3 first, then 2, then 1. Leading blanks in the cells are kept;
    // the price "120,99" becomes "120.99" and an empty price "0.00".
    row(want, 5, " Kaffee", "  Äpfel", "K 2", "120.99");
    row(want, 6, "", "ohne Gruppe", "", "0.00");
    row(want, 7, "Tee", "Zitrone", " T1", "1000.00");
    EXPECT_EQ(got, want);
    EXPECT_EQ(s.table.recordNumber(), 1);
    EXPECT_EQ(s.table.index(), field::NAME);
}

TEST_F(PriceList, EmptyTable)
{
    s.table.open();
    const Sheet got = written();
    // Without articles the heading is still written in full.
    EXPECT_EQ(got, heading(title()));
}

// A title too long for a cell ends the step with the writer's message; the
// workbook is closed and holds the cells before it, the table is not moved
// back, and the next run writes again.
TEST_F(PriceList, OverlongTitle)
{
    s.table.addRecord({{field::GRUPPE, "G"}, {field::NAME, "eins"}});
    s.table.addRecord({{field::GRUPPE, "G"}, {field::NAME, "zwei"}});
    s.table.open();
    s.ctx().rememberedRecord = 2;
    // The 250 letters and the 18 characters of ": Preisliste vom: " make 268 before the date is
    // added, over the 255 a cell can hold.
    s.settings.name = QString(250, u'x');
    try {
        preislisteSchreiben(s.ctx());
        FAIL() << "no error";
    } catch (const Error &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Cell R1,C0: String length more than 255 bytes"));
    }
    // Record 2 was remembered, so still being on record 1 shows that the step ended before its
    // move back.
    EXPECT_EQ(s.table.recordNumber(), 1);
    QString err;
    const auto partial = readBack(s.target + QStringLiteral("/preise.xls"), &err);
    ASSERT_TRUE(partial) << err.toStdString();
    // Only the two blank cells of row 0 come before the title.
    EXPECT_EQ(*partial, (Sheet{{{0, 0}, {1, " "}}, {{0, 1}, {1, " "}}}));

    s.settings.name = QStringLiteral("Kaffeehaus Müller");
    const Sheet again = written();
    // The second article stands in row 6, since articles start at row 5. This run completes, so
    // the table also returns to record 2.
    EXPECT_EQ(again.value({6, 1}).text, QStringLiteral("zwei"));
    EXPECT_EQ(s.table.recordNumber(), 2);
}

// Every sheet of the workbook as xlrd reads it: name and cells.
struct Book {
    QStringList names;
    // Parallel to names: the sheet at an index belongs to the name at the same index.
    QList<Sheet> sheets;
};

std::optional<Book> readBook(const QString &path, QString *error)
{
    static const char *code = R"(
import sys, json, os, xlrd
bk = xlrd.open_workbook(sys.argv[1], encoding_override='cp1252', logfile=open(os.devnull, 'w'))
out = []
for sh in bk.sheets():
    cells = []
    for r in range(sh.nrows):
        for c, cell in enumerate(sh.row(r)):
            if cell.ctype != 0:
                cells.append([r, c, cell.ctype, cell.value])
    out.append({'name': sh.name, 'cells': cells})
print(json.dumps(out))
)";
    QByteArray out;
    const int rc = venalto::test::run(venalto::test::debianPython(),
                                      {QStringLiteral("-c"), QString::fromLatin1(code), path}, &out);
    if (rc != 0) {
        *error = QString::fromUtf8(out);
        return std::nullopt;
    }
    Book book;
    // This script prints a JSON array, so the search is for a square bracket and not for a brace
    // as in readBack().
    for (const auto &v : QJsonDocument::fromJson(out.mid(out.indexOf('['))).array()) {
        const QJsonObject o = v.toObject();
        book.names << o[QStringLiteral("name")].toString();
        Sheet sheet;
        for (const auto &c : o[QStringLiteral("cells")].toArray()) {
            const QJsonArray a = c.toArray();
            sheet[{a[0].toInt(), a[1].toInt()}] = Cell{a[2].toInt(), a[3].toVariant().toString()};
        }
        book.sheets << sheet;
    }
    return book;
}

bool isCompoundFile(const QString &path)
{
    return venalto::test::readBytes(path).startsWith(QByteArray::fromHex("D0CF11E0A1B11AE1"));
}

// The faults the strict record reader finds in the workbook's stream.
QStringList recordFaults(const QString &path, int *strings = nullptr)
{
    const std::optional<QByteArray> stream =
        ole2::readStream(venalto::test::readBytes(path), {QStringLiteral("Workbook"), QStringLiteral("Book")});
    // A missing stream counts as a fault of its own, so an unreadable container cannot pass as an
    // empty fault list.
    if (!stream)
        return {QStringLiteral("no workbook stream")};
    return venalto::test::strictbiff::check(*stream, strings);
}

// Limits made small so that a few articles stand for the large lists: up
// to the Excel 4.0 limit the list stays that sheet; above, a workbook of
// sheets of at most the sheet limit, each with the heading rows, the
// articles in table order with the row numbers going on from 5 on each.
TEST_F(PriceList, WorkbookOfSheetsBeyondTheExcel4Limit)
{
    // Up to 3 articles stay in the Excel 4.0 sheet, and a workbook sheet takes at most 4. So 8
    // articles fill two sheets, and 10 are split 4, 4 and 2.
    const PriceListLimits limits{3, 4};
    struct Case {
        int articles;
        // An empty list stands for the Excel 4.0 file, a filled one for a workbook with these
        // sheet names in this order.
        QStringList sheets;
    };
    const Case cases[] = {
        {3, {}}, // Excel 4.0
        {4, {"Preisliste"}},
        {8, {"Preisliste 1", "Preisliste 2"}},
        {10, {"Preisliste 1", "Preisliste 2", "Preisliste 3"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.articles);
        CatalogueSite site;
        site.settings.name = QStringLiteral("Kaffeehaus Müller");
        // Record order backwards to the NAME order; one record deleted.
        for (int i = c.articles; i >= 1; --i)
            site.table.addRecord({{field::GRUPPE, i % 3 ? QStringLiteral("Tee") : QString()},
                                  {field::NAME, QStringLiteral("Artikel %1").arg(i, 2, 10, QChar(u'0'))},
                                  {field::NUMMER, QStringLiteral("N%1").arg(i)},
                                  {field::PREIS, QStringLiteral("%1,5").arg(i)}});
        // "Artikel 00" would sort first, so a deleted record that slipped through would shift the
        // rows below it.
        site.table.markDeleted(site.table.addRecord({{field::GRUPPE, "Weg"}, {field::NAME, "Artikel 00"}}));
        site.table.open();
        site.table.setIndex(field::NAME);
        site.ctx().rememberedRecord = 2;
        const QString today = priceListDate(QDate::currentDate(), site.ctx().locale);
        preislisteSchreiben(site.ctx(), limits);
        EXPECT_EQ(site.table.recordNumber(), 2);

        const QString file = site.target + QStringLiteral("/preise.xls");
        EXPECT_EQ(isCompoundFile(file), !c.sheets.isEmpty());
        QString err;
        const auto book = readBook(file, &err);
        ASSERT_TRUE(book) << err.toStdString();
        if (c.sheets.isEmpty()) {
            ASSERT_EQ(book->sheets.size(), 1);
        } else {
            EXPECT_EQ(book->names, c.sheets);
        }
        // Counts on across the sheets and is not reset, so each sheet has to start where the
        // previous one stopped.
        int next = 1;
        for (const Sheet &got : book->sheets) {
            Sheet want = heading(QStringLiteral("Kaffeehaus Müller: Preisliste vom: ") + today);
            const int per = c.sheets.isEmpty() ? limits.excel4Articles : limits.sheetArticles;
            // Ends when the sheet is full or the articles run out: with 10 articles the third
            // sheet gets rows 5 and 6 only.
            for (int r = 5; r < 5 + per && next <= c.articles; ++r, ++next)
                row(want, r, qPrintable(next % 3 ? QStringLiteral("Tee") : QString()),
                    qPrintable(QStringLiteral("Artikel %1").arg(next, 2, 10, QChar(u'0'))),
                    qPrintable(QStringLiteral("N%1").arg(next)), qPrintable(QStringLiteral("%1.50").arg(next)));
            EXPECT_EQ(got, want);
        }
        // Fails when sheets are missing from the end, which the loop over the sheets found would
        // not notice.
        EXPECT_EQ(next, c.articles + 1) << "every article listed once";
        if (!c.sheets.isEmpty()) {
            EXPECT_EQ(recordFaults(file), QStringList());
        }
    }
}

// The real limit: 20,000 articles do not fit an Excel 4.0 sheet; the
// workbook's one sheet holds every article where it belongs.
TEST_F(PriceList, TwentyThousandArticles)
{
    constexpr int n = 20000;
    for (int i = 0; i < n; ++i)
        s.table.addRecord({{field::GRUPPE, QStringLiteral("Gruppe %1").arg(i % 200)},
                           {field::NAME, QStringLiteral("Artikel %1 ä").arg(i)},
                           {field::NUMMER, QStringLiteral("A%1").arg(i)},
                           {field::PREIS, QStringLiteral("%1,%2").arg(i % 500).arg(i % 100, 2, 10, QChar(u'0'))}});
    s.table.open();
    preislisteSchreiben(s.ctx());
    EXPECT_TRUE(isCompoundFile(s.target + QStringLiteral("/preise.xls")));
    QString err;
    const auto book = readBook(s.target + QStringLiteral("/preise.xls"), &err);
    ASSERT_TRUE(book) << err.toStdString();
    ASSERT_EQ(book->names, QStringList{"Preisliste"});
    const Sheet &got = book->sheets[0];
    // Seven heading cells and four for each article, 80,007 in all; a stray or lost cell changes
    // the sum.
    EXPECT_EQ(got.size(), 7 + 4 * n);
    for (int i = 0; i < n; ++i) {
        const int r = 5 + i;
        // ASSERT stops at the first wrong cell; EXPECT could report up to 80,000 failures for one
        // shifted row.
        ASSERT_EQ(got.value({r, 0}).text, QStringLiteral("Gruppe %1").arg(i % 200)) << r;
        ASSERT_EQ(got.value({r, 1}).text, QStringLiteral("Artikel %1 ä").arg(i)) << r;
        ASSERT_EQ(got.value({r, 2}).text, QStringLiteral("A%1").arg(i)) << r;
        ASSERT_EQ(got.value({r, 3}).text, QStringLiteral("%1.%2").arg(i % 500).arg(i % 100, 2, 10, QChar(u'0'))) << r;
    }
    EXPECT_EQ(got.value({1, 0}).text, QStringLiteral("Kaffeehaus Müller: Preisliste vom: ")
                                          + priceListDate(QDate::currentDate(), s.ctx().locale));
    // The shared strings fill many records: their CONTINUE records, the
    // 8,224-byte limit and the index of EXTSST are checked record by record.
    int strings = 0;
    EXPECT_EQ(recordFaults(s.target + QStringLiteral("/preise.xls"), &strings), QStringList());
    // Names and numbers alone give 2n = 40,000 distinct texts, and groups and headings add more.
    // This shows that the checker really went through the table, since the count stays 0 if it
    // gives up earlier.
    EXPECT_GT(strings, 2 * n);
}

TEST(PriceListDate, ShortDateWithFullYear)
{
    const QDate d(1999, 12, 24);
    // Four year digits are expected in all three countries, so "24.12.99" would not pass.
    EXPECT_EQ(priceListDate(d, QLocale(QLocale::German, QLocale::Germany)), QStringLiteral("24.12.1999"));
    EXPECT_EQ(priceListDate(d, QLocale(QLocale::German, QLocale::Austria)), QStringLiteral("24.12.1999"));
    EXPECT_EQ(priceListDate(d, QLocale(QLocale::German, QLocale::Switzerland)), QStringLiteral("24.12.1999"));
}

} // namespace
