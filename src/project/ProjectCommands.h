#pragma once
// The commands of the menu "Datei" that create, open, store and leave a
// project, free of widgets: they reach the window through ProjectWindow.
// Failures throw Error and end the command; what was done before stays.
#include "project/ProjectPaths.h"
#include "project/ProjectSettings.h"

namespace venalto {

class ArticleTable;
class CredentialStore;
class ProjectWindow;

namespace projectText {
inline const QString kNewCaption = QStringLiteral("Neues Projekt!");
inline const QString kNewPrompt = QStringLiteral("Wählen Sie einen Namen für Ihr Projekt!");
inline const QString kNewPreset = QStringLiteral("shop");
inline const QString kExists = QStringLiteral("Projekt existiert schon, bitte anderen Namen wählen!");
inline const QString kBadName = QStringLiteral(
    "Der Projektname muss ein einfacher Ordnername sein: nicht leer, ohne \"/\" und \"\\\", "
    "nicht \".\" oder \"..\", ohne Steuerzeichen, ohne Leer- oder Anführungszeichen an den "
    "Enden und nur mit Zeichen, die die Projektdatei speichern kann (Windows-1252). "
    "Bitte anderen Namen wählen!");
inline const QString kCreated = QStringLiteral("OK, Projektdaten erstellt!");
inline const QString kOpenTitle = QStringLiteral("Öffne Projekt");
inline const QString kOpenFilterName = QStringLiteral("shop.ifs");
inline const QString kOpenFilterPattern = QStringLiteral("*.ifs");
inline const QString kBadProjectFile = QStringLiteral(
    "Die Projektdatei \"%1\" nennt unter [Pfad] Pfad keinen gültigen Projektnamen. "
    "Das Projekt wird nicht geladen.");
inline const QString kNoProjectFile = QStringLiteral("Die Projektdatei \"%1\" gibt es nicht.");
inline const QString kSaved = QStringLiteral("Ihr Projekt wurde gespeichert !");
inline const QString kQuit = QStringLiteral("Möchten Sie wirklich schon das Programm verlassen?");
inline const QString kSaveOnQuit = QStringLiteral("Soll Ihr Projekt gespeichert werden?");
inline const QString kBoxCaption = QStringLiteral("Venalto");
inline const QString kDemoExists = QStringLiteral("Das Demo-Projekt gibt es schon (%1); es wird geladen.");
} // namespace projectText

// "&Neu", "Projekt &laden", "Projekt &speichern", "&Beenden".
void neuClick(ProjectWindow &w);
void ladenClick(ProjectWindow &w);
void speichernClick(ProjectWindow &w);
void endeClick(ProjectWindow &w);

// Before another project takes the open one's place: with settings changed
// since the last load or save, "Soll Ihr Projekt gespeichert werden?" with
// Ja (saved first), Nein and Abbrechen. True when the command may go on.
bool offerSave(ProjectWindow &w);

// "Demo-Projekt anlegen" of the menu "Hilfe": after offerSave, the demo
// project is made in the base folder with demoTable (closed; the window's
// table stays as it is until the load), or the one there is named, and then
// loaded.
void demoClick(ProjectWindow &w, ArticleTable &demoTable);

// "Projekt &laden" after its dialog, with the file chosen there; also for a
// project file named on the command line. Everything is read and the table's
// files are checked before the window changes, so a load that fails at any
// step leaves the window as it was, with the project open before or none: a
// file naming no sound project gets the warning, any other failure throws
// Error.
void projektLaden(ProjectWindow &w, const QString &chosen);

// A project name names one folder beside the project files: not empty, no
// "/" or "\", not "." or "..", no control characters; and it must come back
// unchanged from [Pfad] Pfad: every character storable in Windows-1252, no
// blank at either end, not enclosed in quotes, not longer than an entry.
bool isValidProjectName(const QString &name);

// "&Neu" without a window for `venalto --new NAME`: the project folder and
// its three subfolders, the project file holding [Pfad] Pfad, and the
// template copy. Returns the project file's path. Refusals throw Error with
// the window's messages.
QString createProjectHeadless(const ProjectPaths &startup, const QString &name);

struct LoadedProject {
    ProjectSettings settings;
    ProjectPaths paths;
};

// Reads a project file as "Projekt &laden" does, for the headless commands:
// nothing is opened or asked. With a store the credentials are read too (the
// workbook and the store, as the load does); without one the user name and
// password stay empty and the workbook is not needed.
LoadedProject loadProjectHeadless(const ProjectPaths &startup, const QString &projectFile,
                                  CredentialStore *store = nullptr);

} // namespace venalto
