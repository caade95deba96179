#pragma once
// The last step of a run: the frameset page, scripts, fixed pages and
// pictures of the template folder, and the logo, copied in one job; the top
// bar and the help page written where Auction and Showroom have their own.
#include "sitegen/SiteContext.h"

namespace venalto {

// Fills ctx.copy entry by entry (writing "oben.htm" and "info.htm" at their
// places for Auction and Showroom) and runs it once.
void schlussKopieren(SiteContext &ctx);

// A logo or picture name that names one file of the data folder: not empty,
// no "/" or "\", no wildcard, not "." or "..".
bool einfacherDateiname(const QString &name);

// Refuses a logo caption whose trimmed name is not a plain file name, before
// a run writes anything: it would copy something else than one picture (the
// data folder itself, or a file outside it) into the site.
void logoPruefen(const ProjectSettings &settings);

} // namespace venalto
