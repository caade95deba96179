#include "project/ProjectCommands.h"

#include "catalogue/ArticleTable.h"
#include "platform/Codec.h"
#include "platform/Dialogs.h"
#include "platform/Error.h"
#include "platform/IniFile.h"
#include "platform/RegularFile.h"
#include "platform/fileops/CopyJob.h"
#include "project/Credentials.h"
#include "project/DemoProject.h"
#include "project/ProjectFile.h"
#include "project/ProjectWindow.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <unistd.h>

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
    CopyJob copy;
    copy.setDestination(p.dataFolder);
    copy.clear();
    for (const char *file : {"artikel.dbf", "artikel.dbt", "*.mdx", "logo.gif", "qwertzu.dat"})
        copy.add(p.templateFolder + QLatin1String(file));
    copy.run();
}

void closeTableOf(ArticleTable &table)
{
    if (table.isOpen())
        table.close();
}

void closeTable(ProjectWindow &w)
{
    closeTableOf(w.articleTable());
}

void openTable(ProjectWindow &w, const QString &dataFolder)
{
    ArticleTable &table = w.articleTable();
    table.setFolder(dataFolder);
    table.open();
}

// A project file that can be read at all; a FIFO or device is refused
// before anything reads it, without waiting for a FIFO's writer.
void requireProjectFile(const QString &projectFile)
{
    const RegularFileOpen f = openRegularFile(projectFile, false);
    if (f.fd >= 0) {
        ::close(f.fd);
        return;
    }
    if (f.notRegular)
        throw Error(QStringLiteral("Die Projektdatei \"%1\" ist keine gewöhnliche Datei.").arg(projectFile));
    if (f.error == ENOENT)
        throw Error(kNoProjectFile.arg(projectFile));
    throw Error(QStringLiteral("Die Projektdatei \"%1\" kann nicht gelesen werden: %2")
                    .arg(projectFile, QString::fromLocal8Bit(std::strerror(f.error))));
}

// Everything the load reads, over the settings in from, in the load's order;
// nothing outside is changed.
LoadedProject readProject(const ProjectPaths &startup, const QString &projectFile, const QString &name,
                          ProjectSettings from, CredentialStore *store)
{
    LoadedProject lp{std::move(from), startup};
    lp.paths.projectFile = projectFile;
    lp.paths.setProject(name);
    readProjectFile(lp.settings, lp.paths, [&] {
        if (store)
            readCredentials(lp.settings, lp.paths, store);
    });
    return lp;
}

// Gives the window the paths of the project to open and opens its table.
// The files are checked apart from the table first, so that nearly every
// failure leaves the table untouched, an unposted article included; should
// the open fail all the same, the paths, the table's folder and its record
// are put back.
void switchTable(ProjectWindow &w, const ProjectPaths &to)
{
    ArticleTable &table = w.articleTable();
    table.checkOpens(to.dataFolder);
    const ProjectPaths before = w.paths();
    const bool wasOpen = table.isOpen();
    const QString folder = table.folder();
    const int record = wasOpen ? table.recordNumber() : 0;
    w.setPaths(to);
    closeTableOf(table);
    try {
        table.setFolder(to.dataFolder);
        table.open();
    } catch (const Error &failed) {
        w.setPaths(before);
        try {
            closeTableOf(table);
            table.setFolder(folder);
            if (wasOpen) {
                table.open();
                if (record > 0)
                    table.goToRecordNumber(record);
            }
        } catch (const Error &again) {
            throw Error(failed.message() + u"\n"_qs + again.message());
        }
        throw;
    }
}

} // namespace

bool offerSave(ProjectWindow &w)
{
    if (!w.hasUnsavedChanges())
        return true;
    switch (w.dialogs().yesNoCancel(kSaveOnQuit)) {
    case Answer::Yes:
        // A failed save throws and ends the command: nothing is lost.
        speichernClick(w);
        return true;
    case Answer::No: return true;
    case Answer::Cancel: break;
    }
    return false;
}

bool isValidProjectName(const QString &name)
{
    if (name.isEmpty() || name == u"."_qs || name == u".."_qs)
        return false;
    for (const QChar c : name) {
        if (c == u'/' || c == u'\\' || c.unicode() < 32 || c.unicode() == 127 || c.category() == QChar::Other_Control)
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
    if (!offerSave(w))
        return;
    Dialogs &dialogs = w.dialogs();
    const std::optional<QString> answer = dialogs.input(kNewCaption, kNewPrompt, kNewPreset);
    if (!answer || answer->isEmpty())
        return;
    const QString &name = *answer;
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
    // Its file stays as it always was; the first save writes the option.
    s.abgleich = true;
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
    w.markSaved();
    dialogs.information(kBoxCaption, kCreated);
}

void ladenClick(ProjectWindow &w)
{
    if (!offerSave(w))
        return;
    const std::optional<QString> chosen = w.dialogs().openFile(
        kOpenTitle, {FileFilter{kOpenFilterName, kOpenFilterPattern}}, w.paths().baseFolder, false);
    if (!chosen)
        return;
    projektLaden(w, *chosen);
}

void projektLaden(ProjectWindow &w, const QString &chosen)
{
    const QString projectFile = QFileInfo(chosen).absoluteFilePath();
    requireProjectFile(projectFile);
    // Without a sound name the folders would lie outside the base folder, or
    // be the template folder itself.
    const QString name = readProjectName(projectFile);
    if (!isValidProjectName(name)) {
        w.dialogs().warning(kBoxCaption, kBadProjectFile.arg(projectFile));
        return;
    }
    // Read in full before anything is shown: a window half switched to the
    // failed file would let the next save write the open project's settings
    // and password into it.
    const LoadedProject lp = readProject(w.paths(), projectFile, name, w.settings(), &w.credentials());

    switchTable(w, lp.paths);
    w.showProjectOpen(ProjectWindow::OpenStep::PublishItems);
    w.setSettings(lp.settings);
    w.setProjectName(name);
    w.showProjectOpen(ProjectWindow::OpenStep::ProjectItems);
    w.showProjectOpen(ProjectWindow::OpenStep::TabPages);
    w.markSaved();
}

void demoClick(ProjectWindow &w, ArticleTable &demoTable)
{
    if (!offerSave(w))
        return;
    const ProjectPaths p = w.paths();
    QString file = p.baseFolder + u"demo.ifs"_qs;
    if (QFileInfo::exists(file))
        w.dialogs().information(kBoxCaption, kDemoExists.arg(QDir::toNativeSeparators(file)));
    else
        file = makeDemoProject(p.baseFolder, demoTable);
    projektLaden(w, file);
}

void speichernClick(ProjectWindow &w)
{
    const ProjectSettings s = w.settings();
    const ProjectPaths p = w.paths();
    writeProjectFile(s, p, [&] { storeCredentials(s, p, w.credentials()); });
    w.markSaved();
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

LoadedProject loadProjectHeadless(const ProjectPaths &startup, const QString &projectFile, CredentialStore *store)
{
    const QString file = QFileInfo(projectFile).absoluteFilePath();
    requireProjectFile(file);
    const QString name = readProjectName(file);
    if (!isValidProjectName(name))
        throw Error(kBadProjectFile.arg(file));
    return readProject(startup, file, name, ProjectSettings(), store);
}

} // namespace venalto
