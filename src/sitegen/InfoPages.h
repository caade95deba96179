#pragma once
// The pages that tell the visitor about the trader: contact, shipping and
// payment, terms, welcome, the home link, and for auctions and showrooms the
// help page and the top bar. Each writes one page of ctx.target.
#include "sitegen/SiteContext.h"

namespace venalto {

// "kontakt.htm"
void kontaktSchreiben(SiteContext &ctx);
// "versand.htm"; steps the bar after the domestic block and after the page.
void versandSchreiben(SiteContext &ctx);
// "agb.htm"; with own terms the data folder's "agb.txt" is copied first.
void agbSchreiben(SiteContext &ctx);
// "haupt.htm"
void hauptSchreiben(SiteContext &ctx);
// "white.htm"
void whiteSchreiben(SiteContext &ctx);
// "info.htm" as written for Auction and Showroom (the Shop copies its own).
void infoSchreiben(SiteContext &ctx);
// "oben.htm" as written for Auction and Showroom (the Shop copies its own).
void obenSchreiben(SiteContext &ctx);

// The rows of a memo: an empty text has none; one final empty row is not
// counted, an empty row elsewhere is.
QStringList memoZeilen(const QStringList &memo);

} // namespace venalto
