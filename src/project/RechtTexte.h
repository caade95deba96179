#pragma once
// The long texts of the "Shop nach heutigem Recht" mode: the withdrawal
// notice and the privacy notice, files of fixed names in the project's data
// folder (Windows-1252, CR LF, like the own terms "agb.txt"). Our starting
// texts lie in the template folder; a project gets a copy of each it lacks.
#include "project/ProjectPaths.h"

#include <QStringList>

namespace venalto {

inline const QString kWiderrufText = QStringLiteral("widerruf.txt");
inline const QString kDatenschutzText = QStringLiteral("datenschutz.txt");
// What the imprint shows below the trader's data (our start: the sentence on
// consumer arbitration, to keep or delete).
inline const QString kImpressumText = QStringLiteral("impressum.txt");
// The accessibility statement traders above the micro-enterprise exemption
// publish; a page and a link in the footer when the file holds text.
inline const QString kBarrierefreiheitText = QStringLiteral("barrierefreiheit.txt");

// Copies each of the four texts the data folder lacks from the template
// folder and returns the names copied, in that order. A file already there is
// the trader's and stays. Throws Error naming the file when a copy fails.
QStringList createRechtTexte(const ProjectPaths &paths);

// What the trader is told after createRechtTexte copied something; empty
// when nothing was copied.
QString rechtTexteNote(const QStringList &copied);

// A text file as the editor shows it; a missing file gives the empty text.
// Throws Error naming the file when it exists but cannot be read.
QString readTextFile(const QString &path);
// Writes text as Windows-1252 lines ended by CR LF (characters the code page
// lacks become "?"). Throws Error naming the file.
void writeTextFile(const QString &path, const QString &text);

} // namespace venalto
