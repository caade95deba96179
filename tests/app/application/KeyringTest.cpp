// A trader's first session and the next one, through the window's menus, with
// the password in a real (private) keyring: create, fill, save, quit, start
// again and load.
#include "AppDriver.h"
#include "TestInstallation.h"

#include "catalogue/ArticleTable.h"

#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace venalto;
using namespace venalto::test;

TEST(AppKeyring, CreateFillSaveQuitStartAgainAndLoad)
{
    TestInstallation inst;
    ASSERT_TRUE(inst.valid());
    const QString password = u"Sch\u00f6n geheim 1"_qs;
    {
        AppDriver app;
        app.window().show();
        app.dialogs.inputAnswers.push_back(u"laden"_qs);
        app.trigger("neumenu");
        ASSERT_EQ(app.dialogs.shown.last(), u"information: Venalto: OK, Projektdaten erstellt!"_qs);
        EXPECT_EQ(app.currentPage(), u"artikel"_qs);

        ProjectSettings s = app.window().settings();
        s.name = u"Radhaus Müller"_qs;
        s.email = u"info@example.de"_qs;
        s.ftpserver = u"ftp.example.de"_qs;
        s.username = u"kunde"_qs;
        s.passwort = password;
        app.window().setSettings(s);

        // One article typed into the tab and posted with the navigator.
        app.nav("insert");
        QTest::keyClicks(app.control<QLineEdit>("DBEdit1"), u"Tandem Zweisam"_qs);
        QTest::keyClicks(app.control<QLineEdit>("DBEdit3"), u"1499,00"_qs);
        app.nav("post");
        EXPECT_EQ(app.artikeldaten().recordCount(), 1);

        // "&Beenden" with the save ends the running program.
        app.dialogs.confirmAnswers = {true, true};
        QTimer fallback;
        fallback.setSingleShot(true);
        QObject::connect(&fallback, &QTimer::timeout, [] { QCoreApplication::exit(99); });
        fallback.start(20000);
        QTimer::singleShot(0, &app.window(), [&app] { app.trigger("menuende"); });
        EXPECT_EQ(QApplication::exec(), 0);
        EXPECT_EQ(app.dialogs.shown.last(), u"message: Ihr Projekt wurde gespeichert !"_qs);
        EXPECT_FALSE(app.window().isVisible());
    }
    // The password went to the keyring, not into a file of the project.
    for (const QString &f : {u"laden.ifs"_qs, u"laden/data/qwertzu.dat"_qs}) {
        const QByteArray bytes = readBytes(inst.base() + f);
        EXPECT_FALSE(bytes.contains("geheim")) << f.toStdString();
        EXPECT_FALSE(bytes.contains(QByteArray("g\0e\0h\0e\0i\0m", 11))) << f.toStdString();
    }

    AppDriver app;
    app.window().show();
    EXPECT_FALSE(app.window().isProjectOpen()); // nothing is remembered
    app.dialogs.fileAnswers.push_back(inst.base() + u"laden.ifs"_qs);
    app.trigger("menuladen");
    ASSERT_TRUE(app.window().pagesShown()) << app.dialogs.shown.join(u'\n').toStdString();
    const ProjectSettings s = app.window().settings();
    EXPECT_EQ(s.name, u"Radhaus Müller"_qs);
    EXPECT_EQ(s.username, u"kunde"_qs);
    EXPECT_EQ(s.passwort, password);
    EXPECT_EQ(app.articleName(), u"Tandem Zweisam"_qs);
    EXPECT_EQ(app.artikeldaten().fieldText(field::PREIS), u"1499,00"_qs);
}
