// What the mode writes for search engines and product listings, read the way
// their readers read it: the JSON-LD as JSON with the properties a product
// result needs, the feed as XML with the attributes the listings require,
// the days of the sitemap across runs, and the pieces that turn a trader's
// text into a head line.
#include "SiteFixture.h"
#include "TestPhoto.h"
#include "platform/Codec.h"
#include "platform/Error.h"
#include "project/RechtTexte.h"
#include "sitegen/FinalCopy.h"
#include "sitegen/GenerationRun.h"
#include "sitegen/SearchEngines.h"

#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QXmlStreamReader>

using namespace venalto;
using namespace venalto::test;

namespace {

// Shop of three articles that the tests share as a starting point. Building it only prepares the
// input: templates, settings, records and pictures. A test can still change all of these before it
// calls run(), and again between two runs. Pages are then read back through text() and jsonLd(),
// or as raw bytes through site.page().
class SearchSite {
public:
    SearchSite()
    {
        site.writeTemplates();
        for (const QString &f : {QStringLiteral("recht.js"), QStringLiteral("recht.css"), QStringLiteral("seite.js")})
            writeBytes(site.paths.templateFolder + f, SiteFixture::templateBytes(f));
        for (const QString &f : {kWiderrufText, kDatenschutzText, kImpressumText, kBarrierefreiheitText})
            writeBytes(site.paths.templateFolder + f, "Text\r\n");
        site.table.open();
        ProjectSettings &s = site.settings;
        s.recht = true;
        // The shop name carries a closing script tag, so a test can see that it neither ends a
        // JSON-LD block nor reaches the reader: the seller is expected as "Radhaus Beispiel",
        // without the tag and with one blank.
        s.name = QStringLiteral("Radhaus </script> Beispiel");
        s.strasse = QStringLiteral("Musterweg 1");
        s.plz = QStringLiteral("12345");
        s.ort = QStringLiteral("Beispielstadt");
        s.email = QStringLiteral("laden@radhaus.example");
        s.versandkosten = QStringLiteral("4,90");
        s.adresse = QStringLiteral("https://www.radhaus.example/shop");
        // An extra detail is a pair of fields, with the label in Z1 and its value in Z4, or the
        // label in Z2 and its value in Z5. Here the pairs give the article number and the brand.
        // As the first article of the first group, the record becomes 1i1info.htm.
        site.table.addRecord({{field::GRUPPE, "Räder"}, {field::NAME, "Rad </script><script>alert(1)</script>"},
                              {field::NUMMER, "R-1"}, {field::PREIS, "1299,00"}, {field::BILD, "rad.jpg"},
                              {field::Z1, "EAN"}, {field::Z4, "4006381333931"}, {field::Z2, "Marke"},
                              {field::Z5, "Radwerk"}, {field::NOTES, "Ein Rad mit \u201eSchwung\u201c und \u2713."}});
        // The price and the base price together give the amount sold: 4,95 is a quarter of 19,80
        // per litre, so the feed is expected to say 250 ml. The article has neither an EAN nor a
        // brand, which the test of the feed relies on.
        site.table.addRecord({{field::GRUPPE, "Pflege"}, {field::NAME, "Öl"}, {field::NUMMER, "P-2"},
                              {field::PREIS, "4,95"}, {field::BILD, "oel.jpg"}, {field::Z1, "Grundpreis"},
                              {field::Z4, "19,80 € / 1 l"}, {field::Z2, "Verfügbarkeit"}, {field::Z5, "ausverkauft"}});
        // Second article of the second group, so its page is 2i2info.htm. It has no picture on
        // purpose and must not appear in the feed.
        site.table.addRecord({{field::GRUPPE, "Pflege"}, {field::NAME, "Lappen"}, {field::NUMMER, "P-3"},
                              {field::PREIS, "1,00"}});
        // These few bytes are no readable picture. The tests that keep them expect the pages to
        // link the file under its own name, rad.jpg; the photo test replaces it with a real photo
        // and expects the sized names instead.
        writeBytes(site.paths.dataFolder + QStringLiteral("rad.jpg"), "rad");
        writeBytes(site.paths.dataFolder + QStringLiteral("oel.jpg"), "oel");
    }

    // Generates the whole site as if on the given day. The day is fixed, not taken from the clock,
    // so that the dates in the sitemap can be compared with literal values.
    void run(QDate day = QDate(2027, 1, 4))
    {
        SiteContext ctx = site.ctx();
        ctx.today = day;
        seitenGenerieren(ctx);
    }

    // The pages of the mode are UTF-8.
    QString text(const QString &f) const { return QString::fromUtf8(site.page(f)); }

    // The JSON-LD blocks of a page, parsed.
    QList<QJsonObject> jsonLd(const QString &page) const
    {
        // The match is not greedy and ends at the first closing tag, as a browser does. A closing
        // tag left unescaped in a text would cut the JSON short and show up as a parse error.
        static const QRegularExpression block(
            QStringLiteral("<script type=\"application/ld\\+json\">(.*?)</script>"),
            QRegularExpression::DotMatchesEverythingOption);
        QList<QJsonObject> out;
        const QString t = text(page);
        // A block that does not parse is reported and still adds an empty object, so the size of
        // the list stays the number of blocks on the page. Callers that take value(0) get an empty
        // object when there is no block, and their comparisons then fail instead of crashing.
        for (auto it = block.globalMatch(t); it.hasNext();) {
            QJsonParseError error{};
            const QJsonDocument doc = QJsonDocument::fromJson(it.next().captured(1).toUtf8(), &error);
            EXPECT_EQ(error.error, QJsonParseError::NoError) << page.toStdString();
            out << doc.object();
        }
        return out;
    }

    SiteFixture site;
};

TEST(SearchEngines, ProductDataHoldsWhatAProductResultRequiresAndNoNameEndsTheBlock)
{
    SearchSite r;
    r.run();
    const QString page = r.text(QStringLiteral("1i1info.htm"));
    // Only the one block's own closing tag: the name's "</script>" is escaped.
    const qsizetype open = page.indexOf(u"<script type=\"application/ld+json\">"_qs);
    ASSERT_GE(open, 0);
    // The first closing tag after the block opens has to stand directly behind the brace that
    // closes the JSON. An unescaped tag inside the name would come earlier and make the two
    // positions differ. If no closing tag is found at all, -1 is compared with 0 and fails too.
    EXPECT_EQ(page.indexOf(u"</script>"_qs, open),
              page.indexOf(u"}</script>"_qs, open) + 1);
    // Each value must come out of jsonString without "<" and with characters of code page 1252
    // only. The line separator U+2028 and the Chinese character are not in that code page, so they
    // can only pass when written as escapes.
    for (const char16_t *value : {u"</script>", u"<!--", u"a\u2028b", u"\u4e2d"})
        EXPECT_TRUE(codec::fitsCp1252(jsonString(QString::fromUtf16(value)))
                    && !jsonString(QString::fromUtf16(value)).contains(u'<'))
            << jsonString(QString::fromUtf16(value)).toStdString();
    const QList<QJsonObject> blocks = r.jsonLd(QStringLiteral("1i1info.htm"));
    ASSERT_EQ(blocks.size(), 1);
    const QJsonObject p = blocks[0];
    EXPECT_EQ(p[u"@type"].toString(), u"Product");
    // The tags are gone from the name but the text between them stays: "Rad
    // </script><script>alert(1)</script>" becomes "Rad alert(1)".
    EXPECT_EQ(p[u"name"].toString(), u"Rad alert(1)"_qs);
    EXPECT_EQ(p[u"description"].toString(), u"Ein Rad mit \u201eSchwung\u201c und \u2713."_qs);
    EXPECT_EQ(p[u"sku"].toString(), u"R-1");
    EXPECT_EQ(p[u"gtin13"].toString(), u"4006381333931");
    EXPECT_EQ(p[u"brand"].toObject()[u"name"].toString(), u"Radwerk");
    // The address in the settings has no slash at its end, so this also checks that one is put
    // between the address and the file name.
    EXPECT_EQ(p[u"image"].toString(), u"https://www.radhaus.example/shop/rad.jpg");
    const QJsonObject offer = p[u"offers"].toObject();
    // Prices are entered with a decimal comma and must be written with a point: 1299,00 becomes
    // 1299.00, and the shipping costs 4,90 become 4.90 below.
    EXPECT_EQ(offer[u"price"].toString(), u"1299.00");
    EXPECT_EQ(offer[u"priceCurrency"].toString(), u"EUR");
    EXPECT_EQ(offer[u"availability"].toString(), u"https://schema.org/InStock");
    EXPECT_EQ(offer[u"url"].toString(), u"https://www.radhaus.example/shop/1i1info.htm");
    EXPECT_EQ(offer[u"seller"].toObject()[u"name"].toString(), u"Radhaus Beispiel");
    EXPECT_EQ(offer[u"hasMerchantReturnPolicy"].toObject()[u"merchantReturnDays"].toInt(), 14);
    EXPECT_EQ(offer[u"shippingDetails"].toObject()[u"shippingRate"].toObject()[u"value"].toString(), u"4.90");

    // The article's own pairs: sold out, a base price per litre.
    const QJsonObject oil = r.jsonLd(QStringLiteral("2i1info.htm")).value(0)[u"offers"].toObject();
    EXPECT_EQ(oil[u"availability"].toString(), u"https://schema.org/OutOfStock");
    const QJsonObject unit = oil[u"priceSpecification"].toObject();
    EXPECT_EQ(unit[u"price"].toString(), u"19.80");
    EXPECT_EQ(unit[u"referenceQuantity"].toObject()[u"unitCode"].toString(), u"LTR");

    // The page of the second group has a trail of two steps, and the last one is the page itself.
    const QJsonObject crumbs = r.jsonLd(QStringLiteral("2.htm")).value(0);
    EXPECT_EQ(crumbs[u"@type"].toString(), u"BreadcrumbList");
    EXPECT_EQ(crumbs[u"itemListElement"].toArray().size(), 2);
    EXPECT_EQ(crumbs[u"itemListElement"].toArray()[1].toObject()[u"item"].toString(),
              u"https://www.radhaus.example/shop/2.htm");
}

// The attributes the listings mark required, per item; identifiers or the
// note that there are none.
TEST(SearchEngines, FeedItemsCarryTheRequiredAttributes)
{
    SearchSite r;
    r.run();
    // The reader gets the raw bytes and not text(), so the encoding is worked out by the XML
    // reader just as a real reader of the feed would do it.
    QXmlStreamReader xml(r.site.page(QStringLiteral("produkte.xml")));
    // Per item: each element's text under its path below the item ("g:shipping/g:price").
    QList<QHash<QString, QString>> items;
    // Holds the open elements below the current item; the item itself and everything before the
    // first item are left out. For a shipping price it grows to "g:shipping/g:price" and shrinks
    // by one at each end tag. The end tag of an item meets an empty path, which is why that case
    // is checked before removing.
    QStringList path;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            if (xml.qualifiedName() == u"item")
                items.append(QHash<QString, QString>());
            else if (!items.isEmpty())
                path << xml.qualifiedName().toString();
        } else if (xml.isCharacters() && !items.isEmpty() && !path.isEmpty() && !xml.isWhitespace()) {
            // Text is appended because the reader may deliver the text of one element in several
            // pieces.
            items.last()[path.join(u'/')] += xml.text().toString();
        } else if (xml.isEndElement() && !path.isEmpty()) {
            path.removeLast();
        }
    }
    // The loop also stops at the first XML error, so without this check a broken feed would look
    // like a short one.
    ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    ASSERT_EQ(items.size(), 2); // the cloth has no picture, which a listing needs
    for (const auto &item : items)
        for (const char *required :
             {"g:id", "title", "description", "link", "g:image_link", "g:price", "g:availability", "g:condition"})
            EXPECT_FALSE(item.value(QLatin1String(required)).isEmpty()) << required;
    EXPECT_EQ(items[0][u"g:price"_qs], u"1299.00 EUR");
    EXPECT_EQ(items[0][u"g:gtin"_qs], u"4006381333931");
    // With an EAN the note on missing identifiers must be absent; the oil has no identifier, so
    // its item must say "no".
    EXPECT_FALSE(items[0].contains(u"g:identifier_exists"_qs));
    EXPECT_EQ(items[1][u"g:identifier_exists"_qs], u"no");
    EXPECT_EQ(items[1][u"g:availability"_qs], u"out_of_stock");
    // The amount is worked out from the two prices: 4.95 / 19.80 = 0.25 of 1 l, written in the
    // smaller unit as 250 ml.
    EXPECT_EQ(items[1][u"g:unit_pricing_measure"_qs], u"250 ml");
    EXPECT_EQ(items[1][u"g:unit_pricing_base_measure"_qs], u"1 l");
    EXPECT_EQ(items[1][u"g:price"_qs], u"4.95 EUR");
    // The country and the price of shipping are nested, so their keys carry the outer element.
    // This keeps the shipping price apart from the article's own g:price.
    EXPECT_EQ(items[1][u"g:shipping/g:country"_qs], u"DE");
    EXPECT_EQ(items[1][u"g:shipping/g:price"_qs], u"4.90 EUR");
}

// Three runs on three days: the first creates the pages, the second changes nothing and so must
// leave no trace of its day, the third follows a new price for one article. Only the pages that
// show this price may take the third day.
TEST(SearchEngines, SitemapKeepsTheDayOfTheLastChangeAcrossRuns)
{
    SearchSite r;
    r.run(QDate(2027, 1, 4));
    r.run(QDate(2027, 2, 1)); // nothing changed
    // The third record is the cloth, shown on 2i2info.htm and in the list of 2.htm. The change
    // counts only once post() has stored it, so it has to come before the run.
    r.site.table.goToRecordNumber(3);
    r.site.table.edit();
    r.site.table.setFieldText(field::PREIS, QStringLiteral("1,50"));
    r.site.table.post();
    r.run(QDate(2027, 3, 1));
    const QString map = r.text(QStringLiteral("sitemap.xml"));
    // Gives the day the sitemap states for a page, or an empty text when the page has no such
    // entry. The page name is escaped because its dot would otherwise match any character.
    const auto day = [&](const QString &page) {
        const QRegularExpression re(QStringLiteral("<loc>https://www.radhaus.example/shop/%1</loc><lastmod>([0-9-]+)<")
                                        .arg(QRegularExpression::escape(page)));
        return re.match(map).captured(1);
    };
    EXPECT_EQ(day(QStringLiteral("1i1info.htm")), u"2027-01-04");
    EXPECT_EQ(day(QStringLiteral("2i2info.htm")), u"2027-03-01");
    EXPECT_EQ(day(QStringLiteral("2.htm")), u"2027-03-01");
    EXPECT_EQ(day(QStringLiteral("impressum.htm")), u"2027-01-04");
    EXPECT_TRUE(day(QStringLiteral("widerrufen.htm")).isEmpty());
    // The record lives in the project folder, never in the site.
    EXPECT_TRUE(pageDatesPath(r.site.ctx()).startsWith(r.site.paths.projectFolder));
    // The slash is added so that only paths inside the site folder match, not a neighbouring
    // folder whose name merely begins the same way.
    EXPECT_FALSE(pageDatesPath(r.site.ctx()).startsWith(r.site.target + u'/'));
}

TEST(SearchEngines, WithoutTheAddressNothingNeedsAnAbsoluteLink)
{
    SearchSite r;
    r.site.settings.adresse.clear();
    r.run();
    EXPECT_FALSE(r.site.has(QStringLiteral("sitemap.xml")));
    EXPECT_FALSE(r.site.has(QStringLiteral("produkte.xml")));
    // An empty Disallow permits everything. There is no Sitemap line, as that line needs an
    // absolute address.
    EXPECT_EQ(r.site.page(QStringLiteral("robots.txt")), "User-agent: *\r\nDisallow:\r\n");
    for (const QString &page : {QStringLiteral("1.htm"), QStringLiteral("1i1info.htm")}) {
        const QString t = r.text(page);
        EXPECT_TRUE(t.contains(u"<title>"_qs)) << page.toStdString();
        EXPECT_TRUE(t.contains(u"<meta name=\"description\""_qs)) << page.toStdString();
        EXPECT_FALSE(t.contains(u"https://"_qs.append(u"www"))) << page.toStdString();
        EXPECT_FALSE(t.contains(u"rel=\"canonical\""_qs)) << page.toStdString();
    }
}

TEST(SearchEngines, AddressThatIsNoHttpsAddressRefusesTheRun)
{
    // One reason for refusal each: no scheme, http instead of https, no host, a blank in the host,
    // and a query behind the path.
    for (const char *bad : {"www.radhaus.example", "http://www.radhaus.example/", "https://", "https://a b.example/",
                            "https://www.radhaus.example/?id=1"}) {
        // Each address gets a new site, so the empty file list below proves that the run was
        // refused before it wrote anything. The message must name the setting, so that the user
        // can find it.
        SearchSite r;
        r.site.settings.adresse = QString::fromUtf8(bad);
        const std::string message = errorText([&] { r.run(); });
        EXPECT_NE(message.find("Adresse des Shops"), std::string::npos) << bad << ": " << message;
        EXPECT_TRUE(r.site.files().isEmpty()) << bad;
    }
    // A missing slash at the end, a path and blanks around the address are all accepted.
    for (const char *good : {"https://www.radhaus.example", "https://radhaus.example/laden/", " https://x.example/a "})
        EXPECT_TRUE(shopBase(QString::fromUtf8(good)).has_value()) << good;
    // The base always ends in a slash here, so a page name can be put directly behind it.
    EXPECT_EQ(*shopBase(u"https://www.radhaus.example"_qs), u"https://www.radhaus.example/");
}

TEST(SearchEngines, DescriptionIsPlainTextCutAtAWord)
{
    // Inline tags vanish without a gap while a line break counts as a blank, and runs of white
    // space become one. Entities are still text after the tags are gone, so "&lt;D&gt;" ends up as
    // "<D>". With a limit of 12, "eins zwei drei vier" is cut back to the last whole word, and a
    // comma before the cut is dropped. A single long word has no blank to cut at: a limit of 10
    // leaves nine letters before the ellipsis.
    const struct {
        const char16_t *in;
        int limit;
        const char16_t *out;
    } cases[] = {
        {u"<b>Fett</b>gedruckt und <i>schräg</i>", 155, u"Fettgedruckt und schräg"},
        {u"Zeile eins<br>Zeile zwei\r\n\r\n  drei", 155, u"Zeile eins Zeile zwei drei"},
        {u"A &amp; B &quot;C&quot; &lt;D&gt;&nbsp;E", 155, u"A & B \"C\" <D> E"},
        {u"eins zwei drei vier", 12, u"eins zwei …"},
        {u"eins, zwei drei", 8, u"eins …"},
        {u"Donaudampfschifffahrtsgesellschaft", 10, u"Donaudamp …"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(shortDescription(QString::fromUtf16(c.in), c.limit), QString::fromUtf16(c.out))
            << QString::fromUtf16(c.in).toStdString();
}

TEST(SearchEngines, PairsAndBasePricesReadAsTheTraderWroteThem)
{
    // "nicht lieferbar" contains "lieferbar" and must still mean sold out. A text that is not
    // understood, such as "bald", gives an empty result and no guess.
    const struct {
        const char16_t *text;
        const char16_t *availability;
    } said[] = {
        {u"lieferbar", u"InStock"},          {u"aufBestellung", u"BackOrder"}, {u"auf Bestellung", u"BackOrder"},
        {u"Vorbestellung", u"PreOrder"},     {u"nicht lieferbar", u"OutOfStock"}, {u"bald", u""},
        {u"", u""},
    };
    for (const auto &c : said)
        EXPECT_EQ(availabilityOf(QString::fromUtf16(c.text)), QString::fromUtf16(c.availability))
            << QString::fromUtf16(c.text).toStdString();

    // The measure is the article's price divided by the base price, times the base amount. 974
    // cents at 12,99 per kg give 0.7498 kg, rounded to 750 g; 300 cents at 2,00 per metre give 1.5
    // m, written as 150 cm. The null pointers mark a text without a base price, for which no
    // result is expected.
    const struct {
        const char16_t *basePrice;
        long long cents;
        const char16_t *measure, *base, *code;
    } units[] = {
        {u"6,90 € / 100 ml", 690, u"100 ml", u"100 ml", u"MLT"},
        {u"12,99 €/kg", 974, u"750 g", u"1 kg", u"KGM"},
        {u"CHF 3.20 pro 1 l", 160, u"500 ml", u"1 l", u"LTR"},
        {u"2,00 EUR je m", 300, u"150 cm", u"1 m", u"MTR"},
        {u"günstig", 100, nullptr, nullptr, nullptr},
    };
    for (const auto &c : units) {
        const auto u = unitPricing(QString::fromUtf16(c.basePrice), c.cents);
        SCOPED_TRACE(QString::fromUtf16(c.basePrice).toStdString());
        ASSERT_EQ(u.has_value(), c.measure != nullptr);
        // The case without a result ends here, since the lines below would read an empty optional
        // and null pointers.
        if (!u)
            continue;
        EXPECT_EQ(u->measure, QString::fromUtf16(c.measure));
        EXPECT_EQ(u->baseMeasure, QString::fromUtf16(c.base));
        EXPECT_EQ(u->unitCode, QString::fromUtf16(c.code));
    }

    // takePair returns true when it knows the label and has used the pair, false for one like
    // "Farbe" that is no product data. Case and blanks around the label do not matter, and blanks
    // inside the EAN are removed. The maker is given before and after the brand, so both orders
    // are tried on one article.
    ListedArticle a;
    EXPECT_TRUE(takePair(a, u" ean "_qs, u"4006381 333931"_qs));
    EXPECT_TRUE(takePair(a, u"Hersteller"_qs, u"Kettenwerk"_qs));
    EXPECT_TRUE(takePair(a, u"Marke"_qs, u"Radwerk"_qs));
    EXPECT_TRUE(takePair(a, u"Hersteller"_qs, u"Andere"_qs));
    EXPECT_FALSE(takePair(a, u"Farbe"_qs, u"Grün"_qs));
    EXPECT_EQ(a.gtin, u"4006381333931");
    EXPECT_EQ(a.brand, u"Radwerk"); // the brand over the maker, in either order
}

TEST(SearchEngines, OrderPagesAndTheWithdrawalFunctionStayOutOfTheIndex)
{
    SearchSite r;
    r.site.settings.d = true;
    r.site.settings.vk = true;
    r.site.settings.iban = QStringLiteral("DE89370400440532013000");
    r.run();
    // Pages that serve an order or a withdrawal must carry the noindex mark, while the pages with
    // content below must not, or they would drop out of the search results.
    for (const QString &page : {QStringLiteral("warenkorb.htm"), QStringLiteral("bestellung.htm"),
                                QStringLiteral("widerrufen.htm")})
        EXPECT_TRUE(r.text(page).contains(kNoindex)) << page.toStdString();
    for (const QString &page : {QStringLiteral("1.htm"), QStringLiteral("1i1info.htm"), QStringLiteral("impressum.htm")})
        EXPECT_FALSE(r.text(page).contains(kNoindex)) << page.toStdString();
    EXPECT_FALSE(r.text(QStringLiteral("sitemap.xml")).contains(u"warenkorb.htm"_qs));
}

// In the mode too a run with nothing changed writes nothing: the start
// page, robots.txt, the sitemap and the feed included.
TEST(SearchEngines, ARunWithNothingChangedLeavesEveryFileUntouched)
{
    SearchSite s;
    // The start page needs this title line, because the shop's head takes its place. The check for
    // og:title below makes sure that this happened, so that the comparison covers a start page the
    // mode has really changed.
    writeBytes(s.site.paths.templateFolder + QStringLiteral("index.htm"),
               "<html><head>\r\n<title>Online-Shop</title>\r\n</head></html>\r\n");
    s.run();
    const QMap<QString, FileState> first = snapshot(s.site.target);
    ASSERT_TRUE(first.contains(QStringLiteral("sitemap.xml")));
    ASSERT_NE(first.value(QStringLiteral("index.htm")).bytes.indexOf("og:title"), -1);
    // Both repeats are compared with the first run, so a file that changes only on the second
    // repeat is noticed as well. The copy job is replaced each time so that nothing is carried
    // over from the run before.
    for (int again = 0; again < 2; ++again) {
        tick();
        s.site.copy = CopyJob();
        s.run();
        EXPECT_EQ(changedFiles(first, snapshot(s.site.target)), QStringList());
    }
}

// A phone photo goes online in sizes for the screen, none with its GPS
// position, the original stays at home; an unchanged photo is not made again.
TEST(SearchEngines, PhotosGoOnlineInSizesWithoutTheirPositionAndOnlyOnce)
{
    SearchSite r;
    // The photo is made 2000 wide and 1500 high, but with 6 as third argument the page is expected
    // to show it upright, 1500 by 2000. The largest size is therefore named 1500, after the width
    // as shown.
    writeBytes(r.site.paths.dataFolder + QStringLiteral("rad.jpg"), testPhoto(2000, 1500, 6));
    r.run();
    const QString page = r.text(QStringLiteral("1i1info.htm"));
    EXPECT_TRUE(page.contains(u"<source type=\"image/webp\" srcset=\"rad-jpg-320.webp 320w, rad-jpg-800.webp 800w, "
                              "rad-jpg-1500.webp 1500w\""_qs))
        << page.toStdString();
    EXPECT_TRUE(page.contains(u"width=\"1500\" height=\"2000\""_qs));
    EXPECT_FALSE(r.site.has(QStringLiteral("rad.jpg")));
    // The group list shows the smallest size, on the first screen without waiting.
    EXPECT_TRUE(r.text(QStringLiteral("1.htm")).contains(
        u"<img src=\"rad-jpg-320.jpg\" width=\"96\" height=\"128\" alt=\"\"></picture>Rad"_qs));
    // The picture the search engines and the listings show is the largest.
    EXPECT_TRUE(page.contains(u"<meta property=\"og:image\" content=\"https://www.radhaus.example/shop/rad-jpg-1500.jpg\">"_qs));
    EXPECT_TRUE(r.text(QStringLiteral("produkte.xml")).contains(u"<g:image_link>https://www.radhaus.example/shop/rad-jpg-1500.jpg<"_qs));
    // Searches the bytes of every file below the site folder, hidden files and subfolders
    // included, so a copy of the original left anywhere would be found.
    for (QDirIterator it(r.site.target, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();) {
        const QString f = it.next();
        EXPECT_FALSE(readBytes(f).contains(kGpsSeconds)) << f.toStdString();
    }

    // A name with a blank and a comma stays one candidate of srcset.
    r.site.table.goToRecordNumber(2);
    r.site.table.edit();
    r.site.table.setFieldText(field::BILD, u"Öl, fein.jpg"_qs);
    r.site.table.post();
    writeBytes(r.site.paths.dataFolder + u"Öl, fein.jpg"_qs, testPhoto(400, 300));
    r.run();
    // In srcset a blank ends the address and a comma can separate candidates, so both are written
    // as %20 and %2C, and the umlaut as its UTF-8 bytes. The photo is 400 wide, so the sizes end
    // at 400. On disk the file keeps its plain name, as the next check shows.
    EXPECT_TRUE(r.text(QStringLiteral("2i1info.htm")).contains(u"srcset=\"%C3%96l%2C%20fein-jpg-320.jpg 320w, %C3%96l%2C%20fein-jpg-400.jpg 400w\""_qs))
        << r.text(QStringLiteral("2i1info.htm")).toStdString();
    EXPECT_TRUE(r.site.has(u"Öl, fein-jpg-400.webp"_qs));

    const QString derived = r.site.target + QStringLiteral("/rad-jpg-800.webp");
    // The time is taken before a run with the same photo. The start page is deleted so that its
    // return proves this run really worked; without that, an unchanged time would say little.
    const QDateTime made = QFileInfo(derived).lastModified();
    QFile::remove(r.site.target + QStringLiteral("/index.htm")); // the rest of the run still happens
    r.run();
    EXPECT_EQ(QFileInfo(derived).lastModified(), made);
    EXPECT_TRUE(r.site.has(QStringLiteral("index.htm")));

    // A new photo under the same name is made again, in its own sizes.
    writeBytes(r.site.paths.dataFolder + QStringLiteral("rad.jpg"), testPhoto(1000, 750, 1, 2));
    r.run();
    EXPECT_TRUE(r.text(QStringLiteral("1i1info.htm")).contains(u"width=\"1000\" height=\"750\""_qs));
    EXPECT_TRUE(r.site.has(QStringLiteral("rad-jpg-1000.webp")));
}

// The start page is the template's frameset with the shop's own head in
// place of its title, compared with its golden file; the rest of the
// template stays as the mode's final copy made it.
TEST(SearchEngines, StartPageHeadInTheTemplatesFrameset)
{
    SearchSite r;
    const QByteArray raw = readBytes(sourceDir() + QStringLiteral("/templates/index.htm"));
    writeBytes(r.site.paths.templateFolder + QStringLiteral("index.htm"), raw);
    // The final copy of the mode brought it over in UTF-8.
    const QByteArray original = modeTemplate(raw, true).toUtf8();
    r.site.settings.logo = QStringLiteral("logo.gif");
    writeBytes(r.site.paths.dataFolder + QStringLiteral("logo.gif"), "GIF89a");
    r.run();
    const QByteArray page = r.site.page(QStringLiteral("index.htm"));
    const QByteArray title = "<title>Online-Shop</title>\r\n";
    const qsizetype at = original.indexOf(title);
    // The cuts below rely on this position; without the title line they would compare the wrong
    // parts.
    ASSERT_GT(at, 0);
    ASSERT_TRUE(page.startsWith(original.left(at)));
    ASSERT_TRUE(page.endsWith(original.mid(at + title.size())));
    // The new head is what the page has gained plus the title it replaced. The title line is 28
    // bytes long, so a template of 1000 bytes and a page of 1500 would give a head of 528 bytes.
    const QByteArray head = page.mid(at, page.size() - original.size() + title.size());
    const QString golden = sourceDir() + QStringLiteral("/tests/sitegen/search/golden/index-kopf.htm");
    // With this variable set, the golden file is written anew from the current output, and the
    // comparison below then passes by itself. The changed file has to be read before it is kept.
    if (qEnvironmentVariableIsSet("VENALTO_UPDATE_GOLDEN"))
        writeBytes(golden, head);
    EXPECT_EQ(head, readBytes(golden));
    const QJsonObject org = r.jsonLd(QStringLiteral("index.htm")).value(0);
    EXPECT_EQ(org[u"@type"].toString(), u"Organization");
    EXPECT_EQ(org[u"logo"].toString(), u"https://www.radhaus.example/shop/logo.gif");
    EXPECT_EQ(org[u"address"].toObject()[u"postalCode"].toString(), u"12345");
}

TEST(SearchEngines, RobotsKeepCrawlersOutOfTheHandlersFolderOnly)
{
    SearchSite r;
    r.site.settings.bestellwegWebspace = true;
    writeBytes(r.site.paths.templateFolder + QStringLiteral("bestellung.php"), "<?php\r\n");
    r.run();
    // Rules in robots.txt count from the root of the host, so the folder is given with the path of
    // the shop's address, /shop. The Sitemap line needs the full address instead.
    EXPECT_EQ(r.site.page(QStringLiteral("robots.txt")),
              "User-agent: *\r\nDisallow: /shop/bestellungen/\r\n\r\nSitemap: https://www.radhaus.example/shop/sitemap.xml\r\n");
}

} // namespace
