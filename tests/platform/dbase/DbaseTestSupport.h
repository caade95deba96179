#pragma once
// Small tables for the engine's tests.
#include "platform/dbase/Table.h"
#include "platform/dbase/TableCreate.h"

#include <QString>

namespace venalto::test {

// GRUPPE C 60, NAME C 100, NOTES M, NUMMER C 10; tags GRUPPE and NAME;
// German driver. Written as "artikel" into dir.
dbase::NewTable smallArticleTable();
void createSmallTable(const QString &dir);

// Appends a record with these fields (OEM bytes as given; memo text too).
std::uint32_t appendArticle(dbase::Table &t, const QByteArray &gruppe, const QByteArray &name,
                            const QByteArray &notes = {});
QByteArray fieldOf(dbase::Table &t, std::uint32_t recno, const char *field);
// Record numbers of the live records in a tag's order (or natural for -1).
std::vector<std::uint32_t> walkOrder(dbase::Table &t, int order);

} // namespace venalto::test
