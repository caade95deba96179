// Feeds arbitrary bytes to the Excel reader the way XlsReader::open does:
// the compound file first, then the record loop, answering every bad-record
// question with "continue" so that the whole input is read.
#include "platform/xls/BiffParser.h"
#include "platform/xls/CompoundFile.h"

#include <QByteArray>
#include <QStringList>
#include <cstdint>
#include <cstdlib>

using namespace venalto;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray file = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    QByteArray stream = file;
    if (ole2::hasSignature(file)) {
        try {
            const auto s = ole2::readStream(file, {QStringLiteral("Workbook"), QStringLiteral("Book")});
            if (!s)
                return 0;
            stream = *s;
        } catch (const ole2::Malformed &) {
            return 0;
        }
    }
    for (bool firstOnly : {false, true}) {
        biff::ParseOptions options;
        options.firstSheetOnly = firstOnly;
        options.askContinue = [](const QString &) { return true; };
        int blanks = 0;
        options.onBlank = [&blanks](int, int) { ++blanks; };
        biff::Book book;
        biff::parseStream(stream, options, book);
        for (const biff::SheetData &sheet : book.sheets)
            for (const auto &[key, cell] : sheet.cells)
                if (cell.kind == biff::CellData::Text && cell.text >= book.texts.size())
                    abort(); // a text cell must point at a text
    }
    return 0;
}
