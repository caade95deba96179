#pragma once
// The pages the "Shop nach heutigem Recht" mode adds to a site: imprint,
// privacy notice, withdrawal notice, the two-step "Vertrag widerrufen" page,
// the Shop's top bar with the legal links, the site's ".htaccess" and the
// shop data the mode's script reads. None of them is written with the mode
// off.
#include "sitegen/SiteContext.h"

namespace venalto {

// Before anything is written: refuses the run with one German message
// listing what the imprint and the order page lack (name, street, postcode,
// town, e-mail; an IBAN that fails its check; Vorauskasse without IBAN;
// shipping amounts that are no amounts).
void checkRecht(const SiteContext &ctx);

// Copies the starting texts the data folder lacks and notes it for the
// trader; notes the mode's other messages.
void prepareRechtTexte(SiteContext &ctx);

void impressumSchreiben(SiteContext &ctx);   // "impressum.htm"
void datenschutzSchreiben(SiteContext &ctx); // "datenschutz.htm"
// "barrierefreiheit.htm" from the data folder's statement, when it holds text.
inline const QString kBarrierefreiheitSeite = QStringLiteral("barrierefreiheit.htm");
void barrierefreiheitSchreiben(SiteContext &ctx);
void widerrufSchreiben(SiteContext &ctx);   // "widerruf.htm" where the right exists
void widerrufenSchreiben(SiteContext &ctx); // "widerrufen.htm", the withdrawal function
void obenRechtSchreiben(SiteContext &ctx);  // "oben.htm" of the Shop in the mode
void htaccessSchreiben(SiteContext &ctx);   // ".htaccess"
void shopdatenSchreiben(SiteContext &ctx);  // "shopdaten.js"

// A text file as HTML lines: an empty line separates paragraphs, the lines
// of one paragraph are joined by <br>; a single short line without a final
// punctuation mark is a heading; a paragraph beginning with "ENTWURF" or "["
// is the trader's own note and stands out until deleted. Never <pre>, so
// the text fits a phone. The first heading is the page's <h1> unless the
// page has its own (firstIsH1 false), the others <h2>.
QStringList htmlParagraphs(const QString &text, bool firstIsH1 = true);

// Name and postal address in one line: "Name, Straße, PLZ Ort".
QString nameAndAddress(const ProjectSettings &s);

// Our starting texts name the trader through placeholders in «»; each is
// replaced by the settings of the tab "Anschrift".
QString fillPlaceholders(QString text, const ProjectSettings &settings);

// Shipping costs as the order page computes them: cents, or -1 when none is
// set (then the page says how they are calculated).
struct Versandkosten {
    long long cent = -1;
    long long freiAbCent = -1;
    long long auslandCent = -1; // a flat amount for every order from abroad
};
Versandkosten versandkosten(const ProjectSettings &settings, const QLocale &locale);

} // namespace venalto
