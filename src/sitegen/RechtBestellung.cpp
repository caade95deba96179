/*
 * Writes the cart page and the domestic and foreign order pages as static HTML, line by line
 * through a PageFile. The cart exists in the visitor's browser, so the pages carry placeholders,
 * onload calls and data attributes for the scripts to work with. The order page asks bestellweg
 * how orders travel and opens its form either for bestellung.php or for a mail; fields, payment
 * choices and closing sentences are then written by the same code for both routes. The intro
 * helpers open the form and bestellformRechtSchreiben closes it, so the order of the writes is the
 * nesting of the page.
 */
#include "sitegen/RechtBestellung.h"

#include "project/Iban.h"
#include "sitegen/Bestellannahme.h"
#include "sitegen/Cart.h"
#include "sitegen/Encode.h"
#include "sitegen/PageFile.h"
#include "sitegen/RechtPages.h"
#include "sitegen/SearchEngines.h"

#include <utility>

namespace venalto {

namespace {

// Opens the body and its main part and leaves both open; the caller writes the content, the footer
// and the closing tags. The onload text lands inside a double-quoted attribute, so it must not
// hold a double quote itself.
void kopf(PageFile &page, const QString &title, const QString &onload)
{
    // The scripts load in this order, ahead of the body, so the function named in onload is
    // defined by the time the browser calls it.
    page.lines({
        QStringLiteral("<html lang=\"de\"><head>"),
        kMetaCharset,
        QStringLiteral("<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"),
        QStringLiteral("<title>%1</title>").arg(title),
        kNoindex,
        QStringLiteral("<link rel=\"stylesheet\" type=\"text/css\" href=\"recht.css\">"),
        QStringLiteral("<script type=\"text/javascript\" src=\"shopping.js\"></script>"),
        QStringLiteral("<script type=\"text/javascript\" src=\"shopdaten.js\"></script>"),
        QStringLiteral("<script type=\"text/javascript\" src=\"recht.js\"></script>"),
        QStringLiteral("</head>"),
        QStringLiteral("<body class=\"recht\" onload=\"%1\">").arg(onload),
        QStringLiteral("<main>"),
    });
}

// With the form posting to the web space the browser asks for a payment
// choice itself (one "required" radio makes the group required).
QString radio(const QString &value, const QString &label, bool checked = false, bool required = false)
{
    // The arg call with several strings fills all markers in one pass, by number and not by
    // position, so a percent sign in a label is not taken for a marker. With checked and required
    // both set, Nachnahme gives value="Nachnahme" checked required. Both words bring their own
    // leading space, and an unset one leaves no gap. The shared name Zahlungswunsch is what makes
    // the radios exclude each other.
    return QStringLiteral("<tr><td colspan=\"2\"><label><input type=\"radio\" name=\"Zahlungswunsch\" "
                          "value=\"%1\"%2%4> %3</label></td></tr>")
        .arg(value, checked ? QStringLiteral(" checked") : QString(), label,
             required ? QStringLiteral(" required") : QString());
}

// One table row with label and input. The id is used twice, in "for" and in "id", which ties the
// label to its field. The name is what the order is sent under, and the name "E-Mail" also
// switches the input to type email, so renaming that field would lose the browser's address check.
// The extra text is appended directly behind the other attributes and therefore has to begin with
// a space.
QString formField(const QString &id, const QString &label, const QString &name, bool required, const QString &extra)
{
    return QStringLiteral("<tr><td><label for=\"%1\">%2</label>%3</td><td><input type=\"%4\" id=\"%1\" name=\"%5\" "
                          "size=\"30\"%6%7></td></tr>")
        .arg(id, label, required ? QStringLiteral("<span class=\"pflicht\">*</span>") : QString(),
             name == u"E-Mail" ? QStringLiteral("email") : QStringLiteral("text"), name,
             required ? QStringLiteral(" required") : QString(), extra);
}

// The order goes to bestellung.php on the trader's web space.
void webspaceIntro(PageFile &page, const QString &art)
{
    // The text promises what happens on this route: the order is stored, and its text comes back
    // with the confirmation. It differs from the text in mailIntro on exactly these points, so a
    // change to one route's behaviour belongs in its own text and not in both.
    page.lines({
        QStringLiteral("<div class=\"kasten\" id=\"bestellschritte\">"),
        QStringLiteral(
            "<p><b>So bestellen Sie:</b> Sie haben Ihre Artikel in den Warenkorb gelegt. Geben Sie hier Ihre "
            "Anschrift ein und wählen Sie eine Zahlungsart. Unten sehen Sie Ihre Bestellung mit Versandkosten "
            "und Gesamtbetrag. Mit dem Klick auf „Zahlungspflichtig bestellen“ senden Sie uns Ihre Bestellung. "
            "Wir bestätigen den Eingang per E-Mail; der Vertrag kommt zustande, wenn wir die Bestellung "
            "annehmen oder die Ware senden.</p>"),
        QStringLiteral(
            "<p><b>Eingaben korrigieren:</b> Ihre Angaben können Sie in diesem Formular bis zum Absenden ändern, "
            "die Anzahl der Artikel im <a href=\"warenkorb.htm\">Warenkorb</a>.</p>"),
        QStringLiteral("<p><b>Vertragstext:</b> Wir speichern den Text Ihrer Bestellung; im Shop ist er für Sie nicht "
                       "abrufbar. Sie erhalten ihn mit unserer Eingangsbestätigung per E-Mail. "
                       "Vertragssprache ist Deutsch.</p>"),
        QStringLiteral("</div>"),
    });
    // Opens the form and leaves it open; the address table, the payment choices and the submit
    // button have to come before the closing tag in bestellformRechtSchreiben, or they would not
    // be sent. The data-weg attribute marks this route, and the mail form does not carry it.
    page.line(QStringLiteral("<form id=\"bestellformular\" action=\"bestellung.php\" method=\"post\" data-art=\"%1\" "
                             "data-weg=\"webspace\">")
                  .arg(art));
    // Has to follow the form tag, so that these fields are inside the form. The kind of order
    // passed here is the same text as in data-art.
    page.lines(bestellFelder(art));
}

// The order goes through the visitor's mail program.
void mailIntro(PageFile &page, const QString &email, const QString &anschrift, const QString &art)
{
    // Here the visitor's own mail is the order, so the text says that the order is placed by
    // sending that mail and that the shop stores nothing.
    page.lines({
        QStringLiteral("<div class=\"kasten\" id=\"bestellschritte\">"),
        QStringLiteral(
            "<p><b>So bestellen Sie:</b> Sie haben Ihre Artikel in den Warenkorb gelegt. Geben Sie hier Ihre "
            "Anschrift ein und wählen Sie eine Zahlungsart. Unten sehen Sie Ihre Bestellung mit Versandkosten "
            "und Gesamtbetrag. Nach dem Klick auf „Zahlungspflichtig bestellen“ zeigen wir Ihnen den Bestelltext "
            "und geben ihn Ihrem E-Mail-Programm, falls Ihr Gerät eines hat, als E-Mail an uns; mit dem Absenden "
            "dieser E-Mail geben Sie Ihre Bestellung ab. Wir bestätigen den Eingang per E-Mail; der Vertrag kommt "
            "zustande, wenn wir die Bestellung annehmen oder die Ware senden.</p>"),
        QStringLiteral(
            "<p><b>Eingaben korrigieren:</b> Ihre Angaben können Sie in diesem Formular bis zum Absenden ändern, "
            "die Anzahl der Artikel im <a href=\"warenkorb.htm\">Warenkorb</a>; auch die E-Mail können Sie vor dem "
            "Absenden noch prüfen und ändern.</p>"),
        QStringLiteral("<p><b>Vertragstext:</b> Den Text Ihrer Bestellung erhalten Sie mit Ihrer E-Mail und unserer "
                       "Bestätigung; im Shop wird er nicht gespeichert und ist hier später nicht abrufbar. "
                       "Vertragssprache ist Deutsch.</p>"),
        QStringLiteral("</div>"),
    });
    // This box stands before the form, and its textarea has no name, so the order text shown in it
    // is not a field of the order. The mail address is put in twice, prepared as an attribute
    // value for the link and as it is for reading. The postal address arrives already converted by
    // htmlText in the caller; converting it here again would show entities such as &amp;amp; to
    // the visitor.
    page.lines({
        QStringLiteral("<div id=\"bestelltextkasten\">"),
        QStringLiteral(
            "<p><b>Ihre Bestellung ist noch nicht bei uns.</b> Hat sich Ihr E-Mail-Programm mit der Bestellung "
            "geöffnet, senden Sie die E-Mail ab. Sonst kopieren Sie bitte den Bestelltext und senden Sie ihn per "
            "E-Mail an <a href=\"mailto:%1\">%2</a> oder per Brief an %3.</p>")
            .arg(attributeValue(email), email, anschrift),
        QStringLiteral("<textarea id=\"bestelltext\" rows=\"12\" readonly></textarea>"),
        QStringLiteral(
            "<p><input type=\"button\" value=\"Bestelltext kopieren\" onclick=\"bestelltextKopieren()\"> &nbsp; "
            "<a id=\"bestellmail\" href=\"#\">E-Mail an uns öffnen</a></p>"),
        QStringLiteral("</div>"),
    });
    // With text/plain a browser submits the fields as readable name=value lines, which suits a
    // mail body. As in webspaceIntro, the form stays open for the caller.
    page.line(QStringLiteral("<form id=\"bestellformular\" action=\"mailto:%1\" enctype=\"text/plain\" method=\"POST\" "
                             "data-art=\"%2\">")
                  .arg(attributeValue(email), art));
}

// The payment choices of the side; through the web space the browser
// asks for one itself (the first choice "required").
void zahlungsarten(PageFile &page, const ProjectSettings &s, bool ausland, bool webspace)
{
    // The same flags exist once for domestic and once for foreign orders; shipping picks the set,
    // and the rest of the method looks at that set alone.
    const Shipping side = shipping(s, ausland ? ShippingSide::Abroad : ShippingSide::Domestic);
    // With no payment choice for this side the heading would stand over nothing, so it is left out
    // too. A new kind of payment has to be added to this condition as well.
    if (side.nn || side.vk || side.bl || side.bab || side.be || side.re)
        page.line(
            QStringLiteral("<tr><td colspan=\"2\"><b>Zahlungsart:</b><span class=\"pflicht\">*</span></td></tr>"));
    // Starts true on the web space route only, and the first choice written uses it up. With
    // Vorauskasse and Rechnung offered, Vorauskasse gets "required" and Rechnung does not; on the
    // mail route no radio gets it.
    bool firstChoice = webspace;
    const auto choice = [&firstChoice](const QString &value, const QString &label, bool checked = false) {
        // std::exchange hands over the old value and sets the flag to false in one step, so the
        // choice that comes first takes it, whichever that is.
        return radio(value, label, checked, std::exchange(firstChoice, false));
    };
    // Cash on delivery comes first and is ticked in advance on the foreign page only.
    if (side.nn)
        page.line(choice(QStringLiteral("Nachnahme"), QStringLiteral("Nachnahme"), ausland));
    // The label grows by what the trader has filled in: the IBAN in groups, then ", BIC ..." and
    // then the bank in brackets. A blank BIC or bank leaves no stray comma or empty brackets. The
    // value sent stays the plain word Vorauskasse, so the bank details are for reading and not
    // part of the choice.
    if (side.vk) {
        QString bank = QStringLiteral("Vorauskasse: Überweisung an IBAN ") + groupedIban(s.iban);
        if (!trimmed32(s.bic).isEmpty())
            bank += QStringLiteral(", BIC ") + trimmed32(s.bic);
        if (!trimmed32(s.bank).isEmpty())
            bank += QStringLiteral(" (") + trimmed32(s.bank) + u')';
        page.line(choice(QStringLiteral("Vorauskasse"), bank));
    }
    if (side.bl)
        page.line(choice(QStringLiteral("Bar bei Lieferung"), QStringLiteral("Bar bei Lieferung")));
    if (side.bab)
        page.line(choice(QStringLiteral("Bankabbuchung"), QStringLiteral("Bankabbuchung (Formular wird zugesendet)")));
    if (side.be)
        page.line(
            choice(QStringLiteral("Bankeinzug"), QStringLiteral("Bankeinzug (SEPA-Lastschriftmandat wird zugesandt)")));
    // Rechnung is written out here without the helper and so must take firstChoice itself; as the
    // only choice offered it becomes the required one. The company name field goes with it and
    // appears only when invoices are offered.
    if (side.re) {
        const QString wer = trimmed32(side.redarf);
        page.line(
            QStringLiteral(
                "<tr><td colspan=\"2\"><label><input type=\"radio\" name=\"Zahlungswunsch\" value=\"Rechnung\"%2> "
                "Rechnung%1</label></td></tr>")
                .arg(wer.isEmpty() ? QString() : QStringLiteral(" (") + wer + u')',
                     std::exchange(firstChoice, false) ? QStringLiteral(" required") : QString()));
        page.line(QStringLiteral(
            "<tr><td><label for=\"f_firma\">Firmenname:</label></td><td><input type=\"text\" id=\"f_firma\" "
            "name=\"Firma\" size=\"30\"></td></tr>"));
    }
}

// Only the countries the trader delivers to (§ 312j Abs. 1 BGB).
QString landAuswahl(const QStringList &laender)
{
    // The first entry has an empty value, so together with "required" on the select the browser
    // refuses to send the form until a real country is picked. The other options have no value
    // attribute, in which case the browser sends their text.
    QString options = QStringLiteral("<option value=\"\">Bitte wählen</option>");
    for (const QString &land : laender)
        options += QStringLiteral("<option>%1</option>").arg(htmlText(land));
    return QStringLiteral("<tr><td><label for=\"f_land\">Land:</label><span class=\"pflicht\">*</span></td>"
                          "<td><select id=\"f_land\" name=\"Land\" required "
                          "autocomplete=\"country-name\">%1</select></td></tr>")
        .arg(options);
}

} // namespace

// Writes the cart page. The hint in the div "warenkorb" is what a visitor sees until
// rechtKorbZeigen has run, and what stays without scripts. Below it stands one order button for
// each side the shop delivers to, so a shop with domestic and foreign delivery shows two.
void warenkorbRechtSchreiben(SiteContext &ctx)
{
    const ProjectSettings &s = ctx.settings;
    const SiteRules &r = ctx.rules();
    PageFile page(ctx, QStringLiteral("warenkorb.htm"));
    kopf(page, QStringLiteral("Warenkorb"), QStringLiteral("rechtKorbZeigen()"));
    page.line(QStringLiteral("<h1>Ihr Warenkorb</h1>"));
    page.line(QStringLiteral("<div id=\"warenkorb\"><p class=\"hinweis\">Der Warenkorb wird geladen ...</p></div>"));
    page.line(QStringLiteral("<form name=\"bestellen\">"));
    page.line(QStringLiteral("<table border=\"0\" id=\"bestellknoepfe\"><tr>"));
    if (s.d)
        page.line(domesticOrderButton(s.country()));
    if (r.ausland)
        page.line(abroadOrderButton());
    page.line(QStringLiteral("</tr></table></form>"));
    page.line(footer(r));
    page.line(QStringLiteral("</body></html>"));
    page.close();
}

// Writes one of the two order pages, bestellung.htm or bestellunga.htm. The flag runs through the
// whole page: it picks the title, the onload argument, the country list, the set of payment
// choices and data-ausland. These have to agree, as the script is told the side once in onload and
// once in the attribute.
void bestellformRechtSchreiben(SiteContext &ctx, bool ausland)
{
    const ProjectSettings &s = ctx.settings;
    const SiteRules &r = ctx.rules();
    const QString email = trimmed32(s.email);
    PageFile page(ctx, ausland ? QStringLiteral("bestellunga.htm") : QStringLiteral("bestellung.htm"));
    kopf(page, ausland ? QStringLiteral("Bestellung aus dem Ausland") : QStringLiteral("Bestellung"),
         ausland ? QStringLiteral("bestellseiteVorbereiten(true)") : QStringLiteral("bestellseiteVorbereiten(false)"));
    page.line(ausland ? QStringLiteral("<h1>Bestellung aus dem Ausland</h1>") : QStringLiteral("<h1>Bestellung</h1>"));
    // The names are joined first and converted to HTML afterwards as one string. The same list
    // feeds the country select further down, so the sentence and the choice cannot differ.
    if (ausland)
        page.line(QStringLiteral("<p id=\"lieferlaender\"><b>Wir liefern ins Ausland nur nach:</b> %1.</p>")
                      .arg(htmlText(r.lieferlaender.join(QStringLiteral(", ")))));
    const Bestellweg weg = bestellweg(ctx);
    const QString art = ausland ? QStringLiteral("Bestellung aus dem Ausland") : QStringLiteral("Bestellung");
    // What § 312i BGB asks to be told before the order, and the form.
    if (weg == Bestellweg::Webspace) {
        webspaceIntro(page, art);
    } else {
        // The preview shows the mail form with a note in front of it, as it has no web space to
        // post to. Everything that is not Webspace ends in mailIntro.
        if (weg == Bestellweg::Vorschau)
            page.line(previewNote(QStringLiteral("Zahlungspflichtig bestellen")));
        mailIntro(page, email, htmlText(nameAndAddress(s)), art);
    }
    page.line(
        QStringLiteral("<p>Bitte füllen Sie die mit <span class=\"pflicht\">*</span> bezeichneten Felder aus.</p>"));
    page.line(QStringLiteral("<table class=\"felder\">"));
    page.line(formField(QStringLiteral("f_name"), QStringLiteral("Name, Vorname:"), QStringLiteral("Name"), true,
                        QStringLiteral(" autocomplete=\"name\"")));
    page.line(formField(QStringLiteral("f_strasse"), QStringLiteral("Straße + Nr.:"), QStringLiteral("Strasse"), true,
                        QStringLiteral(" autocomplete=\"street-address\"")));
    page.line(formField(QStringLiteral("f_plz"), QStringLiteral("PLZ:"), QStringLiteral("PLZ"), true,
                        QStringLiteral(" autocomplete=\"postal-code\"")));
    page.line(formField(QStringLiteral("f_ort"), QStringLiteral("Ort:"), QStringLiteral("Ort"), true,
                        QStringLiteral(" autocomplete=\"address-level2\"")));
    // The domestic page has no country field at all, so a domestic order arrives without "Land".
    if (ausland)
        page.line(landAuswahl(r.lieferlaender));
    page.line(formField(QStringLiteral("f_telefon"), QStringLiteral("Telefon:"), QStringLiteral("Telefon"), false,
                        QStringLiteral(" autocomplete=\"tel\"")));
    page.line(formField(QStringLiteral("f_email"), QStringLiteral("E-Mail:"), QStringLiteral("E-Mail"), true,
                        QStringLiteral(" autocomplete=\"email\"")));
    page.line(
        QStringLiteral("<tr><td><label for=\"f_anmerkung\">Anmerkung:</label></td><td><textarea id=\"f_anmerkung\" "
                       "name=\"Anmerkung\" rows=\"3\" cols=\"30\"></textarea></td></tr>"));

    // Must stay between the opening and closing table tags, since the choices are table rows. For
    // the preview the last argument is false, as for mail.
    zahlungsarten(page, s, ausland, weg == Bestellweg::Webspace);
    page.line(QStringLiteral("</table>"));

    // Directly above the button: what is ordered, shipping, the total.
    page.line(QStringLiteral("<h2>Ihre Bestellung</h2>"));
    page.line(
        QStringLiteral(
            "<div id=\"bestellkorb\" data-ausland=\"%1\"><p class=\"hinweis\">Der Warenkorb wird geladen ...</p></div>")
            .arg(ausland ? u"1"_qs : u"0"_qs));
    // Written empty because the cart is not known when the page is made; it stands inside the form
    // so that it is sent with the order.
    page.line(QStringLiteral("<input type=\"hidden\" name=\"Artikel\" value=\"\">"));
    // Collected in a list and joined with single spaces, so a left-out sentence leaves no gap.
    // Without own terms and without a right of withdrawal, the paragraph consists of the warranty
    // sentence and the sentence on the binding order.
    QStringList sentences;
    if (s.eigeneagb())
        sentences << QStringLiteral("Es gelten unsere <a href=\"agb.htm\">AGB</a>.");
    if (r.widerruf)
        sentences << QStringLiteral("Informationen zu Ihrem Widerrufsrecht finden Sie in der "
                                    "<a href=\"widerruf.htm\">Widerrufsbelehrung</a>.");
    sentences << kMaengelhaftung;
    sentences << QStringLiteral(
        "Mit Klick auf „Zahlungspflichtig bestellen“ geben Sie eine verbindliche Bestellung ab.");
    page.line(QStringLiteral("<p id=\"bestellsatz\">") + sentences.join(u' ') + QStringLiteral("</p>"));
    page.line(
        QStringLiteral("<p class=\"knopfzeile\"><input type=\"submit\" value=\"Zahlungspflichtig bestellen\"></p>"));
    // Closes the form that webspaceIntro or mailIntro opened.
    page.line(QStringLiteral("</form>"));
    page.line(footer(r));
    page.line(QStringLiteral("</body></html>"));
    page.close();
}

} // namespace venalto
