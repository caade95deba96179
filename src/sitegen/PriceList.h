#pragma once
// "preise.xls": one row per article (group, name, number, price) under a
// title with the trader's name and the date, as an Excel 4.0 worksheet.
#include "sitegen/SiteContext.h"

#include <QDate>

namespace venalto {

// Walks the table in the order the catalogue left, writes the workbook and
// makes the record current again that was current before the catalogue
// steps (ctx.rememberedRecord).
void preislisteSchreiben(SiteContext &ctx);

// The title's date: the locale's short date, with the year in four digits.
QString preislisteDatum(const QDate &date, const QLocale &locale);

} // namespace venalto
