#include "catalogue/ExcelImport.h"

#include "platform/Error.h"
#include "platform/sheet/SheetReader.h"
#include "platform/sheet/SheetWriter.h"
#include "platform/xls/XlsReader.h"

#include <QFile>
#include <QHash>
#include <QSet>
#include <optional>

#include <algorithm>
#include <vector>

namespace venalto {
namespace {

// Closes the reader however the import ends.
struct ReaderCloser {
    XlsReader &reader;
    ~ReaderCloser()
    {
        if (reader.isOpen())
            reader.close();
    }
};

} // namespace

QString importCountText(const ExcelImportResult &result)
{
    if (result.update)
        return QStringLiteral("%1 Artikel angefügt, %2 aktualisiert, %3 unverändert.")
            .arg(result.added)
            .arg(result.updated)
            .arg(result.unchanged);
    return QStringLiteral("%1 Artikel importiert.").arg(result.added);
}

QString importNotesText(const ExcelImportResult &result)
{
    QStringList parts;
    if (!result.unknownHeadings.isEmpty())
        parts << QStringLiteral("Spalten ohne passendes Feld (nicht importiert): %1")
                     .arg(result.unknownHeadings.join(u", "_qs));
    if (!result.skipped.isEmpty())
        parts << QStringLiteral("Nicht übernommen:\n") + result.skipped.join(u'\n');
    return parts.join(u"\n\n"_qs);
}

QString importChangesText(const ExcelImportResult &result)
{
    if (result.changes.isEmpty())
        return {};
    return QStringLiteral("Beim Speichern geändert (die Artikeltabelle kennt diese Zeichen nicht, oder der Text "
                          "ist zu lang):\n")
           + result.changes.join(u'\n');
}

int lastRowWithValue(const XlsReader &reader, int lastRow)
{
    // Borders or colours drawn over an empty area make its cells blank
    // records, and DIMENSIONS counts them: they would become empty articles.
    for (int row = lastRow; row >= 1; --row)
        for (int col = 0; col < 4; ++col)
            if (!importCellText(reader, col, row).isEmpty())
                return row;
    return 0;
}

QString importCellText(const XlsReader &reader, int col, int row)
{
    // Numbers as a price is typed everywhere, whatever the machine's
    // notation: "99,99" beside a text cell "129,99", never "99.99".
    static const QLocale comma(QLocale::German, QLocale::Germany);
    QString value = u""_qs;
    reader.readCell(0, col, row, value, comma);
    return value;
}

namespace {

constexpr int kPairs = 3;
const QString *const kPairNames[kPairs] = {&field::Z1, &field::Z2, &field::Z3};
const QString *const kPairValues[kPairs] = {&field::Z4, &field::Z5, &field::Z6};
// Excel 97 has 256 columns.
constexpr int kXlsColumns = 256;

// Where a column of the file goes: a field, or the value of the pair of
// that name.
struct Target {
    int col = 0;
    QString field;
    QString pair;
};

struct Row {
    int row = 0;
    std::vector<QString> values; // one per target
};

struct Grid {
    std::vector<Target> targets;
    std::vector<Row> rows; // ascending, only rows with a value in a target column
    int last = 0;          // the last of them; 0 when none
};

// What the table holds before the import: numbers and pair names.
struct TableIndex {
    QHash<QString, QList<int>> byNumber;
    QHash<QString, QString> pairNames; // key -> the name as first written
};

QString headingKey(const QString &heading)
{
    return heading.simplified().toCaseFolded();
}

QString rightTrimmed(const QString &text)
{
    qsizetype n = text.size();
    while (n > 0 && text[n - 1] == u' ')
        --n;
    return text.left(n);
}

// A field holds what the file gives when only line ends or trailing blanks
// differ: XML turns CR LF into LF on the way out and back.
bool sameText(const QString &stored, const QString &given)
{
    QString a = rightTrimmed(stored), b = rightTrimmed(given);
    a.replace(u"\r\n"_qs, u"\n"_qs);
    b.replace(u"\r\n"_qs, u"\n"_qs);
    return a == b;
}

const QHash<QString, QString> &fieldsByHeading()
{
    static const QHash<QString, QString> map = [] {
        QHash<QString, QString> m;
        for (const FieldHeading &h : fieldHeadings()) {
            m.insert(headingKey(h.heading), h.field);
            m.insert(headingKey(h.field), h.field);
        }
        // The price of an auction is its "Ansatz".
        m.insert(headingKey(u"Ansatz"_qs), field::PREIS);
        for (int i = 0; i < kPairs; ++i) {
            for (const QString *f : {kPairNames[i], kPairValues[i]}) {
                m.insert(headingKey(*f), *f);
                m.insert(headingKey(fieldCaption(*f)), *f);
            }
        }
        return m;
    }();
    return map;
}

TableIndex indexTable(ArticleTable &table)
{
    TableIndex index;
    // The site knows this pair by name even before an article has it.
    index.pairNames.insert(headingKey(u"Grundpreis"_qs), u"Grundpreis"_qs);
    for (table.first(); !table.atEnd(); table.next()) {
        index.byNumber[table.fieldText(field::NUMMER).trimmed()] << table.recordNumber();
        for (const QString *name : kPairNames) {
            const QString pair = table.fieldText(*name).trimmed();
            if (!pair.isEmpty() && !index.pairNames.contains(headingKey(pair)))
                index.pairNames.insert(headingKey(pair), pair);
        }
    }
    return index;
}

std::vector<Target> columnsAToD()
{
    return {{0, field::GRUPPE, {}}, {1, field::NAME, {}}, {2, field::NUMMER, {}}, {3, field::PREIS, {}}};
}

QString noHeadingsMessage()
{
    QStringList names;
    for (const FieldHeading &h : fieldHeadings())
        names << h.heading;
    return QStringLiteral("Die erste Zeile der Tabelle enthält keine Spaltennamen der Artikeltabelle (%1 oder die "
                          "Namen der zusätzlichen Felder).")
        .arg(names.join(u", "_qs));
}

// The targets the heading row names; headings nothing answers to, and
// second headings of one field, go to unknown.
std::vector<Target> targetsOfHeadings(const std::vector<sheet::Cell> &headings, const TableIndex &index,
                                      QStringList &unknown)
{
    std::vector<Target> targets;
    QSet<QString> taken;
    for (const sheet::Cell &cell : headings) {
        const QString key = headingKey(cell.text);
        if (key.isEmpty())
            continue;
        Target t{cell.col, fieldsByHeading().value(key), {}};
        if (t.field.isEmpty() && index.pairNames.contains(key))
            t.pair = index.pairNames.value(key);
        const QString what = t.field.isEmpty() ? u"pair:"_qs + key : t.field;
        if ((t.field.isEmpty() && t.pair.isEmpty()) || taken.contains(what)) {
            const QString shown = cell.text.simplified();
            if (!unknown.contains(shown))
                unknown << shown;
            continue;
        }
        taken.insert(what);
        targets.push_back(t);
    }
    if (targets.empty())
        throw Error(noHeadingsMessage());
    return targets;
}

// Keeps a row's values in the target columns when one is not empty.
void takeRow(Grid &grid, int row, const std::vector<sheet::Cell> &cells)
{
    std::vector<QString> values(grid.targets.size());
    bool any = false;
    for (const sheet::Cell &cell : cells)
        for (size_t t = 0; t < grid.targets.size(); ++t)
            if (grid.targets[t].col == cell.col) {
                values[t] = cell.text;
                any = true;
            }
    if (!any)
        return;
    grid.rows.push_back({row, std::move(values)});
    grid.last = row;
}

Grid readSheet(const QByteArray &bytes, sheet::Kind kind, const ExcelImportOptions &options, const TableIndex &index,
               QStringList &unknown)
{
    Grid grid;
    if (!options.namedColumns)
        grid.targets = columnsAToD();
    bool haveTargets = !options.namedColumns;
    sheet::readFirstSheet(bytes, kind, [&](int row, const std::vector<sheet::Cell> &cells) {
        if (!haveTargets) {
            if (row != 0)
                throw Error(noHeadingsMessage());
            grid.targets = targetsOfHeadings(cells, index, unknown);
            haveTargets = true;
            return true;
        }
        if (row >= 1)
            takeRow(grid, row, cells);
        return true;
    });
    if (!haveTargets)
        throw Error(noHeadingsMessage());
    return grid;
}

// The same grid from an Excel 97 file, cells as the Excel import reads them.
Grid readXlsGrid(const XlsReader &reader, int lastRow, const ExcelImportOptions &options, const TableIndex &index,
                 QStringList &unknown)
{
    Grid grid;
    if (options.namedColumns) {
        std::vector<sheet::Cell> headings;
        for (int col = 0; col < kXlsColumns; ++col) {
            QString text = importCellText(reader, col, 0);
            if (!text.isEmpty())
                headings.push_back({col, std::move(text)});
        }
        grid.targets = targetsOfHeadings(headings, index, unknown);
    } else {
        grid.targets = columnsAToD();
    }
    for (int row = 1; row <= lastRow; ++row) {
        std::vector<sheet::Cell> cells;
        for (const Target &t : grid.targets) {
            QString text = importCellText(reader, t.col, row);
            if (!text.isEmpty())
                cells.push_back({t.col, std::move(text)});
        }
        if (!cells.empty())
            takeRow(grid, row, cells);
    }
    return grid;
}

// The table's run of appends, ended however the import leaves: an error
// on the way out is the table's to repair at its next open.
class AppendRun {
public:
    explicit AppendRun(ArticleTable &table) : m_table(table) { m_table.beginAppends(); }
    ~AppendRun()
    {
        try {
            m_table.endAppends();
        } catch (...) {
            // the import's own error is on its way already
        }
    }
    AppendRun(const AppendRun &) = delete;
    AppendRun &operator=(const AppendRun &) = delete;
    void end() { m_table.endAppends(); }

private:
    ArticleTable &m_table;
};

class ArticleWriter {
public:
    ArticleWriter(ArticleTable &table, const Grid &grid, const ExcelImportOptions &options, TableIndex index,
                  ExcelImportResult &result)
        : m_table(table), m_grid(grid), m_options(options), m_index(std::move(index)), m_result(result)
    {
        for (size_t t = 0; t < grid.targets.size(); ++t)
            if (grid.targets[t].field == field::NUMMER)
                m_numberTarget = int(t);
        if (options.update && m_numberTarget < 0)
            throw Error(u"Zum Aktualisieren braucht die Tabelle eine Spalte \"Nummer\"."_qs);
        if (options.update)
            for (const Row &r : grid.rows)
                ++m_fileCount[r.values[size_t(m_numberTarget)].trimmed()];
    }

    void write(const ExcelImportHooks &hooks)
    {
        const std::vector<QString> empty(m_grid.targets.size());
        size_t next = 0;
        // Appending only, the table may take the rows in one run.
        std::optional<AppendRun> run;
        if (!m_options.update)
            run.emplace(m_table);
        for (int row = 1; row <= m_grid.last; ++row) {
            if (hooks.progress && !hooks.progress(row - 1, m_grid.last)) {
                m_result.cancelled = true;
                break;
            }
            const bool given = next < m_grid.rows.size() && m_grid.rows[next].row == row;
            const std::vector<QString> &values = given ? m_grid.rows[next++].values : empty;
            if (!m_options.update)
                append(row, values);
            else if (given)
                updateOrAppend(row, values);
        }
        if (run)
            run->end();
    }

private:
    void skip(int row, const QString &why) { m_result.skipped << QStringLiteral("Zeile %1: %2").arg(row + 1).arg(why); }

    // Whether the field holds what storing value would put there: a text
    // with "€" or cut at the width is stored so, and stays unchanged.
    bool holds(const QString &fieldName, const QString &stored, const QString &value) const
    {
        return sameText(stored, storableText(fieldName, value, m_table.fieldWidth(fieldName)).text);
    }

    void updateOrAppend(int row, const std::vector<QString> &values)
    {
        const QString number = values[size_t(m_numberTarget)].trimmed();
        if (number.isEmpty())
            return skip(row, u"keine Nummer"_qs);
        if (m_fileCount.value(number) > 1)
            return skip(row, QStringLiteral("Nummer \"%1\" steht mehrmals in der Datei").arg(number));
        const QList<int> records = m_index.byNumber.value(number);
        if (records.size() > 1)
            return skip(row, QStringLiteral("Nummer \"%1\" steht mehrmals in der Artikeltabelle").arg(number));
        if (records.isEmpty())
            return append(row, values);
        m_table.goToRecordNumber(records.front());
        QList<std::pair<QString, QString>> pending;
        QString pairs[2 * kPairs];
        for (int i = 0; i < kPairs; ++i) {
            pairs[i] = m_table.fieldText(*kPairNames[i]);
            pairs[kPairs + i] = m_table.fieldText(*kPairValues[i]);
        }
        for (size_t t = 0; t < m_grid.targets.size(); ++t) {
            const Target &target = m_grid.targets[t];
            if (t == size_t(m_numberTarget)) {
                // Matched without its blanks: the number stays as stored.
                continue;
            }
            if (!target.field.isEmpty()) {
                if (!holds(target.field, m_table.fieldText(target.field), values[t]))
                    pending.push_back({target.field, values[t]});
            } else {
                setPair(row, pairs, target.pair, values[t], pending);
            }
        }
        if (pending.isEmpty()) {
            ++m_result.unchanged;
            return;
        }
        m_table.edit();
        for (const auto &[name, text] : std::as_const(pending))
            m_table.setFieldText(name, text);
        post(row);
        ++m_result.updated;
    }

    // The pair of that name takes the value; a new name the first free
    // pair. pairs holds the names, then the values, as they stand now.
    void setPair(int row, QString *pairs, const QString &name, const QString &value,
                 QList<std::pair<QString, QString>> &pending)
    {
        for (int i = 0; i < kPairs; ++i)
            if (headingKey(pairs[i]) == headingKey(name)) {
                if (!holds(*kPairValues[i], pairs[kPairs + i], value)) {
                    pending.push_back({*kPairValues[i], value});
                    pairs[kPairs + i] = value;
                }
                return;
            }
        if (value.isEmpty())
            return;
        for (int i = 0; i < kPairs; ++i)
            if (pairs[i].trimmed().isEmpty() && pairs[kPairs + i].trimmed().isEmpty()) {
                pending.push_back({*kPairNames[i], name});
                pending.push_back({*kPairValues[i], value});
                pairs[i] = name;
                pairs[kPairs + i] = value;
                return;
            }
        skip(row, QStringLiteral("kein freies zusätzliches Feld für \"%1\"").arg(name));
    }

    void append(int row, const std::vector<QString> &values)
    {
        m_table.append();
        QString pairs[2 * kPairs];
        QList<std::pair<QString, QString>> pending;
        for (size_t t = 0; t < m_grid.targets.size(); ++t) {
            const Target &target = m_grid.targets[t];
            if (!target.field.isEmpty())
                m_table.setFieldText(target.field, values[t]);
            else
                setPair(row, pairs, target.pair, values[t], pending);
        }
        for (const auto &[name, text] : std::as_const(pending))
            m_table.setFieldText(name, text);
        post(row);
        ++m_result.added;
    }

    void post(int row)
    {
        m_table.post();
        const QList<TextChange> changes = m_table.postedChanges();
        if (changes.isEmpty())
            return;
        const QString who = QStringLiteral("Zeile %1, \"%2\" (Nummer \"%3\"), ")
                                .arg(row + 1)
                                .arg(trimmed32(m_table.fieldText(field::NAME)),
                                     trimmed32(m_table.fieldText(field::NUMMER)));
        for (const TextChange &c : changes)
            m_result.changes << who + describeChange(c);
    }

    ArticleTable &m_table;
    const Grid &m_grid;
    const ExcelImportOptions &m_options;
    TableIndex m_index;
    ExcelImportResult &m_result;
    int m_numberTarget = -1;
    QHash<QString, int> m_fileCount;
};

// The bytes of a workbook of today, or nothing for a file the Excel reader
// is to read (and to name the fault of).
std::optional<std::pair<QByteArray, sheet::Kind>> workbookOfToday(const QString &file)
{
    QFile f(file);
    if (file.isEmpty() || !f.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = f.readAll();
    const sheet::Kind kind = sheet::detectKind(bytes);
    if (kind == sheet::Kind::Other || kind == sheet::Kind::Xls)
        return std::nullopt;
    return std::make_pair(std::move(bytes), kind);
}

} // namespace

const QList<FieldHeading> &fieldHeadings()
{
    static const QList<FieldHeading> headings = {
        {field::GRUPPE, u"Gruppe"_qs},
        {field::NAME, u"Name"_qs},
        {field::NUMMER, u"Nummer"_qs},
        {field::PREIS, u"Preis"_qs},
        {field::BILD, u"Bild"_qs},
        {field::NOTES, u"Beschreibung"_qs},
        {field::BEGINN, u"Auktionsbeginn"_qs},
        {field::ENDE, u"Auktionsende"_qs},
        {field::AKTUELL, u"Aktuelles Gebot"_qs},
        {field::VON, u"Von"_qs},
    };
    return headings;
}

namespace {
// Back to the article current at the start however the import or export
// ends.
class BackToArticle {
public:
    explicit BackToArticle(ArticleTable &table) : m_table(table), m_record(table.recordNumber()) {}
    ~BackToArticle()
    {
        if (m_record <= 0 || !m_table.isOpen() || m_table.state() != ArticleTable::State::Browsing)
            return;
        try {
            m_table.goToRecordNumber(m_record);
        } catch (const Error &) {
            // the article is gone meanwhile: the table stays where it is
        }
    }
    BackToArticle(const BackToArticle &) = delete;
    BackToArticle &operator=(const BackToArticle &) = delete;

private:
    ArticleTable &m_table;
    int m_record;
};
} // namespace

ExcelImportResult importExcel(ArticleTable &table, const QString &file, const ExcelImportHooks &hooks,
                              const ExcelImportOptions &options)
{
    if (!table.isOpen())
        table.open();
    const BackToArticle back(table);
    ExcelImportResult result;
    result.update = options.update;
    const bool plain = !options.namedColumns && !options.update;
    TableIndex index = plain ? TableIndex{} : indexTable(table);

    std::optional<Grid> grid;
    if (const auto today = workbookOfToday(file)) {
        // Read whole before the first article: a damaged file adds nothing.
        grid = readSheet(today->first, today->second, options, index, result.unknownHeadings);
    } else {
        XlsReader reader;
        ReaderCloser closer{reader};
        // The reader goes through the file twice: for the blank cells and the
        // last row, then for the cells. The user answers for each bad record
        // once; the second pass meets the same records in the same order and
        // gets the same answers. Records met only then lie in later sheets,
        // which the import does not read.
        std::vector<bool> answers;
        reader.askContinue = [&](const QString &prompt) {
            const bool yes = hooks.askContinue && hooks.askContinue(prompt);
            answers.push_back(yes);
            return yes;
        };
        if (hooks.blankCell)
            reader.onBlankCell = [&](int, int col, int row) { hooks.blankCell(col, row); };
        const int lastRow = reader.readWorkbook(file);
        if (std::find(answers.begin(), answers.end(), false) != answers.end()) {
            result.stopped = true;
            return result;
        }
        size_t replayed = 0;
        reader.askContinue = [&](const QString &) { return replayed < answers.size() && answers[replayed++]; };
        reader.open(file);
        grid = readXlsGrid(reader, lastRow, options, index, result.unknownHeadings);
        reader.close();
    }
    ArticleWriter writer(table, *grid, options, std::move(index), result);
    writer.write(hooks);
    return result;
}

int exportArticles(ArticleTable &table, const QString &file)
{
    if (sheet::writeFormatOf(file) == sheet::WriteFormat::None)
        sheet::writeSheet(file, {}, {}); // says which endings there are
    if (!table.isOpen())
        table.open();
    const BackToArticle back(table);

    // Pair names in the order they first appear; one that reads as a field's
    // heading would come back as that field, so it stays out.
    QStringList pairNames;
    QSet<QString> seen;
    for (table.first(); !table.atEnd(); table.next())
        for (const QString *name : kPairNames) {
            const QString pair = table.fieldText(*name).trimmed();
            const QString key = headingKey(pair);
            if (!pair.isEmpty() && !seen.contains(key) && !fieldsByHeading().contains(key)) {
                seen.insert(key);
                pairNames << pair;
            }
        }
    std::vector<QStringList> rows;
    QStringList headings;
    for (const FieldHeading &h : fieldHeadings())
        headings << h.heading;
    rows.push_back(headings + pairNames);
    for (table.first(); !table.atEnd(); table.next()) {
        QStringList row;
        for (const FieldHeading &h : fieldHeadings())
            row << rightTrimmed(table.fieldText(h.field));
        for (const QString &pair : std::as_const(pairNames)) {
            QString value;
            for (int i = 0; i < kPairs; ++i)
                if (headingKey(table.fieldText(*kPairNames[i])) == headingKey(pair)) {
                    value = rightTrimmed(table.fieldText(*kPairValues[i]));
                    break;
                }
            row << value;
        }
        rows.push_back(row);
    }
    sheet::writeSheet(file, rows, u"Artikel"_qs);
    return int(rows.size()) - 1;
}

} // namespace venalto
