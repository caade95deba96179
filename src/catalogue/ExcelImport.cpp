#include "catalogue/ExcelImport.h"

#include "platform/xls/XlsReader.h"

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

QString importCellText(const XlsReader &reader, int col, int row)
{
    QString value = u""_qs;
    reader.readCell(0, col, row, value);
    return value;
}

ExcelImportResult importExcel(ArticleTable &table, const QString &file,
                              const ExcelImportHooks &hooks)
{
    if (!table.isOpen())
        table.open();
    const int remembered = table.recordNumber();

    XlsReader reader;
    ReaderCloser closer{reader};
    reader.askContinue = hooks.askContinue;
    if (hooks.blankCell)
        reader.onBlankCell = [&](int, int col, int row) { hooks.blankCell(col, row); };
    const int lastRow = reader.readWorkbook(file);
    reader.open(file);

    static const QString *const kColumns[] = {&field::GRUPPE, &field::NAME, &field::NUMMER,
                                              &field::PREIS};
    ExcelImportResult result;
    for (int row = 1; row <= lastRow; ++row) {
        if (hooks.progress && !hooks.progress(row - 1, lastRow)) {
            result.cancelled = true;
            break;
        }
        table.append();
        for (int col = 0; col < 4; ++col)
            table.setFieldText(*kColumns[col], importCellText(reader, col, row));
        table.post();
        ++result.added;
    }
    reader.close();
    if (remembered > 0)
        table.goToRecordNumber(remembered);
    return result;
}

} // namespace venalto
