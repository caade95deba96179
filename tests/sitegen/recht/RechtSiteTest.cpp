// The "Shop nach heutigem Recht" mode: whole runs against golden files for
// the kinds and countries where the pages differ, and the rules a shop of
// the mode must keep whatever the settings: no card or account fields, no
// pre-written confirmations, the order button and what stands above it, the
// code page in every head, the legal links on every page.
#include "SiteFixture.h"
#include "TestPhoto.h"
#include "platform/Error.h"
#include "platform/xls/XlsReader.h"
#include "project/RechtTexte.h"
#include "sitegen/Bestellannahme.h"
#include "sitegen/GenerationRun.h"
#include "sitegen/RechtPages.h"

#include <QDirIterator>
#include <QRegularExpression>
#include <QStringDecoder>

using namespace venalto;
using namespace venalto::test;

namespace {

// Holds one folder for each golden case, named like the case.
QString goldenRoot()
{
    return sourceDir() + QStringLiteral("/tests/sitegen/recht/golden");
}

// A complete shop of the mode, with imprint, bank details, shipping, terms and three articles, so
// that a run passes the checks as it stands. A test changes site.settings or the data files, calls
// run() and then looks at the target folder and the notices.
class RechtSite {
public:
    RechtSite()
    {
        site.writeTemplates();
        for (const QString &f : {QStringLiteral("recht.js"), QStringLiteral("recht.css"), QStringLiteral("seite.js"), kBestellungPhp})
            writeBytes(site.paths.templateFolder + f, SiteFixture::templateBytes(f));
        // Our real starting texts, so the golden pages show them filled in.
        for (const QString &f : {kWiderrufText, kDatenschutzText, kImpressumText, kBarrierefreiheitText})
            writeBytes(site.paths.templateFolder + f, readBytes(sourceDir() + QStringLiteral("/templates/") + f));
        // The table must be open before the records below are added.
        site.table.open();
        ProjectSettings &s = site.settings;
        s.recht = true;
        s.name = QStringLiteral("Radhaus Beispiel GmbH");
        s.strasse = QStringLiteral("Musterweg 1");
        s.plz = QStringLiteral("12345");
        s.ort = QStringLiteral("Beispielstadt");
        s.telefon = QStringLiteral("01234 567890");
        s.email = QStringLiteral("bestellung@radhaus.example");
        s.vertretung = QStringLiteral("Geschäftsführerin Erika Beispiel");
        s.registereintrag = QStringLiteral("Amtsgericht Beispielstadt, HRB 0000");
        s.ustid = QStringLiteral("DE000000000");
        // Typed in small letters on purpose of the order page check further down, which expects it
        // in capitals and in groups of four.
        s.iban = QStringLiteral("de89 3704 0044 0532 0130 00");
        s.bic = QStringLiteral("COBADEFFXXX");
        s.bank = QStringLiteral("Beispielbank");
        s.versandkosten = QStringLiteral("4,90");
        s.versandfreiab = QStringLiteral("50,00");
        s.adresse = QStringLiteral("https://www.radhaus.example/shop/");
        s.lieferlaender = QStringLiteral("Österreich, Schweiz");
        s.versandkostenAusland = QStringLiteral("14,90");
        s.d = s.a = true;
        s.nn = s.vk = s.be = s.bab = s.bl = s.kk = s.re = true;
        s.ann = s.avk = s.abe = s.akk = true;
        s.redarf = QStringLiteral("nur Stammkunden");
        s.mb = true;
        s.mbt = QStringLiteral("25,00 €");
        s.siebentage = true; // hidden in the mode, and without effect
        s.agb = TermsChoice::Eigene;
        // The trader's text files are Windows-1252, hence the single bytes for ä and ü, while the
        // pages made from them are UTF-8. The literal is split after \xe4 because the following
        // "f" is a hex digit and would be read as part of the escape.
        writeBytes(site.paths.dataFolder + QStringLiteral("agb.txt"),
                   "Allgemeine Gesch\xe4""ftsbedingungen\r\n\r\n1. Geltung\r\n\r\nDiese AGB gelten f\xfcr alle Bestellungen.\r\n");
        // Records are addressed by number later: 1 is the bicycle, 2 the chain, 3 the oil. The
        // additional fields work in pairs of label and value, Z1 with Z4, Z2 with Z5 and Z3 with
        // Z6. The quotes, the "</script>" and the "&" are there to be escaped in pages and script
        // data.
        site.table.addRecord({{field::GRUPPE, "Fahrräder"}, {field::NAME, "Trekkingrad \"Alltag\""}, {field::NUMMER, "F-1"},
                              {field::PREIS, "1299,00"}, {field::Z1, "Rahmenhöhe"}, {field::Z4, "52 cm"},
                              {field::Z2, "Farbe"}, {field::Z5, "Grün"}, {field::Z3, "Marke"}, {field::Z6, "Radwerk"},
                              {field::BILD, "alltag.jpg"},
                              {field::NOTES, "<b>Das Rad für jeden Tag</b>: Nabenschaltung, Licht und Gepäckträger.\r\n"
                                             "Gebaut für </script> und & Stadt."}});
        // These bytes are no readable image, so no smaller sizes can be made from them. The test
        // on changes later puts a real photo in the place of one of them.
        writeBytes(site.paths.dataFolder + QStringLiteral("alltag.jpg"), "ein Bild");
        // The price has a single decimal, "9,8", which the price list must show as "9,80 €".
        site.table.addRecord({{field::GRUPPE, "Fahrräder"}, {field::NAME, "Kette"}, {field::NUMMER, "E-2"},
                              {field::PREIS, "9,8"}, {field::Z1, "EAN"}, {field::Z4, "4006381333931"},
                              {field::Z2, "Hersteller-Nr."}, {field::Z5, "KT-9"}, {field::Z3, "Verfügbarkeit"},
                              {field::Z6, "auf Bestellung"}, {field::BILD, "kette.png"}});
        writeBytes(site.paths.dataFolder + QStringLiteral("kette.png"), "noch ein Bild");
        // The third pair of label and value stays empty here, and the first label has blanks
        // around it.
        site.table.addRecord({{field::GRUPPE, "Pflege"}, {field::NAME, "Kettenöl 100 ml"}, {field::NUMMER, "P-3"},
                              {field::PREIS, "6,90"}, {field::Z1, " grundpreis "}, {field::Z4, "6,90 € / 100 ml"},
                              {field::Z2, "Inhalt"}, {field::Z5, "100 ml"}, {field::BILD, "oel.jpg"}});
        writeBytes(site.paths.dataFolder + QStringLiteral("oel.jpg"), "ein drittes Bild");
    }

    // Builds a new context from the current settings on each call, so changes between two runs
    // take effect. When the run throws, the two lists keep what the run before it reported.
    void run()
    {
        SiteContext ctx = site.ctx();
        // A fixed day, or pages that show a date would differ from the golden files tomorrow.
        ctx.today = QDate(2027, 1, 4);
        seitenGenerieren(ctx);
        notices = ctx.notices;
        onceNotices = ctx.onceNotices;
    }
    // The mode writes UTF-8; without it the pages stay Windows-1252.
    QString text(const QString &page) const
    {
        // The setting is read at the time of the call, not of the run: switching the mode after a
        // run would decode its pages with the wrong encoding.
        return site.settings.recht ? QString::fromUtf8(site.page(page)) : codec::fromCp1252(site.page(page));
    }
    // The pages this run wrote, not those the final copy brought.
    QStringList written() const
    {
        QStringList out;
        // Hidden files are asked for because of .htaccess. The list is sorted by name and covers
        // the top folder alone, so the files in the order folder are not in it. Templates that
        // were merely copied are known by their content, which starts with "template ", and the
        // price list is left out as a binary file.
        for (const QString &f : QDir(site.target).entryList(QDir::Files | QDir::Hidden, QDir::Name))
            if (!site.page(f).startsWith("template ") && f != u"preise.xls")
                out << f;
        return out;
    }

    SiteFixture site;
    QStringList notices, onceNotices;
};

// The name is both the golden folder and the test's name, so it has to consist of letters, digits
// and underscores. The change is applied to the full settings of RechtSite before the run.
struct GoldenCase {
    const char *name;
    std::function<void(ProjectSettings &)> change;
};

// GoogleTest finds this function by the type of its argument, which is why it stands in the same
// namespace as the struct. Without it a failure would print the raw bytes of the case.
void PrintTo(const GoldenCase &c, std::ostream *os)
{
    *os << c.name;
}

class RechtGolden : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(RechtGolden, PagesAsExpected)
{
    RechtSite r;
    GetParam().change(r.site.settings);
    r.run();
    // The limit's secret is new with every run; the golden file holds zeros.
    if (r.site.has(kBestellConfigPhp)) {
        // Matches exactly 64 small hex digits, so a secret of another length or alphabet is not
        // replaced and the count below fails.
        static const QRegularExpression secret(QStringLiteral("'geheimnis' => '[0-9a-f]{64}'"));
        QString config = QString::fromUtf8(r.site.page(kBestellConfigPhp));
        EXPECT_EQ(config.count(secret), 1);
        config.replace(secret, QStringLiteral("'geheimnis' => '%1'").arg(QString(64, u'0')));
        // The config goes back into the target folder, so that the comparison meets the zeros
        // there and not the secret of this run.
        writeBytes(r.site.target + u'/' + kBestellConfigPhp, config.toUtf8());
    }
    // This comparison goes through the files that were written. A golden file whose page is no
    // longer made would go unnoticed, so the two lists of names are compared as well; both are
    // sorted by name.
    r.site.expectGolden(goldenRoot(), QString::fromLatin1(GetParam().name), r.written());
    // Every page the golden folder holds was written, none missing.
    EXPECT_EQ(QDir(goldenRoot() + u'/' + QString::fromLatin1(GetParam().name)).entryList(QDir::Files | QDir::Hidden, QDir::Name),
              r.written());
}

// In the settings land 0 is Germany, 1 Austria and 2 Switzerland; wie 0 is a shop, 1 an auction
// and 2 a showroom. Each case names just what differs from RechtSite, so "shop_de" with its empty
// change is the base the others vary.
INSTANTIATE_TEST_SUITE_P(
    KindsAndCountries, RechtGolden,
    ::testing::Values(
        GoldenCase{"shop_de", [](ProjectSettings &) {}},
        // Small business, no shipping amounts, terms only on request.
        GoldenCase{"shop_de_klein_ohne_versandkosten",
                   [](ProjectSettings &s) {
                       s.kleinunternehmer = true;
                       s.versandkosten.clear();
                       s.versandfreiab.clear();
                       s.agb = TermsChoice::Mail;
                   }},
        GoldenCase{"shop_at_klein",
                   [](ProjectSettings &s) {
                       s.land = 1;
                       s.kleinunternehmer = true;
                       s.agb = TermsChoice::Keine;
                       // The imprint shows this number, so the country and the form of the number
                       // are changed together.
                       s.ustid = QStringLiteral("ATU00000000");
                   }},
        GoldenCase{"shop_ch", [](ProjectSettings &s) { s.land = 2; }},
        // Orders and withdrawals through bestellung.php on the web space.
        GoldenCase{"shop_de_webspace", [](ProjectSettings &s) { s.bestellwegWebspace = true; }},
        // The notice's choices: who bears the return costs, when the period starts.
        GoldenCase{"shop_de_haendler_eine_lieferung",
                   [](ProjectSettings &s) {
                       s.ruecksendekosten = Ruecksendekosten::Haendler;
                       s.ruecksendekostenSpedition = QStringLiteral("80"); // without effect for the trader's cost
                       s.widerrufsbeginn = Widerrufsbeginn::EineLieferung;
                   }},
        GoldenCase{"shop_de_kunde_spedition_teilsendungen",
                   [](ProjectSettings &s) {
                       s.bestellwegWebspace = true;
                       s.ruecksendekosten = Ruecksendekosten::Kunde;
                       // Typed with one decimal; the notice shows amounts with two places, so this
                       // estimate reads 120,50 EUR there.
                       s.ruecksendekostenSpedition = QStringLiteral("120,5");
                       s.widerrufsbeginn = Widerrufsbeginn::Teilsendungen;
                   }},
        // Abroad ticked, but no countries named: no foreign order in the mode.
        GoldenCase{"shop_de_ohne_lieferlaender", [](ProjectSettings &s) { s.lieferlaender = QStringLiteral(" , ;"); }},
        GoldenCase{"auktion_de", [](ProjectSettings &s) { s.wie = 1; }},
        GoldenCase{"auktion_ch", [](ProjectSettings &s) { s.wie = 1, s.land = 2; }},
        GoldenCase{"showroom_de", [](ProjectSettings &s) { s.wie = 2; }},
        GoldenCase{"showroom_at", [](ProjectSettings &s) { s.wie = 2, s.land = 1; }}),
    [](const auto &info) { return std::string(info.param.name); });

// Hosts that announce UTF-8 (php -S, nginx) show the mode's files as they
// are: every page, script and data file is UTF-8, the price list as before.
TEST(RechtRules, EveryFileTheModeWritesIsUtf8)
{
    RechtSite r;
    // The web-space way is switched on so that the PHP files are among those examined.
    r.site.settings.bestellwegWebspace = true;
    r.run();
    QByteArray all;
    for (const QString &f : r.written()) {
        const QByteArray bytes = r.site.page(f);
        QStringDecoder utf8(QStringDecoder::Utf8);
        // The decoder does its work when its result is turned into a QString, so this line must
        // come before the question for errors. A new decoder for each file keeps an error in one
        // from being blamed on the next.
        const QString text = utf8(bytes);
        EXPECT_FALSE(utf8.hasError()) << f.toStdString();
        // A byte order mark would be valid UTF-8 and pass the check above, but in a PHP file it
        // counts as output sent before the headers.
        EXPECT_FALSE(bytes.startsWith("\xEF\xBB\xBF")) << f.toStdString();
        if (f.endsWith(u".htm"_qs) && text.contains(u"<head>"_qs)) {
            EXPECT_TRUE(text.contains(u"<meta charset=\"utf-8\">"_qs)) << f.toStdString();
        }
        all += bytes;
    }
    // Files of plain ASCII would pass all checks above. Finding an umlaut and a paragraph sign as
    // UTF-8 proves that text which needs the encoding really went through it.
    EXPECT_TRUE(all.contains(u"Fahrräder"_qs.toUtf8()));
    EXPECT_TRUE(all.contains(u"§ 5 Digitale-Dienste-Gesetz"_qs.toUtf8()));
    // The price list is a workbook, whose texts carry their own encoding.
    const QByteArray xls = r.site.page(u"preise.xls"_qs);
    EXPECT_FALSE(xls.contains(u"Fahrräder"_qs.toUtf8()));
    // One byte for the ä, as in Windows-1252. The literal is split because the "d" that follows is
    // a hex digit.
    EXPECT_TRUE(xls.contains("Fahrr\xE4" "der"));
}

// The accessibility statement: a page and a footer link while the trader's
// file holds text; a micro-enterprise, exempt, empties it and both go.
TEST(RechtRules, AccessibilityStatementOnlyWhileItHoldsText)
{
    // Blanks, tabs and line breaks count as empty, so a file cleared in an editor that leaves a
    // line break behind still takes the page away.
    for (const auto &[text, linked] : {std::pair{QByteArray(), false}, std::pair{QByteArray(" \r\n\t\r\n"), false},
                                       std::pair{QByteArray("Barrierefreiheit\r\n\r\nUnser Shop ist barrierefrei.\r\n"), true}}) {
        SCOPED_TRACE(text.toStdString());
        RechtSite r;
        // Written before the run, because an existing file, even an empty one, keeps the starting
        // text from being copied in.
        writeBytes(r.site.paths.dataFolder + kBarrierefreiheitText, text);
        r.run();
        EXPECT_EQ(r.site.has(kBarrierefreiheitSeite), linked);
        // The link and the page must come and go together, or visitors would follow a link to a
        // missing page.
        for (const QString &f : {u"haupt.htm"_qs, u"impressum.htm"_qs, u"1i1info.htm"_qs}) {
            EXPECT_EQ(r.text(f).contains(u"<a href=\"barrierefreiheit.htm\">Barrierefreiheit</a>"_qs), linked)
                << f.toStdString();
        }
        if (linked) {
            // The first paragraph of the file becomes the page's heading, the next one ordinary
            // text.
            EXPECT_TRUE(r.text(kBarrierefreiheitSeite).contains(u"<h1>Barrierefreiheit</h1>\r\n<p>Unser Shop ist barrierefrei.</p>"_qs));
        }
    }
    // A first run brings our starting text, which says first that it is a draft.
    RechtSite first;
    first.run();
    EXPECT_TRUE(first.text(kBarrierefreiheitSeite).contains(u"<p class=\"entwurf\">ENTWURF – bitte prüfen"_qs));
}

// What every shop of the mode keeps, for each kind and country.
TEST(RechtRules, EveryPageOfTheModeKeepsTheRules)
{
    for (int wie = 0; wie <= 2; ++wie) {
        for (int land = 0; land <= 2; ++land) {
            SCOPED_TRACE(testing::Message() << "wie " << wie << " land " << land);
            // A new site for each of the nine combinations, so that no page of an earlier kind or
            // country is left in the target.
            RechtSite r;
            r.site.settings.wie = wie;
            r.site.settings.land = land;
            r.run();
            for (const QString &f : r.written()) {
                // Scripts, styles and .htaccess are in the list too; the rules below are about
                // pages.
                if (!f.endsWith(u".htm"))
                    continue;
                const QString page = r.text(f);
                if (page.contains(u"<head>")) {
                    EXPECT_TRUE(page.contains(kMetaCharset)) << f.toStdString();
                }
                // Frame parts have the links in the top bar; every other page ends with them.
                if (f != u"menu.htm" && f != u"white.htm" && f != u"oben.htm") {
                    EXPECT_TRUE(page.contains(u"<p class=\"fuss\"") && page.contains(u"href=\"impressum.htm\">Impressum</a>"))
                        << f.toStdString();
                }
                // Codes of the old currencies, which must not appear for any of the three
                // countries.
                EXPECT_FALSE(page.contains(u"DEM") || page.contains(u"ATS") || page.contains(u"SFR")) << f.toStdString();
                EXPECT_FALSE(page.contains(u"bekannt und")) << f.toStdString();
                EXPECT_FALSE(page.contains(u"Rücktrittsrecht")) << f.toStdString();
                EXPECT_FALSE(page.contains(u"Kreditkarte")) << f.toStdString();
                // Looks inside a single tag for a control whose name contains "konto", "blz" or
                // "karte", with or without quotes and in any case. For example, name="Kontonummer"
                // is caught, while the trader's own bank details printed as text are not.
                static const QRegularExpression controlName(QStringLiteral("<(input|textarea|select)[^>]*name=\"?[^\" >]*(konto|blz|karte)"),
                                                            QRegularExpression::CaseInsensitiveOption);
                EXPECT_FALSE(controlName.match(page).hasMatch()) << f.toStdString();
            }
            // True for four of the nine combinations: shop and auction, each in Germany and
            // Austria. The two pages and the link in the top bar must agree on it.
            const bool withdrawal = land != 2 && wie != 2;
            EXPECT_EQ(r.site.has(QStringLiteral("widerruf.htm")), withdrawal);
            EXPECT_EQ(r.site.has(QStringLiteral("widerrufen.htm")), withdrawal);
            EXPECT_EQ(r.text(QStringLiteral("oben.htm")).contains(u"Vertrag widerrufen"), withdrawal);
            // Compared as a whole, since a server that announces another charset by default would
            // override the pages' own meta tag.
            EXPECT_EQ(r.text(QStringLiteral(".htaccess")), u"# Die Seiten des Shops sind in UTF-8 geschrieben.\r\n"
                                                           "AddCharset UTF-8 .htm .html .js\r\n"_qs);
            for (const QString &f : {QStringLiteral("impressum.htm"), QStringLiteral("datenschutz.htm"), QStringLiteral("oben.htm"),
                                     QStringLiteral("recht.js"), QStringLiteral("recht.css"), QStringLiteral("shopdaten.js")})
                EXPECT_TRUE(r.site.has(f)) << f.toStdString();
            // The imprint never links the switched-off dispute platform.
            EXPECT_FALSE(r.text(QStringLiteral("impressum.htm")).contains(u"ec.europa.eu/consumers/odr", Qt::CaseInsensitive));
            EXPECT_FALSE(r.text(QStringLiteral("impressum.htm")).contains(u"Online-Streitbeilegung"));
        }
    }
}

TEST(RechtRules, OrderPageEndsWithSummarySentenceAndTheButton)
{
    // Orders from home and from abroad have pages of their own, and both must end in the same way.
    for (const bool ausland : {false, true}) {
        RechtSite r;
        r.run();
        const QStringList lines =
            r.text(ausland ? QStringLiteral("bestellunga.htm") : QStringLiteral("bestellung.htm")).split(QStringLiteral("\r\n"));
        // Searched as a complete line, so the wording of the button and its place alone in the
        // paragraph are checked together.
        const qsizetype button = lines.indexOf(u"<p class=\"knopfzeile\"><input type=\"submit\" value=\"Zahlungspflichtig bestellen\"></p>"_qs);
        // The checks below reach back three lines from the button, which needs an index above 3 or
        // they would read outside the list.
        ASSERT_GT(button, 3);
        // From top to bottom the order is basket, hidden article field, sentence, button. The
        // hidden field takes no room, so the visitor reads the basket and the sentence right above
        // the button, with nothing else between.
        EXPECT_EQ(lines[button - 1],
                  u"<p id=\"bestellsatz\">Es gelten unsere <a href=\"agb.htm\">AGB</a>. Informationen zu Ihrem Widerrufsrecht "
                  "finden Sie in der <a href=\"widerruf.htm\">Widerrufsbelehrung</a>. Es gilt das gesetzliche Mängelhaftungsrecht. "
                  "Mit Klick auf „Zahlungspflichtig bestellen“ geben Sie eine verbindliche Bestellung ab.</p>"_qs);
        EXPECT_EQ(lines[button - 2], u"<input type=\"hidden\" name=\"Artikel\" value=\"\">"_qs);
        EXPECT_TRUE(lines[button - 3].startsWith(u"<div id=\"bestellkorb\""));
        EXPECT_EQ(lines[button + 1], u"</form>"_qs);
        // One form, and every field name the order mail and a handler rely on.
        EXPECT_EQ(lines.filter(u"<form"_qs).size(), 1);
        for (const char16_t *name : {u"Name", u"Strasse", u"PLZ", u"Ort", u"Telefon", u"E-Mail", u"Anmerkung", u"Zahlungswunsch", u"Artikel"})
            EXPECT_FALSE(lines.filter(QStringLiteral("name=\"%1\"").arg(QString::fromUtf16(name))).isEmpty())
                << QString::fromUtf16(name).toStdString();
        const QString page = lines.join(u'\n');
        EXPECT_TRUE(page.contains(u"value=\"Bankeinzug\"> Bankeinzug (SEPA-Lastschriftmandat wird zugesandt)"));
        // Typed as "de89 3704 ..." in the settings and shown here in capitals, so the number was
        // tidied up and not copied as typed.
        EXPECT_TRUE(page.contains(u"Vorauskasse: Überweisung an IBAN DE89 3704 0044 0532 0130 00, BIC COBADEFFXXX"));
        EXPECT_TRUE(page.contains(u"Vertragssprache ist Deutsch"));
    }
    // Without own terms the sentence names none; in Switzerland no withdrawal.
    RechtSite r;
    // Both changes act on the same sentence: without own terms its first part goes, and for
    // Switzerland the one about the withdrawal notice. What is left must still read as whole
    // sentences.
    r.site.settings.agb = TermsChoice::Keine;
    r.site.settings.land = 2;
    r.run();
    EXPECT_TRUE(r.text(QStringLiteral("bestellung.htm"))
                    .contains(u"<p id=\"bestellsatz\">Es gilt das gesetzliche Mängelhaftungsrecht. Mit Klick auf „Zahlungspflichtig "
                              "bestellen“ geben Sie eine verbindliche Bestellung ab.</p>"));
}

TEST(RechtRules, MissingImprintDataRefusesTheRunWithOneMessage)
{
    RechtSite r;
    // A reference, so the changes below and the new assignment further down reach the site that
    // run() uses.
    ProjectSettings &s = r.site.settings;
    // Blanks alone count as missing, as the first entry of the message shows.
    s.name = QStringLiteral("   ");
    s.strasse.clear();
    s.email.clear();
    // The last digit differs from the valid number in RechtSite, so length and form are right and
    // just the check digits give it away.
    s.iban = QStringLiteral("DE89 3704 0044 0532 0130 01");
    s.versandkosten = QStringLiteral("4,90 EUR");
    const std::string message = errorText([&] { r.run(); });
    // All five problems come in one message, in this order, so the trader can mend them together
    // and need not start a run for each.
    EXPECT_EQ(message, "Die Seiten wurden nicht erstellt. Für den Shop nach heutigem Recht fehlt noch:\n"
                       "- Name / Firma (Reiter \"Anschrift\")\n"
                       "- Straße und Nr. (Reiter \"Anschrift\")\n"
                       "- E-Mail Adresse (Reiter \"Anschrift\")\n"
                       "- eine gültige IBAN (Reiter \"Bankdaten\"): Die Prüfziffern dieser IBAN stimmen nicht. Bitte "
                       "vergleichen Sie sie mit Ihrem Kontoauszug.\n"
                       "- Versandkosten als Betrag, z.B. 4,90 (Reiter \"Recht & Euro\"), nicht \"4,90 EUR\"");
    // The check must come before the first page and also before the starting texts are copied; a
    // refused run leaves both folders as they were.
    EXPECT_TRUE(r.site.files().isEmpty()) << "nothing written";
    EXPECT_FALSE(QFileInfo::exists(r.site.paths.dataFolder + kWiderrufText)) << "nothing copied";

    // A second RechtSite is built just to take its complete settings. The folders stay those of r,
    // which the refused run has left empty.
    s = RechtSite().site.settings;
    s.iban.clear(); // Vorauskasse offered without an account to pay to
    EXPECT_EQ(errorText([&] { r.run(); }), "Die Seiten wurden nicht erstellt. Für den Shop nach heutigem Recht fehlt noch:\n"
                                         "- die IBAN für Vorauskasse (Reiter \"Bankdaten\")");
    // With prepayment offered neither at home nor abroad, the missing IBAN is no longer asked for.
    s.vk = s.avk = false;
    EXPECT_EQ(errorText([&] { r.run(); }), "");
}

// Prepayment needs an account wherever it is offered; a BIC, where given,
// must be one.
TEST(RechtRules, PrepaymentAtHomeOrAbroadNeedsTheIbanAndTheBicMustBeOne)
{
    const std::string noIban = "Die Seiten wurden nicht erstellt. Für den Shop nach heutigem Recht fehlt noch:\n"
                               "- die IBAN für Vorauskasse (Reiter \"Bankdaten\")";
    // The third row is the subtle one: prepayment is ticked for abroad, but without a country
    // there is no foreign order, so the tick has no effect and the run goes through.
    const struct {
        bool vk, avk;
        const char16_t *lieferlaender;
        bool refused;
    } cases[] = {
        {true, false, u"Österreich", true},
        {false, true, u"Österreich", true},   // abroad as at home
        {false, true, u"", false},            // no foreign order offered, so no prepayment from abroad
        {false, false, u"Österreich", false},
    };
    for (const auto &c : cases) {
        RechtSite r;
        ProjectSettings &s = r.site.settings;
        // All other settings stay valid, so a refusal can come from the missing account alone.
        s.iban.clear();
        s.vk = c.vk;
        s.avk = c.avk;
        s.lieferlaender = QString::fromUtf16(c.lieferlaender);
        SCOPED_TRACE(testing::Message() << "vk " << c.vk << " avk " << c.avk << " Länder " << s.lieferlaender.toStdString());
        EXPECT_EQ(errorText([&] { r.run(); }), c.refused ? noIban : std::string());
    }
    // Eight or eleven characters are accepted, and blanks around them or small letters do no harm.
    for (const char16_t *bic : {u"COBADEFF", u"COBADEFFXXX", u" cobadeffxxx "}) {
        RechtSite r;
        r.site.settings.bic = QString::fromUtf16(bic);
        EXPECT_EQ(errorText([&] { r.run(); }), "") << QString::fromUtf16(bic).toStdString();
    }
    // Each is wrong in one way: 7 characters, 10 characters, a digit where the country's letters
    // belong, and 12 characters.
    for (const char16_t *bic : {u"COBADEF", u"COBADEFFXX", u"COBA1EFFXXX", u"COBADEFFXXXX"}) {
        RechtSite r;
        r.site.settings.bic = QString::fromUtf16(bic);
        EXPECT_EQ(errorText([&] { r.run(); }),
                  "Die Seiten wurden nicht erstellt. Für den Shop nach heutigem Recht fehlt noch:\n- eine gültige BIC "
                  "(Reiter \"Bankdaten\"): 8 oder 11 Buchstaben und Ziffern wie COBADEFFXXX, nicht \""
                      + QString::fromUtf16(bic).toStdString() + "\"");
    }
}

// Amounts become whole cents as typed, also those a binary fraction cannot
// hold exactly (4,35 is 434,99999... cents as a double).
TEST(RechtRules, ShippingAmountsAreExactCents)
{
    // Zero and "no amount" are different answers: "0,00" gives 0, while an empty field or one with
    // more than a number gives -1. Code that uses the result has to test for the negative value
    // before it calculates.
    const struct {
        const char16_t *typed;
        long long cent;
    } cases[] = {{u"4,35", 435}, {u"0,29", 29}, {u"1,15", 115}, {u"4,90", 490}, {u"50", 5000},
                 {u" 19,99 ", 1999}, {u"0,00", 0}, {u"", -1}, {u"4,90 EUR", -1}};
    const QLocale german(QLocale::German, QLocale::Germany);
    for (const auto &c : cases) {
        ProjectSettings s;
        // The same text goes into all three fields, so one row checks that they are read by the
        // same rule.
        s.versandkosten = s.versandfreiab = s.versandkostenAusland = QString::fromUtf16(c.typed);
        const Versandkosten v = versandkosten(s, german);
        EXPECT_EQ(v.cent, c.cent) << QString::fromUtf16(c.typed).toStdString();
        EXPECT_EQ(v.freiAbCent, c.cent);
        EXPECT_EQ(v.auslandCent, c.cent);
    }
    // As the shop's data hands them to the cart script.
    RechtSite r;
    r.site.settings.versandkosten = QStringLiteral("4,35");
    r.site.settings.versandkostenAusland = QStringLiteral("0,29");
    r.run();
    const QString data = r.text(QStringLiteral("shopdaten.js"));
    // Whole lines of the script are compared, as 435 alone could also turn up inside another
    // number.
    EXPECT_TRUE(data.contains(u"  versandCent: 435,\r\n"_qs) && data.contains(u"  auslandCent: 29,\r\n"_qs)) << data.toStdString();
}

// The foreign order page offers exactly the countries named, and says so
// before the order begins; without countries or shipping there is none.
TEST(RechtRules, ForeignOrderOnlyWithCountriesAndShipping)
{
    // Comma, semicolon and line break all separate countries, and the second "Österreich" is
    // dropped. The other rows lack either the shipping amount or the countries, and each lack
    // alone is enough to withdraw the offer.
    const struct {
        const char16_t *laender, *kosten;
        bool offered;
    } cases[] = {{u"Österreich; Schweiz,\nÖsterreich", u"14,90", true},
                 {u"Österreich, Schweiz", u"", false},
                 {u"  ", u"14,90", false}};
    for (const auto &c : cases) {
        RechtSite r;
        r.site.settings.lieferlaender = QString::fromUtf16(c.laender);
        r.site.settings.versandkostenAusland = QString::fromUtf16(c.kosten);
        r.run();
        SCOPED_TRACE(QString::fromUtf16(c.laender).toStdString());
        EXPECT_EQ(r.site.has(QStringLiteral("bestellunga.htm")), c.offered);
        EXPECT_EQ(r.text(QStringLiteral("warenkorb.htm")).contains(u"Bestellen aus dem Ausland"), c.offered);
        // While orders from abroad are ticked but cannot be offered, the trader is told so once
        // per run; otherwise he would just miss the page.
        EXPECT_EQ(r.onceNotices.filter(u"keine Bestellung aus dem Ausland"_qs).size(), c.offered ? 0 : 1);
        if (!c.offered)
            continue;
        const QString page = r.text(QStringLiteral("bestellunga.htm"));
        // The first choice has an empty value and the field is required, so the browser sends no
        // order before a country is picked. The countries keep the order in which they were typed.
        EXPECT_TRUE(page.contains(u"<select id=\"f_land\" name=\"Land\" required autocomplete=\"country-name\"><option "
                                  "value=\"\">Bitte wählen</option><option>Österreich</option><option>Schweiz</option></select>"))
            << page.toStdString();
        EXPECT_LT(page.indexOf(u"Wir liefern ins Ausland nur nach:</b> Österreich, Schweiz."), page.indexOf(u"<form"));
    }
    // With abroad switched off nothing of it appears.
    RechtSite off;
    off.site.settings.a = false;
    off.run();
    EXPECT_FALSE(off.site.has(QStringLiteral("bestellunga.htm")));
    // Switching it off was the trader's own choice, so no notice about it is due.
    EXPECT_TRUE(off.onceNotices.filter(u"Ausland"_qs).isEmpty());
}

// The imprint names phone and fax each as typed, never one for the other.
TEST(RechtRules, ImprintShowsFaxApartFromThePhone)
{
    // A number that is missing takes its label and its line break with it, which the exact text
    // from "<p>" to "E-Mail: " shows.
    const struct {
        const char16_t *telefon, *telefax, *lines;
    } cases[] = {
        {u"01234 567890", u"01234 567899", u"<p>Telefon: 01234 567890<br>Telefax: 01234 567899<br>E-Mail: "},
        {u"01234 567890", u"", u"<p>Telefon: 01234 567890<br>E-Mail: "},
        {u"", u"01234 567899", u"<p>Telefax: 01234 567899<br>E-Mail: "},
    };
    for (const auto &c : cases) {
        RechtSite r;
        r.site.settings.telefon = QString::fromUtf16(c.telefon);
        r.site.settings.telefax = QString::fromUtf16(c.telefax);
        r.run();
        EXPECT_TRUE(r.text(QStringLiteral("impressum.htm")).contains(QString::fromUtf16(c.lines)))
            << QString::fromUtf16(c.lines).toStdString();
    }
}

TEST(RechtRules, FirstRunCopiesTheTextsAndTellsTheTrader)
{
    RechtSite r;
    r.site.settings.land = 1;
    // A text of the trader's own is in place before the first run. It must be neither overwritten
    // nor named among the copied ones.
    writeBytes(r.site.paths.dataFolder + kDatenschutzText, "Unsere eigene Erkl\xe4rung.\r\n");
    r.run();
    // One notice names the three files that were copied, not one notice for each.
    ASSERT_EQ(r.notices.size(), 1);
    EXPECT_TRUE(r.notices[0].contains(u"widerruf.txt, impressum.txt, barrierefreiheit.txt"))
        << r.notices[0].toStdString();
    EXPECT_TRUE(r.text(QStringLiteral("datenschutz.htm")).contains(u"<p>Unsere eigene Erklärung.</p>"));
    // The notes on Austrian law and on the withdrawal function.
    ASSERT_EQ(r.onceNotices.size(), 2);
    EXPECT_TRUE(r.onceNotices[0].contains(u"österreichischem Recht"));
    EXPECT_TRUE(r.onceNotices[1].contains(u"§ 356a BGB"));
    // Without the shop's address the trader learns what is left out.
    r.site.settings.adresse.clear();
    r.run();
    // The two notes of the first run are in the list again, so a run reports them each time and
    // does not itself remember what was shown before.
    ASSERT_EQ(r.onceNotices.size(), 3);
    EXPECT_TRUE(r.onceNotices[2].contains(u"sitemap.xml")) << r.onceNotices[2].toStdString();
    r.run();
    // The texts exist by now, so nothing was copied and there is nothing to report.
    EXPECT_TRUE(r.notices.isEmpty());
}

// In the mode too, whatever changed since the last run, the target then
// holds what a run into an empty folder makes; the changes add up.
TEST(RechtRules, AfterAnyChangeTheTargetHoldsWhatAFreshRunMakes)
{
    RechtSite r;
    ProjectSettings &s = r.site.settings;
    // Changes one field of a record by its number, going through edit and post as a change in the
    // table does.
    const auto edit = [&](int record, const QString &f, const QString &value) {
        r.site.table.goToRecordNumber(record);
        r.site.table.edit();
        r.site.table.setFieldText(f, value);
        r.site.table.post();
    };
    // The changes run in this order on the same shop and build on each other: the second picture
    // replaces the first, and the edits by record number rely on all three records still being
    // there.
    const struct {
        const char *what;
        std::function<void()> change;
    } changes[] = {
        {"nothing", [] {}},
        {"a price", [&] { edit(2, field::PREIS, QStringLiteral("10,80")); }},
        {"a description", [&] { edit(1, field::NOTES, QStringLiteral("Jetzt mit Nabendynamo.")); }},
        {"the availability", [&] { edit(2, field::Z6, QStringLiteral("lieferbar")); }},
        {"a picture made in sizes",
         [&] { writeBytes(r.site.paths.dataFolder + QStringLiteral("oel.jpg"), testPhoto(640, 480)); }},
        {"that picture's bytes",
         [&] { writeBytes(r.site.paths.dataFolder + QStringLiteral("oel.jpg"), testPhoto(640, 480, 1, 2)); }},
        {"a group's name", [&] { edit(3, field::GRUPPE, QStringLiteral("Öle")); }},
        {"the shop's address", [&] { s.adresse = QStringLiteral("https://radhaus.example/"); }},
        {"the shop's name", [&] { s.name = QStringLiteral("Radhaus Zwei GmbH"); }},
        {"who pays the return", [&] { s.ruecksendekosten = Ruecksendekosten::Kunde; }},
        {"a small business", [&] { s.kleinunternehmer = true; }},
        {"no accessibility statement",
         [&] { writeBytes(r.site.paths.dataFolder + kBarrierefreiheitText, QByteArray()); }},
        {"an article gone",
         [&] {
             // Last in the list because removing record 2 moves the oil up, and a later edit by
             // number would hit the wrong article.
             r.site.table.goToRecordNumber(2);
             r.site.table.remove();
         }},
    };
    // The preview folder keeps no file of an earlier run; the upload
    // folder, emptied, is the fresh run's.
    const QString target = r.site.target = r.site.paths.previewFolder;
    const QString fresh = r.site.paths.uploadFolder;
    r.run();
    tick();
    // The second run meets a target that is already filled, so the first change is tested on a
    // refreshed folder and not on a new one.
    r.run();
    for (const auto &c : changes) {
        SCOPED_TRACE(c.what);
        c.change();
        // Each change starts with a new copy job, so nothing is carried over from the run before.
        r.site.copy = CopyJob();
        // First the run over the old pages, which has to find out for itself what changed.
        r.run();
        // Then the same shop into a folder that no longer exists, where nothing old can be kept by
        // mistake.
        QDir(fresh).removeRecursively();
        r.site.target = fresh;
        r.run();
        r.site.target = target;
        // Lists the names of files that differ, so a failure shows which page was wrongly left as
        // it was.
        EXPECT_EQ(differentFiles(target, fresh), QStringList());
        tick();
        // One more run with nothing changed, so the next change meets a target that has been
        // through such a run too.
        r.run();
    }
}

TEST(RechtRules, ModeOffWritesNothingOfTheMode)
{
    RechtSite r;
    r.site.settings.recht = false;
    // The check on missing imprint data would refuse this name in the mode; without the mode the
    // run has to go through.
    r.site.settings.name.clear(); // no imprint needed
    r.run();
    for (const char16_t *f : {u".htaccess", u"impressum.htm", u"datenschutz.htm", u"widerruf.htm", u"widerrufen.htm",
                              u"shopdaten.js", u"recht.js", u"recht.css"})
        EXPECT_FALSE(r.site.has(QString::fromUtf16(f))) << QString::fromUtf16(f).toStdString();
    // The mode writes its own top bar under this name. Without it the template must arrive
    // unchanged, byte for byte.
    EXPECT_EQ(r.site.page(QStringLiteral("oben.htm")), SiteFixture::templateBytes(QStringLiteral("oben.htm")));
    EXPECT_FALSE(QFileInfo::exists(r.site.paths.dataFolder + kWiderrufText));
    EXPECT_TRUE(r.notices.isEmpty() && r.onceNotices.isEmpty());
    EXPECT_FALSE(r.text(QStringLiteral("kontakt.htm")).contains(u"windows-1252"));
}

// Whatever page the mode writes, a folder of its name in an export target is
// found before the first page, not half-way through the run.
TEST(RechtRules, FolderWhereTheModeWritesAPageIsRefusedBeforeAnyPage)
{
    RechtSite r;
    r.run();
    // The names come from a real run and not from a fixed list, so a page added to the mode later
    // is tested here without further work.
    const QStringList pages = r.written();
    ASSERT_TRUE(pages.contains(u"impressum.htm"_qs) && pages.contains(u".htaccess"_qs));
    for (const QString &name : pages) {
        SCOPED_TRACE(name.toStdString());
        QDir(r.site.target).removeRecursively();
        // Leaves the target with nothing in it but a folder where the page should go.
        QDir().mkpath(r.site.target + u'/' + name);
        // Calls the generation directly, because the error itself is examined and not just its
        // text.
        SiteContext ctx = r.site.ctx();
        try {
            seitenGenerieren(ctx);
            // Reached when the run was not refused. It records the failure and lets the loop go on
            // to the other names.
            ADD_FAILURE() << "not refused";
        } catch (const Error &e) {
            // The message puts each name on a line of its own; the line break in front keeps
            // "recht.js" from being found at the end of a longer name.
            EXPECT_TRUE(e.message().contains(u'\n' + name)) << e.message().toStdString();
        }
        // The folder made above is no file, so an empty list means that the run had written
        // nothing when it stopped.
        EXPECT_TRUE(r.site.files().isEmpty());
    }
}

TEST(RechtRules, PriceListInEuroWithItsNote)
{
    RechtSite r;
    r.site.settings.kleinunternehmer = true;
    r.run();
    XlsReader xls;
    xls.open(r.site.target + QStringLiteral("/preise.xls"));
    // Reads from the first sheet; the column comes before the row in the arguments.
    const auto cell = [&](int col, int row) {
        QString v;
        xls.readCell(0, col, row, v);
        return v;
    };
    EXPECT_EQ(cell(0, 2), u"Alle Preise in €, umsatzsteuerfrei nach § 19 UStG (Kleinunternehmerregelung), zzgl. Versandkosten."_qs);
    EXPECT_EQ(cell(3, 3), u"PREIS in €"_qs);
    // Prices are stored as finished text with separators and the euro sign, so the cell reads the
    // same in every spreadsheet program.
    EXPECT_EQ(cell(3, 5), u"1.299,00 €"_qs);
    EXPECT_EQ(cell(3, 6), u"9,80 €"_qs);
}

TEST(RechtText, ParagraphsHeadingsAndNotes)
{
    // Paragraphs end at blank lines, however many there are. The first one that is no draft
    // becomes the h1; later single lines become h2 unless they end in a full stop, and a question
    // mark does not prevent it. Several lines together stay one paragraph with line breaks, and a
    // draft marker gives the class "entwurf" without using up the h1.
    const QStringList html = htmlParagraphs(u"ENTWURF – bitte prüfen\n\nWiderrufsbelehrung\n\n  Widerrufsrecht  \n\nErster Satz.\n"
                                          "Zweite Zeile\n\n\n[BITTE ENTSCHEIDEN: einen]\nA.\nB.\n\n– An uns:\n– Datum\n\n"
                                          "Eine Überschrift mit Punkt am Ende.\n\nWer ist verantwortlich?\n"_qs);
    EXPECT_EQ(html, (QStringList{u"<p class=\"entwurf\">ENTWURF – bitte prüfen</p>"_qs, u"<h1>Widerrufsbelehrung</h1>"_qs,
                                 u"<h2>Widerrufsrecht</h2>"_qs, u"<p>Erster Satz.<br>Zweite Zeile</p>"_qs,
                                 u"<p class=\"entwurf\">[BITTE ENTSCHEIDEN: einen]<br>A.<br>B.</p>"_qs,
                                 u"<p>– An uns:<br>– Datum</p>"_qs, u"<p>Eine Überschrift mit Punkt am Ende.</p>"_qs,
                                 u"<h2>Wer ist verantwortlich?</h2>"_qs}));
    EXPECT_TRUE(htmlParagraphs(QString()).isEmpty());
    ProjectSettings s;
    s.name = u" Laden "_qs;
    s.strasse = u"Weg 1"_qs;
    s.plz = u"12345"_qs;
    s.ort = u"Ort"_qs;
    s.email = u"a@b.example"_qs;
    // The phone is still empty, so its part goes with label and comma although the first
    // placeholder asks for it. Both spellings of the placeholder are filled, and the blanks around
    // the name are gone.
    EXPECT_EQ(fillPlaceholders(u"uns («Name, Anschrift, Telefon, E-Mail») – An «Name, Anschrift, E-Mail»:"_qs, s),
              u"uns (Laden, Weg 1, 12345 Ort, E-Mail: a@b.example) – An Laden, Weg 1, 12345 Ort, E-Mail: a@b.example:"_qs);
    s.telefon = u"0123"_qs;
    // With a phone number the same placeholder gains its part between the address and the mail
    // address.
    EXPECT_EQ(fillPlaceholders(u"«Name, Anschrift, Telefon, E-Mail»"_qs, s),
              u"Laden, Weg 1, 12345 Ort, Telefon: 0123, E-Mail: a@b.example"_qs);
}

TEST(RechtText, PricesAsAVisitorReadsThem)
{
    ProjectSettings s;
    s.recht = true;
    // Taken before the country changes below, so the two sets of rules come from the same settings
    // object.
    const SiteRules de = siteRules(s);
    s.land = 2;
    const SiteRules ch = siteRules(s);
    // The value 1.005 is stored as slightly less than that, so rounding the stored number as it is
    // would give 1,00; the visitor must still read 1,01. Thousands are set apart by a dot in euro
    // and by an apostrophe in francs, and a minus stands after "CHF", not in front of it.
    const struct {
        double value;
        const char16_t *euro, *chf;
    } cases[] = {
        {0, u"0,00 €", u"CHF 0.00"},          {0.5, u"0,50 €", u"CHF 0.50"},
        {9.8, u"9,80 €", u"CHF 9.80"},        {1.005, u"1,01 €", u"CHF 1.01"},
        {999.99, u"999,99 €", u"CHF 999.99"}, {1299, u"1.299,00 €", u"CHF 1'299.00"},
        {1234567.891, u"1.234.567,89 €", u"CHF 1'234'567.89"}, {-3.5, u"-3,50 €", u"CHF -3.50"},
        // One to nine cents keep their leading zero.
        {12.01, u"12,01 €", u"CHF 12.01"},    {12.05, u"12,05 €", u"CHF 12.05"},
        {12.09, u"12,09 €", u"CHF 12.09"},    {0.07, u"0,07 €", u"CHF 0.07"},
        {4.35, u"4,35 €", u"CHF 4.35"},       {0.29, u"0,29 €", u"CHF 0.29"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(priceDisplay(c.value, de), QString::fromUtf16(c.euro)) << c.value;
        EXPECT_EQ(priceDisplay(c.value, ch), QString::fromUtf16(c.chf)) << c.value;
    }
}

// --- orders and withdrawals through the trader's web space ------------------

QStringList formLines(const QString &page)
{
    QStringList out;
    for (const QString &line : page.split(QStringLiteral("\r\n")))
        if (line.startsWith(u"<form") || line.contains(u"type=\"hidden\"") || line.contains(u"name=\"homepage\""))
            out << line;
    return out;
}

// The limit's secret stays with its folder: a second run writes the same
// config, so nothing needs uploading; another folder gets its own.
TEST(RechtWebspace, TheSecretStaysWithItsFolder)
{
    RechtSite r;
    r.site.settings.bestellwegWebspace = true;
    r.run();
    // The whole file is kept for comparison, as a change in any other entry would also make it due
    // for upload.
    const QByteArray first = r.site.page(kBestellConfigPhp);
    const QString secret = geheimnisIn(r.site.target + u'/' + kBestellConfigPhp);
    EXPECT_EQ(secret.size(), 64);
    r.run();
    EXPECT_EQ(r.site.page(kBestellConfigPhp), first);
    RechtSite other;
    other.site.settings.bestellwegWebspace = true;
    other.run();
    EXPECT_NE(geheimnisIn(other.site.target + u'/' + kBestellConfigPhp), secret);
    // A secret not of ours is never taken over.
    writeBytes(r.site.target + u'/' + kBestellConfigPhp, "<?php return ['geheimnis' => 'kurz'];");
    r.run();
    EXPECT_EQ(geheimnisIn(r.site.target + u'/' + kBestellConfigPhp).size(), 64);
    // The new secret is not the earlier one either, so a secret lives in the config of its folder
    // and is not derived from the shop's settings.
    EXPECT_NE(geheimnisIn(r.site.target + u'/' + kBestellConfigPhp), secret);
}

TEST(RechtWebspace, FormsPostToTheHandlerWhichComesWithItsConfigAndGuardedFolder)
{
    RechtSite r;
    r.site.settings.bestellwegWebspace = true;
    // The blanks must be gone in the config, where the address is used for sending mail.
    r.site.settings.email = QStringLiteral("  bestellung@radhaus.example ");
    r.run();
    // Browsers fill a hidden field named "_charset_" with the encoding they send in. The
    // "homepage" field is hidden from visitors and skipped by the tab key, so a text in it points
    // to a program that fills in everything.
    const QStringList hidden = {
        u"<input type=\"hidden\" name=\"_charset_\" value=\"\">"_qs,
        u"<input type=\"hidden\" name=\"geladen\" value=\"\">"_qs,
        u"<div class=\"bitteleer\" style=\"display:none\"><label>Bitte leer lassen: <input type=\"text\" name=\"homepage\" "
        "value=\"\" tabindex=\"-1\" autocomplete=\"off\"></label></div>"_qs,
    };
    // All three forms post to the same script, so the value of "Vorgang" is what tells an order
    // from home, one from abroad and a withdrawal apart.
    for (const auto &[page, vorgang] : {std::pair{u"bestellung.htm"_qs, u"Bestellung"_qs},
                                        std::pair{u"bestellunga.htm"_qs, u"Bestellung aus dem Ausland"_qs},
                                        std::pair{u"widerrufen.htm"_qs, u"Widerruf"_qs}}) {
        SCOPED_TRACE(page.toStdString());
        const QString text = r.text(page);
        const QStringList form = formLines(text);
        // The next check reads the first entry, so an empty list has to end the test here.
        ASSERT_FALSE(form.isEmpty());
        // The default form encoding, which PHP reads; no mail program.
        EXPECT_TRUE(form[0].contains(u"action=\"bestellung.php\" method=\"post\""));
        EXPECT_FALSE(text.contains(u"enctype")) << "PHP does not parse text/plain";
        EXPECT_FALSE(text.contains(u"action=\"mailto:"));
        EXPECT_TRUE(form.contains(u"<input type=\"hidden\" name=\"Vorgang\" value=\"%1\">"_qs.arg(vorgang)));
        for (const QString &h : hidden)
            EXPECT_TRUE(form.contains(h)) << h.toStdString();
        EXPECT_FALSE(text.contains(u"E-Mail-Programm")) << "the page says what really happens";
    }
    const QString order = r.text(u"bestellung.htm"_qs);
    EXPECT_TRUE(order.contains(u"<p class=\"knopfzeile\"><input type=\"submit\" value=\"Zahlungspflichtig bestellen\"></p>"));
    EXPECT_TRUE(order.contains(u"value=\"Nachnahme\" required> Nachnahme"_qs)) << "the browser asks for a payment choice";
    // One required radio button is enough to make the browser ask for a choice in the whole group,
    // so the mark stands on the first payment way and not on each.
    EXPECT_EQ(order.count(u" required> "_qs), 1);
    EXPECT_TRUE(order.contains(u"Wir speichern den Text Ihrer Bestellung; im Shop ist er für Sie nicht abrufbar."));
    EXPECT_FALSE(order.contains(u"bestelltextkasten"));
    EXPECT_TRUE(r.text(u"widerrufen.htm"_qs).contains(u"<input type=\"submit\" id=\"widerrufbestaetigen\" value=\"Widerruf bestätigen\">"));

    // The handler, its config and the guarded folder; the recipient is the
    // address of the tab "Anschrift" and nothing else.
    EXPECT_EQ(r.site.page(kBestellungPhp), SiteFixture::templateBytes(kBestellungPhp));
    const QString config = QString::fromUtf8(r.site.page(kBestellConfigPhp));
    EXPECT_TRUE(config.contains(u"    'empfaenger' => 'bestellung@radhaus.example',\n"));
    EXPECT_TRUE(config.contains(u"    'absender' => 'bestellung@radhaus.example',\n"));
    EXPECT_TRUE(config.contains(u"    'shop' => 'Radhaus Beispiel GmbH',\n"));
    EXPECT_TRUE(config.contains(u"    'agb' => true,\n"));
    // The confirmation carries the withdrawal notice with the model form, filled in.
    EXPECT_TRUE(config.contains(u"Muster-Widerrufsformular"));
    EXPECT_TRUE(config.contains(u"An Radhaus Beispiel GmbH, Musterweg 1, 12345 Beispielstadt, E-Mail: bestellung@radhaus.example"));
    EXPECT_FALSE(config.contains(u"«Name"));
    // Compared in full, because this file is what makes the server refuse requests for the stored
    // orders.
    EXPECT_EQ(readBytes(r.site.target + u"/bestellungen/.htaccess"_qs),
              "# Bestellungen und Widerrufe: nie ausliefern.\r\nRequire all denied\r\n");
    EXPECT_TRUE(QFileInfo::exists(r.site.target + u"/bestellungen/index.html"_qs));
    // The statutory withdrawal function is there: no reminder that it is not.
    for (const QString &n : r.onceNotices)
        EXPECT_FALSE(n.contains(u"§ 356a BGB")) << n.toStdString();

    // Switzerland: no withdrawal right, so no notice in the confirmation.
    RechtSite ch;
    ch.site.settings.bestellwegWebspace = true;
    ch.site.settings.land = 2;
    ch.run();
    // The entry stays in the config with an empty text, so a reader of the config finds the same
    // keys for each country.
    EXPECT_TRUE(QString::fromUtf8(ch.site.page(kBestellConfigPhp)).contains(u"    'widerrufsbelehrung' => '',\n"));
    EXPECT_FALSE(ch.site.has(u"widerrufen.htm"_qs));
}

TEST(RechtWebspace, ThePreviewSaysPhpCannotRunAndKeepsTheMailProgram)
{
    RechtSite r;
    r.site.settings.bestellwegWebspace = true;
    // The target folder is what makes the run a preview; the settings are the same as for an
    // upload.
    r.site.target = r.site.paths.previewFolder;
    r.run();
    for (const QString &page : {u"bestellung.htm"_qs, u"bestellunga.htm"_qs, u"widerrufen.htm"_qs}) {
        SCOPED_TRACE(page.toStdString());
        const QString text = r.text(page);
        // value(0) gives an empty text when the page has no form line, so the check fails without
        // reading outside the list.
        EXPECT_TRUE(formLines(text).value(0).contains(u"action=\"mailto:bestellung@radhaus.example\""));
        EXPECT_TRUE(text.contains(u"<p class=\"hinweis\" id=\"vorschauhinweis\"><b>Vorschau:</b> Auf Ihrem Rechner kann PHP nicht laufen."));
        EXPECT_FALSE(text.contains(u"bestellung.php\" method"));
    }
    for (const QString &f : {kBestellungPhp, kBestellConfigPhp, kBestellOrdner})
        EXPECT_FALSE(r.site.has(f)) << f.toStdString();
}

TEST(RechtWebspace, WithoutTheModeTheChoiceChangesNothing)
{
    // The choice stays in the project, but only the mode's web-space way writes PHP.
    RechtSite plain, chosen;
    for (RechtSite *r : {&plain, &chosen}) {
        r->site.settings.recht = false;
        // True for the second site alone, so the two differ in nothing but this choice.
        r->site.settings.bestellwegWebspace = r == &chosen;
        r->run();
    }
    // The same names first, then the same bytes; the loop below could not notice a page that only
    // the second site has.
    EXPECT_EQ(plain.written(), chosen.written());
    for (const QString &f : plain.written())
        EXPECT_EQ(plain.site.page(f), chosen.site.page(f)) << f.toStdString();
    for (const QString &f : {kBestellungPhp, kBestellConfigPhp, kBestellOrdner})
        EXPECT_FALSE(chosen.site.has(f)) << f.toStdString();
}

TEST(RechtWebspace, AnAddressMailCannotTakeRefusesTheRunBeforeAnythingIsWritten)
{
    RechtSite r;
    r.site.settings.bestellwegWebspace = true;
    // The domain has no dot, so it is not an address of the simple form that the message asks for.
    r.site.settings.email = QStringLiteral("bestellung@radhaus");
    EXPECT_EQ(errorText([&] { r.run(); }),
              "Für Bestellungen über den Webspace braucht der Reiter \"Anschrift\" eine einfache E-Mail-Adresse wie "
              "info@ihr-shop.de: an \"bestellung@radhaus\" kann das Bestellprogramm nicht senden.");
    EXPECT_TRUE(r.site.files().isEmpty());
    // The settings are still the refused ones. The address is checked for a run that will send
    // through PHP, and the preview does not.
    r.site.target = r.site.paths.previewFolder; // the preview sends nothing through PHP
    EXPECT_EQ(errorText([&] { r.run(); }), "");
}

TEST(RechtWebspace, AnExportWhereTheOrderFolderOrTheConfigCannotGoIsRefusedFirst)
{
    RechtSite r;
    r.site.settings.bestellwegWebspace = true;
    // A file stands where the run has to create the folder for the orders.
    writeBytes(r.site.target + u"/bestellungen"_qs, "eine Datei");
    EXPECT_EQ(errorText([&] { r.run(); }),
              "Die Seiten wurden nicht erstellt. Im Zielordner \"" + QDir::toNativeSeparators(r.site.target).toStdString()
                  + "\" steht eine Datei \"bestellungen\"; dort legt der Shop den Ordner für die Bestellungen an. "
                    "Bitte benennen Sie die Datei um.");
    // The trader's file is still there and alone: it is neither replaced nor joined by pages.
    EXPECT_EQ(r.site.files(), QStringList{u"bestellungen"_qs}) << "nothing written";
    QFile::remove(r.site.target + u"/bestellungen"_qs);
    // The reverse case, a folder where a file has to go. The message ends with the list of such
    // names, here just the one.
    QDir().mkpath(r.site.target + u"/bestellung-config.php"_qs);
    EXPECT_TRUE(QString::fromStdString(errorText([&] { r.run(); })).endsWith(u":\nbestellung-config.php"_qs));
    EXPECT_TRUE(r.site.files().isEmpty());
    // Cleared away, so that the refusals below can come from the link alone.
    QDir(r.site.target + u"/bestellung-config.php"_qs).removeRecursively();

    // A link of that name, to a folder or to nothing: the orders would land
    // wherever it points.
    const QString elsewhere = r.site.root + u"/anderswo"_qs;
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    // The second path does not exist. A test that follows the link would report nothing there and
    // let the run go ahead, so the link itself has to be noticed.
    for (const QString &to : {elsewhere, r.site.root + u"/fehlt"_qs}) {
        SCOPED_TRACE(to.toStdString());
        // Removes the link of the round before, not the folder it points to; in the first round
        // there is nothing to remove.
        QFile::remove(r.site.target + u"/bestellungen"_qs);
        ASSERT_TRUE(QFile::link(to, r.site.target + u"/bestellungen"_qs));
        EXPECT_TRUE(QString::fromStdString(errorText([&] { r.run(); }))
                        .contains(u"steht eine Datei \"bestellungen\""_qs));
        EXPECT_TRUE(r.site.files().isEmpty()) << "nothing written";
        // The link is left as it was, and the check after it shows that nothing was written
        // through it into the other folder.
        EXPECT_TRUE(QFileInfo(r.site.target + u"/bestellungen"_qs).isSymLink());
        EXPECT_TRUE(QDir(elsewhere).isEmpty());
    }
}

// The upload folder with the order folder in it is refreshed in place like
// any other; switching back to the mail program takes the PHP files away.
TEST(RechtWebspace, UploadFolderKeepsItsListWithTheOrderFolder)
{
    // Takes the place of the job that clears the folder away and counts how often it is called. It
    // still removes the folder, as the run that follows expects an empty place.
    struct Trash : DeleteJob {
        int runs = 0;
        void run(const QString &folder) override
        {
            ++runs;
            QDir(folder).removeRecursively();
        }
    } trash;
    RechtSite r;
    // The site keeps a pointer to the job; trash is declared before r and so outlives it.
    r.site.deleteJob = &trash;
    r.site.target = r.site.paths.uploadFolder;
    r.site.settings.bestellwegWebspace = true;
    r.run();
    // The first run into the upload folder clears it once. The count is the measure for all that
    // follows: it rises when a run starts over and stays when it refreshes in place.
    EXPECT_EQ(trash.runs, 1);
    r.run();
    EXPECT_EQ(trash.runs, 1) << "the order folder is ours: written over in place";
    EXPECT_TRUE(r.site.has(u"bestellungen/.htaccess"_qs));

    // Named like a stored order but not written by a run, so it makes the folder's content differ
    // from what the run knows as its own.
    writeBytes(r.site.target + u"/bestellungen/2026-06-20_10-00-00_abcdef01.php"_qs, "nicht von uns");
    r.run();
    EXPECT_EQ(trash.runs, 2) << "a file the run did not write goes to the trash with the folder";
    EXPECT_FALSE(r.site.has(u"bestellungen/2026-06-20_10-00-00_abcdef01.php"_qs));

    r.site.settings.bestellwegWebspace = false;
    r.run();
    // The PHP files and the order folder are the run's own, so it takes them away itself and the
    // rest of the folder stays in place.
    EXPECT_EQ(trash.runs, 2);
    for (const QString &f : {kBestellungPhp, kBestellConfigPhp, kBestellOrdner})
        EXPECT_FALSE(r.site.has(f)) << f.toStdString();
    // The withdrawal page belongs to the mode and not to the way orders take, so it stays.
    EXPECT_TRUE(r.site.has(u"widerrufen.htm"_qs));
}

} // namespace
