#pragma once
// The FTP user name and password of a project. The user name goes into the
// workbook "qwertzu.dat" in the data folder (cell B2); the password only into
// the credential store, under the project file's path. An old workbook may
// still hold a password in C3: it is read, never written.
#include "project/ProjectPaths.h"
#include "project/ProjectSettings.h"

namespace venalto {

class CredentialStore;

inline const QString kCredentialsWorkbook = QStringLiteral("qwertzu.dat");

// Writes the workbook anew, creating or replacing it, with B2 = the trimmed
// user name and nothing else.
void writeCredentialsWorkbook(const ProjectSettings &s, const ProjectPaths &paths);

// Writes the workbook anew with B2 = the trimmed user name, then stores the
// trimmed password. A failure of either throws Error; its message never holds
// the password.
void storeCredentials(const ProjectSettings &s, const ProjectPaths &paths, CredentialStore &store);

// username := B2, trimmed; passwort := the store's secret, or else C3,
// trimmed. Without a store only the workbook counts. A workbook that cannot
// be read throws the reader's Error and changes nothing.
void readCredentials(ProjectSettings &s, const ProjectPaths &paths, CredentialStore *store);

// The store's key for a project file: its absolute, cleaned path, so that
// "/base//shop.ifs" from a new project and "/base/shop.ifs" from the load
// dialog name the same entry.
QString credentialKey(const QString &projectFile);

} // namespace venalto
