/*
 * Runs the menu commands for creating, loading, saving and quitting a project, and their headless
 * variants, against a small installation in a temporary directory. A fake window supplies scripted
 * answers and records the boxes shown, so an answer has to be queued before the command that asks
 * for it. Tests of refusals and failures take a snapshot of the window with stateOf() and of the
 * disk with tree(), run the command, and demand the same snapshot afterwards. Passwords go through
 * an in-memory credential store, which two windows must share if the second is to find what the
 * first one saved. The last test puts the real table implementation in place of the fake one.
 */
#include "catalogue/DbfArticleTable.h"
#include "platform/Codec.h"
#include "platform/Error.h"
#include "platform/IniFile.h"
#include "platform/xls/XlsReader.h"
#include "platform/xls/XlsWriter.h"
#include "project/Credentials.h"
#include "project/ProjectCommands.h"
#include "project/ProjectFile.h"

#include "FakeProjectWindow.h"
#include "SettingsDump.h"
#include "TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace venalto;
using namespace venalto::projectText;
using venalto::test::dump;
using venalto::test::FakeProjectWindow;
using venalto::test::fullSettings;
using venalto::test::readBytes;
using venalto::test::writeBytes;
using Step = ProjectWindow::OpenStep;

namespace {

// Each cell is column, row and text, both counted from zero: {1, 1, ...} is the cell the tests
// call B2 and {2, 2, ...} the one they call C3. An empty list gives a workbook without cells.
void writeWorkbook(const QString &path, const QList<std::tuple<int, int, QString>> &cells)
{
    XlsWriter w;
    w.open(path);
    for (const auto &[col, row, text] : cells)
        w.writeCell(col, row, text);
    w.close();
}

// Every file under a folder with its bytes, folders marked by a closing "/".
QMap<QString, QByteArray> tree(const QString &folder)
{
    // A QMap keeps its keys sorted, so keys() can be compared with a literal list. The order is by
    // character code, which puts "artikel.MDX" before "artikel.dbf".
    QMap<QString, QByteArray> out;
    // Hidden entries are listed too, so a leftover dot file also makes two snapshots differ.
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // Relative names keep the random name of the temporary directory out of the keys.
        const QString rel = QDir(folder).relativeFilePath(path);
        if (it.fileInfo().isDir())
            out.insert(rel + u'/', {});
        else if (!it.fileInfo().isFile())
            out.insert(rel, "(keine gewöhnliche Datei)"); // a FIFO would block the read
        else
            out.insert(rel, readBytes(path));
    }
    return out;
}

// Flattens the window into strings, so that two states can be compared at once and a difference
// shows as text. Anything a refused command must leave alone belongs in here; what is missing from
// the list is not checked by the "changes nothing" tests.
QStringList stateOf(FakeProjectWindow &w)
{
    const ProjectPaths p = w.paths();
    QStringList out = dump(w.settings());
    out << p.baseFolder << p.templateFolder << p.projectName << p.projectFolder << p.dataFolder
        << p.previewFolder << p.uploadFolder << p.projectFile << w.projektname
        << QString::number(w.shownSteps.size());
    ArticleTable &t = w.articleTable();
    out << (t.isOpen() ? u"open"_qs : u"closed"_qs) << t.folder();
    // Position, editing state and field text are read only from an open table. Together they show
    // whether an unsaved edit survived: the text alone would not tell an edit from a stored value.
    if (t.isOpen())
        out << QString::number(t.recordNumber()) << QString::number(int(t.state()))
            << t.fieldText(field::NAME);
    return out;
}

// Gives each test its own installation folder "venalto" inside a temporary directory. startup
// holds the paths as they are with no project open, and each window made from it begins in that
// state.
class ProjectCommandsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        startup = ProjectPaths::fromInstallFolder(dir.path() + u"/venalto"_qs);
        ASSERT_TRUE(QDir().mkpath(startup.templateFolder));
        // The table files hold marker text instead of real tables. That is enough for the fake
        // table and lets a test tell by the bytes that a project's file was copied from the
        // template.
        writeBytes(startup.templateFolder + u"artikel.dbf"_qs, "DBF-Vorlage");
        writeBytes(startup.templateFolder + u"artikel.dbt"_qs, "DBT-Vorlage");
        writeBytes(startup.templateFolder + u"artikel.MDX"_qs, "MDX-Vorlage");
        writeBytes(startup.templateFolder + u"logo.gif"_qs, "GIF89a-Vorlage");
        // Unlike the files above, this one has to be a readable workbook, because a load that has
        // a credential store reads the user name from it.
        writeWorkbook(startup.templateFolder + u"qwertzu.dat"_qs, {});
    }

    // "&Neu" answered with name; the window must accept it.
    void newProject(FakeProjectWindow &w, const QString &name)
    {
        // Only the name is queued. If a project with unsaved settings is open, the command first
        // asks whether to save, so the caller must save beforehand or queue that answer as well.
        w.scripted.inputAnswers.push_back(name);
        neuClick(w);
        // A failed ASSERT leaves only this helper; the calling test runs on.
        ASSERT_EQ(w.paths().projectName, name);
    }
    // Checks nothing itself, and an Error from the command passes through to the caller, so each
    // test asserts the outcome it expects.
    void load(FakeProjectWindow &w, const QString &file)
    {
        w.scripted.fileAnswers.push_back(file);
        ladenClick(w);
    }
    void save(FakeProjectWindow &w)
    {
        speichernClick(w);
        // Looks at the last box only, since shown keeps the boxes of earlier commands until a test
        // clears it.
        ASSERT_EQ(w.scripted.shown.last(), u"message: "_qs + kSaved);
    }
    QString base() const { return startup.baseFolder; }

    // Deletes the folder with its contents when the fixture is destroyed, after each single test.
    QTemporaryDir dir;
    ProjectPaths startup;
};

// "&Neu" ------------------------------------------------------------------

TEST_F(ProjectCommandsTest, NeuCreatesTheProjectAndOpensItInTwoSteps)
{
    FakeProjectWindow w(startup);
    // Both values are the opposite of what the command must leave behind, so the checks of
    // mailagb() and erledigt below prove that it sets them.
    w.s().agb = TermsChoice::Keine;
    w.s().erledigt = true;
    w.scripted.inputAnswers.push_back(u"shop"_qs);
    neuClick(w);

    // Exactly two boxes: although the settings were altered, there is no question about saving,
    // because no project was open.
    EXPECT_EQ(w.scripted.shown, QStringList({u"input: "_qs + kNewCaption + u": "_qs + kNewPrompt,
                                             u"information: Venalto: "_qs + kCreated}));
    const ProjectPaths p = w.paths();
    EXPECT_EQ(p.projectName, u"shop"_qs);
    EXPECT_EQ(p.projectFolder, base() + u"shop/"_qs);
    EXPECT_EQ(p.dataFolder, base() + u"shop/data/"_qs);
    // The preview and upload folders have no closing slash, while the project and data folders
    // have one. Tests append file names directly to dataFolder and rely on that.
    EXPECT_EQ(p.previewFolder, base() + u"shop/temp"_qs);
    EXPECT_EQ(p.uploadFolder, base() + u"shop/ftp"_qs);
    EXPECT_EQ(p.projectFile, base() + u"shop.ifs"_qs);
    EXPECT_EQ(w.projektname, u"shop"_qs);
    // The order counts as well as the content. A command that fails on the way leaves a shorter
    // list, which the test with a missing template file uses.
    EXPECT_EQ(w.shownSteps, (std::vector<Step>{Step::PublishItems, Step::ProjectItems, Step::TabPages}));
    EXPECT_TRUE(w.table.isOpen());
    EXPECT_EQ(w.table.folder(), base() + u"shop/data"_qs);
    EXPECT_TRUE(w.settings().mailagb());
    EXPECT_FALSE(w.settings().erledigt);

    // The entry holds the bare name and no path. The folders are worked out from the base folder
    // on loading, which is why a project file still works after it has been moved.
    EXPECT_EQ(readBytes(p.projectFile), "[Pfad]\r\nPfad=shop\r\n");
    const auto files = tree(base() + u"shop"_qs);
    // Three folders and five files copied from the template folder; data/ is the only folder that
    // starts with content.
    EXPECT_EQ(files.keys(), QStringList({u"data/"_qs, u"data/artikel.MDX"_qs, u"data/artikel.dbf"_qs,
                                         u"data/artikel.dbt"_qs, u"data/logo.gif"_qs,
                                         u"data/qwertzu.dat"_qs, u"ftp/"_qs, u"temp/"_qs}));
    EXPECT_EQ(files.value(u"data/artikel.dbf"_qs), "DBF-Vorlage");
}

TEST_F(ProjectCommandsTest, NeuWhileAProjectIsOpenKeepsTheSettingsButTheTerms)
{
    FakeProjectWindow w(startup);
    newProject(w, u"erster"_qs);
    ProjectSettings s = fullSettings();
    s.agb = TermsChoice::Eigene;
    s.erledigt = true;
    s.username = u"kunde"_qs;
    s.passwort = u"geheim"_qs;
    w.setSettings(s);
    // With everything saved, the next command has no reason to ask about saving, so newProject()
    // needs to queue nothing but the name.
    save(w);
    writeBytes(base() + u"zweiter.ifs"_qs, "[Alt]\r\nx=1\r\n"); // a stray file of that name is emptied

    newProject(w, u"zweiter"_qs);
    // The whole settings are compared, so a field that is reset by mistake fails the test even if
    // it is not named here.
    ProjectSettings expected = s;
    expected.agb = TermsChoice::Mail;
    expected.erledigt = false;
    EXPECT_EQ(dump(w.settings()), dump(expected));
    EXPECT_EQ(readBytes(base() + u"zweiter.ifs"_qs), "[Pfad]\r\nPfad=zweiter\r\n");
    EXPECT_EQ(w.table.folder(), base() + u"zweiter/data"_qs);
    EXPECT_TRUE(w.table.isOpen());
    // The fresh table is the template's, not a copy of the first project's.
    EXPECT_EQ(readBytes(base() + u"zweiter/data/artikel.dbf"_qs), "DBF-Vorlage");
    // The settings carried over exist only in the window until the next save, so the new data
    // folder has no side file made from them.
    EXPECT_FALSE(QFile::exists(base() + u"zweiter/data/versandi.txt"_qs));
}

// A refused or cancelled "&Neu" changes nothing, on disk or in the window.
struct NeuRefusal {
    const char *what;
    // No value means the input box was cancelled, an empty string that it was confirmed without
    // text. Both end the command without a warning.
    std::optional<QString> answer;
    QString warning; // empty: no box after the input box
};

class NeuRefused : public ProjectCommandsTest, public ::testing::WithParamInterface<NeuRefusal> {};

TEST_P(NeuRefused, ChangesNothing)
{
    const NeuRefusal &c = GetParam();
    // Provides the clash for the "existing_folder" case. The case "open_project_again" clashes
    // with the project created just below.
    ASSERT_TRUE(QDir().mkpath(base() + u"shop"_qs));
    FakeProjectWindow w(startup);
    newProject(w, u"offen"_qs);
    // Set after the project was created and never saved, so the command has to ask about saving
    // before it asks for a name.
    w.s() = fullSettings();
    w.s().agb = TermsChoice::Keine;
    const QStringList before = stateOf(w);
    const auto filesBefore = tree(dir.path());
    // Drops the boxes of newProject(), so that the comparison below sees only those of the refused
    // command.
    w.scripted.shown.clear();

    // The settings typed are not saved: "Nein", and the refusal keeps them.
    w.scripted.yesNoCancelAnswers.push_back(Answer::No);
    w.scripted.inputAnswers.push_back(c.answer);
    neuClick(w);
    // The question about saving comes before the input box, so it appears even when the name is
    // going to be refused.
    QStringList shown = {u"yesnocancel: "_qs + kSaveOnQuit, u"input: "_qs + kNewCaption + u": "_qs + kNewPrompt};
    if (!c.warning.isEmpty())
        shown << u"warning: Venalto: "_qs + c.warning;
    EXPECT_EQ(w.scripted.shown, shown);
    EXPECT_EQ(stateOf(w), before);
    // The snapshot covers the whole temporary directory and not only the base folder. For
    // "../auswärts" a wrongly accepted name would create a folder beside "venalto", which a
    // snapshot of the base folder alone would miss.
    EXPECT_EQ(tree(dir.path()), filesBefore);
}

// kExists is expected for names that are valid but taken, kBadName for those that cannot stand as
// one folder name and one entry of the project file. "Łódź" fails because Windows-1252 has no "Ł".
// The text in what becomes part of the test's name, so it must be unique and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    ProjectCommands, NeuRefused,
    ::testing::Values(NeuRefusal{"cancelled", std::nullopt, {}},
                      NeuRefusal{"empty", u""_qs, {}},
                      NeuRefusal{"existing_folder", u"shop"_qs, kExists},
                      NeuRefusal{"open_project_again", u"offen"_qs, kExists},
                      NeuRefusal{"dot", u"."_qs, kBadName},
                      NeuRefusal{"dotdot", u".."_qs, kBadName},
                      NeuRefusal{"slash", u"../auswärts"_qs, kBadName},
                      NeuRefusal{"backslash", u"a\\b"_qs, kBadName},
                      NeuRefusal{"template_folder", u"data/"_qs, kBadName},
                      NeuRefusal{"control_character", u"neu\tes"_qs, kBadName},
                      NeuRefusal{"line_break", u"neu\nes"_qs, kBadName},
                      NeuRefusal{"not_in_windows_1252", u"Łódź"_qs, kBadName},
                      NeuRefusal{"blank_at_the_end", u"shop "_qs, kBadName},
                      NeuRefusal{"blank_at_the_start", u" shop"_qs, kBadName},
                      NeuRefusal{"in_quotes", u"\"shop\""_qs, kBadName},
                      NeuRefusal{"longer_than_an_entry", QString(1024, u'n'), kBadName}),
    [](const auto &info) { return std::string(info.param.what); });

TEST_F(ProjectCommandsTest, ProjectNamesThatAreOneFolderName)
{
    // These look close to refused names but pass: "..x" is not "..", a blank inside the name is
    // kept, "€" exists in Windows-1252, and the quotes in the last two do not enclose the whole
    // name as a pair.
    for (const QString &ok : {u"shop"_qs, u"Fahrräder 2"_qs, u"..x"_qs, u"a.b"_qs, u"in der Mitte"_qs, u"€uro"_qs,
                          u"'halb"_qs, u"\"a\" und \"b"_qs})
    {
        EXPECT_TRUE(isValidProjectName(ok)) << ok.toStdString();
        // ... and each comes back from the project file as it was written.
        const QString file = dir.path() + u"/name.ifs"_qs;
        // One file serves all names, so each write has to replace the entry of the round before. A
        // name that came back altered would send a later load to a different folder.
        IniFile(file).write(u"Pfad"_qs, u"Pfad"_qs, ok);
        EXPECT_EQ(readProjectName(file), ok);
    }
}

TEST_F(ProjectCommandsTest, NeuWithATemplateFileMissingStopsBeforeTheTabPages)
{
    for (const char *missing : {"artikel.dbf", "artikel.dbt", "logo.gif", "qwertzu.dat"}) {
        SCOPED_TRACE(missing);
        // A name of its own for each round; a repeated one would be refused because its folder
        // exists.
        const QString name = u"neu-"_qs + QLatin1String(missing);
        const QString templ = startup.templateFolder + QLatin1String(missing);
        const QByteArray kept = readBytes(templ);
        QFile::remove(templ);
        // A new window as well, so that shownSteps and shown start empty in every round.
        FakeProjectWindow w(startup);
        w.scripted.inputAnswers.push_back(name);
        try {
            neuClick(w);
            // ADD_FAILURE() lets the test go on, so the template file is put back below even when
            // no error came.
            ADD_FAILURE() << "no error";
        } catch (const Error &e) {
            EXPECT_TRUE(e.message().contains(QLatin1String(missing))) << e.message().toStdString();
        }
        // Restored before the checks, so that the next round lacks only its own file.
        writeBytes(templ, kept);

        // The error comes after the first two steps, and they are not taken back: the window
        // already has the new project's paths, but its table is still closed.
        EXPECT_EQ(w.shownSteps, (std::vector<Step>{Step::PublishItems, Step::ProjectItems}));
        EXPECT_FALSE(w.table.isOpen());
        EXPECT_EQ(w.scripted.shown.size(), 1); // the input box, no "OK, Projektdaten erstellt!"
        EXPECT_EQ(w.paths().projectFile, base() + name + u".ifs"_qs);
        EXPECT_EQ(readBytes(w.paths().projectFile), "[Pfad]\r\nPfad=" + name.toLatin1() + "\r\n");
        // The data folder stays empty whichever file is missing. With "logo.gif" gone, for
        // instance, "artikel.dbf" is not copied either, so a missing file must be noticed before
        // the first copy.
        EXPECT_EQ(tree(base() + name).keys(), QStringList({u"data/"_qs, u"ftp/"_qs, u"temp/"_qs}));
    }
}

TEST_F(ProjectCommandsTest, NeuHeadlessDoesWhatNeuDoes)
{
    // Without a window there is no box to report success; the path of the new project file is
    // returned instead.
    const QString file = createProjectHeadless(startup, u"skript"_qs);
    EXPECT_EQ(file, base() + u"skript.ifs"_qs);
    EXPECT_EQ(readBytes(file), "[Pfad]\r\nPfad=skript\r\n");
    // The same eight entries as in the test of the menu command: three folders and five files in
    // data/.
    EXPECT_EQ(tree(base() + u"skript"_qs).size(), 8);

    const auto before = tree(dir.path());
    // "skript" is a valid name that has been taken by the call above, so it gets the other message
    // than the three bad ones. The error carries the same text that the window shows as a warning.
    for (const QString &bad : {u"skript"_qs, u""_qs, u".."_qs, u"a/b"_qs}) {
        try {
            createProjectHeadless(startup, bad);
            ADD_FAILURE() << "accepted " << bad.toStdString();
        } catch (const Error &e) {
            EXPECT_EQ(e.message(), bad == u"skript"_qs ? kExists : kBadName);
        }
    }
    EXPECT_EQ(tree(dir.path()), before);
}

// "Projekt &laden" ---------------------------------------------------------

TEST_F(ProjectCommandsTest, SaveThenLoadGivesTheProjectBack)
{
    FakeProjectWindow first(startup);
    newProject(first, u"shop"_qs);
    ProjectSettings s = fullSettings();
    s.agb = TermsChoice::Eigene;
    // Blanks around both credentials are expected to go, while the one inside the password stays,
    // as expected below shows.
    s.username = u"  kunde42 "_qs;
    s.passwort = u" Geh eim! "_qs;
    writeBytes(first.paths().dataFolder + u"agb.txt"_qs, "Unsere AGB\r\n");
    first.setSettings(s);
    save(first);

    // The second window shares the store of the first. The password is in none of the project's
    // files, so with a store of its own this window would find none.
    FakeProjectWindow w(startup, &first.memoryStore);
    load(w, base() + u"shop.ifs"_qs);
    EXPECT_EQ(w.scripted.fileTitles, QStringList{kOpenTitle});
    ASSERT_EQ(w.scripted.fileFilters.size(), 1);
    ASSERT_EQ(w.scripted.fileFilters[0].size(), 1);
    EXPECT_EQ(w.scripted.fileFilters[0][0].name, kOpenFilterName);
    EXPECT_EQ(w.scripted.fileFilters[0][0].patterns, kOpenFilterPattern);
    EXPECT_TRUE(w.scripted.shown.isEmpty()); // the load ends without a message

    ProjectSettings expected = s;
    expected.username = u"kunde42"_qs;
    expected.passwort = u"Geh eim!"_qs;
    // A loaded project has erledigt set, whereas a newly created one has it cleared.
    expected.erledigt = true;
    EXPECT_EQ(dump(w.settings()), dump(expected));
    EXPECT_EQ(w.shownSteps, (std::vector<Step>{Step::PublishItems, Step::ProjectItems, Step::TabPages}));
    EXPECT_EQ(w.paths().projectFile, base() + u"shop.ifs"_qs);
    EXPECT_EQ(w.paths().dataFolder, base() + u"shop/data/"_qs);
    EXPECT_EQ(w.projektname, u"shop"_qs);
    EXPECT_TRUE(w.table.isOpen());
    EXPECT_EQ(w.table.folder(), base() + u"shop/data"_qs);
}

TEST_F(ProjectCommandsTest, LoadOfAMovedProjectFileUsesTheBaseFolder)
{
    FakeProjectWindow first(startup);
    newProject(first, u"shop"_qs);
    first.s() = fullSettings();
    save(first);
    const QString moved = dir.path() + u"/anderswo/kopie.ifs"_qs;
    QDir().mkpath(dir.path() + u"/anderswo"_qs);
    ASSERT_TRUE(QFile::rename(base() + u"shop.ifs"_qs, moved));

    FakeProjectWindow w(startup, &first.memoryStore);
    load(w, moved);
    // Only projectFile follows the chosen place. The folders are built from the entry "shop" and
    // the installation's base folder, not from where the file lies.
    const ProjectPaths p = w.paths();
    EXPECT_EQ(p.projectFile, moved);
    EXPECT_EQ(p.projectName, u"shop"_qs);
    EXPECT_EQ(p.projectFolder, base() + u"shop/"_qs);
    EXPECT_EQ(p.dataFolder, base() + u"shop/data/"_qs);
    EXPECT_EQ(p.previewFolder, base() + u"shop/temp"_qs);
    EXPECT_EQ(p.uploadFolder, base() + u"shop/ftp"_qs);
    EXPECT_EQ(w.settings().versandit, fullSettings().versandit);
    // The store's key is the chosen file: the entry of the old place is not
    // this file's.
    EXPECT_EQ(w.settings().passwort, QString());
}

TEST_F(ProjectCommandsTest, APasswordOnlyInTheWorkbookMovesToTheStoreOnSave)
{
    FakeProjectWindow first(startup);
    newProject(first, u"alt"_qs);
    const QString workbook = first.paths().dataFolder + u"qwertzu.dat"_qs;
    // Both credentials are in the workbook, with blanks around them, as a project has them before
    // its password has moved to the store.
    writeWorkbook(workbook, {{1, 1, u" kunde "_qs}, {2, 2, u" altes-pw "_qs}});

    // This window has an empty store of its own, so the password found by the load can only come
    // from the workbook.
    FakeProjectWindow w(startup);
    load(w, base() + u"alt.ifs"_qs);
    EXPECT_EQ(w.settings().username, u"kunde"_qs);
    EXPECT_EQ(w.settings().passwort, u"altes-pw"_qs);

    save(w);
    // The whole map is compared, so there must be one entry and no second one under another
    // spelling of the path. The key is the full path of the project file and the value is trimmed.
    EXPECT_EQ(w.memoryStore.secrets, (QMap<QString, QString>{{base() + u"alt.ifs"_qs, u"altes-pw"_qs}}));
    XlsReader r;
    r.open(workbook);
    QString b2, c3;
    EXPECT_TRUE(r.readCell(0, 1, 1, b2));
    // The save has to remove the password cell and not just blank the value: readCell() must
    // report that there is no such cell.
    EXPECT_FALSE(r.readCell(0, 2, 2, c3));
    r.close();
    EXPECT_EQ(b2, u"kunde"_qs);
    EXPECT_EQ(c3, QString());
    // Nowhere on disk: neither the project's files nor anything beside them.
    for (const QByteArray &bytes : tree(dir.path()))
        EXPECT_FALSE(bytes.contains("altes-pw"));
}

TEST_F(ProjectCommandsTest, TheStoreWinsOverTheWorkbookAndAMissingC3IsEmpty)
{
    FakeProjectWindow first(startup);
    newProject(first, u"alt"_qs);
    const QString workbook = first.paths().dataFolder + u"qwertzu.dat"_qs;

    // Only B2 exists; the missing C3 must give an empty password and not an error.
    writeWorkbook(workbook, {{1, 1, u"nur-b2"_qs}});
    FakeProjectWindow w(startup);
    load(w, base() + u"alt.ifs"_qs);
    EXPECT_EQ(w.settings().username, u"nur-b2"_qs);
    EXPECT_EQ(w.settings().passwort, QString());

    // Now only C3 exists. The user name read by the previous load must not survive, so it is
    // expected to be empty after the next one.
    writeWorkbook(workbook, {{2, 2, u"aus-c3"_qs}});
    w.memoryStore.secrets.insert(base() + u"alt.ifs"_qs, u"aus-dem-store"_qs);
    // The same window loads again without a question, because nothing was changed since the first
    // load.
    load(w, base() + u"alt.ifs"_qs);
    EXPECT_EQ(w.settings().username, QString());
    EXPECT_EQ(w.settings().passwort, u"aus-dem-store"_qs);
}

// A load that is refused or cancelled changes nothing.
struct LoadRefusal {
    const char *what;
    QByteArray projectFile; // content of the chosen file; empty: cancel the dialog
};

class LoadRefused : public ProjectCommandsTest, public ::testing::WithParamInterface<LoadRefusal> {};

TEST_P(LoadRefused, ChangesNothing)
{
    const LoadRefusal &c = GetParam();
    FakeProjectWindow w(startup);
    newProject(w, u"offen"_qs);
    // Unsaved settings in the open project, so the load asks about saving before it shows the file
    // dialog.
    w.s() = fullSettings();
    const QStringList before = stateOf(w);
    w.scripted.shown.clear();
    const QString chosen = base() + u"fremd.ifs"_qs;
    if (c.projectFile.isEmpty()) {
        w.scripted.fileAnswers.push_back(std::nullopt);
    } else {
        writeBytes(chosen, c.projectFile);
        w.scripted.fileAnswers.push_back(chosen);
    }
    // Taken after the foreign project file was written, which is part of the starting state and
    // not a change made by the load.
    const auto filesBefore = tree(dir.path());
    w.scripted.yesNoCancelAnswers.push_back(Answer::No);
    ladenClick(w);
    EXPECT_EQ(stateOf(w), before);
    EXPECT_EQ(tree(dir.path()), filesBefore);
    // Cancelling the dialog ends the command silently, while a file that names no valid project
    // gives one warning with the path of the chosen file.
    QStringList shown = {u"yesnocancel: "_qs + kSaveOnQuit};
    if (!c.projectFile.isEmpty())
        shown << u"warning: Venalto: "_qs + kBadProjectFile.arg(chosen);
    EXPECT_EQ(w.scripted.shown, shown);
}

// The cases are no entry, an entry that is empty once blanks and quotes are removed, and names
// that are not a single folder below the base folder. They are refused by the content of the file
// alone; none of these projects has a folder.
INSTANTIATE_TEST_SUITE_P(
    ProjectCommands, LoadRefused,
    ::testing::Values(LoadRefusal{"cancelled", {}},
                      LoadRefusal{"no_pfad_entry", "[Adresse]\r\nName=x\r\n"},
                      LoadRefusal{"empty_pfad", "[Pfad]\r\nPfad=\r\n"},
                      LoadRefusal{"blank_pfad", "[Pfad]\r\nPfad=  \"\"  \r\n"},
                      LoadRefusal{"dotdot", "[Pfad]\r\nPfad=..\r\n"},
                      LoadRefusal{"outside_the_base_folder", "[Pfad]\r\nPfad=../../etc\r\n"},
                      LoadRefusal{"backslash", "[Pfad]\r\nPfad=..\\x\r\n"}),
    [](const auto &info) { return std::string(info.param.what); });

// A load that fails at any step leaves the window as it was -----------------

struct LoadFailure {
    const char *what;
    // Spoils the project "kopie" (its project file, its data folder) or the
    // window's table and store; returns what the message must name.
    QString (*spoil)(const QString &base, FakeProjectWindow &w);
    bool warning = false; // a file naming no project: the warning, no Error
    // Only a table closed before its open failed loses the article in editing.
    bool editSurvives = true;
};

// GoogleTest finds this function through the argument's namespace and prints the short name.
// Without it a failing case would be shown as the raw bytes of the struct.
void PrintTo(const LoadFailure &f, std::ostream *os)
{
    *os << f.what;
}

// The lambdas capture nothing, which lets them convert to the plain function pointer in
// LoadFailure; whatever they spoil has to come in through the two parameters.
const LoadFailure kLoadFailures[] = {
    {"project_file_is_a_folder",
     [](const QString &base, FakeProjectWindow &) {
         // A folder takes the place of the file, so the path exists but cannot be read as a file.
         QFile::remove(base + u"kopie.ifs"_qs);
         QDir().mkdir(base + u"kopie.ifs"_qs);
         return base + u"kopie.ifs"_qs;
     }},
    {"project_file_is_a_fifo",
     [](const QString &base, FakeProjectWindow &) {
         QFile::remove(base + u"kopie.ifs"_qs);
         EXPECT_EQ(::mkfifo(QFile::encodeName(base + u"kopie.ifs"_qs).constData(), 0600), 0);
         return base + u"kopie.ifs"_qs;
     }},
    {"project_file_missing",
     [](const QString &base, FakeProjectWindow &) {
         QFile::remove(base + u"kopie.ifs"_qs);
         return base + u"kopie.ifs"_qs;
     }},
    {"pfad_names_no_project",
     [](const QString &base, FakeProjectWindow &) {
         // Latin-1 maps every byte to one character and back, so the rest of the file stays as it
         // was and only the entry changes.
         QString ini = QString::fromLatin1(readBytes(base + u"kopie.ifs"_qs));
         ini.replace(u"Pfad=kopie"_qs, u"Pfad=.."_qs);
         writeBytes(base + u"kopie.ifs"_qs, ini.toLatin1());
         return base + u"kopie.ifs"_qs;
     },
     true},
    {"workbook_missing",
     [](const QString &base, FakeProjectWindow &) {
         QFile::remove(base + u"kopie/data/qwertzu.dat"_qs);
         return base + u"kopie/data/qwertzu.dat"_qs;
     }},
    {"workbook_unreadable",
     [](const QString &base, FakeProjectWindow &) {
         writeBytes(base + u"kopie/data/qwertzu.dat"_qs, "kein Excel");
         return u"Excel"_qs; // the reader's message names no file
     }},
    {"keyring_refuses",
     [](const QString &, FakeProjectWindow &w) {
         // The refusal stays in force until it is cleared, so the test has to clear it before its
         // final save.
         w.memoryStore.refusal = u"Schlüsselbund: keine Verbindung"_qs;
         return w.memoryStore.refusal;
     }},
    {"side_file_unreadable",
     [](const QString &base, FakeProjectWindow &) {
         QFile::remove(base + u"kopie/data/versanda.txt"_qs);
         QDir().mkdir(base + u"kopie/data/versanda.txt"_qs);
         return base + u"kopie/data/versanda.txt"_qs;
     }},
    {"table_cannot_be_opened",
     [](const QString &base, FakeProjectWindow &w) {
         // The fault is tied to the folder of "kopie", so the table of "demo" can still be opened
         // when the load has to go back to it.
         w.table.setMissingFile(u"artikel.dbt"_qs, base + u"kopie/data"_qs);
         return u"artikel.dbt"_qs;
     }},
    // The check before the switch passes; the open fails all the same.
    {"table_goes_before_the_open",
     [](const QString &base, FakeProjectWindow &w) {
         w.table.setMissingFile(u"artikel.dbt"_qs, base + u"kopie/data"_qs);
         // With the check passing, the load closes the old table and only then fails to open the
         // new one. It must reopen the old table, but the article that was being edited is lost,
         // hence editSurvives is false here.
         w.table.checkPasses = true;
         return u"artikel.dbt"_qs;
     },
     false, false},
};

// The second parameter says whether "demo" is open when the load of "kopie" fails. Without it the
// window must stay in its state with no project.
class LoadFails : public ProjectCommandsTest,
                  public ::testing::WithParamInterface<std::tuple<LoadFailure, bool>> {
protected:
    // "demo" saved with its settings and password, "kopie" beside it with
    // others; both have articles.
    void makeProjects(test::MemoryCredentialStore &store)
    {
        for (const QString &name : {u"demo"_qs, u"kopie"_qs}) {
            // A window for each project, but one store for both, so that the secrets of the two
            // can be compared afterwards.
            FakeProjectWindow w(startup, &store);
            newProject(w, name);
            // The values changed here differ between the two projects, so a setting taken over
            // from "kopie" by a failed load shows up in the comparison.
            ProjectSettings s = fullSettings();
            s.name = name + u" GmbH"_qs;
            s.username = name + u"-kunde"_qs;
            s.passwort = name + u"-geheim"_qs;
            s.versandat = {name + u" ins Ausland"_qs};
            s.d = name == u"demo"_qs;
            s.land = name == u"demo"_qs ? 1 : 2;
            w.setSettings(s);
            save(w);
        }
    }
};

TEST_P(LoadFails, AndTheWindowStaysAsItWas)
{
    const auto &[failure, projectOpen] = GetParam();
    FakeProjectWindow w(startup);
    makeProjects(w.memoryStore);
    // The articles are added before the load; moving one on from the first article then lands on
    // "zwei", with one before and one after it. A table that came back at the start would be
    // noticed.
    for (const char *name : {"eins", "zwei", "drei"})
        w.table.addRecord({{field::NAME, QLatin1String(name)}});
    if (projectOpen) {
        load(w, base() + u"demo.ifs"_qs);
        ASSERT_TRUE(w.scripted.shown.isEmpty());
        // On the second article, in the middle of an edit.
        w.table.next();
        w.table.edit();
        w.table.setFieldText(field::NAME, u"zwei, nicht gespeichert"_qs);
    }
    // Spoiled only after "demo" was loaded, because a refusing store would make that load fail as
    // well.
    const QString named = failure.spoil(base(), w);
    // Where the edit cannot survive, it is dropped before the snapshot. The snapshot then
    // describes what is expected after the failure: the second article, not being edited, with its
    // stored text "zwei".
    if (projectOpen && !failure.editSurvives)
        w.table.cancel();
    const QStringList before = stateOf(w);
    const auto filesBefore = tree(dir.path());
    const auto secretsBefore = w.memoryStore.secrets;

    // No answer about saving is queued. The settings are as they were loaded, and the article
    // being edited does not lead to the question.
    w.scripted.fileAnswers.push_back(base() + u"kopie.ifs"_qs);
    QString message;
    try {
        ladenClick(w);
    } catch (const Error &e) {
        message = e.message();
    }
    // The entry ".." is handled like a wrong choice by the user, with a warning and a normal
    // return. The other failures leave the command as an Error and show no box.
    if (failure.warning) {
        EXPECT_EQ(w.scripted.shown, QStringList{u"warning: Venalto: "_qs + kBadProjectFile.arg(named)});
    } else {
        EXPECT_TRUE(message.contains(named)) << message.toStdString();
        EXPECT_TRUE(w.scripted.shown.isEmpty());
    }
    // Joined to one text with line breaks, so that a failure is reported as a readable difference.
    EXPECT_EQ(stateOf(w).join(u'\n').toStdString(), before.join(u'\n').toStdString());
    EXPECT_EQ(tree(dir.path()), filesBefore);
    EXPECT_EQ(w.memoryStore.secrets, secretsBefore);
    EXPECT_FALSE(w.projektname.contains(u"kopie"_qs));

    // The next save writes into the project that was open, never "kopie".
    w.memoryStore.refusal.clear();
    if (projectOpen) {
        // The edit that was under way must still be there to be stored; its text is checked at the
        // end of this branch.
        w.table.post();
        save(w);
        EXPECT_EQ(w.memoryStore.secrets.value(base() + u"demo.ifs"_qs), u"demo-geheim"_qs);
        EXPECT_EQ(w.memoryStore.secrets.value(base() + u"kopie.ifs"_qs),
                  secretsBefore.value(base() + u"kopie.ifs"_qs));
        const auto after = tree(dir.path());
        // The prefix has no closing slash on purpose of the match: it covers the project file
        // "kopie.ifs" as well as the folder "kopie/". Files of "demo" may change, since it was
        // just saved.
        for (auto it = filesBefore.cbegin(); it != filesBefore.cend(); ++it) {
            if (it.key().startsWith(u"venalto/kopie"_qs)) {
                EXPECT_EQ(after.value(it.key()), it.value()) << it.key().toStdString();
            }
        }
        EXPECT_EQ(w.table.storedText(2, field::NAME),
                  failure.editSurvives ? u"zwei, nicht gespeichert"_qs : u"zwei"_qs);
    } else {
        EXPECT_FALSE(w.isProjectOpen());
        EXPECT_TRUE(w.shownSteps.empty());
        EXPECT_EQ(w.projektname, u"Kein aktuelles Projekt!"_qs);
    }
}

// Ten failures, each with and without an open project, make twenty tests. The suffix keeps the two
// names of a failure apart.
INSTANTIATE_TEST_SUITE_P(
    ProjectCommands, LoadFails,
    ::testing::Combine(::testing::ValuesIn(kLoadFailures), ::testing::Bool()),
    [](const auto &info) {
        return std::string(std::get<0>(info.param).what)
               + (std::get<1>(info.param) ? "_with_demo_open" : "_with_no_project");
    });

TEST_F(ProjectCommandsTest, ProjektLadenOfAGivenFileIsTheLoadWithoutTheDialog)
{
    FakeProjectWindow first(startup);
    newProject(first, u"shop"_qs);
    first.s() = fullSettings();
    save(first);

    FakeProjectWindow w(startup, &first.memoryStore);
    const QString cwd = QDir::currentPath();
    // The working folder belongs to the whole process, so it is set back right after the call and
    // before the checks.
    QDir::setCurrent(base());
    projektLaden(w, u"shop.ifs"_qs); // relative to the working folder
    QDir::setCurrent(cwd);
    EXPECT_TRUE(w.scripted.fileTitles.isEmpty());
    // The relative name has become a full path. The store's key is made from the project file, so
    // a relative one would depend on the working folder.
    EXPECT_EQ(w.paths().projectFile, base() + u"shop.ifs"_qs);
    EXPECT_EQ(dump(w.settings()), dump(fullSettings()));
    EXPECT_EQ(w.shownSteps, (std::vector<Step>{Step::PublishItems, Step::ProjectItems, Step::TabPages}));
    EXPECT_TRUE(w.table.isOpen());
}

TEST_F(ProjectCommandsTest, LoadHeadlessReadsTheProjectWithoutTheKeyring)
{
    FakeProjectWindow first(startup);
    newProject(first, u"shop"_qs);
    ProjectSettings s = fullSettings();
    s.username = u"kunde"_qs;
    s.passwort = u"pw"_qs;
    first.setSettings(s);
    save(first);
    QFile::remove(first.paths().dataFolder + u"qwertzu.dat"_qs); // not needed without a store

    const LoadedProject lp = loadProjectHeadless(startup, base() + u"shop.ifs"_qs);
    ProjectSettings expected = s;
    // Without a store the user name stays empty too, although it was saved in the workbook: the
    // workbook is not opened at all, as its removal above shows.
    expected.username.clear();
    expected.passwort.clear();
    expected.siebentage = true;
    EXPECT_EQ(dump(lp.settings), dump(expected));
    EXPECT_EQ(lp.paths.dataFolder, base() + u"shop/data/"_qs);
    EXPECT_EQ(lp.paths.projectFile, base() + u"shop.ifs"_qs);

    // With a store the workbook is needed again. It holds only the user name, so the password must
    // come from the store.
    writeWorkbook(first.paths().dataFolder + u"qwertzu.dat"_qs, {{1, 1, u"kunde"_qs}});
    const LoadedProject withStore = loadProjectHeadless(startup, base() + u"shop.ifs"_qs, &first.memoryStore);
    EXPECT_EQ(withStore.settings.username, u"kunde"_qs);
    EXPECT_EQ(withStore.settings.passwort, u"pw"_qs);

    // The window answers an entry without a name with a warning; the headless load has no box for
    // it and throws, as it does for a missing file.
    writeBytes(base() + u"leer.ifs"_qs, "[Pfad]\r\nPfad=\r\n");
    EXPECT_THROW(loadProjectHeadless(startup, base() + u"leer.ifs"_qs), Error);
    EXPECT_THROW(loadProjectHeadless(startup, base() + u"fehlt.ifs"_qs), Error);
}

// "Projekt &speichern" -----------------------------------------------------

TEST_F(ProjectCommandsTest, SaveWritesTheWorkbookAndTheStoreButNoPasswordToAFile)
{
    FakeProjectWindow w(startup);
    newProject(w, u"shop"_qs);
    w.s() = fullSettings();
    // Tabs count as blanks around a credential just as spaces do.
    w.s().username = u"\t kunde42 \t"_qs;
    w.s().passwort = u"  Sehr$Geheim  "_qs;
    save(w);
    EXPECT_EQ(w.memoryStore.secrets.value(base() + u"shop.ifs"_qs), u"Sehr$Geheim"_qs);
    XlsReader r;
    r.open(w.paths().dataFolder + u"qwertzu.dat"_qs);
    QString b2;
    EXPECT_TRUE(r.readCell(0, 1, 1, b2));
    r.close();
    EXPECT_EQ(b2, u"kunde42"_qs);
    for (const QByteArray &bytes : tree(dir.path()))
        EXPECT_FALSE(bytes.contains("Sehr$Geheim"));
}

TEST_F(ProjectCommandsTest, TheStoresKeyIsTheSameForNewAndLoadWhateverTheSeparators)
{
    // An installation entry with a closing separator gives "//" in every path
    // of a new project; the load dialog gives the clean path.
    ProjectPaths doubled = ProjectPaths::fromInstallFolder(dir.path() + u"/venalto/"_qs);
    FakeProjectWindow w(doubled);
    newProject(w, u"shop"_qs);
    // Makes sure the path really has the doubled separator; without it the test would pass and
    // prove nothing.
    ASSERT_TRUE(w.paths().projectFile.contains(u"//shop.ifs"_qs));
    w.s().passwort = u"pw"_qs;
    save(w);
    FakeProjectWindow again(startup, &w.memoryStore);
    // cleanPath() turns "//shop.ifs" into "/shop.ifs". The password is found only if saving and
    // loading reduce both spellings to the same key.
    load(again, QDir::cleanPath(w.paths().projectFile));
    EXPECT_EQ(again.settings().passwort, u"pw"_qs);
}

// A failing credentials step ends the save after [FTP] Server.
struct SaveFailure {
    const char *what;
    QString username;
    // Empty means that the store accepts, so the failure has to come from the user name.
    QString refusal;
    QString message; // part of the error
};

class SaveFails : public ProjectCommandsTest, public ::testing::WithParamInterface<SaveFailure> {};

TEST_P(SaveFails, AfterTheServerWithoutTheMessage)
{
    const SaveFailure &c = GetParam();
    FakeProjectWindow w(startup);
    newProject(w, u"shop"_qs);
    w.s() = fullSettings();
    w.s().username = c.username;
    w.s().passwort = u"Pa55wort"_qs;
    w.memoryStore.refusal = c.refusal;
    w.scripted.shown.clear();
    try {
        speichernClick(w);
        // FAIL() ends the test at once; the checks below would have no meaning after a save that
        // went through.
        FAIL() << "no error";
    } catch (const Error &e) {
        EXPECT_TRUE(e.message().contains(c.message)) << e.message().toStdString();
        // The message may reach the user or a log, so it must never repeat the password.
        EXPECT_FALSE(e.message().contains(u"Pa55wort"_qs));
    }
    EXPECT_TRUE(w.scripted.shown.isEmpty());
    const QString text = codec::fromCp1252(readBytes(w.paths().projectFile));
    // The entries written before the failing step remain in the project file, and nothing follows
    // [FTP] Server. A save that fails is therefore not rolled back.
    EXPECT_TRUE(text.endsWith(u"[FTP]\r\nServer=ftp.mueller-soehne.de\r\n"_qs)) << text.toStdString();
    EXPECT_FALSE(QFile::exists(w.paths().dataFolder + u"versandi.txt"_qs));

    // The workbook was closed: the next save succeeds once the cause is gone.
    w.memoryStore.refusal.clear();
    // Replaces the name of 256 bytes, which is the cause in the second case.
    w.s().username = u"kurz"_qs;
    save(w);
}

// Each "u" takes one byte, so the second name is one byte over the limit of 255 given in the
// message.
INSTANTIATE_TEST_SUITE_P(
    ProjectCommands, SaveFails,
    ::testing::Values(SaveFailure{"store_refuses", u"kunde"_qs, u"Schlüsselbund gesperrt"_qs,
                                  u"Schlüsselbund gesperrt"_qs},
                      SaveFailure{"user_name_of_256_bytes", QString(256, u'u'), {}, u"255 bytes"_qs}),
    [](const auto &info) { return std::string(info.param.what); });

// A FIFO named as the project file is refused at once, by the menu, by
// name and headless; nothing waits for a writer (the guard lets a waiting
// reader go after a while, which the test counts as a failure).
TEST_F(ProjectCommandsTest, AFifoAsTheProjectFileIsRefusedWithoutWaiting)
{
    const QString fifo = base() + u"rohr.ifs"_qs;
    QDir().mkpath(base());
    test::FifoGuard guard(fifo, 3000);
    const QString refusal = u"Die Projektdatei \"%1\" ist keine gewöhnliche Datei."_qs.arg(fifo);
    FakeProjectWindow w(startup);
    const QStringList before = stateOf(w);
    // Returns the error's text, or an empty string if the load went through, so that an accepted
    // FIFO fails the comparison as well.
    const auto refusedWith = [](const std::function<void()> &load) {
        try {
            load();
        } catch (const Error &e) {
            return e.message();
        }
        return QString();
    };
    w.scripted.fileAnswers.push_back(fifo);
    EXPECT_EQ(refusedWith([&] { ladenClick(w); }), refusal);
    EXPECT_EQ(refusedWith([&] { projektLaden(w, fifo); }), refusal);
    EXPECT_EQ(refusedWith([&] { loadProjectHeadless(startup, fifo); }), refusal);
    EXPECT_EQ(stateOf(w), before);
    EXPECT_FALSE(guard.rescued());
}

// "&Beenden" ----------------------------------------------------------------

struct QuitCase {
    const char *what;
    bool projectOpen;
    // Used up in order: the first answer is for quitting, the second for saving.
    std::deque<bool> answers;
    // Counts the confirm boxes expected; the message after a save is not among them.
    int questions;
    bool saved;
    bool closed;
};

class Quit : public ProjectCommandsTest, public ::testing::WithParamInterface<QuitCase> {};

TEST_P(Quit, AsksAndSavesAsAnswered)
{
    const QuitCase &c = GetParam();
    FakeProjectWindow w(startup);
    QByteArray fileBefore;
    if (c.projectOpen) {
        newProject(w, u"shop"_qs);
        // Changed after the project file was written, so the file shows whether a save took place.
        w.s() = fullSettings();
        fileBefore = readBytes(w.paths().projectFile);
    }
    w.scripted.shown.clear();
    w.scripted.confirmAnswers = c.answers;
    endeClick(w);

    QStringList shown = {u"confirm: "_qs + kQuit};
    // The question about saving comes only with an open project and after the first answer was
    // yes.
    if (c.questions == 2)
        shown << u"confirm: "_qs + kSaveOnQuit;
    if (c.saved)
        shown << u"message: "_qs + kSaved;
    EXPECT_EQ(w.scripted.shown, shown);
    EXPECT_EQ(w.closed, c.closed);
    if (c.projectOpen && !c.saved) {
        EXPECT_EQ(readBytes(w.paths().projectFile), fileBefore);
    }
    // Read back from disk, because the message alone does not prove that the settings were
    // written.
    if (c.saved) {
        EXPECT_EQ(loadProjectHeadless(startup, w.paths().projectFile).settings.name, fullSettings().name);
    }
}

INSTANTIATE_TEST_SUITE_P(
    ProjectCommands, Quit,
    ::testing::Values(QuitCase{"no_project_no", false, {false}, 1, false, false},
                      QuitCase{"no_project_yes", false, {true}, 1, false, true},
                      QuitCase{"open_no", true, {false}, 1, false, false},
                      QuitCase{"open_yes_no_save", true, {true, false}, 2, false, true},
                      QuitCase{"open_yes_save", true, {true, true}, 2, true, true}),
    [](const auto &info) { return std::string(info.param.what); });

TEST_F(ProjectCommandsTest, QuitStaysWhenTheSaveFails)
{
    FakeProjectWindow w(startup);
    newProject(w, u"shop"_qs);
    // Both questions are answered with yes, so the window would close if the error did not leave
    // the command first.
    w.memoryStore.refusal = u"kein Schlüsselbund"_qs;
    w.scripted.confirmAnswers = {true, true};
    EXPECT_THROW(endeClick(w), Error);
    EXPECT_FALSE(w.closed);
}

// On the installation's template table ---------------------------------------

class OnTheTemplateTable : public ProjectCommandsTest {
protected:
    // The base class has to run first because it creates the template folder and fills it with
    // marker files. Four of them are replaced by real ones here; "logo.gif" keeps its marker, as
    // its content does not matter to the table.
    void SetUp() override
    {
        ProjectCommandsTest::SetUp();
        const QDir templates(test::sourceDir() + u"/templates"_qs);
        for (const char *f : {"artikel.dbf", "artikel.dbt", "artikel.MDX", "qwertzu.dat"}) {
            // QFile::copy() does not overwrite, so the marker file has to go first.
            QFile::remove(startup.templateFolder + QLatin1String(f));
            ASSERT_TRUE(QFile::copy(templates.filePath(QLatin1String(f)), startup.templateFolder + QLatin1String(f))) << f;
        }
        table = makeDbfArticleTable();
    }
    // Owned by the fixture, while the window gets a plain pointer. The window is local to the test
    // body and is gone before the table is destroyed.
    std::unique_ptr<ArticleTable> table;
};

TEST_F(OnTheTemplateTable, NeuWhileOpenGivesAFreshTable)
{
    FakeProjectWindow w(startup);
    w.realTable = table.get();
    newProject(w, u"erster"_qs);
    table->append();
    table->setFieldText(field::NAME, u"Übriggebliebenes"_qs);
    table->post();
    // Leaves one stored article and an unfinished edit on it. Creating the next project must
    // neither store that edit nor carry the article over.
    table->edit();
    table->setFieldText(field::NAME, u"nicht gespeichert"_qs);

    newProject(w, u"zweiter"_qs);
    EXPECT_TRUE(table->isOpen());
    EXPECT_EQ(table->recordCount(), 0);

    // A third project lies between, so the load has to switch the table back from another folder
    // and the article is read from disk.
    newProject(w, u"dritter"_qs);
    w.scripted.fileAnswers.push_back(base() + u"erster.ifs"_qs);
    ladenClick(w);
    ASSERT_TRUE(table->isOpen());
    EXPECT_EQ(table->recordCount(), 1);
    table->first();
    EXPECT_EQ(table->fieldText(field::NAME), u"Übriggebliebenes"_qs); // the edit was discarded
}

} // namespace
