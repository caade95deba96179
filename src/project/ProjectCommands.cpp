#include "project/ProjectCommands.h"

#include "catalogue/ArticleTable.h"
#include "platform/Codec.h"
#include "platform/Dialogs.h"
#include "platform/Error.h"
#include "platform/IniFile.h"
#include "platform/fileops/CopyJob.h"
#include "project/Credentials.h"
#include "project/ProjectFile.h"
#include "project/ProjectWindow.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace venalto {
namespace {

using namespace projectText;

bool createProjectFolder(const ProjectPaths &startup, const QString &name)
{
    return QDir().mkdir(startup.baseFolder + name);
}

// Failures of these three are of no account: the copy job makes the data
// folder itself, and a generation run makes the other two.
void createSubfolders(const ProjectPaths &p)
{
    QDir().mkdir(p.uploadFolder);
    QDir().mkdir(p.dataFolder);
    QDir().mkdir(p.previewFolder);
}

QString projectFileOf(const ProjectPaths &p)
{
    return p.baseFolder + p.projectName + u".ifs"_qs;
}

// Emptied or created, then holding [Pfad] Pfad alone.
void createProjectFile(const ProjectPaths &p)
{
    QFile file(p.projectFile);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw Error(QStringLiteral("Die Datei \"%1\" kann nicht geschrieben werden: %2")
                        .arg(p.projectFile, file.errorString()));
    file.close();
    IniFile(p.projectFile).write(u"Pfad"_qs, u"Pfad"_qs, p.projectName);
}

void copyTemplates(const ProjectPaths &p)
{
    CopyJob kopieren;
    kopieren.setDestination(p.dataFolder);
    kopieren.clear();
    for (const char *file : {"artikel.dbf", "artikel.dbt", "*.mdx", "logo.gif", "qwertzu.dat"})
        kopieren.add(p.templateFolder + QLatin1String(file));
    kopieren.run();
}

// The window shows the settings as far as they were read, also when a later
// step of the load fails.
class SettingsInWindow {
public:
    explicit SettingsInWindow(ProjectWindow &w) : m_w(w), s(w.settings()) {}
    ~SettingsInWindow() { m_w.setSettings(s); }
    SettingsInWindow(const SettingsInWindow &) = delete;
    SettingsInWindow &operator=(const SettingsInWindow &) = delete;

private:
    ProjectWindow &m_w;

public:
    ProjectSettings s;
};

void closeTable(ProjectWindow &w)
{
    ArticleTable &table = w.articleTable();
    if (table.isOpen())
        table.close();
}

void openTable(ProjectWindow &w, const QString &dataFolder)
{
    ArticleTable &table = w.articleTable();
    table.setFolder(dataFolder);
    table.open();
}

} // namespace

bool isValidProjectName(const QString &name)
{
    if (name.isEmpty() || name == u"."_qs || name == u".."_qs)
        return false;
    for (const QChar c : name) {
        if (c == u'/' || c == u'\\' || c.unicode() < 32 || c.unicode() == 127
            || c.category() == QChar::Other_Control)
            return false;
    }
    // The project file gives back a trimmed, unquoted value of at most 1023
    // characters; any other name would load as a different project.
    if (name.front() == u' ' || name.back() == u' ' || name.size() > IniFile::kMaxValueLength)
        return false;
    if (name.size() >= 2 && (name.front() == u'"' || name.front() == u'\'') && name.back() == name.front())
        return false;
    return codec::fitsCp1252(name);
}

void neuClick(ProjectWindow &w)
{
    Dialogs &dialogs = w.dialogs();
    const std::optional<QString> answer = dialogs.input(kNewCaption, kNewPrompt, kNewPreset);
    if (!answer || answer->isEmpty())
        return;
    const QString name = *answer;
    ProjectPaths p = w.paths();
    if (!isValidProjectName(name)) {
        dialogs.warning(kBoxCaption, kBadName);
        return;
    }
    if (!createProjectFolder(p, name)) {
        dialogs.warning(kBoxCaption, kExists);
        return;
    }

    ProjectSettings s = w.settings();
    s.agb = TermsChoice::Mail;
    s.erledigt = false;
    w.setSettings(s);
    w.showProjectOpen(ProjectWindow::OpenStep::PublishItems);
    closeTable(w);
    w.showProjectOpen(ProjectWindow::OpenStep::ProjectItems);

    p.setProject(name);
    w.setPaths(p);
    w.setProjectName(name);
    createSubfolders(p);
    p.projectFile = projectFileOf(p);
    w.setPaths(p);
    createProjectFile(p);
    copyTemplates(p);
    w.showProjectOpen(ProjectWindow::OpenStep::TabPages);
    openTable(w, p.dataFolder);
    dialogs.information(kBoxCaption, kCreated);
}

void ladenClick(ProjectWindow &w)
{
    Dialogs &dialogs = w.dialogs();
    ProjectPaths p = w.paths();
    const std::optional<QString> chosen =
        dialogs.openFile(kOpenTitle, {FileFilter{kOpenFilterName, kOpenFilterPattern}}, p.baseFolder, false);
    if (!chosen)
        return;
    projektLaden(w, *chosen);
}

void projektLaden(ProjectWindow &w, const QString &chosen)
{
    Dialogs &dialogs = w.dialogs();
    ProjectPaths p = w.paths();
    const QString projectFile = QFileInfo(chosen).absoluteFilePath();
    // Without a sound name the folders would lie outside the base folder, or
    // be the template folder itself.
    const QString name = readProjectName(projectFile);
    if (!isValidProjectName(name)) {
        dialogs.warning(kBoxCaption, kBadProjectFile.arg(projectFile));
        return;
    }

    w.showProjectOpen(ProjectWindow::OpenStep::PublishItems);
    closeTable(w);
    p.projectFile = projectFile;
    p.projectName = name;
    w.setPaths(p);

    const IniFile ini(projectFile);
    {
        SettingsInWindow in(w);
        readProjectFileHead(ini, in.s);
        w.setProjectName(name);
        w.showProjectOpen(ProjectWindow::OpenStep::ProjectItems);
        p.setProject(name);
        w.setPaths(p);
        readFtpServer(ini, in.s);
        readCredentials(in.s, p, &w.credentials());
        readProjectFileTail(ini, in.s, p.dataFolder);
        readSideFiles(p.dataFolder, in.s);
    }
    openTable(w, p.dataFolder);
    w.showProjectOpen(ProjectWindow::OpenStep::TabPages);
}

void speichernClick(ProjectWindow &w)
{
    const ProjectSettings s = w.settings();
    const ProjectPaths p = w.paths();
    writeProjectFile(s, p, [&] { storeCredentials(s, p, w.credentials()); });
    w.dialogs().message(kSaved);
}

void endeClick(ProjectWindow &w)
{
    Dialogs &dialogs = w.dialogs();
    if (!dialogs.confirm(kQuit))
        return;
    // A failed save ends the command here, so nothing unsaved is lost.
    if (w.isProjectOpen() && dialogs.confirm(kSaveOnQuit))
        speichernClick(w);
    w.closeProgram();
}

QString createProjectHeadless(const ProjectPaths &startup, const QString &name)
{
    if (!isValidProjectName(name))
        throw Error(kBadName);
    if (!createProjectFolder(startup, name))
        throw Error(kExists);
    ProjectPaths p = startup;
    p.setProject(name);
    createSubfolders(p);
    p.projectFile = projectFileOf(p);
    createProjectFile(p);
    copyTemplates(p);
    return p.projectFile;
}

LoadedProject loadProjectHeadless(const ProjectPaths &startup, const QString &projectFile,
                                  CredentialStore *store)
{
    const QFileInfo info(projectFile);
    if (!info.isFile())
        throw Error(kNoProjectFile.arg(projectFile));
    LoadedProject lp;
    lp.paths = startup;
    lp.paths.projectFile = info.absoluteFilePath();
    const QString name = readProjectName(lp.paths.projectFile);
    if (!isValidProjectName(name))
        throw Error(kBadProjectFile.arg(lp.paths.projectFile));
    lp.paths.setProject(name);
    readProjectFile(lp.settings, lp.paths, [&] {
        if (store)
            readCredentials(lp.settings, lp.paths, store);
    });
    return lp;
}

} // namespace venalto
