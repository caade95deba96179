#pragma once
#include "sitegen/SiteContext.h"

namespace venalto {

// One generation run into ctx.target: every page in its fixed order, the
// price list and the final copy job. What can be known to fail (an article,
// a template, picture, logo or terms file missing, a folder in the target
// where a file goes) throws Error before the target is touched; a later failure throws Error and what was written
// before stays.
void seitenGenerieren(SiteContext &ctx);

} // namespace venalto
