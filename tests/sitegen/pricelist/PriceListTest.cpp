// "preise.xls" read back by an independent reader (Debian's xlrd).
#include "CatalogueSite.h"
#include "platform/Error.h"
#include "sitegen/PriceList.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace venalto;
using venalto::test::CatalogueSite;

namespace {

struct Cell {
    int type; // xlrd: 0 empty, 1 text
    QString text;
    bool operator==(const Cell &) const = default;
};
using Sheet = QMap<QPair<int, int>, Cell>; // (row, column)

std::ostream &operator<<(std::ostream &os, const Cell &c)
{
    return os << c.type << ":\"" << c.text.toStdString() << '"';
}

// Every cell that is not empty, with xlrd's type; a text cell with no
// characters is listed too.
std::optional<Sheet> readBack(const QString &path, QString *error)
{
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
    if (rc != 0) {
        *error = QString::fromUtf8(out);
        return std::nullopt;
    }
    const QJsonObject o = QJsonDocument::fromJson(out.mid(out.indexOf('{'))).object();
    if (o[QStringLiteral("sheets")].toInt() != 1) {
        *error = QStringLiteral("not one sheet: ") + QString::fromUtf8(out);
        return std::nullopt;
    }
    Sheet sheet;
    for (const auto &v : o[QStringLiteral("cells")].toArray()) {
        const QJsonArray c = v.toArray();
        sheet[{c[0].toInt(), c[1].toInt()}] = Cell{c[2].toInt(), c[3].toVariant().toString()};
    }
    return sheet;
}

bool haveXlrd()
{
    return venalto::test::run(venalto::test::debianPython(), {QStringLiteral("-c"), QStringLiteral("import xlrd")}) == 0;
}

Sheet heading(const QString &title)
{
    return Sheet{{{0, 0}, {1, " "}},       {{0, 1}, {1, " "}},       {{1, 0}, {1, title}},
                 {{3, 0}, {1, "GRUPPE"}},  {{3, 1}, {1, "ARTIKEL"}}, {{3, 2}, {1, "NUMMER"}},
                 {{3, 3}, {1, "PREIS in DEM"}}};
}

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
        if (!haveXlrd())
            GTEST_SKIP() << "python3-xlrd is not installed";
        s.settings.name = QStringLiteral("  Kaffeehaus Müller ");
    }
    Sheet written()
    {
        const QString today = preislisteDatum(QDate::currentDate(), s.ctx().locale);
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
    s.table.markDeleted(gone);
    s.table.open();
    s.table.setIndex(field::NAME);
    s.ctx().rememberedRecord = 1;
    s.table.goToRecordNumber(3);

    const Sheet got = written();
    Sheet want = heading(title());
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
    s.settings.name = QString(250, u'x');
    try {
        preislisteSchreiben(s.ctx());
        FAIL() << "no error";
    } catch (const Error &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Cell R1,C0: String length more than 255 bytes"));
    }
    EXPECT_EQ(s.table.recordNumber(), 1);
    QString err;
    const auto partial = readBack(s.target + QStringLiteral("/preise.xls"), &err);
    ASSERT_TRUE(partial) << err.toStdString();
    EXPECT_EQ(*partial, (Sheet{{{0, 0}, {1, " "}}, {{0, 1}, {1, " "}}}));

    s.settings.name = QStringLiteral("Kaffeehaus Müller");
    const Sheet again = written();
    EXPECT_EQ(again.value({6, 1}).text, QStringLiteral("zwei"));
    EXPECT_EQ(s.table.recordNumber(), 2);
}

TEST(PriceListDate, ShortDateWithFullYear)
{
    const QDate d(1999, 12, 24);
    EXPECT_EQ(preislisteDatum(d, QLocale(QLocale::German, QLocale::Germany)), QStringLiteral("24.12.1999"));
    EXPECT_EQ(preislisteDatum(d, QLocale(QLocale::German, QLocale::Austria)), QStringLiteral("24.12.1999"));
    EXPECT_EQ(preislisteDatum(d, QLocale(QLocale::German, QLocale::Switzerland)), QStringLiteral("24.12.1999"));
}

} // namespace
