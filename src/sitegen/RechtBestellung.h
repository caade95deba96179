#pragma once
// The cart and the order pages as the "Shop nach heutigem Recht" mode writes
// them: prices in euro (or CHF), one order page whose fields, summary with
// shipping and total, and the button "Zahlungspflichtig bestellen" stand
// together, no pre-written confirmations, no card or account fields.
#include "sitegen/SiteContext.h"

namespace venalto {

void warenkorbRechtSchreiben(SiteContext &ctx);
void bestellformRechtSchreiben(SiteContext &ctx, bool ausland);

} // namespace venalto
