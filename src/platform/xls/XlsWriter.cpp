#include "platform/xls/XlsWriter.h"

#include "platform/Codec.h"
#include "platform/Error.h"
#include "platform/xls/Biff.h"
#include "platform/xls/WriterFile.h"

#include <QSaveFile>
#include <algorithm>

namespace venalto {

using namespace biff;

namespace {

// Excel 4.0 holds 16384 rows and 256 columns; a cell beyond would wrap
// round in the 16-bit fields and land on another cell.
constexpr int MaxRow = 16383;
constexpr int MaxCol = 255;

QByteArray bofRecord()
{
    QByteArray body;
    append16(body, 0x0400); // version
    append16(body, Worksheet);
    append16(body, 0); // build
    QByteArray out;
    putRecord(out, Bof4, body);
    return out;
}

// The standard set: 15 style XFs (Normal and the outline levels), the
// default cell XF and the 5 built-in number styles. With no FONT or FORMAT
// record in the file, every XF uses font 0 and format 0.
QByteArray xfRecords()
{
    QByteArray out;
    for (int i = 0; i < 21; ++i) {
        const bool cellXf = i == 15;
        QByteArray body;
        body.append(char(0)); // font
        body.append(char(0)); // format
        // locked; a style XF has the style bit and parent 0xFFF
        append16(body, cellXf ? 0x0001 : 0xFFF5);
        body.append(char(0x20)); // general alignment, bottom
        // a cell XF takes every attribute group from its style
        body.append(char(0x00));
        append16(body, 0xCE00); // no pattern, automatic colours
        append32(body, 0);      // no borders
        putRecord(out, Xf4, body);
    }
    return out;
}

QByteArray windowRecords()
{
    QByteArray out;
    QByteArray w1;
    append16(w1, 0x0168); // x, y, width, height in twips
    append16(w1, 0x001E);
    append16(w1, 0x2D00);
    append16(w1, 0x1900);
    w1.append(char(0)); // visible
    putRecord(out, Window1, w1);

    QByteArray w2;
    // grid lines, row and column headings, zero values, automatic grid
    // colour, outline symbols
    append16(w2, 0x00B6);
    append16(w2, 0); // first visible row
    append16(w2, 0); // first visible column
    append32(w2, 0); // grid colour (automatic)
    putRecord(out, Window2, w2);
    return out;
}

} // namespace

struct XlsWriter::Impl {
    std::unique_ptr<QSaveFile> file;
    QByteArray cells;
    int firstRow = 0, lastRow = -1, firstCol = 0, lastCol = -1;
};

XlsWriter::XlsWriter() : d(std::make_unique<Impl>())
{}

XlsWriter::~XlsWriter()
{
    closeQuietly(*this);
}

void XlsWriter::open(const QString &path)
{
    d->file = openTarget(path, isOpen());
    d->cells.clear();
    d->firstRow = d->firstCol = 0;
    d->lastRow = d->lastCol = -1;
}

void XlsWriter::writeCell(int col, int row, const QString &text)
{
    if (!isOpen())
        throw Error(QStringLiteral("Can not write cells when file is closed"));
    const QByteArray bytes = codec::toCp1252(text);
    if (bytes.size() > 255)
        throw Error(QStringLiteral("Cell R%1,C%2: String length more than 255 bytes").arg(row).arg(col));
    if (row < 0 || row > MaxRow || col < 0 || col > MaxCol)
        throw Error(QStringLiteral("Cell R%1,C%2: Cell outside the worksheet").arg(row).arg(col));

    QByteArray body;
    append16(body, uint16_t(row));
    append16(body, uint16_t(col));
    append16(body, 0); // XF
    append16(body, uint16_t(bytes.size()));
    body.append(bytes);
    putRecord(d->cells, Label, body);

    if (d->lastRow < 0) {
        d->firstRow = d->lastRow = row;
        d->firstCol = d->lastCol = col;
    } else {
        d->firstRow = std::min(d->firstRow, row);
        d->lastRow = std::max(d->lastRow, row);
        d->firstCol = std::min(d->firstCol, col);
        d->lastCol = std::max(d->lastCol, col);
    }
}

void XlsWriter::close()
{
    if (!isOpen())
        return;
    std::unique_ptr<QSaveFile> file = std::move(d->file);

    QByteArray out = bofRecord();
    out += xfRecords();
    QByteArray dims;
    // rows and columns as first and one past the last; all 0 when empty
    append16(dims, uint16_t(d->firstRow));
    append16(dims, uint16_t(d->lastRow + 1));
    append16(dims, uint16_t(d->firstCol));
    append16(dims, uint16_t(d->lastCol + 1));
    append16(dims, 0);
    putRecord(out, Dimensions, dims);
    out += d->cells;
    out += windowRecords();
    putRecord(out, Eof, {});
    d->cells.clear();

    commitTarget(*file, out);
}

bool XlsWriter::isOpen() const
{
    return d->file != nullptr;
}

} // namespace venalto
