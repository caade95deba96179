#pragma once
// The last step of a run: the frameset page, scripts, fixed pages and
// pictures of the template folder, and the logo, copied in one job.
#include "sitegen/SiteContext.h"

namespace venalto {

// Fills ctx.copy entry by entry and runs it once. In the mode the text files
// of the template folder (.htm, .html, .js, .css) are written as UTF-8
// instead (modeTemplate), the pictures and the logo copied as they are.
void schlussKopieren(SiteContext &ctx);

// A template text file of Windows-1252 as the mode's UTF-8 text. In a page
// (html) the code page it names becomes <meta charset="utf-8">, which a page
// without one gets after its <head>; <html> names the language (lang="de"),
// and a page with a heading has its main part from the first <h1> to </body>.
QString modeTemplate(const QByteArray &cp1252, bool html);

// The sources of that job in their order: the template files of the
// settings' kind and country, the logo last.
QStringList finalCopySources(const SiteContext &ctx);

// A regular file this process can read.
bool isReadableFile(const QString &path);

// A logo or picture name that names one file of the data folder: not empty,
// no "/" or "\", no wildcard, not "." or "..".
bool isPlainFileName(const QString &name);

// What dataFolder + name (a plain file name) is for a run that would copy it
// into the site. A symbolic link counts as what it points to, and only when
// that lies inside the data folder: otherwise a private file elsewhere would
// end up as a page file.
enum class DataFileKind {
    RegularFile,       // a regular file inside the data folder
    Missing,           // nothing there (or a link to nothing): listed as missing
    Folder,            // would be copied whole
    OutsideDataFolder, // a link out of the data folder
    SpecialFile        // a FIFO, device or socket: reading it would hang or never end
};
DataFileKind dataFileKind(const QString &dataFolder, const QString &name);

// Refuses a logo caption whose trimmed name is not a plain file name, or
// names a folder, a link out of the data folder or no regular file, before a
// run writes anything.
void checkLogo(const ProjectSettings &settings, const QString &dataFolder);

} // namespace venalto
