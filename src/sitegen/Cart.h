#pragma once
// The pages through which a visitor orders: the cart and the two order
// forms. Each begins with template texts of the template folder, copied
// line by line; the lines that depend on the settings follow.
#include "sitegen/PageFile.h"
#include "sitegen/SiteContext.h"

namespace venalto {

// Copies the template text `file` of the template folder into the page,
// every line trimmed. A missing or unreadable template throws Error.
void insertTemplate(const SiteContext &ctx, const QString &file, PageFile &page);

// The template texts the cart and the order forms of these settings read,
// by name within the template folder.
QStringList cartTemplates(const ProjectSettings &settings);

// "warenkorb.htm" from "warenkorb.txt", "atswarenkorb.txt" or
// "sfrwarenkorb.txt" by country, then the order buttons.
void warenkorbSchreiben(SiteContext &ctx);

// "bestellung.htm" (domestic) or "bestellunga.htm" (ausland): "b1.txt",
// the order sentence, the form, the second template text by country, the
// payment options checked for that side, the closing lines.
void bestellformSchreiben(SiteContext &ctx, bool ausland);

// The cart's buttons to the order forms, as both modes write them; the
// domestic one names the country (Germany for any other).
QString domesticOrderButton(ShopCountry country);
QString abroadOrderButton();

} // namespace venalto
