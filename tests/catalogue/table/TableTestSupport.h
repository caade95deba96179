#pragma once
// A fresh copy of the template article table in a temporary folder.
#include <QString>
#include <QTemporaryDir>

namespace venalto::test {

// Copies templates/artikel.{dbf,dbt,MDX} into dir.
void copyTemplateTable(const QString &dir);

} // namespace venalto::test
