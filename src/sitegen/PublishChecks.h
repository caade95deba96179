#pragma once
// Whether a site may be published where it is meant to go: the three checks
// that refuse a run before it writes anything, each throwing Error with the
// message the trader sees.
#include "project/ProjectPaths.h"
#include "sitegen/Catalogue.h"
#include "sitegen/SiteContext.h"

namespace venalto {

// The target refused: a run writes its pages and the template files into
// it, so refused are the template folder and a project's data folder (the
// current one, or one holding an article table beside a project in the base
// folder), and everything inside them, links resolved. Throws Error naming
// both folders.
void checkExportFolder(const ProjectPaths &paths, const QString &folder);

// What the run reads, checked before it starts: the logo's name, every
// listed article with its price and picture, the template, terms and legal
// texts it copies or fills in, the legal pages' settings and the order
// route.
void checkSources(SiteContext &ctx);

// A folder in the target where the run puts a file (a page, a copied
// template, a listed article's picture) would stop it halfway: refused,
// naming every one. The preview and upload folders never hold one.
void checkFoldersInTheWay(SiteContext &ctx, const Catalogue &catalogue);

} // namespace venalto
