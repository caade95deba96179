#pragma once
// What the "Shop nach heutigem Recht" mode writes for search engines, shared
// links and free product listings: the head of the start, group and article
// pages (title, description, canonical link, Open Graph), their structured
// data (JSON-LD), "sitemap.xml", "robots.txt" and the product feed
// "produkte.xml". Absolute links need [Recht] Adresse; without it only what
// needs none is written.
#include "sitegen/ListedArticle.h"
#include "sitegen/SiteContext.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <optional>

namespace venalto {

// The shop's address as the base of absolute links, "https://host/path/";
// nullopt when it is empty or no https address.
std::optional<QString> shopBase(const QString &adresse);
// Why the address cannot be used, for the refusing message; empty when it
// can or is empty.
QString adresseError(const QString &adresse);

// "lieferbar", "aufBestellung" or an article's own "Verfügbarkeit" text as
// a schema.org availability ("InStock", "BackOrder", "PreOrder",
// "OutOfStock"); empty for a text that says none of them.
QString availabilityOf(const QString &text);

// Reads a name/value pair of an article into a: identifiers, brand,
// availability and base price; false for any other pair.
bool takePair(ListedArticle &a, const QString &label, const QString &value);

// A description as plain text: markup removed, the common entities read,
// whitespace collapsed, cut at a word to at most limit characters ("…"
// marks the cut).
QString shortDescription(const QString &text, int limit = 155);

// A JSON string, quotes included, that cannot end a <script> block and
// needs no character the page's code page lacks.
QString jsonString(const QString &value);

// "12.50": the price of the feed and of the structured data.
QString dotAmount(long long cents);

// A base price "6,90 € / 100 ml" as the feed's measures: the article's own
// quantity ("750 ml") and the base ("100 ml"), and the schema.org unit
// code; nullopt for a text that does not read so.
struct UnitPricing {
    QString measure, baseMeasure;
    long long baseCents = 0;
    QString baseValue, unitCode;
};
std::optional<UnitPricing> unitPricing(const QString &basePrice, long long articleCents);

// The lines the heads of an article page, a group page and the start page
// carry in the mode.
QStringList articleHead(const SiteContext &ctx, const ListedArticle &a);
QStringList groupHead(const SiteContext &ctx, const QString &group, const QString &page,
                      const QStringList &articleNames);
QStringList startHead(const SiteContext &ctx, const QStringList &groups);

// A group or article page opened on its own is a whole page of the shop:
// the head loads the cart's scripts ("seite.js" tells the two cases apart),
// the top carries the shop's name and logo, the cart link and the group
// menu. Inside the frames those parts are hidden ("shoprahmen").
QStringList shopFrameHead();
QStringList shopFrameTop(const SiteContext &ctx, const QStringList &groups);
// "Ablegen" on an article page opened on its own; the cart line is the one
// the group page's row adds.
QStringList addToCartForm(const QString &name, const QString &price, const QString &nummer);

// After the final copy: "index.htm" with the start page's head in place of
// the template's title, "robots.txt", and with the address "sitemap.xml"
// and "produkte.xml". The days of last change of every page are kept in
// the project folder (pageDatesPath), never in the site.
void suchmaschinenSchreiben(SiteContext &ctx, const QStringList &groups);

QString pageDatesPath(const SiteContext &ctx);

// "noindex": the order pages and the withdrawal function.
inline const QString kNoindex = QStringLiteral("<meta name=\"robots\" content=\"noindex\">");

} // namespace venalto
