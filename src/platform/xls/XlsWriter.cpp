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
// A LABEL holds at most 255 bytes of text.
constexpr int MaxLabelBytes = 255;

// BOF: version 0x0400 (BIFF4), worksheet, build 0.
constexpr uint16_t kVersion4 = 0x0400;
// XF (BIFF4): font, format, the protection word (locked for the cell XF; a
// style XF has the style bit and parent 0xFFF), general alignment at the
// bottom, the attribute groups of its own (a cell XF takes every group from
// its style), no pattern with automatic colours, no borders.
constexpr uint16_t kXfCellProtection = 0x0001, kXfStyleProtection = 0xFFF5, kXfPattern = 0xCE00;
constexpr char kXfAlignment = 0x20;
// The standard set: 15 style XFs (Normal and the outline levels), the
// default cell XF 15 and the 5 built-in number styles.
constexpr int kXfs = 21, kCellXf = 15;
// WINDOW1: x, y, width, height in twips, then visible.
constexpr uint16_t kWindow1[] = {0x0168, 0x001E, 0x2D00, 0x1900};
// WINDOW2: grid lines, row and column headings, zero values, automatic grid
// colour, outline symbols.
constexpr uint16_t kWindow2Options = 0x00B6;

QByteArray bofRecord()
{
    QByteArray body;
    append16(body, kVersion4);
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
    for (int i = 0; i < kXfs; ++i) {
        const bool cellXf = i == kCellXf;
        QByteArray body;
        body.append(char(0)); // font
        body.append(char(0)); // format
        append16(body, cellXf ? kXfCellProtection : kXfStyleProtection);
        body.append(kXfAlignment);
        body.append(char(0x00)); // attribute groups
        append16(body, kXfPattern);
        append32(body, 0); // no borders
        putRecord(out, Xf4, body);
    }
    return out;
}

QByteArray windowRecords()
{
    QByteArray out;
    QByteArray w1;
    for (uint16_t v : kWindow1)
        append16(w1, v);
    w1.append(char(0)); // visible
    putRecord(out, Window1, w1);

    QByteArray w2;
    append16(w2, kWindow2Options);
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
    UsedRange used;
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
    d->used = UsedRange{};
}

void XlsWriter::writeCell(int col, int row, const QString &text)
{
    if (!isOpen())
        throw Error(QStringLiteral("Can not write cells when file is closed"));
    const QByteArray bytes = codec::toCp1252(text);
    if (bytes.size() > MaxLabelBytes)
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

    d->used.add(col, row);
}

QByteArray XlsWriter::close()
{
    if (!isOpen())
        return {};
    std::unique_ptr<QSaveFile> file = std::move(d->file);

    QByteArray out = bofRecord();
    out += xfRecords();
    QByteArray dims;
    // rows and columns as first and one past the last; all 0 when empty
    append16(dims, uint16_t(d->used.firstRow));
    append16(dims, uint16_t(d->used.rowEnd()));
    append16(dims, uint16_t(d->used.firstCol));
    append16(dims, uint16_t(d->used.columnEnd()));
    append16(dims, 0);
    putRecord(out, Dimensions, dims);
    out += d->cells;
    out += windowRecords();
    putRecord(out, Eof, {});
    d->cells.clear();

    commitTarget(*file, out);
    return out;
}

bool XlsWriter::isOpen() const
{
    return d->file != nullptr;
}

} // namespace venalto
