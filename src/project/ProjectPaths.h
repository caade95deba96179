#pragma once
// The folders and files of the running program. Folders marked below end with
// "/"; the preview and upload folders do not, because a generation run
// compares its target with them as whole strings.
#include <QString>

namespace venalto {

struct ProjectPaths {
    QString baseFolder;     // [Pfad] Pfad of venaltopfad.ini + "/"
    QString templateFolder; // baseFolder + "data/"
    QString projectName;
    QString projectFolder; // baseFolder + projectName + "/"
    QString dataFolder;    // projectFolder + "data/"
    QString previewFolder; // projectFolder + "temp"
    QString uploadFolder;  // projectFolder + "ftp"
    QString projectFile;

    // Base and template folder from the path-settings entry.
    static ProjectPaths fromInstallFolder(const QString &installFolder);

    // Sets the project name and the folders derived from it; the project
    // file is left to the caller (it differs between new and load).
    void setProject(const QString &name);
};

// Base and template folder from the first path-settings file that names a
// base folder (see Installation.h); "/" when none does. Reads only.
ProjectPaths startupPaths();

} // namespace venalto
