/*
 * Writes the site's fixed pages, from contact, shipping and terms to the start page, the help page
 * and the top bar, out of the project settings. Each writer opens a PageFile on ctx, gives
 * pageHead the style rows and the text that closes the head, adds its own rows in order and closes
 * the page. ctx.rules().heute switches between two variants of a page: with it set, wording and
 * rows change and pageEnd puts the legal links before the closing tags. The writers keep no state
 * of their own; what they share is ctx, whose progress bar versandSchreiben steps and whose copy
 * job agbSchreiben uses.
 */
#include "sitegen/InfoPages.h"

#include "platform/Error.h"
#include "project/Iban.h"
#include "project/RechtTexte.h"
#include "sitegen/Encode.h"
#include "sitegen/PageFile.h"
#include "sitegen/RechtPages.h"

#include <QFileInfo>

namespace venalto {

namespace {

// Handed to pageHead after the style rows. It closes style and head and opens the body, so a page
// that uses it must not write a body tag of its own.
const QString kBodyWhite = QStringLiteral("</style></head><body bgcolor=#ffffff>");
// Differs from kBodyWhite only in the blank before ">". hauptSchreiben and whiteSchreiben use it,
// so merging the two constants would change the bytes of those pages.
const QString kBodyWhiteBlank = QStringLiteral("</style></head><body bgcolor=#ffffff >");
const QString kEnd = QStringLiteral("</body></html>");

// The last line of a page; in the mode the legal links come first.
void pageEnd(PageFile &page, const SiteRules &r, const QString &last = kEnd)
{
    // The links have to go out before last, which closes body and html; anything written later
    // would stand outside the document.
    if (r.heute)
        page.line(footer(r));
    page.line(last);
}

// Writes the terms of one side, domestic or abroad, as a table of labels and bullets, followed by
// the free text. versandSchreiben calls it once per side that is offered. versandkosten is read
// only when r.heute is set; the caller must then pass a finished text, since the row is written
// even for an empty one.
void shippingBlock(PageFile &page, const Shipping &s, const QString &heading, const SiteRules &r = {},
                   const QString &versandkosten = QString())
{
    page.line(QStringLiteral("<p><font style=\"color:darkblue\">%1</font></p>").arg(heading));
    page.line(QStringLiteral("<table border=0 bgcolor=#c0c0c0>"));
    // The flag alone decides on the row: if it is set and the text is empty, the label still
    // appears with an empty bullet. The delivery time below works the same way.
    if (s.mb) {
        page.line(QStringLiteral("<tr><td width=200 valign=top>Mindestbestellwert:</td>"));
        page.line(QStringLiteral("<td width=400 valign=top><ul><li>") + s.mbt + QStringLiteral("</li></ul></td></tr>"));
    }
    if (s.lz) {
        page.line(QStringLiteral("<tr><td width=200 valign=top>Lieferzeit:</td>"));
        page.line(QStringLiteral("<td width=400 valign=top><ul><li>") + s.lzt + QStringLiteral("</li></ul></td></tr>"));
    }
    if (r.heute) {
        page.line(QStringLiteral("<tr><td width=200 valign=top>Versandkosten:</td>"));
        page.line(QStringLiteral("<td width=400 valign=top><ul><li>") + versandkosten
                  + QStringLiteral("</li></ul></td></tr>"));
    }
    // Written without a condition, so the payment label stands even when none of the flags below
    // is set.
    page.line(QStringLiteral("<tr><td width=200 valign=top>Bezahlung:</td>"));
    page.line(QStringLiteral("<td width=400 valign=top><ul>"));
    // Always in this order, whatever the order on screen.
    if (s.nn)
        page.line(QStringLiteral("<li>Nachnahme</li>"));
    if (s.vk)
        page.line(QStringLiteral("<li>Vorauskasse</li>"));
    if (s.be)
        page.line(r.heute ? QStringLiteral("<li>Bankeinzug (SEPA-Lastschriftmandat wird zugesandt)</li>")
                          : QStringLiteral("<li>Bankeinzug</li>"));
    if (s.bl)
        page.line(QStringLiteral("<li>Bar bei Lieferung</li>"));
    if (s.bab)
        page.line(QStringLiteral("<li>Bankabbuchung (Formular wird zugesendet)</li>"));
    // Card numbers never travel by e-mail: the mode does not offer cards.
    if (s.kk && !r.heute)
        page.line(QStringLiteral("<li>Kreditkarte</li>"));
    // The condition text follows the word directly: "ab 50 Euro Warenwert" gives "Rechnung ab 50
    // Euro Warenwert".
    if (s.re)
        page.line(QStringLiteral("<li>Rechnung ") + trimmed32(s.redarf) + QStringLiteral("</li>"));
    page.line(QStringLiteral("</ul>"));
    // The payment cell and its row have no closing tags of their own; HTML lets both be left out
    // before the table ends.
    page.line(QStringLiteral("</table>"));
    // Tests the number of rows, not their content: a memo of one empty row still gives a paragraph
    // with a single <br>.
    if (!s.info.isEmpty()) {
        page.line(QStringLiteral("<p>"));
        for (const QString &row : memoTextLines(s.info))
            page.line(trimmed32(row) + QStringLiteral("<br>"));
        page.line(QStringLiteral("</p>"));
    }
}

} // namespace

// Gives the rows back unchanged, so shippingBlock writes one line per row and an empty row stays
// visible as a blank line: "A", "", "B" become "A<br>", "<br>", "B<br>".
QStringList memoTextLines(const QStringList &memo)
{
    // The final empty row is left out where the lines are made (the window's
    // memo, the side file); leaving it out here again lost a typed one.
    return memo;
}

// Writes kontakt.htm: the address table, then the bank details. An address row appears when its
// field is not empty, so missing details leave no bare labels. The bank details follow one of two
// rules: in the mode a valid IBAN is enough and the function returns early, otherwise bank,
// account number and bank code must all be filled in.
void kontaktSchreiben(SiteContext &ctx)
{
    const ProjectSettings &s = ctx.settings;
    const SiteRules &r = ctx.rules();
    PageFile page(ctx, QStringLiteral("kontakt.htm"));
    pageHead(page, r, {QStringLiteral("p,font,td { font-size:10pt;color:#000000;font-family:Arial}")}, {kBodyWhite},
             QStringLiteral("Kontakt"));
    mainStart(page, r);
    page.line(r.heute ? QStringLiteral("<h1>Kontaktinformation</h1>")
                      : QStringLiteral("<p align=center><b>Kontaktinformation</b></p>"));
    page.line(QStringLiteral("<p>Unsere Anschrift</p>"));
    page.line(QStringLiteral("<table bgcolor=#c0c0c0 width=100%>"));
    // These tests look at the untrimmed field, so one holding nothing but blanks still gets its
    // row.
    if (!s.name.isEmpty()) {
        page.line(QStringLiteral("<tr><td width=33%>Firma/Name:</td><td>") + trimmed32(s.name)
                  + QStringLiteral("</td></tr>"));
        // An empty row sets the name apart from the address. It belongs to the name's branch, so
        // without a name the table starts directly with the street.
        page.line(QStringLiteral("<tr><td></td></tr>"));
    }
    if (!s.strasse.isEmpty())
        page.line(QStringLiteral("<tr><td width=33%>Strasse + Nr.:</td><td>") + trimmed32(s.strasse)
                  + QStringLiteral("</td></tr>"));
    // The town stands as held; without a postcode the row is left out.
    if (!s.plz.isEmpty())
        page.line(QStringLiteral("<tr><td width=33%>PLZ + Ort:</td><td>") + trimmed32(s.plz) + u' ' + s.ort
                  + QStringLiteral("</td></tr>"));
    if (!s.telefon.isEmpty())
        page.line(QStringLiteral("<tr><td width=33%>Telefon:</td><td>") + trimmed32(s.telefon)
                  + QStringLiteral("</td></tr>"));
    if (!s.telefax.isEmpty())
        page.line(QStringLiteral("<tr><td width=33%>Telefax:</td><td>") + trimmed32(s.telefax)
                  + QStringLiteral("</td></tr>"));
    if (!s.email.isEmpty()) {
        // Trimmed once for both uses, so the link's target and the visible address cannot differ.
        const QString email = trimmed32(s.email);
        page.line(QStringLiteral("<tr><td width=33%>E-Mail Adresse:</td><td><a href=\"mailto:") + attributeValue(email)
                  + QStringLiteral("\">") + email + QStringLiteral("</a></td></tr>"));
    }
    page.line(QStringLiteral("</table>"));
    if (r.heute) {
        // Account number and bank code gave way to IBAN and BIC.
        if (checkIban(s.iban) == IbanStatus::Valid) {
            // Bank name and BIC are optional here and are tested after trimming, unlike the
            // address rows above: a text that trims to nothing leaves no row. An invalid or empty
            // IBAN drops the whole block, heading included.
            page.line(QStringLiteral("<p>Unsere Bankverbindung:</p>"));
            page.line(QStringLiteral("<table border=0 bgcolor=#c0c0c0 width=50%>"));
            if (!trimmed32(s.bank).isEmpty())
                page.line(QStringLiteral("<tr><td>") + trimmed32(s.bank) + QStringLiteral("</td></tr>"));
            page.line(QStringLiteral("<tr><td>IBAN: ") + groupedIban(s.iban) + QStringLiteral("</td></tr>"));
            if (!trimmed32(s.bic).isEmpty())
                page.line(QStringLiteral("<tr><td>BIC: ") + trimmed32(s.bic) + QStringLiteral("</td></tr>"));
            page.line(QStringLiteral("</table>"));
        }
        pageEnd(page, r);
        page.close();
        // Needed because the lines below belong to the other variant: they would go to a page that
        // is already ended and closed.
        return;
    }
    // All three or nothing: an account number without its bank code is not shown.
    if (!s.bank.isEmpty() && !s.konto.isEmpty() && !s.blz.isEmpty()) {
        page.line(QStringLiteral("<p>Unsere Bankdaten:</p>"));
        page.line(QStringLiteral("<table border=0 bgcolor=#c0c0c0 width=50%>"));
        page.line(QStringLiteral("<tr><td>") + s.bank + QStringLiteral("</td></tr>"));
        page.line(QStringLiteral("<tr><td>Kontonummer: ") + s.konto + QStringLiteral("</td></tr>"));
        page.line(QStringLiteral("<tr><td>Bankleitzahl: ") + s.blz + QStringLiteral("</td></tr>"));
        page.line(QStringLiteral("</table>"));
    }
    page.line(kEnd);
    page.close();
}

// Writes versand.htm with up to two shippingBlock tables, domestic first. The cost texts are made
// up beforehand, because the block only prints them. The progress bar is stepped twice whichever
// blocks are written, once between them and once after the page is closed, so a run's progress
// does not depend on the settings.
void versandSchreiben(SiteContext &ctx)
{
    const ProjectSettings &s = ctx.settings;
    const SiteRules &r = ctx.rules();
    PageFile page(ctx, QStringLiteral("versand.htm"));
    pageHead(page, r, {QStringLiteral("p,font,td { font-size:10pt;color:#000000;font-family:Arial}")}, {kBodyWhite},
             QStringLiteral("Versand"));
    mainStart(page, r);
    page.line(r.heute ? QStringLiteral("<h1>Versandinformationen</h1>")
                      : QStringLiteral("<p align=center><b>Versandinformationen</b></p>"));
    page.line(QStringLiteral("<p>Hier finden Sie unsere Versandmodalitäten aufgelistet.</p>"));
    // Both stay empty outside the mode, where shippingBlock does not print the cost row.
    QString domesticCost, abroadCost;
    if (r.heute) {
        const Versandkosten v = versandkosten(s, ctx.locale);
        // A negative amount means that no fixed charge can be named, so it must be caught before
        // the formatting below; 0 is a real value and means free delivery.
        if (v.cent < 0) {
            domesticCost = QStringLiteral("werden nach Gewicht und Größe der Sendung berechnet; wir nennen sie Ihnen "
                                          "auf Anfrage vor der Bestellung");
        } else {
            // Amounts are held in cents and divided for display: 490 is passed to priceDisplay as
            // 4.9, followed by " je Bestellung", while 0 gives "keine" without a price.
            domesticCost = v.cent == 0 ? QStringLiteral("keine")
                                       : priceDisplay(double(v.cent) / 100.0, r) + QStringLiteral(" je Bestellung");
            // The threshold is added only to a real charge, as delivery that costs nothing has
            // none to waive. With cent 490 and freiAbCent 5000 the text goes on with the price for
            // 50.0 and "versandkostenfrei"; a negative freiAbCent adds nothing.
            if (v.freiAbCent >= 0 && v.cent > 0)
                domesticCost += QStringLiteral(", ab einem Bestellwert von ")
                                + priceDisplay(double(v.freiAbCent) / 100.0, r) + QStringLiteral(" versandkostenfrei");
        }
        // Orders from abroad are offered in the mode only with their cost.
        if (v.auslandCent >= 0)
            abroadCost = (v.auslandCent == 0
                              ? QStringLiteral("keine")
                              : priceDisplay(double(v.auslandCent) / 100.0, r) + QStringLiteral(" je Bestellung"))
                         + QStringLiteral("; wir liefern nach: ") + r.lieferlaender.join(QStringLiteral(", "));
    }
    if (s.d) {
        shippingBlock(page, shipping(s, ShippingSide::Domestic),
                      QStringLiteral("Versandmodalitäten für Bestellungen aus dem Inland."), r, domesticCost);
        // Only the domestic block ends with a rule.
        if (!s.versandit.isEmpty())
            page.line(QStringLiteral("<hr>"));
    }
    ctx.progress.stepIt();
    if (r.ausland)
        shippingBlock(page, shipping(s, ShippingSide::Abroad),
                      QStringLiteral("Versandmodalitäten für Bestellungen aus dem Ausland."), r, abroadCost);
    pageEnd(page, r);
    page.close();
    ctx.progress.stepIt();
}

namespace {

// In the mode the own terms stand on the page as paragraphs: a text file
// sent on its own would reach the visitor in the host's code page.
void agbRechtSchreiben(SiteContext &ctx)
{
    const ProjectSettings &s = ctx.settings;
    const SiteRules &r = ctx.rules();
    // The body is gathered before the PageFile is opened, so a missing agb.txt throws without
    // agb.htm having been started.
    QStringList body;
    // The first match wins: own terms, then terms by e-mail. The last branch needs no flag, so the
    // page has a text in each case.
    if (s.eigeneagb()) {
        const QString path = ctx.paths.dataFolder + QStringLiteral("agb.txt");
        if (!QFileInfo(path).isFile())
            throw Error(QStringLiteral("Die eigenen AGB \"%1\" fehlen im Datenordner. Bitte wählen Sie sie auf dem "
                                       "Reiter \"Optionen A\" mit \"Datei auswählen !\" aus.")
                            .arg(path));
        body << QStringLiteral("<h1>Allgemeine Geschäftsbedingungen</h1>") << htmlParagraphs(readTextFile(path), false);
    } else if (s.mailagb()) {
        const QString email = trimmed32(s.email);
        body << QStringLiteral("<h1>Allgemeine Geschäftsbedingungen</h1>")
             << QStringLiteral("<p>Unsere AGB senden wir Ihnen gern per E-Mail zu: <a href=\"mailto:%1\">%2</a></p>")
                    .arg(attributeValue(email), email)
             << QStringLiteral("<p>Für Bestellungen in diesem Shop gelten die gesetzlichen Bestimmungen.</p>");
    } else {
        body << QStringLiteral("<h1>Allgemeine Geschäftsbedingungen</h1>")
             << QStringLiteral("<p>Es gelten keine gesonderten Allgemeinen Geschäftsbedingungen, sondern die "
                               "gesetzlichen Bestimmungen.</p>");
    }
    PageFile page(ctx, QStringLiteral("agb.htm"));
    pageHead(page, r, {QStringLiteral("p,font { font-size:10pt;color:#000000;font-family:Arial}")},
             {QStringLiteral("</style></head>"), QStringLiteral("<body bgcolor=#ffffff>")},
             QStringLiteral("Allgemeine Geschäftsbedingungen"));
    mainStart(page, r);
    page.lines(body);
    pageEnd(page, r);
    page.close();
}

} // namespace

// Writes agb.htm. In the mode agbRechtSchreiben writes the whole page under the same name, so this
// function must return right after it. Otherwise the page shows how to ask for the terms, says
// that there are none, or forwards to the shop's own text file.
void agbSchreiben(SiteContext &ctx)
{
    const ProjectSettings &s = ctx.settings;
    const SiteRules &r = ctx.rules();
    if (r.heute) {
        agbRechtSchreiben(ctx);
        return;
    }
    PageFile page(ctx, QStringLiteral("agb.htm"));
    // The head ends here without a body tag, because each branch below opens the body itself, one
    // of them with an onload.
    pageHead(page, {QStringLiteral("p,font { font-size:10pt;color:#000000;font-family:Arial}")},
             {QStringLiteral("</style></head>")});
    // The three tests are independent, not an else chain, and rely on exactly one of them being
    // true: with none the page would have no body tag, with two it would have a second one.
    if (s.mailagb()) {
        const QString email = trimmed32(s.email);
        page.line(QStringLiteral("<body bgcolor=#ffffff>"));
        page.line(QStringLiteral("<p align=center><b>Unsere AGB'S</b></p>"));
        page.line(QStringLiteral("<p>Unsere AGB'S können Sie via E-Mail bei uns anfordern:</p>"));
        page.line(QStringLiteral("<p><a href=\"mailto:") + attributeValue(email) + QStringLiteral("\">") + email
                  + QStringLiteral("</a></p>"));
    }
    if (s.keineagb()) {
        page.line(QStringLiteral("<body bgcolor=#ffffff>"));
        page.line(QStringLiteral("<p align=center><b>Unsere AGB'S</b></p>"));
        page.line(QStringLiteral("<p>Es gelten keine gesonderten AGB'S</p>"));
    }
    if (s.eigeneagb()) {
        // The page sends the browser on to the text, so the text comes first.
        ctx.copy.copyOne(ctx.paths.dataFolder + QStringLiteral("agb.txt"), ctx.target);
        // The body stays empty, since the browser leaves for agb.txt as soon as the page has
        // loaded. The relative address works because copyOne put the text into ctx.target, beside
        // the page.
        page.line(QStringLiteral("<body bgcolor=#ffffff onload=\"location.href='agb.txt'\">"));
    }
    page.line(kEnd);
    page.close();
}

// Writes haupt.htm, the welcome page. The kind of site picks the heading and a default picture,
// and a logo then replaces the picture but not the heading. An auction also gets the password
// form, and in the mode the other kinds get the sentence about prices.
void hauptSchreiben(SiteContext &ctx)
{
    const ProjectSettings &s = ctx.settings;
    const SiteRules &r = ctx.rules();
    PageFile page(ctx, QStringLiteral("haupt.htm"));
    pageHead(page, r, {QStringLiteral("p,font,a { font-size:10pt;color:#000000;font-family:Arial}")}, {kBodyWhiteBlank},
             trimmed32(s.name).isEmpty() ? QStringLiteral("Startseite") : trimmed32(s.name));
    mainStart(page, r);
    QString heading;
    QString picture;
    switch (s.kind()) {
    case SiteKind::Auction:
        heading = QStringLiteral("Willkommen in unserer Online Auktion.");
        picture = QStringLiteral("auktion.gif");
        break;
    case SiteKind::Showroom:
        heading = QStringLiteral("Willkommen auf unseren Informationsseiten.");
        picture = QStringLiteral("show.gif");
        break;
    case SiteKind::Shop:
    // Shares the shop's branch, so heading and picture are set for an unexpected kind as well.
    default:
        heading = QStringLiteral("Willkommen in unserem OnlineShop.");
        picture = QStringLiteral("logo.gif");
        break;
    }
    // Has to follow the switch, which would otherwise overwrite it. finalCopySources trims the
    // name in the same way, so the page refers to the very file the copy job brings along.
    if (!s.logo.isEmpty())
        picture = trimmed32(s.logo);
    if (r.heute) {
        // The logo says who sells here; the kind's own picture only adorns.
        const QString alt = s.logo.isEmpty() ? QString() : trimmed32(s.name);
        page.line(QStringLiteral("<h1 class=\"willkommen\">") + heading + QStringLiteral("</h1>"));
        // src is written without quotes and alt with them, which is why the two calls of
        // attributeValue differ; adding quotes around src means changing its argument too.
        page.line(QStringLiteral("<center><img src=") + attributeValue(picture, Quotes::None)
                  + QStringLiteral(" alt=\"") + attributeValue(alt) + QStringLiteral("\"></center>"));
    } else {
        page.line(QStringLiteral("<p align=center><b>") + heading + QStringLiteral("</b></p>"));
        page.line(QStringLiteral("<center><img src=") + attributeValue(picture, Quotes::None)
                  + QStringLiteral("></center>"));
    }
    if (s.kind() == SiteKind::Auction) {
        page.line(QStringLiteral("<p>Um an der Auktion teilzunehmen, müssen Sie zuerst ein Passwort wählen.</p>"));
        page.line(QStringLiteral("<p>Dieses Passwort können Sie frei wählen und es gilt für alle "
                                 "Gebote die Sie dann tätigen."));
        page.line(QStringLiteral("<form><p>Ihr gewünschtes Passwort: <input type=\"text\" name=passwort>"));
        // The button calls passwort() in the parent document, so it works only while the page is
        // shown inside the frameset. The field is reached through document.forms[0], so this must
        // stay the first form on the page.
        page.line(
            QStringLiteral("<input type=\"button\" value=\"Passwort setzen\" "
                           "onclick=\"javascript:parent.passwort(document.forms[0].passwort.value)\"></p></form>"));
    }
    // Written whether or not the fields are filled in: the " *** " separators stand even between
    // empty values.
    page.line(QStringLiteral("<p align=center><font face=Arial size=-2>") + trimmed32(s.name) + QStringLiteral(" *** ")
              + trimmed32(s.strasse) + QStringLiteral(" *** ") + trimmed32(s.plz) + u' ' + trimmed32(s.ort)
              + QStringLiteral("</font></p>"));
    if (r.heute && s.kind() != SiteKind::Auction)
        page.line(QStringLiteral("<p align=center>") + allPricesSentence(r, true) + QStringLiteral("</p>"));
    pageEnd(page, r);
    page.close();
}

// Writes white.htm, which holds the HOME link or, without a homelink, nothing visible. It ends
// with its own closing tags instead of pageEnd, so it carries no legal links in the mode either.
void whiteSchreiben(SiteContext &ctx)
{
    const ProjectSettings &s = ctx.settings;
    PageFile page(ctx, QStringLiteral("white.htm"));
    pageHead(page, ctx.rules(), {QStringLiteral("p,font,a,td { font-size:10pt;color:#000000;font-family:Arial}")},
             {kBodyWhiteBlank}, QStringLiteral("Home"));
    if (!s.homelink.isEmpty()) {
        page.line(QStringLiteral("<table border=0>"));
        // target=_parent loads the home page in place of the surrounding frameset; without it the
        // page would open inside this small frame.
        page.line(QStringLiteral("<tr><td width=10></td><td><b><a href=\"") + attributeValue(trimmed32(s.homelink))
                  + QStringLiteral("\" target=_parent>HOME</a></b></td></tr>"));
        page.line(QStringLiteral("</table>"));
    }
    page.line(QStringLiteral("</body>"));
    page.line(QStringLiteral("</html>"));
    page.close();
}

namespace {

// The shop's help page in the mode, which says where the order goes.
void infoShopRecht(PageFile &page, bool webspace)
{
    // Only the step about ordering depends on webspace: with true the order goes straight to the
    // shop, with false the visitor has to send an e-mail. The steps quote button captions such as
    // "Ablegen" word for word, so renaming a button means changing the text here. suche.html and
    // download.htm, linked below, come with the final copy.
    page.lines({
        QStringLiteral("<h1>So kaufen Sie bei uns ein</h1>"),
        QStringLiteral("<ul>"),
        QStringLiteral("<li>Links sehen Sie unsere Warengruppen. Ein Klick auf eine Gruppe zeigt ihre Artikel im "
                       "Hauptfenster.</li>"),
        QStringLiteral("<li>Mit <b>\"Ansicht öffnen\"</b> sehen Sie ein Bild und die Beschreibung des "
                       "Artikels.</li>"),
        QStringLiteral("<li>Tragen Sie die gewünschte Anzahl ein und klicken Sie auf <b>\"Ablegen\"</b>. Ohne "
                       "Angabe legen Sie ein Stück in den Warenkorb.</li>"),
        QStringLiteral("<li>Oben unter <b>Warenkorb</b> sehen Sie, was Sie abgelegt haben. Dort können Sie die "
                       "Anzahl ändern oder Artikel entfernen.</li>"),
        QStringLiteral("<li>Mit dem Knopf für Ihr Land gelangen Sie zum Bestellformular. Geben Sie Ihre Anschrift "
                       "an und wählen Sie, wie Sie bezahlen möchten.</li>"),
        webspace ? QStringLiteral("<li>Mit dem Klick auf <b>\"Zahlungspflichtig bestellen\"</b> geht Ihre "
                                  "Bestellung direkt an uns; den Eingang bestätigen wir Ihnen per E-Mail.</li>")
                 : QStringLiteral("<li>Nach dem Klick auf <b>\"Zahlungspflichtig bestellen\"</b> sehen Sie den "
                                  "Bestelltext; hat Ihr Gerät ein E-Mail-Programm, öffnet er sich dort als E-Mail "
                                  "an uns. Erst wenn Sie ihn absenden, erreicht uns Ihre Bestellung.</li>"),
        QStringLiteral("<li>Unter <a href=\"suche.html\">Suche</a> finden Sie Artikel nach einem Teil ihres "
                       "Namens oder ihrer Nummer.</li>"),
        QStringLiteral("<li>Unsere Preisliste können Sie unter <a href=\"download.htm\">Download</a> als "
                       "Excel-Datei laden.</li>"),
        QStringLiteral("</ul>"),
        QStringLiteral("<p>Der Warenkorb bleibt erhalten, solange Sie in unserem Shop blättern. Viel Spaß beim "
                       "Einkaufen!</p>"),
    });
}

} // namespace

// Writes info.htm, the help page, with a text for each kind of site. A shop outside the mode does
// not come here: finalCopySources then takes info.htm from the template folder. That condition and
// the one in pagesSchreiben must stay opposites, or the page would be missing or be produced
// twice.
void infoSchreiben(SiteContext &ctx)
{
    const SiteRules &r = ctx.rules();
    PageFile page(ctx, QStringLiteral("info.htm"));
    pageHead(page, r, {QStringLiteral("a,p,font,td,ul { font-size:10pt;color:#000000;font-family:Arial}")},
             {QStringLiteral("</style></head>")}, QStringLiteral("Info"));
    page.line(QStringLiteral("<body bgcolor=#ffffff>"));
    // Follows the body tag, which this page writes itself because its head text ends at </head>.
    mainStart(page, r);
    if (ctx.settings.kind() == SiteKind::Shop) {
        infoShopRecht(page, r.webspace);
    } else if (ctx.settings.kind() == SiteKind::Auction) {
        // One fixed list for both variants; with r.heute set, just the two steps about placing and
        // sending the bid are worded differently, the first of them calling the bid binding.
        page.lines({
            QStringLiteral("<p align=\"center\"><b>Auktion Hilfe</b></p>"),
            QStringLiteral("<ul>"),
            QStringLiteral("<li>Wählen Sie zuerst auf der Hauptseite ein persönliches Passwort.</li>"),
            QStringLiteral("<li>Dieses Passwort gilt dann für alle Gebote, die dann getätigt werden</li>"),
            QStringLiteral("<li>Links sehen Sie unsere Objektgruppen.</li>"),
            QStringLiteral("<li>Wählen Sie die von Ihnen gewünschte Gruppe aus.</li>"),
            QStringLiteral("<li>Nun sehen Sie alle Artikel, die zu der gewählten Gruppe gehören im "
                           "Hauptfenster.</li>"),
            QStringLiteral("<li>Möchten Sie mehr Informationen zu einem Artikel, so wählen Sie "
                           "<b>\"Ansicht öffnen\"</b>!</li>"),
            QStringLiteral("<li>Wenn Sie bieten möchten, geben Sie zuerst ein Gebot ein. </li>"),
            r.heute ? QStringLiteral("<li>Drücken Sie dann auf \"Verbindlich bieten\". Ihr Gebot ist "
                                     "verbindlich.</li>")
                    : QStringLiteral("<li>Drücken Sie dann auf \"Bieten\".</li>"),
            r.heute ? QStringLiteral("<li>Ihr E-Mail-Programm öffnet das Gebot als E-Mail an uns; senden Sie sie "
                                     "ab. Wir aktualisieren dann die Objektseite.</li>")
                    : QStringLiteral("<li>Nun wird Ihr Gebot via E-Mail an uns gesendet, und die Objektseite "
                                     "aktualisiert.</li>"),
            QStringLiteral("</ul>"),
            QStringLiteral("<p>Viel Spaß beim bieten!</p>"),
        });
    } else {
        // Takes every kind that is neither shop nor auction, so the page never lacks a text.
        page.lines({
            QStringLiteral("<p align=\"center\"><b>Showroom Hilfe</b></p>"),
            QStringLiteral("<ul>"),
            QStringLiteral("<li>Links sehen Sie unsere Objektgruppen.</li>"),
            QStringLiteral("<li>Wählen Sie die von Ihnen gewünschte Gruppe aus.</li>"),
            QStringLiteral("<li>Nun sehen Sie alle Objekte, die zu der gewählten Gruppe gehören im "
                           "Hauptfenster.</li>"),
            QStringLiteral("<li>Möchten Sie mehr Informationen zu einem Artikel, so wählen Sie "
                           "<b>\"Ansicht öffnen\"</b>!</li>"),
            QStringLiteral("<li>Wenn Sie mehr Informationen zu dem Objekt wünschen, drücken Sie "
                           "Info. </li>"),
            QStringLiteral("<li>Nun wird Ihre Anfrage via E-Mail an uns gesendet, und Sie erhalten "
                           "weiteres Infomaterial von uns.</li>"),
            QStringLiteral("</ul>"),
            QStringLiteral("<p>Viel Spaß auf unseren Seiten!</p>"),
        });
    }
    pageEnd(page, r);
    page.close();
}

// Writes oben.htm, the top bar, for an auction or a showroom outside the mode. A shop gets the
// template's file through finalCopySources, and in the mode obenRechtSchreiben takes over, so just
// one of the three supplies the bar in a run.
void obenSchreiben(SiteContext &ctx)
{
    const bool showroom = ctx.settings.kind() == SiteKind::Showroom;
    // Makes one table cell whose link opens in the frame "artikelframe", so the bar itself stays
    // in place. QLatin1String reads each byte as one character, so href and label must be plain
    // ASCII here: an umlaut from a UTF-8 source would come out as two characters.
    const auto link = [](const char *href, const char *label) {
        return QStringLiteral("<td width=80><a href=\"%1\" target=\"artikelframe\">%2</a></td>")
            .arg(QLatin1String(href), QLatin1String(label));
    };
    PageFile page(ctx, QStringLiteral("oben.htm"));
    pageHead(page, {QStringLiteral("a,p,font,td { font-size:10pt;color:#FFFFFF;font-family:Arial}")},
             {QStringLiteral("</style></head><body background=\"top.gif\">")});
    page.line(QStringLiteral("<table border=0 width=100%><tr>"));
    page.line(QStringLiteral("<td width=40>&nbsp;</td>"));
    // Both variants lead to haupt.htm; only the label follows the kind.
    page.line(showroom ? link("haupt.htm", "Showroom") : link("haupt.htm", "Auktion"));
    page.line(link("info.htm", "Info"));
    page.line(link("suche.html", "Suche"));
    page.line(link("agb.htm", "AGB'S"));
    page.line(link("download.htm", "Download"));
    // The auction's bar has no link to versand.htm, although versandSchreiben writes that page for
    // it too.
    if (showroom)
        page.line(link("versand.htm", "Versand"));
    // This last cell also closes the row, so a further link has to be added above it.
    page.line(link("kontakt.htm", "Kontakt") + QStringLiteral("</tr>"));
    page.line(QStringLiteral("</table>"));
    // Ends with kEnd directly instead of pageEnd, as this bar is not used in the mode and has no
    // legal links to add.
    page.line(kEnd);
    page.close();
}

} // namespace venalto
