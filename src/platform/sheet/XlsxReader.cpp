// Office Open XML workbooks: the package's relationships lead from the
// workbook to its first worksheet, its shared strings and its styles.
#include "platform/Error.h"
#include "platform/sheet/Readers.h"
#include "platform/sheet/SheetXml.h"
#include "platform/sheet/ZipArchive.h"

#include <QHash>
#include <algorithm>
#include <vector>

namespace venalto::sheet {

namespace {

using Token = QXmlStreamReader::TokenType;

constexpr qint64 kMaxPartBytes = qint64(64) << 20; // workbook, relationships, styles

struct Relation {
    QString type, target;
};

// "xl/workbook.xml" -> "xl/_rels/workbook.xml.rels"
QString relsOf(const QString &part)
{
    // The package itself goes by the empty part name: lastIndexOf gives -1, both pieces are empty
    // and the result is _rels/.rels.
    const qsizetype slash = part.lastIndexOf(u'/');
    return part.left(slash + 1) + u"_rels/"_qs + part.mid(slash + 1) + u".rels"_qs;
}

// A target relative to the folder of part, or absolute in the package.
QString resolve(const QString &part, const QString &target)
{
    // For part xl/workbook.xml, the target worksheets/sheet1.xml becomes xl/worksheets/sheet1.xml,
    // ../docProps/app.xml becomes docProps/app.xml, and /xl/styles.xml only loses its slash. A
    // ".." at the root is ignored, so a path cannot climb out of the package.
    QString path = target.startsWith(u'/') ? target.mid(1) : part.left(part.lastIndexOf(u'/') + 1) + target;
    QStringList out;
    for (const QString &piece : path.split(u'/')) {
        if (piece == u".."_qs) {
            if (!out.isEmpty())
                out.removeLast();
        } else if (!piece.isEmpty() && piece != u"."_qs) {
            out << piece;
        }
    }
    return out.join(u'/');
}

QHash<QString, Relation> readRelations(const ZipArchive &zip, const QString &part)
{
    QHash<QString, Relation> rels;
    const QString name = relsOf(part);
    // No relationships are no error here: for the package, findWorkbook then tries the usual
    // workbook path.
    if (!zip.contains(name))
        return rels;
    parseXml(zip.readAll(name, kMaxPartBytes), [&](QXmlStreamReader &x) {
        if (x.isStartElement() && x.name() == u"Relationship")
            rels.insert(
                attribute(x, QLatin1StringView("Id")),
                {attribute(x, QLatin1StringView("Type")), resolve(part, attribute(x, QLatin1StringView("Target")))});
        return true;
    });
    return rels;
}

// The part a relationship of this kind leads to ("/officeDocument",
// "/worksheet", ...), in the transitional and the Strict namespace alike.
QString targetOfType(const QHash<QString, Relation> &rels, const QString &kind)
{
    // The leading slash of kind makes it match the whole last step of the type URI. Without a
    // match the result is empty, which readStyles and readSharedStrings take as a missing part.
    for (const Relation &r : rels)
        if (r.type.endsWith(kind))
            return r.target;
    return {};
}

// Which number formats show a date or a time.
DateStyle styleOfCode(const QString &code)
{
    // Sections after the first semicolon, for negative numbers, zero and text, are not looked at.
    QString section = code.section(u';', 0, 0);
    if (section.contains(u"general"_qs, Qt::CaseInsensitive))
        return DateStyle::None;
    bool date = false, time = false, seconds = false, month = false;
    bool quoted = false, bracket = false;
    // Letters only set flags here and are weighed after the loop, because an m can come before the
    // s that makes it minutes. dd.mm.yyyy hh:mm sets date, month and time and gives DateTime;
    // mm:ss sets month, time and seconds and gives TimeSeconds; mmm alone sets month and gives
    // Date.
    for (qsizetype i = 0; i < section.size(); ++i) {
        const QChar c = section[i].toLower();
        if (quoted) {
            quoted = c != u'"';
            continue;
        }
        if (c == u'"') {
            quoted = true;
        } else if (c == u'\\' || c == u'_' || c == u'*') {
            ++i; // the next character is shown as it stands
        } else if (bracket) {
            // [h], [mm], [ss]: elapsed time; [Red], [$€-407]: no date
            if (c == u']')
                bracket = false;
            else if (c == u'h' || c == u's')
                time = true;
        } else if (c == u'[') {
            bracket = true;
        } else if (c == u'y' || c == u'd') { // not "e": "0.00E+00" is no era
            date = true;
        } else if (c == u'h') {
            time = true;
        } else if (c == u's') {
            time = seconds = true;
        } else if (c == u'm') {
            month = true;
        }
    }
    // "m" is a month unless it stands among hours and seconds.
    if (month && !time)
        date = true;
    if (date && time)
        return seconds ? DateStyle::DateTimeSeconds : DateStyle::DateTime;
    if (time)
        return seconds ? DateStyle::TimeSeconds : DateStyle::Time;
    return date ? DateStyle::Date : DateStyle::None;
}

// These ids have a fixed meaning in the file format, and a workbook may use them without a numFmt
// entry. An id not listed counts as a plain number.
DateStyle builtInStyle(int id)
{
    constexpr int kDateFirst = 14, kDateLast = 17, kTime = 18, kTimeSec = 19, kTime24 = 20, kTime24Sec = 21,
                  kDateTime = 22, kCjkFirst = 27, kCjkLast = 36, kMinSec = 45, kElapsed = 46, kMinSecTenth = 47,
                  kCjk2First = 50, kCjk2Last = 58;
    if ((id >= kDateFirst && id <= kDateLast) || (id >= kCjkFirst && id <= kCjkLast)
        || (id >= kCjk2First && id <= kCjk2Last))
        return DateStyle::Date;
    switch (id) {
    case kTime:
    case kTime24: return DateStyle::Time;
    case kTimeSec:
    case kTime24Sec:
    case kMinSec:
    case kElapsed:
    case kMinSecTenth: return DateStyle::TimeSeconds;
    case kDateTime: return DateStyle::DateTime;
    default: return DateStyle::None;
    }
}

// The date style of each cell format (the s attribute of a cell).
std::vector<DateStyle> readStyles(const ZipArchive &zip, const QString &part)
{
    std::vector<DateStyle> styles;
    if (part.isEmpty() || !zip.contains(part))
        return styles;
    // numFmts comes before cellXfs in the styles part, so the custom codes are known when the cell
    // formats that use them arrive.
    QHash<int, DateStyle> custom;
    // Only xf elements inside cellXfs count. cellStyleXfs holds xf elements as well, and taking
    // those too would shift the index that the s attribute of a cell refers to.
    bool inCellXfs = false;
    parseXml(zip.readAll(part, kMaxPartBytes), [&](QXmlStreamReader &x) {
        if (x.isStartElement()) {
            if (x.name() == u"numFmt")
                custom.insert(attribute(x, QLatin1StringView("numFmtId")).toInt(),
                              styleOfCode(attribute(x, QLatin1StringView("formatCode"))));
            else if (x.name() == u"cellXfs")
                inCellXfs = true;
            else if (inCellXfs && x.name() == u"xf") {
                const int id = attribute(x, QLatin1StringView("numFmtId")).toInt();
                styles.push_back(custom.contains(id) ? custom.value(id) : builtInStyle(id));
            }
        } else if (x.isEndElement() && x.name() == u"cellXfs") {
            inCellXfs = false;
        }
        return true;
    });
    return styles;
}

// Shared strings; the runs of rich text joined, phonetic hints left out.
std::vector<QString> readSharedStrings(const ZipArchive &zip, const QString &part)
{
    std::vector<QString> strings;
    if (part.isEmpty() || !zip.contains(part))
        return strings;
    QString current;
    qint64 total = 0;
    bool inText = false;
    // Phonetic runs hold t elements of their own, so inText alone cannot tell them from the cell's
    // text.
    int phonetic = 0;
    // Streamed from the archive instead of read whole like the styles, as this part can be far
    // larger; the two totals below bound it.
    parseXml(zip, part, [&](QXmlStreamReader &x) {
        switch (x.tokenType()) {
        case Token::StartElement:
            if (x.name() == u"si")
                current.clear();
            else if (x.name() == u"t")
                inText = true;
            else if (x.name() == u"rPh")
                ++phonetic;
            break;
        case Token::EndElement:
            if (x.name() == u"si") {
                total += current.size();
                if (total > kMaxStringChars)
                    throw Error(tooMuchTextMessage());
                // Empty strings are kept too, as cells refer to an entry by its position.
                strings.push_back(decodeOfficeEscapes(current));
                if (qint64(strings.size()) > kMaxCells)
                    CellBudget::throwTooMany();
            } else if (x.name() == u"t") {
                inText = false;
            } else if (x.name() == u"rPh") {
                --phonetic;
            }
            break;
        case Token::Characters:
            if (inText && phonetic == 0)
                appendCellText(current, x.text());
            break;
        default: break;
        }
        return true;
    });
    return strings;
}

// Paths of the parts in the package, already resolved. sharedStrings and styles may be empty when
// the workbook has none; sheet is set once findWorkbook returns.
struct Workbook {
    QString sheet, sharedStrings, styles;
    bool date1904 = false;
};

Workbook findWorkbook(const ZipArchive &zip)
{
    // The package's relationships name the workbook; the usual place for
    // writers that leave them out.
    QString book = targetOfType(readRelations(zip, QString()), u"/officeDocument"_qs);
    if (book.isEmpty())
        book = u"xl/workbook.xml"_qs;
    if (!zip.contains(book))
        throw Error(u"File is not a Excel Workbook"_qs);
    const QHash<QString, Relation> rels = readRelations(zip, book);
    Workbook w;
    w.sharedStrings = targetOfType(rels, u"/sharedStrings"_qs);
    w.styles = targetOfType(rels, u"/styles"_qs);
    parseXml(zip.readAll(book, kMaxPartBytes), [&](QXmlStreamReader &x) {
        if (!x.isStartElement())
            return true;
        if (x.name() == u"workbookPr") {
            const QString v = attribute(x, QLatin1StringView("date1904"));
            w.date1904 = v == u"1"_qs || v == u"true"_qs;
        } else if (x.name() == u"sheet") {
            // Chart sheets and macro sheets do not count, as in Excel 97 files.
            const Relation r = rels.value(namespacedAttribute(x, QLatin1StringView("id")));
            // An id without a relationship gives an empty type and is passed over. The first match
            // ends the parse, which still leaves date1904 read, because workbookPr stands before
            // the sheets in the schema.
            if (r.type.endsWith(u"/worksheet"_qs) && zip.contains(r.target)) {
                w.sheet = r.target;
                return false;
            }
        }
        return true;
    });
    if (w.sheet.isEmpty())
        throw Error(u"File is not a Excel Workbook"_qs);
    return w;
}

// "AB12" -> column 27; -1 when ref holds no column.
int columnOf(QStringView ref)
{
    // Read as base 26 with digits 1 to 26: for AB12, A gives 1, B gives 1 * 26 + 2 = 28, the digit
    // ends the loop and 28 - 1 is 27.
    int col = 0;
    qsizetype i = 0;
    constexpr int kLetters = 26;
    for (; i < ref.size() && ref[i].isLetter(); ++i) {
        const char16_t c = ref[i].toUpper().unicode();
        if (c < u'A' || c > u'Z')
            return -1;
        col = col * kLetters + int(c - u'A') + 1;
        // Stops before a long run of letters can overflow. kMaxColumns is one past the last valid
        // index, so endElement drops such a cell.
        if (col > kMaxColumns)
            return kMaxColumns;
    }
    return i == 0 ? -1 : col - 1;
}

// Turns the tokens of a worksheet into rows for the sink. A row start clears the cells, a cell
// collects its value until its end tag, cellText makes that a display text, and the end of the row
// hands over what is not empty. Rows and cells without a position follow the one before. book and
// sink are held by reference and have to outlive the parser.
class SheetParser {
public:
    SheetParser(const Workbook &book, std::vector<QString> strings, std::vector<DateStyle> styles, const RowSink &sink)
        : m_book(book), m_strings(std::move(strings)), m_styles(std::move(styles)), m_sink(sink)
    {}

    bool token(QXmlStreamReader &x)
    {
        switch (x.tokenType()) {
        case Token::StartElement: startElement(x); break;
        case Token::EndElement: return endElement(x);
        case Token::Characters:
            // Values come in v, inline strings in t; the text of other elements, such as a formula
            // in f, falls through and is ignored.
            if (m_inValue)
                appendCellText(m_value, x.text());
            else if (m_inText && m_phonetic == 0)
                appendCellText(m_inline, x.text());
            break;
        default: break;
        }
        return true;
    }

private:
    void startElement(const QXmlStreamReader &x)
    {
        const QStringView name = x.name();
        if (name == u"c") {
            startCell(x);
        } else if (name == u"v") {
            m_inValue = m_inCell;
        } else if (name == u"t") {
            m_inText = m_inCell;
        } else if (name == u"rPh") {
            ++m_phonetic;
        } else if (name == u"row") {
            const QString r = attribute(x, QLatin1StringView("r"));
            bool ok = false;
            const int n = r.toInt(&ok);
            // The file counts rows from 1, so an r of 5 gives 4. Without a usable r the row
            // follows the one before, and the start value -1 makes the first one 0.
            m_row = ok && n >= 1 ? n - 1 : m_row + 1;
            m_col = -1;
            m_cells.clear();
        }
    }

    void startCell(const QXmlStreamReader &x)
    {
        m_inCell = true;
        // Nothing of the previous cell may remain, since t and s are optional: no t means a
        // number, no s means cell format 0.
        m_type.clear();
        m_style = 0;
        m_value.clear();
        m_inline.clear();
        int col = -1;
        for (const QXmlStreamAttribute &a : x.attributes()) {
            if (a.name() == u"r")
                col = columnOf(a.value());
            else if (a.name() == u"t")
                m_type = a.value().toString();
            else if (a.name() == u"s")
                m_style = a.value().toInt();
        }
        m_col = col >= 0 ? col : m_col + 1;
    }

    bool endElement(const QXmlStreamReader &x)
    {
        const QStringView name = x.name();
        if (name == u"v") {
            m_inValue = false;
        } else if (name == u"t") {
            m_inText = false;
        } else if (name == u"rPh") {
            --m_phonetic;
        } else if (name == u"c") {
            m_inCell = false;
            QString text = cellText();
            // Cells past the last column are dropped, not refused. Empty ones are left out, so a
            // row of nothing else ends below without a call to the sink.
            if (!text.isEmpty() && m_col < kMaxColumns)
                m_cells.push_back({m_col, std::move(text)});
        } else if (name == u"row") {
            if (m_cells.empty())
                return true;
            if (m_row >= kMaxRows)
                CellBudget::throwTooMany();
            // Keeps the ascending order that RowSink promises. After row 5, m_lastRow is 4; a row
            // 3 then has m_row 2 and is refused. Rows without cells returned above and are not
            // checked.
            if (m_row <= m_lastRow)
                throw Error(
                    damagedMessage(QStringLiteral("Zeile %1 steht nach Zeile %2").arg(m_row + 1).arg(m_lastRow + 1)));
            m_lastRow = m_row;
            // Cells as the file gives them may come out of order or twice:
            // in column order, the last of a column counts.
            if (!std::is_sorted(m_cells.begin(), m_cells.end(),
                                [](const Cell &a, const Cell &b) { return a.col <= b.col; }))
                orderCells();
            m_budget.take(qint64(m_cells.size()));
            return m_sink(m_row, m_cells);
        }
        return true;
    }

    void orderCells()
    {
        // Stable, so cells of one column stay in file order and the loop below keeps the later
        // one: columns 2, 0, 2 become 0, 2, 2 and then 0 and the second 2.
        std::stable_sort(m_cells.begin(), m_cells.end(), [](const Cell &a, const Cell &b) { return a.col < b.col; });
        std::vector<Cell> cells;
        cells.reserve(m_cells.size());
        for (Cell &c : m_cells) {
            if (!cells.empty() && cells.back().col == c.col)
                cells.back() = std::move(c);
            else
                cells.push_back(std::move(c));
        }
        m_cells = std::move(cells);
    }

    QString cellText() const
    {
        if (m_type == u"s") {
            bool ok = false;
            const qulonglong i = m_value.trimmed().toULongLong(&ok);
            // An index that is no number or lies past the table gives an empty text, so the cell
            // is left out. The string was already decoded by readSharedStrings; doing it twice
            // would turn _x005F_x0041_ into A instead of _x0041_.
            return ok && i < m_strings.size() ? m_strings[i] : QString();
        }
        if (m_type == u"inlineStr")
            return decodeOfficeEscapes(m_inline);
        if (m_type == u"str" || m_type == u"e")
            return decodeOfficeEscapes(m_value);
        if (m_type == u"b")
            return m_value.isEmpty() ? QString() : boolText(m_value.trimmed() != u"0"_qs);
        if (m_type == u"d")
            return isoDateText(m_value);
        if (m_value.isEmpty())
            return {};
        bool ok = false;
        const double v = m_value.trimmed().toDouble(&ok);
        if (!ok)
            return m_value;
        // A style index the styles part does not have falls back to a plain number. The value
        // 45292 shows as 01.01.2024 with style Date and as 45292 with None.
        const DateStyle style = m_style >= 0 && size_t(m_style) < m_styles.size() ? m_styles[size_t(m_style)]
                                                                                  : DateStyle::None;
        return style == DateStyle::None ? numberText(v) : serialDateText(v, style, m_book.date1904);
    }

    const Workbook &m_book;
    std::vector<QString> m_strings;
    std::vector<DateStyle> m_styles;
    const RowSink &m_sink;
    CellBudget m_budget;
    std::vector<Cell> m_cells;
    int m_row = -1, m_col = -1, m_style = 0, m_phonetic = 0, m_lastRow = -1;
    bool m_inCell = false, m_inValue = false, m_inText = false;
    QString m_type, m_value, m_inline;
};

} // namespace

void readXlsx(const ZipArchive &zip, const RowSink &sink)
{
    // Strings and styles are loaded before the sheet is parsed, because its cells refer to both by
    // index. book has to stay alive here, as the parser keeps a reference to it.
    const Workbook book = findWorkbook(zip);
    SheetParser parser(book, readSharedStrings(zip, book.sharedStrings), readStyles(zip, book.styles), sink);
    parseXml(zip, book.sheet, [&](QXmlStreamReader &x) { return parser.token(x); });
}

QString decodeOfficeEscapes(const QString &text)
{
    // _xHHHH_ stands for the character HHHH; _x005F_ escapes an underscore.
    constexpr qsizetype kLength = 7;
    constexpr int kHex = 16;
    if (!text.contains(u"_x"_qs))
        return text;
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // An escape is seven characters long, and the length check keeps text[i + 6] in range.
        // What does not fit the pattern is copied as it stands.
        if (text[i] == u'_' && i + kLength <= text.size() && text[i + 1] == u'x' && text[i + kLength - 1] == u'_') {
            bool ok = false;
            const uint code = QStringView(text).mid(i + 2, 4).toUInt(&ok, kHex);
            if (ok) {
                out += QChar(char16_t(code));
                // Six here and one from the loop skip the whole escape, so the decoded character
                // is not looked at again.
                i += kLength - 1;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

} // namespace venalto::sheet
