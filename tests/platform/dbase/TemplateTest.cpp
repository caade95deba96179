// The committed template table is exactly what the tool writes.
#include "TestSupport.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST(TemplateTable, ToolReproducesTheCommittedFiles)
{
    const QString tool = QString::fromLocal8Bit(qgetenv("VENALTO_MAKETABLE"));
    // An unset or empty variable ends the test here, before anything is started.
    ASSERT_FALSE(tool.isEmpty());
    // Each run gets a fresh directory and is compared with the committed bytes, so output that
    // changes from one run to the next is noticed as well.
    for (int run = 0; run < 2; ++run) {
        QTemporaryDir dir;
        QByteArray out;
        ASSERT_EQ(venalto::test::run(tool, {dir.path()}, &out), 0) << out.toStdString();
        for (const char *name : {"artikel.dbf", "artikel.dbt", "artikel.MDX"}) {
            const QByteArray made = venalto::test::readBytes(QDir(dir.path()).filePath(name));
            const QByteArray committed =
                venalto::test::readBytes(venalto::test::sourceDir() + "/templates/" + QLatin1String(name));
            EXPECT_EQ(made, committed) << name << " differs from templates/" << name;
        }
    }
}

} // namespace
