#include "platform/xls/XlsReader.h"

#include "platform/Error.h"
#include "platform/RegularFile.h"
#include "platform/UserLocale.h"
#include "platform/xls/Biff.h"
#include "platform/xls/BiffParser.h"
#include "platform/xls/CompoundFile.h"

#include <cmath>

namespace venalto {

namespace {

biff::Book load(const QString &path, const biff::ParseOptions &options)
{
    if (path.trimmed().isEmpty())
        throw Error(QStringLiteral("Filename is missing"));
    QByteArray stream = readRegularFile(path);
    // Remembered because stream is replaced below, while the choice of error text at the end still
    // depends on the container. Without the signature the bytes are parsed directly as a BIFF
    // stream.
    const bool compound = ole2::hasSignature(stream);
    if (compound) {
        std::optional<QByteArray> s;
        try {
            // Excel 97 names its stream "Workbook", Excel 5.0 and 95 "Book".
            s = ole2::readStream(stream, {QStringLiteral("Workbook"), QStringLiteral("Book")});
        } catch (const ole2::Malformed &) {
            throw Error(QStringLiteral("File is not a Excel file"));
        }
        if (!s)
            throw Error(QStringLiteral("File is not a Excel Workbook"));
        // The file itself goes before the cells are read.
        stream = std::move(*s);
    }

    biff::Book book;
    switch (biff::parseStream(stream, options, book)) {
    case biff::Failure::None: return book;
    case biff::Failure::NotWorkbook: throw Error(QStringLiteral("File is not a Excel Workbook"));
    case biff::Failure::NotExcel: break;
    }
    // A compound file whose stream is no BIFF is an Excel file in name only.
    throw Error(compound ? QStringLiteral("File is not a Excel Workbook") : QStringLiteral("File is not a Excel file"));
}

QString numberText(double v, QLocale locale)
{
    if (!std::isfinite(v))
        return QStringLiteral("#NUM!");
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    constexpr int kDigits = 15; // what a double holds in decimal without noise
    return locale.toString(v, 'g', kDigits);
}

} // namespace

struct XlsReader::Impl {
    bool open = false;
    biff::Book book;
};

XlsReader::XlsReader() : d(std::make_unique<Impl>())
{}
XlsReader::~XlsReader() = default;

void XlsReader::open(const QString &path)
{
    biff::ParseOptions options;
    options.askContinue = askContinue;
    // Loaded into a local first: if load() throws, a book opened earlier stays open and readable.
    biff::Book book = load(path, options);
    d->book = std::move(book);
    d->open = true;
}

int XlsReader::readWorkbook(const QString &path)
{
    biff::ParseOptions options;
    options.firstSheetOnly = true;
    options.askContinue = askContinue;
    // Set only when there is a handler, since calling an empty std::function throws.
    if (onBlankCell)
        options.onBlank = [this](int col, int row) { onBlankCell(0, col, row); };
    const biff::Book book = load(path, options);
    return book.sheets.empty() ? 0 : book.sheets.front().lastRow;
}

bool XlsReader::readCell(int sheet, int col, int row, QString &value) const
{
    return readCell(sheet, col, row, value, userLocale());
}

bool XlsReader::readCell(int sheet, int col, int row, QString &value, const QLocale &numbers) const
{
    if (!d->open || sheet < 0 || size_t(sheet) >= d->book.sheets.size() || col < 0 || col > biff::LastIndex || row < 0
        || row > biff::LastIndex)
        return false;
    const auto &cells = d->book.sheets[size_t(sheet)].cells;
    const auto it = cells.find(biff::SheetData::key(col, row));
    if (it == cells.end())
        return d->book.sheets[size_t(sheet)].isBlank(col, row);
    const biff::CellData &c = it->second;
    switch (c.kind) {
    case biff::CellData::Blank: break;
    case biff::CellData::Number: value = numberText(c.number, numbers); break;
    case biff::CellData::Text: value = d->book.texts[c.text]; break;
    case biff::CellData::Bool:
        if (c.formula)
            value = c.code ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
        break;
    case biff::CellData::Error:
        if (c.formula)
            value = biff::errorText(c.code);
        break;
    }
    return true;
}

void XlsReader::close()
{
    // Replacing the book also frees its cells and texts; closing twice is harmless.
    d->open = false;
    d->book = {};
}

bool XlsReader::isOpen() const
{
    return d->open;
}

int XlsReader::sheetCount() const
{
    return d->open ? int(d->book.sheets.size()) : 0;
}

} // namespace venalto
