/*
 * Turns the long legal texts into what the shop shows and finds the places where they are still
 * drafts. The texts are handled line by line: known sentences and paragraphs are recognised by
 * their exact wording and exchanged for those matching the settings, and anything worded
 * differently passes through unchanged. The constants at the top are thus search patterns as well
 * as output. An undecided return-cost block is left standing on purpose, and the draft search then
 * reports it, which gives entwurfMeldung its refusal.
 */
#include "sitegen/RechtEntwuerfe.h"

#include "platform/Text.h"
#include "project/RechtTexte.h"
#include "sitegen/Prices.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <cmath>

namespace venalto {

namespace {

// The sentence on the period is beginning, goods and end put together. The result is also what
// widerrufMitWahl searches for, so new wording here no longer matches texts that already hold the
// old wording.
const QString kFristAnfang = QStringLiteral("Die Widerrufsfrist beträgt vierzehn Tage ab dem Tag, an dem Sie oder "
                                            "ein von Ihnen benannter Dritter, der nicht der Beförderer ist, ");
const QString kFristEnde = QStringLiteral(" in Besitz genommen haben bzw. hat.");
// A prefix without the closing bracket, because the rest of the decision line may vary.
const QString kEntscheiden = QStringLiteral("[BITTE ENTSCHEIDEN");
// This sentence and the next are compared with whole trimmed lines and are also written out as the
// result of the choice.
const QString kWirTragen = QStringLiteral("Wir tragen die Kosten der Rücksendung der Waren.");
const QString kSieTragen = QStringLiteral("Sie tragen die unmittelbaren Kosten der Rücksendung der Waren.");

// What the model notice puts in after "der nicht der Beförderer ist, ".
QString besitz(Widerrufsbeginn beginn)
{
    // There is no default case, so a compiler can warn when a new choice is missing. The return
    // behind the switch covers a value outside the enum and treats it as a single delivery.
    switch (beginn) {
    case Widerrufsbeginn::EineLieferung: return QStringLiteral("die Waren");
    case Widerrufsbeginn::GetrennteLieferung: return QStringLiteral("die letzte Ware");
    case Widerrufsbeginn::Teilsendungen: return QStringLiteral("die letzte Teilsendung oder das letzte Stück");
    }
    return QStringLiteral("die Waren");
}

bool isDecisionLine(const QString &line)
{
    return trimmed32(line).startsWith(kEntscheiden);
}

// Our paragraphs on the mail program, as our starting text has them, and
// what the web space puts in their place.
const QString kMailBestellung = QStringLiteral(
    "Für eine Bestellung geben Sie Ihren Namen, Ihre Anschrift, Ihre E-Mail-Adresse und, wenn Sie möchten, Ihre "
    "Telefonnummer und eine Anmerkung ein. Nach dem Klick auf „Zahlungspflichtig bestellen“ öffnet Ihr "
    "E-Mail-Programm eine E-Mail an uns mit diesen Angaben, den bestellten Artikeln und der gewählten Zahlungsart; "
    "Sie senden sie selbst ab. Die E-Mail läuft über Ihren und unseren E-Mail-Anbieter. Eine gewöhnliche E-Mail ist "
    "auf diesem Weg nicht durchgehend verschlüsselt; schreiben Sie deshalb keine Kontonummern, Kartendaten oder "
    "Passwörter hinein. Ein SEPA-Lastschriftmandat senden wir Ihnen gesondert zu.");
// Like the paragraph before it, this has to equal one whole line of the text after trimming,
// quotation marks included. One changed character and the line counts as the trader's own.
const QString kMailWiderruf = QStringLiteral(
    "Über den Link „Vertrag widerrufen“ senden Sie uns Ihren Namen, die Angaben zum Vertrag und Ihre "
    "E-Mail-Adresse, ebenfalls als E-Mail aus Ihrem E-Mail-Programm. Wir verwenden sie, um den Widerruf zu "
    "bearbeiten und Ihnen den Eingang zu bestätigen, wozu wir gesetzlich verpflichtet sind (Art. 6 Abs. 1 Buchst. "
    "b und c DSGVO).");
const QString kWebspaceBestellung = QStringLiteral(
    "Für eine Bestellung geben Sie Ihren Namen, Ihre Anschrift, Ihre E-Mail-Adresse und, wenn Sie möchten, Ihre "
    "Telefonnummer und eine Anmerkung ein. Mit dem Klick auf „Zahlungspflichtig bestellen“ sendet Ihr Browser "
    "diese Angaben, die Nummern und Mengen der bestellten Artikel und die gewählte Zahlungsart an das "
    "Bestellprogramm auf unserem Webspace. Es legt die Bestellung als Datei im Ordner „bestellungen“ auf dem "
    "Server unseres Webhosters ab, den niemand über das Internet abrufen kann, und sendet sie über den Mailserver "
    "des Webhosters an uns und eine Eingangsbestätigung an Ihre E-Mail-Adresse. Die Datei bleibt dort, bis wir "
    "die Bestellung in unsere Geschäftsunterlagen übernommen und die Datei gelöscht haben; für die Unterlagen gilt, "
    "was unter „Wie lange wir Daten aufbewahren“ steht. Der Webhoster verarbeitet Bestellungen, Widerrufe und "
    "diese E-Mails in unserem Auftrag (Auftragsverarbeitung nach Art. 28 DSGVO). Schreiben Sie keine "
    "Kontonummern, Kartendaten oder Passwörter in die Anmerkung. Ein SEPA-Lastschriftmandat senden wir Ihnen "
    "gesondert zu.");
// Has no counterpart in the mail text and is added behind the order paragraph. The ten minutes and
// the 24 hours are statements to the visitor, so they must follow the order program whenever its
// limits change.
const QString kWebspaceGrenze = QStringLiteral(
    "Damit niemand das Bestellprogramm mit massenhaft Anfragen missbraucht, zählt es, wie viele Bestellungen in "
    "den letzten zehn Minuten von derselben Internetadresse kamen. Dafür speichert es nicht Ihre IP-Adresse "
    "selbst, sondern einen Prüfwert, den es mit einem nur für diesen Shop erzeugten Schlüssel aus ihr berechnet. "
    "Dieser Prüfwert ist pseudonym, nicht anonym: Wer den Schlüssel kennt, kann ihn einer Adresse zuordnen. Er "
    "liegt neben den Bestellungen und wird gelöscht, wenn 24 Stunden lang keine Anfrage von dieser Adresse kam. "
    "Rechtsgrundlage ist unser berechtigtes Interesse an einem Bestellweg, der sich nicht missbrauchen lässt "
    "(Art. 6 Abs. 1 Buchst. f DSGVO).");
const QString kWebspaceWiderruf = QStringLiteral(
    "Über den Link „Vertrag widerrufen“ senden Sie uns Ihren Namen, die Angaben zum Vertrag und Ihre "
    "E-Mail-Adresse auf demselben Weg an das Bestellprogramm auf unserem Webspace. Es legt den Widerruf im Ordner "
    "„bestellungen“ ab, sendet ihn an uns und bestätigt Ihnen den Eingang mit Inhalt, Datum und Uhrzeit per "
    "E-Mail. Wir verwenden die Angaben, um den Widerruf zu bearbeiten und Ihnen den Eingang zu bestätigen, wozu "
    "wir gesetzlich verpflichtet sind (Art. 6 Abs. 1 Buchst. b und c DSGVO).");

} // namespace

QString widerrufsfristSatz(Widerrufsbeginn beginn)
{
    return kFristAnfang + besitz(beginn) + kFristEnde;
}

// Offen gives an empty string, which widerrufMitWahl takes as the sign to leave the decision block
// alone. Haendler gives one sentence; Kunde leaves the switch and gives one or two.
QString ruecksendekostenSaetze(const ProjectSettings &s, const QLocale &locale)
{
    switch (s.ruecksendekosten) {
    case Ruecksendekosten::Offen: return QString();
    case Ruecksendekosten::Haendler: return kWirTragen;
    case Ruecksendekosten::Kunde: break;
    }
    const QString typed = trimmed32(s.ruecksendekostenSpedition);
    // A blank field is sorted out before the price is read, so it means no estimate. An unreadable
    // amount has the same effect here: the basic sentence stands alone.
    const std::optional<double> amount = typed.isEmpty() ? std::nullopt : isReadablePrice(typed, locale);
    if (!amount)
        return kSieTragen;
    // Rounded, because 1.15 * 100.0 is slightly below 115 as a double and cutting it off would
    // give 114. Whole euros and cents are then written separately with a fixed comma, the cents
    // padded to two digits: 12005 becomes "120,05".
    const long long cent = std::llround(*amount * 100.0);
    return kSieTragen
           + QStringLiteral(" Die Kosten der Rücksendung von Waren, die aufgrund ihrer Beschaffenheit nicht normal "
                            "mit der Post zurückgesandt werden können, werden auf höchstens etwa %1,%2 EUR geschätzt.")
                 .arg(cent / 100)
                 .arg(cent % 100, 2, 10, QChar(u'0'));
}

// Puts the two choices into the notice. The sentence on the period is replaced inside a line, so
// text around it survives, while the return-cost block is replaced line by line.
QString widerrufMitWahl(const QString &text, const ProjectSettings &s, const QLocale &locale)
{
    const QString frist = widerrufsfristSatz(s.widerrufsbeginn);
    const QString kosten = ruecksendekostenSaetze(s, locale);
    QStringList out;
    const QStringList lines = splitLines(text);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QString line = lines[i];
        // All three forms are looked for because the text may hold any of them, depending on where
        // it came from. The target is the same in each round, so a sentence already exchanged is
        // at most replaced by itself.
        for (const Widerrufsbeginn b :
             {Widerrufsbeginn::EineLieferung, Widerrufsbeginn::GetrennteLieferung, Widerrufsbeginn::Teilsendungen})
            line.replace(widerrufsfristSatz(b), frist);
        // The index moves past the sentences that follow directly, in whatever order and number.
        // With the decision line at 10 and the two sentences at 11 and 12, i ends at 12 and one
        // line comes out for three. The same sentences elsewhere in the text stay, as does a block
        // at the very end, thanks to the bounds check.
        if (!kosten.isEmpty() && isDecisionLine(line)) {
            // Our two sentences under the decision line give way to the choice.
            while (i + 1 < lines.size()
                   && (trimmed32(lines[i + 1]) == kWirTragen || trimmed32(lines[i + 1]) == kSieTragen))
                ++i;
            line = kosten;
        }
        out << line;
    }
    return out.join(u'\n');
}

// Exchanges whole lines, so the text must come in before htmlParagraphs has joined its lines. The
// order paragraph becomes three lines, the middle one empty; that empty line is what makes the
// limit text a paragraph of its own later.
QString datenschutzFuerBestellweg(const QString &text, bool webspace)
{
    if (!webspace)
        return text;
    QStringList out;
    for (const QString &line : splitLines(text)) {
        const QString t = trimmed32(line);
        if (t == kMailBestellung)
            out << kWebspaceBestellung << QString() << kWebspaceGrenze;
        else if (t == kMailWiderruf)
            out << kWebspaceWiderruf;
        else
            out << line;
    }
    return out.join(u'\n');
}

bool isEntwurfZeile(const QString &line)
{
    // Brackets with at least one letter of any script between them, anywhere in the line:
    // "[Anzahl]" counts, "[1]" and "[ ]" do not. Static, so the pattern is built once.
    static const QRegularExpression placeholder(QStringLiteral("\\[[^\\]]*\\p{L}[^\\]]*\\]"));
    const QString t = trimmed32(line);
    // The last test catches a decision line that has no closing bracket on the same line, which
    // the pattern would miss.
    return t.startsWith(QLatin1String("ENTWURF")) || placeholder.match(t).hasMatch() || t.startsWith(kEntscheiden);
}

QString ohneEntwurf(const QString &text)
{
    // A paragraph is dropped whole when its first line is a draft line, as
    // the page shows it in a draft box.
    QStringList out;
    // dropping holds for the current paragraph; paragraphStart says that the next non-blank line
    // decides about a new one. With "A", blank, "ENTWURF", "B", blank, "C" the result is "A",
    // blank, "C": the blank line behind a dropped paragraph goes with it.
    bool dropping = false;
    bool paragraphStart = true;
    for (const QString &line : splitLines(text)) {
        if (trimmed32(line).isEmpty()) {
            if (!dropping)
                out << line;
            dropping = false;
            paragraphStart = true;
            continue;
        }
        // Only the first line decides. A placeholder further down leaves the paragraph in.
        if (paragraphStart)
            dropping = isEntwurfZeile(line);
        paragraphStart = false;
        if (!dropping)
            out << line;
    }
    // Two blank lines behind a dropped first paragraph would leave one at the top, since the
    // second is no longer skipped.
    while (!out.isEmpty() && trimmed32(out.first()).isEmpty())
        out.removeFirst();
    return out.join(u'\n');
}

// Reads the files as they are on disk, before placeholders are filled or choices put in, so the
// line numbers fit what the trader sees in an editor. Unlike ohneEntwurf it tests every line and
// not just the start of a paragraph, so one paragraph can give several places.
QStringList entwurfStellen(const ProjectSettings &s, const ProjectPaths &paths)
{
    const SiteRules r = siteRules(s);
    QStringList names;
    // The withdrawal notice is looked at only when the rules call for it; a draft in an unused
    // text does not stop an upload.
    if (r.widerruf)
        names << kWiderrufText;
    names << kDatenschutzText << kImpressumText << kBarrierefreiheitText;
    QStringList places;
    for (const QString &name : std::as_const(names)) {
        // A text the project lacks is our starting text: the run copies it.
        const QString own = paths.dataFolder + name;
        const QStringList lines = splitLines(readTextFile(QFileInfo::exists(own) ? own : paths.templateFolder + name));
        for (qsizetype i = 0; i < lines.size(); ++i) {
            // The decision line still stands in the file after the trader has chosen, because
            // widerrufMitWahl replaces it in the page and not on disk. It is therefore excused
            // here, in the withdrawal text alone.
            const bool decided = name == kWiderrufText && isDecisionLine(lines[i])
                                 && s.ruecksendekosten != Ruecksendekosten::Offen;
            if (isEntwurfZeile(lines[i]) && !decided)
                places << QStringLiteral("%1, Zeile %2").arg(name).arg(i + 1);
        }
    }
    return places;
}

QString entwurfMeldung(const QStringList &stellen)
{
    if (stellen.isEmpty())
        return QString();
    return QStringLiteral("Upload nicht möglich: Die Texte des Shops enthalten noch Entwürfe:\n") + stellen.join(u'\n');
}

} // namespace venalto
