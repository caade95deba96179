/*
 * Works the article tab through its real widgets, found by object name, against a table held in
 * memory and dialogs that answer from prepared lists. A test adds its rows first, then opens the
 * table and shows the tab, queues the answers the dialogs will need, and clicks or types. Results
 * are read on two sides: what the widgets show, and what the table holds, either in the open edit
 * or as stored after a post. The table's after-open and after-post hooks lead back into the tab,
 * which is how the group list and the reports on altered text keep up with the data. Dialogs are
 * checked by their recorded text, so their order and number count as well.
 */
#include "MemoryArticleTable.h"
#include "ScriptedDialogs.h"
#include "TestSupport.h"
#include "app/ArticleTab.h"
#include "app/NavigatorIcons.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QIcon>
#include <QImage>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <algorithm>
#include <gtest/gtest.h>

using namespace venalto;
using venalto::test::MemoryArticleTable;
using venalto::test::ScriptedDialogs;

namespace {

// The tab is built from the table, the lists, the dialogs and the paths, so it is declared after
// them and destroyed before them.
class ArticleTabTest : public ::testing::Test {
protected:
    // The tab is not built here: a test must be able to add rows and change the icon theme before
    // start(). The data folder is made in advance because chosen pictures are expected to be
    // copied into it.
    void SetUp() override
    {
        paths = ProjectPaths::fromInstallFolder(base.path());
        paths.setProject(u"shop"_qs);
        QDir().mkpath(paths.dataFolder);
    }

    // Call this once the starting rows are in. The hooks are set before open(), so that the
    // opening itself already reaches the tab and fills its lists. The tab is then shown, since
    // isVisible() on a child is false as long as its window is hidden.
    void start()
    {
        tab = std::make_unique<ArticleTab>(table, lists, dialogs, paths);
        table.afterOpen = [this] { tab->artikeldatenAfterOpen(); };
        table.afterPost = [this] { tab->artikeldatenAfterPost(); };
        table.open();
        tab->show();
    }

    // Finds a widget by type and object name, so renaming one in the tab breaks the tests here. It
    // uses EXPECT because a fatal ASSERT cannot stand in a function that returns a value; the name
    // in the message tells which widget was not found.
    template <typename T> T *child(const char *name)
    {
        auto *w = tab->findChild<T *>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    // Navigator buttons are named "nav_" plus their key. The temporary string lives until the end
    // of the full expression, so its c_str() stays valid during the call to child().
    QToolButton *nav(const char *key) { return child<QToolButton>((std::string("nav_") + key).c_str()); }

    QTemporaryDir base;
    ProjectPaths paths;
    MemoryArticleTable table;
    ValueLists lists;
    ScriptedDialogs dialogs;
    std::unique_ptr<ArticleTab> tab;
};

// Follows the buttons' enabled state over two rows, at the first, at the last, and during an edit.
// "post" is off while browsing and on while editing; "insert", "delete" and "find" go the other
// way.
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
    // Emitting textEdited by hand stands in for the keyboard: setText() would not emit it, and the
    // tab would take the change for a display update rather than an edit.
    child<QLineEdit>("DBEdit2")->textEdited(u"#1"_qs);
    EXPECT_EQ(table.state(), ArticleTable::State::Editing);
    EXPECT_TRUE(nav("post")->isEnabled());
    EXPECT_FALSE(nav("insert")->isEnabled());
    EXPECT_FALSE(nav("delete")->isEnabled());
    EXPECT_FALSE(nav("find")->isEnabled());
    nav("post")->click();
    // Record numbers count from one, so 2 is "Stuhl", the row the navigator stood on when the edit
    // began.
    EXPECT_EQ(table.storedText(2, field::NUMMER), u"#1"_qs);
}

TEST_F(ArticleTabTest, HintsOfTheNavigator)
{
    start();
    const std::pair<const char *, const char *> hints[] = {
        {"first", "Anfang Datenbank"}, {"prior", "Vorheriger Artikel"}, {"next", "Nächster Artikel"},
        {"last", "Ende Datenbank"},    {"insert", "Artikel hinzufügen"}, {"delete", "Artikel entfernen"},
        {"post", "Artikel speichern"}, {"find", "Artikel suchen"}};
    // The hints hold umlauts, so the literals are read as UTF-8 before they are compared.
    for (const auto &[key, hint] : hints)
        EXPECT_EQ(nav(key)->toolTip(), QString::fromUtf8(hint)) << key;
}

// The symbols come from the icon theme where it has them, else from our own
// drawing; either way a button shows a picture, not a tiny glyph.
TEST_F(ArticleTabTest, NavigatorSymbolsFromTheIconThemeOrOurOwn)
{
    // A minimal theme with a single icon, go-next, in plain red. One button can then find its
    // picture there while the other seven must fall back to the program's drawings, which shows
    // both ways in one run.
    QTemporaryDir themes;
    const QString actions = themes.path() + u"/probe/16x16/actions"_qs;
    QDir().mkpath(actions);
    test::writeBytes(themes.path() + u"/probe/index.theme"_qs,
                     "[Icon Theme]\nName=probe\nDirectories=16x16/actions\n\n"
                     "[16x16/actions]\nSize=16\nContext=Actions\nType=Fixed\n");
    QImage red(16, 16, QImage::Format_ARGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(actions + u"/go-next.png"_qs));
    // Icon theme settings belong to the whole process, so the former ones are kept and put back at
    // the end; otherwise later tests would run with the probe theme.
    const QStringList searchPaths = QIcon::themeSearchPaths();
    const QString themeName = QIcon::themeName();
    QIcon::setThemeSearchPaths({themes.path()});
    QIcon::setThemeName(u"probe"_qs);
    // The tab is built after the theme is set, so its buttons look their icons up in the probe
    // theme.
    start();

    // Collects the colours of an icon without regard to transparency. Fully clear pixels are
    // skipped and the rest are made opaque, so a half-clear red edge, 0x80ff0000, counts as the
    // same 0xffff0000 as the solid red beside it.
    auto colours = [](const QIcon &icon) {
        const QImage image = icon.pixmap(16, 16).toImage();
        QSet<QRgb> seen;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qAlpha(image.pixel(x, y)) > 0)
                    seen.insert(image.pixel(x, y) | 0xff000000u);
        return seen;
    };
    for (const char *key : {"first", "prior", "next", "last", "insert", "delete", "post", "find"}) {
        SCOPED_TRACE(key);
        QToolButton *b = nav(key);
        EXPECT_TRUE(b->text().isEmpty());
        ASSERT_FALSE(b->icon().isNull());
        const QSet<QRgb> seen = colours(b->icon());
        // Compared as a std::string, because == on two char pointers would compare addresses.
        if (std::string(key) == "next") {
            EXPECT_EQ(seen, QSet<QRgb>{qRgb(255, 0, 0)}); // the theme's
        } else {
            EXPECT_FALSE(seen.isEmpty()); // ours, drawn in the button text's colour
            EXPECT_FALSE(seen.contains(qRgb(255, 0, 0)));
        }
    }
    // Each drawing of our own is a different one.
    QSet<QByteArray> drawings;
    // Puts the raw pixels of the eight drawings into a set, where equal pictures fall together; a
    // size of 8 therefore proves that no two are alike. The byte array copies the pixels, so it
    // may outlive the image of its round.
    for (const char *key : {"first", "prior", "next", "last", "insert", "delete", "post", "find"}) {
        const QImage image = drawnNavigatorIcon(QString::fromLatin1(key)).pixmap(24, 24).toImage();
        drawings.insert(QByteArray(reinterpret_cast<const char *>(image.constBits()), image.sizeInBytes()));
    }
    EXPECT_EQ(drawings.size(), 8);
    QIcon::setThemeSearchPaths(searchPaths);
    QIcon::setThemeName(themeName);
}

// Tab leaves the description like any other field; "+" puts the cursor into
// field 1, so what the trader types next is the new article's group.
TEST_F(ArticleTabTest, TabLeavesTheDescriptionAndANewArticleStartsInFieldOne)
{
    // The row has a description, so a tab character wrongly typed into it, or text lost on
    // leaving, would show up in the comparison with "alt".
    table.addRecord({{field::GRUPPE, u"Möbel"_qs}, {field::NAME, u"Tisch"_qs}, {field::NOTES, u"alt"_qs}});
    start();
    tab->activateWindow();
    // hasFocus() is true only in the active window, so without this wait the focus checks below
    // could fail by chance.
    ASSERT_TRUE(QTest::qWaitForWindowActive(tab.get()));
    auto *notes = child<QPlainTextEdit>("DBMemo1");
    notes->setFocus();
    ASSERT_TRUE(notes->hasFocus());
    QTest::keyClick(notes, Qt::Key_Tab);
    EXPECT_FALSE(notes->hasFocus());
    EXPECT_EQ(notes->toPlainText(), u"alt"_qs);
    // Passing through a field must not start an edit; otherwise walking over the fields would lead
    // to posts nobody asked for.
    EXPECT_EQ(table.state(), ArticleTable::State::Browsing);
    // Sent to whichever widget Tab reached, so the test does not depend on which field follows the
    // description.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    EXPECT_TRUE(notes->hasFocus());

    // A real mouse event instead of click(), so that whatever the press itself does to the focus
    // is part of the test.
    QTest::mouseClick(nav("insert"), Qt::LeftButton);
    auto *group = child<QComboBox>("artikelgruppe");
    EXPECT_EQ(QApplication::focusWidget(), group); // its line edit takes the keys
    // The keys go to the focus widget and not to the combo by name; they arrive in the group field
    // only if "+" really moved the cursor there.
    QTest::keyClicks(QApplication::focusWidget(), u"Lampen"_qs);
    EXPECT_EQ(table.state(), ArticleTable::State::Inserting);
    EXPECT_EQ(table.fieldText(field::GRUPPE), u"Lampen"_qs);
}

// The group drop-down opens on the article's own group.
TEST_F(ArticleTabTest, GroupDropDownStandsOnTheCurrentGroup)
{
    // "Möbel" and "möbel" differ in case alone and must stay separate entries; the last row has no
    // group at all.
    table.addRecord({{field::GRUPPE, u"Möbel"_qs}, {field::NAME, u"Tisch"_qs}});
    table.addRecord({{field::GRUPPE, u"Lampen"_qs}, {field::NAME, u"Leuchte"_qs}});
    table.addRecord({{field::GRUPPE, u"möbel"_qs}, {field::NAME, u"Bank"_qs}});
    table.addRecord({{field::GRUPPE, QString()}, {field::NAME, u"ohne"_qs}});
    start();
    auto *group = child<QComboBox>("artikelgruppe");
    // The list is built in row order: "Möbel" 0, "Lampen" 1, "möbel" 2. A lookup that ignored case
    // would put "Bank" on entry 0. The empty group is not in the list, hence -1 for "ohne".
    const struct {
        const char *name;
        int entry; // in Möbel, Lampen, möbel
    } walk[] = {{"Tisch", 0}, {"Leuchte", 1}, {"Bank", 2}, {"ohne", -1}};
    for (const auto &step : walk) {
        SCOPED_TRACE(step.name);
        EXPECT_EQ(child<QLineEdit>("DBEdit1")->text(), QString::fromUtf8(step.name));
        EXPECT_EQ(group->currentIndex(), step.entry);
        // With an editable combo the text can be right while the index is wrong, and the other way
        // round, so both are compared.
        EXPECT_EQ(group->currentText(), table.fieldText(field::GRUPPE));
        nav("next")->click();
    }
    // A group typed anew joins the list when posted and is the one shown.
    nav("prior")->click();
    // The typed group goes into the open edit first; the list gains its entry through the
    // after-post hook, so the index can point to it only after the post.
    group->lineEdit()->textEdited(u"Regale"_qs);
    nav("post")->click();
    // Reads the entry through the index, because currentText() alone would return the line edit's
    // text even if nothing in the list were selected.
    EXPECT_EQ(group->itemText(group->currentIndex()), u"Regale"_qs);
    EXPECT_EQ(group->currentText(), u"Regale"_qs);
}

// The limits must come from the table's own field widths, so that a table with other widths is
// followed. The group is an editable combo, so its limit sits on the inner line edit.
TEST_F(ArticleTabTest, EditsAcceptNoMoreThanTheFieldHolds)
{
    table.addRecord({{field::NAME, u"Tisch"_qs}});
    start();
    EXPECT_EQ(child<QLineEdit>("DBEdit1")->maxLength(), table.fieldWidth(field::NAME));
    EXPECT_EQ(child<QComboBox>("artikelgruppe")->lineEdit()->maxLength(),
              table.fieldWidth(field::GRUPPE));
}

// Four rows give two entries: the empty group is left out, the second "Möbel" is a duplicate, and
// "möbel" counts as a group of its own.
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
    // Filling the lists must leave the first article current, or the tab would open on another
    // one.
    EXPECT_EQ(table.recordNumber(), 1);

    nav("insert")->click();
    group->lineEdit()->textEdited(u"Lampen"_qs);
    nav("post")->click();
    EXPECT_EQ(group->count(), 3);
    // The new group is added at the end, not sorted in: "Lampen" comes after "möbel" at index 2.
    EXPECT_EQ(group->itemText(2), u"Lampen"_qs);
}

// The three answers are used up in order, one for each click: a hit, a miss and a cancelled input
// box.
TEST_F(ArticleTabTest, SearchFoundNotFoundCancelled)
{
    table.addRecord({{field::NAME, u"Tisch"_qs}});
    table.addRecord({{field::NAME, u"Schrank"_qs}});
    start();
    dialogs.inputAnswers = {u"sch"_qs, u"Bett"_qs, std::nullopt};
    nav("find")->click();
    // The hit ignores case, as "sch" finds "Schrank". "Tisch" contains "sch" too and is the row
    // the search starts from, so a search that took any match from the first row on would stop at
    // the wrong article.
    EXPECT_EQ(child<QLineEdit>("DBEdit1")->text(), u"Schrank"_qs);
    nav("find")->click();
    EXPECT_EQ(dialogs.shown.last(), u"message: Suchbegriff nicht gefunden"_qs);
    // A miss leaves the article where it was and does not jump to the first or last row.
    EXPECT_EQ(child<QLineEdit>("DBEdit1")->text(), u"Schrank"_qs);
    const auto before = dialogs.shown.size();
    nav("find")->click();
    EXPECT_EQ(dialogs.shown.size(), before + 1); // only the input box itself
    EXPECT_TRUE(dialogs.shown.last().startsWith(u"input: Artikelsuche: Wie heißt der gesúchte Artikel"_qs));
}

// Button3 sorts by group and Button6 goes back to the table's own order. Both change the order
// around the current article, which must stay the one shown.
TEST_F(ArticleTabTest, SortierenAndUnsortiertKeepTheCurrentArticle)
{
    table.addRecord({{field::GRUPPE, u"Zubehör"_qs}, {field::NAME, u"Kabel"_qs}});
    table.addRecord({{field::GRUPPE, u"Äpfel"_qs}, {field::NAME, u"Boskop"_qs}});
    start();
    child<QPushButton>("Button3")->click();
    EXPECT_EQ(table.index(), field::GRUPPE);
    EXPECT_EQ(child<QLineEdit>("DBEdit1")->text(), u"Kabel"_qs);
    tab->navigate(u"first"_qs);
    // Shows that the order is the German one: by plain character codes "Ä" comes after "Z", and
    // "Zubehör" with its "Kabel" would be first.
    EXPECT_EQ(child<QLineEdit>("DBEdit1")->text(), u"Boskop"_qs);
    child<QPushButton>("Button6")->click();
    EXPECT_EQ(table.index(), u""_qs);
    // "Boskop" is the second row unsorted and the first one sorted, so keeping the position
    // instead of the article would show "Kabel" here.
    EXPECT_EQ(child<QLineEdit>("DBEdit1")->text(), u"Boskop"_qs);
}

TEST_F(ArticleTabTest, DeleteAsksAndKeepsOnCancel)
{
    table.addRecord({{field::NAME, u"Tisch"_qs}});
    table.addRecord({{field::NAME, u"Stuhl"_qs}});
    start();
    // One answer for each click: the first keeps the row, the second lets it go.
    dialogs.confirmAnswers = {false, true};
    nav("delete")->click();
    EXPECT_EQ(dialogs.shown.last(), u"okcancel: Delete record?"_qs);
    EXPECT_EQ(table.recordCount(), 2);
    nav("delete")->click();
    EXPECT_EQ(table.recordCount(), 1);
    EXPECT_EQ(child<QLineEdit>("DBEdit1")->text(), u"Stuhl"_qs);
    // Deleting marks the row instead of removing it: recordCount() falls from 2 to 1 while the row
    // is still at its place in records(), with its flag set.
    EXPECT_TRUE(table.records()[0].deleted);
}

// With no row to edit, choosing a picture must append an article by itself, store the picture's
// name and post, all in one click.
TEST_F(ArticleTabTest, BildwahlOnAnEmptyTableCreatesAnArticleWithThePicture)
{
    start();
    const QString picture = base.filePath(u"bilder/tisch.gif"_qs);
    // Just the signature of a GIF and no image: copying the file and storing its name must not
    // depend on whether it can be decoded.
    venalto::test::writeBytes(picture, "GIF89a");
    dialogs.fileAnswers = {picture};
    child<QPushButton>("DBEdit4wahl")->click();
    EXPECT_EQ(table.recordCount(), 1);
    // The field takes the bare file name, not the path the trader chose; the picture is looked up
    // in the data folder, where the copy lies.
    EXPECT_EQ(table.storedText(1, field::BILD), u"tisch.gif"_qs);
    EXPECT_EQ(table.state(), ArticleTable::State::Browsing);
    EXPECT_TRUE(QFile::exists(paths.dataFolder + u"tisch.gif"_qs));
    EXPECT_EQ(child<QLabel>("DBText12")->text(), u"tisch.gif"_qs);
    EXPECT_EQ(dialogs.fileFilters.first().first().name,
              u"All (*.jpg;*.jpeg;*.gif;*.bmp;*.ico;*.emf;*.wmf)"_qs);
}

// PNG and WebP pictures are copied as the others and shown in the preview;
// WebP needs Qt's image format plugins.
TEST_F(ArticleTabTest, BildwahlTakesPngAndWebpAndShowsThem)
{
    start();
    for (const char *format : {"png", "webp"}) {
        SCOPED_TRACE(format);
        const QString picture = base.filePath(u"bilder/tisch."_qs + QLatin1String(format));
        // QImage::save() does not create folders, so the one for the pictures is made first.
        QDir().mkpath(base.filePath(u"bilder"_qs));
        QImage image(40, 20, QImage::Format_RGB32);
        image.fill(Qt::red);
        ASSERT_TRUE(image.save(picture, format));
        dialogs.fileAnswers = {picture};
        child<QPushButton>("DBEdit4wahl")->click();
        const QString name = u"tisch."_qs + QLatin1String(format);
        EXPECT_EQ(table.fieldText(field::BILD), name);
        // The copy has the same bytes, so the picture is not decoded and written anew on its way.
        EXPECT_EQ(venalto::test::readBytes(paths.dataFolder + name), venalto::test::readBytes(picture));
        const QPixmap shown = child<QLabel>("bildvorschau")->pixmap();
        ASSERT_FALSE(shown.isNull());
        // WebP is stored lossy: red, not exactly.
        const QColor middle = shown.toImage().pixelColor(shown.width() / 2, shown.height() / 2);
        // The bounds leave room for the loss: pure red is 255, 0, 0, and a few units more or less
        // in any channel still pass.
        EXPECT_GT(middle.red(), 200);
        EXPECT_LT(middle.green() + middle.blue(), 80);
        const QList<FileFilter> &filters = dialogs.fileFilters.last();
        EXPECT_TRUE(std::any_of(filters.begin(), filters.end(), [&](const FileFilter &f) {
            return f.patterns == u"*."_qs + QLatin1String(format);
        }));
    }
}

// A price the pages cannot read is told under the field while typing and
// for a stored article shown; the text is stored as typed all the same.
TEST_F(ArticleTabTest, AnUnreadablePriceIsToldAtTheField)
{
    // One row has a price that can be read and one has not, so the note is checked for stored
    // values as well as for typed ones.
    table.addRecord({{field::NAME, u"Tisch"_qs}, {field::PREIS, u"120,99"_qs}});
    table.addRecord({{field::NAME, u"Stuhl"_qs}, {field::PREIS, u"acht"_qs}});
    start();
    auto *preis = child<QLineEdit>("DBEdit3");
    auto *note = child<QLabel>("preisHinweis");
    EXPECT_FALSE(note->isVisible());

    struct Typed {
        const char16_t *text;
        bool told;
    };
    // A comma is the decimal sign; "1.200" with a dot is told, as is the "x" left over in "12,5x".
    // An empty price and a negative one raise no note.
    for (const Typed t : {Typed{u"zwölf", true}, Typed{u"12,50", false}, Typed{u"", false}, Typed{u"1.200", true},
                          Typed{u"12,5x", true}, Typed{u"-3", false}}) {
        const QString text = QString::fromUtf16(t.text);
        SCOPED_TRACE(text.toStdString());
        // The old text is cleared with a key press first, so for the empty case the Delete key
        // alone is the edit.
        preis->selectAll();
        QTest::keyClick(preis, Qt::Key_Delete);
        preis->insert(text); // as typed: QTest types no umlauts
        // The note is a hint, not a barrier: the table's edit holds the text even when it is no
        // number.
        EXPECT_EQ(table.fieldText(field::PREIS), text);
        EXPECT_EQ(note->isVisible(), t.told);
        if (t.told) {
            EXPECT_EQ(note->text(), u"Der Preis \"%1\" ist keine Zahl (z.B. 120,99)."_qs.arg(text));
        }
    }
    // Posts the last text tried, "-3", so that coming back to this article further down finds a
    // readable price and no note.
    nav("post")->click();
    nav("next")->click();
    EXPECT_TRUE(note->isVisible());
    EXPECT_TRUE(note->text().contains(u"\"acht\""_qs));
    nav("prior")->click();
    EXPECT_FALSE(note->isVisible());
}

TEST_F(ArticleTabTest, BildwahlCancelledOrFailingLeavesBild)
{
    table.addRecord({{field::NAME, u"Tisch"_qs}, {field::BILD, u"alt.gif"_qs}});
    start();
    // The first click is cancelled; the second names a file that does not exist, so the copy
    // fails.
    dialogs.fileAnswers = {std::nullopt, base.filePath(u"fehlt.gif"_qs)};
    child<QPushButton>("DBEdit4wahl")->click();
    EXPECT_EQ(table.fieldText(field::BILD), u"alt.gif"_qs);
    EXPECT_EQ(table.state(), ArticleTable::State::Editing); // stays in editing
    child<QPushButton>("DBEdit4wahl")->click();             // source missing: message, BILD kept
    EXPECT_TRUE(dialogs.shown.last().startsWith(u"message: "_qs));
    EXPECT_TRUE(dialogs.shown.last().contains(u"fehlt.gif"_qs));
    // The field must change only after the copy has succeeded; otherwise the article would name a
    // picture that is not in the data folder.
    EXPECT_EQ(table.fieldText(field::BILD), u"alt.gif"_qs);
}

// One click both empties the field and posts; no click on "post" follows, and the value is read
// from the stored row.
TEST_F(ArticleTabTest, KeinBildEmptiesAndPosts)
{
    table.addRecord({{field::NAME, u"Tisch"_qs}, {field::BILD, u"alt.gif"_qs}});
    start();
    child<QPushButton>("Button1")->click();
    EXPECT_EQ(table.storedText(1, field::BILD), u""_qs);
    EXPECT_EQ(table.state(), ArticleTable::State::Browsing);
}

// Copy and paste act on the widget that has the focus, so each step sets the focus before it calls
// the command, and the window is activated at the start.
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
    // Start 1 and length 2 in "#123" select "12"; only the selection is copied, not the whole
    // field.
    nummer->setSelection(1, 2);
    tab->kopClick();
    EXPECT_EQ(QApplication::clipboard()->text(), u"12"_qs);

    // Einfügen replaces the whole value, outer line ends removed, inner kept.
    QApplication::clipboard()->setText(u"\r\n Zeile eins\r\nZeile zwei \r\n"_qs);
    auto *name = child<QLineEdit>("DBEdit1");
    name->setFocus();
    tab->einfgClick();
    // Blanks at both ends go together with the outer line ends. The value is read as stored, since
    // a paste posts at once and leaves no open edit.
    EXPECT_EQ(table.storedText(1, field::NAME), u"Zeile eins\r\nZeile zwei"_qs);
    EXPECT_EQ(table.state(), ArticleTable::State::Browsing);

    // Einfügen on a picture button posts the article unchanged.
    child<QPushButton>("DBEdit4wahl")->setFocus();
    tab->einfgClick();
    EXPECT_EQ(table.storedText(1, field::NUMMER), u"#123"_qs);
}

// What the table cannot hold as typed is told once the edit is posted: by
// the post button, by moving on, by a paste; once each, in the words of
// the article as stored, and the tab then shows what was stored.
TEST_F(ArticleTabTest, TellsWhatAPostStoredOtherwiseThanTyped)
{
    table.addRecord({{field::NAME, u"Tisch"_qs}, {field::NUMMER, u"T1"_qs}});
    table.addRecord({{field::NAME, u"Stuhl"_qs}});
    start();
    // Both places are filled by one arg() call with two values, so a "%2" inside an article's name
    // could not be taken for the second place.
    const QString told = u"message: Der Artikel \"%1\" (Nummer \"%2\") wurde nicht ganz wie eingegeben gespeichert:\n"_qs;
    auto *name = child<QLineEdit>("DBEdit1");

    name->textEdited(u"Tisch – 5 €"_qs);
    child<QPlainTextEdit>("DBMemo1")->setPlainText(u"„Massiv“ Š"_qs);
    EXPECT_TRUE(dialogs.shown.isEmpty()) << "nothing while typing";
    nav("post")->click();
    // One box for the whole post, not one per field: the lines come field by field, and within a
    // field in the order of the characters.
    EXPECT_EQ(dialogs.shown,
              QStringList{told.arg(u"Tisch - 5 EUR"_qs, u"T1"_qs)
                          + u"Name: \"–\" als \"-\" gespeichert\n"
                            "Name: \"€\" als \"EUR\" gespeichert\n"
                            "Beschreibung: \"„\" als \"\"\" gespeichert\n"
                            "Beschreibung: \"“\" als \"\"\" gespeichert\n"
                            "Beschreibung: \"Š\" (U+0160) kann in der Artikeltabelle nicht gespeichert werden, dort steht \"?\""_qs});
    EXPECT_EQ(name->text(), u"Tisch - 5 EUR"_qs) << "the tab shows what was stored";
    EXPECT_EQ(child<QPlainTextEdit>("DBMemo1")->toPlainText(), u"\"Massiv\" ?"_qs);

    // Moving on posts the edit: told as well, about the article it left.
    dialogs.shown.clear();
    // "™" becomes the four characters "(TM)", so 79 + 4 = 83 characters meet a field of 80. The
    // "(" still fits as the 80th and "TM)" is lost, which the box tells as a second line.
    name->textEdited(QString(79, u'x') + u"™"_qs);
    nav("next")->click();
    EXPECT_EQ(dialogs.shown, QStringList{told.arg(QString(79, u'x') + u"("_qs, u"T1"_qs)
                                         + u"Name: \"™\" als \"(TM)\" gespeichert\n"
                                           "Name: auf 80 Zeichen gekürzt, \"TM)\" fehlt"_qs});
    // The box is about the article left behind, while the tab already shows the next one.
    EXPECT_EQ(name->text(), u"Stuhl"_qs);

    // Stored as typed: no box.
    dialogs.shown.clear();
    name->textEdited(u"Stuhl Ä ½"_qs);
    nav("post")->click();
    EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.shown.join(u'\n').toStdString();

    // A paste.
    QApplication::clipboard()->setText(u"‚Eiche‘"_qs);
    name->setFocus();
    tab->einfgClick();
    // The paste replaced the whole name, so the box gives the pasted text in its stored form; this
    // article has no number, hence the empty quotes.
    EXPECT_EQ(dialogs.shown, QStringList{told.arg(u"'Eiche'"_qs, QString())
                                         + u"Name: \"‚\" als \"'\" gespeichert\n"
                                           "Name: \"‘\" als \"'\" gespeichert"_qs});

    // Rows another part of the program posts (the import) are not the tab's to tell.
    dialogs.shown.clear();
    // Appended and posted directly on the table. The after-post hook runs here too, so the tab
    // must tell its own edits from those of others and keep no report for this one.
    table.append();
    table.setFieldText(field::NAME, u"€"_qs);
    table.post();
    tab->refresh();
    tab->showPostReport();
    EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.shown.join(u'\n').toStdString();
}

// As with the picture, a paste with no row to edit appends an article first. The list then has one
// entry, because the post reaches it through the hook.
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
