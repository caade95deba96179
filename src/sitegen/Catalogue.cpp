#include "sitegen/Catalogue.h"

#include "platform/Codec.h"
#include "platform/Error.h"
#include "sitegen/Encode.h"
#include "sitegen/FinalCopy.h"
#include "sitegen/PageFile.h"
#include "sitegen/PageInputs.h"
#include "sitegen/PriceList.h"
#include "sitegen/RunRecord.h"
#include "sitegen/SearchEngines.h"
#include "sitegen/WebPictures.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QStringBuilder>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

namespace venalto {

namespace {

constexpr int kFirstScreenRows = 3;

// The text as held, blanks included. Tests for an empty field use this form, so a field of blanks
// only counts as filled even though it trims to nothing.
QString text(const ArticleTable &t, const QString &name)
{
    return t.fieldText(name);
}

// The record fields an article's pages may show.
const QString *const kPageFields[] = {&field::GRUPPE,  &field::NAME,  &field::NUMMER, &field::PREIS,
                                      &field::BILD,    &field::NOTES, &field::BEGINN, &field::ENDE,
                                      &field::AKTUELL, &field::VON,   &field::Z1,     &field::Z2,
                                      &field::Z3,      &field::Z4,    &field::Z5,     &field::Z6};

// Those fields of the current record, each read once: the memo costs a
// read every time it is asked for.
struct RecordTexts {
    std::array<QString, std::size(kPageFields)> values;

    // Only an auction's pages show its dates and bids.
    RecordTexts(const ArticleTable &t, SiteKind kind)
    {
        for (size_t i = 0; i < values.size(); ++i)
            if (kind == SiteKind::Auction || !isAuctionField(*kPageFields[i]))
                values[i] = t.fieldText(*kPageFields[i]);
    }
    static bool isAuctionField(const QString &f)
    {
        return &f == &field::BEGINN || &f == &field::ENDE || &f == &field::AKTUELL || &f == &field::VON;
    }
    const QString &of(const QString &name) const
    {
        for (size_t i = 0; i < values.size(); ++i)
            if (kPageFields[i] == &name)
                return values[i];
        for (size_t i = 0; i < values.size(); ++i)
            if (*kPageFields[i] == name)
                return values[i];
        Q_ASSERT_X(false, "RecordTexts", "a field the pages do not show");
        static const QString none;
        return none;
    }
};

QString text(const RecordTexts &t, const QString &name)
{
    return t.of(name);
}

QString trimmedText(const RecordTexts &t, const QString &name)
{
    return trimmed32(t.of(name));
}

// A script string of "data.js": escaped so that it cannot end early, and
// characters the file's code page lacks written as \u escapes, not as "?".
QString js(const QString &value)
{
    QString escaped = jsString(value);
    if (codec::fitsCp1252(escaped))
        return escaped;
    QString out;
    out.reserve(escaped.size() + 16);
    for (QChar c : escaped) {
        if (codec::fitsCp1252(QString(c)))
            out += c;
        else
            out += QStringLiteral("\\u%1").arg(int(c.unicode()), 4, 16, QChar(u'0'));
    }
    return out;
}

// In a mailto: URL the characters that would end the subject or start a
// further header are percent-encoded; the rest stands as typed.
QString mailtoPart(const QString &value)
{
    // One pass over the input, so the percent signs it adds are not encoded again: "50% & mehr"
    // becomes "50%25 %26 mehr". Replacing "&" first and "%" afterwards would turn %26 into %2526.
    QString out;
    for (QChar c : value) {
        if (c == u'%')
            out += QLatin1String("%25");
        else if (c == u'&')
            out += QLatin1String("%26");
        else if (c == u'#')
            out += QLatin1String("%23");
        else
            out += c;
    }
    return out;
}

QString currency(ShopCountry country)
{
    switch (country) {
    case ShopCountry::Germany: return QStringLiteral("DEM");
    case ShopCountry::Austria: return QStringLiteral("ATS");
    case ShopCountry::Switzerland: return QStringLiteral("SFR");
    }
    // Reached only by a value outside the enumeration. groupPageEnd takes the empty text as a sign
    // to leave out its price sentence.
    return QString();
}

// The auction and the showroom list objects where the shop lists products.
bool listsObjects(SiteKind kind)
{
    return kind == SiteKind::Auction || kind == SiteKind::Showroom;
}

void restoreRecord(ArticleTable &t, int number)
{
    // Zero or less means that there was no numbered record to return to; the table then stays
    // where the walk left it.
    if (number > 0)
        t.goToRecordNumber(number);
}

// --- group page -------------------------------------------------------

// In the mode: head lines for search engines and the parts of a whole shop
// page, for a page opened on its own.
struct ShopPage {
    QStringList head, top;
};

void groupPageHead(PageFile &page, const QString &gruppe, SiteKind kind, const SiteRules &r, const ShopPage &shop)
{
    const QStringList style = {QStringLiteral("p,font {font-size:10pt;color:#000000;font-family:Arial}"),
                               QStringLiteral("td,a     {font-size:10pt;color:#000000;font-family:Arial}")};
    if (r.heute) {
        pageHead(page, r, style, {QStringLiteral("</style>")});
        page.lines(shop.head);
        page.line(QStringLiteral("</head><body bgcolor=#ffffff >"));
        page.lines(shop.top);
    } else {
        pageHead(page, r, style, {QStringLiteral("</style></head><body bgcolor=#ffffff >")});
    }
    mainStart(page, r);
    page.line(r.heute ? QStringLiteral("<h1 class=\"gruppe\">%1</h1>").arg(gruppe)
                      : QStringLiteral("<p align=center><b>%1</b></p>").arg(gruppe));
    page.line(QStringLiteral("<table border=0><tr>"));
    if (kind == SiteKind::Shop) {
        page.line(QStringLiteral("<td width=50 align=\"Center\">Anzahl</td>"));
        page.line(QStringLiteral("<td width=250 align=center>Artikel</td>"));
        page.line(r.heute ? QStringLiteral("<td width=75 align=center>Preis (%1)</td>").arg(r.currency)
                          : QStringLiteral("<td width=75 align=center>Preis</td>"));
        page.line(QStringLiteral("<td width=150 align=center>Info</td>"));
        page.line(QStringLiteral("<td width=100 align=center >Warenkorb</td></tr>"));
    }
    if (listsObjects(kind))
        page.line(QStringLiteral("<td width=300 align=center>Objekt</td>"));
    if (kind == SiteKind::Auction)
        page.line(r.heute ? QStringLiteral("<td width=75 align=center>Ansatz (%1)</td>").arg(r.currency)
                          : QStringLiteral("<td width=75 align=center>Ansatz</td>"));
    if (kind == SiteKind::Showroom)
        page.line(r.heute ? QStringLiteral("<td width=75 align=center>Preis (%1)</td>").arg(r.currency)
                          : QStringLiteral("<td width=75 align=center>Preis</td>"));
    if (listsObjects(kind)) {
        page.line(QStringLiteral("<td width=150 align=center>Info</td>"));
        page.line(QStringLiteral("</tr>"));
    }
}

struct Article {
    QString name, nummer, preisText; // trimmed, trimmed, formatted with its blanks
    double preis = 0;
    bool nameEmpty = true, nummerEmpty = true;
    // The mode: the price as a visitor reads it and the base price, from the
    // pair named "Grundpreis"; empty with the mode off.
    QString display, basePrice;
    ListedArticle listed; // the mode: as search engines see it
    QString thumbnail;    // the mode: the picture in the group list, empty for none
    QString merkmale;     // the mode: its name/value pairs or first line, joined by ", "
};

// The name of a pair that holds the base price (PAngV); it stands beside the
// price instead of among the pairs.
bool isBasePrice(const QString &label)
{
    // Blanks at the ends and letter case do not matter: " grundpreis " is a base price, while
    // "Grundpreis:" with a colon remains an ordinary pair.
    return trimmed32(label).compare(QLatin1String("Grundpreis"), Qt::CaseInsensitive) == 0;
}

// The price cell's text in the mode: price, and the base price below it.
QString priceCell(const Article &a)
{
    if (a.basePrice.isEmpty())
        return a.display;
    return a.display + QStringLiteral("<br><small>Grundpreis: ") + a.basePrice + QStringLiteral("</small>");
}

void groupPageRow(PageFile &page, const Article &a, SiteKind kind, int n, int m, const SiteRules &r)
{
    const QString info = infoPageName(n, m);
    page.line(QStringLiteral("<tr bgcolor=#c0c0c0><form>"));
    if (kind == SiteKind::Shop) {
        const int k = m - 1;
        page.line(r.heute ? QString(u"<td width=50 align=\"Center\"><input type=text size=3 name=anzahl aria-label=\""
                                    % attributeValue(QStringLiteral("Anzahl ") + a.name) % u"\"></td>")
                          : QStringLiteral("<td width=50 align=\"Center\"><input type=text size=3 name=anzahl></td>"));
        page.line(a.nameEmpty && a.thumbnail.isEmpty() ? QStringLiteral("<td width=250>&nbsp;</td>")
                                                       : QString(u"<td width=250>" % a.thumbnail % a.name % u"</td>"));
        page.line(u"<input type=hidden name=titel value=\"" % attributeValue(a.name) % u"\">");
        page.line(u"<input type=hidden name=preis value=" % attributeValue(trimmed32(a.preisText), Quotes::None)
                  % u">");
        page.line(u"<input type=hidden name=nummer value=" % attributeValue(a.nummer, Quotes::None) % u">");
        page.line(r.heute ? QString(u"<td width=75 align=right class=\"preis\">" % priceCell(a) % u"</td>")
                          : QString(u"<td width=75 align=right>" % a.preisText % u"</td>"));
        page.line(u"<td width=125 align=center><a href=\"" % info % u"\">Ansicht öffnen</a></td>");
        const QString form = QString::number(k);
        page.line(u"<td width=100 align=center ><a href=\"javascript:parent.rein(document.forms[" % form
                  % u"].anzahl.value,document.forms[" % form % u"].preis.value,document.forms[" % form
                  % u"].titel.value,document.forms[" % form % u"].nummer.value)\">");
        page.line(QStringLiteral("Ablegen</a></td></tr></form>"));
        return;
    }
    if (listsObjects(kind)) {
        page.line(a.nameEmpty && a.thumbnail.isEmpty() ? QStringLiteral("<td width=300>&nbsp;</td>")
                                                       : QString(u"<td width=300>" % a.thumbnail % a.name % u"</td>"));
        page.line(r.heute ? QString(u"<td width=75 align=right class=\"preis\">" % priceCell(a) % u"</td>")
                          : QString(u"<td width=75 align=right>" % a.preisText % u"</td>"));
        page.line(u"<td width=125 align=center><a href=\"" % info % u"\">Ansicht öffnen</a></td>");
        page.line(QStringLiteral("</tr></form>"));
        return;
    }
    page.line(QStringLiteral("</tr></form>"));
}

void groupPageEnd(PageFile &page, SiteKind kind, ShopCountry country, const SiteRules &r)
{
    page.line(QStringLiteral("</table>"));
    // This branch ends the page itself and returns, so the sentence with the old currency name
    // below is never added to it.
    if (r.heute) {
        page.line(QStringLiteral("<p>") + allPricesSentence(r, true) + QStringLiteral("</p>"));
        page.line(footer(r));
        page.line(QStringLiteral("</body></html>"));
        return;
    }
    const QString cur = currency(country);
    if (!cur.isEmpty()) {
        if (kind == SiteKind::Shop)
            page.line(QStringLiteral("<p>Alle Preise in %1 inkl. der gesetzlichen MwSt. "
                                     "Preisänderungen und Irrtümer vorbehalten.</p>")
                          .arg(cur));
        else if (listsObjects(kind))
            page.line(QStringLiteral("<p>Alle Preise in %1 inkl. der gesetzlichen MwSt.</p>").arg(cur));
    }
    page.line(QStringLiteral("</body></html>"));
}

// --- information page -----------------------------------------------------

const QStringList kBidScript = {
    QStringLiteral("<script>"),
    QStringLiteral("function check()"),
    QStringLiteral("{"),
    QStringLiteral("if (document.forms[0].Code.value==\"\")"),
    QStringLiteral("{"),
    QStringLiteral("alert(\"Sie müssen zuerst Ihre Codenummer eingeben!\")"),
    QStringLiteral("document.forms[0].Code.focus()"),
    QStringLiteral("return false"),
    QStringLiteral("}"),
    QStringLiteral("if (document.forms[0].Gebot.value==\"\")"),
    QStringLiteral("{"),
    QStringLiteral("alert(\"Sie müssen zuerst ein Gebot machen!\")"),
    QStringLiteral("document.forms[0].Gebot.focus()"),
    QStringLiteral("return false"),
    QStringLiteral("}"),
    QStringLiteral("alert(\"Ihre Eingaben waren korrekt, und Ihre Daten werden via E-Mail an uns gesendet.\")"),
    QStringLiteral("return true"),
    QStringLiteral("}"),
    QStringLiteral("</script>"),
};

// The price row of an article's page: in the mode the price as shown with
// its note and base price, else the old currency beside the euro.
void infoPrice(PageFile &page, const SiteContext &ctx, const Article &a)
{
    const SiteRules &r = ctx.rules();
    const ShopCountry country = ctx.settings.country();
    const QString preis = trimmed32(a.preisText);
    if (r.heute) {
        page.line(QStringLiteral("<td><b>%1</b><br><small>%2</small></td></tr>").arg(a.display, priceNoteHtml(r)));
        if (!a.basePrice.isEmpty()) {
            page.line(QStringLiteral("<tr><td>Grundpreis:</td>"));
            page.line(QStringLiteral("<td>%1</td></tr>").arg(a.basePrice));
        }
    } else if (country == ShopCountry::Germany || country == ShopCountry::Austria) {
        const double euro = *euroValue(a.preis, country);
        page.line(u"<td>" % preis % u' ' % currency(country) % u" / " % trimmed32(formatPrice(euro))
                  % u" EUR</td></tr>");
    } else if (country == ShopCountry::Switzerland) {
        page.line(u"<td>" % preis % u" SFR</td></tr>");
    }
}

// An auction object's dates, current bid and the form that mails a bid.
void infoBidForm(PageFile &page, const SiteContext &ctx, const RecordTexts &t, const Article &a)
{
    const SiteRules &r = ctx.rules();
    const QString email = trimmed32(ctx.settings.email);
    page.line(QStringLiteral("<tr><td>Auktionsbeginn:</td>"));
    page.line(QStringLiteral("<td>%1</td></tr>").arg(trimmedText(t, field::BEGINN)));
    page.line(QStringLiteral("<tr><td>Auktionsende:</td>"));
    page.line(QStringLiteral("<td>%1</td></tr>").arg(trimmedText(t, field::ENDE)));
    page.line(QStringLiteral("<tr><td>Aktuelles Gebot:</td>"));
    page.line(QStringLiteral("<td>%1</td></tr>").arg(trimmedText(t, field::AKTUELL)));
    page.line(QStringLiteral("<tr><td>Von:</td>"));
    page.line(QStringLiteral("<td>%1</td></tr>").arg(trimmedText(t, field::VON)));
    page.line(QStringLiteral("<form action=\"mailto:%1\" enctype=\"text/plain\" method=\"POST\" "
                             "onsubmit=\"return check()\">")
                  .arg(attributeValue(email)));
    page.line(QStringLiteral("<input type=hidden name=\"Hiermit biete ich: \" value=\"===>\">"));
    page.line(QStringLiteral("<tr><td>Ihr Gebot:</td>"));
    page.line(QStringLiteral("<td><input type=text name=\"Gebot\"></td></tr>"));
    page.line(QStringLiteral("<tr><td>Ihre Codenummer:</td>"));
    page.line(QStringLiteral("<td><input type=text name=\"Code\"></td></tr>"));
    page.line(QStringLiteral("<input type=hidden name=\"Objekt \" value=\" %1\">").arg(attributeValue(a.name)));
    page.line(QStringLiteral("<input type=hidden name=\"Nummer \" value=\" %1\">").arg(attributeValue(a.nummer)));
    page.line(QStringLiteral("<tr><td></td>"));
    page.line(r.heute ? QStringLiteral("<td><input type=submit value=\"Verbindlich bieten\"></td></tr></form>")
                      : QStringLiteral("<td><input type=submit value=\"Absenden\"></td></tr></form>"));
}

// The article's name/value pairs; in the mode the base price stands beside
// the price instead.
void infoPairs(PageFile &page, const RecordTexts &t, const SiteRules &r)
{
    const QString pairs[3][2] = {{field::Z1, field::Z4}, {field::Z2, field::Z5}, {field::Z3, field::Z6}};
    for (const auto &pair : pairs) {
        const QString label = text(t, pair[0]);
        if (label.isEmpty())
            continue;
        const QString value = text(t, pair[1]);
        if (value.isEmpty())
            continue;
        if (r.heute && isBasePrice(label))
            continue; // beside the price
        page.line(QStringLiteral("<tr><td>%1: </td>").arg(trimmed32(label)));
        page.line(QStringLiteral("<td>%1</td></tr>").arg(trimmed32(value)));
    }
}

// A picture an information page shows as it is comes into the target.
// copied: the pictures this run has already put there. The same few
// pictures serve thousands of articles; each is copied once per run.
void copyPicture(SiteContext &ctx, const QString &bild, const std::optional<DerivedPicture> *derived,
                 QSet<QString> &copied)
{
    if (bild.isEmpty() || (derived && *derived))
        return;
    const QString source = ctx.paths.dataFolder + trimmed32(bild);
    if (!copied.contains(source)) {
        ctx.copy.copyOne(source, ctx.target);
        copied.insert(source);
    }
}

// What an article's pages are made from besides what every page shares:
// every field of its record and, in the mode, the sizes its picture comes in.
QByteArray recordInputs(const RecordTexts &t, const QString &picture)
{
    PageInputs in;
    in.add(picture);
    for (const QString &v : t.values)
        in.add(v);
    return in.digest();
}

void infoPage(SiteContext &ctx, const RecordTexts &t, const Article &a, int n, int m, QSet<QString> &copied,
              const ShopPage &shop, WebPictures *pictures, const QByteArray &inputs)
{
    const SiteKind kind = ctx.settings.kind();
    const QString email = trimmed32(ctx.settings.email);
    const QString bild = text(t, field::BILD);
    const QString notes = text(t, field::NOTES);
    const bool auction = kind == SiteKind::Auction;
    const SiteRules &r = ctx.rules();

    PageFile page(ctx, infoPageName(n, m));
    page.setInputs(inputs);
    pageHead(page, r, {QStringLiteral("p,font,td,a,li { font-size:10pt;color:#000000;font-family:Arial}")},
             {QStringLiteral("</style>")});
    if (r.heute)
        page.lines(articleHead(ctx, a.listed) + shop.head);
    if (auction)
        page.lines(kBidScript);
    page.line(QStringLiteral("</head>"));
    page.line(QStringLiteral("<body bgcolor=#ffffff >"));
    page.lines(shop.top);
    mainStart(page, r);
    page.line(QStringLiteral("<p><b><a href=\"javascript:history.back()\">ZURÜCK</a></b></p>"));
    page.line(QStringLiteral("<table border=0>"));
    page.line(QStringLiteral("<tr>"));
    if (!bild.isEmpty()) {
        const QString file = trimmed32(bild);
        const std::optional<DerivedPicture> *derived = pictures ? &pictures->of(file) : nullptr;
        if (derived && *derived)
            page.line(u"<td valign=top>" % pictureElement(**derived, shortDescription(a.name, 1000), false) % u"</td>");
        else if (r.heute)
            page.line(u"<td valign=top><img src=\"" % attributeValue(file) % u"\" alt=\"" % attributeValue(a.name)
                      % u"\"></td>");
        else
            page.line(u"<td valign=top><img src=\"" % attributeValue(file) % u"\"></td>");
        copyPicture(ctx, bild, derived, copied);
    }
    page.line(QStringLiteral("<td valign=top><table border=0>"));
    if (kind == SiteKind::Shop)
        page.line(QStringLiteral("<tr><td>Produkt:</td>"));
    if (listsObjects(kind))
        page.line(QStringLiteral("<tr><td>Objekt:</td>"));
    page.line(r.heute ? QString(u"<td><h1 class=\"artikel\">" % a.name % u"</h1></td></tr>")
                      : QString(u"<td><b>" % a.name % u"</b></td></tr>"));
    if (!a.nummerEmpty) {
        page.line(QStringLiteral("<tr><td>Nummer:</td>"));
        page.line(u"<td>" % a.nummer % u"</td></tr>");
    }
    if (auction)
        page.line(QStringLiteral("<tr><td>Ansatz:</td>"));
    if (kind == SiteKind::Shop || kind == SiteKind::Showroom)
        page.line(QStringLiteral("<tr><td>Preis:</td>"));
    infoPrice(page, ctx, a);
    if (auction)
        infoBidForm(page, ctx, t, a);
    infoPairs(page, t, r);
    page.line(QStringLiteral("</table>"));
    if (!notes.isEmpty() && !bild.isEmpty()) {
        if (kind == SiteKind::Shop)
            page.line(
                QStringLiteral("<table border=0><tr><td><i>Artikelbeschreibung siehe unten.</i></td></tr></table>"));
        else if (listsObjects(kind))
            page.line(
                QStringLiteral("<table border=0><tr><td><i>Objektbeschreibung siehe unten.</i></td></tr></table>"));
    }
    if (r.heute && kind == SiteKind::Shop)
        page.lines(addToCartForm(a.name, trimmed32(a.preisText), a.nummer));
    page.line(QStringLiteral("</td></tr></table>"));
    page.line(QStringLiteral("<p><table border=0 cellpadding=0 cellspacing=0 align=center width=550><tr><td>"));
    for (const QString &l : splitLines(notes))
        page.line(trimmed32(l));
    page.line(QStringLiteral("</td></tr></table></p>"));
    if (kind == SiteKind::Showroom) {
        page.line(
            QStringLiteral("<form action=\"%1\" enctype=\"text/plain\" method=\"POST\">")
                .arg(attributeValue(QStringLiteral("mailto:%1?subject=Info für %2").arg(email, mailtoPart(a.name)))));
        page.line(QStringLiteral("<input type=\"hidden\" name=\"Name \" value=\" %1\">").arg(attributeValue(a.name)));
        page.line(
            QStringLiteral("<input type=\"hidden\" name=\"Nummer \" value=\" %1\">").arg(attributeValue(a.nummer)));
        page.line(QStringLiteral("<p><input type=submit value=\" INFO \"> ...weitere INFO's anfordern.</p></form>"));
    }
    if (r.heute)
        page.line(footer(r));
    page.line(QStringLiteral("</body></html>"));
    page.close();
}

// The cents the cart reads from the price its group page hands it.
qint64 cartCents(const QString &preisText)
{
    QString digits = trimmed32(preisText);
    digits.remove(u'.');
    return digits.toLongLong();
}

Article articleOf(const SiteContext &ctx, const RecordTexts &t)
{
    Article a;
    const QString name = text(t, field::NAME), nummer = text(t, field::NUMMER);
    a.name = trimmed32(name);
    a.nummer = trimmed32(nummer);
    a.nameEmpty = name.isEmpty();
    a.nummerEmpty = nummer.isEmpty();
    a.preis = readPrice(preisText(text(t, field::PREIS)), ctx.locale);
    a.preisText = formatPrice(a.preis);
    if (ctx.rules().heute) {
        a.display = priceDisplay(a.preis, ctx.rules());
        const QString pairs[3][2] = {{field::Z1, field::Z4}, {field::Z2, field::Z5}, {field::Z3, field::Z6}};
        QStringList merkmale;
        ListedArticle &l = a.listed;
        l.name = a.name;
        l.nummer = a.nummer;
        l.cents = priceCents(a.preis);
        l.description = shortDescription(text(t, field::NOTES));
        l.image = trimmed32(text(t, field::BILD));
        l.availability = availabilityOf(ctx.settings.verfuegbarkeit);
        if (l.availability.isEmpty())
            l.availability = QStringLiteral("InStock");
        for (const auto &pair : pairs) {
            const QString label = text(t, pair[0]), value = text(t, pair[1]);
            if (label.isEmpty() || value.isEmpty())
                continue;
            takePair(l, label, value);
            if (isBasePrice(label) && a.basePrice.isEmpty())
                a.basePrice = trimmed32(value);
            else if (!isBasePrice(label))
                merkmale << trimmed32(label) + QStringLiteral(": ") + trimmed32(value);
        }
        static const QRegularExpression kTag(QStringLiteral("<[^>]*>"));
        // Without name/value pairs the description's first line names the
        // essential features beside the article in summary and confirmation.
        if (merkmale.isEmpty())
            for (const QString &line : splitLines(text(t, field::NOTES)))
                if (const QString plain = QString(line).remove(kTag).simplified(); !plain.isEmpty()) {
                    merkmale << plain;
                    break;
                }
        a.merkmale = merkmale.join(QStringLiteral(", "));
    }
    return a;
}

// In the mode: what the order pages and the handler learn of an article the
// catalogue lists.
void noteForOrders(SiteContext &ctx, const Article &a)
{
    if (!a.merkmale.isEmpty())
        ctx.merkmale.insert(a.nummer + u'\n' + a.name, a.merkmale);
    if (ctx.settings.kind() == SiteKind::Shop)
        ctx.cartArticles.append({a.nummer, a.name, a.merkmale, cartCents(a.preisText)});
}

} // namespace

QString infoPageName(int gruppe, int position)
{
    // The letter between the numbers keeps them apart: group 1, position 12 gives "1i12info.htm"
    // and group 11, position 2 gives "11i2info.htm".
    return QString::number(gruppe) % u'i' % QString::number(position) % u"info.htm";
}

// --- the steps ------------------------------------------------------------

namespace {

// Why a picture cannot be copied into the site; empty when it can, or when
// it is missing (then it is named with the missing files).
QString pictureError(DataFileKind art)
{
    switch (art) {
    case DataFileKind::RegularFile:
    case DataFileKind::Missing: return {};
    case DataFileKind::Folder: // would be copied whole
        return QStringLiteral("ist kein Dateiname im Datenordner");
    case DataFileKind::OutsideDataFolder: return QStringLiteral("verweist auf eine Datei außerhalb des Datenordners");
    case DataFileKind::SpecialFile: return QStringLiteral("ist keine gewöhnliche Datei");
    }
    // The switch has no default, so a compiler can warn when a new kind is added; until it gets a
    // case, such a kind would count as no error.
    return {};
}

} // namespace

void checkArticles(SiteContext &ctx, const QStringList &missingFiles)
{
    ArticleTable &t = ctx.table;
    // A record being inserted has no number yet: the first move posts it
    // when it was changed, at the end of the file, and it is current again
    // afterwards.
    const bool inserting = t.state() == ArticleTable::State::Inserting;
    const int stored = inserting ? t.recordCount() : 0;
    int current = t.recordNumber();
    int walked = 0, highest = 0;
    QStringList offenders;
    PriceListCheck priceList(ctx);
    // The same few pictures serve thousands of articles: each is looked at
    // once; a missing one is named once, with the first article naming it.
    // Only articles the catalogue lists have their picture copied: those
    // of a group, and those without one when a group of blanks only
    // gathers them.
    struct Picture {
        QString error;
        bool isMissing = false;
        std::array<QString, 2> firstArticle;
        int articles[2] = {0, 0}; // in a group, without one
    };
    QHash<QString, Picture> pictures;
    QStringList missingPictures;
    bool blankGroup = false;
    for (t.first(); !t.atEnd(); t.next()) {
        ++walked;
        highest = std::max(highest, t.recordNumber());
        const QString name = text(t, field::NAME), nummer = text(t, field::NUMMER);
        // Made only for a message: most articles never need it.
        const auto who = [&] {
            return QStringLiteral("\"%1\" (Nummer \"%2\")").arg(trimmed32(name), trimmed32(nummer));
        };
        const QString preis = text(t, field::PREIS);
        const auto amount = isReadablePrice(preisText(preis), ctx.locale);
        if (!amount)
            offenders << QStringLiteral("%1: Preis \"%2\" ist keine Zahl (z.B. 120,99)").arg(who(), preis);
        const QString gruppe = text(t, field::GRUPPE);
        priceList.addArticle(who, gruppe, name, nummer, amount ? trimmed32(formatPrice(*amount)) : QString());
        const bool ungrouped = trimmed32(gruppe).isEmpty();
        if (ungrouped && !gruppe.isEmpty())
            blankGroup = true;
        const QString bild = text(t, field::BILD);
        if (bild.isEmpty())
            continue;
        const QString file = trimmed32(bild);
        if (!isPlainFileName(file)) {
            offenders << QStringLiteral("%1: Bild \"%2\" ist kein Dateiname im Datenordner").arg(who(), bild);
            continue;
        }
        const QString path = ctx.paths.dataFolder + file;
        auto it = pictures.find(path);
        if (it == pictures.end()) {
            Picture b;
            const DataFileKind art = dataFileKind(ctx.paths.dataFolder, file);
            b.error = pictureError(art);
            b.isMissing = art == DataFileKind::Missing || (art == DataFileKind::RegularFile && !isReadableFile(path));
            if (b.isMissing)
                missingPictures << path;
            it = pictures.insert(path, b);
        }
        if (!it->error.isEmpty()) {
            offenders << QStringLiteral("%1: Bild \"%2\" %3").arg(who(), bild, it->error);
        } else if (it->isMissing) {
            if (it->articles[ungrouped]++ == 0)
                it->firstArticle[ungrouped] = who();
        }
    }
    if (inserting && walked > stored)
        current = highest;
    restoreRecord(t, current);
    offenders += priceList.articleError();

    QStringList missing;
    for (const QString &path : missingFiles)
        missing << QDir::toNativeSeparators(path);
    for (const QString &path : std::as_const(missingPictures)) {
        const Picture &b = pictures[path];
        const int articleCount = b.articles[0] + (blankGroup ? b.articles[1] : 0);
        if (articleCount == 0)
            continue;
        const QString &firstArticle = b.articles[0] > 0 ? b.firstArticle[0] : b.firstArticle[1];
        missing << (articleCount == 1
                        ? QStringLiteral("%1 (Bild von %2)").arg(QDir::toNativeSeparators(path), firstArticle)
                        : QStringLiteral("%1 (Bild von %2 und %3 weiteren Artikeln)")
                              .arg(QDir::toNativeSeparators(path), firstArticle)
                              .arg(articleCount - 1));
    }
    if (offenders.isEmpty() && missing.isEmpty()) {
        if (const auto title = priceList.titleError())
            throw Error(*title);
        return;
    }
    QString message = QStringLiteral("Die Seiten wurden nicht erstellt.");
    if (!offenders.isEmpty())
        message += QStringLiteral(" Bitte korrigieren Sie diese Artikel:\n") + offenders.join(u'\n');
    if (!missing.isEmpty())
        message += (offenders.isEmpty() ? QStringLiteral(" ") : QStringLiteral("\n"))
                   + QStringLiteral("Diese Dateien fehlen oder können nicht gelesen werden:\n") + missing.join(u'\n');
    throw Error(message);
}

namespace {

// The index the rows follow: `asort` 0 record order, 1 NAME; any other
// choice keeps the table's order.
QString catalogueIndex(int asort, const QString &current)
{
    // An empty index name stands for record order.
    if (asort == 0)
        return QString();
    if (asort == 1)
        return field::NAME;
    return current;
}

bool sameOrder(const QString &a, const QString &b)
{
    return a.trimmed().compare(b.trimmed(), Qt::CaseInsensitive) == 0;
}

} // namespace

Catalogue collectGroups(SiteContext &ctx)
{
    ArticleTable &t = ctx.table;
    Catalogue k;
    QSet<QString> reported;          // GRUPPE as held
    QHash<QString, int> listOfGroup; // GRUPPE trimmed -> list of its records
    const auto collect = [&](bool groups, bool records) {
        for (t.first(); !t.atEnd(); t.next()) {
            const QString g = t.fieldText(field::GRUPPE);
            if (groups && !g.isEmpty() && !reported.contains(g)) {
                reported.insert(g);
                k.groups << g;
            }
            if (records) {
                // A record without a group still belongs to a group of
                // blanks only: membership compares trimmed texts.
                const QString key = trimmed32(g);
                auto it = listOfGroup.constFind(key);
                if (it == listOfGroup.cend()) {
                    it = listOfGroup.insert(key, int(k.recordLists.size()));
                    k.recordLists.emplace_back();
                }
                k.recordLists[size_t(it.value())].push_back(t.recordNumber());
                k.tableOrder.push_back(t.recordNumber());
            }
        }
    };
    // The groups come in the order the trader chose in the editor, the
    // articles in the order asort gives; the table is left in the latter.
    const QString before = t.index();
    const QString walk = t.chosenOrder();
    const QString index = catalogueIndex(ctx.settings.asort, walk);
    if (!sameOrder(walk, before))
        t.setIndex(walk);
    if (sameOrder(index, walk)) {
        collect(true, true);
    } else {
        collect(true, false);
        if (!k.groups.isEmpty()) {
            t.setIndex(index);
            collect(false, true);
        }
    }
    // Without groups the table keeps the order it had.
    if (!k.groups.isEmpty())
        t.setIndex(index);
    else if (!sameOrder(t.index(), before))
        t.setIndex(before);
    if (k.groups.isEmpty())
        k.tableOrder.clear(); // the table may stand in another order now
    for (const QString &g : std::as_const(k.groups)) {
        // Another program may have changed the table between two walks.
        auto it = listOfGroup.constFind(trimmed32(g));
        if (it == listOfGroup.cend()) {
            it = listOfGroup.insert(trimmed32(g), int(k.recordLists.size()));
            k.recordLists.emplace_back();
        }
        k.groupList.push_back(it.value());
    }
    return k;
}

void menuSchreiben(SiteContext &ctx, const QStringList &groups)
{
    PageFile page(ctx, QStringLiteral("menu.htm"));
    QStringList style{QStringLiteral("a,p,font,td { font-size:10pt;color:rgb(255,255,0);font-family:\"Arial\"}")};
    // In the mode the yellow stands on the picture's own dark blue, which a
    // reader that cannot see the picture gets too, and each group is a
    // target of at least 24 px.
    if (ctx.rules().heute)
        style << QStringLiteral("body { background-color:#1d3557 }")
              << QStringLiteral("a { display:inline-block; min-height:24px; line-height:24px; padding:2px 0 }");
    pageHead(page, ctx.rules(), style, {QStringLiteral("</style></head>")}, QStringLiteral("Warengruppen"));
    page.line(QStringLiteral("<body background=\"menu.gif\"><table border=0>"));
    for (int i = 0; i < groups.size(); ++i)
        page.line(QStringLiteral("<tr><td width=20 valign=top align=center>+</td><td><a href=\"%1.htm\" "
                                 "target=\"artikelframe\">%2</a></td></tr>")
                      .arg(i + 1)
                      .arg(groups.at(i)));
    page.line(QStringLiteral("</table></body></html>"));
    page.close();
}

namespace {

// What the walk in record order learns of one article.
struct Fact {
    char inputs[16];  // recordInputs
    int picture = -1; // its BILD among the pictures the facts name; -1: none
    QString dataLine; // its last line in data.js, where every article is read first
    QByteArray inputBytes() const { return QByteArray::fromRawData(inputs, sizeof inputs); }
    // The mode: the whole article, for the lists the run gathers of all.
    std::unique_ptr<Article> article;
};

QString dataLine(const SiteContext &ctx, const Article &a)
{
    if (ctx.rules().heute)
        return u'"' % js(a.name) % u" *** Nummer: " % js(a.nummer) % u" *** " % js(a.display) % u"\"),";
    return u'"' % js(a.name) % u" *** Nummer: " % js(a.nummer) % u"\"),";
}

// What the catalogue's pages learn of each article. Where the target may
// hold pages of an earlier run, every article is read first in the order of
// the table, which reads it ahead, so that the walk in group order reads
// only the records whose pages are made again; into a target without a
// record each article is learnt once, on the walk.
class Facts {
public:
    Facts(SiteContext &ctx, const Catalogue &catalogue, WebPictures *pictures) : m_ctx(ctx), m_pictures(pictures)
    {
        std::vector<int> records;
        for (const std::vector<int> &list : catalogue.recordLists)
            records.insert(records.end(), list.begin(), list.end());
        std::sort(records.begin(), records.end());
        records.erase(std::unique(records.begin(), records.end()), records.end());
        m_at.assign(records.empty() ? 0 : size_t(records.back()) + 1, kNotListed);
        for (const int record : records)
            m_at[size_t(record)] = kNotYet;
        // Only articles on a group's page get pictures made for them.
        m_onPage.assign(m_at.size(), false);
        for (const int list : catalogue.groupList)
            for (const int record : catalogue.recordLists[size_t(list)])
                m_onPage[size_t(record)] = true;
        m_facts.reserve(records.size());
        m_early = ctx.record && ctx.record->mayKeep();
        if (!m_early)
            return;
        // Another program may have changed the table since the catalogue's
        // walk: what this walk does not meet is looked up.
        ArticleTable &t = ctx.table;
        for (t.first(); !t.atEnd(); t.next())
            if (const int record = t.recordNumber(); !known(record)) {
                const RecordTexts texts(t, ctx.settings.kind());
                add(record, texts, articleOf(ctx, texts));
            }
        for (const int record : records)
            if (!known(record)) {
                t.goToRecordNumber(record);
                const RecordTexts texts(t, ctx.settings.kind());
                add(record, texts, articleOf(ctx, texts));
            }
    }

    // The fact of a listed record; null while it is not known yet.
    const Fact *find(int record) const
    {
        const int at = record > 0 && size_t(record) < m_at.size() ? m_at[size_t(record)] : kNotListed;
        return at >= 0 ? &m_facts[size_t(at)] : nullptr;
    }
    const Fact &of(int record) const { return *find(record); }
    // Whether every article was read before the walk.
    bool early() const { return m_early; }
    // The BILD of a fact, as the record holds it; empty for none.
    QString picture(const Fact &f) const { return f.picture >= 0 ? m_pictureNames.at(f.picture) : QString(); }
    // Learns the listed records the walk did not meet: those of no group,
    // which only the price list shows.
    void complete(const Catalogue &catalogue)
    {
        for (const std::vector<int> &list : catalogue.recordLists)
            for (const int record : list)
                if (!find(record)) {
                    m_ctx.table.goToRecordNumber(record);
                    const RecordTexts texts(m_ctx.table, m_ctx.settings.kind());
                    add(record, texts, articleOf(m_ctx, texts));
                }
    }
    bool known(const std::vector<int> &records) const
    {
        return std::all_of(records.begin(), records.end(), [this](int r) { return find(r) != nullptr; });
    }

    // Learns a listed record from its texts and article.
    const Fact &add(int record, const RecordTexts &texts, const Article &a)
    {
        const QString &bild = texts.of(field::BILD);
        const std::optional<DerivedPicture> *derived = m_pictures && !bild.isEmpty() && m_onPage[size_t(record)]
                                                           ? &m_pictures->of(trimmed32(bild))
                                                           : nullptr;
        Fact f;
        if (!bild.isEmpty()) {
            auto it = m_pictureAt.constFind(bild);
            if (it == m_pictureAt.cend()) {
                it = m_pictureAt.insert(bild, int(m_pictureNames.size()));
                m_pictureNames << bild;
            }
            f.picture = it.value();
        }
        const QByteArray inputs = recordInputs(
            texts, derived && *derived ? pictureElement(**derived, shortDescription(a.name, 1000), false) : QString());
        std::memcpy(f.inputs, inputs.constData(), sizeof f.inputs);
        if (m_early)
            f.dataLine = dataLine(m_ctx, a);
        if (m_ctx.rules().heute)
            f.article = std::make_unique<Article>(a);
        m_at[size_t(record)] = int(m_facts.size());
        m_facts.push_back(std::move(f));
        return m_facts.back();
    }

private:
    static constexpr int kNotListed = -2;
    static constexpr int kNotYet = -1;

    bool known(int record) const
    {
        return record <= 0 || size_t(record) >= m_at.size() || m_at[size_t(record)] != kNotYet;
    }

    SiteContext &m_ctx;
    WebPictures *m_pictures;
    bool m_early = false;
    QStringList m_pictureNames;
    QHash<QString, int> m_pictureAt;
    std::vector<Fact> m_facts;
    std::vector<int> m_at; // record number -> its fact, or kNotListed, kNotYet
    std::vector<bool> m_onPage;
};

QByteArray groupInputs(const QByteArray &common, int n, const QString &g, const std::vector<int> &records,
                       const Facts &facts)
{
    PageInputs in;
    in.add(common).add(QByteArray("group")).add(qint64(n)).add(g).add(qint64(records.size()));
    for (const int record : records)
        in.add(facts.of(record).inputBytes());
    return in.digest();
}

QByteArray infoInputs(const QByteArray &common, int n, int m, const Fact &f)
{
    return PageInputs().add(common).add(QByteArray("info")).add(qint64(n)).add(qint64(m)).add(f.inputBytes()).digest();
}

// "data.js": every article with its group page and group, in the order of
// the walk. Where every article was read first, the file is made after the
// walk, unless the target holds it as made from the same lines; else as the
// walk goes.
class DataJs {
public:
    DataJs(SiteContext &ctx, const QByteArray &common, bool later) : m_ctx(ctx)
    {
        m_inputs.add(common).add(QByteArray("data"));
        if (!later)
            start();
    }
    void group(const QString &g)
    {
        m_inputs.add(g);
        m_pageName = QString::number(++m_groups) % u".htm";
        m_jsGroup = js(trimmed32(g));
    }
    void article(const QString &line)
    {
        m_inputs.add(line);
        if (m_page)
            lines(line);
    }
    void close(const Catalogue &catalogue, const Facts &facts)
    {
        const QByteArray inputs = m_inputs.digest();
        if (!m_page) {
            if (keptPage(m_ctx, QStringLiteral("data.js"), inputs))
                return;
            start();
            for (int i = 0; i < catalogue.groups.size(); ++i) {
                m_pageName = QString::number(i + 1) % u".htm";
                m_jsGroup = js(trimmed32(catalogue.groups.at(i)));
                for (const int record : catalogue.articlesOf(i))
                    lines(facts.of(record).dataLine);
            }
        }
        m_page->line(QStringLiteral("new dbRecs("));
        m_page->line(QStringLiteral("\"info.htm\","));
        m_page->line(QStringLiteral("\"InfoSeite\","));
        m_page->line(QStringLiteral("\"Hier finden Sie weitere Informationen\"));"));
        m_page->setInputs(inputs);
        m_page->close();
    }

private:
    void start()
    {
        m_page.emplace(m_ctx, QStringLiteral("data.js"), PageFile::Mode::Text);
        m_page->line(QStringLiteral("dataBASE = new Array("));
    }
    void lines(const QString &line)
    {
        m_page->line(QStringLiteral("new dbRecs("));
        m_page->line(u'"' % m_pageName % u"\",");
        m_page->line(u'"' % m_jsGroup % u"\",");
        m_page->line(line);
    }

    SiteContext &m_ctx;
    PageInputs m_inputs;
    std::optional<PageFile> m_page;
    int m_groups = 0;
    QString m_pageName, m_jsGroup;
};

// What one group's walk shares.
struct GroupWalk {
    SiteContext &ctx;
    Facts &facts;
    DataJs &data;
    const QByteArray &common;
    QSet<QString> &copied;
    WebPictures *pictures;
    const ShopPage &articleShop;
};

// The head of group n's page; in the mode it lists the names of the group's
// articles.
void groupHeadSchreiben(GroupWalk &w, PageFile &page, int n, const QString &g, const std::vector<int> &records)
{
    SiteContext &ctx = w.ctx;
    const SiteRules &r = ctx.rules();
    ShopPage shop;
    if (r.heute) {
        QStringList names;
        for (const int record : records) {
            if (const Fact *f = w.facts.find(record)) {
                names << f->article->name;
            } else {
                ctx.table.goToRecordNumber(record);
                names << trimmed32(text(ctx.table, field::NAME));
            }
        }
        shop.head = groupHead(ctx, trimmed32(g), QString::number(n) % u".htm", names) + shopFrameHead();
        shop.top = w.articleShop.top;
    }
    groupPageHead(page, g, ctx.settings.kind(), r, shop);
}

// Group n's page and its articles' information pages, each unless the
// target holds it as made from the same inputs.
void groupSchreiben(GroupWalk &w, int n, const QString &g, const std::vector<int> &records)
{
    SiteContext &ctx = w.ctx;
    const SiteRules &r = ctx.rules();
    const QString gruppe = trimmed32(g);
    const QString pageName = QString::number(n) % u".htm";
    w.data.group(g);
    // Known before the walk where every article was read first.
    std::optional<QByteArray> inputs;
    if (w.facts.known(records))
        inputs = groupInputs(w.common, n, g, records, w.facts);
    std::optional<PageFile> page;
    if (!inputs || !keptPage(ctx, pageName, *inputs)) {
        page.emplace(ctx, pageName);
        groupHeadSchreiben(w, *page, n, g, records);
    }
    int m = 1;
    for (const int record : records) {
        std::optional<RecordTexts> texts;
        const auto readRecord = [&] {
            if (!texts) {
                ctx.table.goToRecordNumber(record);
                texts.emplace(ctx.table, ctx.settings.kind());
            }
        };
        std::optional<Article> a;
        const Fact *f = w.facts.find(record);
        if (!f) {
            readRecord();
            a = articleOf(ctx, *texts);
            f = &w.facts.add(record, *texts, *a);
            w.data.article(dataLine(ctx, *a));
        } else if (w.facts.early()) {
            w.data.article(f->dataLine);
        } else {
            // A record on a second group's page, which shares its list.
            if (f->article) {
                a = *f->article;
            } else {
                readRecord();
                a = articleOf(ctx, *texts);
            }
            w.data.article(dataLine(ctx, *a));
        }
        const QByteArray info = infoInputs(w.common, n, m, *f);
        const bool keepInfo = keptPage(ctx, infoPageName(n, m), info);
        if (keepInfo && f->picture >= 0) {
            // The page kept shows its picture as it did: it comes as well.
            const QString bild = w.facts.picture(*f);
            copyPicture(ctx, bild, w.pictures ? &w.pictures->of(trimmed32(bild)) : nullptr, w.copied);
        }
        if (!r.heute && !page && keepInfo) {
            ++m;
            continue;
        }
        if (!a && f->article) {
            a = *f->article;
        } else if (!a) {
            readRecord();
            a = articleOf(ctx, *texts);
        }
        if (r.heute) {
            a->listed.page = infoPageName(n, m);
            a->listed.groupPage = pageName;
            a->listed.group = gruppe;
            if (!a->listed.image.isEmpty())
                if (const auto &derived = w.pictures->of(a->listed.image)) {
                    a->listed.image = derived->sizes.last().jpeg;
                    // The first rows stand on the first screen; the others load as they come into view.
                    a->thumbnail = listPicture(*derived, m > kFirstScreenRows);
                }
            ctx.listed << a->listed;
            noteForOrders(ctx, *a);
        }
        if (page)
            groupPageRow(*page, *a, ctx.settings.kind(), n, m, r);
        if (!keepInfo) {
            readRecord();
            infoPage(ctx, *texts, *a, n, m, w.copied, w.articleShop, w.pictures, info);
        }
        ++m;
    }
    if (page) {
        groupPageEnd(*page, ctx.settings.kind(), ctx.settings.country(), r);
        page->setInputs(inputs ? *inputs : groupInputs(w.common, n, g, records, w.facts));
        page->close();
    }
}

} // namespace

void katalogSchreiben(SiteContext &ctx, const Catalogue &catalogue)
{
    QSet<QString> copiedPictures;
    ctx.cartArticles.clear();
    std::optional<WebPictures> pictures;
    if (ctx.rules().heute)
        pictures.emplace(ctx);
    WebPictures *const webPictures = pictures ? &*pictures : nullptr;
    PageInputs commonInputs = commonPageInputs(ctx);
    ShopPage articleShop;
    if (ctx.rules().heute) {
        articleShop.head = shopFrameHead();
        articleShop.top = shopFrameTop(ctx, catalogue.groups);
        commonInputs.add(articleShop.head).add(articleShop.top);
    }
    const QByteArray common = commonInputs.digest();
    Facts facts(ctx, catalogue, webPictures);
    DataJs data(ctx, common, facts.early());
    GroupWalk walk{ctx, facts, data, common, copiedPictures, webPictures, articleShop};
    for (int i = 0; i < catalogue.groups.size(); ++i) {
        groupSchreiben(walk, i + 1, catalogue.groups.at(i), catalogue.articlesOf(i));
        ctx.progress.stepIt();
    }
    data.close(catalogue, facts);
    facts.complete(catalogue);
    // What the price list is made from: every article in the table's order.
    ctx.tableInputs.clear();
    if (!catalogue.tableOrder.empty()) {
        PageInputs table;
        table.add(common).add(qint64(catalogue.tableOrder.size()));
        for (const int record : catalogue.tableOrder)
            table.add(facts.of(record).inputBytes());
        ctx.tableInputs = table.digest();
    }
    if (pictures)
        pictures->save();
}

} // namespace venalto
