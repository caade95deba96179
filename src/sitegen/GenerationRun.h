#pragma once
#include "sitegen/SiteContext.h"

namespace venalto {

// One generation run into ctx.target: every page in its fixed order, the
// price list and the final copy job. The first failure throws Error; what was
// written before stays.
void seitenGenerieren(SiteContext &ctx);

} // namespace venalto
