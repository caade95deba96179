// The catalogue steps of a run: group list, menu, search data, group and
// information pages, pictures; and reading and formatting prices.
#include "CatalogueSite.h"
#include "platform/Error.h"
#include "catalogue/DbfArticleTable.h"
#include "sitegen/Catalogue.h"

#include <QFile>
#include <iomanip>
#include <QRegularExpression>
#include <QRandomGenerator>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace venalto;
using venalto::test::CatalogueSite;
using venalto::test::MemoryArticleTable;

namespace {

// Groups that differ by case and by a leading blank, an article without a
// group as the first record, empty PREIS and NAME, half-filled name/value
// pairs, one picture shown twice, markup in a description; the last record
// is deleted.
using Fields = std::vector<std::pair<QString, QString>>;
// Both mixedArticles() and OnTheDbaseTable load these seven records and compare with the same
// golden pages, so a change here touches both. The record to be deleted has to stay last, as the
// callers delete by that place. Left over are four groups, since group texts count as written:
// "Kaffee", "kaffee", " Kaffee" and "Tee".
const std::vector<Fields> &mixedRecords()
{
    static const std::vector<Fields> records = {
        {{field::GRUPPE, ""}, {field::NAME, "Ohne Gruppe"}, {field::NUMMER, "0"}, {field::PREIS, "1000"},
         {field::BILD, "fehlt.jpg"}},
        {{field::GRUPPE, "Kaffee"}, {field::NAME, "Zebra Bohnen"}, {field::NUMMER, "K-1"},
         {field::PREIS, "120,99"}, {field::BILD, "bohne.jpg"},
         {field::NOTES, "  Erste Zeile  \r\nzweite <b>fett</b>\r\n"}, {field::BEGINN, "1.12.2000"},
         {field::ENDE, "24.12.2000"}, {field::AKTUELL, "130,00"}, {field::VON, "Max"}, {field::Z1, "Farbe"},
         {field::Z4, "braun"}, {field::Z2, "Gewicht"}, {field::Z6, "nur Wert"}},
        {{field::GRUPPE, "kaffee"}, {field::NAME, "Apfel"}, {field::PREIS, ""}, {field::NOTES, "nur Text"}},
        {{field::GRUPPE, " Kaffee"}, {field::NAME, "  Mokka"}, {field::NUMMER, "M 7"}, {field::PREIS, " 7,5 "},
         {field::BILD, "bohne.jpg"}},
        {{field::GRUPPE, "Kaffee"}, {field::NAME, ""}, {field::NUMMER, "K-2"}, {field::PREIS, "15,"},
         {field::BILD, " tasse.jpg"}},
        {{field::GRUPPE, "Tee"}, {field::NAME, "19\" Monitor"}, {field::NUMMER, "A&B 1"}, {field::PREIS, "-3,456"},
         {field::NOTES, "Zeile\rzwei"}, {field::Z3, "Maß"}, {field::Z6, "groß"}},
        {{field::GRUPPE, "Weg"}, {field::NAME, "gelöscht"}},
    };
    return records;
}

// Supplies bohne.jpg and tasse.jpg but not fehlt.jpg, the picture of the record without a group;
// runs over these records are still expected to finish. The record writes " tasse.jpg" with a
// leading blank, so the name has to be trimmed before the file is found.
void mixedPictures(CatalogueSite &s)
{
    s.picture(QStringLiteral("bohne.jpg"));
    s.picture(QStringLiteral("tasse.jpg"));
}

void mixedArticles(CatalogueSite &s)
{
    for (const Fields &r : mixedRecords())
        s.table.addRecord(r);
    // Record numbers count from 1, so the size of the list is the number of its last record.
    s.table.markDeleted(int(mixedRecords().size()));
    mixedPictures(s);
}

void oneArticle(CatalogueSite &s)
{
    s.table.addRecord({{field::GRUPPE, "Kaffee"}, {field::NAME, "Bohne"}, {field::NUMMER, "B1"},
                       {field::PREIS, "1000"}, {field::NOTES, "fein"}, {field::BILD, "bohne.jpg"}});
    s.picture(QStringLiteral("bohne.jpg"));
}

// For the case "leer": no record, so no group, and the progress stays at 50.
void noArticles(CatalogueSite &) {}

// Runs the steps in the order they depend on each other: the check comes before any page, and the
// one group list from collectGroups feeds both the menu and the pages, so that the number in a
// menu link and the name of a group page agree.
void catalogue(CatalogueSite &s)
{
    SiteContext &ctx = s.ctx();
    // Several tests open the table beforehand to set an order, a current record or a dBase table;
    // a table that is already open is taken as it stands.
    if (!ctx.table.isOpen())
        ctx.table.open();
    checkArticles(ctx);
    const Catalogue katalog = collectGroups(ctx);
    menuSchreiben(ctx, katalog.groups);
    katalogSchreiben(ctx, katalog);
}

// The first three numbers go into the settings of the same name. In the cases below wie 0, 1 and 2
// go with shop, auktion and showroom, land 0, 1 and 2 with de, at and ch; asort 0 lists articles
// in record order, 1 by NAME.
struct GoldenCase {
    const char *name;
    int wie, land, asort;
    std::function<void(CatalogueSite &)> articles;
    // Distinct group texts that are not empty, deleted records left out; it gives the expected
    // progress.
    int groups;
};

// GoogleTest finds this by argument-dependent lookup and shows the name in its messages; otherwise
// it would print the bytes of the struct.
void PrintTo(const GoldenCase &c, std::ostream *os)
{
    *os << c.name;
}

class CatalogueGolden : public ::testing::TestWithParam<GoldenCase> {};

// Each group moves the progress by 10, so four groups lead from 50 to 90. The formula holds only
// up to 100, that is for at most five groups; TwelfthArticleAndEleventhGroup covers what comes
// after.
TEST_P(CatalogueGolden, PagesAsExpected)
{
    const GoldenCase &c = GetParam();
    CatalogueSite s;
    s.settings.wie = c.wie;
    s.settings.land = c.land;
    s.settings.asort = c.asort;
    c.articles(s);
    s.progress.setPosition(50);
    catalogue(s);
    s.expectGolden(QString::fromLatin1(c.name));
    EXPECT_EQ(s.progress.position(), 50 + 10 * c.groups) << "one step per group";
}

// The name picks the golden pages and also ends the test's name, so it has to be unique and made
// of letters, digits and underscores. The pages of shop_de and shop_de_sortiert serve
// OnTheDbaseTable as well.
INSTANTIATE_TEST_SUITE_P(
    Kinds, CatalogueGolden,
    ::testing::Values(GoldenCase{"shop_de", 0, 0, 0, mixedArticles, 4},
                      GoldenCase{"shop_de_sortiert", 0, 0, 1, mixedArticles, 4},
                      GoldenCase{"auktion_de", 1, 0, 0, mixedArticles, 4},
                      GoldenCase{"showroom_de", 2, 0, 0, mixedArticles, 4},
                      GoldenCase{"shop_at", 0, 1, 0, oneArticle, 1},
                      GoldenCase{"shop_ch", 0, 2, 0, oneArticle, 1},
                      GoldenCase{"auktion_at", 1, 1, 0, oneArticle, 1},
                      GoldenCase{"auktion_ch", 1, 2, 0, oneArticle, 1},
                      GoldenCase{"showroom_at", 2, 1, 0, oneArticle, 1},
                      GoldenCase{"showroom_ch", 2, 2, 0, oneArticle, 1},
                      GoldenCase{"leer", 0, 0, 0, noArticles, 0}),
    [](const auto &info) { return std::string(info.param.name); });

// A quote, an ampersand or a blank in a value cannot end a script string or
// an attribute early; text between tags stays as the trader wrote it.
TEST(Catalogue, ValuesCannotBreakStringsOrAttributes)
{
    CatalogueSite s;
    s.settings.wie = 2;
    s.settings.email = QStringLiteral("a\"b@example.org");
    s.table.addRecord({{field::GRUPPE, "Bild\"schirm"}, {field::NAME, "19\" <i>Monitor</i> & Co"},
                       {field::NUMMER, "A 1"}, {field::BILD, "mein \"bild\".jpg"}});
    // The file has its raw name, quotes included. Only the text written into a page is escaped, so
    // the copy in the target keeps that name too.
    s.picture(QStringLiteral("mein \"bild\".jpg"));
    catalogue(s);

    const QStringList data = s.pageLines(QStringLiteral("data.js"));
    // In a script string the quote gets a backslash and "</" becomes "<\/", so that no closing tag
    // appears inside the script. The ampersand stays, as script text knows no entities.
    EXPECT_EQ(data.mid(1, 4), (QStringList{"new dbRecs(", "\"1.htm\",", "\"Bild\\\"schirm\",",
                                           "\"19\\\" <i>Monitor<\\/i> & Co *** Nummer: A 1\"),"}));
    const QStringList info = s.pageLines(QStringLiteral("1i1info.htm"));
    EXPECT_TRUE(info.contains("<td valign=top><img src=\"mein &quot;bild&quot;.jpg\"></td>"));
    EXPECT_TRUE(info.contains("<td><b>19\" <i>Monitor</i> & Co</b></td></tr>"));
    // The subject is part of an address, where a plain & would begin the next mail field; hence
    // %26. The quote is still &quot;, because the address stands in a quoted attribute.
    EXPECT_TRUE(info.contains("<form action=\"mailto:a&quot;b@example.org?subject=Info für 19&quot; "
                              "<i>Monitor</i> %26 Co\" enctype=\"text/plain\" method=\"POST\">"));
    // The same name in a form value gets &amp; instead of %26, since this attribute is no address.
    EXPECT_TRUE(info.contains("<input type=\"hidden\" name=\"Name \" value=\" 19&quot; <i>Monitor</i> &amp; Co\">"));
    EXPECT_TRUE(s.files().contains("mein \"bild\".jpg"));

    // A bare attribute keeps its form while safe and is quoted when not.
    CatalogueSite shop;
    // Three numbers for an attribute without quotes: the blank in "A 1" would end the value and
    // the > in "a=b>" the tag, so both are quoted, while K-2 stays bare.
    shop.table.addRecord({{field::GRUPPE, "G"}, {field::NAME, "x"}, {field::NUMMER, "A 1"}});
    shop.table.addRecord({{field::GRUPPE, "G"}, {field::NAME, "y"}, {field::NUMMER, "K-2"}});
    shop.table.addRecord({{field::GRUPPE, "G"}, {field::NAME, "z"}, {field::NUMMER, "a=b>"}});
    catalogue(shop);
    const QStringList rows = shop.pageLines(QStringLiteral("1.htm"));
    EXPECT_TRUE(rows.contains("<input type=hidden name=nummer value=\"A 1\">"));
    EXPECT_TRUE(rows.contains("<input type=hidden name=nummer value=K-2>"));
    EXPECT_TRUE(rows.contains("<input type=hidden name=nummer value=\"a=b>\">"));
    // None of the three articles sets PREIS; the hidden field then holds 0.00, with a point,
    // unlike the "0,00" of preisText().
    EXPECT_TRUE(rows.contains("<input type=hidden name=preis value=0.00>"));
}

TEST(Catalogue, TwelfthArticleAndEleventhGroup)
{
    CatalogueSite s;
    for (int i = 1; i <= 12; ++i)
        s.table.addRecord({{field::GRUPPE, "G1"}, {field::NAME, QStringLiteral("A%1").arg(i)}});
    // Adds ten groups of one article to G1 with its twelve. The record after the loop gives G11 a
    // second article, so two-digit numbers occur both before and after the "i" of a page name.
    for (int g = 2; g <= 11; ++g)
        s.table.addRecord({{field::GRUPPE, QStringLiteral("G%1").arg(g)}, {field::NAME, "erstes"}});
    s.table.addRecord({{field::GRUPPE, "G11"}, {field::NAME, "zweites"}});
    s.progress.setPosition(50);
    catalogue(s);

    const QStringList files = s.files();
    for (const char *f : {"1i12info.htm", "11i1info.htm", "11i2info.htm", "11.htm"})
        EXPECT_TRUE(files.contains(f)) << f;
    // The first numbers past the end, in the articles of group 1 and in the groups, must have no
    // page.
    EXPECT_FALSE(files.contains("1i13info.htm"));
    EXPECT_FALSE(files.contains("12.htm"));
    EXPECT_EQ(s.progress.position(), 60) << "eleven steps of 10 from 50: past 100 the bar starts over";

    const QStringList page = s.pageLines(QStringLiteral("1.htm"));
    EXPECT_TRUE(page.contains("<td width=125 align=center><a href=\"1i12info.htm\">Ansicht öffnen</a></td>"));
    // document.forms counts from 0, so this is the third form of the page. Each row's button has
    // to name its own form, or it would pass on the anzahl, preis, titel and nummer of another
    // row.
    EXPECT_TRUE(page.contains(
        "<td width=100 align=center ><a href=\"javascript:parent.rein(document.forms[2].anzahl.value,"
        "document.forms[2].preis.value,document.forms[2].titel.value,document.forms[2].nummer.value)\">"));
    const QStringList menu = s.pageLines(QStringLiteral("menu.htm"));
    // One closing line follows the group rows, so the last group stands in the line before the
    // last.
    EXPECT_EQ(menu.at(menu.size() - 2),
              "<tr><td width=20 valign=top align=center>+</td><td><a href=\"11.htm\" "
              "target=\"artikelframe\">G11</a></td></tr>");
}

// The groups come in the order chosen in the editor, whatever order the
// table stands in when the run starts (an earlier run leaves the one of
// `asort`); the article rows in the order `asort` picks, which the table
// keeps.
TEST(Catalogue, TableOrders)
{
    // `chosen` is the order picked in the editor, `startIndex` the one the table stands in when
    // the run starts. The lists hold the expected menu order, the article order on the page of
    // group B, and as their single entry the index the table is left with.
    struct Case {
        int asort;
        QString chosen, startIndex;
        QStringList groups, rowsOfB, indexAfter;
    };
    // The records are B/z, A/a, B/m. By NAME they run a, m, z, which would bring group A first;
    // the cases with asort 1 and no chosen order expect B first, so the groups must be collected
    // before the table changes to NAME. By GRUPPE, equal groups keep record order, hence z before
    // m.
    const Case cases[] = {
        {0, QString(), QString(), {"B", "A"}, {"z", "m"}, {QString()}},
        {1, QString(), QString(), {"B", "A"}, {"m", "z"}, {"NAME"}},
        {1, QString(), "NAME", {"B", "A"}, {"m", "z"}, {"NAME"}},
        {0, "GRUPPE", "GRUPPE", {"A", "B"}, {"z", "m"}, {QString()}},
        {0, "GRUPPE", QString(), {"A", "B"}, {"z", "m"}, {QString()}},
        {1, "GRUPPE", "NAME", {"A", "B"}, {"m", "z"}, {"NAME"}},
        {2, "GRUPPE", "GRUPPE", {"A", "B"}, {"z", "m"}, {"GRUPPE"}}, // any other choice keeps the order
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.asort << " " << c.chosen.toStdString() << " "
                                        << c.startIndex.toStdString());
        CatalogueSite s;
        s.settings.asort = c.asort;
        s.table.addRecord({{field::GRUPPE, "B"}, {field::NAME, "z"}});
        s.table.addRecord({{field::GRUPPE, "A"}, {field::NAME, "a"}});
        s.table.addRecord({{field::GRUPPE, "B"}, {field::NAME, "m"}});
        s.table.open();
        // setIndex comes after chooseOrder so that the table can stand in another order than the
        // chosen one, as an earlier run leaves it.
        s.table.chooseOrder(c.chosen);
        s.table.setIndex(c.startIndex);
        catalogue(s);
        const QStringList menu = s.pageLines(QStringLiteral("menu.htm"));
        // Six lines come before the first group row, so the groups begin at index 6.
        EXPECT_TRUE(menu.at(6).endsWith(QStringLiteral(">%1</a></td></tr>").arg(c.groups[0])));
        EXPECT_TRUE(menu.at(7).endsWith(QStringLiteral(">%1</a></td></tr>").arg(c.groups[1])));
        // A group's page number is its place in the menu, counted from 1: with the groups A, B the
        // page of B is 2.htm and its first article 2i1info.htm.
        const int b = c.groups.indexOf("B") + 1;
        const QStringList page = s.pageLines(QStringLiteral("%1.htm").arg(b));
        EXPECT_EQ(page.indexOf(QStringLiteral("<td width=250>%1</td>").arg(c.rowsOfB[0])) <
                      page.indexOf(QStringLiteral("<td width=250>%1</td>").arg(c.rowsOfB[1])),
                  true);
        // The information pages are numbered in the order of the rows, so the first row's article
        // has the page ending in i1info.htm.
        EXPECT_EQ(s.pageLines(QStringLiteral("%1i1info.htm").arg(b)).contains(
                      QStringLiteral("<td><b>%1</b></td></tr>").arg(c.rowsOfB[0])),
                  true);
        EXPECT_EQ(s.table.index(), c.indexAfter[0]);
    }

    // Without groups the order is not touched.
    CatalogueSite empty;
    // With a group present, asort 1 would leave the table on NAME; here it has to stay in record
    // order.
    empty.settings.asort = 1;
    empty.table.open();
    catalogue(empty);
    EXPECT_EQ(empty.table.index(), QString());
}

// Groups interleaved in record order, a group of a tab only (whose page
// lists the articles without a group, as membership compares trimmed
// texts), and a start order other than the one `asort` picks: every page
// lists what a walk per group finds, in the same order. The groups follow
// the order chosen in the editor, not the one an earlier run left.
TEST(Catalogue, OneWalkListsWhatAWalkPerGroupFinds)
{
    // Groups are told apart by their full text but filled by the trimmed one. So "B" and " B" are
    // two pages with the same articles, b3, b1, b2 in record order or b1, b2, b3 by NAME. The tab
    // trims to nothing and takes in "leer" as well as "blank". "b" stays apart, as case counts.
    // The last record is deleted in both kinds of table.
    const Fields records[] = {
        {{field::GRUPPE, "B"}, {field::NAME, "b3"}},  {{field::GRUPPE, "A"}, {field::NAME, "a2"}},
        {{field::GRUPPE, ""}, {field::NAME, "leer"}}, {{field::GRUPPE, " B"}, {field::NAME, "b1"}},
        {{field::GRUPPE, "\t"}, {field::NAME, "blank"}}, {{field::GRUPPE, "A"}, {field::NAME, "a1"}},
        {{field::GRUPPE, "b"}, {field::NAME, "klein"}}, {{field::GRUPPE, "B"}, {field::NAME, "b2"}},
        {{field::GRUPPE, "A"}, {field::NAME, "weg"}},
    };
    struct Case {
        int asort;
        QString chosen;     // in the editor
        QString startIndex; // where the table stands, e.g. after an earlier run
    };
    const Case cases[] = {{0, QString(), QString()}, {1, QString(), QString()}, {0, "GRUPPE", "GRUPPE"},
                          {1, QString(), "NAME"},    {1, "GRUPPE", "GRUPPE"}, {0, "GRUPPE", QString()},
                          {1, "GRUPPE", "NAME"}};
    // The same cases run on the in-memory and on the dBase table, so neither can have an order or
    // a treatment of blanks of its own.
    for (const bool dbase : {false, true}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << (dbase ? "dBase " : "memory ") << c.asort << " "
                                            << c.chosen.toStdString() << " " << c.startIndex.toStdString());
            CatalogueSite s;
            s.settings.asort = c.asort;
            std::unique_ptr<ArticleTable> dbf;
            if (dbase) {
                for (const char *f : {"artikel.dbf", "artikel.dbt", "artikel.MDX"}) {
                    const QString to = s.paths.dataFolder + QLatin1String(f);
                    ASSERT_TRUE(QFile::copy(venalto::test::sourceDir() + QStringLiteral("/templates/") + QLatin1String(f), to));
                    // QFile::copy takes over the permissions of the source, so a read-only
                    // template would give a table that cannot be written.
                    QFile::setPermissions(to, QFile::ReadOwner | QFile::WriteOwner);
                }
                dbf = makeDbfArticleTable();
                dbf->setFolder(s.paths.dataFolder);
                dbf->open();
                for (const Fields &r : records) {
                    dbf->append();
                    for (const auto &[k, v] : r)
                        dbf->setFieldText(k, v);
                    dbf->post();
                }
                // After the loop the record posted last is still the current one, and remove()
                // deletes the current record.
                dbf->remove(); // "weg"
                // The site gets a plain pointer; `dbf` keeps the ownership and has to live as long
                // as s.ctx() is used.
                s.otherTable = dbf.get();
            } else {
                for (const Fields &r : records)
                    s.table.addRecord(r);
                s.table.markDeleted(int(std::size(records)));
                s.table.open();
            }
            // The site's context hands out whichever table was set up above, so the rest of the
            // test is the same for both kinds.
            ArticleTable &t = s.ctx().table;
            t.chooseOrder(c.chosen);

            // What the walks of one group each would find.
            QStringList groups;
            // This walk has to follow chooseOrder directly, while the table stands in the chosen
            // order, because it fixes the expected order of the groups. The texts are compared
            // untrimmed, so " B" is a group beside "B".
            for (t.first(); !t.atEnd(); t.next())
                if (!t.fieldText(field::GRUPPE).isEmpty() && !groups.contains(t.fieldText(field::GRUPPE)))
                    groups << t.fieldText(field::GRUPPE);
            // From here on the order is the one for article rows; each group then gets a full walk
            // of its own, and an article may land in more than one list.
            t.setIndex(c.asort == 0 ? QString() : field::NAME);
            std::vector<QStringList> rows;
            for (const QString &g : groups) {
                rows.emplace_back();
                for (t.first(); !t.atEnd(); t.next())
                    if (trimmed32(t.fieldText(field::GRUPPE)) == trimmed32(g))
                        rows.back() << t.fieldText(field::NAME);
            }
            // The walks above have moved the table; it goes back to the order this case wants it
            // to start in.
            t.setIndex(c.startIndex);
            t.first();

            catalogue(s);
            const QStringList menu = s.pageLines(QStringLiteral("menu.htm"));
            // Six lines before the group rows and one after them. The assertion stops the test
            // here, so that the access by index below stays within the list.
            ASSERT_EQ(menu.size(), 7 + groups.size());
            for (int n = 1; n <= groups.size(); ++n) {
                EXPECT_TRUE(menu.at(5 + n).endsWith(QStringLiteral(">%1</a></td></tr>").arg(groups[n - 1])));
                QStringList listed;
                // Takes the article name out of its cell: the opening tag has 14 characters and
                // the closing one 5, so 19 of the line are not the name.
                for (const QString &line : s.pageLines(QStringLiteral("%1.htm").arg(n)))
                    if (line.startsWith(QStringLiteral("<td width=250>")))
                        listed << line.mid(14, line.size() - 19);
                EXPECT_EQ(listed, rows[size_t(n - 1)]) << "group " << n;
                // Article m of a page has information page m of that group, so b1, listed under
                // "B" and " B", has one in each.
                for (int m = 1; m <= rows[size_t(n - 1)].size(); ++m)
                    EXPECT_TRUE(s.pageLines(infoPageName(n, m))
                                    .contains(QStringLiteral("<td><b>%1</b></td></tr>").arg(rows[size_t(n - 1)][m - 1])));
            }
            EXPECT_EQ(groups.size(), 5) << "B, A, \" B\", a tab, b in some order";
            EXPECT_EQ(t.index(), c.asort == 0 ? QString() : field::NAME);
        }
    }
}

// A picture missing from the data folder ends the step at that article; what
// was written before stays, the article's page ends at its picture line.
TEST(Catalogue, MissingPictureEndsTheStep)
{
    CatalogueSite s;
    s.table.addRecord({{field::GRUPPE, "G"}, {field::NAME, "da"}, {field::BILD, "da.jpg"}});
    s.table.addRecord({{field::GRUPPE, "G"}, {field::NAME, "fehlt"}, {field::BILD, "fehlt.jpg"}});
    s.table.addRecord({{field::GRUPPE, "G"}, {field::NAME, "danach"}});
    s.picture(QStringLiteral("da.jpg"));
    // checkArticles is called directly here, without catalogue() to open the table for it.
    s.table.open();
    EXPECT_THROW(checkArticles(s.ctx()), Error) << "the run refuses it before any page";
    // A picture gone after that check ends the step at its article.
    try {
        // The steps are called one by one without the check, because catalogue() would already
        // stop there and never reach the copying of the picture.
        SiteContext &ctx = s.ctx();
        const Catalogue katalog = collectGroups(ctx);
        menuSchreiben(ctx, katalog.groups);
        katalogSchreiben(ctx, katalog);
        FAIL() << "no error";
    } catch (const Error &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("fehlt.jpg"))) << e.message().toStdString();
    }
    EXPECT_EQ(s.pageLines(QStringLiteral("1i1info.htm")).last(), "</body></html>");
    EXPECT_EQ(s.pageLines(QStringLiteral("1i2info.htm")).last(), "<td valign=top><img src=\"fehlt.jpg\"></td>");
    EXPECT_FALSE(s.files().contains("1i3info.htm"));
    EXPECT_TRUE(s.files().contains("da.jpg"));
    // The search data already names the article whose picture failed, so its entry is written
    // before the copy. NUMMER was not set, hence nothing after the colon.
    EXPECT_TRUE(s.pageLines(QStringLiteral("data.js")).contains("\"fehlt *** Nummer: \"),"));
}

// A picture shared by several articles is copied once per run; the next run
// with the same copy job copies it again when the target lost it or the data
// folder holds new bytes.
TEST(Catalogue, SharedPictureInEveryRun)
{
    CatalogueSite s;
    for (const char *name : {"eins", "zwei", "drei"})
        s.table.addRecord({{field::GRUPPE, "G"}, {field::NAME, name}, {field::BILD, "teil.jpg"}});
    s.picture(QStringLiteral("teil.jpg"));
    catalogue(s);
    EXPECT_EQ(s.page(QStringLiteral("teil.jpg")), "bild teil.jpg");
    // The source has not changed, so a run that only remembered what it had copied before would
    // leave the picture missing.
    ASSERT_TRUE(QFile::remove(s.target + QStringLiteral("/teil.jpg")));
    catalogue(s);
    EXPECT_EQ(s.page(QStringLiteral("teil.jpg")), "bild teil.jpg");
    QFile f(s.paths.dataFolder + QStringLiteral("teil.jpg"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Old and new content are both 13 bytes long, so comparing file sizes alone would not notice
    // the change.
    f.write("neu teil.jpg!");
    f.close();
    catalogue(s);
    EXPECT_EQ(s.page(QStringLiteral("teil.jpg")), "neu teil.jpg!");
    // The third article's picture was already copied for the first one; its page must be finished
    // all the same.
    EXPECT_EQ(s.pageLines(QStringLiteral("1i3info.htm")).last(), "</body></html>");
}

TEST(Catalogue, ArticleCheckListsEveryOffender)
{
    // Pairs of price and picture that must pass: empty texts, blanks around a value, a comma at
    // the end, a sign, an exponent. "..x.jpg" begins with two dots but is an ordinary file name,
    // unlike "..".
    CatalogueSite s;
    const char *good[][2] = {{"120,99", "a.jpg"}, {"", ""}, {" 7,5 ", " b.jpg"}, {"15,", "c d.png"},
                             {"-3", "..x.jpg"}, {"1e3", ""}};
    // The check also wants the file to exist, so the four pictures are made first; " b.jpg" is
    // found as b.jpg.
    for (const char *picture : {"a.jpg", "b.jpg", "c d.png", "..x.jpg"})
        test::writeBytes(s.paths.dataFolder + QString::fromUtf8(picture), "picture");
    for (const auto &g : good)
        s.table.addRecord({{field::GRUPPE, "G"}, {field::NAME, "gut"}, {field::PREIS, g[0]}, {field::BILD, g[1]}});
    s.table.open();
    // The check walks through the whole table and has to come back to this record, both when it
    // passes and, at the end of the test, when it throws.
    s.table.goToRecordNumber(3);
    EXPECT_NO_THROW(checkArticles(s.ctx()));
    EXPECT_EQ(s.table.recordNumber(), 3) << "the current record stays current";

    // Two commas, point and comma together, a blank between digits, no digit at all, and with
    // 1e999 a value too large for a double.
    const char *badPrices[] = {"12,3,4", "abc", "1.200,00", "5 EUR", "1 000", ",", "1e999"};
    // Names with path parts, the two dot names and wildcards. A lone tab is not an empty text and
    // so is refused, whereas "" above means no picture. "ordner" does exist, but the next line
    // makes it a folder.
    const char *badPictures[] = {"../geheim.dat", "sub/a.jpg", "sub\\a.jpg", ".", "..", "*", "*.dat", "bild?.jpg", "\t", "ordner"};
    QDir().mkpath(s.paths.dataFolder + QStringLiteral("ordner"));
    // These records have no group, and their prices and picture names are refused nevertheless.
    for (const char *p : badPrices)
        s.table.addRecord({{field::NAME, "teuer"}, {field::NUMMER, "T1"}, {field::PREIS, p}});
    for (const char *b : badPictures)
        s.table.addRecord({{field::NAME, "bunt"}, {field::NUMMER, "B1"}, {field::BILD, b}});
    try {
        checkArticles(s.ctx());
        FAIL() << "no error";
    } catch (const Error &e) {
        const QStringList lines = e.message().split(u'\n');
        // One heading line, then one line for each bad record: 1 + 7 + 10 = 18. The walk must not
        // stop at the first offender, and the six good records add nothing.
        EXPECT_EQ(lines.size(), 1 + std::size(badPrices) + std::size(badPictures)) << e.message().toStdString();
        for (const char *p : badPrices)
            EXPECT_TRUE(lines.contains(QStringLiteral("\"teuer\" (Nummer \"T1\"): Preis \"%1\" ist keine Zahl (z.B. 120,99)")
                                           .arg(QString::fromUtf8(p))))
                << p;
        for (const char *b : badPictures)
            EXPECT_TRUE(lines.contains(QStringLiteral("\"bunt\" (Nummer \"B1\"): Bild \"%1\" ist kein Dateiname im Datenordner")
                                           .arg(QString::fromUtf8(b))))
                << b;
    }
    EXPECT_EQ(s.table.recordNumber(), 3);
}

// An article left in editing is stored by the check's walk, as any move
// stores it, and is the current one afterwards; an untouched new record is
// dropped.
TEST(Catalogue, ArticleCheckEndsEditing)
{
    CatalogueSite s;
    s.table.addRecord({{field::NAME, "eins"}});
    s.table.addRecord({{field::NAME, "zwei"}});
    s.table.open();
    // Starts on the last record, so that coming back to it afterwards shows the position was
    // restored and not just left at the first.
    s.table.goToRecordNumber(2);
    s.table.edit();
    s.table.setFieldText(field::NAME, QStringLiteral("zwei neu"));
    checkArticles(s.ctx());
    EXPECT_EQ(s.table.state(), ArticleTable::State::Browsing);
    EXPECT_EQ(s.table.recordNumber(), 2);
    EXPECT_EQ(s.table.fieldText(field::NAME), QStringLiteral("zwei neu"));

    s.table.goToRecordNumber(1);
    s.table.insert();
    s.table.setFieldText(field::NAME, QStringLiteral("drei"));
    checkArticles(s.ctx());
    // The record was inserted while record 1 was current, but its number is the next free one, 3.
    EXPECT_EQ(s.table.recordNumber(), 3);
    EXPECT_EQ(s.table.fieldText(field::NAME), QStringLiteral("drei"));

    // Nothing is typed into this record, so the walk must not store it: the count stays at 3.
    s.table.insert();
    checkArticles(s.ctx());
    EXPECT_EQ(s.table.recordCount(), 3);
    EXPECT_EQ(s.table.state(), ArticleTable::State::Browsing);
}

// The project's dBase table gives the same pages as the in-memory table,
// in record order and in the order of its NAME tag.
TEST(Catalogue, OnTheDbaseTable)
{
    // Only asort differs: 0 gives record order, 1 uses the NAME index from the copied artikel.MDX.
    const std::pair<int, const char *> cases[] = {{0, "shop_de"}, {1, "shop_de_sortiert"}};
    for (const auto &[asort, golden] : cases) {
        SCOPED_TRACE(golden);
        CatalogueSite s;
        s.settings.asort = asort;
        for (const char *f : {"artikel.dbf", "artikel.dbt", "artikel.MDX"}) {
            const QString to = s.paths.dataFolder + QLatin1String(f);
            ASSERT_TRUE(QFile::copy(venalto::test::sourceDir() + QStringLiteral("/templates/") + QLatin1String(f), to));
            QFile::setPermissions(to, QFile::ReadOwner | QFile::WriteOwner);
        }
        const auto table = makeDbfArticleTable();
        table->setFolder(s.paths.dataFolder);
        table->open();
        for (const Fields &r : mixedRecords()) {
            table->append();
            for (const auto &[k, v] : r)
                table->setFieldText(k, v);
            table->post();
        }
        table->remove(); // the last record
        mixedPictures(s);
        s.otherTable = table.get();
        catalogue(s);
        s.expectGolden(QString::fromLatin1(golden));
        // recordCount leaves out the deleted record: 6 of 7.
        EXPECT_EQ(table->recordCount(), int(mixedRecords().size()) - 1);
    }
}

// The same text reads the same on a German, an Austrian and a Swiss
// machine, except that a Swiss one also takes a decimal point where it
// cannot be a thousands separator.
TEST(Prices, ReadingUnderGermanAustrianAndSwissLocales)
{
    const QLocale de(QStringLiteral("de_DE")), at(QStringLiteral("de_AT")), ch(QStringLiteral("de_CH"));
    // The expectations below rest on the decimal signs Qt knows for these locales; if its data
    // differ, the test stops here and not with puzzling prices.
    ASSERT_EQ(ch.decimalPoint(), QStringLiteral("."));
    ASSERT_EQ(at.decimalPoint(), QStringLiteral(","));
    using V = std::optional<double>;
    // An empty optional: the text must be refused under that locale.
    const V no;
    struct Case {
        const char *text;
        V de, at, ch;
    };
    // "1.200" could mean 1200 and is refused even under the Swiss locale, as are "12.500" and
    // "-999.000". "0.250" begins with a zero and "1234.567" has four digits before the point;
    // neither can be grouped thousands, so the Swiss locale takes them. "1,200" is 1.2 everywhere.
    // A tab may follow a number but not precede it.
    const Case cases[] = {
        {"120,99", 120.99, 120.99, 120.99}, {"9,80", 9.8, 9.8, 9.8},   {"0,00", 0.0, 0.0, 0.0},
        {"15,", 15.0, 15.0, 15.0},          {" 7,5 ", 7.5, 7.5, 7.5},  {"7,5\t\r", 7.5, 7.5, 7.5},
        {"-3,5", -3.5, -3.5, -3.5},         {"+2", 2.0, 2.0, 2.0},     {"1,5e2", 150.0, 150.0, 150.0},
        {",5", 0.5, 0.5, 0.5},              {"1,200", 1.2, 1.2, 1.2},
        // The point: Swiss only, and never where it may group thousands.
        {"9.80", no, no, 9.8},        {"120.99", no, no, 120.99}, {"15.", no, no, 15.0},
        {".5", no, no, 0.5},          {"0.250", no, no, 0.25},    {"1234.567", no, no, 1234.567},
        {"1.5e2", no, no, 150.0},     {"1.200", no, no, no},      {"12.500", no, no, no},
        {"-999.000", no, no, no},
        // Never a number.
        {"1.200,00", no, no, no}, {"1,200.00", no, no, no}, {"1\u2019200.00", no, no, no},
        {"1.2.3", no, no, no},    {"1,2,3", no, no, no},    {"12 EUR", no, no, no},
        {"1 000", no, no, no},    {"\t5", no, no, no},      {"", no, no, no},
        {"e5", no, no, no},       {",", no, no, no},        {".", no, no, no},
    };
    for (const Case &c : cases) {
        const std::pair<const QLocale *, V> byLocale[] = {{&de, c.de}, {&at, c.at}, {&ch, c.ch}};
        for (const auto &[locale, want] : byLocale) {
            SCOPED_TRACE(std::string(c.text) + " under " + locale->name().toStdString());
            const auto v = isReadablePrice(QString::fromUtf8(c.text), *locale);
            // Has to be an assertion that ends the test, as the expected value is read below
            // without another look.
            ASSERT_EQ(v.has_value(), want.has_value());
            if (v) {
                EXPECT_DOUBLE_EQ(*v, *want);
            }
        }
    }
    // readPrice throws where isReadablePrice gives no value.
    EXPECT_THROW(readPrice(QStringLiteral("abc"), de), Error);
    EXPECT_THROW(readPrice(QStringLiteral("9.80"), at), Error);
    // Only an empty text is replaced by 0,00; a single blank is not empty and stays.
    EXPECT_EQ(preisText(QString()), QStringLiteral("0,00"));
    EXPECT_EQ(preisText(QStringLiteral(" ")), QStringLiteral(" "));
}

// The quick reading and formatting of prices agree with the plain ways
// (the price pattern read by Qt; the 15 significant digits printed and read
// back) on texts and values of every shape, near half cents above all.
TEST(Prices, QuickWaysAgreeWithThePlainOnes)
{
    // A slow second reading, step by step, to hold isReadablePrice against. If the rules for
    // prices change, both have to change.
    const auto plainReading = [](const QString &preis, const QLocale &locale) -> std::optional<double> {
        QString s = preis;
        // At the end everything up to code 32 goes, tabs and line ends too; at the front only
        // blanks. A leading tab therefore stays and fails the pattern below.
        while (!s.isEmpty() && s.back().unicode() <= 32)
            s.chop(1);
        while (s.startsWith(u' '))
            s.remove(0, 1);
        // The comma everywhere; the point only where the locale writes it,
        // alone and not as a German thousands separator.
        const qsizetype commas = s.count(u','), points = s.count(u'.');
        // At most one comma, and no point beside it: "1,2,3" and "1.200,00" end here.
        if (commas > 1 || (commas == 1 && points > 0))
            return std::nullopt;
        if (points > 0) {
            // Matches one to three digits, the first not 0, then a point and exactly three digits.
            // The neighbours must not be digits, so "-999.000" matches while "1234.567" and
            // "0.250" do not.
            static const QRegularExpression grouping(QStringLiteral("(^|[^0-9])[1-9][0-9]{0,2}\\.[0-9]{3}($|[^0-9])"));
            if (locale.decimalPoint() != u"." || points > 1 || grouping.match(s).hasMatch())
                return std::nullopt;
        }
        const qsizetype at = commas ? s.indexOf(u',') : s.indexOf(u'.');
        if (at >= 0) {
            if (at + 1 == s.size())
                s.chop(1);
            else
                s[at] = u'.';
        }
        static const QRegularExpression number(QStringLiteral("^[+-]?(\\d+(\\.\\d+)?|\\.\\d+)([eE][+-]?\\d+)?$"));
        bool ok = false;
        const double v = s.toDouble(&ok);
        if (!number.match(s).hasMatch() || !ok || !std::isfinite(v))
            return std::nullopt;
        return v;
    };
    const auto plainFormatting = [](double value) {
        char buf[64];
        // Fifteen digits remove the error of binary fractions: 1.005 * 100 is slightly below 100.5
        // as a double but prints as 100.5, which rounds to 101 cents and gives 1.01.
        std::snprintf(buf, sizeof buf, "%.15g", value * 100.0);
        // std::round takes halves away from zero, so -1.005 becomes -1.01.
        double cents = std::round(std::strtod(buf, nullptr));
        // Minus zero equals 0 and is replaced by plain 0; otherwise -0.001 would come out as
        // "-0.00".
        if (cents == 0)
            cents = 0;
        return QStringLiteral("%1").arg(QString::number(cents / 100.0, 'f', 2), 10);
    };
    const QLocale de(QLocale::German, QLocale::Germany), ch(QStringLiteral("de_CH"));
    // The fixed seed gives the same texts and values in every run, so a failure can be repeated.
    QRandomGenerator rng(15);
    const char alphabet[] = "0123456789,.+- e\t";
    for (int i = 0; i < 20000; ++i) {
        QString text;
        const int len = int(rng.bounded(12));
        // Texts of 0 to 11 characters, the empty one among them. The 1 taken off the alphabet's
        // size leaves out its closing zero byte.
        for (int k = 0; k < len; ++k)
            text += QChar(alphabet[rng.bounded(int(sizeof alphabet - 1))]);
        for (const QLocale *l : {&de, &ch}) {
            const auto quick = isReadablePrice(text, *l);
            const auto plain = plainReading(text, *l);
            ASSERT_EQ(quick.has_value(), plain.has_value()) << text.toStdString();
            if (quick) {
                // 0.0 and -0.0 compare equal, so the sign needs a look of its own, for a text such
                // as "-0".
                ASSERT_EQ(std::signbit(*quick), std::signbit(*plain)) << text.toStdString();
                ASSERT_EQ(*quick, *plain) << text.toStdString();
            }
        }
    }
    // Half cents of both signs, values near the limit of 15 digits where the rounding changes,
    // minus zero and the smallest positive double.
    std::vector<double> values = {0.005, -0.005, 0.015, 1.005, 2.675, 1.115, 0.125, 1e10 + 0.005, 99999999999.995,
                                  123456789012.345, 1e13, 1e20, -0.0, 5e-324};
    for (int i = 0; i < 20000; ++i) {
        const double whole = double(rng.bounded(1000000)) * (rng.bounded(2) ? 1 : -1);
        values.push_back(whole + double(rng.bounded(1000)) / 1000.0);     // half cents among them
        values.push_back(whole / 100.0 + double(rng.bounded(100)) / 1e4); // near whole cents
        // Values from 0 up to below 10 to the power of 15, so that every size gets its share.
        values.push_back(rng.generateDouble() * std::pow(10.0, int(rng.bounded(16))));
    }
    for (const double v : values)
        ASSERT_EQ(formatPrice(v), plainFormatting(v)) << std::setprecision(17) << v;
}

TEST(Prices, Formatting)
{
    // The text is filled with blanks to ten characters; a longer number such as 123456789.50 keeps
    // all its digits. Halves go away from zero on both sides.
    const std::pair<double, const char *> cases[] = {
        {120.99, "    120.99"}, {0, "      0.00"},  {-0.001, "      0.00"}, {1.005, "      1.01"},
        {-1.005, "     -1.01"}, {7.5, "      7.50"}, {1234567.891, "1234567.89"},
        {123456789.5, "123456789.50"}, {0.125, "      0.13"},
    };
    for (const auto &[v, want] : cases)
        EXPECT_EQ(formatPrice(v), QString::fromLatin1(want)) << v;

    // The fixed euro rates, 1.95583 marks and 13.7603 schillings: 120.99 / 1.95583 is 61.86 and
    // 1000 / 13.7603 is 72.67.
    EXPECT_EQ(formatPrice(*euroValue(120.99, ShopCountry::Germany)).trimmed(), "61.86");
    EXPECT_EQ(formatPrice(*euroValue(1000, ShopCountry::Austria)).trimmed(), "72.67");
    // The franc has no fixed rate, so there is no value; callers have to test the optional before
    // reading it.
    EXPECT_FALSE(euroValue(10, ShopCountry::Switzerland).has_value());
    // The group number comes first, then the article's number within the group.
    EXPECT_EQ(infoPageName(12, 1), "12i1info.htm");
}

} // namespace
