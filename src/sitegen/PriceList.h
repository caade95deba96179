#pragma once
// "preise.xls": one row per article (group, name, number, price) under a
// title with the trader's name and the date. An Excel 4.0 worksheet while
// every row fits in one; beyond, an Excel 97 workbook of as many sheets as
// needed, each with the heading rows.
#include "sitegen/SiteContext.h"

#include <QDate>
#include <QStringList>
#include <functional>
#include <optional>

namespace venalto {

struct PriceListLimits {
    // 16,384 rows of Excel 4.0 less the five heading rows.
    int excel4Articles = 16379;
    // 65,536 rows of an Excel 97 sheet less the five heading rows.
    int sheetArticles = 65531;
};

// Walks the table in the order the catalogue left, writes the workbook and
// makes the record current again that was current before the catalogue
// steps (ctx.rememberedRecord).
void preislisteSchreiben(SiteContext &ctx, const PriceListLimits &limits = {});

// The title's date: the locale's short date, with the year in four digits.
QString priceListDate(const QDate &date, const QLocale &locale);

// What the price list will refuse, found before a run writes anything: a
// cell text longer than the sheet the table's size calls for holds.
class PriceListCheck {
public:
    explicit PriceListCheck(const SiteContext &ctx, const PriceListLimits &limits = {});
    // One article of the walk; preis is the price text as the list shows
    // it, empty when it cannot be read (reported elsewhere); who names the
    // article in a message, asked only for an offender.
    void addArticle(const std::function<QString()> &who, const QString &gruppe, const QString &name,
                    const QString &nummer, const QString &preis);
    // After the walk: one line per offending article text.
    QStringList articleError() const;
    std::optional<QString> titleError() const;

private:
    const SiteContext &m_ctx;
    PriceListLimits m_limits;
    int m_articles = 0;
    QStringList m_excel4, m_excel97; // too long for the one, for the other
};

} // namespace venalto
