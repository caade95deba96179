// Switching the project in the window: "&Neu" and "Projekt &laden" ask
// whether to save settings typed since the last load or save, and act on
// the answer; "&Beenden" keeps its own two questions.
#include "AppDriver.h"
#include "TestInstallation.h"

#include "project/ProjectCommands.h"

#include <QDir>
#include <QDirIterator>
#include <QLineEdit>
#include <QMap>
#include <QMenu>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>
#include <optional>

using namespace venalto;
using namespace venalto::test;

namespace {

const QString kTyped = QStringLiteral("ftp.getippt.example");
const QString kQuestion = u"yesnocancel: "_qs + projectText::kSaveOnQuit;
const QString kSavedMessage = u"message: "_qs + projectText::kSaved;

struct SwitchCase {
    const char *what;
    const char *command; // "neumenu" or "menuladen"
    bool changed;        // the FTP server typed after the load
    std::optional<Answer> answer;
};

class ProjectSwitch : public testing::TestWithParam<SwitchCase> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(inst.valid());
        demoFile = inst.makeDemo();
        app = std::make_unique<AppDriver>(std::make_unique<MemoryStore>());
        app->dialogs.fileAnswers.push_back(demoFile);
        app->trigger("menuladen");
        ASSERT_TRUE(app->window().pagesShown());
        ASSERT_TRUE(app->dialogs.shown.isEmpty()) << app->dialogs.shown.join(u'\n').toStdString();
    }
    void typeServer()
    {
        auto *server = app->control<QLineEdit>("ftpserver");
        server->selectAll();
        QTest::keyClicks(server, kTyped);
    }
    QString server() { return app->control<QLineEdit>("ftpserver")->text(); }

    TestInstallation inst;
    QString demoFile;
    std::unique_ptr<AppDriver> app;
};

TEST_P(ProjectSwitch, AsksOnlyAfterAChangeAndDoesWhatTheAnswerSays)
{
    const SwitchCase &c = GetParam();
    const bool neu = QLatin1String(c.command) == QLatin1String("neumenu");
    const QString loadedServer = server();
    ASSERT_NE(loadedServer, kTyped);
    if (c.changed)
        typeServer();
    const QByteArray before = readBytes(demoFile);
    if (c.answer)
        app->dialogs.yesNoCancelAnswers.push_back(*c.answer);
    const bool goesOn = !c.answer || *c.answer != Answer::Cancel;
    if (goesOn) {
        if (neu)
            app->dialogs.inputAnswers.push_back(u"zweiter"_qs);
        else
            app->dialogs.fileAnswers.push_back(demoFile);
    }
    app->dialogs.shown.clear();
    app->trigger(c.command);

    QStringList shown;
    if (c.answer)
        shown << kQuestion;
    const bool saved = c.answer == Answer::Yes;
    if (saved)
        shown << kSavedMessage;
    if (goesOn && neu)
        shown << u"input: "_qs + projectText::kNewCaption + u": "_qs + projectText::kNewPrompt
              << u"information: Venalto: "_qs + projectText::kCreated;
    EXPECT_EQ(app->dialogs.shown, shown);
    EXPECT_TRUE(app->dialogs.fileAnswers.empty() && app->dialogs.inputAnswers.empty());

    const QByteArray after = readBytes(demoFile);
    if (saved)
        EXPECT_TRUE(after.contains("\r\nServer=" + kTyped.toLatin1() + "\r\n")) << after.toStdString();
    else
        EXPECT_EQ(after, before);

    EXPECT_EQ(app->window().paths().projectName, goesOn && neu ? u"zweiter"_qs : u"demo"_qs);
    EXPECT_EQ(QDir(inst.base() + u"zweiter"_qs).exists(), goesOn && neu);
    // Cancelled: everything stays as typed. Reloaded: what the file holds.
    // A new project keeps the settings in the window, as it always did.
    const QString expectedServer = !goesOn || neu || saved ? (c.changed ? kTyped : loadedServer) : loadedServer;
    EXPECT_EQ(server(), expectedServer);
    // After the switch nothing is unsaved: a second switch asks nothing.
    if (goesOn) {
        app->dialogs.shown.clear();
        app->dialogs.fileAnswers.push_back(demoFile);
        app->trigger("menuladen");
        EXPECT_TRUE(app->dialogs.shown.isEmpty()) << app->dialogs.shown.join(u'\n').toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Window, ProjectSwitch,
                         testing::Values(SwitchCase{"neu_unchanged", "neumenu", false, std::nullopt},
                                         SwitchCase{"neu_changed_ja", "neumenu", true, Answer::Yes},
                                         SwitchCase{"neu_changed_nein", "neumenu", true, Answer::No},
                                         SwitchCase{"neu_changed_abbrechen", "neumenu", true, Answer::Cancel},
                                         SwitchCase{"laden_unchanged", "menuladen", false, std::nullopt},
                                         SwitchCase{"laden_changed_ja", "menuladen", true, Answer::Yes},
                                         SwitchCase{"laden_changed_nein", "menuladen", true, Answer::No},
                                         SwitchCase{"laden_changed_abbrechen", "menuladen", true, Answer::Cancel}),
                         [](const auto &info) { return std::string(info.param.what); });

// A change saved is none; a server trusted during an upload is one, saved
// with the other settings.
TEST_F(ProjectSwitch, ASavedChangeIsNoneAndATrustedServerIsOne)
{
    typeServer();
    app->trigger("menuspeichern");
    app->dialogs.shown.clear();
    app->dialogs.fileAnswers.push_back(demoFile);
    app->trigger("menuladen");
    EXPECT_TRUE(app->dialogs.shown.isEmpty()) << app->dialogs.shown.join(u'\n').toStdString();

    app->window().setTrustedFingerprint(u"SHA256:vertraut"_qs);
    app->dialogs.yesNoCancelAnswers.push_back(Answer::Cancel);
    app->trigger("menuladen");
    EXPECT_EQ(app->dialogs.shown, QStringList{kQuestion});
}

// "&Beenden" asks as it always did, changed or not, and saves on Ja.
TEST_F(ProjectSwitch, QuitKeepsItsTwoQuestions)
{
    for (const bool changed : {false, true}) {
        SCOPED_TRACE(changed ? "changed" : "unchanged");
        if (changed)
            typeServer();
        const QByteArray before = readBytes(demoFile);
        app->dialogs.shown.clear();
        app->dialogs.confirmAnswers = {true, false};
        app->trigger("menuende");
        EXPECT_EQ(app->dialogs.shown,
                  QStringList({u"confirm: "_qs + projectText::kQuit, u"confirm: "_qs + projectText::kSaveOnQuit}));
        EXPECT_EQ(readBytes(demoFile), before);
    }
}

} // namespace

namespace {

// Every file under a folder with its bytes.
QMap<QString, QByteArray> filesUnder(const QString &folder)
{
    QMap<QString, QByteArray> out;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        out.insert(QDir(folder).relativeFilePath(path), readBytes(path));
    }
    return out;
}

// Loading a project and looking through it writes nothing: not the table,
// not its index, not the project file.
TEST(ProjectLoad, LoadingAndLookingLeavesEveryFileAsItWas)
{
    TestInstallation inst;
    ASSERT_TRUE(inst.valid());
    const QString demoFile = inst.makeDemo();
    const auto before = filesUnder(inst.base());
    AppDriver app(std::make_unique<MemoryStore>());
    app.dialogs.fileAnswers.push_back(demoFile);
    app.trigger("menuladen");
    ASSERT_TRUE(app.window().pagesShown());
    for (const char *key : {"next", "next", "last", "first"})
        app.nav(key);
    auto *tabs = app.control<QTabWidget>("PageControl1");
    for (int i = 0; i < tabs->count(); ++i)
        tabs->setCurrentIndex(i);
    // Long enough that the table counts as settled when the next load
    // closes it: a clean close of a changed table would stamp its index.
    QThread::msleep(3200);
    app.dialogs.fileAnswers.push_back(demoFile);
    app.trigger("menuladen");
    const auto after = filesUnder(inst.base());
    EXPECT_EQ(after.keys(), before.keys());
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        EXPECT_TRUE(after.value(it.key()) == it.value()) << it.key().toStdString();
}

} // namespace

namespace {

// "Demo-Projekt anlegen" makes the demo in the base folder and loads it;
// once it is there it is named and loaded; unsaved settings are asked for
// first, and Abbrechen leaves everything.
TEST(DemoMenu, MakesOrNamesTheDemoAndLoadsIt)
{
    TestInstallation inst;
    ASSERT_TRUE(inst.valid());
    AppDriver app(std::make_unique<MemoryStore>());
    const QString demoFile = inst.base() + u"demo.ifs"_qs;
    auto *hilfe = app.window().findChild<QMenu *>(u"hilfe"_qs);
    ASSERT_NE(hilfe, nullptr);
    EXPECT_EQ(hilfe->title(), u"&Hilfe"_qs);

    app.trigger("demoanlegen");
    EXPECT_TRUE(app.dialogs.shown.isEmpty()) << app.dialogs.shown.join(u'\n').toStdString();
    ASSERT_TRUE(app.window().pagesShown());
    EXPECT_EQ(app.window().paths().projectFile, demoFile);
    EXPECT_EQ(app.artikeldaten().folder(), inst.base() + u"demo/data"_qs);
    EXPECT_GT(app.artikeldaten().recordCount(), 10);
    EXPECT_FALSE(app.articleName().isEmpty());

    auto *server = app.control<QLineEdit>("ftpserver");
    server->setText(kTyped);
    const QByteArray before = readBytes(demoFile);
    app.dialogs.shown.clear();
    app.dialogs.yesNoCancelAnswers.push_back(Answer::Cancel);
    app.trigger("demoanlegen");
    EXPECT_EQ(app.dialogs.shown, QStringList{kQuestion});
    EXPECT_EQ(server->text(), kTyped);

    app.dialogs.shown.clear();
    app.dialogs.yesNoCancelAnswers.push_back(Answer::No);
    app.trigger("demoanlegen");
    EXPECT_EQ(app.dialogs.shown,
              QStringList({kQuestion, u"information: Venalto: "_qs + projectText::kDemoExists.arg(demoFile)}));
    EXPECT_EQ(readBytes(demoFile), before);
    EXPECT_NE(server->text(), kTyped);
}

} // namespace
