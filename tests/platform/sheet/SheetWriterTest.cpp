// Tables written as .xlsx, .ods and .csv and read back by our readers: every
// text comes back as it went out, also those a spreadsheet would take for a
// number, a date or a formula.
#include "platform/Error.h"
#include "platform/sheet/SheetReader.h"
#include "platform/sheet/SheetWriter.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace venalto::test::sheet {
namespace {

using venalto::sheet::Cell;

// Reads a whole table into rows of texts for comparison. The kind of file is detected from the
// bytes, so a wrong ending cannot steer the reader. The callback puts back the rows and columns it
// is not told of, so that a position in the result equals the row and column number in the sheet.
std::vector<QStringList> readBack(const QString &path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    const QByteArray bytes = f.readAll();
    std::vector<QStringList> rows;
    venalto::sheet::readFirstSheet(bytes, venalto::sheet::detectKind(bytes),
                                   [&](int row, const std::vector<Cell> &cells) {
                                       // Row numbers count from 0. If row 3 arrives when one row
                                       // is held, two empty rows go in first and the new one lands
                                       // at index 3.
                                       while (int(rows.size()) < row)
                                           rows.emplace_back();
                                       QStringList texts;
                                       for (const Cell &c : cells) {
                                           // Cells at columns 0 and 2 give three texts, the middle
                                           // one null. QString compares null and empty as equal,
                                           // so an expected blank still matches.
                                           while (texts.size() < c.col)
                                               texts << QString();
                                           texts << c.text;
                                       }
                                       rows.push_back(texts);
                                       return true;
                                   });
    return rows;
}

TEST(SheetWriter, EveryTextComesBackAsItWentOut)
{
    // Row lengths count as well: the last row has four texts under five headings, so a reader that
    // returned a fifth, blank one would fail the comparison.
    const std::vector<QStringList> rows = {
        {u"Gruppe"_qs, u"Name"_qs, u"Nummer"_qs, u"Preis"_qs, u"Beschreibung"_qs},
        {u"Möbel"_qs, u"Lampe \"Luxe\"; groß"_qs, u"00123"_qs, u"129,99"_qs, u"Zeile eins\nZeile  zwei\tTab"_qs},
        {u" Sanitär"_qs, u"=1+1"_qs, u"1e5"_qs, u"24.12.2026"_qs, u"5 €, „gut“"_qs},
        {{}, u"ohne Gruppe"_qs, {}, u"TRUE"_qs},
    };
    QTemporaryDir dir;
    for (const char *name : {"a.xlsx", "a.ods", "a.csv", "A.XLSX"}) {
        const QString path = dir.filePath(QString::fromLatin1(name));
        venalto::sheet::writeSheet(path, rows, u"Artikel"_qs);
        EXPECT_EQ(readBack(path), rows) << name;
        // A finished write must leave no file of this name beside the table.
        EXPECT_FALSE(QFile::exists(path + u".part"_qs)) << name;
    }
}

TEST(SheetWriter, ATextTableIsWindows1252UnlessATextNeedsMore)
{
    QTemporaryDir dir;
    struct Case {
        QString text;
        QByteArray bytes;
    };
    // F6 and 80 are ö and € in Windows-1252. Ω has no place there, so the second file is UTF-8
    // behind a byte order mark, with CE A9 for Ω. The first literal is split after \xF6 because
    // the b and e that follow would be read as further hex digits.
    const Case cases[] = {
        {u"Möbel 5 €"_qs, "Name\r\nM\xF6" "bel 5 \x80\r\n"},
        {u"Ωmega"_qs, "\xEF\xBB\xBFName\r\n\xCE\xA9mega\r\n"},
    };
    for (const Case &c : cases) {
        const QString path = dir.filePath(u"a.csv"_qs);
        venalto::sheet::writeSheet(path, {{u"Name"_qs}, {c.text}}, u"Artikel"_qs);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), c.bytes) << c.text.toStdString();
        EXPECT_EQ(readBack(path), (std::vector<QStringList>{{u"Name"_qs}, {c.text}}));
    }
}

TEST(SheetWriter, OtherEndingsAndUnwritablePlacesAreRefusedLeavingTheOldFile)
{
    QTemporaryDir dir;
    const QString old = dir.filePath(u"alt.txt"_qs);
    QFile f(old);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("alt");
    f.close();
    struct Case {
        QString path;
        QString message;
    };
    // The first path exists but has an ending that is not accepted. The others lie in a folder
    // that was never made, once for each format.
    const Case cases[] = {
        {old, u"Artikel werden als .xlsx, .ods oder .csv exportiert"_qs},
        {dir.filePath(u"fehlt/a.csv"_qs), u"konnte nicht geschrieben werden"_qs},
        {dir.filePath(u"fehlt/a.ods"_qs), u"konnte nicht geschrieben werden"_qs},
        {dir.filePath(u"fehlt/a.xlsx"_qs), u"konnte nicht geschrieben werden"_qs},
    };
    for (const Case &c : cases) {
        try {
            venalto::sheet::writeSheet(c.path, {{u"a"_qs}}, u"Artikel"_qs);
            // Without this line a call that throws nothing would pass unnoticed. It records the
            // failure and lets the remaining cases run.
            ADD_FAILURE() << "written: " << c.path.toStdString();
        } catch (const Error &e) {
            EXPECT_TRUE(e.message().contains(c.message)) << e.message().toStdString();
        }
    }
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "alt");
}

} // namespace
} // namespace venalto::test::sheet
