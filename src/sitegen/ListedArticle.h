#pragma once
// One article of the catalogue as the search engines' head lines, the
// structured data, the sitemap and the product feed describe it. The
// catalogue gathers them in the mode; with the mode off none is made.
#include <QString>

namespace venalto {

struct ListedArticle {
    QString name, nummer, group; // trimmed
    QString page;                // "1i2info.htm"
    QString groupPage;           // "1.htm"
    QString description;         // plain text of the article's description
    long long cents = 0;
    QString gtin, mpn, brand;
    QString availability; // schema.org name: "InStock", "BackOrder", ...
    QString basePrice;    // the pair "Grundpreis" as typed
    QString image;        // the picture's name within the site; empty for none
};

} // namespace venalto
