/*
 * Copies the three files of the template article table byte for byte from the source tree into a
 * folder the caller names.
 */
#include "TableTestSupport.h"

#include "TestSupport.h"

#include <QDir>

namespace venalto::test {

void copyTemplateTable(const QString &dir)
{
    const QDir templates(sourceDir() + QStringLiteral("/templates"));
    for (const char *name : {"artikel.dbf", "artikel.dbt", "artikel.MDX"})
        writeBytes(QDir(dir).filePath(QLatin1String(name)), readBytes(templates.filePath(QLatin1String(name))));
}

} // namespace venalto::test
