#pragma once
// The catalogue of a site: the group list, "menu.htm", "data.js", one page
// per group, one information page per article and the article pictures.
#include "sitegen/Prices.h"
#include "sitegen/SiteContext.h"

#include <QLocale>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace venalto {

// Checks every article before a page is written: a PREIS that does not read
// as a number would give a meaningless price, and a BILD that is not a
// plain file name of the data folder (holds "/", "\", "*" or "?", is "."
// or "..", blanks only, or names a folder there) would copy something other
// than one picture into the site; the picture of an article the catalogue
// lists that is no readable file there, or a text the price list could not
// hold, would end the run halfway.
// Throws one Error listing every offender with name, number and the
// offending text, and every missing file: each picture once, and the paths
// in missingFiles (what else the run would read and found missing). The
// table's current record is current again afterwards.
void checkArticles(SiteContext &ctx, const QStringList &missingFiles = {});

// What one walk of the table gives the catalogue: the group list and, for
// each group, the record numbers of its articles in the order its page
// lists them.
struct Catalogue {
    // `gruppeliste`: the distinct GRUPPE texts as held, never empty, in the
    // order a walk in the table's order at the start first meets them.
    QStringList groups;
    // Group i lists the records at recordLists[groupList[i]]: groups that differ only
    // by blanks and control characters at the ends share one list.
    std::vector<int> groupList;
    std::vector<std::vector<int>> recordLists;
    // Every record listed, in the order the table stands in after the walk;
    // empty when that order may be another.
    std::vector<int> tableOrder;

    const std::vector<int> &articlesOf(int gruppe) const { return recordLists[size_t(groupList[size_t(gruppe)])]; }
};

// Fills the group list and every group's articles. With groups, it sets the
// table's order from `asort` (none: record order; "Sortiert": NAME), which
// the table keeps after the run; the rows follow that order. One walk when
// the table already stands in that order, else a first one in the order
// it had, which numbers the groups.
Catalogue collectGroups(SiteContext &ctx);

// "menu.htm": one link per group.
void menuSchreiben(SiteContext &ctx, const QStringList &groups);

// "data.js", the group pages, the article information pages and one copy
// job per article picture; ctx.progress steps once per group. A page the
// target holds as the run's record says it was made from the same inputs is
// not made again. Moves the table to each article in record order, then to
// those whose pages are made; sets ctx.tableInputs for the price list.
void katalogSchreiben(SiteContext &ctx, const Catalogue &catalogue);

// "«group»i«position»info.htm"
QString infoPageName(int gruppe, int position);

} // namespace venalto
