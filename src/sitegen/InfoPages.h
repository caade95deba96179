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
// "info.htm" as written for Auction and Showroom, and for the Shop in the mode
// (outside it the Shop copies its own).
void infoSchreiben(SiteContext &ctx);
// "oben.htm" as written for Auction and Showroom (the Shop copies its own).
void obenSchreiben(SiteContext &ctx);

// The rows of a memo as its lines hold them: the lines of a memo or a side
// file already leave out the final empty row; an empty row elsewhere counts,
// and a memo of line breaks alone is not empty.
QStringList memoTextLines(const QStringList &memo);

} // namespace venalto
