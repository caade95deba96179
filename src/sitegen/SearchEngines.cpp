/*
 * Builds what the shop tells search engines and product listings, and writes the files that carry
 * it beside the pages. articleHead, groupHead and startHead return head lines for their kind of
 * page, all through commonHead, and add JSON-LD put together with JsonObject. takePair fills a
 * ListedArticle from labelled values; productJson and feedItem later read the same fields, so head
 * and feed agree. suchmaschinenSchreiben needs the other pages made first, because the sitemap
 * takes its dates from the hashes of their bytes. Whatever needs an absolute address depends on
 * shopBase and is left out when that returns nothing.
 */
#include "sitegen/SearchEngines.h"

#include "platform/Codec.h"
#include "platform/Error.h"
#include "platform/RegularFile.h"
#include "sitegen/Bestellannahme.h"
#include "sitegen/Encode.h"
#include "sitegen/FinalCopy.h"
#include "sitegen/PageFile.h"
#include "sitegen/RechtPages.h"
#include "sitegen/RunRecord.h"
#include "sitegen/WebPictures.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSaveFile>
#include <QUrl>
#include <cmath>
#include <optional>

namespace venalto {

namespace {

// Type and value names are appended directly, so the slash at the end has to stay.
const QString kSchema = QStringLiteral("https://schema.org/");

QString trimmedLower(const QString &s)
{
    return trimmed32(s).toLower();
}

bool isOneOf(const QString &label, std::initializer_list<const char16_t *> names)
{
    // Both sides are lowered, so "ean-nr." matches "EAN-Nr."; hyphens, dots and inner spaces still
    // have to agree.
    const QString l = trimmedLower(label);
    for (const char16_t *n : names)
        if (l == QString::fromUtf16(n).toLower())
            return true;
    return false;
}

QString xml(const QString &text)
{
    // The quotes are replaced after htmlText has run, so that the ampersand of the new entity does
    // not pass through it. With them replaced the result also fits between double quotes, where
    // meta and commonHead put it.
    return htmlText(text).replace(u'"', QLatin1String("&quot;"));
}

// Text for an attribute or the title: no markup, the five entities HTML
// needs written as such.
QString plainHtml(const QString &text)
{
    // The limit of 100000 stands for "do not shorten": shortDescription is used here, as in many
    // places below, only to strip markup and join white space.
    return xml(shortDescription(text, 100000));
}

QString shopName(const SiteContext &ctx)
{
    return shortDescription(ctx.settings.name, 100000);
}

QString ogLocale(ShopCountry country)
{
    // No default case, so that a compiler can warn when a country is added to the enumeration. The
    // return after the switch serves a value outside it.
    switch (country) {
    case ShopCountry::Germany: return QStringLiteral("de_DE");
    case ShopCountry::Austria: return QStringLiteral("de_AT");
    case ShopCountry::Switzerland: return QStringLiteral("de_CH");
    }
    return QStringLiteral("de_DE");
}

QString countryCode(ShopCountry country)
{
    switch (country) {
    case ShopCountry::Germany: return QStringLiteral("DE");
    case ShopCountry::Austria: return QStringLiteral("AT");
    case ShopCountry::Switzerland: return QStringLiteral("CH");
    }
    return QStringLiteral("DE");
}

QString currencyCode(const SiteRules &r)
{
    return r.swiss ? QStringLiteral("CHF") : QStringLiteral("EUR");
}

// A JSON object written member by member; values are already JSON.
class JsonObject {
public:
    JsonObject &raw(const char *key, const QString &json)
    {
        // The key and the value go in as they are, in the order of the calls, and a key given
        // twice is written twice. Text must come through text() or jsonString, or a quote in it
        // breaks the whole object.
        m_parts << u'"' + QLatin1String(key) + QStringLiteral("\":") + json;
        return *this;
    }
    JsonObject &text(const char *key, const QString &value)
    {
        // An empty value leaves the member out, so callers hand over optional settings and article
        // fields without testing them first. raw has no such test: an empty string there would
        // leave a key without a value.
        if (!value.isEmpty())
            raw(key, jsonString(value));
        return *this;
    }
    QString str() const { return u'{' + m_parts.join(u',') + u'}'; }

private:
    QStringList m_parts;
};

QString typed(const char *type)
{
    return jsonString(QLatin1String(type));
}

QString jsonLd(const JsonObject &o)
{
    return QStringLiteral("<script type=\"application/ld+json\">") + o.str() + QStringLiteral("</script>");
}

QString meta(const QString &attr, const QString &name, const QString &content)
{
    // One arg call with all three strings fills the places in a single pass. With chained calls a
    // "%3" inside the name or a "%1" inside the content could be taken for a place to fill.
    return QStringLiteral("<meta %1=\"%2\" content=\"%3\">").arg(attr, name, content);
}

// The lines every page of the three kinds carries: title, description,
// canonical link and Open Graph.
QStringList commonHead(const SiteContext &ctx, const QString &title, const QString &description, const QString &page,
                       const QString &ogType, const QString &image)
{
    QStringList out;
    // The title has to stay the first line: startPageHead joins head[0] to whatever stood before
    // the title in the template.
    out << QStringLiteral("<title>%1</title>").arg(plainHtml(title));
    out << meta(QStringLiteral("name"), QStringLiteral("description"), plainHtml(description));
    const auto base = shopBase(ctx.settings.adresse);
    // Without a usable shop address the page carries no canonical link, no og:url and no og:image,
    // since these three are written as absolute addresses.
    if (base)
        out << QStringLiteral("<link rel=\"canonical\" href=\"%1\">").arg(xml(*base + page));
    out << meta(QStringLiteral("property"), QStringLiteral("og:type"), ogType);
    out << meta(QStringLiteral("property"), QStringLiteral("og:title"), plainHtml(title));
    out << meta(QStringLiteral("property"), QStringLiteral("og:description"), plainHtml(description));
    out << meta(QStringLiteral("property"), QStringLiteral("og:locale"), ogLocale(ctx.settings.country()));
    out << meta(QStringLiteral("property"), QStringLiteral("og:site_name"), plainHtml(shopName(ctx)));
    if (base) {
        out << meta(QStringLiteral("property"), QStringLiteral("og:url"), xml(*base + page));
        // The image is encoded as one path segment: a space becomes %20 and a slash would become
        // %2F, so it has to be a bare file name. Group and start pages pass an empty one and get
        // no og:image.
        if (!image.isEmpty())
            out << meta(QStringLiteral("property"), QStringLiteral("og:image"),
                        xml(*base + QString::fromLatin1(QUrl::toPercentEncoding(image))));
    }
    return out;
}

QString priceDisplayOf(const SiteContext &ctx, long long cents)
{
    return priceDisplay(double(cents) / 100.0, ctx.rules());
}

QString title(const QString &what, const SiteContext &ctx)
{
    return shortDescription(what, 100000) + QStringLiteral(" – ") + shopName(ctx);
}

QString joinedUpTo(const QStringList &names, int limit)
{
    QString out;
    for (const QString &n : names) {
        const QString plain = shortDescription(n, 100000);
        // Names that consist of markup or blanks only are skipped, so no empty place appears
        // between two commas.
        if (plain.isEmpty())
            continue;
        const QString next = out.isEmpty() ? plain : out + QStringLiteral(", ") + plain;
        // The limit counts the names and separators, not the ellipsis added at the end. With limit
        // 8, "Tee" fits, "Tee, Kaffee" has 11 characters, and the result is "Tee …". Only a first
        // name that is too long by itself is cut inside.
        if (next.size() > limit)
            return out.isEmpty() ? shortDescription(plain, limit) : out + QStringLiteral(" …");
        out = next;
    }
    return out;
}

// schema.org OfferShippingDetails and the return policy, from the settings
// where they are set.
QString shippingDetails(const SiteContext &ctx, long long priceCents)
{
    const Versandkosten v = versandkosten(ctx.settings, ctx.locale);
    // A negative amount means that no shipping cost is known. The empty result makes productJson
    // omit the member, which is different from stating free shipping.
    if (v.cent < 0)
        return {};
    // A negative freiAbCent means there is no threshold, and the threshold itself already ships
    // free. With 490 cents and free from 5000, a price of 4999 gives 490 and a price of 5000 gives
    // 0. feedItem repeats this rule; change both together, or page and feed state different costs.
    const long long cost = (v.freiAbCent >= 0 && priceCents >= v.freiAbCent) ? 0 : v.cent;
    const SiteRules &r = ctx.rules();
    JsonObject rate;
    rate.raw("@type", typed("MonetaryAmount")).text("value", dotAmount(cost)).text("currency", currencyCode(r));
    JsonObject region;
    region.raw("@type", typed("DefinedRegion")).text("addressCountry", countryCode(r.country));
    JsonObject details;
    details.raw("@type", typed("OfferShippingDetails")).raw("shippingRate", rate.str());
    details.raw("shippingDestination", region.str());
    return details.str();
}

QString returnPolicy(const SiteContext &ctx)
{
    const SiteRules &r = ctx.rules();
    // Where the rules grant no withdrawal, the empty result keeps hasMerchantReturnPolicy out of
    // the offer.
    if (!r.widerruf)
        return {};
    JsonObject p;
    p.raw("@type", typed("MerchantReturnPolicy")).text("applicableCountry", countryCode(r.country));
    // The statutory period; a trader who grants longer says so in the terms.
    p.text("returnPolicyCategory", kSchema + QStringLiteral("MerchantReturnFiniteReturnWindow"));
    p.raw("merchantReturnDays", QStringLiteral("14"));
    p.text("returnMethod", kSchema + QStringLiteral("ReturnByMail"));
    // Who bears the return costs, as the withdrawal notice says; nothing while undecided.
    if (ctx.settings.ruecksendekosten == Ruecksendekosten::Haendler)
        p.text("returnFees", kSchema + QStringLiteral("FreeReturn"));
    else if (ctx.settings.ruecksendekosten == Ruecksendekosten::Kunde)
        p.text("returnFees", kSchema + QStringLiteral("ReturnFeesCustomerResponsibility"));
    return p.str();
}

QString productJson(const SiteContext &ctx, const ListedArticle &a)
{
    const SiteRules &r = ctx.rules();
    const auto base = shopBase(ctx.settings.adresse);
    JsonObject offer;
    // Prices go in as text with a dot and two decimals whatever the country, 1250 cents as
    // "12.50"; the form shown to visitors comes from priceDisplay instead.
    offer.raw("@type", typed("Offer")).text("price", dotAmount(a.cents)).text("priceCurrency", currencyCode(r));
    offer.text("itemCondition", kSchema + QStringLiteral("NewCondition"));
    // Unknown availability is left out here, whereas feedAvailability turns the same empty value
    // into in_stock.
    if (!a.availability.isEmpty())
        offer.text("availability", kSchema + a.availability);
    if (base)
        offer.text("url", *base + a.page);
    JsonObject seller;
    seller.raw("@type", typed("Organization")).text("name", shopName(ctx));
    offer.raw("seller", seller.str());
    // The unit price appears only if the article's base price text can be read; otherwise the
    // offer simply lacks priceSpecification.
    if (const auto unit = unitPricing(a.basePrice, a.cents)) {
        JsonObject quantity;
        // baseValue was formatted by QString::number with a dot, so it goes in raw as a JSON
        // number and not as a string.
        quantity.raw("@type", typed("QuantitativeValue")).raw("value", unit->baseValue);
        quantity.text("unitCode", unit->unitCode);
        JsonObject spec;
        spec.raw("@type", typed("UnitPriceSpecification")).text("price", dotAmount(unit->baseCents));
        spec.text("priceCurrency", currencyCode(r)).raw("referenceQuantity", quantity.str());
        offer.raw("priceSpecification", spec.str());
    }
    if (const QString policy = returnPolicy(ctx); !policy.isEmpty())
        offer.raw("hasMerchantReturnPolicy", policy);
    if (const QString shipping = shippingDetails(ctx, a.cents); !shipping.isEmpty())
        offer.raw("shippingDetails", shipping);

    JsonObject product;
    product.text("@context", kSchema).raw("@type", typed("Product"));
    product.text("name", shortDescription(a.name, 100000));
    // The name stands in for a missing description, as it does in feedItem.
    product.text("description", a.description.isEmpty() ? shortDescription(a.name, 100000) : a.description);
    product.text("sku", a.nummer);
    if (base && !a.image.isEmpty())
        product.text("image", *base + QString::fromLatin1(QUrl::toPercentEncoding(a.image)));
    // Only the length is looked at, after takePair has removed the spaces: 13 characters become
    // gtin13, any other length the general gtin. The check digit is not tested.
    if (!a.gtin.isEmpty())
        product.text(a.gtin.size() == 13 ? "gtin13" : "gtin", a.gtin);
    product.text("mpn", a.mpn);
    if (!a.brand.isEmpty()) {
        JsonObject brand;
        brand.raw("@type", typed("Brand")).text("name", a.brand);
        product.raw("brand", brand.str());
    }
    product.raw("offers", offer.str());
    return jsonLd(product);
}

} // namespace

std::optional<QString> shopBase(const QString &adresse)
{
    const QString text = trimmed32(adresse);
    // adresseError reports nothing for an empty address, as the setting may be left blank, so
    // emptiness needs its own test here.
    if (text.isEmpty() || !adresseError(text).isEmpty())
        return std::nullopt;
    // The result ends in a slash in every case, which lets callers append a page name directly:
    // ".../shop" and ".../shop/" both give ".../shop/".
    return text.endsWith(u'/') ? text : text + u'/';
}

QString adresseError(const QString &adresse)
{
    const QString text = trimmed32(adresse);
    // An empty result means "no error", and a blank address counts as such.
    if (text.isEmpty())
        return {};
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != u"https" || url.host().isEmpty() || !url.userInfo().isEmpty()
        || url.hasQuery() || url.hasFragment() || text.contains(u' ') || !text.startsWith(QLatin1String("https://")))
        return QStringLiteral("ist keine Internetadresse der Form https://www.ihr-shop.de/shop/");
    return {};
}

QString availabilityOf(const QString &text)
{
    // Spaces and hyphens are dropped before comparing, so "Auf Lager", "auf-lager" and "Auflager"
    // are one case. The names compared with must therefore be written in lower case without
    // either.
    const QString t = trimmedLower(text).remove(u' ').remove(u'-');
    if (t.isEmpty() || t == u"lieferbar" || t == u"sofortlieferbar" || t == u"auflager" || t == u"vorrätig")
        return t.isEmpty() ? QString() : QStringLiteral("InStock");
    if (t == u"aufbestellung" || t == u"bestellware" || t == u"lieferbarnachbestellung")
        return QStringLiteral("BackOrder");
    if (t == u"vorbestellbar" || t == u"vorbestellung")
        return QStringLiteral("PreOrder");
    if (t == u"nichtlieferbar" || t == u"ausverkauft" || t == u"vergriffen")
        return QStringLiteral("OutOfStock");
    // Wording not listed gives the same empty result as empty text. takePair then leaves the
    // availability it already has.
    return {};
}

bool takePair(ListedArticle &a, const QString &label, const QString &value)
{
    // The result says whether the label was one of those known here with a non-empty value, not
    // whether a field changed: an unknown availability text or a second base price also returns
    // true.
    const QString v = trimmed32(value);
    if (v.isEmpty())
        return false;
    if (isOneOf(label, {u"EAN", u"GTIN", u"EAN-Nr.", u"GTIN-13"})) {
        a.gtin = v;
        // Numbers are often typed in groups; without the spaces the length test in productJson
        // sees the 13 digits.
        a.gtin.remove(u' ');
    } else if (isOneOf(label, {u"Hersteller-Nr.", u"MPN", u"Herstellernummer", u"Artikelnummer des Herstellers"})) {
        a.mpn = v;
    } else if (isOneOf(label, {u"Marke", u"Hersteller"})) {
        // "Marke" names the brand better than the maker when both are given.
        if (a.brand.isEmpty() || isOneOf(label, {u"Marke"}))
            a.brand = v;
    } else if (isOneOf(label, {u"Verfügbarkeit"})) {
        if (const QString said = availabilityOf(v); !said.isEmpty())
            a.availability = said;
    } else if (isOneOf(label, {u"Grundpreis"})) {
        // The first base price stays and later ones are ignored, while a later GTIN or MPN
        // replaces the earlier one.
        if (a.basePrice.isEmpty())
            a.basePrice = v;
    } else {
        return false;
    }
    return true;
}

QString shortDescription(const QString &text, int limit)
{
    // A tag that breaks the line parts words; any other joins them.
    static const QRegularExpression breaking(
        QStringLiteral("<\\s*/?\\s*(br|p|div|li|ul|ol|tr|td|th|table|h[1-6]|hr|blockquote)\\b[^>]*>"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression tags(QStringLiteral("<[^>]*>"));
    static const QRegularExpression space(QStringLiteral("\\s+"));
    // The order of the replacements matters. Tags go before the entities are decoded, so that an
    // escaped less-than sign in the text is not taken for the start of a tag. Line-breaking tags
    // go first and leave a space, so "Tee", a break and "Kaffee" do not run together.
    QString t = text;
    t.replace(breaking, QStringLiteral(" "));
    t.replace(tags, QString());
    t.replace(QLatin1String("&nbsp;"), QLatin1String(" "));
    t.replace(QLatin1String("&quot;"), QLatin1String("\""));
    t.replace(QLatin1String("&lt;"), QLatin1String("<"));
    t.replace(QLatin1String("&gt;"), QLatin1String(">"));
    // Decoded after the others, so that each entity is resolved once: "&amp;lt;" becomes "&lt;"
    // and not a bare less-than sign.
    t.replace(QLatin1String("&amp;"), QLatin1String("&"));
    t = t.replace(space, QStringLiteral(" ")).trimmed();
    if (t.size() <= limit)
        return t;
    // Cuts at the last space found from index limit - 1 backwards, but only if it lies past half
    // the limit; otherwise, or with no space at all (-1), the word itself is cut. With limit 20,
    // "Grüner Tee aus biologischem Anbau" has its space at 14, which is more than 10, and becomes
    // "Grüner Tee aus …".
    qsizetype cut = t.lastIndexOf(u' ', limit - 1);
    if (cut <= limit / 2)
        cut = limit - 1;
    QString out = t.left(cut);
    // Drops separators left at the cut, so that the text does not end in ", …".
    while (!out.isEmpty() && (out.back() == u',' || out.back() == u';' || out.back() == u':' || out.back() == u' '))
        out.chop(1);
    return out + QStringLiteral(" …");
}

QString jsonString(const QString &value)
{
    QString out;
    out.reserve(value.size() + 2);
    out += u'"';
    // Works on UTF-16 units. A character beyond U+FFFF is two units and comes out as two escapes,
    // which is the form JSON asks for. Escaping what Windows-1252 cannot hold lets the block stand
    // in a page of that encoding without losing characters.
    for (QChar c : value) {
        const char16_t u = c.unicode();
        if (u == u'"')
            out += QLatin1String("\\\"");
        else if (u == u'\\')
            out += QLatin1String("\\\\");
        else if (u == u'\n')
            out += QLatin1String("\\n");
        else if (u == u'\r')
            out += QLatin1String("\\r");
        else if (u == u'\t')
            out += QLatin1String("\\t");
        // "<", ">" and "&" as escapes: no "</script>" or "<!--" inside the block.
        else if (u < 0x20 || u == u'<' || u == u'>' || u == u'&' || u == 0x2028 || u == 0x2029
                 || !codec::fitsCp1252(QString(c)))
            out += QStringLiteral("\\u%1").arg(int(u), 4, 16, QChar(u'0'));
        else
            out += c;
    }
    out += u'"';
    return out;
}

QString dotAmount(long long cents)
{
    // The sign is taken off first because the division would lose it: -50 / 100 is 0, and the
    // result has to be "-0.50". The cents are padded to two digits, so 5 gives "0.05".
    const bool negative = cents < 0;
    const long long c = std::llabs(cents);
    return QStringLiteral("%1%2.%3")
        .arg(negative ? QStringLiteral("-") : QString())
        .arg(c / 100)
        .arg(c % 100, 2, 10, QChar(u'0'));
}

std::optional<UnitPricing> unitPricing(const QString &basePrice, long long articleCents)
{
    // Takes an amount, a separator ("/", "je" or "pro"), an optional quantity and a unit, such as
    // "2,50 €/100 g" or "CHF 12.50 pro kg". The anchor at the end makes the order of the units
    // harmless: "m" is tried before "m²", but fails there and the match goes on.
    static const QRegularExpression form(QStringLiteral("^\\s*(?:CHF\\s*)?([0-9][0-9.']*(?:,[0-9]+)?)\\s*(?:€|EUR|CHF|"
                                                        "Euro)?\\s*(?:/|je|pro)\\s*([0-9]+(?:,[0-9]+)?)?"
                                                        "\\s*(kg|g|l|ml|cl|m|m²|m2|qm)\\s*$"),
                                         QRegularExpression::CaseInsensitiveOption);
    const auto m = form.match(basePrice);
    if (!m.hasMatch() || articleCents <= 0)
        return std::nullopt;
    QString amount = m.captured(1);
    amount.remove(u'\'');
    // Dots group thousands only if there is also a comma: "1.250,00" becomes 1250.00, while "2.50"
    // keeps its dot as the decimal point. The apostrophe of Swiss amounts has already been
    // removed.
    if (amount.contains(u','))
        amount.remove(u'.').replace(u',', u'.');
    bool ok = false;
    const double baseAmount = amount.toDouble(&ok);
    if (!ok || baseAmount <= 0)
        return std::nullopt;
    // A missing quantity means one unit, so "12,00 €/kg" is read as the price of 1 kg.
    const double baseQuantity = m.captured(2).isEmpty() ? 1.0 : QString(m.captured(2)).replace(u',', u'.').toDouble();
    // The pattern ignores case, but the table below is compared exactly, hence the lowering and
    // the single spelling for square metres.
    QString unit = m.captured(3).toLower();
    if (unit == u"m2" || unit == u"qm")
        unit = QStringLiteral("m²");
    // name is the unit as normalised above, code goes into the JSON-LD, small is the unit the
    // article's own content is given in, and toSmall says how many of those make one unit.
    struct Unit {
        const char16_t *name, *code, *small;
        double toSmall;
    };
    static const Unit units[] = {{u"kg", u"KGM", u"g", 1000}, {u"g", u"GRM", u"g", 1},    {u"l", u"LTR", u"ml", 1000},
                                 {u"ml", u"MLT", u"ml", 1},   {u"cl", u"CLT", u"ml", 10}, {u"m", u"MTR", u"cm", 100},
                                 {u"m²", u"MTK", u"m²", 1}};
    for (const Unit &u : units) {
        if (unit != QString::fromUtf16(u.name))
            continue;
        UnitPricing p;
        // The base price is rounded to whole cents, and the content below is worked out from this
        // rounded value. An article of 300 cents at "12,00 €/kg" gives 300 / 1200 * 1 * 1000 =
        // 250, so measure is "250 g" and baseMeasure "1 kg".
        p.baseCents = std::llround(baseAmount * 100.0);
        p.baseValue = QString::number(baseQuantity, 'g', 6);
        p.unitCode = QString::fromUtf16(u.code);
        p.baseMeasure = p.baseValue + u' ' + unit;
        // The article holds price / base price times the base quantity.
        const double quantity = double(articleCents) / double(p.baseCents) * baseQuantity * u.toSmall;
        // Both prices are rounded to cents, so the quotient is rarely a round number. From 10
        // upwards it is rounded to whole units, below that to two decimals, because 0.75 m² would
        // otherwise become 1 m².
        const double rounded = quantity >= 10 ? std::round(quantity) : std::round(quantity * 100) / 100;
        p.measure = QString::number(rounded, 'g', 8) + u' ' + QString::fromUtf16(u.small);
        return p;
    }
    return std::nullopt;
}

QStringList articleHead(const SiteContext &ctx, const ListedArticle &a)
{
    // An article without its own description gets a sentence made of name, price and shop, so its
    // description changes with the price.
    const QString description = a.description.isEmpty() ? QStringLiteral("%1 für %2 bei %3")
                                                              .arg(shortDescription(a.name, 100000),
                                                                   priceDisplayOf(ctx, a.cents), shopName(ctx))
                                                        : a.description;
    QStringList out = commonHead(ctx, title(a.name, ctx), description, a.page, QStringLiteral("product"), a.image);
    out << productJson(ctx, a);
    return out;
}

QStringList groupHead(const SiteContext &ctx, const QString &group, const QString &page,
                      const QStringList &articleNames)
{
    // An empty list, from no articles or only blank names, drops the colon as well, leaving "Tee
    // bei" and the shop's name.
    const QString list = joinedUpTo(articleNames, 120);
    const QString description =
        list.isEmpty() ? QStringLiteral("%1 bei %2").arg(shortDescription(group, 100000), shopName(ctx))
                       : QStringLiteral("%1 bei %2: %3").arg(shortDescription(group, 100000), shopName(ctx), list);
    QStringList out = commonHead(ctx, title(group, ctx), shortDescription(description), page, QStringLiteral("website"),
                                 QString());
    // The breadcrumb gives each step an absolute address, so without a base it is omitted. The
    // start page is position 1 and the group position 2.
    if (const auto base = shopBase(ctx.settings.adresse)) {
        JsonObject start, here;
        start.raw("@type", typed("ListItem")).raw("position", QStringLiteral("1")).text("name", shopName(ctx));
        start.text("item", *base + QStringLiteral("index.htm"));
        here.raw("@type", typed("ListItem")).raw("position", QStringLiteral("2"));
        here.text("name", shortDescription(group, 100000)).text("item", *base + page);
        JsonObject list;
        list.text("@context", kSchema).raw("@type", typed("BreadcrumbList"));
        list.raw("itemListElement", u'[' + start.str() + u',' + here.str() + u']');
        out << jsonLd(list);
    }
    return out;
}

QStringList startHead(const SiteContext &ctx, const QStringList &groups)
{
    const ProjectSettings &s = ctx.settings;
    const QString list = joinedUpTo(groups, 110);
    const QString description = list.isEmpty() ? QStringLiteral("Online-Shop von %1").arg(shopName(ctx))
                                               : QStringLiteral("Online-Shop von %1: %2").arg(shopName(ctx), list);
    QStringList out = commonHead(ctx, shopName(ctx) + QStringLiteral(" – Online-Shop"), shortDescription(description),
                                 QStringLiteral("index.htm"), QStringLiteral("website"), QString());
    JsonObject address;
    address.raw("@type", typed("PostalAddress")).text("streetAddress", trimmed32(s.strasse));
    address.text("postalCode", trimmed32(s.plz)).text("addressLocality", trimmed32(s.ort));
    address.text("addressCountry", countryCode(s.country()));
    JsonObject org;
    org.text("@context", kSchema).raw("@type", typed("Organization")).text("name", shopName(ctx));
    // Unlike the breadcrumb, the organisation is written without a shop address too; only url and
    // logo are missing then. Empty contact fields drop out through text().
    if (const auto base = shopBase(s.adresse)) {
        org.text("url", *base);
        if (!trimmed32(s.logo).isEmpty())
            org.text("logo", *base + QString::fromLatin1(QUrl::toPercentEncoding(trimmed32(s.logo))));
    }
    org.text("email", trimmed32(s.email)).text("telephone", trimmed32(s.telefon));
    org.raw("address", address.str());
    org.text("vatID", trimmed32(s.ustid));
    out << jsonLd(org);
    return out;
}

QStringList shopFrameHead()
{
    return {QStringLiteral("<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"),
            // No request for a /favicon.ico the shop does not have.
            QStringLiteral("<link rel=\"icon\" href=\"data:,\">"),
            QStringLiteral("<script type=\"text/javascript\" src=\"shopping.js\"></script>"),
            QStringLiteral("<script type=\"text/javascript\" src=\"seite.js\"></script>")};
}

QStringList shopFrameTop(const SiteContext &ctx, const QStringList &groups)
{
    const QString logo = trimmed32(ctx.settings.logo);
    QStringList out;
    out << QStringLiteral("<div class=\"shoprahmen kopfleiste\">");
    out << QStringLiteral("<a class=\"shopname\" href=\"index.htm\">%1%2</a>")
               .arg(logo.isEmpty()
                        ? QString()
                        : QStringLiteral("<img src=\"%1\" alt=\"\" height=\"32\">").arg(attributeValue(logo)),
                    plainHtml(shopName(ctx)));
    out << QStringLiteral("<a class=\"sortimentlink\" href=\"#sortiment\">Sortiment</a>");
    // The part after "#" is one of the names the script in startPageHead accepts, so this link
    // opens the cart inside the frames. Renaming the cart page means changing both.
    out << QStringLiteral("<a class=\"korblink\" href=\"index.htm#warenkorb.htm\">Warenkorb <span "
                          "id=\"korbanzahl\"></span></a>");
    out << QStringLiteral("<span id=\"korbmeldung\" role=\"status\"></span>");
    out << QStringLiteral("</div>");
    out << QStringLiteral("<nav class=\"shoprahmen sortiment\" id=\"sortiment\" aria-label=\"Warengruppen\">");
    // Links are numbered from 1 in list order, as in sitemapPages, so groups has to have the order
    // in which the group pages were numbered.
    for (int i = 0; i < groups.size(); ++i)
        out << QStringLiteral("<a href=\"%1.htm\">%2</a>").arg(i + 1).arg(trimmed32(groups.at(i)));
    out << QStringLiteral("</nav>");
    return out;
}

QStringList addToCartForm(const QString &name, const QString &price, const QString &nummer)
{
    // Name, price and number travel in data attributes, each through attributeValue, since a bare
    // quote would end the attribute. The "return" in onsubmit lets the result of ablegen decide
    // whether the browser submits the form.
    return {
        // In the frames too: on a phone the article page is where a visitor decides.
        QStringLiteral("<form class=\"ablegen\" data-titel=\"%1\" data-preis=\"%2\" data-nummer=\"%3\" "
                       "onsubmit=\"return ablegen(this)\">")
            .arg(attributeValue(name), attributeValue(price), attributeValue(nummer)),
        QStringLiteral("<label>Anzahl <input type=\"text\" name=\"anzahl\" size=\"3\" inputmode=\"numeric\"></label>"),
        QStringLiteral("<input type=\"submit\" value=\"Ablegen\">"), QStringLiteral("</form>")};
}

// --- the files beside the pages --------------------------------------------

namespace {

void writeFile(const QString &path, const QByteArray &bytes)
{
    if (holdsExactly(path, bytes))
        return; // as every page: the same bytes leave the file untouched
    QFile f(path);
    // QFile buffers its writes, so a full disk may not show before flush; its result is tested
    // along with the count of bytes.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size() || !f.flush())
        throw Error(
            QStringLiteral("Die Datei \"%1\" kann nicht geschrieben werden.").arg(QDir::toNativeSeparators(path)));
}

// The caller picks the encoding: UTF-8 for the XML files, which declare it in their first line,
// and Windows-1252 for robots.txt and the record of days.
QByteArray crlf(const QStringList &lines, bool utf8)
{
    QByteArray out;
    for (const QString &l : lines)
        out += (utf8 ? l.toUtf8() : codec::toCp1252(l)) + "\r\n";
    return out;
}

// index.htm, which the final copy leaves to this in the mode: the
// template in the mode's form (modeTemplate), with the start page's head in
// place of its title; a template without that title as it is. Written as a
// page, so that a run with nothing changed leaves it untouched.
void startPageHead(SiteContext &ctx, const QStringList &groups)
{
    const QString source = ctx.paths.templateFolder + QStringLiteral("index.htm");
    QStringList lines = splitLines(modeTemplate(readRegularFile(source), true));
    static const QString title = QStringLiteral("<title>Online-Shop</title>");
    // The title has to end its line for the template to match. The local name hides the function
    // title, and being static it can be used in the lambda without a capture.
    const auto at = std::find_if(lines.begin(), lines.end(), [](const QString &l) { return l.endsWith(title); });
    if (at != lines.end()) {
        // The script added below accepts fragments such as "#3.htm", "#3i12info.htm" or
        // "#warenkorb.htm" and loads that page into the article frame once the window has loaded.
        // Any other fragment leaves the start page as it is.
        QStringList head = startHead(ctx, groups);
        // A page of the shop linked from outside opens inside the frames.
        head << QStringLiteral("<script type=\"text/javascript\">")
             << QStringLiteral(
                    "var venaltoZiel = /^#([0-9]+(i[0-9]+info)?\\.htm|warenkorb\\.htm)$/.exec(location.hash);")
             << QStringLiteral("function zielOeffnen() { if (venaltoZiel) "
                               "window.frames[\"artikelframe\"].location.replace(venaltoZiel[1]); }")
             << QStringLiteral("window.addEventListener(\"load\", zielOeffnen);") << QStringLiteral("</script>");
        // The position is taken as an index because removing and inserting lines invalidates the
        // iterator.
        const qsizetype i = at - lines.begin();
        // Keeps what stands before the title on its line, and its indentation, by putting it in
        // front of the new title.
        head[0] = lines[i].chopped(title.size()) + head[0];
        lines.removeAt(i);
        for (qsizetype j = 0; j < head.size(); ++j)
            lines.insert(i + j, head[j]);
    }
    PageFile page(ctx, QStringLiteral("index.htm"), PageFile::Mode::Text);
    page.lines(lines);
    page.close();
}

// Handler folders the crawlers have no business in, as paths from the
// host's root.
QStringList robotsLines(const SiteContext &ctx)
{
    const auto base = shopBase(ctx.settings.adresse);
    // Rules in robots.txt count from the root of the host, so a shop at ".../shop/" needs "/shop/"
    // in front of the folder; without an address the shop is taken to lie at the root.
    const QString root = base ? QUrl(*base).path() : QStringLiteral("/");
    QStringList out{QStringLiteral("User-agent: *")};
    // An empty Disallow forbids nothing. It is written because a group needs at least one rule
    // after its User-agent line.
    if (bestellweg(ctx) == Bestellweg::Webspace)
        out << QStringLiteral("Disallow: %1%2/").arg(root, kBestellOrdner);
    else
        out << QStringLiteral("Disallow:");
    if (base)
        out << QString() << QStringLiteral("Sitemap: %1sitemap.xml").arg(*base);
    return out;
}

// The pages the sitemap lists, in its order.
QStringList sitemapPages(const SiteContext &ctx, const QStringList &groups)
{
    // The order here is the order in the sitemap and in the record of days. Group pages are named
    // by position from 1, as in shopFrameTop.
    QStringList pages{QStringLiteral("index.htm")};
    for (int i = 0; i < groups.size(); ++i)
        pages << QString::number(i + 1) + QStringLiteral(".htm");
    for (const ListedArticle &a : ctx.listed)
        pages << a.page;
    for (const SiteLink &l : ctx.rules().links)
        if (l.href != u"widerrufen.htm")
            pages << l.href;
    return pages;
}

// One line of the record of days: hash is the SHA-256 in hex digits, day an ISO date kept as text
// because it is only copied on.
struct PageDate {
    QByteArray hash;
    QString day;
};

QHash<QString, PageDate> readPageDates(const QString &path)
{
    QHash<QString, PageDate> out;
    QFile f(path);
    // No file, as on a first run, means that nothing is known; pageDays then gives today to each
    // page it finds.
    if (!f.open(QIODevice::ReadOnly))
        return out;
    for (const QString &line : splitLines(codec::fromCp1252(f.readAll()))) {
        const QStringList parts = line.split(u'\t');
        // A line without exactly three fields or with an impossible date is skipped, so damage
        // costs only the days of the pages concerned. If a name occurs twice, the later line
        // counts.
        if (parts.size() == 3 && QDate::fromString(parts[2], Qt::ISODate).isValid())
            out.insert(parts[0], PageDate{parts[1].toLatin1(), parts[2]});
    }
    return out;
}

// The SHA-256 of a page in the target, in hex: from the run record, which
// noted every page the run wrote or found holding its bytes, else read.
std::optional<QByteArray> pageHash(const SiteContext &ctx, const QString &page)
{
    if (ctx.record) {
        const auto it = ctx.record->entries().constFind(page);
        // An entry without a sum falls through to reading the file. The record holds 32 raw bytes,
        // so both ways convert to hex to match the text in the record of days.
        if (it != ctx.record->entries().cend() && !it->sha256.isEmpty())
            return it->sha256.toHex();
    }
    QFile f(ctx.target + u'/' + page);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    return sha256Of(f.readAll()).toHex();
}

// The day each page's bytes last changed; the record is written anew with
// the pages of this run.
QHash<QString, QString> pageDays(const SiteContext &ctx, const QStringList &pages)
{
    // The start page may still be on its way into its file.
    if (ctx.writer)
        ctx.writer->finish();
    const QString recordPath = pageDatesPath(ctx);
    const QHash<QString, PageDate> before = readPageDates(recordPath);
    QHash<QString, QString> days;
    QStringList record;
    const QString today = ctx.today.toString(Qt::ISODate);
    for (const QString &page : pages) {
        const std::optional<QByteArray> found = pageHash(ctx, page);
        // A page that cannot be opened gets no day, which also keeps it out of the new record and
        // out of the sitemap.
        if (!found)
            continue;
        const QByteArray &hash = *found;
        const auto it = before.constFind(page);
        // The old day stays only while the hash is the recorded one. A page changed from A to B
        // gets today, and so does one changed back to A later, because the record then holds B.
        const QString day = it != before.cend() && it->hash == hash ? it->day : today;
        days.insert(page, day);
        record << page + u'\t' + QString::fromLatin1(hash) + u'\t' + day;
    }
    // QSaveFile writes beside the target and replaces it at commit, so a failure leaves the
    // earlier days intact. Only pages of this run are in the new record; a page that drops out and
    // comes back starts with a new day.
    QSaveFile out(recordPath);
    const QByteArray bytes = crlf(record, false);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
        throw Error(QStringLiteral("Die Datei \"%1\" kann nicht geschrieben werden.")
                        .arg(QDir::toNativeSeparators(recordPath)));
    return days;
}

QStringList sitemapLines(const SiteContext &ctx, const QString &base, const QStringList &pages)
{
    // This call also rewrites the record of days, so it belongs in a run once; a second call would
    // compare with the days just written.
    const QHash<QString, QString> days = pageDays(ctx, pages);
    QStringList out{QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"),
                    QStringLiteral("<urlset xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">")};
    for (const QString &page : pages) {
        if (!days.contains(page))
            continue;
        out << QStringLiteral("<url><loc>%1</loc><lastmod>%2</lastmod></url>").arg(xml(base + page), days.value(page));
    }
    out << QStringLiteral("</urlset>");
    return out;
}

QString feedAvailability(const QString &schema)
{
    // Takes the names availabilityOf returns. Anything else, the empty value included, becomes
    // in_stock, because feedItem writes this element for each article.
    if (schema == u"BackOrder")
        return QStringLiteral("backorder");
    if (schema == u"PreOrder")
        return QStringLiteral("preorder");
    if (schema == u"OutOfStock")
        return QStringLiteral("out_of_stock");
    return QStringLiteral("in_stock");
}

QString element(const char *name, const QString &value)
{
    // The value is escaped here, so callers pass plain text; the name goes in unescaped and has to
    // be a valid tag.
    return QStringLiteral("<%1>%2</%1>").arg(QLatin1String(name), xml(value));
}

QStringList feedItem(const SiteContext &ctx, const QString &base, const ListedArticle &a)
{
    const SiteRules &r = ctx.rules();
    const QString cur = currencyCode(r);
    QStringList out{QStringLiteral("<item>")};
    // The page name serves as the id when the article has no number, so that such an item still
    // has one that differs from page to page.
    out << element("g:id", a.nummer.isEmpty() ? a.page : a.nummer);
    out << element("title", shortDescription(a.name, 150));
    out << element("description",
                   a.description.isEmpty() ? shortDescription(a.name, 100000) : shortDescription(a.description, 5000));
    out << element("link", base + a.page);
    // Relies on feedLines having left out articles without an image; an empty name would yield the
    // bare shop address.
    out << element("g:image_link", base + QString::fromLatin1(QUrl::toPercentEncoding(a.image)));
    out << element("g:price", dotAmount(a.cents) + u' ' + cur);
    out << element("g:availability", feedAvailability(a.availability));
    out << element("g:condition", QStringLiteral("new"));
    if (const auto unit = unitPricing(a.basePrice, a.cents)) {
        out << element("g:unit_pricing_measure", unit->measure);
        out << element("g:unit_pricing_base_measure", unit->baseMeasure);
    }
    if (!a.brand.isEmpty())
        out << element("g:brand", a.brand);
    if (!a.gtin.isEmpty())
        out << element("g:gtin", a.gtin);
    if (!a.mpn.isEmpty())
        out << element("g:mpn", a.mpn);
    // A product counts as identified by its GTIN, or by brand and MPN together. With a brand
    // alone, or an MPN alone, the item says "no".
    if (a.gtin.isEmpty() && (a.brand.isEmpty() || a.mpn.isEmpty()))
        out << element("g:identifier_exists", QStringLiteral("no"));
    const Versandkosten v = versandkosten(ctx.settings, ctx.locale);
    // An amount of 0 is written as free shipping; only a negative one, meaning unknown, leaves the
    // element out.
    if (v.cent >= 0) {
        const long long cost = (v.freiAbCent >= 0 && a.cents >= v.freiAbCent) ? 0 : v.cent;
        out << QStringLiteral("<g:shipping>") + element("g:country", countryCode(r.country))
                   + element("g:price", dotAmount(cost) + u' ' + cur) + QStringLiteral("</g:shipping>");
    }
    out << QStringLiteral("</item>");
    return out;
}

QStringList feedLines(const SiteContext &ctx, const QString &base)
{
    QStringList out{QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"),
                    QStringLiteral("<rss version=\"2.0\" xmlns:g=\"http://base.google.com/ns/1.0\">"),
                    QStringLiteral("<channel>"),
                    element("title", shopName(ctx)),
                    element("link", base + QStringLiteral("index.htm")),
                    element("description", QStringLiteral("Produkte von %1").arg(shopName(ctx)))};
    // The listings need a picture of each product: an article without one stays out.
    for (const ListedArticle &a : ctx.listed)
        if (!a.image.isEmpty())
            out << feedItem(ctx, base, a);
    out << QStringLiteral("</channel>") << QStringLiteral("</rss>");
    return out;
}

} // namespace

QString pageDatesPath(const SiteContext &ctx)
{
    // Lies in the project folder, not in the target, with one file for each targetKey, so that the
    // days of one target are not compared with the pages of another.
    return ctx.paths.projectFolder + QStringLiteral("seitenstand-") + targetKey(ctx) + QStringLiteral(".txt");
}

void suchmaschinenSchreiben(SiteContext &ctx, const QStringList &groups)
{
    // Without this rule nothing is written here, index.htm included.
    if (!ctx.rules().heute)
        return;
    // Comes first because sitemap.xml lists index.htm with the day its bytes last changed, and
    // those bytes must be the final ones. The sitemap and the feed consist of absolute addresses,
    // so without a shop address only index.htm and robots.txt are written.
    startPageHead(ctx, groups);
    writeFile(ctx.pagePath(QStringLiteral("robots.txt")), crlf(robotsLines(ctx), false));
    const auto base = shopBase(ctx.settings.adresse);
    if (!base)
        return;
    const QStringList pages = sitemapPages(ctx, groups);
    writeFile(ctx.pagePath(QStringLiteral("sitemap.xml")), crlf(sitemapLines(ctx, *base, pages), true));
    writeFile(ctx.pagePath(QStringLiteral("produkte.xml")), crlf(feedLines(ctx, *base), true));
}

} // namespace venalto
