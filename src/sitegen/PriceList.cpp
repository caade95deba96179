/*
 * Writes the price list preise.xls from the article table and can tell beforehand which texts
 * would not fit in it. preislisteSchreiben picks one of two writers by the number of records; both
 * go through the same templates for heading and article rows, so the two formats carry the same
 * content. When the context has a record and a table digest, a list that keptPage accepts is not
 * written again. PriceListCheck is fed article by article and asked for its errors afterwards; it
 * shares the title function and the limits' meaning with the writing.
 */
#include "sitegen/PriceList.h"

#include "platform/Codec.h"
#include "platform/xls/WorkbookWriter.h"
#include "platform/xls/XlsWriter.h"
#include "sitegen/PageFile.h"
#include "sitegen/PageInputs.h"
#include "sitegen/Prices.h"
#include "sitegen/RunRecord.h"

namespace venalto {

namespace {

constexpr int Excel4Bytes = 255;

// Name and date go into one arg call, so a "%2" inside the trader's name is not replaced by the
// date. The date is today's and the title is part of the digest below, so a change of day changes
// the inputs of an otherwise unchanged list.
QString titel(const SiteContext &ctx)
{
    return QStringLiteral("%1: Preisliste vom: %2")
        .arg(trimmed32(ctx.settings.name), priceListDate(QDate::currentDate(), ctx.locale));
}

// The rows of the list on either kind of file: the heading rows on every
// sheet, then the articles from row 5.
template <typename Writer> void headerRows(Writer &xls, const QString &title, const SiteRules &r)
{
    xls.writeCell(0, 0, QStringLiteral(" "));
    xls.writeCell(1, 0, QStringLiteral(" "));
    xls.writeCell(0, 1, title);
    // The mode's notes stand in the row that is empty otherwise.
    if (r.heute)
        xls.writeCell(0, 2, allPricesSentence(r, false));
    xls.writeCell(0, 3, QStringLiteral("GRUPPE"));
    xls.writeCell(1, 3, QStringLiteral("ARTIKEL"));
    xls.writeCell(2, 3, QStringLiteral("NUMMER"));
    xls.writeCell(3, 3, r.heute ? QStringLiteral("PREIS in ") + r.currency : QStringLiteral("PREIS in DEM"));
}

// Writes the table's current record; moving the table is the caller's part. An empty PREIS counts
// as 0,00, an unreadable one throws out of readPrice. Without heute, "120,99" comes back from
// formatPrice padded to ten characters, and the blanks are trimmed off again.
template <typename Writer> void articleRow(Writer &xls, SiteContext &ctx, int row)
{
    ArticleTable &t = ctx.table;
    xls.writeCell(0, row, t.fieldText(field::GRUPPE));
    xls.writeCell(1, row, t.fieldText(field::NAME));
    xls.writeCell(2, row, t.fieldText(field::NUMMER));
    const double preis = readPrice(preisText(t.fieldText(field::PREIS)), ctx.locale);
    const SiteRules &r = ctx.rules();
    xls.writeCell(3, row, r.heute ? priceDisplay(preis, r) : trimmed32(formatPrice(preis)));
}

QString sheetName(int sheet, bool several)
{
    return several ? QStringLiteral("Preisliste %1").arg(sheet) : QStringLiteral("Preisliste");
}

} // namespace

QString priceListDate(const QDate &date, const QLocale &locale)
{
    // Qt's short formats carry a two-digit year ("24.12.99"); the trader's
    // desktop shows the German short date as 24.12.1999.
    QString format = locale.dateFormat(QLocale::ShortFormat);
    // "dd.MM.yy" becomes "dd.MM.yyyy". Without the test a format that already has four letters
    // would get eight, since each "yy" in it is replaced.
    if (!format.contains(QLatin1String("yyyy")))
        format.replace(QLatin1String("yy"), QLatin1String("yyyy"));
    return locale.toString(date, format);
}

void preislisteSchreiben(SiteContext &ctx, const PriceListLimits &limits)
{
    ArticleTable &t = ctx.table;
    t.first();
    const QString title = titel(ctx);
    const int articleCount = t.recordCount();
    const QString name = QStringLiteral("preise.xls");
    QByteArray inputs;
    // The limits belong to the digest because they decide the file format and where sheets break.
    // Without a record or a table digest inputs stays empty, and the list is then written without
    // asking keptPage or noting anything.
    if (ctx.record && !ctx.tableInputs.isEmpty())
        inputs = PageInputs()
                     .add(ctx.tableInputs)
                     .add(title)
                     .add(qint64(articleCount))
                     .add(qint64(limits.excel4Articles))
                     .add(qint64(limits.sheetArticles))
                     .digest();
    if (!inputs.isEmpty() && keptPage(ctx, name, inputs)) {
        // The table was already moved by first() above, so this early way out has to put the
        // record back too.
        if (ctx.rememberedRecord > 0)
            t.goToRecordNumber(ctx.rememberedRecord);
        return;
    }
    QByteArray bytes;
    // An error on the way leaves through the writer's destructor, which
    // closes it, so the next run can open the file again.
    if (articleCount <= limits.excel4Articles) {
        XlsWriter xls;
        xls.open(ctx.pagePath(name));
        headerRows(xls, title, ctx.rules());
        int row = 5;
        for (t.first(); !t.atEnd(); t.next(), ++row)
            articleRow(xls, ctx, row);
        bytes = xls.close();
    } else {
        // A limit of 0 would be met only once by the counter below, and all articles would land on
        // one sheet; hence at least 1.
        const int perSheet = std::max(1, limits.sheetArticles);
        const bool several = articleCount > perSheet;
        WorkbookWriter xls;
        xls.open(ctx.pagePath(name));
        // Starting at a full sheet makes the first article open sheet 1. With 65,531 per sheet,
        // article 65,532 finds onSheet at the limit again, opens sheet 2 and stands in its row 5.
        int sheet = 0, onSheet = perSheet;
        for (t.first(); !t.atEnd(); t.next(), ++onSheet) {
            if (onSheet == perSheet) {
                ++sheet;
                xls.addSheet(sheetName(sheet, several || sheet > 1));
                headerRows(xls, title, ctx.rules());
                onSheet = 0;
            }
            articleRow(xls, ctx, 5 + onSheet);
        }
        bytes = xls.close();
    }
    // An exception from either writer skips this, so a list that was not finished is not noted
    // under these inputs.
    if (!inputs.isEmpty())
        ctx.record->note(name, bytes, inputs);
    if (ctx.rememberedRecord > 0)
        t.goToRecordNumber(ctx.rememberedRecord);
}

// Holds a reference to the context but a copy of the limits, so the context must outlive the
// check.
PriceListCheck::PriceListCheck(const SiteContext &ctx, const PriceListLimits &limits) : m_ctx(ctx), m_limits(limits)
{}

void PriceListCheck::addArticle(const std::function<QString()> &who, const QString &gruppe, const QString &name,
                                const QString &nummer, const QString &preis)
{
    // Which format applies is known only when all articles are counted, so each text is measured
    // against both limits and the messages are kept apart. The conversion to cp1252 is made only
    // for texts of more than 255 UTF-16 units; the byte count then decides.
    ++m_articles;
    const std::pair<const char *, const QString *> texts[] = {
        {"Gruppe", &gruppe}, {"Name", &name}, {"Nummer", &nummer}, {"Preis", &preis}};
    for (const auto &[what, text] : texts) {
        if (text->size() > Excel4Bytes && codec::toCp1252(*text).size() > Excel4Bytes)
            m_excel4 << QStringLiteral("%1: %2 hat mehr als %3 Zeichen, zu lang für die Preisliste")
                            .arg(who(), QLatin1String(what))
                            .arg(Excel4Bytes);
        if (text->size() > WorkbookWriter::MaxTextLength)
            m_excel97 << QStringLiteral("%1: %2 hat mehr als %3 Zeichen, zu lang für die Preisliste")
                             .arg(who(), QLatin1String(what))
                             .arg(WorkbookWriter::MaxTextLength);
    }
}

QStringList PriceListCheck::articleError() const
{
    // The same comparison as in preislisteSchreiben: with the default limits 16,379 articles are
    // judged as Excel 4.0, 16,380 as Excel 97.
    return m_articles <= m_limits.excel4Articles ? m_excel4 : m_excel97;
}

std::optional<QString> PriceListCheck::titleError() const
{
    const QString title = titel(m_ctx);
    // Depends on the articles counted so far, so this too is to be asked after the walk.
    const bool excel4 = m_articles <= m_limits.excel4Articles;
    if (excel4 ? codec::toCp1252(title).size() > Excel4Bytes : title.size() > WorkbookWriter::MaxTextLength)
        return QStringLiteral("Die Seiten wurden nicht erstellt: der Titel der Preisliste \"%1\" hat mehr als "
                              "%2 Zeichen. Bitte kürzen Sie den Firmennamen.")
            .arg(title)
            .arg(excel4 ? Excel4Bytes : WorkbookWriter::MaxTextLength);
    return std::nullopt;
}

} // namespace venalto
