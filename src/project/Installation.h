#pragma once
// Where the program finds its installation at start, and the per-user
// installation it makes when it finds none.
//
// The path-settings file venaltopfad.ini is looked for, in this order, in
// $VENALTO_SYSCONFDIR, in the system folder (/etc: an administrator's
// installation) and in the per-user config folder
// ($XDG_CONFIG_HOME/venalto, else ~/.config/venalto). A file without a value
// for [Pfad] Pfad counts as missing. When none names a base folder, the
// per-user installation ~/Venalto/ is made, its data/ filled from the
// installed template source, and the per-user file written. The program
// never writes the system folder.
#include "project/ProjectPaths.h"

#include <QProcessEnvironment>
#include <QStringList>

namespace venalto {

struct StartupPlaces {
    QString environmentFolder; // $VENALTO_SYSCONFDIR; empty when unset
    QString systemFolder;      // "/etc" for the program; tests give their own
    QString userConfigFolder;  // holds the per-user venaltopfad.ini and the notice marker
    QString homeFolder;        // the per-user base folder is homeFolder + "/Venalto"
    QString templateSource;    // the installed template folder; empty when there is none

    // From HOME, XDG_CONFIG_HOME and VENALTO_SYSCONFDIR of env. The template
    // source is ../share/venalto/data beside the executable's folder, so
    // any prefix and an unpacked package work alike.
    static StartupPlaces from(const QProcessEnvironment &env, const QString &systemFolder,
                              const QString &executableFolder = {});
    // This process: its environment and /etc.
    static StartupPlaces ofProcess(const QString &executableFolder = {});

    QString userPathSettingsFile() const;
    QString userBaseFolder() const; // without a closing "/"
};

struct FoundPathSettings {
    enum class Source { Environment, System, User, None };
    Source source = Source::None;
    QString file;          // the file that gave the entry; empty for None
    QString installFolder; // its [Pfad] Pfad
};

// Reads only.
FoundPathSettings findPathSettings(const StartupPlaces &places);

struct StartupResult {
    ProjectPaths paths;
    // What the user is told, one box (or one line on standard error) each.
    QStringList notices;
};

// The start-up of the window and of the headless commands: finds the
// installation, makes the per-user one where none is found or where the
// per-user file's base folder is gone, and brings the template files the
// installed source has and the base folder's data/ lacks into it (nothing
// there is overwritten; which files differ is told once). Throws Error with
// a German message when the per-user installation cannot be made.
StartupResult prepareStartup(const StartupPlaces &places);

// Copies every file of from that to lacks (into the same subfolder), never
// replacing anything. Returns the relative paths of the files that exist in
// to but differ from from's; *failed gets those that could not be copied.
QStringList fillMissing(const QString &from, const QString &to, QStringList *failed = nullptr);

namespace startupText {
inline const QString kCreated = QStringLiteral("Venalto wurde für Sie eingerichtet.\n\n"
                                               "Ihre Projekte liegen in: %1\n"
                                               "Die Vorlagen liegen in: %1data/\n"
                                               "Der Pfad steht in: %2");
inline const QString kRecreated = QStringLiteral(
    "Das Basisverzeichnis %1, das %2 nennt, gab es nicht mehr.\n"
    "Es wurde neu angelegt und mit den Vorlagen gefüllt; Ihre Projekte liegen dort.");
inline const QString kDiffer = QStringLiteral(
    "Diese Vorlagen in %1 weichen von denen dieser Venalto-Version ab und wurden nicht "
    "überschrieben:\n%2\nDie Fassungen dieser Version liegen in %3");
inline const QString kNotCopied = QStringLiteral("Diese neuen Vorlagen konnten nicht nach %1 kopiert werden:\n%2");
inline const QString kNoSource = QStringLiteral(
    "Venalto findet seine Vorlagen nicht (erwartet in \"%1\") und kann deshalb kein "
    "Basisverzeichnis anlegen.");
inline const QString kCannotCreate = QStringLiteral("Das Basisverzeichnis \"%1\" kann nicht angelegt werden.");
inline const QString kCannotFill = QStringLiteral("Die Vorlagen können nicht nach \"%1\" kopiert werden:\n%2");
inline const QString kNot1252 = QStringLiteral(
    "Der Pfad \"%1\" enthält Zeichen, die venaltopfad.ini nicht speichern kann.");
} // namespace startupText

} // namespace venalto
