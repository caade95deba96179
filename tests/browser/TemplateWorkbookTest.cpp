// The credentials workbook template "qwertzu.dat" that "Neu" copies into a
// new project: a real Excel workbook without cells, written by our own
// writer. Run with VENALTO_REGENERATE_TEMPLATES=1 to write it anew.
#include "platform/xls/XlsReader.h"
#include "platform/xls/XlsWriter.h"
#include "TestSupport.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace venalto;

namespace {

QByteArray freshTemplate(const QString &path)
{
    XlsWriter writer;
    writer.open(path);
    writer.close();
    return test::readBytes(path);
}

TEST(TemplateWorkbook, IsAnEmptyWorkbookAsOurWriterWritesIt)
{
    const QString committed = test::sourceDir() + "/templates/qwertzu.dat";
    QTemporaryDir tmp;
    const QByteArray fresh = freshTemplate(tmp.path() + "/qwertzu.dat");
    if (qEnvironmentVariableIntValue("VENALTO_REGENERATE_TEMPLATES") == 1)
        test::writeBytes(committed, fresh);
    ASSERT_TRUE(QFile::exists(committed));
    EXPECT_EQ(test::readBytes(committed), fresh)
        << "templates/qwertzu.dat differs from the writer's output; regenerate it";

    XlsReader reader;
    reader.open(committed);
    EXPECT_EQ(reader.sheetCount(), 1);
    QString value = "unchanged";
    EXPECT_FALSE(reader.readCell(0, 1, 1, value)); // no user name
    EXPECT_FALSE(reader.readCell(0, 2, 2, value)); // no password
    EXPECT_EQ(value, "unchanged");
    reader.close();
}

} // namespace
