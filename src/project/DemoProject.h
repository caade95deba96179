#pragma once
// The demo project "demo" of the demo installation, made with the program's
// own code: "&Neu" without a window, the settings of a small bicycle shop
// saved into the project file, about twenty articles in four groups posted
// into the article table, and a few article pictures.
#include <QString>

namespace venalto {

class ArticleTable;
struct ProjectSettings;

// Creates base folder + "demo.ifs" and its project folder; the template
// folder base folder + "data/" must hold the templates. table is closed on
// entry and is left closed. No password is stored anywhere: the demo has no
// FTP access. Returns the project file's path; throws Error as "&Neu" does,
// also when the project exists already.
QString makeDemoProject(const QString &baseFolder, ArticleTable &table);

// The demo's settings, for tests.
ProjectSettings demoSettings();

// A small picture as a GIF file (256 colours, no compression worth the
// name): a gradient with a disc in the given hue (0-359).
QByteArray demoPicture(int width, int height, int hue);

} // namespace venalto
