#include "sitegen/Catalogue.h"

#include "platform/Codec.h"
#include "platform/Error.h"
#include "sitegen/Encode.h"
#include "sitegen/FinalCopy.h"
#include "sitegen/PageFile.h"
#include "sitegen/PriceList.h"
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

namespace venalto {

namespace {

constexpr int kFirstScreenRows = 3;

QString text(const ArticleTable &t, const QString &name)
{
    return t.fieldText(name);
}

QString trimmedText(const ArticleTable &t, const QString &name)
{
    return trimmed32(t.fieldText(name));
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
    return QString();
}

// The auction and the showroom list objects where the shop lists products.
bool listsObjects(SiteKind kind)
{
    return kind == SiteKind::Auction || kind == SiteKind::Showroom;
}

void restoreRecord(ArticleTable &t, int number)
{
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
};

// The name of a pair that holds the base price (PAngV); it stands beside the
// price instead of among the pairs.
bool isBasePrice(const QString &label)
{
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
void infoBidForm(PageFile &page, const SiteContext &ctx, const Article &a)
{
    const ArticleTable &t = ctx.table;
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
void infoPairs(PageFile &page, const ArticleTable &t, const SiteRules &r)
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

// copied: the pictures this run has already put into the target. The same
// few pictures serve thousands of articles; each is copied once per run.
void infoPage(SiteContext &ctx, const Article &a, int n, int m, QSet<QString> &copied, const ShopPage &shop,
              WebPictures *pictures)
{
    const ArticleTable &t = ctx.table;
    const SiteKind kind = ctx.settings.kind();
    const QString email = trimmed32(ctx.settings.email);
    const QString bild = text(t, field::BILD);
    const QString notes = text(t, field::NOTES);
    const bool auction = kind == SiteKind::Auction;
    const SiteRules &r = ctx.rules();

    PageFile page(ctx, infoPageName(n, m));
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
        const QString source = ctx.paths.dataFolder + file;
        if (!(derived && *derived) && !copied.contains(source)) {
            ctx.copy.copyOne(source, ctx.target);
            copied.insert(source);
        }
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
        infoBidForm(page, ctx, a);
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

Article currentArticle(SiteContext &ctx)
{
    const ArticleTable &t = ctx.table;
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
        if (!merkmale.isEmpty())
            ctx.merkmale.insert(a.nummer + u'\n' + a.name, merkmale.join(QStringLiteral(", ")));
        if (ctx.settings.kind() == SiteKind::Shop)
            ctx.cartArticles.append({a.nummer, a.name, merkmale.join(QStringLiteral(", ")), cartCents(a.preisText)});
    }
    return a;
}

} // namespace

QString infoPageName(int gruppe, int position)
{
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

void katalogSchreiben(SiteContext &ctx, const Catalogue &catalogue)
{
    ArticleTable &t = ctx.table;
    const SiteKind kind = ctx.settings.kind();
    PageFile data(ctx, QStringLiteral("data.js"), PageFile::Mode::Text);
    QSet<QString> copiedPictures;
    ctx.cartArticles.clear();
    std::optional<WebPictures> pictures;
    if (ctx.rules().heute)
        pictures.emplace(ctx);
    data.line(QStringLiteral("dataBASE = new Array("));
    for (int i = 0; i < catalogue.groups.size(); ++i) {
        const int n = i + 1;
        const QString &g = catalogue.groups.at(i);
        const QString gruppe = trimmed32(g);
        const QString pageName = QString::number(n) % u".htm";
        const QString jsGroup = js(gruppe);
        PageFile page(ctx, pageName);
        ShopPage shop;
        if (ctx.rules().heute) {
            QStringList names;
            for (const int record : catalogue.articlesOf(i)) {
                t.goToRecordNumber(record);
                names << trimmed32(text(t, field::NAME));
            }
            shop.head = groupHead(ctx, gruppe, pageName, names) + shopFrameHead();
            shop.top = shopFrameTop(ctx, catalogue.groups);
        }
        groupPageHead(page, g, kind, ctx.rules(), shop);
        ShopPage articleShop = shop;
        articleShop.head = shopFrameHead();
        int m = 1;
        for (const int record : catalogue.articlesOf(i)) {
            t.goToRecordNumber(record);
            Article a = currentArticle(ctx);
            if (ctx.rules().heute) {
                a.listed.page = infoPageName(n, m);
                a.listed.groupPage = pageName;
                a.listed.group = gruppe;
                if (!a.listed.image.isEmpty())
                    if (const auto &derived = pictures->of(a.listed.image)) {
                        a.listed.image = derived->sizes.last().jpeg;
                        // The first rows stand on the first screen; the others load as they come into view.
                        a.thumbnail = listPicture(*derived, m > kFirstScreenRows);
                    }
                ctx.listed << a.listed;
            }
            data.line(QStringLiteral("new dbRecs("));
            data.line(u'"' % pageName % u"\",");
            data.line(u'"' % jsGroup % u"\",");
            if (ctx.rules().heute)
                data.line(u'"' % js(a.name) % u" *** Nummer: " % js(a.nummer) % u" *** " % js(a.display) % u"\"),");
            else
                data.line(u'"' % js(a.name) % u" *** Nummer: " % js(a.nummer) % u"\"),");
            groupPageRow(page, a, kind, n, m, ctx.rules());
            infoPage(ctx, a, n, m, copiedPictures, articleShop, pictures ? &*pictures : nullptr);
            ++m;
        }
        ctx.progress.stepIt();
        groupPageEnd(page, kind, ctx.settings.country(), ctx.rules());
        page.close();
    }
    data.line(QStringLiteral("new dbRecs("));
    data.line(QStringLiteral("\"info.htm\","));
    data.line(QStringLiteral("\"InfoSeite\","));
    data.line(QStringLiteral("\"Hier finden Sie weitere Informationen\"));"));
    data.close();
    if (pictures)
        pictures->save();
}

} // namespace venalto
