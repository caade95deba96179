#include "catalogue/ExcelImport.h"

#include "platform/xls/XlsReader.h"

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
    return QStringLiteral("%1 Artikel importiert.").arg(result.added);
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
} // namespace

ExcelImportResult importExcel(ArticleTable &table, const QString &file, const ExcelImportHooks &hooks)
{
    if (!table.isOpen())
        table.open();
    const int remembered = table.recordNumber();

    XlsReader reader;
    ReaderCloser closer{reader};
    ExcelImportResult result;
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
    const int last = lastRowWithValue(reader, lastRow);

    static const QString *const kColumns[] = {&field::GRUPPE, &field::NAME, &field::NUMMER, &field::PREIS};
    AppendRun run(table);
    for (int row = 1; row <= last; ++row) {
        if (hooks.progress && !hooks.progress(row - 1, last)) {
            result.cancelled = true;
            break;
        }
        table.append();
        for (int col = 0; col < 4; ++col)
            table.setFieldText(*kColumns[col], importCellText(reader, col, row));
        table.post();
        ++result.added;
        const QList<TextChange> changes = table.postedChanges();
        if (!changes.isEmpty()) {
            const QString who = QStringLiteral("Zeile %1, \"%2\" (Nummer \"%3\"), ")
                                    .arg(row + 1)
                                    .arg(trimmed32(table.fieldText(field::NAME)),
                                         trimmed32(table.fieldText(field::NUMMER)));
            for (const TextChange &c : changes)
                result.changes << who + describeChange(c);
        }
    }
    run.end();
    reader.close();
    if (remembered > 0)
        table.goToRecordNumber(remembered);
    return result;
}

} // namespace venalto
