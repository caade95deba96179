#pragma once
// The long texts of the mode as the shop shows them: the withdrawal notice
// with the trader's choices of the tab "Recht & Euro" put in, the privacy
// notice for the way orders take, and where a text still is a draft. A draft
// is shown (export, preview) but never uploaded and never mailed.
#include "project/ProjectPaths.h"
#include "project/ProjectSettings.h"
#include "sitegen/SiteRules.h"

#include <QLocale>
#include <QString>
#include <QStringList>

namespace venalto {

// The model notice's start of the period for each choice, and the sentences
// on the cost of sending goods back.
QString widerrufsfristSatz(Widerrufsbeginn beginn);
// Empty while undecided; for Kunde with an amount for goods that cannot go
// by post, the estimate follows as a second sentence.
QString ruecksendekostenSaetze(const ProjectSettings &settings, const QLocale &locale);

// The withdrawal notice text with the start of the period and, once decided,
// the return-cost sentences in place of our decision block. Text the trader
// wrote in place of ours stays as it is.
QString widerrufMitWahl(const QString &text, const ProjectSettings &settings, const QLocale &locale);

// The privacy notice with our paragraphs on the mail program replaced by
// those on the web space when orders go there.
QString datenschutzFuerBestellweg(const QString &text, bool webspace);

// Whether a line of a text is a draft: our "ENTWURF" line, or one of our
// bracketed placeholders ("[Anzahl]", "[BITTE ENTSCHEIDEN: ...]").
bool isEntwurfZeile(const QString &line);

// A text without its draft paragraphs, for mails.
QString ohneEntwurf(const QString &text);

// Every place of the mode's texts that is still a draft: "widerruf.txt,
// Zeile 12", in file order. Our decision line counts as decided once the tab
// names who bears the return costs.
QStringList entwurfStellen(const ProjectSettings &settings, const ProjectPaths &paths);

// The refusal of an upload while entwurfStellen gives any; empty when none.
QString entwurfMeldung(const QStringList &stellen);

} // namespace venalto
