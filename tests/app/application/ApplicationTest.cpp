// The program as the trader starts it: the real window with every command
// wired, on a throwaway installation with the real template folder, the
// dBase article table and the generation run. Only the dialogs, the launcher
// and the password store are stand-ins.
#include "AppDriver.h"
#include "TestInstallation.h"

#include "app/TForm2.h"
#include "catalogue/DbfArticleTable.h"
#include "platform/xls/XlsWriter.h"
#include "project/ProjectCommands.h"
#include "publish/PublishCommands.h"

#include "SettingsDump.h"

#include <QDir>
#include <QDirIterator>
#include <QPushButton>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <gtest/gtest.h>

using namespace venalto;
using namespace venalto::test;

namespace {

class ApplicationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(inst.valid());
        demoFile = inst.makeDemo();
        app = std::make_unique<AppDriver>(std::make_unique<MemoryStore>());
    }

    // The name of the demo's first article, read past the program.
    QString firstDemoArticle() const
    {
        auto t = makeDbfArticleTable();
        t->setFolder(inst.base() + u"demo/data/"_qs);
        t->open();
        return t->fieldText(field::NAME);
    }

    void loadDemo()
    {
        app->dialogs.fileAnswers.push_back(demoFile);
        app->trigger("menuladen");
        ASSERT_TRUE(app->window().pagesShown());
    }

    TestInstallation inst;
    QString demoFile;
    std::unique_ptr<AppDriver> app;
};

TEST_F(ApplicationTest, LoadAndNewLeaveTheTabOnTheFirstArticleOfTheirTable)
{
    const QString first = firstDemoArticle();
    ASSERT_FALSE(first.isEmpty());
    loadDemo();
    EXPECT_EQ(app->articleName(), first);
    EXPECT_EQ(app->currentPage(), u"artikel"_qs);
    EXPECT_EQ(app->artikeldaten().recordNumber(), 1);

    // Away from the first article, then a new project: its table is the
    // template's, and the tab follows it.
    app->nav("next");
    EXPECT_NE(app->articleName(), first);
    app->dialogs.inputAnswers.push_back(u"zweiter"_qs);
    app->trigger("neumenu");
    EXPECT_EQ(app->dialogs.shown.last(), u"information: Venalto: OK, Projektdaten erstellt!"_qs);
    EXPECT_EQ(app->artikeldaten().folder(), inst.base() + u"zweiter/data"_qs);
    EXPECT_EQ(app->articleName(), app->artikeldaten().fieldText(field::NAME));

    // Loading the demo again starts at its first article.
    app->nav("last");
    loadDemo();
    EXPECT_EQ(app->articleName(), first);
}

// "kopie" beside "demo": the same files under a name of its own, with one
// of them gone. A failed load of it leaves the window as it was, and the
// next save goes into the project that was open.
TEST_F(ApplicationTest, AFailedLoadLeavesTheWindowAsItWasAndTheSaveInItsProject)
{
    struct Gone {
        const char *file;
    };
    for (const Gone gone : {Gone{"qwertzu.dat"}, Gone{"artikel.dbt"}}) {
        for (const bool demoOpen : {true, false}) {
            SCOPED_TRACE(std::string(gone.file) + (demoOpen ? " with demo open" : " with no project"));
            QDir(inst.base() + u"kopie"_qs).removeRecursively();
            ASSERT_TRUE(copyTree(inst.base() + u"demo"_qs, inst.base() + u"kopie"_qs));
            QString ini = QString::fromLatin1(readBytes(demoFile));
            ini.replace(u"Pfad=demo"_qs, u"Pfad=kopie"_qs);
            const QString kopie = inst.base() + u"kopie.ifs"_qs;
            writeBytes(kopie, ini.toLatin1());
            ASSERT_TRUE(QFile::remove(inst.base() + u"kopie/data/"_qs + QLatin1String(gone.file)));

            app = std::make_unique<AppDriver>(std::make_unique<MemoryStore>());
            Thaupt &w = app->window();
            QString typed;
            if (demoOpen) {
                loadDemo();
                app->nav("next");
                auto *name = app->control<QLineEdit>("DBEdit1");
                typed = name->text() + u" (neu)"_qs;
                name->setFocus();
                QTest::keyClicks(name, u" (neu)"_qs);
                ASSERT_EQ(app->artikeldaten().state(), ArticleTable::State::Editing);
            }
            const ProjectSettings settingsBefore = w.settings();
            const QString labelBefore = app->control<QLabel>("projektname")->text();
            const int recordBefore = app->artikeldaten().isOpen() ? app->artikeldaten().recordNumber() : 0;
            const QByteArray kopieBytes = readBytes(kopie);

            app->dialogs.shown.clear();
            app->dialogs.fileAnswers.push_back(kopie);
            app->trigger("menuladen");
            ASSERT_EQ(app->dialogs.shown.size(), 1);
            EXPECT_TRUE(app->dialogs.shown[0].startsWith(u"message: "_qs));
            EXPECT_TRUE(app->dialogs.shown[0].contains(QLatin1String(gone.file))) << app->dialogs.shown[0].toStdString();

            EXPECT_TRUE(w.settings() == settingsBefore);
            EXPECT_EQ(app->control<QLabel>("projektname")->text(), labelBefore);
            EXPECT_EQ(w.isProjectOpen(), demoOpen);
            EXPECT_EQ(w.pagesShown(), demoOpen);
            EXPECT_EQ(app->control<QLabel>("labela")->isVisibleTo(&w), !demoOpen);
            EXPECT_EQ(app->artikeldaten().isOpen(), demoOpen);
            if (!demoOpen)
                continue;
            EXPECT_EQ(w.paths().projectFile, demoFile);
            EXPECT_EQ(app->artikeldaten().folder(), inst.base() + u"demo/data"_qs);
            EXPECT_EQ(app->artikeldaten().recordNumber(), recordBefore);
            EXPECT_EQ(app->articleName(), typed); // the article in editing too
            EXPECT_EQ(app->artikeldaten().fieldText(field::NAME), typed);

            app->dialogs.shown.clear();
            app->trigger("menuspeichern");
            EXPECT_EQ(app->dialogs.shown, QStringList{u"message: Ihr Projekt wurde gespeichert !"_qs});
            EXPECT_EQ(readBytes(kopie), kopieBytes);
        }
    }
}

TEST_F(ApplicationTest, PreviewOpensTheServedShopAndReusesItsServer)
{
    loadDemo();
    app->trigger("vorschau");
    ASSERT_EQ(app->launcher.opened.size(), 1);
    const QUrl url(app->launcher.opened.first());
    EXPECT_EQ(url.scheme(), u"http"_qs);
    EXPECT_EQ(url.host(), u"127.0.0.1"_qs);
    EXPECT_EQ(url.path(), u"/index.htm"_qs);
    const QString preview = app->window().paths().previewFolder;
    const Fetched page = fetch(url);
    EXPECT_EQ(page.status, 200);
    // The demo is a shop of the mode: UTF-8, as its .htaccess says.
    EXPECT_EQ(page.contentType, "text/html; charset=UTF-8");
    EXPECT_EQ(page.body, readBytes(preview + u"/index.htm"_qs));
    const Fetched menu = fetch(url.resolved(QUrl(u"menu.htm"_qs)));
    EXPECT_EQ(menu.body, readBytes(preview + u"/menu.htm"_qs));
    EXPECT_FALSE(menu.body.isEmpty());

    // The second run empties and refills the folder; the server stays.
    app->trigger("vorschau");
    ASSERT_EQ(app->launcher.opened.size(), 2);
    EXPECT_EQ(app->launcher.opened[1], app->launcher.opened[0]);
    EXPECT_EQ(fetch(url).body, readBytes(preview + u"/index.htm"_qs));
    EXPECT_EQ(app->statusbarValue(), 100);
    // The demo is a shop after today's rules: the first run copied its
    // texts and said so, once. Its orders go through the web space, so no
    // note on the mail program's withdrawal.
    ASSERT_EQ(app->dialogs.shown.size(), 1) << app->dialogs.shown.join(u'\n').toStdString();
    EXPECT_TRUE(app->dialogs.shown[0].contains(u"widerruf.txt"_qs));
}

// While the preview runs, the window paints but takes no command: not from
// the menus, not from the tab, not from the import window.
TEST_F(ApplicationTest, DuringARunNothingElseTakesInput)
{
    loadDemo();
    app->trigger("ExcelImport1");
    bool checked = false;
    QTimer::singleShot(0, &app->window(), [&] {
        checked = true;
        Thaupt &w = app->window();
        EXPECT_TRUE(w.running());
        EXPECT_FALSE(w.menuBar()->isEnabled());
        EXPECT_FALSE(app->control<QWidget>("artikelTab")->isEnabled());
        EXPECT_FALSE(app->form2().isEnabled());
        w.findChild<QAction *>(u"neumenu"_qs)->trigger(); // would ask for a name
    });
    app->trigger("vorschau");
    EXPECT_TRUE(checked);
    EXPECT_EQ(app->launcher.opened.size(), 1);
    EXPECT_TRUE(app->window().menuBar()->isEnabled());
    EXPECT_TRUE(app->control<QWidget>("artikelTab")->isEnabled());
    EXPECT_TRUE(app->form2().isEnabled());
    // No question for a new project; only the notes of the demo's today's-rules mode.
    ASSERT_EQ(app->dialogs.shown.size(), 1) << app->dialogs.shown.join(u'\n').toStdString();
    for (const QString &shown : app->dialogs.shown)
        EXPECT_TRUE(shown.startsWith(u"message: Für den Shop nach heutigem Recht"_qs)
                    || shown.startsWith(u"message: Die Seite \"Vertrag widerrufen\""_qs))
            << shown.toStdString();
}

TEST_F(ApplicationTest, ExportAsksForTheFolderServesItAndDoesNothingWhenCancelled)
{
    loadDemo();
    const QString target = inst.root() + u"/export"_qs; // the picker offers existing folders
    ASSERT_TRUE(QDir().mkpath(target));
    app->dialogs.folderAnswers = {target, std::nullopt};
    app->trigger("menuexport");
    ASSERT_EQ(app->launcher.opened.size(), 1) << app->dialogs.shown.join(u'\n').toStdString();
    const QUrl url(app->launcher.opened.first());
    EXPECT_EQ(url.host(), u"127.0.0.1"_qs);
    EXPECT_EQ(fetch(url).body, readBytes(target + u"/index.htm"_qs));
    EXPECT_TRUE(QFileInfo::exists(target + u"/preise.xls"_qs));

    app->trigger("menuexport"); // cancelled
    EXPECT_EQ(app->dialogs.folderTitles, QStringList(2, kExportTitle));
    EXPECT_EQ(app->dialogs.folderStarts, (QStringList{QDir::homePath(), target}));
    EXPECT_EQ(app->launcher.opened.size(), 1);
    EXPECT_EQ(app->dialogs.shown.size(), 1) << app->dialogs.shown.join(u'\n').toStdString(); // the mode's note

    // The preview folder gets a server of its own.
    app->trigger("vorschau");
    ASSERT_EQ(app->launcher.opened.size(), 2);
    EXPECT_NE(QUrl(app->launcher.opened[1]).port(), url.port());
}

// After an export the window says where the shop went and how many files,
// and opens that folder on request; a browser that cannot be started gets
// the address shown instead.
TEST_F(ApplicationTest, ExportAndPreviewTellWhereTheShopIsAndTheAddressWithoutABrowser)
{
    loadDemo();
    auto *result = app->control<QLabel>("ergebnis");
    EXPECT_FALSE(result->isVisibleTo(&app->window()));
    const QString target = inst.root() + u"/export"_qs;
    ASSERT_TRUE(QDir().mkpath(target));
    app->dialogs.folderAnswers = {target};
    app->trigger("menuexport");
    int files = 0;
    for (QDirIterator it(target, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext(); it.next())
        ++files;
    ASSERT_GT(files, 20);
    EXPECT_TRUE(result->isVisibleTo(&app->window()));
    EXPECT_EQ(result->text().toStdString(),
              u"Der Shop wurde nach %1 geschrieben: %2 Dateien."_qs.arg(target).arg(files).toStdString());
    app->control<QPushButton>("ordnerOeffnen")->click();
    EXPECT_EQ(app->launcher.opened.last(), target);

    app->launcher.starts = false;
    app->dialogs.shown.clear();
    app->trigger("vorschau");
    const QString address = app->launcher.opened.last();
    EXPECT_TRUE(address.startsWith(u"http://127.0.0.1:"_qs)) << address.toStdString();
    EXPECT_TRUE(app->dialogs.shown.contains(u"message: "_qs + kNoBrowser.arg(address)))
        << app->dialogs.shown.join(u'\n').toStdString();
    EXPECT_TRUE(result->text().contains(QDir::toNativeSeparators(inst.base() + u"demo/temp"_qs)))
        << result->text().toStdString();
}

TEST_F(ApplicationTest, AfterAFailedRunTheTabShowsWhereTheTableStands)
{
    loadDemo();
    const QString first = app->articleName();
    // A picture of a later article is gone: the run is refused before it
    // starts, after its check has walked the table.
    ASSERT_TRUE(QFile::remove(app->window().paths().dataFolder + u"gipfel.gif"_qs));
    app->trigger("vorschau");
    ASSERT_FALSE(app->dialogs.shown.isEmpty());
    EXPECT_TRUE(app->dialogs.shown.last().contains(u"gipfel.gif"_qs)) << app->dialogs.shown.last().toStdString();
    EXPECT_TRUE(app->launcher.opened.isEmpty());
    ASSERT_EQ(app->artikeldaten().fieldText(field::NAME), first);
    EXPECT_EQ(app->articleName(), app->artikeldaten().fieldText(field::NAME));
    EXPECT_EQ(app->control<QLineEdit>("DBEdit2")->text(), app->artikeldaten().fieldText(field::NUMMER));
}

// An edit left open on the tab is posted by a run's walk or by an import's
// first row: what the table stored otherwise than typed is told after it.
TEST_F(ApplicationTest, AnEditPostedByARunOrAnImportIsToldAfterIt)
{
    loadDemo();
    const QString target = inst.root() + u"/export"_qs;
    ASSERT_TRUE(QDir().mkpath(target));
    app->dialogs.folderAnswers = {target};
    app->control<QLineEdit>("DBEdit1")->textEdited(u"Rad – „leicht“"_qs);
    app->trigger("menuexport");
    const QString told = u"message: Der Artikel \"Rad - \"leicht\"\" (Nummer \"%1\") wurde nicht ganz wie eingegeben "
                         "gespeichert:\nName: \"–\" als \"-\" gespeichert\nName: \"„\" als \"\"\" gespeichert\n"
                         "Name: \"“\" als \"\"\" gespeichert"_qs.arg(app->control<QLineEdit>("DBEdit2")->text());
    // The demo is a shop after today's rules: its run tells its notes first.
    app->dialogs.shown.removeIf([](const QString &m) {
        return m.startsWith(u"message: Für den Shop nach heutigem Recht"_qs)
               || m.startsWith(u"message: Die Seite \"Vertrag widerrufen\""_qs);
    });
    EXPECT_EQ(app->dialogs.shown, QStringList{told});
    EXPECT_EQ(app->articleName(), u"Rad - \"leicht\""_qs);

    app->dialogs.shown.clear();
    app->control<QLineEdit>("DBEdit1")->textEdited(u"Rad ™"_qs);
    const QString sheet = inst.root() + u"/neu.xls"_qs;
    XlsWriter xls;
    xls.open(sheet);
    xls.writeCell(1, 1, u"Lampe"_qs);
    xls.close();
    app->dialogs.fileAnswers.push_back(sheet);
    app->form2().Button1Click();
    ASSERT_EQ(app->dialogs.shown.size(), 1);
    EXPECT_TRUE(app->dialogs.shown[0].endsWith(u"Name: \"™\" als \"(TM)\" gespeichert"_qs))
        << app->dialogs.shown[0].toStdString();
}

// The demo is in the today's-rules mode: the article tab and the import
// window name the euro where they named DEM.
TEST_F(ApplicationTest, TheModeNamesTheEuroOnTheArticleTabAndInTheImportWindow)
{
    const auto texts = [](const QWidget &w) {
        QStringList out;
        for (const QLabel *l : w.findChildren<QLabel *>())
            out << l->text();
        return out;
    };
    loadDemo();
    const QStringList tab = texts(*app->control<QWidget>("artikelTab"));
    EXPECT_TRUE(tab.contains(u"4) Preis / Ansatz Brutto in € (z.B. 120,99)"_qs)) << tab.join(u'\n').toStdString();
    EXPECT_TRUE(texts(app->form2()).contains(u"5) Spalte Artikelpreis Brutto in €"_qs));
    EXPECT_TRUE(tab.filter(u"DEM"_qs).isEmpty());
}

TEST_F(ApplicationTest, UploadChecksComeBeforeAnyRun)
{
    loadDemo(); // the demo has no FTP access
    app->trigger("hochladen");
    ASSERT_FALSE(app->dialogs.shown.isEmpty());
    EXPECT_TRUE(app->dialogs.shown.last().startsWith(u"message: Sie müssen zuerst"_qs));
    EXPECT_FALSE(QFileInfo::exists(app->window().paths().uploadFolder + u"/index.htm"_qs));
    EXPECT_TRUE(app->launcher.opened.isEmpty());
}

// A shop of the mode whose texts are still drafts does not go live: the
// upload stops before any run or connection and names every place.
TEST_F(ApplicationTest, UploadWhileTheTextsAreDraftsIsRefusedBeforeAnyRun)
{
    loadDemo();
    for (const auto &[field, value] : {std::pair{"email", u"rad@example.de"_qs}, std::pair{"ftpserver", u"127.0.0.1"_qs},
                                       std::pair{"username", u"shop"_qs}, std::pair{"passwort", u"geheim"_qs}})
        app->control<QLineEdit>(field)->setText(value);
    app->trigger("hochladen");
    ASSERT_EQ(app->dialogs.shown.size(), 1) << app->dialogs.shown.join(u'\n').toStdString();
    const QStringList lines = app->dialogs.shown[0].split(u'\n');
    EXPECT_EQ(lines[0], u"message: Upload nicht möglich: Die Texte des Shops enthalten noch Entwürfe:"_qs);
    // Our starting texts: the draft line of each, the placeholders of the privacy notice.
    for (const QString &place : {u"widerruf.txt, Zeile 1"_qs, u"datenschutz.txt, Zeile 1"_qs, u"impressum.txt, Zeile 1"_qs})
        EXPECT_TRUE(lines.contains(place)) << place.toStdString();
    EXPECT_GT(lines.filter(u"datenschutz.txt, Zeile "_qs).size(), 2);
    EXPECT_FALSE(QFileInfo::exists(app->window().paths().uploadFolder + u"/index.htm"_qs));
    EXPECT_TRUE(app->launcher.opened.isEmpty());
}

TEST_F(ApplicationTest, ExcelImportShowsTheImportWindowAndTheCloseButtonEndsBoth)
{
    app->window().show();
    EXPECT_FALSE(app->form2().isVisible());
    loadDemo();
    app->trigger("ExcelImport1");
    EXPECT_TRUE(app->form2().isVisible());
    EXPECT_EQ(app->form2().windowTitle(), u"Excel Import"_qs);

    // An import adds to the open table; the tab's group list follows it.
    const int before = app->artikeldaten().recordCount();
    const QString sheet = inst.root() + u"/neu.xls"_qs;
    XlsWriter xls;
    xls.open(sheet);
    const char *row[] = {"Möbel", "Tisch", "#123", "129,99"};
    for (int c = 0; c < 4; ++c)
        xls.writeCell(c, 1, QString::fromUtf8(row[c]));
    xls.close();
    app->dialogs.fileAnswers.push_back(sheet);
    app->form2().Button1Click();
    EXPECT_EQ(app->artikeldaten().recordCount(), before + 1);
    EXPECT_TRUE(app->groupItems().contains(u"Möbel"_qs)) << app->groupItems().join(u',').toStdString();
    EXPECT_EQ(app->articleName(), app->artikeldaten().fieldText(field::NAME));

    // Its messages reach the window's dialogs.
    app->dialogs.fileAnswers.push_back(inst.root() + u"/fehlt.xls"_qs);
    app->form2().Button1Click();
    ASSERT_FALSE(app->dialogs.shown.isEmpty());
    EXPECT_TRUE(app->dialogs.shown.last().startsWith(u"message: "_qs));

    // As in the running program: the close button ends the event loop,
    // although the import window is open.
    QTimer fallback;
    fallback.setSingleShot(true);
    QObject::connect(&fallback, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    fallback.start(10000);
    QTimer::singleShot(0, &app->window(), [this] { app->window().close(); });
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_FALSE(app->window().isVisible());
    EXPECT_FALSE(app->form2().isVisible());
}

// The window's start: each notice of the start-up in an information box
// over the shown window, in the no-project state.
TEST_F(ApplicationTest, StartTellsWhatStartUpDidOverTheWindow)
{
    app->start({u"erster Hinweis"_qs, u"zweiter Hinweis"_qs});
    EXPECT_TRUE(app->window().isVisible());
    EXPECT_EQ(app->dialogs.shown, (QStringList{u"information: Venalto: erster Hinweis"_qs,
                                               u"information: Venalto: zweiter Hinweis"_qs}));
    EXPECT_FALSE(app->window().isProjectOpen());
    app->start({}, QString(), u"kein Basisverzeichnis"_qs);
    EXPECT_EQ(app->dialogs.shown.last(), u"warning: Venalto: kein Basisverzeichnis"_qs);
}

// `venalto PROJECT.ifs`: the same project state as "Projekt &laden" of that
// file gives.
TEST_F(ApplicationTest, ProjectFileOnTheCommandLineLoadsAsTheMenuDoes)
{
    loadDemo();
    const QStringList viaMenu = dump(app->window().settings());
    const ProjectPaths menuPaths = app->window().paths();
    const QString menuArticle = app->articleName();
    app.reset();

    app = std::make_unique<AppDriver>(std::make_unique<MemoryStore>());
    // A relative name, as typed in a terminal.
    const QString cwd = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(inst.base()));
    app->start({}, u"demo.ifs"_qs);
    QDir::setCurrent(cwd);
    EXPECT_TRUE(app->dialogs.shown.isEmpty()) << app->dialogs.shown.join(u'\n').toStdString();
    EXPECT_TRUE(app->window().isProjectOpen());
    EXPECT_TRUE(app->window().pagesShown());
    EXPECT_EQ(app->currentPage(), u"artikel"_qs);
    EXPECT_EQ(app->control<QLabel>("projektname")->text(), u"demo"_qs);
    EXPECT_EQ(dump(app->window().settings()), viaMenu);
    const ProjectPaths p = app->window().paths();
    EXPECT_EQ(p.projectFile, menuPaths.projectFile);
    EXPECT_EQ(p.dataFolder, menuPaths.dataFolder);
    EXPECT_EQ(p.baseFolder, menuPaths.baseFolder);
    EXPECT_TRUE(app->artikeldaten().isOpen());
    EXPECT_EQ(app->articleName(), menuArticle);
}

// A file that does not load: the menu's message, and the window stays
// without a project.
TEST_F(ApplicationTest, ProjectFileThatFailsLeavesTheNoProjectState)
{
    // [Pfad] names no sound project.
    const QString badName = inst.base() + u"falsch.ifs"_qs;
    writeBytes(badName, "[Pfad]\r\nPfad=../draussen\r\n");
    // A copy of the demo without its credentials workbook, one without its
    // table's memo file: the load fails after [FTP] Server, or at the table.
    QStringList failing{badName};
    for (const char *gone : {"qwertzu.dat", "artikel.dbt"}) {
        const QString name = u"ohne-"_qs + QString::fromLatin1(gone).section(u'.', 0, 0);
        ASSERT_TRUE(copyTree(inst.base() + u"demo"_qs, inst.base() + name));
        ASSERT_TRUE(QFile::remove(inst.base() + name + u"/data/"_qs + QLatin1String(gone)));
        QString ini = QString::fromLatin1(readBytes(demoFile));
        ini.replace(u"Pfad=demo"_qs, u"Pfad="_qs + name);
        writeBytes(inst.base() + name + u".ifs"_qs, ini.toLatin1());
        failing << inst.base() + name + u".ifs"_qs;
    }
    for (const QString &file : failing) {
        SCOPED_TRACE(file.toStdString());
        // What the menu shows for that file.
        app->dialogs.fileAnswers.push_back(file);
        app->trigger("menuladen");
        ASSERT_FALSE(app->dialogs.shown.isEmpty());
        const QString viaMenu = app->dialogs.shown.last();
        app.reset();

        app = std::make_unique<AppDriver>(std::make_unique<MemoryStore>());
        app->start({}, file);
        EXPECT_EQ(app->dialogs.shown, QStringList{viaMenu});
        EXPECT_FALSE(app->window().isProjectOpen());
        EXPECT_FALSE(app->window().pagesShown());
        EXPECT_FALSE(app->control<QAction>("menuexport")->isVisible());
        EXPECT_EQ(app->control<QLabel>("projektname")->text(), u"Kein aktuelles Projekt!"_qs);
        EXPECT_FALSE(app->artikeldaten().isOpen());
        app = std::make_unique<AppDriver>(std::make_unique<MemoryStore>());
    }

    const QString missing = inst.base() + u"gibtsnicht.ifs"_qs;
    app->start({}, missing);
    EXPECT_EQ(app->dialogs.shown,
              QStringList{u"warning: Venalto: "_qs + projectText::kNoProjectFile.arg(missing)});
    EXPECT_FALSE(app->window().isProjectOpen());
}

} // namespace
