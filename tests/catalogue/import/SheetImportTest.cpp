// Named columns and updating by number, on the in-memory table, from text
// tables written here: which column goes to which field, and what an update
// changes, adds, leaves alone and refuses.
#include "MemoryArticleTable.h"
#include "TestSupport.h"
#include "catalogue/ExcelImport.h"
#include "platform/Error.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace venalto::test::import {
namespace {

// The order carries the layout that records() prints: the first six stand alone, and from index 6
// on each name field is followed by its value field. Z3 and Z6 are not in the list, so a third
// pair stays invisible here and has to be read with fieldText().
const QStringList kShown = {field::GRUPPE, field::NAME, field::NUMMER, field::PREIS, field::BILD,
                            field::NOTES,  field::Z1,   field::Z4,     field::Z2,    field::Z5};

// Each record as "GRUPPE|NAME|NUMMER|PREIS|BILD|NOTES|Z1=Z4|Z2=Z5", trailing
// empty parts left off.
QStringList records(ArticleTable &table)
{
    // The walk starts at the first record and leaves the table at its end, so a test that then
    // wants a certain record must go to it first.
    QStringList out;
    for (table.first(); !table.atEnd(); table.next()) {
        QStringList parts;
        for (qsizetype i = 0; i < 6; ++i)
            parts << table.fieldText(kShown[i]);
        // Steps over name and value together; a field added to kShown after the sixth needs its
        // partner right behind it, or kShown[i + 1] runs past the end.
        for (qsizetype i = 6; i < kShown.size(); i += 2) {
            const QString name = table.fieldText(kShown[i]), value = table.fieldText(kShown[i + 1]);
            // One filled half is enough to show the pair: a name without a value comes out as
            // "a=", which tells a used slot from a free one.
            parts << (name.isEmpty() && value.isEmpty() ? QString() : name + u'=' + value);
        }
        // Only empty parts at the end go. Those in between keep their bars, so "||N4|7" still
        // reads as no GRUPPE, no NAME, NUMMER N4, PREIS 7.
        while (!parts.isEmpty() && parts.last().isEmpty())
            parts.removeLast();
        out << parts.join(u'|');
    }
    return out;
}

// GoogleTest builds a new fixture for each test, so the folder and the file counter start afresh
// every time.
class SheetImport : public ::testing::Test {
protected:
    QString put(const QByteArray &csv)
    {
        // Counting up before use gives liste1.csv, liste2.csv and so on, so a test that imports
        // several texts never overwrites an earlier one.
        const QString path = dir.filePath(u"liste%1.csv"_qs.arg(++files));
        writeBytes(path, csv);
        return path;
    }
    QTemporaryDir dir;
    int files = 0;
};

TEST_F(SheetImport, NamedColumnsGoToTheirFieldsInAnyOrderAndCase)
{
    struct Case {
        const char *label;
        QByteArray csv;
        QStringList added;
        QStringList unknown;
    };
    // In the case with unknown headings, "Farbe" comes twice but is told once, and "NAME" is told
    // because "Name" already took that field; hence "Stuhl" is stored nowhere.
    const Case cases[] = {
        {"any order and case", "preis;NUMMER;gruppe;Name\r\n9,50;T-1;Möbel;Tisch\r\n", {u"Möbel|Tisch|T-1|9,50"_qs}, {}},
        {"the table's own field names", "NOTES;BILD;Z1;Z4;nummer\r\nText;t.gif;Farbe;rot;T-2\r\n",
         {u"||T-2||t.gif|Text|Farbe=rot"_qs}, {}},
        {"Ansatz and Beschreibung", "Ansatz;Beschreibung\r\n100;Altes Bild\r\n", {u"|||100||Altes Bild"_qs}, {}},
        // A pair by its name: one the table uses, and "Grundpreis"; the
        // first free pair takes it.
        {"pairs by name", "Name;inhalt;Grundpreis\r\nÖl;100 ml;69,00 EUR / 1 l\r\nEssig;;\r\n",
         {u"|Öl|||||Inhalt=100 ml|Grundpreis=69,00 EUR / 1 l"_qs, u"|Essig"_qs}, {}},
        {"unknown headings once, second headings of a field too",
         "Name;Farbe;Lager;Farbe;NAME\r\nTisch;rot;3;blau;Stuhl\r\n", {u"|Tisch"_qs},
         {u"Farbe"_qs, u"Lager"_qs, u"NAME"_qs}},
        {"blank columns between", "Name;;;Nummer\r\nTisch;x;y;T-3\r\n", {u"|Tisch|T-3"_qs}, {}},
    };
    for (const Case &c : cases) {
        MemoryArticleTable table;
        // This record puts the pair name "Inhalt" in use before the import, which is what lets the
        // heading "inhalt" be recognised and stored in the table's spelling. It also shows that a
        // plain import leaves existing articles as they are.
        table.addRecord({{field::NAME, u"Alt"_qs}, {field::Z1, u"Inhalt"_qs}, {field::Z4, u"1 l"_qs}});
        table.open();
        ExcelImportOptions options;
        options.namedColumns = true;
        const ExcelImportResult r = importExcel(table, put(c.csv), {}, options);
        EXPECT_EQ(r.added, c.added.size()) << c.label;
        EXPECT_EQ(records(table), QStringList{u"|Alt|||||Inhalt=1 l"_qs} + c.added) << c.label << "\n"
                                                                                   << records(table).join(u'\n').toStdString();
        EXPECT_EQ(r.unknownHeadings, c.unknown) << c.label << ": " << r.unknownHeadings.join(u", "_qs).toStdString();
    }
}

// The headings are in the wrong order on purpose: "Möbel" stands under "Nummer" and still lands in
// GRUPPE, because position alone decides. The picture in column E is dropped without a note.
TEST_F(SheetImport, WithoutNamedColumnsTheFirstRowIsSkippedAndOnlyAToDCount)
{
    MemoryArticleTable table;
    table.open();
    const ExcelImportResult r =
        importExcel(table, put("Nummer;Preis;Name;Gruppe;Bild\r\nMöbel;Tisch;T-1;9,50;t.gif\r\n"), {});
    EXPECT_EQ(importCountText(r), u"1 Artikel importiert."_qs);
    EXPECT_EQ(records(table), QStringList{u"Möbel|Tisch|T-1|9,50"_qs});
    EXPECT_TRUE(importNotesText(r).isEmpty());
}

// The second text has an empty first line followed by data: the import must not move on to a later
// row in search of headings.
TEST_F(SheetImport, AFirstRowWithoutAnyKnownHeadingAddsNothing)
{
    for (const QByteArray &csv : {QByteArray("Farbe;Lager\r\nrot;3\r\n"), QByteArray("\r\nTisch;T-1\r\n")}) {
        MemoryArticleTable table;
        table.open();
        ExcelImportOptions options;
        options.namedColumns = true;
        try {
            importExcel(table, put(csv), {}, options);
            // Reached only when the import returned without throwing.
            ADD_FAILURE() << "imported: " << csv.toStdString();
        } catch (const Error &e) {
            EXPECT_TRUE(e.message().startsWith(u"Die erste Zeile der Tabelle enthält keine Spaltennamen"_qs))
                << e.message().toStdString();
        }
        // The refusal has to come before anything is appended.
        EXPECT_EQ(table.recordCount(), 0);
    }
}

TEST_F(SheetImport, UpdateOverwritesTheImportedColumnsAppendsNewNumbersAndRefusesDuplicates)
{
    // The order matters below: "Essig" is added sixth and is looked up as record 6. It has two
    // pairs filled, so only the third is free.
    MemoryArticleTable table;
    table.addRecord({{field::NAME, u"Tisch"_qs}, {field::NUMMER, u"N1"_qs}, {field::PREIS, u"10"_qs},
                     {field::BILD, u"tisch.gif"_qs}});
    table.addRecord({{field::NAME, u"Bank A"_qs}, {field::NUMMER, u"N2"_qs}});
    table.addRecord({{field::NAME, u"Bank B"_qs}, {field::NUMMER, u"N2"_qs}});
    table.addRecord({{field::NAME, u"Öl"_qs}, {field::NUMMER, u"N3"_qs}, {field::PREIS, u"5"_qs},
                     {field::Z1, u"Inhalt"_qs}, {field::Z4, u"1 l"_qs}});
    table.addRecord({{field::NAME, u"Kerze"_qs}, {field::NUMMER, u"N7"_qs}, {field::PREIS, u"3 EUR"_qs}});
    table.addRecord({{field::NAME, u"Essig"_qs}, {field::NUMMER, u"N6"_qs}, {field::PREIS, u"2"_qs},
                     {field::Z1, u"Inhalt"_qs}, {field::Z4, u"1 l"_qs}, {field::Z2, u"Säure"_qs},
                     {field::Z5, u"5 %"_qs}});
    table.open();
    const QString file = put("Nummer;Preis;Inhalt;Grundpreis\r\n"
                             "N1;12;;\r\n"      // price changed; no pair made for empty cells
                             "N2;1;;\r\n"       // twice in the table
                             "N3;5;1 l;\r\n"    // as it is
                             " N6 ;2;1 l;2 EUR / 1 l\r\n" // a new pair in the free third slot
                             "N4;7;;\r\n"       // new
                             "N5;1;;\r\n"       // twice in the file
                             ";3;;\r\n"         // no number
                             "N5;2;;\r\n"
                             "N7;3 €;;\r\n"); // stored as it stands
    ExcelImportOptions options;
    options.namedColumns = true;
    options.update = true;
    const ExcelImportResult r = importExcel(table, file, {}, options);
    // Appended is N4, updated are N1 and N6, unchanged are N3 and N7; the refused lines count in
    // none of the three.
    EXPECT_EQ(importCountText(r), u"1 Artikel angefügt, 2 aktualisiert, 2 unverändert."_qs);
    // Both N5 lines are refused, the first one too, so a number's repetition must be known before
    // its first line is written.
    EXPECT_EQ(r.skipped, (QStringList{u"Zeile 3: Nummer \"N2\" steht mehrmals in der Artikeltabelle"_qs,
                                      u"Zeile 7: Nummer \"N5\" steht mehrmals in der Datei"_qs,
                                      u"Zeile 8: keine Nummer"_qs,
                                      u"Zeile 9: Nummer \"N5\" steht mehrmals in der Datei"_qs}))
        << r.skipped.join(u'\n').toStdString();
    EXPECT_TRUE(importNotesText(r).contains(u"Zeile 8: keine Nummer"_qs));
    // N1 keeps its name and picture, since the file has no columns for them.
    const QStringList want = {
        u"|Tisch|N1|12|tisch.gif"_qs,
        u"|Bank A|N2"_qs,
        u"|Bank B|N2"_qs,
        u"|Öl|N3|5|||Inhalt=1 l"_qs,
        u"|Kerze|N7|3 EUR"_qs,
        u"|Essig|N6|2|||Inhalt=1 l|Säure=5 %"_qs,
        u"||N4|7"_qs,
    };
    EXPECT_EQ(records(table), want) << records(table).join(u'\n').toStdString();
    // records() left the table at its end and does not show the third pair, so it is read
    // directly.
    table.goToRecordNumber(6);
    EXPECT_EQ(table.fieldText(field::Z3), u"Grundpreis"_qs);
    EXPECT_EQ(table.fieldText(field::Z6), u"2 EUR / 1 l"_qs);

    // The same file again: nothing left to change.
    const ExcelImportResult again = importExcel(table, file, {}, options);
    // N4 now exists and matches like N1, N3, N6 and N7, which makes five; the other four lines are
    // refused again.
    EXPECT_EQ(importCountText(again), u"0 Artikel angefügt, 0 aktualisiert, 5 unverändert."_qs);
    EXPECT_EQ(records(table), want);
}

TEST_F(SheetImport, UpdateWithoutANumberColumnIsRefusedAndAFullArticleGetsNoNewPair)
{
    MemoryArticleTable table;
    // The three pairs have names but no values; a name alone is enough to occupy a slot.
    table.addRecord({{field::NUMMER, u"N1"_qs}, {field::Z1, u"a"_qs}, {field::Z2, u"b"_qs}, {field::Z3, u"c"_qs}});
    table.open();
    ExcelImportOptions options;
    options.namedColumns = true;
    options.update = true;
    try {
        importExcel(table, put("Name;Preis\r\nTisch;1\r\n"), {}, options);
        ADD_FAILURE() << "updated without numbers";
    } catch (const Error &e) {
        EXPECT_EQ(e.message(), u"Zum Aktualisieren braucht die Tabelle eine Spalte \"Nummer\"."_qs);
    }
    // The number matches, but "Grundpreis" finds no slot. The line is noted in skipped and its
    // article still counts as unchanged.
    const ExcelImportResult r = importExcel(table, put("Nummer;Grundpreis\r\nN1;1 EUR\r\n"), {}, options);
    EXPECT_EQ(r.skipped, QStringList{u"Zeile 2: kein freies zusätzliches Feld für \"Grundpreis\""_qs});
    EXPECT_EQ(r.unchanged, 1);
    EXPECT_EQ(records(table), QStringList{u"||N1||||a=|b="_qs}) << records(table).join(u'\n').toStdString();
}

// Without named columns, update still works on columns A to D.
TEST_F(SheetImport, UpdateByColumnC)
{
    MemoryArticleTable table;
    table.addRecord({{field::GRUPPE, u"Alt"_qs}, {field::NAME, u"Tisch"_qs}, {field::NUMMER, u"#123"_qs},
                     {field::BILD, u"t.gif"_qs}});
    table.open();
    ExcelImportOptions options;
    // namedColumns stays off, so the number is taken from column C and the "Kopf" line needs no
    // "Nummer" heading.
    options.update = true;
    const ExcelImportResult r =
        importExcel(table, put("Kopf\r\nMöbel;Tisch;#123;129,99\r\nMöbel;Stuhl;#456;99,99\r\n"), {}, options);
    // #123 is found, so its GRUPPE changes from "Alt" to "Möbel", its empty price is filled and
    // its picture stays; #456 is not in the table and is appended.
    EXPECT_EQ(importCountText(r), u"1 Artikel angefügt, 1 aktualisiert, 0 unverändert."_qs);
    EXPECT_EQ(records(table),
              (QStringList{u"Möbel|Tisch|#123|129,99|t.gif"_qs, u"Möbel|Stuhl|#456|99,99"_qs}));
}

} // namespace
} // namespace venalto::test::import
