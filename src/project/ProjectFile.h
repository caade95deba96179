#pragma once
// The project file «name».ifs (INI, Windows-1252, CR LF) and its side files
// "versandi.txt" / "versanda.txt" in the data folder.
//
// The commands interleave their own steps with the reads and writes, so each
// operation also comes in the pieces they call: entries 2-18 (up to
// [FTP] Server), the credentials in between, entries 19-50, the side files.
#include "project/ProjectPaths.h"
#include "project/ProjectSettings.h"

#include <QStringList>
#include <functional>

namespace venalto {

class IniFile;

inline const QString kSideFileInland = QStringLiteral("versandi.txt");
inline const QString kSideFileAusland = QStringLiteral("versanda.txt");

// Writes entries 2 to 50 in their order, runs credentialsStep between
// [FTP] Server and [FTP] Ftpordner, then the side files. Never writes
// [Pfad] Pfad. A failed write throws Error and leaves what was written.
void writeProjectFile(const ProjectSettings &s, const ProjectPaths &paths,
                      const std::function<void()> &credentialsStep = {});
void writeProjectFileHead(IniFile &ini, const ProjectSettings &s); // [Sort] .. [FTP] Server
void writeProjectFileTail(IniFile &ini, const ProjectSettings &s); // [FTP] Ftpordner .. [AGB] Logo
void writeSideFiles(const QString &dataFolder, const ProjectSettings &s);
// [FTP] Protokoll, Port, Fingerabdruck, after Ftpordner; each only when it
// differs from plain FTP at the default port without a trusted server, or
// is in the file already.
void writeTransport(IniFile &ini, const ProjectSettings &s);
// [FTP] Abgleich and Verbindungen, after the transport entries; each only
// when on (more than one connection) or in the file already.
void writeSyncOptions(IniFile &ini, const ProjectSettings &s);
// Keeps the server the trader just trusted, before any save.
void writeTrustedFingerprint(const QString &projectFile, const QString &fingerprint);
// [Recht] after every other entry. Written once the mode was ever used: while
// the file holds no such section and the mode and its fields are untouched,
// nothing is added, so such a project's file stays as it was.
void writeRechtSection(IniFile &ini, const ProjectSettings &s);

// Reads every entry after [Pfad] Pfad by its read rule into s, running
// credentialsStep after [FTP] Server, then the side files. Fields whose
// entries give nothing keep their value where the rules say so.
void readProjectFile(ProjectSettings &s, const ProjectPaths &paths, const std::function<void()> &credentialsStep = {});
QString readProjectName(const QString &projectFile);              // [Pfad] Pfad
void readProjectFileHead(const IniFile &ini, ProjectSettings &s); // [Sort] .. [Home] Home
void readFtpServer(const IniFile &ini, ProjectSettings &s);       // [FTP] Server
// [FTP] Ftpordner .. [AGB] Logo; dataFolder is where "agb.txt" is looked for.
void readProjectFileTail(const IniFile &ini, ProjectSettings &s, const QString &dataFolder);
void readSideFiles(const QString &dataFolder, ProjectSettings &s);
// Protokoll ("1" FTPS, "2" SFTP, anything else FTP), Port, Fingerabdruck.
void readTransport(const IniFile &ini, ProjectSettings &s);
// Abgleich ("1" on, anything else off), Verbindungen (1 to 4, else 1).
void readSyncOptions(const IniFile &ini, ProjectSettings &s);
// [Recht]: Aktiv and Kleinunternehmer on only for "1"; texts as read.
// Bestellweg absent follows Aktiv; Widerrufsbeginn and Ruecksendekosten by
// their names, anything else their start (GetrennteLieferung, undecided).
void readRechtSection(const IniFile &ini, ProjectSettings &s);
// Whether the project file says which way orders take ([Recht] Bestellweg);
// the window switching the mode on takes the web space where it does not.
bool hasBestellweg(const QString &projectFile);

// One line of the field per line of the file, each followed by CR LF; an
// empty field gives an empty file.
void writeSideFile(const QString &path, const QStringList &lines);
// Lines ended by CR LF, LF or CR. A missing file gives no lines; one that
// exists but cannot be read throws Error naming it.
QStringList readSideFile(const QString &path);

} // namespace venalto
