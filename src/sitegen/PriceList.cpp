#include "sitegen/PriceList.h"

#include "platform/xls/XlsWriter.h"
#include "sitegen/Catalogue.h"

namespace venalto {

QString preislisteDatum(const QDate &date, const QLocale &locale)
{
    // Qt's short formats carry a two-digit year ("24.12.99"); the trader's
    // desktop shows the German short date as 24.12.1999.
    QString format = locale.dateFormat(QLocale::ShortFormat);
    if (!format.contains(QLatin1String("yyyy")))
        format.replace(QLatin1String("yy"), QLatin1String("yyyy"));
    return locale.toString(date, format);
}

void preislisteSchreiben(SiteContext &ctx)
{
    ArticleTable &t = ctx.table;
    t.first();
    XlsWriter xls;
    xls.open(ctx.pagePath(QStringLiteral("preise.xls")));
    try {
        xls.writeCell(0, 0, QStringLiteral(" "));
        xls.writeCell(1, 0, QStringLiteral(" "));
        xls.writeCell(0, 1, QStringLiteral("%1: Preisliste vom: %2")
                                .arg(trimmed32(ctx.settings.name),
                                     preislisteDatum(QDate::currentDate(), ctx.locale)));
        xls.writeCell(0, 3, QStringLiteral("GRUPPE"));
        xls.writeCell(1, 3, QStringLiteral("ARTIKEL"));
        xls.writeCell(2, 3, QStringLiteral("NUMMER"));
        xls.writeCell(3, 3, QStringLiteral("PREIS in DEM"));
        int row = 5;
        for (t.first(); !t.atEnd(); t.next(), ++row) {
            xls.writeCell(0, row, t.fieldText(field::GRUPPE));
            xls.writeCell(1, row, t.fieldText(field::NAME));
            xls.writeCell(2, row, t.fieldText(field::NUMMER));
            const double preis = preisLesen(preisText(t.fieldText(field::PREIS)), ctx.locale);
            xls.writeCell(3, row, trimmed32(preisFormatieren(preis)));
        }
    } catch (...) {
        // The cells written so far stay; the next run can open the writer.
        try {
            xls.close();
        } catch (...) {
        }
        throw;
    }
    xls.close();
    if (ctx.rememberedRecord > 0)
        t.goToRecordNumber(ctx.rememberedRecord);
}

} // namespace venalto
