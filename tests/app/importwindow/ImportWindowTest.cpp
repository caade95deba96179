// The import window offscreen: its texts, the example grid and the blank
// cells the reader reports, Exit, and the import with the file dialog
// answered, next to the article tab that shows the table.
#include "ImportFixtures.h"
#include "MemoryArticleTable.h"
#include "ScriptedDialogs.h"
#include "TestSupport.h"
#include "XlsBuilders.h"
#include "app/ArticleTab.h"
#include "app/TForm2.h"

#include <QCheckBox>
#include <QComboBox>
#include <QRadioButton>
#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace venalto::test::import {
namespace {

using xls::Biff;

// The grid as it looks when freshly filled. Row 0 and column 0 hold the sheet's letters and
// numbers, so a sheet cell counted from zero lies one right and one down; row 1 is the sheet's
// first line, which must stay free.
const char *const kExample[5][5] = {{"", "A", "B", "C", "D"},
                                    {"1", "", "", "", ""},
                                    {"2", "Möbel", "Tisch", "#123", "129,99"},
                                    {"3", "Möbel", "Stuhl", "#456", "99,99"},
                                    {"4", "Sanitär", "Kloschüssel", "#789", "199,99"}};

// A cell without an item reads as empty text, so a check does not depend on whether blanking
// clears the item's text or removes the item.
QString gridText(QTableWidget *g, int row, int col)
{
    const QTableWidgetItem *item = g->item(row, col);
    return item ? item->text() : QString();
}

// The tab and the form are children of main and are owned by unique_ptr as well. They are declared
// after main, so they are destroyed first and leave its child list; in the other order main would
// delete them and the pointers would do it again.
class ImportWindowTest : public ::testing::Test {
protected:
    // Two articles of the group "Alt" exist before each test, so an import always has rows to come
    // after and a current article to return to.
    void SetUp() override
    {
        paths = ProjectPaths::fromInstallFolder(base.path());
        paths.setProject(u"shop"_qs);
        QDir().mkpath(paths.dataFolder);
        table.addRecord({{field::GRUPPE, u"Alt"_qs}, {field::NAME, u"Erstes"_qs}});
        table.addRecord({{field::GRUPPE, u"Alt"_qs}, {field::NAME, u"Zweites"_qs}});
        tab = std::make_unique<ArticleTab>(table, lists, dialogs, paths, &main);
        // Set before open(), so the tab hears of the opening, and later of every row the import
        // posts.
        table.afterOpen = [this] { tab->artikeldatenAfterOpen(); };
        table.afterPost = [this] { tab->artikeldatenAfterPost(); };
        table.open();
        form = std::make_unique<TForm2>(table, dialogs, &main);
        // Stands in for the main window: it counts the imports that ran, brings the tab up to date
        // and lets it tell about an edit of its own that the import posted.
        form->afterImport = [this] {
            ++imports;
            tab->refresh();
            tab->showPostReport();
        };
    }
    // Writes a file into the temporary folder and returns its path, ready to be the answer of the
    // file dialog.
    QString put(const char *name, const QByteArray &bytes)
    {
        const QString path = base.filePath(QString::fromLatin1(name));
        writeBytes(path, bytes);
        return path;
    }
    QPushButton *button(const char *name) { return form->findChild<QPushButton *>(QString::fromLatin1(name)); }
    // The groups as the tab's drop-down lists them; they show whether imported rows reached the
    // tab through its hook.
    QStringList groupList() const
    {
        QStringList out;
        auto *combo = tab->findChild<QComboBox *>(u"artikelgruppe"_qs);
        for (int i = 0; combo && i < combo->count(); ++i)
            out << combo->itemText(i);
        return out;
    }

    QTemporaryDir base;
    ProjectPaths paths;
    MemoryArticleTable table;
    ValueLists lists;
    ScriptedDialogs dialogs;
    QWidget main;
    std::unique_ptr<ArticleTab> tab;
    std::unique_ptr<TForm2> form;
    int imports = 0;
};

TEST_F(ImportWindowTest, ShowsItsHintsAndTheExampleSheet)
{
    EXPECT_TRUE(form->isHidden()) << "created hidden";
    EXPECT_EQ(form->objectName(), u"Form2"_qs);
    EXPECT_EQ(form->windowTitle(), u"Excel Import"_qs);
    EXPECT_EQ(form->size(), QSize(544, 414));
    // manhattanLength() adds the distances in x and y; two pixels are allowed, since halving odd
    // sizes rounds.
    const QPoint offCentre = form->geometry().center() - QGuiApplication::primaryScreen()->availableGeometry().center();
    EXPECT_LE(offCentre.manhattanLength(), 2) << "centred on the screen";
    // family() gives the name that was asked for, not the font found for it, so this holds on a
    // machine that lacks the font.
    EXPECT_EQ(form->font().family(), u"MS Sans Serif"_qs);
    const std::pair<const char *, const char *> texts[] = {
        {"LMDLEDLabel1", "Hinweis zum Excel Import."},
        {"Label1", "Bitte beachten sie folgendes zum Excel - Import !"},
        {"Label2", "1) Die erste Zeile der Tabelle muß frei bleiben !"},
        {"Label3", "2) Spalte A: Artikelgruppe"},
        {"Label4", "3) Spalte B: Artikelname"},
        {"Label5", "4) Spalte C: Artikelnummer"},
        {"Label6", "5) Spalte Artikelpreis Brutto in DEM"},
        {"Label7", "6) Artikelinfo und Artikelbild können nicht eingegeben werden. Dies muß im Programm geschehen!"},
        {"Label8", "BEISPIEL:"},
        {"StaticText1", "und so weiter ..."},
    };
    for (const auto &[name, text] : texts) {
        auto *label = form->findChild<QLabel *>(QString::fromLatin1(name));
        ASSERT_NE(label, nullptr) << name;
        EXPECT_EQ(label->text(), QString::fromUtf8(text)) << name;
    }
    ASSERT_NE(button("Button1"), nullptr);
    ASSERT_NE(button("Button2"), nullptr);
    EXPECT_EQ(button("Button1")->text(), u"Importieren"_qs);
    EXPECT_EQ(button("Button2")->text(), u"Exit"_qs);

    QTableWidget *g = form->exgrid();
    ASSERT_EQ(g->objectName(), u"exgrid"_qs);
    ASSERT_EQ(g->rowCount(), 5);
    ASSERT_EQ(g->columnCount(), 5);
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 5; ++c)
            EXPECT_EQ(gridText(g, r, c), QString::fromUtf8(kExample[r][c])) << r << "," << c;
    EXPECT_EQ(g->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_EQ(g->columnWidth(3), 80);
}

// The reader counts columns and rows from zero and gives the column first. Column 0, row 1 is
// therefore grid row 2, column 1, and its "Möbel" goes.
TEST_F(ImportWindowTest, BlankCellEmptiesTheGridCellOneRightAndOneDown)
{
    struct Case {
        int col, row;          // as the reader reports them
        int gridRow, gridCol;  // the cell that empties; -1: none of the 5 x 5
    };
    // Column 4 would be grid column 5 and row 7 grid row 8, both outside the 5 x 5, so nothing may
    // change. For 0, 0 the cell is empty already, and the case shows that its neighbours stay.
    const Case cases[] = {{0, 1, 2, 1}, {3, 3, 4, 4}, {1, 2, 3, 2}, {0, 0, 1, 1}, {4, 1, -1, -1},
                          {0, 7, -1, -1}, {200, 3000, -1, -1}};
    QTableWidget *g = form->exgrid();
    for (const Case &c : cases) {
        // Fills the grid anew, so a cell emptied by the case before does not carry over.
        form->FormCreate();
        form->eimpBlankCell(c.col, c.row);
        // A blank cell far outside, such as column 200, row 3000, must be ignored and not make the
        // grid grow.
        EXPECT_EQ(g->rowCount(), 5) << "the example stays 5 x 5";
        EXPECT_EQ(g->columnCount(), 5);
        for (int r = 0; r < 5; ++r)
            for (int col = 0; col < 5; ++col) {
                // With -1 for row and column no cell matches, and the whole example is expected.
                const QString want = r == c.gridRow && col == c.gridCol ? QString()
                                                                        : QString::fromUtf8(kExample[r][col]);
                EXPECT_EQ(gridText(g, r, col), want)
                    << "blank " << c.col << "," << c.row << " cell " << r << "," << col;
            }
    }
}

// The main window is shown as well, to prove that Exit hides just the import window and does not
// close its parent.
TEST_F(ImportWindowTest, ExitHidesTheWindow)
{
    main.show();
    form->show();
    ASSERT_TRUE(form->isVisible());
    QTest::mouseClick(button("Button2"), Qt::LeftButton);
    EXPECT_TRUE(form->isHidden());
    EXPECT_TRUE(main.isVisible());
    EXPECT_EQ(table.postCount(), 0);
}

TEST_F(ImportWindowTest, Importieren)
{
    // B2 and the row below are blank cells: the example grid loses
    // "Möbel" (col 1, row 2) and "Tisch", "#123", "129,99" of row 3.
    Biff b;
    // The builder takes the row first and then the column, from zero, the other way round than the
    // blank-cell report. Row 0 gets no cell, as the hints ask.
    b.bof(0x0409, 0x10).dims(0, 4, 0, 4).blank(1, 0).label(1, 1, "Tisch").number(1, 3, 12.5);
    // Row 2, columns 1 to 3 in one record; the reader must report it as three single blank cells
    // for the grid to lose all three.
    b.mulblank(2, 1, 3);
    b.label(3, 0, "Neu").label(3, 1, "Lampe").label(3, 2, "L-1");
    const QString file = put("artikel.xls", b.eof().bytes());

    form->show();
    dialogs.fileAnswers = {file};
    QTest::mouseClick(button("Button1"), Qt::LeftButton);

    // The Excel filter first and chosen; the workbooks of today after it.
    ASSERT_EQ(dialogs.fileFilters.size(), 1);
    ASSERT_EQ(dialogs.fileFilters[0].size(), 4);
    EXPECT_EQ(dialogs.fileFilters[0][0].name, u"Excel Datei (*.xls)"_qs);
    EXPECT_EQ(dialogs.fileFilters[0][0].patterns, u"*.xls"_qs);
    QStringList patterns;
    for (const FileFilter &f : dialogs.fileFilters[0])
        patterns << f.patterns;
    EXPECT_EQ(patterns.join(u';'), u"*.xls;*.xlsx;*.xlsm;*.ods;*.fods;*.csv;*.txt"_qs);
    EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.shown.join(u'\n').toStdString();
    EXPECT_EQ(imports, 1);
    // The import appends its rows at the end, which moves the table's current row, so it has to go
    // back afterwards.
    EXPECT_EQ(table.recordNumber(), 1) << "back on the article current before";
    EXPECT_EQ(groupList(), (QStringList{u"Alt"_qs, u"Neu"_qs})) << "new groups join through the after-post hook";

    QTableWidget *g = form->exgrid();
    EXPECT_EQ(gridText(g, 2, 1), QString());
    // Sheet row 2, columns 1 to 3 become grid row 3, columns 2 to 4.
    for (int c = 2; c <= 4; ++c)
        EXPECT_EQ(gridText(g, 3, c), QString()) << c;
    EXPECT_EQ(gridText(g, 2, 2), u"Tisch"_qs) << "only blank cells empty the example";
    EXPECT_EQ(gridText(g, 4, 1), u"Sanitär"_qs);

    // The two articles from SetUp come first. The number 12.5 arrives as text with a comma, the
    // blank group stays empty, and the row of blank cells still becomes an article with nothing in
    // it.
    const QList<Article> want = {{u"Alt"_qs, u"Erstes"_qs, {}, {}},
                                 {u"Alt"_qs, u"Zweites"_qs, {}, {}},
                                 {{}, u"Tisch"_qs, {}, u"12,5"_qs},
                                 {},
                                 {u"Neu"_qs, u"Lampe"_qs, u"L-1"_qs, {}}};
    EXPECT_EQ(articles(table), want);
}

// The window tells how the import ended and, below, what the table stored
// otherwise than the file gave; an edit left open on the article tab,
// which the import's first row posts, is the tab's to tell.
TEST_F(ImportWindowTest, ShowsHowManyArticlesCameInAndWhatWasStoredOtherwise)
{
    writeXlwtFixtures(base.path());
    table.setWidth(field::NAME, 100);
    form->show();
    EXPECT_EQ(form->ergebnis()->text(), QString());
    EXPECT_FALSE(form->bericht()->isVisible());

    // Leaves an edit open on the article tab, with a character the table cannot hold, for the
    // import to post.
    tab->findChild<QLineEdit *>(u"DBEdit1"_qs)->textEdited(u"Erstes €"_qs);
    dialogs.fileAnswers = {base.filePath(u"zeichen.xls"_qs)};
    QTest::mouseClick(button("Button1"), Qt::LeftButton);
    // Counts the rows of the file; the article whose open edit was posted along the way is not
    // among them.
    EXPECT_EQ(form->ergebnis()->text(), u"3 Artikel importiert."_qs);
    ASSERT_TRUE(form->bericht()->isVisible());
    EXPECT_TRUE(form->bericht()->isReadOnly());
    EXPECT_EQ(form->bericht()->toPlainText(),
              u"Beim Speichern geändert (die Artikeltabelle kennt diese Zeichen nicht, oder der Text ist zu lang):\n"_qs
                  + zeichenChanges().join(u'\n'));
    // Exactly one box, and it is about the tab's edit; what was changed in the imported rows
    // stands in the window's report instead.
    EXPECT_EQ(dialogs.shown, QStringList{u"message: Der Artikel \"Erstes EUR\" (Nummer \"\") wurde nicht ganz wie "
                                         "eingegeben gespeichert:\nName: \"€\" als \"EUR\" gespeichert"_qs});
    // Skips the two rows from SetUp.
    EXPECT_EQ(articles(table).mid(2), zeichenArticles());

    // Nothing to tell: the count alone.
    dialogs.shown.clear();
    dialogs.fileAnswers = {base.filePath(u"main.xls"_qs)};
    form->Button1Click();
    EXPECT_EQ(form->ergebnis()->text(), u"6 Artikel importiert."_qs);
    // The report of the import before must go, or its changes would seem to belong to this file.
    EXPECT_FALSE(form->bericht()->isVisible());
    EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.shown.join(u'\n').toStdString();

    // A bad record answered No.
    dialogs.fileAnswers = {put("bad.xls", biff4WithBadRecord())};
    dialogs.confirmAnswers = {false};
    form->Button1Click();
    EXPECT_EQ(form->ergebnis()->text(), u"Import abgebrochen, keine Artikel importiert."_qs);

    // A file the reader refuses: its message, and no count left from before.
    dialogs.fileAnswers = {put("text.xls", QByteArray("\x01\x02Gruppe\x00\x1b", 10))};
    // The length 10 is given with the bytes because of the zero among them: read as a C string the
    // text would end after eight.
    form->Button1Click();
    EXPECT_EQ(dialogs.shown.last(), u"message: File is not a Excel file"_qs);
    EXPECT_EQ(form->ergebnis()->text(), QString());
}

TEST_F(ImportWindowTest, ImportierenCancelledOrRefusedAddsNothing)
{
    // The file dialog cancelled: nothing at all happens.
    dialogs.fileAnswers = {std::nullopt};
    // Must return before anything is read: the count of imports stays 0, so the hook is not called
    // either.
    form->Button1Click();
    EXPECT_EQ(imports, 0);
    EXPECT_TRUE(dialogs.shown.isEmpty());

    // No Excel file: the reader's message, shown as the default handler would.
    dialogs.fileAnswers = {put("text.xls", QByteArray("\x01\x02Gruppe\x00\x1b", 10))};
    form->Button1Click();
    EXPECT_EQ(dialogs.shown, QStringList{u"message: File is not a Excel file"_qs});

    // A bad record answered No.
    dialogs.shown.clear();
    Biff b;
    // A good row stands before the bad record, so there is something that could wrongly be kept
    // when the answer is No.
    b.bof(0x0409, 0x10).dims(0, 3, 0, 2).label(1, 0, "Eins");
    // Put together by hand from four 16-bit values and the four letters of "kurz", a record the
    // reader cannot take as it is, so that it has to ask.
    b.rec(0x0204, xls::le16(2) + xls::le16(0) + xls::le16(0) + xls::le16(40) + "kurz");
    dialogs.fileAnswers = {put("bad.xls", b.eof().bytes())};
    dialogs.confirmAnswers = {false};
    form->Button1Click();
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_TRUE(dialogs.shown[0].startsWith(u"confirm: Bad record"_qs)) << dialogs.shown[0].toStdString();
    EXPECT_TRUE(dialogs.shown[0].endsWith(u"\nContinue?"_qs));

    // Not a single post, so the row "Eins" was not written and taken back again; it never reached
    // the table before the question was answered.
    EXPECT_EQ(table.postCount(), 0);
    EXPECT_EQ(table.recordCount(), 2);
    EXPECT_EQ(groupList(), QStringList{u"Alt"_qs});
}

// The choices start as the import always was; with them the window updates
// by number and names what it left out, and the table goes out and back in
// unchanged.
TEST_F(ImportWindowTest, NamedColumnsUpdateAndExport)
{
    // Checks the starting choices first: no column names and plain appending. Both are then
    // switched, and they stay switched for the second import at the end.
    ASSERT_NE(form->spaltennamen(), nullptr);
    EXPECT_EQ(form->spaltennamen()->text(), u"Erste Zeile enthält Spaltennamen"_qs);
    EXPECT_FALSE(form->spaltennamen()->isChecked());
    auto *append = form->findChild<QRadioButton *>(u"anfuegen"_qs);
    ASSERT_NE(append, nullptr);
    EXPECT_EQ(append->text(), u"Artikel anfügen"_qs);
    EXPECT_TRUE(append->isChecked());
    EXPECT_EQ(form->aktualisieren()->text(), u"Artikel mit gleicher Nummer aktualisieren"_qs);
    EXPECT_FALSE(form->aktualisieren()->isChecked());
    ASSERT_NE(button("exportieren"), nullptr);
    EXPECT_EQ(button("exportieren")->text(), u"Artikel exportieren"_qs);

    form->show();
    form->spaltennamen()->setChecked(true);
    form->aktualisieren()->setChecked(true);
    // "T-1" stands in two rows, so it is not clear which one counts and both are left out; "Stuhl"
    // alone is appended. "Lager" is no column of the table and is named in the report.
    dialogs.fileAnswers = {put("liste.csv", "Name;Nummer;Lager\r\nTisch;T-1;3\r\nStuhl;S-1;4\r\nBank;T-1;5\r\n")};
    form->Button1Click();
    EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.shown.join(u'\n').toStdString();
    EXPECT_EQ(form->ergebnis()->text(), u"1 Artikel angefügt, 0 aktualisiert, 0 unverändert."_qs);
    EXPECT_TRUE(form->bericht()->toPlainText().contains(u"Lager"_qs));
    EXPECT_TRUE(form->bericht()->toPlainText().contains(u"Zeile 2: Nummer \"T-1\" steht mehrmals in der Datei"_qs));
    const QList<Article> want = {{u"Alt"_qs, u"Erstes"_qs, {}, {}},
                                 {u"Alt"_qs, u"Zweites"_qs, {}, {}},
                                 {{}, u"Stuhl"_qs, u"S-1"_qs, {}}};
    EXPECT_EQ(articles(table), want);

    const QString out = base.filePath(u"alle.ods"_qs);
    // Answers the save dialog with the file that is read back further down.
    dialogs.saveAnswers = {out};
    QTest::mouseClick(button("exportieren"), Qt::LeftButton);
    ASSERT_EQ(dialogs.saveFilters.size(), 1);
    EXPECT_EQ(dialogs.saveFilters[0][0].patterns, u"*.xlsx"_qs);
    EXPECT_EQ(form->ergebnis()->text(), u"3 Artikel exportiert."_qs);
    dialogs.fileAnswers = {out};
    form->Button1Click();
    // Of the three exported articles only "Stuhl" has a number, finds itself by "S-1" and is
    // unchanged. The two without a number are neither appended nor counted, so they do not come in
    // twice.
    EXPECT_EQ(form->ergebnis()->text(), u"0 Artikel angefügt, 0 aktualisiert, 1 unverändert."_qs);
    // Export and import together leave the table as it was, in content and in order.
    EXPECT_EQ(articles(table), want);
}

} // namespace
} // namespace venalto::test::import
