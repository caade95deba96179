// The project commands driven through the real main window, offscreen: the
// menu items, the window's states and its default error handler.
#include "app/Thaupt.h"
#include "app/ThauptProjectWindow.h"
#include "platform/xls/XlsWriter.h"
#include "project/ProjectCommands.h"

#include "FakeProjectWindow.h"
#include "SettingsDump.h"
#include "TestSupport.h"

#include <QAction>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace venalto;
using namespace venalto::projectText;
using venalto::test::dump;
using venalto::test::fullSettings;
using venalto::test::MemoryArticleTable;
using venalto::test::MemoryCredentialStore;
using venalto::test::ScriptedDialogs;
using venalto::test::writeBytes;

namespace {

// The dialogs, table and credential store belong to the fixture and not to a window. They outlive
// every window made in a test body, and a second window finds the password that the first one
// saved.
class ThauptProjectWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        startup = ProjectPaths::fromInstallFolder(dir.path());
        writeBytes(startup.templateFolder + u"artikel.dbf"_qs, "DBF");
        writeBytes(startup.templateFolder + u"artikel.dbt"_qs, "DBT");
        writeBytes(startup.templateFolder + u"artikel.mdx"_qs, "MDX");
        writeBytes(startup.templateFolder + u"logo.gif"_qs, "GIF89a");
        // Opening and closing the writer leaves a workbook without content as the template.
        XlsWriter w;
        w.open(startup.templateFolder + u"qwertzu.dat"_qs);
        w.close();
    }

    // A window as the program starts it, with the commands installed.
    std::unique_ptr<Thaupt> startWindow()
    {
        // Each call builds a new window around the same dialogs, table and store, which is how a
        // test plays a second start of the program.
        auto w = std::make_unique<Thaupt>();
        w->paths() = startup;
        w->setDialogs(&dialogs);
        installProjectCommands(*w, table, store);
        w->show();
        return w;
    }
    static void trigger(Thaupt &w, const char *item)
    {
        // Items are found by their object name. An item must also be visible, since a user could
        // not click a hidden one. A failed ASSERT leaves only this helper, so the test itself goes
        // on after it.
        QAction *a = w.findChild<QAction *>(QLatin1String(item));
        ASSERT_NE(a, nullptr) << item;
        ASSERT_TRUE(a->isVisible()) << item;
        a->trigger();
    }
    static QString projektname(Thaupt &w) { return w.findChild<QLabel *>(u"projektname"_qs)->text(); }

    QTemporaryDir dir;
    ProjectPaths startup;
    ScriptedDialogs dialogs;
    MemoryArticleTable table;
    MemoryCredentialStore store;
};

TEST_F(ThauptProjectWindowTest, CreateFillSaveQuitStartAgainAndLoad)
{
    {
        // The inner block is the first run of the program: its window is destroyed at the closing
        // brace, so nothing held in it can help the later load.
        auto w = startWindow();
        EXPECT_FALSE(w->isProjectOpen());
        dialogs.inputAnswers.push_back(u"laden"_qs);
        trigger(*w, "neumenu");
        EXPECT_EQ(dialogs.shown.last(), u"information: Venalto: "_qs + kCreated);
        EXPECT_TRUE(w->isProjectOpen());
        EXPECT_TRUE(w->pagesShown());
        EXPECT_EQ(projektname(*w), u"laden"_qs);
        EXPECT_TRUE(table.isOpen());

        ProjectSettings s = fullSettings();
        s.username = u"kunde"_qs;
        s.passwort = u"geheim"_qs;
        w->setSettings(s);
        // Quitting asks twice, first whether to quit and then whether to save, and both answers
        // are yes. The last three dialogs must be these two questions and the message that the
        // save worked; only then does the window close.
        dialogs.confirmAnswers = {true, true};
        trigger(*w, "menuende");
        EXPECT_EQ(dialogs.shown.mid(dialogs.shown.size() - 3),
                  QStringList({u"confirm: "_qs + kQuit, u"confirm: "_qs + kSaveOnQuit, u"message: "_qs + kSaved}));
        EXPECT_FALSE(w->isVisible());
    }
    // The table is shared by both runs and was opened in the first one, so it is closed here to
    // let the second start with a closed table.
    table.close();
    auto w = startWindow();
    dialogs.fileAnswers.push_back(startup.baseFolder + u"laden.ifs"_qs);
    trigger(*w, "menuladen");
    EXPECT_TRUE(w->isProjectOpen());
    EXPECT_TRUE(w->pagesShown());
    EXPECT_EQ(projektname(*w), u"laden"_qs);
    // The login is not part of fullSettings() and is added to the expected side as well. The
    // password was in the first window's settings and has to come back through the shared store.
    ProjectSettings expected = fullSettings();
    expected.username = u"kunde"_qs;
    expected.passwort = u"geheim"_qs;
    EXPECT_EQ(dump(w->settings()), dump(expected));
    // The load derives the folders from the chosen file: laden.ifs leads to laden/data/ beside it.
    EXPECT_EQ(w->paths().dataFolder, startup.baseFolder + u"laden/data/"_qs);
}

TEST_F(ThauptProjectWindowTest, ErrorsAreShownAndTheWindowStaysAsFarAsItGot)
{
    auto w = startWindow();
    // One missing template file makes the creation fail halfway. The real window catches the error
    // and shows it as a message, so nothing is thrown out of trigger().
    QFile::remove(startup.templateFolder + u"logo.gif"_qs);
    dialogs.inputAnswers.push_back(u"ohne-logo"_qs);
    trigger(*w, "neumenu");
    ASSERT_TRUE(dialogs.shown.last().startsWith(u"message: "_qs));
    EXPECT_TRUE(dialogs.shown.last().contains(u"logo.gif"_qs)) << dialogs.shown.last().toStdString();
    EXPECT_TRUE(w->isProjectOpen()); // the menu items are shown
    EXPECT_FALSE(w->pagesShown());   // the tab pages are not
    // The creation failed before it got to opening the table.
    EXPECT_FALSE(table.isOpen());

    // Quit, saving: the keyring refuses, so the program stays.
    store.refusal = u"Der Schlüsselbund ist gesperrt"_qs;
    // Both questions are answered with yes, so the save runs and meets the refusal. The last
    // dialog is then the keyring's own text and not the message of a finished save.
    dialogs.confirmAnswers = {true, true};
    trigger(*w, "menuende");
    EXPECT_EQ(dialogs.shown.last(), u"message: Der Schlüsselbund ist gesperrt"_qs);
    EXPECT_TRUE(w->isVisible());
}

} // namespace
