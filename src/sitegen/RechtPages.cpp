/*
 * Writes the legal pages, the navigation bar, .htaccess and shopdaten.js, and holds the checks and
 * helpers they share. checkRecht gathers everything missing in the settings into one refusal;
 * prepareRechtTexte puts the texts into the data folder and completes the list of links, and so
 * has to run before pages that read either. A text then goes from file through fillPlaceholders,
 * where needed through an exchange of paragraphs, and through htmlParagraphs into a PageFile. The
 * rules in the SiteContext decide which pages exist and which links lead to them.
 */
#include "sitegen/RechtPages.h"

#include "platform/Codec.h"
#include "platform/Error.h"
#include "project/Iban.h"
#include "project/RechtTexte.h"
#include "sitegen/Bestellannahme.h"
#include "sitegen/Catalogue.h"
#include "sitegen/Encode.h"
#include "sitegen/PageFile.h"
#include "sitegen/RechtEntwuerfe.h"
#include "sitegen/SearchEngines.h"

#include <QFile>
#include <cmath>

namespace venalto {

namespace {

// Shared by ende and the navigation bar, which ends without a footer.
const QString kEnd = QStringLiteral("</body></html>");

// The head of a page of the mode: its language and code page, a title, the
// mode's stylesheet and the scripts it needs; a page of the main frame
// (with the class "recht") then begins its main part.
void legalPageHead(PageFile &page, const QString &title, const QStringList &scripts = {},
                   const QString &body = QStringLiteral("<body class=\"recht\">"), bool noindex = false)
{
    page.line(QStringLiteral("<html lang=\"de\"><head>"));
    page.line(kMetaCharset);
    page.line(QStringLiteral("<title>%1</title>").arg(htmlText(title)));
    if (noindex)
        page.line(kNoindex);
    page.line(QStringLiteral("<link rel=\"stylesheet\" type=\"text/css\" href=\"recht.css\">"));
    // Written in the order given, which is the order the browser runs them in.
    for (const QString &s : scripts)
        page.line(QStringLiteral("<script type=\"text/javascript\" src=\"%1\"></script>").arg(s));
    page.line(QStringLiteral("</head>"));
    page.line(body);
    // Decided by looking for the class in the body tag. The navigation bar passes the class "oben"
    // and gets no main part; a changed class or other quotation marks in the tag would lose it for
    // a page without any error.
    if (body.contains(QLatin1String("class=\"recht\"")))
        page.line(QStringLiteral("<main>"));
}

// The common end of the pages that legalPageHead began with a main part. Nothing can be written to
// the page afterwards.
void ende(PageFile &page, const SiteRules &rules)
{
    page.line(footer(rules));
    page.line(kEnd);
    page.close();
}

// Reads from the project's data folder alone, with no fallback to the template folder, and so
// relies on prepareRechtTexte having put the texts there.
QString legalText(const SiteContext &ctx, const QString &name)
{
    return fillPlaceholders(readTextFile(ctx.paths.dataFolder + name), ctx.settings);
}

// Separates headings from short paragraphs in htmlParagraphs. The empty test comes first because
// back() needs at least one character.
bool endsLikeASentence(const QString &line)
{
    // A question stands as a heading ("Wer ist verantwortlich?").
    static const QString marks = QStringLiteral(".:;,)*");
    return !line.isEmpty() && marks.contains(line.back());
}

// Rounds to the nearest cent: 0.29 * 100.0 comes out slightly below 29 as a double, and a plain
// cast would make it 28.
long long centsOf(double v)
{
    return std::llround(v * 100.0);
}

// A script string of "shopdaten.js": escaped, and characters the file's
// code page lacks as \u escapes.
QString js(const QString &value)
{
    QString out;
    for (QChar c : jsString(value)) {
        if (codec::fitsCp1252(QString(c)))
            out += c;
        else
            out += QStringLiteral("\\u%1").arg(int(c.unicode()), 4, 16, QChar(u'0'));
    }
    return out;
}

} // namespace

// Fills the two address placeholders, one with telephone and one without. A blank telephone or
// mail address drops its label as well, so no "Telefon:" is left with nothing behind it. Other
// text in these quotation marks is not touched.
QString fillPlaceholders(QString text, const ProjectSettings &s)
{
    const QString email = trimmed32(s.email);
    const QString telefon = trimmed32(s.telefon);
    QString full = nameAndAddress(s);
    // Copied before the telephone is added, which is the whole difference between the two results.
    QString formText = full;
    if (!telefon.isEmpty())
        full += QStringLiteral(", Telefon: ") + telefon;
    if (!email.isEmpty()) {
        full += QStringLiteral(", E-Mail: ") + email;
        formText += QStringLiteral(", E-Mail: ") + email;
    }
    text.replace(QStringLiteral("«Name, Anschrift, Telefon, E-Mail»"), full);
    text.replace(QStringLiteral("«Name, Anschrift, E-Mail»"), formText);
    return text;
}

// Works in two passes: blank lines first cut the text into blocks of trimmed lines, then each
// block becomes a draft box, a heading or a paragraph. Several blank lines in a row count as one,
// since an empty block is not stored.
QStringList htmlParagraphs(const QString &text, bool firstIsH1)
{
    QList<QStringList> blocks;
    QStringList current;
    for (const QString &raw : splitLines(text)) {
        const QString line = trimmed32(raw);
        if (line.isEmpty()) {
            if (!current.isEmpty())
                blocks << current;
            current.clear();
        } else {
            current << line;
        }
    }
    // A text that does not end with a blank line still has its last block in hand here.
    if (!current.isEmpty())
        blocks << current;

    QStringList out;
    bool firstHeading = firstIsH1;
    for (const QStringList &b : std::as_const(blocks)) {
        const QString &first = b.first();
        // Tested before the heading rule, because a short draft line would otherwise pass as a
        // heading. A draft box does not use up the h1.
        if (first.startsWith(QLatin1String("ENTWURF")) || first.startsWith(u'[')) {
            // Lines of a block stay separate lines on the page, here as in an ordinary paragraph.
            out << QStringLiteral("<p class=\"entwurf\">") + b.join(QStringLiteral("<br>")) + QStringLiteral("</p>");
        } else if (b.size() == 1 && first.size() <= 70 && !endsLikeASentence(first) && !first.startsWith(u'–')
                   && !first.startsWith(u'-')) {
            // A heading is a block of one line with at most 70 characters, no sentence mark at its
            // end and no dash at its start, which would be a list item. "Wer ist verantwortlich?"
            // has 23 characters and becomes a heading; "Stand: Mai." ends with a full stop and
            // becomes a paragraph. Only the first heading can be the h1, and none is when the
            // caller passes false.
            out << (firstHeading ? QStringLiteral("<h1>%1</h1>") : QStringLiteral("<h2>%1</h2>")).arg(first);
            firstHeading = false;
        } else {
            out << QStringLiteral("<p>") + b.join(QStringLiteral("<br>")) + QStringLiteral("</p>");
        }
    }
    return out;
}

// Turns the typed amounts into whole cents for the script, "4,90" under a German locale into 490.
// A blank or unreadable field leaves the member at its initial value. The extra test for blank
// text keeps an empty field from counting as an amount, whatever the price reader makes of it.
Versandkosten versandkosten(const ProjectSettings &s, const QLocale &locale)
{
    Versandkosten v;
    if (const auto cost = isReadablePrice(trimmed32(s.versandkosten), locale);
        cost && !trimmed32(s.versandkosten).isEmpty())
        v.cent = centsOf(*cost);
    if (const auto freeFrom = isReadablePrice(trimmed32(s.versandfreiab), locale);
        freeFrom && !trimmed32(s.versandfreiab).isEmpty())
        v.freiAbCent = centsOf(*freeFrom);
    if (const auto abroad = isReadablePrice(trimmed32(s.versandkostenAusland), locale);
        abroad && !trimmed32(s.versandkostenAusland).isEmpty())
        v.auslandCent = centsOf(*abroad);
    return v;
}

// Collects all findings before throwing, so the trader sees the complete list at once and not one
// item per run. Outside this mode it does nothing.
void checkRecht(const SiteContext &ctx)
{
    const SiteRules &r = ctx.rules();
    if (!r.heute)
        return;
    const ProjectSettings &s = ctx.settings;
    QStringList missing;
    // The entries refer to the settings and do not copy them, which works because the table lives
    // no longer than this call.
    const struct {
        const QString &value;
        const char16_t *what;
    } required[] = {
        {s.name, u"Name / Firma (Reiter \"Anschrift\")"},
        {s.strasse, u"Straße und Nr. (Reiter \"Anschrift\")"},
        {s.plz, u"PLZ (Reiter \"Anschrift\")"},
        {s.ort, u"Wohnort (Reiter \"Anschrift\")"},
        {s.email, u"E-Mail Adresse (Reiter \"Anschrift\")"},
    };
    for (const auto &f : required)
        if (trimmed32(f.value).isEmpty())
            missing << QStringLiteral("- ") + QString::fromUtf16(f.what);
    // A wrong IBAN is refused even when no payment needs it. A blank one is refused only if orders
    // are taken and Vorauskasse is offered for a side the shop delivers to: s.vk counts with
    // domestic delivery, s.avk with foreign delivery.
    const IbanStatus iban = checkIban(s.iban);
    if (iban == IbanStatus::BadFormat || iban == IbanStatus::BadChecksum)
        missing << QStringLiteral("- eine gültige IBAN (Reiter \"Bankdaten\"): ") + ibanNote(iban);
    else if (iban == IbanStatus::Empty && r.bestellung && ((s.d && s.vk) || (r.ausland && s.avk)))
        missing << QStringLiteral("- die IBAN für Vorauskasse (Reiter \"Bankdaten\")");
    // The BIC may stay blank; once filled in it has to be valid.
    if (!trimmed32(s.bic).isEmpty() && !isValidBic(s.bic))
        missing << QStringLiteral("- eine gültige BIC (Reiter \"Bankdaten\"): 8 oder 11 Buchstaben und Ziffern wie "
                                  "COBADEFFXXX, nicht \"%1\"")
                       .arg(trimmed32(s.bic));
    // Blank is allowed for all of these, text that is not an amount is not. Without this check a
    // typing error would quietly fall back to "nothing entered" in versandkosten and
    // ruecksendekostenSaetze. The return cost is checked whichever side bears it.
    for (const auto &[value, what] :
         {std::pair{s.versandkosten, u"Versandkosten"}, std::pair{s.versandfreiab, u"Versandkostenfrei ab"},
          std::pair{s.versandkostenAusland, u"Versandkosten ins Ausland"},
          std::pair{s.ruecksendekostenSpedition, u"Rücksendekosten für Speditionsware"}})
        if (!trimmed32(value).isEmpty() && !isReadablePrice(trimmed32(value), ctx.locale))
            missing << QStringLiteral("- %1 als Betrag, z.B. 4,90 (Reiter \"Recht & Euro\"), nicht \"%2\"")
                           .arg(QString::fromUtf16(what), value);
    if (const QString why = adresseError(s.adresse); !why.isEmpty())
        missing << QStringLiteral("- die Adresse des Shops (Reiter \"Recht & Euro\"): \"%1\" %2").arg(s.adresse, why);
    if (!missing.isEmpty())
        throw Error(QStringLiteral("Die Seiten wurden nicht erstellt. Für den Shop nach heutigem Recht fehlt noch:\n")
                    + missing.join(u'\n'));
}

// Copies the texts a project lacks, collects notices and completes the links. The copying comes
// first because the test for the accessibility statement further down reads one of these files.
// The link is appended on each call, so a second call on the same rules would list it twice.
void prepareRechtTexte(SiteContext &ctx)
{
    if (!ctx.rules().heute)
        return;
    const QString copied = rechtTexteNote(createRechtTexte(ctx.paths));
    if (!copied.isEmpty())
        ctx.notices << copied;
    ctx.onceNotices << ctx.rules().notices;
    // A blank address is a notice and not a refusal, as the shop works without it; checkRecht
    // refuses an address that is filled in but wrong.
    if (trimmed32(ctx.settings.adresse).isEmpty())
        ctx.onceNotices << QStringLiteral(
            "Ohne die Adresse des Shops (Reiter \"Recht & Euro\") fehlen den Seiten die Verweise, die eine ganze "
            "Internetadresse brauchen: kanonische Adresse, Vorschaubild für geteilte Links, sitemap.xml und die "
            "Produktliste produkte.xml.");
    // The statement is linked from every page once the trader's file holds
    // text; a micro-enterprise, which needs none, empties it.
    if (!trimmed32(readTextFile(ctx.paths.dataFolder + kBarrierefreiheitText)).isEmpty())
        ctx.m_rules->links << SiteLink{kBarrierefreiheitSeite, QStringLiteral("Barrierefreiheit")};
    // Matches the order page, which links the terms only for eigeneagb. The notice tells the
    // trader why they are not mentioned there.
    if (ctx.rules().bestellung && ctx.settings.mailagb())
        ctx.onceNotices << QStringLiteral(
            "AGB, die Kunden erst per E-Mail anfordern müssen, gelten für Bestellungen im Shop nicht: sie müssen "
            "bei der Bestellung abrufbar sein. Die Bestellseite nennt deshalb keine AGB. Wählen Sie auf dem Reiter "
            "\"Optionen A\" eigene AGB, wenn Ihre Bedingungen gelten sollen.");
}

// Builds the page from the settings and puts the trader's own text behind it. Name, street, postal
// code, town and mail address are written without a test because checkRecht insists on them; each
// of the other details gets its line only when filled in.
void impressumSchreiben(SiteContext &ctx)
{
    const SiteRules &r = ctx.rules();
    const ProjectSettings &s = ctx.settings;
    PageFile page(ctx, QStringLiteral("impressum.htm"));
    legalPageHead(page, QStringLiteral("Impressum"));
    page.line(QStringLiteral("<h1>Impressum</h1>"));
    // Only a German shop names the German act; for other countries the sentence stays neutral.
    page.line(r.country == ShopCountry::Germany
                  ? QStringLiteral("<p>Angaben nach § 5 Digitale-Dienste-Gesetz (DDG)</p>")
                  : QStringLiteral("<p>Angaben zum Anbieter dieses Online-Shops</p>"));
    page.line(QStringLiteral("<p><b>%1</b><br>%2<br>%3 %4</p>")
                  .arg(trimmed32(s.name), trimmed32(s.strasse), trimmed32(s.plz), trimmed32(s.ort)));
    if (!trimmed32(s.vertretung).isEmpty())
        page.line(QStringLiteral("<p>Vertreten durch: %1</p>").arg(trimmed32(s.vertretung)));
    // Joined with line breaks at the end, so a missing telephone or fax leaves no blank line. The
    // mail address makes sure the list is not empty.
    QStringList kontakt;
    if (!trimmed32(s.telefon).isEmpty())
        kontakt << QStringLiteral("Telefon: ") + trimmed32(s.telefon);
    if (!trimmed32(s.telefax).isEmpty())
        kontakt << QStringLiteral("Telefax: ") + trimmed32(s.telefax);
    const QString email = trimmed32(s.email);
    kontakt << QStringLiteral("E-Mail: <a href=\"mailto:%1\">%2</a>").arg(attributeValue(email), email);
    page.line(QStringLiteral("<p>") + kontakt.join(QStringLiteral("<br>")) + QStringLiteral("</p>"));
    if (!trimmed32(s.registereintrag).isEmpty())
        page.line(QStringLiteral("<p>Registereintrag: %1</p>").arg(trimmed32(s.registereintrag)));
    // The same setting under two labels: the paragraph of the German tax act makes sense for
    // Germany only.
    if (!trimmed32(s.ustid).isEmpty())
        page.line(r.country == ShopCountry::Germany
                      ? QStringLiteral("<p>Umsatzsteuer-Identifikationsnummer nach § 27a UStG: %1</p>")
                            .arg(trimmed32(s.ustid))
                      : QStringLiteral("<p>UID-Nummer: %1</p>").arg(trimmed32(s.ustid)));
    if (!trimmed32(s.widnr).isEmpty())
        page.line(
            QStringLiteral("<p>Wirtschafts-Identifikationsnummer nach § 139c AO: %1</p>").arg(trimmed32(s.widnr)));
    if (!trimmed32(s.aufsicht).isEmpty())
        page.line(QStringLiteral("<p>Zuständige Aufsichtsbehörde: %1</p>").arg(trimmed32(s.aufsicht)));
    // Passes false because the page has already written its h1; the headings in the text all
    // become h2.
    page.lines(htmlParagraphs(legalText(ctx, kImpressumText), false));
    ende(page, r);
}

void datenschutzSchreiben(SiteContext &ctx)
{
    PageFile page(ctx, QStringLiteral("datenschutz.htm"));
    legalPageHead(page, QStringLiteral("Datenschutzerklärung"));
    // The nesting is the order of work: placeholders, then the exchange of whole lines, then HTML.
    // The exchange has to come before htmlParagraphs, after which the lines no longer stand alone.
    // It goes by the webspace rule and not by bestellweg, which the order page asks.
    page.lines(htmlParagraphs(datenschutzFuerBestellweg(legalText(ctx, kDatenschutzText), ctx.rules().webspace)));
    ende(page, ctx.rules());
}

void barrierefreiheitSchreiben(SiteContext &ctx)
{
    const QString text = legalText(ctx, kBarrierefreiheitText);
    // Must agree with the test in prepareRechtTexte that adds the link, or the pages would link to
    // a statement that does not exist.
    if (trimmed32(text).isEmpty())
        return;
    PageFile page(ctx, kBarrierefreiheitSeite);
    legalPageHead(page, QStringLiteral("Barrierefreiheit"));
    page.lines(htmlParagraphs(text));
    ende(page, ctx.rules());
}

void widerrufSchreiben(SiteContext &ctx)
{
    const SiteRules &r = ctx.rules();
    // widerrufenSchreiben has the same condition, so the button at the end of this page does not
    // lead to a missing one.
    if (!r.widerruf)
        return;
    PageFile page(ctx, QStringLiteral("widerruf.htm"));
    legalPageHead(page, QStringLiteral("Widerrufsbelehrung"));
    // The locale is needed to read the amount typed for goods that cannot go by post.
    page.lines(htmlParagraphs(widerrufMitWahl(legalText(ctx, kWiderrufText), ctx.settings, ctx.locale)));
    page.line(QStringLiteral(
        "<p class=\"knopfzeile\"><a class=\"knopf\" href=\"widerrufen.htm\">Vertrag widerrufen</a></p>"));
    ende(page, r);
}

// Writes the form for declaring a withdrawal. It sends the declaration the way bestellweg gives
// for orders too: to bestellung.php, or through the visitor's mail program, with a note in front
// in the preview. The fields are the same for all, and the last argument of legalPageHead keeps
// the page out of search engines.
void widerrufenSchreiben(SiteContext &ctx)
{
    const SiteRules &r = ctx.rules();
    if (!r.widerruf)
        return;
    const QString email = trimmed32(ctx.settings.email);
    const Bestellweg weg = bestellweg(ctx);
    PageFile page(ctx, QStringLiteral("widerrufen.htm"));
    legalPageHead(page, QStringLiteral("Vertrag widerrufen"),
                  {QStringLiteral("shopping.js"), QStringLiteral("shopdaten.js"), QStringLiteral("recht.js")},
                  QStringLiteral("<body class=\"recht\">"), true);
    page.lines({
        QStringLiteral("<h1>Vertrag widerrufen</h1>"),
        QStringLiteral(
            "<p>Hier widerrufen Sie einen Vertrag, den Sie bei uns geschlossen haben. Wir fragen nur, woran wir "
            "Sie und den Vertrag erkennen; einen Grund müssen Sie nicht nennen.</p>"),
    });
    if (weg == Bestellweg::Webspace) {
        page.line(
            QStringLiteral("<p class=\"hinweis\">Mit dem Klick auf „Widerruf bestätigen“ geht Ihre Widerrufserklärung "
                           "direkt an uns. Wir bestätigen Ihnen den Eingang mit Inhalt, Datum und Uhrzeit per "
                           "E-Mail.</p>"));
        page.line(QStringLiteral(
            "<form id=\"widerrufsformular\" action=\"bestellung.php\" method=\"post\" data-weg=\"webspace\">"));
        // The order program receives orders and withdrawals at the same address; the kind passed
        // here stands for the withdrawal, where the order pages pass theirs.
        page.lines(bestellFelder(QStringLiteral("Widerruf")));
    } else {
        if (weg == Bestellweg::Vorschau)
            page.line(previewNote(QStringLiteral("Widerruf bestätigen")));
        page.line(QStringLiteral(
            "<p class=\"hinweis\">Nach dem Klick auf „Widerruf bestätigen“ zeigen wir Ihnen die Widerrufserklärung "
            "und geben sie Ihrem E-Mail-Programm, falls Ihr Gerät eines hat, als E-Mail an uns. Erst wenn Sie sie "
            "absenden, erreicht uns Ihr Widerruf. Wir bestätigen Ihnen den Eingang mit Inhalt, Datum und Uhrzeit "
            "per E-Mail.</p>"));
        page.line(QStringLiteral(
                      "<form id=\"widerrufsformular\" action=\"mailto:%1\" method=\"post\" enctype=\"text/plain\">")
                      .arg(attributeValue(email)));
    }
    // Both steps belong to one form, so the fields of the first are sent although it is the second
    // that holds the submit button. "Weiter zur Überprüfung" is a plain button on purpose: as a
    // submit button it would send the declaration without the overview. The second step starts
    // hidden, so nothing can be confirmed by click before the script has shown it.
    page.lines({
        QStringLiteral("<div id=\"schritt1\">"),
        QStringLiteral("<table class=\"felder\">"),
        QStringLiteral("<tr><td><label for=\"w_name\">Ihr Name:</label><span class=\"pflicht\">*</span></td>"
                       "<td><input type=\"text\" id=\"w_name\" name=\"Name\" size=\"30\" required "
                       "autocomplete=\"name\"></td></tr>"),
        QStringLiteral("<tr><td><label for=\"w_datum\">Bestellt am:</label></td>"
                       "<td><input type=\"text\" id=\"w_datum\" name=\"Bestelldatum\" size=\"12\" "
                       "placeholder=\"TT.MM.JJJJ\"></td></tr>"),
        QStringLiteral(
            "<tr><td><label for=\"w_vertrag\">Welcher Vertrag (Artikel oder Bestelltext):</label><span "
            "class=\"pflicht\">*</span></td>"
            "<td><textarea id=\"w_vertrag\" name=\"Vertrag\" rows=\"3\" cols=\"30\" required></textarea></td></tr>"),
        QStringLiteral(
            "<tr><td><label for=\"w_anmerkung\">Anmerkung:</label></td>"
            "<td><textarea id=\"w_anmerkung\" name=\"Anmerkung\" rows=\"2\" cols=\"30\"></textarea></td></tr>"),
        QStringLiteral("<tr><td><label for=\"w_email\">Ihre E-Mail-Adresse für die Bestätigung:</label><span "
                       "class=\"pflicht\">*</span></td>"
                       "<td><input type=\"email\" id=\"w_email\" name=\"E-Mail\" size=\"30\" required "
                       "autocomplete=\"email\"></td></tr>"),
        QStringLiteral("</table>"),
        QStringLiteral("<p><input type=\"button\" id=\"widerrufweiter\" value=\"Weiter zur Überprüfung\" "
                       "onclick=\"widerrufPruefen()\"></p>"),
        QStringLiteral("</div>"),
        QStringLiteral("<div id=\"schritt2\" style=\"display:none\">"),
        QStringLiteral("<p><b>Bitte prüfen Sie Ihre Widerrufserklärung:</b></p>"),
        QStringLiteral("<div id=\"widerrufuebersicht\" class=\"kasten\"></div>"),
        QStringLiteral(
            "<p><input type=\"button\" class=\"zweitrangig\" value=\"Angaben ändern\" onclick=\"widerrufAendern()\"> "
            "<input type=\"submit\" id=\"widerrufbestaetigen\" value=\"Widerruf bestätigen\"></p>"),
        QStringLiteral("</div>"),
        QStringLiteral("</form>"),
    });
    // The page the handler answers with takes this one's place.
    if (weg != Bestellweg::Webspace)
        page.lines({
            QStringLiteral("<div id=\"widerrufgesendet\" class=\"kasten\" style=\"display:none\">"),
            QStringLiteral(
                "<p><b>Ihre Widerrufserklärung ist noch nicht bei uns.</b> Hat sich Ihr E-Mail-Programm mit einer "
                "E-Mail an uns geöffnet, senden Sie diese ab. Sonst senden Sie uns den folgenden Text bitte auf "
                "einem anderen Weg: per E-Mail an <a href=\"mailto:%1\">%2</a> oder per Brief an %3. Wir "
                "bestätigen Ihnen den Eingang per E-Mail.</p>")
                .arg(attributeValue(email), email, htmlText(nameAndAddress(ctx.settings))),
            QStringLiteral("<pre id=\"widerruftext\"></pre>"),
            QStringLiteral("</div>"),
        });
    // Stands behind the elements it prepares, as the browser runs it on reaching this line. The
    // function comes from the scripts in the head, which are loaded by then.
    page.line(QStringLiteral("<script type=\"text/javascript\">widerrufsseiteVorbereiten();</script>"));
    ende(page, r);
}

// Writes the navigation bar, a page in a frame of its own. Its links name the frame "artikelframe"
// as target; without that the chosen page would open inside the bar.
void obenRechtSchreiben(SiteContext &ctx)
{
    const SiteRules &r = ctx.rules();
    const auto link = [](const QString &href, const QString &label, const QString &extra = QString()) {
        return QStringLiteral("<a href=\"%1\" target=\"artikelframe\"%3>%2</a>").arg(href, label, extra);
    };
    PageFile page(ctx, QStringLiteral("oben.htm"));
    // No scripts and no main part, as the body has a class other than "recht".
    legalPageHead(page, QStringLiteral("Navigation"), {},
                  QStringLiteral("<body class=\"oben\" background=\"top.gif\">"));
    page.line(QStringLiteral("<div class=\"leiste\">"));
    switch (r.kind) {
    case SiteKind::Shop:
        page.line(link(QStringLiteral("haupt.htm"), QStringLiteral("Shop")));
        // The label holds an empty span for the number of articles, which is why labels go into
        // the link as HTML and are not converted.
        page.line(link(QStringLiteral("warenkorb.htm"), QStringLiteral("Warenkorb<span id=\"korbanzahl\"></span>"),
                       QStringLiteral(" id=\"korblink\"")));
        break;
    case SiteKind::Auction: page.line(link(QStringLiteral("haupt.htm"), QStringLiteral("Auktion"))); break;
    case SiteKind::Showroom: page.line(link(QStringLiteral("haupt.htm"), QStringLiteral("Showroom"))); break;
    }
    page.line(link(QStringLiteral("info.htm"), QStringLiteral("Info")));
    page.line(link(QStringLiteral("suche.html"), QStringLiteral("Suche")));
    page.line(link(QStringLiteral("download.htm"), QStringLiteral("Download")));
    page.line(link(QStringLiteral("kontakt.htm"), QStringLiteral("Kontakt")));
    page.line(QStringLiteral("<span class=\"trenner\"></span>"));
    // These links come from the rules, the one to the accessibility statement included, so
    // prepareRechtTexte has to be done before this page is written. The link to the withdrawal
    // form gets a class of its own so that the stylesheet can set it apart.
    for (const SiteLink &l : r.links)
        page.line(l.href == u"widerrufen.htm" ? link(l.href, l.label, QStringLiteral(" class=\"widerrufen\""))
                                              : link(l.href, l.label));
    // Empty until a message is put in; role="status" lets a screen reader announce it without
    // moving the focus. Only a shop has a cart to report on.
    if (r.kind == SiteKind::Shop)
        page.line(QStringLiteral("<span id=\"korbmeldung\" role=\"status\"></span>"));
    page.line(QStringLiteral("</div>"));
    page.line(kEnd);
    page.close();
}

void htaccessSchreiben(SiteContext &ctx)
{
    PageFile file(ctx, QStringLiteral(".htaccess"), PageFile::Mode::Text);
    file.line(QStringLiteral("# Die Seiten des Shops sind in UTF-8 geschrieben."));
    // Makes an Apache server name UTF-8 in its header for these file types. A browser puts that
    // header above the meta tag, so a different server default would otherwise garble the umlauts.
    file.line(QStringLiteral("AddCharset UTF-8 .htm .html .js"));
    file.close();
}

// Writes the settings as one script object, shopRecht. The pages load it as a script file, so a
// syntax error in it would leave the object undefined; texts therefore go through js() and amounts
// are whole cents, which need no decimal sign.
void shopdatenSchreiben(SiteContext &ctx)
{
    const SiteRules &r = ctx.rules();
    const Versandkosten v = versandkosten(ctx.settings, ctx.locale);
    PageFile file(ctx, QStringLiteral("shopdaten.js"), PageFile::Mode::Text);
    file.line(QStringLiteral("// Vom Programm geschrieben: die Angaben des Shops für recht.js."));
    file.line(QStringLiteral("var shopRecht = {"));
    file.line(QStringLiteral("  schweiz: %1,").arg(r.swiss ? u"true"_qs : u"false"_qs));
    file.line(QStringLiteral("  steuer: \"%1\",").arg(js(r.taxNote)));
    file.line(QStringLiteral("  versandCent: %1,").arg(v.cent));
    file.line(QStringLiteral("  freiAbCent: %1,").arg(v.freiAbCent));
    // Without foreign delivery the value is -1 even if an amount is still filled in, so an old
    // entry does not reach the script.
    file.line(QStringLiteral("  auslandCent: %1,").arg(r.ausland ? v.auslandCent : -1));
    file.line(QStringLiteral("  agb: %1,").arg(ctx.settings.eigeneagb() ? u"true"_qs : u"false"_qs));
    file.line(QStringLiteral("  widerruf: %1,").arg(r.widerruf ? u"true"_qs : u"false"_qs));
    file.line(QStringLiteral("  merkmale: {"));
    QStringList keys = ctx.merkmale.keys();
    // Sorted, so that the same data gives the same file, whatever order the container hands its
    // keys out in.
    keys.sort();
    // Each entry ends with a comma, the last one too, which a script object allows. With no
    // entries the braces stay empty and valid.
    for (const QString &k : std::as_const(keys))
        file.line(QStringLiteral("    \"%1\": \"%2\",").arg(js(k), js(ctx.merkmale.value(k))));
    file.line(QStringLiteral("  }"));
    file.line(QStringLiteral("};"));
    file.close();
}

// Gives "Muster, Weg 1, 12345 Ort" as plain text; the order and withdrawal pages convert it with
// htmlText themselves. Postal code and town are one part, trimmed again after joining: if one is
// missing no space is left over, and if both are missing the part is empty and drops out together
// with its comma.
QString nameAndAddress(const ProjectSettings &s)
{
    QStringList parts;
    for (const QString &p :
         {trimmed32(s.name), trimmed32(s.strasse), trimmed32(trimmed32(s.plz) + u' ' + trimmed32(s.ort))})
        if (!p.isEmpty())
            parts << p;
    return parts.join(QStringLiteral(", "));
}

} // namespace venalto
