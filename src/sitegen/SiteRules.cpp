/*
 * Turns the project's settings into one record of decisions for a run, and writes prices, tax
 * notes and the page footer from that record. siteRules settles country and kind first, because
 * the withdrawal right, the currency, the tax wording, the links and the notices hang on them. The
 * functions that take the record read no settings themselves, so their texts agree within a run.
 * With the mode off the record ends after its first four values, and its texts and links stay
 * empty.
 */
#include "sitegen/SiteRules.h"

#include <QRegularExpression>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace venalto {

namespace {

// Cents on the value's 15 significant digits, as formatPrice rounds.
long long cents(double value)
{
    // The product can land just below half a cent: 1.005 * 100.0 is 100.49999999999999, which
    // would round to 100. Printed with 15 digits it reads 100.5 and rounds to 101. Halves go away
    // from zero, so -1.005 gives -101.
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.15g", value * 100.0);
    return std::llround(std::strtod(buf, nullptr));
}

// Works from the right, so the places still to come do not shift: 1234567 becomes 1234.567, then
// 1.234.567. A minus sign would count as a digit, so callers pass the absolute value.
QString grouped(long long units, QChar separator)
{
    QString digits = QString::number(units);
    for (qsizetype at = digits.size() - 3; at > 0; at -= 3)
        digits.insert(at, separator);
    return digits;
}

} // namespace

QStringList lieferlaenderListe(const QString &typed)
{
    QStringList out;
    // Names are compared after tidying and with their case, so "Schweiz" and "schweiz" both stay.
    // The first mention sets the place in the list.
    for (const QString &part : typed.split(QRegularExpression(QStringLiteral("[,;\\n]"))))
        if (const QString name = part.simplified(); !name.isEmpty() && !out.contains(name))
            out << name;
    return out;
}

SiteRules siteRules(const ProjectSettings &s)
{
    SiteRules r;
    r.heute = s.recht;
    r.kind = s.kind();
    r.country = s.country();
    r.ausland = s.a;
    // Leaves swiss false even when the country is Switzerland.
    if (!r.heute)
        return r;
    r.swiss = r.country == ShopCountry::Switzerland;
    // Showroom requests conclude no contract; Switzerland knows no
    // statutory withdrawal right for purchases on the internet.
    r.widerruf = !r.swiss && r.kind != SiteKind::Showroom;
    r.bestellung = r.kind == SiteKind::Shop;
    r.webspace = s.bestellwegWebspace;
    r.lieferlaender = lieferlaenderListe(s.lieferlaender);
    // Replaces the value set before the mode check; needs the country list from the line above.
    // Costs of blanks alone count as missing.
    r.ausland = s.a && !r.lieferlaender.isEmpty() && !s.versandkostenAusland.trimmed().isEmpty();
    r.currency = r.swiss ? QStringLiteral("CHF") : QStringLiteral("€");
    if (r.swiss)
        r.taxNote = s.kleinunternehmer ? QStringLiteral("ohne MWST (nicht mehrwertsteuerpflichtig)")
                                       : QStringLiteral("inkl. MWST");
    else if (!s.kleinunternehmer)
        r.taxNote = QStringLiteral("inkl. MwSt.");
    else if (r.country == ShopCountry::Austria)
        r.taxNote = QStringLiteral("Umsatzsteuerfrei nach § 6 Abs. 1 Z 27 UStG (Kleinunternehmerregelung)");
    else
        r.taxNote = QStringLiteral("Umsatzsteuerfrei nach § 19 UStG (Kleinunternehmerregelung)");

    // The footer shows the links in the order they are added here: six with the withdrawal right,
    // four without it.
    r.links << SiteLink{QStringLiteral("impressum.htm"), QStringLiteral("Impressum")}
            << SiteLink{QStringLiteral("datenschutz.htm"), QStringLiteral("Datenschutz")}
            << SiteLink{QStringLiteral("agb.htm"), QStringLiteral("AGB")};
    if (r.widerruf)
        r.links << SiteLink{QStringLiteral("widerruf.htm"), QStringLiteral("Widerruf")};
    r.links << SiteLink{QStringLiteral("versand.htm"), QStringLiteral("Versand")};
    if (r.widerruf)
        r.links << SiteLink{QStringLiteral("widerrufen.htm"), QStringLiteral("Vertrag widerrufen")};

    if (r.country == ShopCountry::Austria)
        r.notices << QStringLiteral(
            "Die Texte des Shops nach heutigem Recht (Impressum, Widerrufsbelehrung, Datenschutzerklärung, "
            "Preisangaben) folgen deutschem Recht. Für einen Shop in Österreich lassen Sie sie bitte nach "
            "österreichischem Recht prüfen (FAGG, ECG, UStG).");
    if (r.widerruf && !r.webspace)
        r.notices << QStringLiteral(
            "Die Seite \"Vertrag widerrufen\" übergibt den Widerruf dem E-Mail-Programm des Kunden. Die "
            "gesetzliche Widerrufsfunktion (§ 356a BGB) verlangt, dass die Erklärung Sie ohne weiteres Zutun "
            "des Kunden erreicht; dafür braucht der Shop ein Bestellprogramm auf Ihrem Webspace. Wählen Sie auf "
            "dem Reiter \"Recht & Euro\" \"Bestellungen über meinen Webspace (PHP)\"; so lässt sich der Shop "
            "nicht hochladen.");
    // Speaks up only when the setting asks for foreign orders and the mode has turned them off,
    // for example with countries typed but no shipping costs.
    if (s.a && !r.ausland)
        r.notices << QStringLiteral(
            "Der Shop bietet keine Bestellung aus dem Ausland an: Dafür nennt der Reiter \"Recht & Euro\" die "
            "Länder, in die Sie liefern, und die Versandkosten dorthin. Kunden müssen vor der Bestellung sehen, "
            "wohin Sie liefern und was der Versand kostet.");
    return r;
}

long long priceCents(double value)
{
    return cents(value);
}

QString priceDisplay(double value, const SiteRules &rules)
{
    long long c = cents(value);
    const bool negative = c < 0;
    // The sign is taken off before dividing, since % keeps it: -5 cents become "-" and 5, so
    // "-0,05 €" or "CHF -0.05". An amount that rounds to zero gets no minus.
    c = std::llabs(c);
    const QString rest = QStringLiteral("%1").arg(c % 100, 2, 10, QChar(u'0'));
    const QString sign = negative ? QStringLiteral("-") : QString();
    if (rules.swiss)
        return QStringLiteral("CHF ") + sign + grouped(c / 100, u'\'') + u'.' + rest;
    return sign + grouped(c / 100, u'.') + u',' + rest + QStringLiteral(" €");
}

// Expects the record of a run with the mode on; without a tax note the text would open with its
// comma.
QString priceNoteHtml(const SiteRules &rules)
{
    return rules.taxNote + QStringLiteral(", zzgl. <a href=\"versand.htm\">Versandkosten</a>");
}

QString allPricesSentence(const SiteRules &rules, bool link)
{
    // Inside the sentence the small-business note goes on in lower case.
    QString taxNote = rules.taxNote;
    // Tells the German and Austrian small-business notes by their first word, so rewording them in
    // siteRules must keep it. They follow a comma, as in "Alle Preise in €, umsatzsteuerfrei
    // nach"; the other notes follow a blank.
    const bool midSentence = taxNote.startsWith(QLatin1String("Umsatzsteuerfrei"));
    if (midSentence)
        taxNote[0] = taxNote[0].toLower();
    return QStringLiteral("Alle Preise in ") + rules.currency
           + (midSentence ? QStringLiteral(", ") : QStringLiteral(" ")) + taxNote + QStringLiteral(", zzgl. ")
           + (link ? QStringLiteral("<a href=\"versand.htm\">Versandkosten</a>") : QStringLiteral("Versandkosten"))
           + u'.';
}

QString footer(const SiteRules &rules)
{
    QStringList parts;
    for (const SiteLink &l : rules.links)
        parts << QStringLiteral("<a href=\"%1\">%2</a>").arg(l.href, l.label);
    return QStringLiteral("</main><p class=\"fuss\" style=\"text-align:center;font-size:9pt;margin-top:24px\">")
           + parts.join(QStringLiteral(" &middot; ")) + QStringLiteral("</p>");
}

} // namespace venalto
