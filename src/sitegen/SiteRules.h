#pragma once
// What the "Shop nach heutigem Recht" mode decides for a site, derived once
// from the settings. The page writers ask this record, never the settings,
// whether a page gets a footer, how a price reads or which notes stand
// beside it. With the mode off every answer is "as before".
#include "project/ProjectSettings.h"

#include <QString>
#include <QStringList>

namespace venalto {

struct SiteLink {
    QString href, label;
};

struct SiteRules {
    bool heute = false; // the mode is on
    SiteKind kind = SiteKind::Shop;
    ShopCountry country = ShopCountry::Germany;
    bool swiss = false;      // CHF, "inkl. MWST", no withdrawal right
    bool widerruf = false;   // withdrawal notice and "Vertrag widerrufen"
    bool bestellung = false; // order pages with the order button (Shop only)
    bool webspace = false;   // orders and withdrawals post to bestellung.php
    // Orders from abroad are offered: outside the mode as the tab says; in
    // the mode only with the countries served and their shipping costs.
    bool ausland = false;
    QStringList lieferlaender; // the countries the foreign order page offers
    QString currency;          // "€" or "CHF" in the generator's own texts
    QString taxNote;           // "inkl. MwSt." or the small-business note
    // The legal pages every page of the mode links to, in their order.
    QList<SiteLink> links;
    // Said once to the trader in the window (headless: every run).
    QStringList notices;
};

SiteRules siteRules(const ProjectSettings &settings);

// The countries of [Recht] Lieferlaender as typed ("Österreich, Schweiz"):
// split at commas, semicolons and line breaks, blanks tidied, each once.
QStringList lieferlaenderListe(const QString &typed);

// A price as a visitor reads it: "1.299,00 €", or "CHF 1'299.00" in
// Switzerland; rounded to the cent as formatPrice rounds.
QString priceDisplay(double value, const SiteRules &rules);

// The price in cents, rounded as priceDisplay rounds.
long long priceCents(double value);

// "inkl. MwSt., zzgl. Versandkosten" with "Versandkosten" linking to the
// shipping page (or the small-business or Swiss wording).
QString priceNoteHtml(const SiteRules &rules);

// "Alle Preise in € inkl. MwSt., zzgl. Versandkosten." (or the small-business
// or Swiss wording); with link: "Versandkosten" links to the shipping page.
QString allPricesSentence(const SiteRules &rules, bool link);

// The one-line footer of every page of the main frame the mode writes; it
// ends the page's main part (mainStart).
QString footer(const SiteRules &rules);

// The line every page with a head carries in the mode, whose pages are UTF-8.
inline const QString kMetaCharset = QStringLiteral("<meta charset=\"utf-8\">");

} // namespace venalto
