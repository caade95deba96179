#include "MemoryArticleTable.h"
#include "ScriptedDialogs.h"
#include "TestSupport.h"
#include "app/ArticleTab.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace venalto;
using venalto::test::MemoryArticleTable;
using venalto::test::ScriptedDialogs;

namespace {

class ArticleTabTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        paths = ProjectPaths::fromInstallFolder(base.path());
        paths.setProject(u"shop"_qs);
        QDir().mkpath(paths.dataFolder);
    }

    void start()
    {
        tab = std::make_unique<ArticleTab>(table, lists, dialogs, paths);
        table.afterOpen = [this] { tab->artikeldatenAfterOpen(); };
        table.afterPost = [this] { tab->artikeldatenAfterPost(); };
        table.open();
        tab->show();
    }

    template <typename T> T *child(const char *name)
    {
        auto *w = tab->findChild<T *>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    QToolButton *nav(const char *key) { return child<QToolButton>((std::string("nav_") + key).c_str()); }

    QTemporaryDir base;
    ProjectPaths paths;
    MemoryArticleTable table;
    ValueLists lists;
    ScriptedDialogs dialogs;
    std::unique_ptr<ArticleTab> tab;
};

TEST_F(ArticleTabTest, ShowsTheCurrentArticleAndMovesWithTheNavigator)
{
    table.addRecord({{field::GRUPPE, u"Möbel"_qs}, {field::NAME, u"Tisch"_qs}});
    table.addRecord({{field::GRUPPE, u"Möbel"_qs}, {field::NAME, u"Stuhl"_qs}});
    start();
    EXPECT_EQ(child<QLineEdit>("DBEdit1")->text(), u"Tisch"_qs);
    EXPECT_FALSE(nav("first")->isEnabled());
    EXPECT_FALSE(nav("prior")->isEnabled());
    EXPECT_TRUE(nav("next")->isEnabled());
    EXPECT_FALSE(nav("post")->isEnabled());
    EXPECT_TRUE(nav("insert")->isEnabled());

    nav("next")->click();
    EXPECT_EQ(child<QLineEdit>("DBEdit1")->text(), u"Stuhl"_qs);
    EXPECT_TRUE(nav("first")->isEnabled());
    nav("last")->click();
    EXPECT_FALSE(nav("next")->isEnabled());
    EXPECT_FALSE(nav("last")->isEnabled());

    // Typing puts the article into editing: post on, insert/delete/find off.
    child<QLineEdit>("DBEdit2")->setFocus();
    child<QLineEdit>("DBEdit2")->textEdited(u"#1"_qs);
    EXPECT_EQ(table.state(), ArticleTable::State::Editing);
    EXPECT_TRUE(nav("post")->isEnabled());
    EXPECT_FALSE(nav("insert")->isEnabled());
    EXPECT_FALSE(nav("delete")->isEnabled());
    EXPECT_FALSE(nav("find")->isEnabled());
    nav("post")->click();
    EXPECT_EQ(table.storedText(2, field::NUMMER), u"#1"_qs);
}

TEST_F(ArticleTabTest, HintsOfTheNavigator)
{
    start();
    const std::pair<const char *, const char *> hints[] = {
        {"first", "Anfang Datenbank"}, {"prior", "Vorheriger Artikel"}, {"next", "Nächster Artikel"},
        {"last", "Ende Datenbank"},    {"insert", "Artikel hinzufügen"}, {"delete", "Artikel entfernen"},
        {"post", "Artikel speichern"}, {"find", "Artikel suchen"}};
    for (const auto &[key, hint] : hints)
        EXPECT_EQ(nav(key)->toolTip(), QString::fromUtf8(hint)) << key;
}

TEST_F(ArticleTabTest, EditsAcceptNoMoreThanTheFieldHolds)
{
    table.addRecord({{field::NAME, u"Tisch"_qs}});
    start();
    EXPECT_EQ(child<QLineEdit>("DBEdit1")->maxLength(), table.fieldWidth(field::NAME));
    EXPECT_EQ(child<QComboBox>("artikelgruppe")->lineEdit()->maxLength(),
              table.fieldWidth(field::GRUPPE));
}

TEST_F(ArticleTabTest, ValueListsFollowOpeningAndPosting)
{
    table.addRecord({{field::GRUPPE, u""_qs}, {field::NAME, u"a"_qs}});
    table.addRecord({{field::GRUPPE, u"Möbel"_qs}});
    table.addRecord({{field::GRUPPE, u"Möbel"_qs}});
    table.addRecord({{field::GRUPPE, u"möbel"_qs}});
    start();
    auto *group = child<QComboBox>("artikelgruppe");
    ASSERT_EQ(group->count(), 2);
    EXPECT_EQ(group->itemText(0), u"Möbel"_qs);
    EXPECT_EQ(group->itemText(1), u"möbel"_qs);
    EXPECT_EQ(table.recordNumber(), 1);

    nav("insert")->click();
    group->lineEdit()->textEdited(u"Lampen"_qs);
    nav("post")->click();
    EXPECT_EQ(group->count(), 3);
    EXPECT_EQ(group->itemText(2), u"Lampen"_qs);
}

TEST_F(ArticleTabTest, SearchFoundNotFoundCancelled)
{
    table.addRecord({{field::NAME, u"Tisch"_qs}});
    table.addRecord({{field::NAME, u"Schrank"_qs}});
    start();
    dialogs.inputAnswers = {u"sch"_qs, u"Bett"_qs, std::nullopt};
    nav("find")->click();
    EXPECT_EQ(child<QLineEdit>("DBEdit1")->text(), u"Schrank"_qs);
    nav("find")->click();
    EXPECT_EQ(dialogs.shown.last(), u"message: Suchbegriff nicht gefunden"_qs);
    EXPECT_EQ(child<QLineEdit>("DBEdit1")->text(), u"Schrank"_qs);
    const auto before = dialogs.shown.size();
    nav("find")->click();
    EXPECT_EQ(dialogs.shown.size(), before + 1); // only the input box itself
    EXPECT_TRUE(dialogs.shown.last().startsWith(u"input: Artikelsuche: Wie heißt der gesúchte Artikel"_qs));
}

TEST_F(ArticleTabTest, SortierenAndUnsortiertKeepTheCurrentArticle)
{
    table.addRecord({{field::GRUPPE, u"Zubehör"_qs}, {field::NAME, u"Kabel"_qs}});
    table.addRecord({{field::GRUPPE, u"Äpfel"_qs}, {field::NAME, u"Boskop"_qs}});
    start();
    child<QPushButton>("Button3")->click();
    EXPECT_EQ(table.index(), field::GRUPPE);
    EXPECT_EQ(child<QLineEdit>("DBEdit1")->text(), u"Kabel"_qs);
    tab->navigate(u"first"_qs);
    EXPECT_EQ(child<QLineEdit>("DBEdit1")->text(), u"Boskop"_qs);
    child<QPushButton>("Button6")->click();
    EXPECT_EQ(table.index(), u""_qs);
    EXPECT_EQ(child<QLineEdit>("DBEdit1")->text(), u"Boskop"_qs);
}

TEST_F(ArticleTabTest, DeleteAsksAndKeepsOnCancel)
{
    table.addRecord({{field::NAME, u"Tisch"_qs}});
    table.addRecord({{field::NAME, u"Stuhl"_qs}});
    start();
    dialogs.confirmAnswers = {false, true};
    nav("delete")->click();
    EXPECT_EQ(dialogs.shown.last(), u"okcancel: Delete record?"_qs);
    EXPECT_EQ(table.recordCount(), 2);
    nav("delete")->click();
    EXPECT_EQ(table.recordCount(), 1);
    EXPECT_EQ(child<QLineEdit>("DBEdit1")->text(), u"Stuhl"_qs);
    EXPECT_TRUE(table.records()[0].deleted);
}

TEST_F(ArticleTabTest, BildwahlOnAnEmptyTableCreatesAnArticleWithThePicture)
{
    start();
    const QString picture = base.filePath(u"bilder/tisch.gif"_qs);
    venalto::test::writeBytes(picture, "GIF89a");
    dialogs.fileAnswers = {picture};
    child<QPushButton>("DBEdit4wahl")->click();
    EXPECT_EQ(table.recordCount(), 1);
    EXPECT_EQ(table.storedText(1, field::BILD), u"tisch.gif"_qs);
    EXPECT_EQ(table.state(), ArticleTable::State::Browsing);
    EXPECT_TRUE(QFile::exists(paths.dataFolder + u"tisch.gif"_qs));
    EXPECT_EQ(child<QLabel>("DBText12")->text(), u"tisch.gif"_qs);
    EXPECT_EQ(dialogs.fileFilters.first().first().name,
              u"All (*.jpg;*.jpeg;*.gif;*.bmp;*.ico;*.emf;*.wmf)"_qs);
}

TEST_F(ArticleTabTest, BildwahlCancelledOrFailingLeavesBild)
{
    table.addRecord({{field::NAME, u"Tisch"_qs}, {field::BILD, u"alt.gif"_qs}});
    start();
    dialogs.fileAnswers = {std::nullopt, base.filePath(u"fehlt.gif"_qs)};
    child<QPushButton>("DBEdit4wahl")->click();
    EXPECT_EQ(table.fieldText(field::BILD), u"alt.gif"_qs);
    EXPECT_EQ(table.state(), ArticleTable::State::Editing); // stays in editing
    child<QPushButton>("DBEdit4wahl")->click();             // source missing: message, BILD kept
    EXPECT_TRUE(dialogs.shown.last().startsWith(u"message: "_qs));
    EXPECT_TRUE(dialogs.shown.last().contains(u"fehlt.gif"_qs));
    EXPECT_EQ(table.fieldText(field::BILD), u"alt.gif"_qs);
}

TEST_F(ArticleTabTest, KeinBildEmptiesAndPosts)
{
    table.addRecord({{field::NAME, u"Tisch"_qs}, {field::BILD, u"alt.gif"_qs}});
    start();
    child<QPushButton>("Button1")->click();
    EXPECT_EQ(table.storedText(1, field::BILD), u""_qs);
    EXPECT_EQ(table.state(), ArticleTable::State::Browsing);
}

TEST_F(ArticleTabTest, ClipboardCommands)
{
    table.addRecord({{field::NAME, u"Tisch"_qs}, {field::NUMMER, u"#123"_qs}});
    start();
    tab->activateWindow();
    QApplication::clipboard()->setText(u"vorher"_qs);

    // Kopieren outside the fifteen controls leaves the clipboard alone.
    child<QPushButton>("Button1")->setFocus();
    tab->kopClick();
    EXPECT_EQ(QApplication::clipboard()->text(), u"vorher"_qs);

    auto *nummer = child<QLineEdit>("DBEdit2");
    nummer->setFocus();
    nummer->setSelection(1, 2);
    tab->kopClick();
    EXPECT_EQ(QApplication::clipboard()->text(), u"12"_qs);

    // Einfügen replaces the whole value, outer line ends removed, inner kept.
    QApplication::clipboard()->setText(u"\r\n Zeile eins\r\nZeile zwei \r\n"_qs);
    auto *name = child<QLineEdit>("DBEdit1");
    name->setFocus();
    tab->einfgClick();
    EXPECT_EQ(table.storedText(1, field::NAME), u"Zeile eins\r\nZeile zwei"_qs);
    EXPECT_EQ(table.state(), ArticleTable::State::Browsing);

    // Einfügen on a picture button posts the article unchanged.
    child<QPushButton>("DBEdit4wahl")->setFocus();
    tab->einfgClick();
    EXPECT_EQ(table.storedText(1, field::NUMMER), u"#123"_qs);
}

TEST_F(ArticleTabTest, EinfuegenIntoGroupOnAnEmptyTable)
{
    start();
    QApplication::clipboard()->setText(u"Möbel"_qs);
    child<QComboBox>("artikelgruppe")->setFocus();
    tab->einfgClick();
    EXPECT_EQ(table.recordCount(), 1);
    EXPECT_EQ(table.storedText(1, field::GRUPPE), u"Möbel"_qs);
    EXPECT_EQ(child<QComboBox>("artikelgruppe")->count(), 1);
}

} // namespace
