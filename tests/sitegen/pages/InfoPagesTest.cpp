/*
 * Runs the writers of the shop's information pages on a temporary site and compares what they
 * leave in the target folder. Most tests are tables: a case fills the project settings, a context
 * is taken from the site, the writers run on it and the fixture compares the named pages with
 * stored golden ones. Rules that a whole-page comparison would show poorly, such as single payment
 * flags, memo rows, progress steps and missing files, have tests that read the page or the context
 * themselves. Each case builds its own site, so no settings or files pass from one to the next.
 */
#include "SiteFixture.h"
#include "platform/Error.h"
#include "sitegen/InfoPages.h"

#include <functional>

using namespace venalto;
using namespace venalto::test;

namespace {

QString goldenRoot()
{
    return sourceDir() + QStringLiteral("/tests/sitegen/pages/golden");
}

using Writer = void (*)(SiteContext &);

// One row of a golden table. The name serves both as the trace text and as the key of the golden
// set, so renaming a case means renaming its stored pages. The writers run in the order listed and
// share one context.
struct PageCase {
    const char *name;
    // A std::function, so that a row can give a lambda or a plain function such as address.
    std::function<void(ProjectSettings &)> set;
    std::vector<Writer> writers;
    QStringList pages;
};

void runCases(const std::vector<PageCase> &cases)
{
    for (const PageCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh for each case: settings left from the case before would change the page.
        SiteFixture site;
        // Must come before the context is taken and the writers run, since the page is made from
        // these settings.
        c.set(site.settings);
        SiteContext ctx = site.ctx();
        for (Writer w : c.writers)
            w(ctx);
        site.expectGolden(goldenRoot(), QString::fromLatin1(c.name), c.pages);
    }
}

const QStringList kKontakt{QStringLiteral("kontakt.htm")};
const QStringList kVersand{QStringLiteral("versand.htm")};
const QStringList kAgb{QStringLiteral("agb.htm")};
const QStringList kHaupt{QStringLiteral("haupt.htm")};
const QStringList kWhite{QStringLiteral("white.htm")};

// Address data shared by the contact and start page cases. The blanks at the ends and the "&" in
// the name are intended: they bring trimming and encoding into the golden pages.
void address(ProjectSettings &s)
{
    s.name = QStringLiteral(" Müller & Söhne ");
    s.strasse = QStringLiteral("Hauptstr. 1 ");
    s.plz = QStringLiteral(" 12345");
    s.ort = QStringLiteral(" Berlin ");
}

TEST(InfoPages, Kontakt)
{
    runCases({
        {"kontakt-leer", [](ProjectSettings &) {}, {kontaktSchreiben}, kKontakt},
        {"kontakt-voll",
         [](ProjectSettings &s) {
             address(s);
             s.telefon = QStringLiteral("030 123 ");
             s.telefax = QStringLiteral(" 030 124");
             s.email = QStringLiteral(" shop@example.org ");
             s.bank = QStringLiteral(" Sparkasse ");
             s.konto = QStringLiteral("123 ");
             s.blz = QStringLiteral("100 200 30");
         },
         {kontaktSchreiben},
         kKontakt},
        // Bank data without its code; a postcode without a town.
        {"kontakt-bank-halb",
         [](ProjectSettings &s) {
             s.plz = QStringLiteral("12345 ");
             s.bank = QStringLiteral("Sparkasse");
             s.konto = QStringLiteral("123");
         },
         {kontaktSchreiben},
         kKontakt},
        // A town without a postcode is not shown; blanks only give an empty cell.
        {"kontakt-ort-ohne-plz",
         [](ProjectSettings &s) {
             s.ort = QStringLiteral("Berlin");
             s.telefon = QStringLiteral("   ");
         },
         {kontaktSchreiben},
         kKontakt},
        // The address inside href is encoded, the link text stays as typed.
        {"kontakt-email-anfuehrung",
         [](ProjectSettings &s) { s.email = QStringLiteral("a\"b&c@example.org\" onclick=\"x"); },
         {kontaktSchreiben},
         kKontakt},
    });
}

TEST(InfoPages, Versand)
{
    runCases({
        {"versand-keine", [](ProjectSettings &) {}, {versandSchreiben}, kVersand},
        {"versand-inland",
         [](ProjectSettings &s) {
             s.d = true;
             s.mb = true;
             s.mbt = QStringLiteral(" 50 EUR ");
             s.lz = true;
             s.lzt = QStringLiteral("2 Tage");
             // Switches on all seven domestic payment methods at once; which flag belongs to which
             // line is checked separately in EachPaymentFlagShowsItsOwnLineOnly.
             s.nn = s.vk = s.be = s.bl = s.bab = s.kk = s.re = true;
             s.redarf = QStringLiteral(" für Stammkunden ");
             // Typed: "Zeile 1", Enter, Enter, "  Zeile 3  ", Enter.
             s.versandit = {QStringLiteral("Zeile 1"), QString(), QStringLiteral("  Zeile 3  ")};
         },
         {versandSchreiben},
         kVersand},
        // No payment method at home; abroad empty texts, an invoice without
        // its text and a memo of one line break; no rule after the foreign block.
        {"versand-beide",
         [](ProjectSettings &s) {
             s.d = true;
             s.versandit = {QStringLiteral("Inland")};
             s.a = true;
             s.amb = true;
             s.alz = true;
             s.alzt = QStringLiteral(" 1 Woche ");
             s.ann = s.are = true;
             s.versandat = {QString()}; // Enter alone
         },
         {versandSchreiben},
         kVersand},
        {"versand-nur-ausland",
         [](ProjectSettings &s) {
             s.a = true;
             s.avk = s.akk = true;
             s.aredarf = QStringLiteral("ignored unless are");
         },
         {versandSchreiben},
         kVersand},
    });
}

// One payment method at a time, at home and abroad: its line and no other,
// so a line shown for the wrong flag cannot hide behind the others.
TEST(InfoPages, EachPaymentFlagShowsItsOwnLineOnly)
{
    // Pointers to members let one loop set the domestic or the foreign flag of a method while the
    // expected line is the same for both.
    struct Flag {
        bool ProjectSettings::*domestic, ProjectSettings::*foreign;
        const char *line;
    };
    using PS = ProjectSettings;
    const Flag flags[] = {
        {&PS::nn, &PS::ann, "<li>Nachnahme</li>"},
        {&PS::vk, &PS::avk, "<li>Vorauskasse</li>"},
        {&PS::be, &PS::abe, "<li>Bankeinzug</li>"},
        {&PS::bl, &PS::abl, "<li>Bar bei Lieferung</li>"},
        {&PS::bab, &PS::abab, "<li>Bankabbuchung (Formular wird zugesendet)</li>"},
        {&PS::kk, &PS::akk, "<li>Kreditkarte</li>"},
        {&PS::re, &PS::are, "<li>Rechnung an Stammkunden</li>"},
    };
    // Seven methods in two blocks give fourteen sites, each with a single flag set.
    for (const Flag &f : flags) {
        for (const bool domestic : {true, false}) {
            SCOPED_TRACE(std::string(f.line) + (domestic ? " domestic" : " foreign"));
            SiteFixture site;
            ProjectSettings &s = site.settings;
            s.d = s.a = true; // both blocks, the flag in one of them
            // Set in all runs, so the text must stay away unless the invoice flag is on. Its outer
            // blanks are dropped and one blank is put before it, giving "Rechnung an Stammkunden".
            s.redarf = s.aredarf = QStringLiteral(" an Stammkunden ");
            s.*(domestic ? f.domestic : f.foreign) = true;
            SiteContext ctx = site.ctx();
            versandSchreiben(ctx);
            // Latin-1 is enough for reading here, because the lines compared are plain ASCII.
            const QStringList page = QString::fromLatin1(readBytes(site.target + u"/versand.htm"_qs)).split(u"\r\n"_qs);
            QList<QStringList> methods; // the lines between "<ul>" and "</ul>" of each block
            // The inner loop moves the same index on to "</ul>", and the outer step then passes
            // it. The bounds check ends the loop if a list is never closed.
            for (qsizetype i = 0; i < page.size(); ++i) {
                if (page[i] == u"<td width=400 valign=top><ul>"_qs) {
                    methods.append(QStringList());
                    for (++i; i < page.size() && page[i] != u"</ul>"_qs; ++i)
                        methods.last() << page[i];
                }
            }
            // An assertion that stops the test, because both entries are indexed next.
            ASSERT_EQ(methods.size(), 2);
            // The domestic block comes first on the page. The other block must still have its
            // list, but with no line in it.
            EXPECT_EQ(methods[domestic ? 0 : 1], QStringList{QString::fromUtf8(f.line)});
            EXPECT_EQ(methods[domestic ? 1 : 0], QStringList());
        }
    }
}

TEST(InfoPages, VersandStepsTheBarAfterEachBlock)
{
    SiteFixture site;
    site.settings.d = site.settings.a = true;
    SiteContext ctx = site.ctx();
    versandSchreiben(ctx);
    // The bar stands at 10 after the domestic block and at 20 after the foreign one, although
    // neither has any details to show.
    EXPECT_EQ(site.progress.positions, (QList<int>{10, 20}));
}

// The memo lines as the window's memo gives them for what was typed (see
// the window's test of the same table): each row is one "<br>" line.
TEST(InfoPages, MemoRowsBecomeLinesOfTheShippingPage)
{
    struct Case {
        // Only a label for the trace, with the Enter key written as a visible \n; the settings are
        // filled from the lines below it.
        const char *typed;
        QStringList lines;
        QStringList block; // between "</table>" and the rule, or the page's end
    };
    // A single Enter after text ends the row and adds none, so "a" and "a\n" give the same page; a
    // second Enter adds an empty row. No rows at all means no paragraph, while one empty row still
    // gives a paragraph with a lone "<br>".
    const Case cases[] = {
        {"", {}, {}},
        {"\\n", {QString()}, {u"<p>"_qs, u"<br>"_qs, u"</p>"_qs}},
        {"\\n\\n", {QString(), QString()}, {u"<p>"_qs, u"<br>"_qs, u"<br>"_qs, u"</p>"_qs}},
        {"a", {u"a"_qs}, {u"<p>"_qs, u"a<br>"_qs, u"</p>"_qs}},
        {"a\\n", {u"a"_qs}, {u"<p>"_qs, u"a<br>"_qs, u"</p>"_qs}},
        {"a\\n\\n", {u"a"_qs, QString()}, {u"<p>"_qs, u"a<br>"_qs, u"<br>"_qs, u"</p>"_qs}},
        {"a\\n\\n b ", {u"a"_qs, QString(), u" b "_qs},
         {u"<p>"_qs, u"a<br>"_qs, u"<br>"_qs, u"b<br>"_qs, u"</p>"_qs}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        // Rows already split must pass unchanged, with empty rows and the blanks of " b " kept.
        // Trimming happens later, when the page is written.
        EXPECT_EQ(memoTextLines(c.lines), c.lines);
        for (const bool domestic : {true, false}) {
            SiteFixture site;
            (domestic ? site.settings.d : site.settings.a) = true;
            (domestic ? site.settings.versandit : site.settings.versandat) = c.lines;
            SiteContext ctx = site.ctx();
            versandSchreiben(ctx);
            const QStringList page = QString::fromLatin1(readBytes(site.target + u"/versand.htm"_qs)).split(u"\r\n"_qs);
            // With one block switched on, the first "</table>" is the one before the memo. Without
            // a hit the index would be -1 and the comparison would silently start at the top of
            // the page.
            const qsizetype table = page.indexOf(u"</table>"_qs);
            ASSERT_GT(table, 0);
            QStringList expected = c.block;
            // The rule belongs to the domestic memo: a domestic block without rows has none, and
            // neither has the foreign block.
            if (domestic && !c.lines.isEmpty())
                expected << u"<hr>"_qs;
            // The last line also ends in CR LF, so the split leaves an empty string after it.
            expected << u"</body></html>"_qs << QString();
            EXPECT_EQ(page.mid(table + 1), expected) << (domestic ? "domestic" : "foreign");
        }
    }
}

TEST(InfoPages, Agb)
{
    runCases({
        {"agb-mail",
         [](ProjectSettings &s) {
             s.agb = TermsChoice::Mail;
             s.email = QStringLiteral(" shop@example.org ");
         },
         {agbSchreiben},
         kAgb},
        {"agb-keine", [](ProjectSettings &s) { s.agb = TermsChoice::Keine; }, {agbSchreiben}, kAgb},
    });
}

TEST(InfoPages, OwnTermsAreCopiedAndLinked)
{
    SiteFixture site;
    site.settings.agb = TermsChoice::Eigene;
    // The byte E4 is an umlaut in Windows-1252 and not valid UTF-8 here, so a copy that decoded
    // and encoded the text again could show up as a changed byte.
    writeBytes(site.paths.dataFolder + QStringLiteral("agb.txt"), "Unsere AGB\r\n\xE4\r\n");
    SiteContext ctx = site.ctx();
    agbSchreiben(ctx);
    site.expectGolden(goldenRoot(), QStringLiteral("agb-eigene"), {QStringLiteral("agb.htm"), QStringLiteral("agb.txt")});
    // The copy is taken from the data folder and is the single entry in the copy list.
    EXPECT_EQ(site.copy.sources(), QStringList{site.paths.dataFolder + QStringLiteral("agb.txt")});
}

TEST(InfoPages, MissingOwnTermsLeaveOnlyTheHead)
{
    SiteFixture site;
    site.settings.agb = TermsChoice::Eigene;
    // An entry is already in the list when the step starts; the error must still name the file
    // that is missing now.
    site.copy.add(QStringLiteral("left over from an earlier job"));
    SiteContext ctx = site.ctx();
    const std::string msg = errorText([&] { agbSchreiben(ctx); });
    EXPECT_NE(msg.find("agb.txt"), std::string::npos) << msg;
    // The head is written before the copy is tried, so the failed step leaves exactly these lines,
    // without a body or closing tags.
    EXPECT_EQ(site.page(QStringLiteral("agb.htm")),
              crlfLines({"<html><head><style type=\"text/css\">", "<!--",
                         "p,font { font-size:10pt;color:#000000;font-family:Arial}", "//-->",
                         "</style></head>"}));
}

TEST(InfoPages, Haupt)
{
    // The shop form comes from the default of wie, which address does not touch; 1 gives the
    // auction form and 2 the showroom form.
    runCases({
        {"haupt-shop", address, {hauptSchreiben}, kHaupt},
        {"haupt-auktion", [](ProjectSettings &s) { s.wie = 1; }, {hauptSchreiben}, kHaupt},
        {"haupt-showroom",
         [](ProjectSettings &s) {
             s.wie = 2;
             address(s);
         },
         {hauptSchreiben},
         kHaupt},
        // The logo's name without its leading blanks; a name with a blank
        // gets quotes so it stays one attribute.
        {"haupt-logo-blanks",
         [](ProjectSettings &s) { s.logo = QStringLiteral("  eigen.gif"); },
         {hauptSchreiben},
         kHaupt},
        {"haupt-auktion-logo-leerzeichen",
         [](ProjectSettings &s) {
             s.wie = 1;
             s.logo = QStringLiteral("mein logo.gif");
         },
         {hauptSchreiben},
         kHaupt},
    });
}

TEST(InfoPages, White)
{
    // The link has blanks at both ends and contains "&" and quotes, the characters that would
    // otherwise break the attribute it is written into.
    runCases({
        {"white-leer", [](ProjectSettings &) {}, {whiteSchreiben}, kWhite},
        {"white-link",
         [](ProjectSettings &s) { s.homelink = QStringLiteral(" www.example.org/?a=1&b=\"2\" "); },
         {whiteSchreiben},
         kWhite},
    });
}

TEST(InfoPages, HelpAndTopBar)
{
    // Both pages are written in one run and compared as one golden set.
    const QStringList both{QStringLiteral("info.htm"), QStringLiteral("oben.htm")};
    runCases({
        {"hilfe-auktion", [](ProjectSettings &s) { s.wie = 1; }, {infoSchreiben, obenSchreiben}, both},
        {"hilfe-showroom", [](ProjectSettings &s) { s.wie = 2; }, {infoSchreiben, obenSchreiben}, both},
    });
}

} // namespace
