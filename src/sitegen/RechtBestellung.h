#pragma once
// The cart and the order pages as the "Shop nach heutigem Recht" mode writes
// them: prices in euro (or CHF), one order page whose fields, summary with
// shipping and total, and the button "Zahlungspflichtig bestellen" stand
// together, no pre-written confirmations, no card or account fields.
#include "sitegen/SiteContext.h"

namespace venalto {

// On the order page and in the confirmation: the information on the
// statutory warranty for goods (Art. 246a § 1 Abs. 1 Nr. 8 EGBGB).
inline const QString kMaengelhaftung = QStringLiteral("Es gilt das gesetzliche Mängelhaftungsrecht.");

void warenkorbRechtSchreiben(SiteContext &ctx);
void bestellformRechtSchreiben(SiteContext &ctx, bool ausland);

} // namespace venalto
