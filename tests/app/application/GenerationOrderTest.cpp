// The same project gives the same shop, whatever ran before in the program:
// two exports from the window and one made headless are alike byte for
// byte, and a dry run leaves the table in the order it found it.
#include "AppDriver.h"
#include "TestInstallation.h"

#include "catalogue/DbfArticleTable.h"
#include "project/ProjectCommands.h"
#include "publish/PublishCommands.h"
#include "publish/Publisher.h"

#include <QDir>
#include <QDirIterator>
#include <QLineEdit>
#include <QMap>
#include <QPushButton>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace venalto;
using namespace venalto::test;

namespace {

QMap<QString, QByteArray> tree(const QString &folder)
{
    QMap<QString, QByteArray> out;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QByteArray bytes = readBytes(path);
        // Each new target folder gets a secret of its own for the order
        // handler's limit; it is not part of the shop's order.
        static const QRegularExpression secret(QStringLiteral("'geheimnis' => '[0-9a-f]{64}'"));
        if (path.endsWith(u"/bestellung-config.php"))
            bytes = QString::fromLatin1(bytes).replace(secret, QStringLiteral("'geheimnis' => ''")).toLatin1();
        out.insert(QDir(folder).relativeFilePath(path), bytes);
    }
    return out;
}

QStringList differing(const QMap<QString, QByteArray> &a, const QMap<QString, QByteArray> &b)
{
    QStringList names;
    for (auto it = a.cbegin(); it != a.cend(); ++it)
        if (!b.contains(it.key()) || b.value(it.key()) != it.value())
            names << it.key();
    for (auto it = b.cbegin(); it != b.cend(); ++it)
        if (!a.contains(it.key()))
            names << it.key();
    return names;
}

class GenerationOrder : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(inst.valid());
        demoFile = inst.makeDemo();
        app = std::make_unique<AppDriver>(std::make_unique<MemoryStore>());
        app->dialogs.fileAnswers.push_back(demoFile);
        app->trigger("menuladen");
        ASSERT_TRUE(app->window().pagesShown());
    }
    QMap<QString, QByteArray> exportFromWindow(const QString &name)
    {
        const QString target = inst.root() + u'/' + name;
        EXPECT_TRUE(QDir().mkpath(target));
        app->dialogs.folderAnswers.push_back(target);
        app->trigger("menuexport");
        EXPECT_TRUE(app->dialogs.folderAnswers.empty());
        return tree(target);
    }
    QMap<QString, QByteArray> exportHeadless(const QString &name)
    {
        const QString target = inst.root() + u'/' + name;
        EXPECT_TRUE(QDir().mkpath(target));
        const LoadedProject lp = loadProjectHeadless(startupPaths(), demoFile);
        auto table = makeDbfArticleTable();
        table->setFolder(lp.paths.dataFolder);
        table->open();
        ScriptedDialogs dialogs;
        RecordingLauncher launcher;
        ValueProgress statusbar, ftpstatus;
        Publisher publisher(Publisher::Notices::EveryRun);
        PublishContext ctx = publisher.context(lp.settings, lp.paths, *table, dialogs, launcher, statusbar, ftpstatus);
        ctx.notify = [](const QString &) {};
        generateSite(ctx, target);
        return tree(target);
    }

    TestInstallation inst;
    QString demoFile;
    std::unique_ptr<AppDriver> app;
};

TEST_F(GenerationOrder, TwoRunsInTheWindowAndOneHeadlessGiveTheSameShop)
{
    const auto first = exportFromWindow(u"erste"_qs);
    ASSERT_TRUE(first.contains(u"menu.htm"_qs));
    const auto second = exportFromWindow(u"zweite"_qs);
    const auto headless = exportHeadless(u"ohne-fenster"_qs);
    EXPECT_EQ(differing(first, second), QStringList());
    EXPECT_EQ(differing(first, headless), QStringList());
}

// "Sortieren" in the editor puts the menu in group order, for every run
// after it alike.
TEST_F(GenerationOrder, TheGroupOrderChosenInTheEditorHoldsForEveryRun)
{
    const auto unsorted = exportFromWindow(u"unsortiert"_qs);
    app->control<QPushButton>("Button3")->click();
    const auto first = exportFromWindow(u"erste"_qs);
    const auto second = exportFromWindow(u"zweite"_qs);
    EXPECT_EQ(differing(first, second), QStringList());
    EXPECT_NE(first.value(u"menu.htm"_qs), unsorted.value(u"menu.htm"_qs)) << "the demo's groups are not in order";
    app->control<QPushButton>("Button6")->click();
    EXPECT_EQ(differing(exportFromWindow(u"wieder"_qs), unsorted), QStringList());
}

// The dry run generates the site as the upload would, then fails to reach
// the server here; the table stays in its order, on its article.
TEST_F(GenerationOrder, ADryRunLeavesTheTablesOrderAndArticle)
{
    for (const auto &[name, text] :
         {std::pair{"email", u"laden@example.org"_qs}, std::pair{"ftpserver", u"127.0.0.1"_qs},
          std::pair{"port", u"1"_qs}, std::pair{"username", u"laden"_qs}, std::pair{"passwort", u"geheim"_qs}})
        app->control<QLineEdit>(name)->setText(text);
    app->nav("next");
    ArticleTable &t = app->artikeldaten();
    const QString orderBefore = t.index();
    const int recordBefore = t.recordNumber();
    const QString nameBefore = app->articleName();
    app->control<QPushButton>("probelaufKnopf")->click();
    EXPECT_GE(app->statusbarValue(), 0);
    EXPECT_EQ(t.index(), orderBefore);
    EXPECT_EQ(t.recordNumber(), recordBefore);
    EXPECT_EQ(app->articleName(), nameBefore);
}

} // namespace
