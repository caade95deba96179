// OpenDocument spreadsheets, packed (content.xml of the ZIP) or flat: the
// first table. Repeated rows and cells are counted, not unfolded, while they
// are empty; repeated cells with a value are handed on as often as they
// stand, within the bounds.
#include "platform/Error.h"
#include "platform/sheet/Readers.h"
#include "platform/sheet/SheetXml.h"
#include "platform/sheet/ZipArchive.h"

#include <algorithm>
#include <cmath>

namespace venalto::sheet {

namespace {

using Token = QXmlStreamReader::TokenType;

// "PT14H30M05S" (ISO 8601 duration) -> "14:30:05", or "14:30" without seconds.
QString durationText(const QString &value)
{
    // Digits gather in number until a letter settles them. For PT14H30M05S, P clears it, T sets
    // inTime, then H, M and S store 14, 30 and 5. An M before the T means months, so without
    // inTime it would be taken for minutes.
    int h = 0, m = 0;
    double s = 0;
    QString number;
    bool inTime = false;
    for (const QChar c : value) {
        if (c == u'T') {
            inTime = true;
        } else if (c.isDigit() || c == u'.' || c == u',') {
            number += c == u',' ? u'.' : c;
        } else if (inTime && (c == u'H' || c == u'M' || c == u'S')) {
            if (c == u'H')
                h = number.toInt();
            else if (c == u'M')
                m = number.toInt();
            else
                s = number.toDouble();
            number.clear();
        } else {
            number.clear();
        }
    }
    // Rounded as a whole, so that 59.6 seconds carry into the minute.
    constexpr long kMinute = 60, kHour = 3600;
    // PT14H30M59.6S gives 50400 + 1800 + 60 = 52260 seconds, split again into 14, 31 and 0, hence
    // "14:31". Hours are not wrapped at 24: PT30H becomes "30:00".
    const long total = long(h) * kHour + long(m) * kMinute + std::lround(s);
    const long hours = total / kHour, minutes = total % kHour / kMinute, secs = total % kMinute;
    const QString hm = QStringLiteral("%1:%2").arg(hours, 2, 10, QChar(u'0')).arg(minutes, 2, 10, QChar(u'0'));
    return secs ? hm + QStringLiteral(":%1").arg(secs, 2, 10, QChar(u'0')) : hm;
}

// Turns the XML tokens into rows for the sink. Attributes and text collect in the current cell,
// endCell() moves the result into m_cells, and endRow() hands the row on. State is reset at the
// start tags of rows and cells, so the tokens must come in document order.
class ContentParser {
public:
    explicit ContentParser(const RowSink &sink) : m_sink(sink) {}

    // False means that nothing more is wanted: the first table has closed or the sink declined a
    // row.
    bool token(QXmlStreamReader &x)
    {
        switch (x.tokenType()) {
        case Token::StartElement: return startElement(x);
        case Token::EndElement: return endElement(x);
        case Token::Characters:
            // Only text inside a paragraph counts, which drops the white space between elements
            // and the text of notes.
            if (m_paragraph > 0 && m_annotation == 0)
                appendCellText(m_text, x.text());
            break;
        default: break;
        }
        return true;
    }
    bool sawTable() const { return m_sawTable; }

private:
    bool startElement(const QXmlStreamReader &x)
    {
        const QStringView name = x.name();
        if (name == u"table" && x.namespaceUri().endsWith(u":table:1.0")) {
            // Only the first table; one nested in a cell belongs to that cell.
            if (m_done)
                return false;
            ++m_tableDepth;
            m_sawTable = true;
            return true;
        }
        // Rows and cells of a nested table (depth 2 and more) are passed over; otherwise they
        // would reset m_col and m_cells of the outer row still being gathered.
        if (m_tableDepth != 1)
            return true;
        if (name == u"table-row") {
            m_rowRepeat = repeat(x, QLatin1StringView("number-rows-repeated"));
            m_col = 0;
            m_cells.clear();
        } else if (name == u"table-cell" || name == u"covered-table-cell") {
            startCell(x);
        } else if (name == u"annotation") {
            ++m_annotation;
        } else if (m_inCell && m_annotation == 0) {
            if (name == u"p" || name == u"h") {
                // The line break goes between paragraphs, not before the first: "a" and "b" in two
                // paragraphs give "a\nb". m_paragraphs counts those begun in this cell,
                // m_paragraph those still open.
                if (m_paragraph == 0 && m_paragraphs++ > 0)
                    appendCellText(m_text, u"\n");
                ++m_paragraph;
            } else if (name == u"s") {
                // A count that yields no number reads as 0 and is raised to 1. The upper bound is
                // just enough for appendCellText() to throw, without first building a huge string.
                const qsizetype n = std::clamp<qsizetype>(attribute(x, QLatin1StringView("c")).toLongLong(), 1,
                                                          kMaxCellChars + 1);
                appendCellText(m_text, QString(n, u' '));
            } else if (name == u"tab") {
                appendCellText(m_text, u"\t");
            } else if (name == u"line-break") {
                appendCellText(m_text, u"\n");
            }
        }
        return true;
    }

    // A missing, malformed, zero or negative count is taken as 1. The cap is applied in 64 bits,
    // before the cast to int.
    static int repeat(const QXmlStreamReader &x, QLatin1StringView name)
    {
        bool ok = false;
        const qint64 n = attribute(x, name).toLongLong(&ok);
        // One beyond the bound, so that a run past it is seen.
        return ok && n > 1 ? int(std::min<qint64>(n, qint64(kMaxRows) + 1)) : 1;
    }

    // Everything kept per cell is cleared here, so that a cell without a type or value does not
    // inherit those of the cell before.
    void startCell(const QXmlStreamReader &x)
    {
        m_inCell = true;
        m_paragraphs = 0;
        m_text.clear();
        m_cellRepeat = repeat(x, QLatin1StringView("number-columns-repeated"));
        m_valueType.clear();
        m_value.clear();
        for (const QXmlStreamAttribute &a : x.attributes()) {
            const QStringView n = a.name();
            // The namespace matters: LibreOffice also writes a value-type of its own extension
            // namespace on the same cell.
            if (n == u"value-type" && a.namespaceUri().endsWith(u":office:1.0"))
                m_valueType = a.value().toString();
            else if (n == u"value" || n == u"date-value" || n == u"time-value" || n == u"boolean-value")
                m_value = a.value().toString();
        }
    }

    // The stored value goes before the displayed text: a percentage shown as 12.5% comes out as
    // the number 0.125. The text serves for strings, for untyped cells and where the number cannot
    // be read.
    QString cellText() const
    {
        if (m_valueType == u"float" || m_valueType == u"percentage" || m_valueType == u"currency") {
            bool ok = false;
            const double v = m_value.toDouble(&ok);
            return ok ? numberText(v) : m_text;
        }
        if (m_valueType == u"date")
            return isoDateText(m_value);
        if (m_valueType == u"time")
            return durationText(m_value);
        if (m_valueType == u"boolean")
            return boolText(m_value == u"true"_qs || m_value == u"1"_qs);
        return m_text;
    }

    bool endElement(const QXmlStreamReader &x)
    {
        const QStringView name = x.name();
        if (name == u"table" && x.namespaceUri().endsWith(u":table:1.0")) {
            if (--m_tableDepth == 0)
                m_done = true;
            return m_tableDepth > 0;
        }
        if (m_tableDepth != 1)
            return true;
        if (name == u"annotation") {
            --m_annotation;
        } else if ((name == u"p" || name == u"h") && m_inCell && m_annotation == 0) {
            // Must mirror the condition that raised m_paragraph; if the two drift apart, later
            // text is lost or stray text gets in.
            --m_paragraph;
        } else if (name == u"table-cell" || name == u"covered-table-cell") {
            endCell();
        } else if (name == u"table-row") {
            return endRow();
        }
        return true;
    }

    void endCell()
    {
        m_inCell = false;
        const QString text = cellText();
        if (!text.isEmpty()) {
            if (m_col >= kMaxColumns)
                CellBudget::throwTooMany();
            // A repeated value is cut at the last column: starting three short of kMaxColumns, a
            // run of 10 gives 3 cells. Only a text that starts beyond the bound throws.
            const int n = std::min(m_cellRepeat, kMaxColumns - m_col);
            m_budget.take(n);
            for (int i = 0; i < n; ++i)
                m_cells.push_back({m_col + i, text});
        }
        // Blank runs only move on; 10^6 repeated empty columns cost nothing.
        m_col = int(std::min<qint64>(qint64(m_col) + m_cellRepeat, qint64(kMaxColumns) + 1));
    }

    bool endRow()
    {
        // Empty rows advance the row number without reaching the sink. The cap lets a long blank
        // run at the end of a sheet pass, while a filled row after it fails the check below.
        if (m_cells.empty()) {
            m_row = int(std::min<qint64>(qint64(m_row) + m_rowRepeat, kMaxRows));
            return true;
        }
        if (qint64(m_row) + m_rowRepeat > kMaxRows)
            CellBudget::throwTooMany();
        for (int i = 0; i < m_rowRepeat; ++i) {
            // endCell() has already charged the first copy, so a row of 3 cells repeated 4 times
            // takes 3 + 3 × 3 = 12 from the budget.
            if (i > 0)
                m_budget.take(qint64(m_cells.size()));
            if (!m_sink(m_row++, m_cells))
                return false;
        }
        return true;
    }

    // Held by reference: the sink must outlive the parser, as it does in both callers below.
    const RowSink &m_sink;
    CellBudget m_budget;
    std::vector<Cell> m_cells;
    int m_tableDepth = 0, m_annotation = 0, m_paragraph = 0, m_paragraphs = 0;
    int m_row = 0, m_col = 0, m_rowRepeat = 1, m_cellRepeat = 1;
    bool m_inCell = false, m_done = false, m_sawTable = false;
    QString m_text, m_valueType, m_value;
};

} // namespace

void readOds(const ZipArchive &zip, const RowSink &sink)
{
    if (!zip.contains(u"content.xml"_qs))
        throw Error(u"File is not a Excel Workbook"_qs);
    ContentParser parser(sink);
    parseXml(zip, u"content.xml"_qs, [&](QXmlStreamReader &x) { return parser.token(x); });
    // Well-formed XML without a table is an error, whereas an empty table simply yields no rows.
    if (!parser.sawTable())
        throw Error(u"File is not a Excel Workbook"_qs);
}

void readFlatOds(const QByteArray &file, const RowSink &sink)
{
    ContentParser parser(sink);
    parseXml(file, [&](QXmlStreamReader &x) { return parser.token(x); });
    if (!parser.sawTable())
        throw Error(u"File is not a Excel Workbook"_qs);
}

} // namespace venalto::sheet
