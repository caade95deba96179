// The import against workbooks written by other programs, on the in-memory
// table and on the project's dBase table.
#include "ImportFixtures.h"
#include "MemoryArticleTable.h"
#include "TestSupport.h"
#include "XlsBuilders.h"
#include "catalogue/DbfArticleTable.h"
#include "catalogue/ExcelImport.h"
#include "catalogue/ValueLists.h"
#include "platform/Error.h"
#include "platform/xls/XlsReader.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace venalto::test::import {
namespace {

// The fixtures are made once: LibreOffice alone takes seconds.
class Fixtures {
public:
    // Builds the fixtures on the first call, so a run filtered to tests that never call it starts
    // none of the converters. If the constructor throws, the static counts as not built and the
    // next call starts over.
    static Fixtures &get()
    {
        static Fixtures f;
        return f;
    }
    QString path(const QString &name) const { return m_dir.filePath(name); }

private:
    // The order matters: main.xls comes first because the Gnumeric and LibreOffice conversions
    // read it. A step that fails throws through get() into the test that asked, so no test goes on
    // with half a set of files.
    Fixtures()
    {
        const QString d = m_dir.path();
        writeXlwtFixtures(d);
        convertToExcel95(path(u"main.xls"_qs), path(u"main95.xls"_qs));
        // Three arguments pick the overload that writes Excel 97 again. The result keeps the name
        // main.xls, so it goes into "lo", apart from its own source.
        convertWithLibreOffice(path(u"main.xls"_qs), path(u"lo"_qs), path(u"scratch"_qs));
        // Four arguments pick the overload with a filter. The part before the colon becomes the
        // extension, which gives lo/main.xlsx here and lo/main.ods below.
        convertWithLibreOffice(path(u"main.xls"_qs), u"xlsx:Calc MS Excel 2007 XML"_qs, path(u"lo"_qs),
                               path(u"scratch"_qs));
        convertWithLibreOffice(path(u"main.xls"_qs), u"ods"_qs, path(u"lo"_qs), path(u"scratch"_qs));
        writeOpenpyxlMain(path(u"main-openpyxl.xlsx"_qs));
        writeBiff4Main(path(u"main4.xls"_qs));
        writeBytes(path(u"main3.xls"_qs), biff3Main());
        writeBytes(path(u"bad4.xls"_qs), biff4WithBadRecord());
        writeBytes(path(u"bad8.xls"_qs), biff8BadSecondSheet());
    }
    // Owns the folder and deletes it with everything in it when the static object is destroyed at
    // program end.
    QTemporaryDir m_dir;
};

// A table holding two articles of its own, on the first of them.
std::unique_ptr<MemoryArticleTable> tableWithTwo()
{
    // The records go in before open(), and the tests count on the opened table standing on record
    // 1.
    auto t = std::make_unique<MemoryArticleTable>();
    t->addRecord({{field::GRUPPE, u"Alt"_qs}, {field::NAME, u"Erstes"_qs}});
    t->addRecord({{field::GRUPPE, u"Alt"_qs}, {field::NAME, u"Zweites"_qs}});
    t->open();
    return t;
}

// What articles() returns for tableWithTwo(). The empty braces are null strings, which compare
// equal to the empty texts of the table.
const QList<Article> kOld = {{u"Alt"_qs, u"Erstes"_qs, {}, {}}, {u"Alt"_qs, u"Zweites"_qs, {}, {}}};

// The label becomes part of the test name, where GoogleTest takes only letters, digits and
// underscores. The file is relative to the fixture folder.
struct Producer {
    const char *label;
    const char *file;
};

class ImportFromProducer : public ::testing::TestWithParam<Producer> {};

// Each file is imported twice: the rows come twice, which also shows that
// the reader let go of the file after the first import.
TEST_P(ImportFromProducer, AppendsRowsTwoToLastAndReturnsToTheRememberedArticle)
{
    const QString file = Fixtures::get().path(QString::fromUtf8(GetParam().file));
    auto table = tableWithTwo();
    ASSERT_EQ(table->recordNumber(), 1);

    const ExcelImportResult first = importExcel(*table, file, {});
    // Six are the sheet rows 1 to 6, counted from 0 with the heading as row 0. Rows 3 and 4 have
    // nothing in A to D but still count, as they lie before the last data row.
    EXPECT_EQ(first.added, 6);
    EXPECT_FALSE(first.cancelled);
    EXPECT_FALSE(first.stopped);
    EXPECT_EQ(table->recordNumber(), 1) << "back on the article current before";
    EXPECT_EQ(table->state(), ArticleTable::State::Browsing);

    EXPECT_EQ(importExcel(*table, file, {}).added, 6);
    // The record number has to be checked before articles() is called, because that walks the
    // table to its end and leaves it there.
    EXPECT_EQ(table->recordNumber(), 1);
    EXPECT_EQ(articles(*table), kOld + mainArticles() + mainArticles());
    EXPECT_TRUE(otherFieldsEmpty(*table)) << "picture, description and the rest are not imported";
}

// The heading row of every main workbook names the columns A to D: by
// name they come in as by place; updating with the same file then changes
// nothing, and the row without a number is named.
TEST_P(ImportFromProducer, NamedColumnsReadTheSameRowsAndAnUpdateWithThemChangesNothing)
{
    const QString file = Fixtures::get().path(QString::fromUtf8(GetParam().file));
    MemoryArticleTable table;
    table.open();
    ExcelImportOptions options;
    options.namedColumns = true;
    const ExcelImportResult named = importExcel(table, file, {}, options);
    EXPECT_EQ(named.added, 6);
    EXPECT_TRUE(named.unknownHeadings.isEmpty()) << named.unknownHeadings.join(u", "_qs).toStdString();
    EXPECT_EQ(articles(table), mainArticles());

    options.update = true;
    const ExcelImportResult updated = importExcel(table, file, {}, options);
    // The six rows split up as follows: Tisch, Stuhl and Lampe are found by their numbers and left
    // unchanged, Kloschüssel has no number and is skipped, and the two empty rows appear in
    // neither list.
    EXPECT_EQ(importCountText(updated), u"0 Artikel angefügt, 0 aktualisiert, 3 unverändert."_qs);
    // Messages count rows from 1 as Excel shows them, so sheet row 5 is told as "Zeile 6".
    EXPECT_EQ(updated.skipped, QStringList{u"Zeile 6: keine Nummer"_qs});
    EXPECT_EQ(articles(table), mainArticles());
}

// The function at the end names each instance by its label instead of its index, so a failure
// shows at once which program's file was read.
INSTANTIATE_TEST_SUITE_P(
    Workbooks, ImportFromProducer,
    ::testing::Values(Producer{"Excel97_xlwt", "main.xls"}, Producer{"Excel95_gnumeric", "main95.xls"},
                      Producer{"Excel97_LibreOffice", "lo/main.xls"},
                      Producer{"Excel40_own_writer", "main4.xls"},
                      Producer{"Excel30_by_hand", "main3.xls"}, Producer{"Xlsx_LibreOffice", "lo/main.xlsx"},
                      Producer{"Ods_LibreOffice", "lo/main.ods"}, Producer{"Xlsx_openpyxl", "main-openpyxl.xlsx"}),
    [](const auto &info) { return std::string(info.param.label); });

// Checks the text before a table has stored it. " Sanitär " still has both blanks here, while
// mainArticles(), read back from a table, has only the leading one.
TEST(ExcelImport, CellTextsAreTakenAsTheReaderGivesThemNothingTrimmed)
{
    XlsReader reader;
    reader.open(Fixtures::get().path(u"main.xls"_qs));
    struct Case {
        int col, row;
        QString text;
    };
    // Column and row count from 0, column first: {3, 1} is cell D2, the price 129.99. The last two
    // cases show that a blank cell and a missing one give the same empty text.
    const Case cases[] = {
        {0, 5, u" Sanitär "_qs}, // blanks at both ends stay
        {3, 1, u"129,99"_qs},    // a number in the German notation
        {2, 2, u"123"_qs},
        {3, 5, u"199"_qs},
        {2, 5, u""_qs},  // a BLANK cell
        {9, 40, u""_qs}, // no cell at all
    };
    for (const Case &c : cases)
        EXPECT_EQ(importCellText(reader, c.col, c.row), c.text) << "col " << c.col << " row " << c.row;
}

TEST(ExcelImport, SheetsWithoutRowsToImportAddNothing)
{
    QTemporaryDir dir;
    const QString noDimensions = dir.filePath(u"nodims.xls"_qs);
    // Without DIMENSIONS the reader knows no last row, whatever cells follow.
    writeBytes(noDimensions, xls::Biff().bof(0x0409, 0x10).label(3, 0, "x").eof().bytes());
    // The first two files also have a second sheet with a filled row, which would turn up as an
    // article if the import went past the first sheet.
    const QString cases[] = {Fixtures::get().path(u"empty.xls"_qs),
                             Fixtures::get().path(u"firstrow.xls"_qs), noDimensions};
    for (const QString &file : cases) {
        auto table = tableWithTwo();
        const ExcelImportResult r = importExcel(*table, file, {});
        EXPECT_EQ(r.added, 0) << file.toStdString();
        EXPECT_EQ(articles(*table), kOld) << file.toStdString();
        // Stricter than comparing the articles: not even a post that leaves the records as they
        // were may happen.
        EXPECT_EQ(table->postCount(), 0);
    }
}

// Borders over an empty area, or a DIMENSIONS record claiming the whole
// sheet, give no empty articles after the last row with a value in A to D;
// an empty row between data rows still comes in.
TEST(ExcelImport, EndsAtTheLastRowWithAValueInColumnsAToD)
{
    QTemporaryDir dir;
    xls::Biff whole;
    // Claims rows up to the end of the sheet, while the last value in A to D stands in row 6. An
    // import that believed the claim would add tens of thousands of empty articles.
    whole.bof(0x0809, 0x10, 0x0600).dims8(0, 65535, 0, 5);
    for (int row = 1; row <= 6; ++row)
        if (row != 3)
            whole.label8(row, row == 6 ? 3 : 1, u"Zeile %1"_qs.arg(row));
    // Column 4 is E, outside the imported A to D, so this text in row 9 must not move the end.
    whole.label8(9, 4, u"nur in E"_qs).eof();
    const QString wholeSheet = dir.filePath(u"ganz.xls"_qs);
    writeBytes(wholeSheet, whole.bytes());
    QList<Article> wholeArticles;
    for (int row = 1; row <= 6; ++row) {
        Article a;
        if (row == 6)
            a.preis = u"Zeile 6"_qs;
        else if (row != 3)
            a.name = u"Zeile %1"_qs.arg(row);
        wholeArticles << a;
    }

    struct Case {
        QString file;
        QList<Article> want;
    };
    const Case cases[] = {{Fixtures::get().path(u"formatted.xls"_qs), formattedArticles()},
                          {wholeSheet, wholeArticles}};
    for (const Case &c : cases) {
        MemoryArticleTable table;
        // Stays at -1 if the hook is never called, which the check for 6 below would then show.
        int total = -1;
        ExcelImportHooks hooks;
        // The comma expression stores the total and returns true, which lets the import go on. The
        // total is checked as well as the count, since a progress display would otherwise run
        // towards the claimed size.
        hooks.progress = [&](int, int t) { return total = t, true; };
        EXPECT_EQ(importExcel(table, c.file, hooks).added, 6) << c.file.toStdString();
        EXPECT_EQ(total, 6);
        EXPECT_EQ(articles(table), c.want);
    }
}

// What the table cannot hold as given is told, row by row, and the import
// goes on; the in-memory table and the project's table tell the same.
TEST(ExcelImport, TellsEveryCharacterStoredOtherwiseAndEveryCutText)
{
    QTemporaryDir dir;
    // Works on copies, so the templates in the source tree stay as they are. The three files make
    // up one table and are copied together.
    for (const char *name : {"artikel.dbf", "artikel.dbt", "artikel.MDX"})
        writeBytes(dir.filePath(QLatin1String(name)), readBytes(sourceDir() + u"/templates/"_qs + QLatin1String(name)));
    auto dbf = makeDbfArticleTable();
    dbf->setFolder(dir.path());
    MemoryArticleTable memory;
    // Gives the in-memory table the width at which the name is expected to be cut in the project's
    // table. Without it the last entry of zeichenChanges() would be missing for this table.
    memory.setWidth(field::NAME, 100);
    // The casts give both pointers one type, which the braced list needs for the loop to deduce
    // it. Neither table is opened here, as the import does that itself.
    for (ArticleTable *table : {static_cast<ArticleTable *>(dbf.get()), static_cast<ArticleTable *>(&memory)}) {
        const ExcelImportResult r = importExcel(*table, Fixtures::get().path(u"zeichen.xls"_qs), {});
        EXPECT_EQ(r.added, 3);
        EXPECT_EQ(r.changes, zeichenChanges());
        EXPECT_EQ(articles(*table), zeichenArticles());
        EXPECT_EQ(importCountText(r), u"3 Artikel importiert."_qs);
        EXPECT_EQ(importChangesText(r),
                  u"Beim Speichern geändert (die Artikeltabelle kennt diese Zeichen nicht, oder der Text ist zu lang):\n"_qs
                      + zeichenChanges().join(u'\n'));
    }
    // Nothing to tell: no heading either.
    MemoryArticleTable plain;
    const ExcelImportResult r = importExcel(plain, Fixtures::get().path(u"main.xls"_qs), {});
    EXPECT_TRUE(r.changes.isEmpty());
    EXPECT_EQ(importChangesText(r), QString());
}

// In blanks.xls row 1 has a blank cell in A, row 2 has them in B to D, and row 3 has the only
// values. The hook gets column and row from 0, so {0, 1} is A2. The two blank rows come in as
// empty articles because a row with values follows them.
TEST(ExcelImport, ReportsBlankCellsOfTheFirstSheetAndImportsTheirRowsAsEmptyArticles)
{
    MemoryArticleTable table;
    QList<std::pair<int, int>> blanks;
    ExcelImportHooks hooks;
    hooks.blankCell = [&](int col, int row) { blanks << std::pair{col, row}; };
    EXPECT_EQ(importExcel(table, Fixtures::get().path(u"blanks.xls"_qs), hooks).added, 3);
    EXPECT_EQ(blanks, (QList<std::pair<int, int>>{{0, 1}, {1, 2}, {2, 2}, {3, 2}}));
    EXPECT_EQ(articles(table), (QList<Article>{{}, {}, {u"Bad"_qs, u"Wanne"_qs, {}, {}}}));
}

TEST(ExcelImport, FilesTheReaderRefusesEndTheImportWithItsMessageAndAddNothing)
{
    QTemporaryDir dir;
    // A text table is read as one now; bytes no reader takes are not.
    const QString text = dir.filePath(u"liste.xls"_qs);
    writeBytes(text, QByteArray("\x01\x02\x03Gruppe;Name\x00\x1b", 11));
    const QString otherCompound = dir.filePath(u"brief.xls"_qs);
    // A well-formed compound file without a workbook stream. It gets past the check that stops the
    // first case and is refused with the other message.
    writeBytes(otherCompound, xls::buildOle2({{u"WordDocument"_qs, QByteArray(600, 'w')}}).bytes);
    const QString chart = dir.filePath(u"chart.xls"_qs);
    writeBytes(chart, xls::Biff().bof(0x0409, 0x20).eof().bytes());
    struct Case {
        QString file;
        QString message;
    };
    const Case cases[] = {
        {text, u"File is not a Excel file"_qs},
        {otherCompound, u"File is not a Excel Workbook"_qs},
        {chart, u"File is not a Excel Workbook"_qs},
        {u""_qs, u"Filename is missing"_qs},
    };
    for (const Case &c : cases) {
        auto table = tableWithTwo();
        // Caught by hand because EXPECT_THROW would not show the message, which is the point of
        // this test.
        try {
            importExcel(*table, c.file, {});
            ADD_FAILURE() << "no error for " << c.file.toStdString();
        } catch (const Error &e) {
            EXPECT_EQ(e.message(), c.message);
        }
        EXPECT_EQ(articles(*table), kOld);
        // Browsing means that no begun record is left behind for the user to store or cancel.
        EXPECT_EQ(table->state(), ArticleTable::State::Browsing);
    }
    // A file that is not there names itself.
    auto table = tableWithTwo();
    try {
        importExcel(*table, dir.filePath(u"fehlt.xls"_qs), {});
        ADD_FAILURE() << "no error for a missing file";
    } catch (const Error &e) {
        // Looks only for the file name and leaves the rest of the wording open.
        EXPECT_TRUE(e.message().contains(u"fehlt.xls"_qs)) << e.message().toStdString();
    }
    EXPECT_EQ(articles(*table), kOld);
}

// The bad record in bad4.xls is cell B3. By then row 1 and cell A3 have been read, so answering No
// also proves that rows already read are not posted.
TEST(ExcelImport, BadRecordIsAskedOnceNoAddsNothingYesSkipsTheRecord)
{
    const QString file = Fixtures::get().path(u"bad4.xls"_qs);
    for (const bool answer : {false, true}) {
        auto table = tableWithTwo();
        QStringList prompts;
        ExcelImportHooks hooks;
        hooks.askContinue = [&](const QString &p) {
            prompts << p;
            return answer;
        };
        const ExcelImportResult r = importExcel(*table, file, hooks);
        EXPECT_EQ(table->recordNumber(), 1);
        // An ASSERT, since the next line reads prompts[0] and would run past the end of an empty
        // list.
        ASSERT_EQ(prompts.size(), 1) << "answer " << answer;
        EXPECT_TRUE(prompts[0].endsWith(u"\nContinue?"_qs)) << prompts[0].toStdString();
        EXPECT_EQ(r.stopped, !answer);
        if (!answer) {
            EXPECT_EQ(r.added, 0);
            EXPECT_EQ(articles(*table), kOld) << "no half-read rows come in";
        } else {
            EXPECT_EQ(r.added, 3);
            // Yes drops only the bad record: "Zwei" keeps its group and lacks just the name, and
            // the row after it is complete.
            const QList<Article> rows = {{u"Eins"_qs, u"Erster"_qs, {}, {}},
                                         {u"Zwei"_qs, {}, {}, {}}, // B3 is the bad record
                                         {u"Drei"_qs, u"Dritter"_qs, {}, {}}};
            EXPECT_EQ(articles(*table), kOld + rows);
        }
    }
    // Without anyone to ask, the answer is No.
    auto table = tableWithTwo();
    EXPECT_TRUE(importExcel(*table, file, {}).stopped);
    EXPECT_EQ(articles(*table), kOld);
}

TEST(ExcelImport, BadRecordOnALaterSheetIsNotAsked)
{
    const QString file = Fixtures::get().path(u"bad8.xls"_qs);
    // The block first proves that the fixture is bad: a reader opening the whole file asks once.
    // Otherwise the silent import below would show nothing. The reader is gone before the import
    // opens the same file.
    int readerPrompts = 0;
    {
        // The file is bad where it is read whole.
        XlsReader reader;
        reader.askContinue = [&](const QString &) { return ++readerPrompts, true; };
        reader.open(file);
        ASSERT_EQ(readerPrompts, 1);
    }
    MemoryArticleTable table;
    ExcelImportHooks hooks;
    // Should the import ask after all, the test fails and the answer No ends the import there.
    hooks.askContinue = [](const QString &p) {
        ADD_FAILURE() << "asked: " << p.toStdString();
        return false;
    };
    const ExcelImportResult r = importExcel(table, file, hooks);
    EXPECT_FALSE(r.stopped);
    // Both rows of the good first sheet must come in although a broken sheet follows.
    EXPECT_EQ(articles(table), (QList<Article>{{u"Eins"_qs, u"Erster"_qs, {}, {}},
                                               {u"Zwei"_qs, u"Zweiter"_qs, {}, {}}}));
}

TEST(ExcelImport, OpensAClosedTableAndEveryPostExtendsTheGroupList)
{
    MemoryArticleTable table;
    table.addRecord({{field::GRUPPE, u"Alt"_qs}, {field::NAME, u"Erstes"_qs}});
    ValueLists lists;
    QList<Article> seenAfterPost;
    // Both hooks have to be set before the import, which opens the table: afterOpen takes in the
    // group "Alt" already stored, and afterPost adds the groups of the new rows.
    table.afterOpen = [&] { lists.afterOpen(table); };
    table.afterPost = [&] {
        seenAfterPost << Article{table.fieldText(field::GRUPPE), table.fieldText(field::NAME),
                                 table.fieldText(field::NUMMER), table.fieldText(field::PREIS)};
        lists.afterPost(table.fieldText(field::GRUPPE), table.fieldText(field::Z1),
                        table.fieldText(field::Z2), table.fieldText(field::Z3));
    };
    ASSERT_FALSE(table.isOpen());
    importExcel(table, Fixtures::get().path(u"main.xls"_qs), {});
    EXPECT_TRUE(table.isOpen());
    EXPECT_EQ(seenAfterPost, mainArticles()) << "the hook runs once per row, on the row just posted";
    // Of the six posts only three add a group. The second "Möbel" is already there, the two empty
    // rows give none, and " Sanitär" is listed without the leading blank that its record keeps.
    EXPECT_EQ(lists.gruppe, (QStringList{u"Alt"_qs, u"Möbel"_qs, u"Sanitär"_qs, u"Büro"_qs}));
    EXPECT_EQ(table.recordNumber(), 1);
}

// Fails the post of one record, as a full disk or a locked record would.
class FailingTable : public MemoryArticleTable {
public:
    // With 0 no post fails, because the count is raised to 1 before it is first compared.
    int failAt = 0;
    void post() override
    {
        // A post while browsing is not counted, so failAt numbers the records really being stored.
        // The throw comes before the base class stores anything, and the record stays open until
        // cancel().
        if (state() != State::Browsing && ++m_tries == failAt)
            throw Error(u"Datensatz kann nicht geschrieben werden"_qs);
        MemoryArticleTable::post();
    }

private:
    // Runs on across imports and is not reset. After the failure at 3 the next import starts with
    // 4, so it goes through without changing failAt.
    int m_tries = 0;
};

TEST(ExcelImport, AFailedPostEndsTheImportKeepingThePostedArticles)
{
    const QString file = Fixtures::get().path(u"main.xls"_qs);
    FailingTable table;
    table.failAt = 3;
    table.open();
    try {
        importExcel(table, file, {});
        ADD_FAILURE() << "no error";
    } catch (const Error &e) {
        EXPECT_EQ(e.message(), u"Datensatz kann nicht geschrieben werden"_qs);
    }
    // Needed before the table is read: the failed third record is still open, and only the two
    // posted before it may remain.
    table.cancel(); // the user leaves the unstored article
    EXPECT_EQ(articles(table), mainArticles().mid(0, 2));
    // The reader let go of the file: the next import reads it again.
    EXPECT_EQ(importExcel(table, file, {}).added, 6);
    // The second import starts again at the first row and appends all six, so the two articles
    // kept from the failed one stand there twice.
    EXPECT_EQ(articles(table), mainArticles().mid(0, 2) + mainArticles());
}

// The hook is called with 0 before the first row and then with the rows done so far. It returns
// false at 2, so exactly two rows are stored; they stay, and the table goes back to record 1 as
// after a full import.
TEST(ExcelImport, ProgressSeesEachRowAndMayCancelBetweenRows)
{
    auto table = tableWithTwo();
    QList<std::pair<int, int>> calls;
    ExcelImportHooks hooks;
    hooks.progress = [&](int done, int total) {
        calls << std::pair{done, total};
        return done < 2;
    };
    const ExcelImportResult r = importExcel(*table, Fixtures::get().path(u"main.xls"_qs), hooks);
    EXPECT_TRUE(r.cancelled);
    EXPECT_EQ(r.added, 2);
    EXPECT_EQ(calls, (QList<std::pair<int, int>>{{0, 6}, {1, 6}, {2, 6}}));
    EXPECT_EQ(table->recordNumber(), 1);
    EXPECT_EQ(articles(*table), kOld + mainArticles().mid(0, 2));
}

TEST(ExcelImport, IntoTheProjectsDbaseTableWithBothTags)
{
    QTemporaryDir dir;
    for (const char *name : {"artikel.dbf", "artikel.dbt", "artikel.MDX"})
        writeBytes(dir.filePath(QLatin1String(name)),
                   readBytes(sourceDir() + u"/templates/"_qs + QLatin1String(name)));
    {
        auto table = makeDbfArticleTable();
        table->setFolder(dir.path());
        table->open();
        EXPECT_EQ(importExcel(*table, Fixtures::get().path(u"lo/main.xls"_qs), {}).added, 6);
        // Closed and destroyed at the end of the block, so the checks below read what reached the
        // files through a second table object.
        table->close();
    }
    auto table = makeDbfArticleTable();
    table->setFolder(dir.path());
    table->open();
    EXPECT_EQ(articles(*table), mainArticles());
    EXPECT_TRUE(otherFieldsEmpty(*table));
    // Walks the table once by each index and compares the order with a sort by the same key rule.
    // A record missing from an index shows up in the count of 6.
    for (const QString &tag : {field::GRUPPE, field::NAME}) {
        table->setIndex(tag);
        QStringList keys;
        for (table->first(); !table->atEnd(); table->next())
            keys << table->fieldText(tag);
        EXPECT_EQ(keys.size(), 6) << tag.toStdString();
        QStringList sorted = keys;
        // Stable, because keys can be equal, such as "Möbel" twice: equal ones then keep the order
        // the index gave them and cannot fail the comparison.
        std::stable_sort(sorted.begin(), sorted.end(), MemoryArticleTable::keyLess);
        EXPECT_EQ(keys, sorted) << tag.toStdString();
    }
    // Back to record order without an index before the search.
    table->setIndex(QString());
    // The start of the name in small letters is enough to find "Kloschüssel".
    ASSERT_TRUE(table->locate(field::NAME, u"kloschü"_qs));
    EXPECT_EQ(table->fieldText(field::GRUPPE), u" Sanitär"_qs);
}

} // namespace
} // namespace venalto::test::import
