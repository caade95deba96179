/*
 * Writes the cart page and the two order forms as static HTML, each put together from template
 * texts and lines that depend on the project settings. When the heute rule is on, both writers
 * hand over to their Recht counterparts and write nothing themselves. Otherwise each opens a
 * PageFile, copies template lines into it, adds the generated lines and closes it last. The
 * templates and the generated lines share one HTML structure: a tag opened in one may be closed in
 * the other, so the order of the writes matters.
 */
#include "sitegen/Cart.h"

#include "platform/Codec.h"
#include "platform/Error.h"
#include "sitegen/Encode.h"
#include "sitegen/RechtBestellung.h"

#include <QFile>

namespace venalto {

namespace {

// The lines of a template text as splitLines() cuts them, each trimmed.
QStringList readTemplate(const SiteContext &ctx, const QString &file)
{
    // Folder and name are joined as they stand, so templateFolder must end with its separator.
    const QString path = ctx.paths.templateFolder + file;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("Die Vorlage \"%1\" kann nicht gelesen werden: %2").arg(path, f.errorString()));
    const QByteArray bytes = f.readAll();
    // readAll() returns whatever it got and reports no failure itself; without this check a
    // template cut short by a read error would pass as complete.
    if (f.error() != QFileDevice::NoError)
        throw Error(QStringLiteral("Die Vorlage \"%1\" kann nicht gelesen werden: %2").arg(path, f.errorString()));
    QStringList lines = splitLines(codec::fromCp1252(bytes));
    for (QString &l : lines)
        l = trimmed32(l);
    return lines;
}

// Picks one of three file names by country. Germany is also the fallback for a value outside the
// three, so the result is never empty.
QString country(const ProjectSettings &s, const char *germany, const char *austria, const char *switzerland)
{
    switch (s.country()) {
    case ShopCountry::Austria: return QString::fromLatin1(austria);
    case ShopCountry::Switzerland: return QString::fromLatin1(switzerland);
    default: return QString::fromLatin1(germany);
    }
}

QString cartTemplate(const ProjectSettings &s)
{
    return country(s, "warenkorb.txt", "atswarenkorb.txt", "sfrwarenkorb.txt");
}

// The second template text of an order form.
QString formTemplate(const ProjectSettings &s, bool ausland)
{
    // The side picks the row and the country the name within it: ausland with Switzerland gives
    // "sfrb2a.txt", domestic with Austria "atsb2d.txt".
    return ausland ? country(s, "b2a.txt", "atsb2a.txt", "sfrb2a.txt")
                   : country(s, "b2d.txt", "atsb2d.txt", "sfrb2d.txt");
}

const QString kFormKopf = QStringLiteral("b1.txt");

// One payment choice as a table row. All rows share the name "Zahlungswunsch", so the browser lets
// the visitor pick just one. Value and label go in unescaped and must be ready HTML.
QString radio(const QString &value, const QString &label, bool checked = false)
{
    return QStringLiteral("<tr><td><input type=\"radio\" name=\"Zahlungswunsch\" value=\"%1\"%2>%3</td></tr>")
        .arg(value, checked ? QStringLiteral(" checked") : QString(), label);
}

const QString kRule = QStringLiteral("<tr><td><hr></td><td><hr></td></tr>");

// domesticOrderButton() names Germany for an unknown country, so the cart asks here first and
// leaves the button out instead.
bool offered(ShopCountry c)
{
    return c == ShopCountry::Germany || c == ShopCountry::Austria || c == ShopCountry::Switzerland;
}

} // namespace

// Returns a bare table cell; the caller must have a row open.
QString domesticOrderButton(ShopCountry country)
{
    const QString where = country == ShopCountry::Austria       ? QStringLiteral("innerhalb Österreich")
                          : country == ShopCountry::Switzerland ? QStringLiteral("innerhalb der Schweiz")
                                                                : QStringLiteral("innerhalb Deutschland");
    return QStringLiteral("<td width=300><input type=button value=\"Bestellen %1\" "
                          "onclick=\"location.href='warenkorbd.htm'\"></td>")
        .arg(where);
}

QString abroadOrderButton()
{
    return QStringLiteral("<td width=300><input type=button value=\"Bestellen aus dem Ausland\" "
                          "onclick=\"location.href='warenkorba.htm'\"></td>");
}

void insertTemplate(const SiteContext &ctx, const QString &file, PageFile &page)
{
    page.lines(readTemplate(ctx, file));
}

// Must name the same files the writers below read, so both use the same helpers. With d and a set
// in Germany the list is warenkorb.txt, b1.txt, b2d.txt, b2a.txt; b1.txt stands once although both
// forms begin with it.
QStringList cartTemplates(const ProjectSettings &s)
{
    QStringList files{cartTemplate(s)};
    if (s.d || s.a)
        files << kFormKopf;
    if (s.d)
        files << formTemplate(s, false);
    if (s.a)
        files << formTemplate(s, true);
    return files;
}

void warenkorbSchreiben(SiteContext &ctx)
{
    if (ctx.rules().heute) {
        warenkorbRechtSchreiben(ctx);
        return;
    }
    const ProjectSettings &s = ctx.settings;
    // Read before the page is opened, so an unreadable template throws before warenkorb.htm is
    // begun.
    const QStringList templateLines = readTemplate(ctx, cartTemplate(s));
    PageFile page(ctx, QStringLiteral("warenkorb.htm"));
    page.lines(templateLines);
    if (s.d && offered(s.country()))
        page.line(domesticOrderButton(s.country()));
    if (s.a)
        page.line(abroadOrderButton());
    // Closes the row, table and form that the cart template has to leave open; the buttons above
    // are cells of that row.
    page.line(QStringLiteral("</tr></table></form></body></html>"));
    page.close();
}

void bestellformSchreiben(SiteContext &ctx, bool ausland)
{
    if (ctx.rules().heute) {
        bestellformRechtSchreiben(ctx, ausland);
        return;
    }
    const ProjectSettings &s = ctx.settings;
    const QStringList b1 = readTemplate(ctx, kFormKopf);
    PageFile page(ctx, ausland ? QStringLiteral("bestellunga.htm") : QStringLiteral("bestellung.htm"));
    page.lines(b1);
    // The sentence with the 7 days appears only on the domestic form; the form for abroad ignores
    // siebentage.
    page.line(!ausland && s.siebentage ? QStringLiteral("<p>Hiermit bestelle ich mit 7 Tagen Rücktrittsrecht:</p>")
                                       : QStringLiteral("<p>Hiermit bestelle ich:</p>"));
    page.line(QStringLiteral("<table border=0>"));
    // The order travels as plain text through the visitor's mail program, so the field names below
    // are what the shop reads in the mail. The address is trimmed and escaped because it stands
    // inside a quoted attribute.
    page.line(QStringLiteral("<form action=\"mailto:%1\" enctype=\"text/plain\" method=\"POST\" "
                             "onSubmit=\"var timerID = setTimeout('weiter()',2000)\">")
                  .arg(attributeValue(trimmed32(s.email))));
    // Must come after the form tag and before the payment options, which are bare rows and need a
    // table still open when this template ends.
    insertTemplate(ctx, formTemplate(s, ausland), page);

    // The tests below are independent of each other: each payment kind set for this side adds its
    // rows, and with none set no choice appears.
    const Shipping side = shipping(s, ausland ? ShippingSide::Abroad : ShippingSide::Domestic);
    // Checked in advance only on the form for abroad; the domestic form starts without a choice.
    if (side.nn)
        page.line(radio(QStringLiteral("Nachnahme"), QStringLiteral("Nachnahme"), ausland));
    if (side.vk)
        page.line(radio(QStringLiteral("Vorauskasse"), QStringLiteral("Vorauskasse")));
    if (side.bl)
        page.line(radio(QStringLiteral("Bar bei Lieferung"), QStringLiteral("Bar bei Lieferung")));
    // The mail carries the short value; the remark about the paper form is only for the visitor to
    // read.
    if (side.bab)
        page.line(radio(QStringLiteral("Bankabbuchung"), QStringLiteral("Bankabbuchung (Formular wird zugesendet)")));
    // The text fields are not tied to the radio button: the browser sends them, even empty,
    // whichever payment is chosen.
    if (side.be) {
        page.line(kRule);
        page.line(radio(QStringLiteral("Bankeinzug"), QStringLiteral("Bankeinzug")));
        page.line(QStringLiteral(
            "<tr><td>Kreditinstitut:</td><td><input type=text name=\"Kreditinstitut\" size=25></td></tr>"));
        page.line(
            QStringLiteral("<tr><td>Kontonummer:</td><td><input type=text name=\"Kontonummer\" size=25></td></tr>"));
        page.line(QStringLiteral("<tr><td>BLZ:</td><td><input type=text name=\"BLZ\" size=25></td></tr>"));
        page.line(
            QStringLiteral("<tr><td>Kontoinhaber:</td><td><input type=text name=\"Kontoinhaber\" size=25></td></tr>"));
    }
    if (side.kk) {
        page.line(kRule);
        page.line(radio(QStringLiteral("Kreditkarte"), QStringLiteral("Kreditkarte")));
        page.line(QStringLiteral("<tr><td>Kartentyp:</td><td><input type=text name=\"Kartentyp\" size=25></td></tr>"));
        page.line(
            QStringLiteral("<tr><td>Kartennummer:</td><td><input type=text name=\"Kartennumer\" size=25></td></tr>"));
        page.line(QStringLiteral(
            "<tr><td>Karteninhaber:</td><td><input type=text name=\"Karteninhaber\" size=25></td></tr>"));
        page.line(
            QStringLiteral("<tr><td>Ablaufdatum::</td><td><input type=text name=\"Ablaufdatum\" size=25></td></tr>"));
    }
    if (side.re) {
        page.line(kRule);
        // Written out instead of using radio(), which would close the row; here a second cell
        // follows. The shared name keeps it in the same group of choices.
        page.line(
            QStringLiteral("<tr><td><input type=\"radio\" name=\"Zahlungswunsch\" value=\"Rechnung\">Rechnung</td>"));
        // Written even when redarf is empty, because this line also closes the row.
        page.line(QStringLiteral("<td>%1</td></tr>").arg(trimmed32(side.redarf)));
        page.line(QStringLiteral("<tr><td>Firmenname:</td><td><input type=text name=\"Firma\" size=25></td></tr>"));
    }

    // Ends the payment table even when no payment kind was written; the form stays open for the
    // submit button.
    page.line(QStringLiteral("<tr><td><hr></td><td><hr></td></tr></table>"));
    page.line(QStringLiteral("<p>Ihre <a href=\"agb.htm\">AGB'S</a> und <a href=\"versand.htm\">Versandmodalitäten</a> "
                             "sind bekannt und werden hiermit akzeptiert !</p>"));
    page.line(QStringLiteral("<p>Desweiteren akzeptiere ich, daß meine Daten zum Zwecke der Übersendung weiterer "
                             "Informationen und der"));
    page.line(QStringLiteral("ordnungsgemäßen Abwicklung meines Auftrages gespeichert werden.</p>"));
    page.line(QStringLiteral("<input type=\"submit\" value=\" Bestellung absenden \">"));
    page.line(QStringLiteral("</form></body></html>"));
    page.close();
}

} // namespace venalto
