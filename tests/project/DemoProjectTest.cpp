/*
 * Checks the generated demo project in its parts: the GIF bytes of its pictures, the project as
 * the headless load reads it, and the article records in the table. The fixture lays out an
 * installation folder with small template files and hands makeDemoProject a table in memory. The
 * last test leaves the fixture aside, copies the real templates and uses the dBase table. In both
 * project tests makeDemoProject has to run first, and its result is then read back through other
 * code: loadProjectHeadless, XlsReader or the reopened table.
 */
#include "catalogue/DbfArticleTable.h"
#include "platform/Error.h"
#include "platform/xls/XlsReader.h"
#include "platform/xls/XlsWriter.h"
#include "project/DemoProject.h"
#include "project/ProjectCommands.h"

#include "MemoryArticleTable.h"
#include "SettingsDump.h"
#include "TestSupport.h"

#include <QDir>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace venalto;
using venalto::test::dump;
using venalto::test::MemoryArticleTable;
using venalto::test::writeBytes;

namespace {

class DemoProjectTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        base = dir.path() + u"/venalto"_qs;
        const QString templ = base + u"/data/"_qs;
        for (const char *f : {"artikel.dbf", "artikel.dbt", "artikel.MDX", "logo.gif"})
            writeBytes(templ + QLatin1String(f), "Vorlage");
        // Unlike the other templates, this one has to be a real workbook: the project's copy is
        // opened with XlsReader later. Opening and closing the writer without a cell gives an
        // empty one.
        XlsWriter w;
        w.open(templ + u"qwertzu.dat"_qs);
        w.close();
    }
    QTemporaryDir dir;
    QString base;
    MemoryArticleTable table;
};

// ImageMagick decodes every pixel, so a broken code stream fails here.
TEST_F(DemoProjectTest, PicturesAreGifsEveryDecoderReads)
{
    const QString path = dir.path() + u"/bild.gif"_qs;
    // The expected line count follows from the size: 251 by 3 gives 753 pixels and 754 lines, and
    // the last line starts with "250,2:" because ImageMagick counts from zero.
    for (const auto &[w, h] : {std::pair{160, 120}, std::pair{1, 1}, std::pair{251, 3}}) {
        writeBytes(path, demoPicture(w, h, 120));
        QByteArray out;
        ASSERT_EQ(test::run(u"convert"_qs, {path, u"txt:-"_qs}, &out), 0) << out.toStdString();
        const QList<QByteArray> lines = out.trimmed().split('\n');
        EXPECT_EQ(lines.size(), w * h + 1); // a header line, then one line per pixel
        EXPECT_TRUE(lines.last().startsWith(QByteArray::number(w - 1) + ',' + QByteArray::number(h - 1) + ':'))
            << lines.last().toStdString();
        EXPECT_FALSE(out.contains("warning")) << out.toStdString();
    }
}

TEST_F(DemoProjectTest, MakesAFilledProjectTheLoadReads)
{
    const QString file = makeDemoProject(base, table);
    EXPECT_EQ(file, base + u"/demo.ifs"_qs);
    // makeDemoProject has to hand the table back closed, also when it comes from the caller.
    EXPECT_FALSE(table.isOpen());

    const ProjectPaths startup = ProjectPaths::fromInstallFolder(base);
    const LoadedProject lp = loadProjectHeadless(startup, file);
    ProjectSettings expected = demoSettings();
    expected.username.clear(); // not read without a store
    EXPECT_EQ(dump(lp.settings), dump(expected));

    XlsReader r;
    r.open(lp.paths.dataFolder + u"qwertzu.dat"_qs);
    QString b2, c3;
    // Sheet, column and row count from zero, so (0, 1, 1) is B2 with the user name and (0, 2, 2)
    // is C3, the password cell, which must not exist.
    EXPECT_TRUE(r.readCell(0, 1, 1, b2));
    EXPECT_FALSE(r.readCell(0, 2, 2, c3));
    r.close();
    EXPECT_EQ(b2, demoSettings().username);

    QSet<QString> groups;
    int pictures = 0;
    const auto &records = table.records();
    EXPECT_GE(records.size(), 20u);
    // Record numbers start at 1, hence the loop up to and including size().
    for (int n = 1; n <= int(records.size()); ++n) {
        groups.insert(table.storedText(n, field::GRUPPE));
        EXPECT_FALSE(table.storedText(n, field::NAME).isEmpty());
        EXPECT_FALSE(table.storedText(n, field::PREIS).isEmpty());
        const QString bild = table.storedText(n, field::BILD);
        if (!bild.isEmpty()) {
            ++pictures;
            // BILD holds a file name relative to the data folder, and dataFolder already ends in
            // "/".
            EXPECT_TRUE(QFile::exists(lp.paths.dataFolder + bild)) << bild.toStdString();
        }
    }
    // Comparing whole sets fails on a missing group as well as on a fifth one.
    EXPECT_EQ(groups, (QSet<QString>{u"Fahrräder"_qs, u"Zubehör"_qs, u"Bekleidung"_qs, u"Ersatzteile"_qs}));
    EXPECT_GE(pictures, 3);

    EXPECT_THROW(makeDemoProject(base, table), Error); // "demo" exists now
}

// With the installation's own template folder and the dBase table, as the
// demo installation makes it.
TEST(DemoProjectOnTheTemplates, TheTableHoldsTheArticles)
{
    QTemporaryDir dir;
    const QString base = dir.path() + u"/venalto"_qs;
    ASSERT_TRUE(QDir().mkpath(base + u"/data"_qs));
    const QDir templates(test::sourceDir() + u"/templates"_qs);
    for (const QString &f : templates.entryList(QDir::Files))
        ASSERT_TRUE(QFile::copy(templates.filePath(f), base + u"/data/"_qs + f)) << f.toStdString();

    const auto table = makeDbfArticleTable();
    makeDemoProject(base, *table);
    // No folder is given here: the table must still point at the demo project's data folder after
    // makeDemoProject.
    table->open();
    EXPECT_GE(table->recordCount(), 20);
    // With this index the walk meets the groups in sorted order, and the list keeps the order of
    // first appearance, so the comparison below also checks the sorting.
    table->setIndex(field::GRUPPE);
    table->first();
    QStringList groups;
    for (; !table->atEnd(); table->next())
        if (!groups.contains(table->fieldText(field::GRUPPE)))
            groups << table->fieldText(field::GRUPPE);
    EXPECT_EQ(groups, QStringList({u"Bekleidung"_qs, u"Ersatzteile"_qs, u"Fahrräder"_qs, u"Zubehör"_qs}));
    // Under the group index first() would land in "Bekleidung"; the bicycle expected here comes
    // first without it.
    table->setIndex(QString());
    table->first();
    EXPECT_EQ(table->fieldText(field::NAME), u"Trekkingrad Schwarzwald"_qs);
    EXPECT_EQ(table->fieldText(field::NOTES),
              u"Robustes Trekkingrad für Alltag und Urlaub.\r\n27 Gänge, Nabendynamo, Gepäckträger."_qs);
    table->close();
}

} // namespace
