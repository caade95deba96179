#include "platform/xls/WorkbookWriter.h"

#include "platform/Error.h"
#include "platform/xls/Biff.h"
#include "platform/xls/WriterFile.h"

#include <QHash>
#include <QSaveFile>
#include <QSet>
#include <algorithm>
#include <cstring>
#include <vector>

namespace venalto {

using namespace biff;

namespace {

constexpr uint16_t Font = 0x0031;
constexpr uint16_t Xf8 = 0x00E0;
constexpr uint16_t Style = 0x0293;
constexpr uint16_t ExtSst = 0x00FF;
constexpr int MaxBody = 8224; // the longest record body BIFF8 allows

void putBof(QByteArray &out, uint16_t type)
{
    QByteArray body;
    append16(body, 0x0600); // BIFF8
    append16(body, type);
    append16(body, 0x0DBB); // build and year of the writing program, as Excel 97 has them
    append16(body, 0x07CC);
    append32(body, 0);
    append32(body, 0x06); // the lowest version that can read the file
    putRecord(out, Bof, body);
}

// A name of up to 255 characters with its length in one byte.
void putShortString(QByteArray &out, const QString &s)
{
    bool high = false;
    for (QChar c : s)
        high = high || c.unicode() > 0xFF;
    out.append(char(s.size()));
    out.append(char(high ? 1 : 0));
    for (QChar c : s) {
        out.append(char(c.unicode() & 0xFF));
        if (high)
            out.append(char(c.unicode() >> 8));
    }
}

QByteArray globalsHead()
{
    QByteArray out;
    putBof(out, Globals);
    QByteArray cp;
    append16(cp, 1200); // text is UTF-16
    putRecord(out, CodePage, cp);

    QByteArray w1;
    for (uint16_t v : {0x0168, 0x001E, 0x2D00, 0x1900}) // position and size in twips
        append16(w1, v);
    append16(w1, 0x0038); // horizontal and vertical scroll bars, sheet tabs
    append16(w1, 0);      // active sheet
    append16(w1, 0);      // first visible tab
    append16(w1, 1);      // selected tabs
    append16(w1, 0x0258); // tab bar width
    putRecord(out, Window1, w1);

    // Excel reads five fonts (the fifth has index 5: index 4 does not exist).
    for (int i = 0; i < 5; ++i) {
        QByteArray f;
        append16(f, 200);    // 10 points
        append16(f, 0);      // plain
        append16(f, 0x7FFF); // automatic colour
        append16(f, 400);    // normal weight
        append16(f, 0);      // no super- or subscript
        f.append(char(0));   // no underline
        f.append(char(0));   // family
        f.append(char(0));   // character set
        f.append(char(0));
        putShortString(f, QStringLiteral("Arial"));
        putRecord(out, Font, f);
    }

    // 15 style XFs and the cell XF 15 that every cell uses.
    for (int i = 0; i < 16; ++i) {
        const bool cellXf = i == 15;
        QByteArray x;
        append16(x, 0);                        // font
        append16(x, 0);                        // general number format
        append16(x, cellXf ? 0x0001 : 0xFFF5); // locked; a style XF has the style bit and parent 0xFFF
        x.append(char(0x20));                  // general alignment, bottom
        x.append(char(0));                     // no rotation
        x.append(char(0));                     // no indent
        x.append(char(cellXf ? 0x00 : 0xF4));  // a cell XF takes every attribute group from its style
        append32(x, 0);                        // no borders
        append32(x, 0);                        // no diagonal, no fill pattern
        append16(x, 0x20C0);                   // automatic pattern colours
        putRecord(out, Xf8, x);
    }
    QByteArray st;
    append16(st, 0x8000); // built-in style on XF 0
    st.append(char(0));   // "Normal"
    st.append(char(char(0xFF)));
    putRecord(out, Style, st);
    return out;
}

// The shared strings with their CONTINUE records: a string's characters run
// on into the next record after one byte that repeats their width; its
// length and flags never part. Fills extsst with its index buckets, offsets
// counted from the stream's start at streamAt.
QByteArray sstRecords(const std::vector<QString> &strings, uint32_t total, qint64 streamAt, QByteArray &extsst)
{
    QByteArray out;
    QByteArray body;
    append32(body, total);
    append32(body, uint32_t(strings.size()));
    bool first = true;
    const auto flush = [&] {
        putRecord(out, first ? Sst : Continue, body);
        first = false;
        body.clear();
    };
    const int perBucket = std::max<int>(8, int((strings.size() + 127) / 128));
    QByteArray buckets;
    append16(buckets, uint16_t(perBucket));
    for (size_t i = 0; i < strings.size(); ++i) {
        const QString &s = strings[i];
        bool high = false;
        for (QChar c : s)
            high = high || c.unicode() > 0xFF;
        const int width = high ? 2 : 1;
        if (body.size() + 3 + (s.isEmpty() ? 0 : width) > MaxBody)
            flush();
        if (i % size_t(perBucket) == 0) {
            const qint64 recordStart = streamAt + out.size();
            append32(buckets, uint32_t(recordStart + 4 + body.size()));
            append16(buckets, uint16_t(4 + body.size()));
            append16(buckets, 0);
        }
        append16(body, uint16_t(s.size()));
        body.append(char(high ? 1 : 0));
        qsizetype at = 0;
        while (at < s.size()) {
            if (body.size() + width > MaxBody) {
                flush();
                body.append(char(high ? 1 : 0));
            }
            const qsizetype room = (MaxBody - body.size()) / width;
            const qsizetype n = std::min(room, s.size() - at);
            for (qsizetype k = 0; k < n; ++k) {
                const char16_t u = s[at + k].unicode();
                body.append(char(u & 0xFF));
                if (high)
                    body.append(char(u >> 8));
            }
            at += n;
        }
    }
    flush();
    extsst.clear();
    putRecord(extsst, ExtSst, buckets);
    return out;
}

bool validSheetName(const QString &name)
{
    if (name.isEmpty() || name.size() > 31)
        return false;
    for (QChar c : name)
        if (QStringLiteral(":\\/?*[]").contains(c) || c.unicode() < 32)
            return false;
    return true;
}

} // namespace

struct WorkbookWriter::Impl {
    struct Sheet {
        QString name;
        QByteArray cells;
        int firstRow = 0, lastRow = -1, firstCol = 0, lastCol = -1;
    };
    std::unique_ptr<QSaveFile> file;
    std::vector<Sheet> sheets;
    std::vector<QString> strings;
    QHash<QString, uint32_t> index;
    uint32_t cellCount = 0;
};

WorkbookWriter::WorkbookWriter() : d(std::make_unique<Impl>())
{}

WorkbookWriter::~WorkbookWriter()
{
    closeQuietly(*this);
}

void WorkbookWriter::open(const QString &path)
{
    d->file = openTarget(path, isOpen());
    d->sheets.clear();
    d->strings.clear();
    d->index.clear();
    d->cellCount = 0;
}

void WorkbookWriter::addSheet(const QString &name)
{
    if (!isOpen())
        throw Error(QStringLiteral("Can not write cells when file is closed"));
    if (!validSheetName(name))
        throw Error(QStringLiteral("Sheet name \"%1\" is not valid").arg(name));
    for (const Impl::Sheet &s : d->sheets)
        if (s.name.compare(name, Qt::CaseInsensitive) == 0)
            throw Error(QStringLiteral("Sheet name \"%1\" is used twice").arg(name));
    d->sheets.push_back({name, {}, 0, -1, 0, -1});
}

void WorkbookWriter::writeCell(int col, int row, const QString &text)
{
    if (!isOpen())
        throw Error(QStringLiteral("Can not write cells when file is closed"));
    if (text.size() > MaxTextLength)
        throw Error(
            QStringLiteral("Cell R%1,C%2: String length more than %3 characters").arg(row).arg(col).arg(MaxTextLength));
    if (row < 0 || row >= MaxRows || col < 0 || col >= MaxColumns)
        throw Error(QStringLiteral("Cell R%1,C%2: Cell outside the worksheet").arg(row).arg(col));
    if (d->sheets.empty())
        addSheet(QStringLiteral("Sheet1"));
    Impl::Sheet &s = d->sheets.back();

    auto it = d->index.constFind(text);
    if (it == d->index.cend()) {
        it = d->index.insert(text, uint32_t(d->strings.size()));
        d->strings.push_back(text);
    }
    ++d->cellCount;
    QByteArray body;
    append16(body, uint16_t(row));
    append16(body, uint16_t(col));
    append16(body, 15); // the cell XF
    append32(body, it.value());
    putRecord(s.cells, LabelSst, body);

    if (s.lastRow < 0) {
        s.firstRow = s.lastRow = row;
        s.firstCol = s.lastCol = col;
    } else {
        s.firstRow = std::min(s.firstRow, row);
        s.lastRow = std::max(s.lastRow, row);
        s.firstCol = std::min(s.firstCol, col);
        s.lastCol = std::max(s.lastCol, col);
    }
}

void WorkbookWriter::close()
{
    if (!isOpen())
        return;
    std::unique_ptr<QSaveFile> file = std::move(d->file);
    if (d->sheets.empty())
        d->sheets.push_back({QStringLiteral("Sheet1"), {}, 0, -1, 0, -1});

    // The globals: the sheet list's stream offsets are filled in once the
    // length of everything before the first sheet is known.
    QByteArray globals = globalsHead();
    std::vector<qsizetype> sheetOffsetAt;
    for (const Impl::Sheet &s : d->sheets) {
        QByteArray b;
        append32(b, 0);
        b.append(char(0)); // visible
        b.append(char(0)); // worksheet
        putShortString(b, s.name);
        sheetOffsetAt.push_back(globals.size() + 4);
        putRecord(globals, BoundSheet, b);
    }
    QByteArray extsst;
    globals += sstRecords(d->strings, d->cellCount, globals.size(), extsst);
    d->strings.clear();
    d->index.clear();
    globals += extsst;
    putRecord(globals, Eof, {});

    QByteArray stream = std::move(globals);
    for (size_t i = 0; i < d->sheets.size(); ++i) {
        Impl::Sheet &s = d->sheets[i];
        const uint32_t at = uint32_t(stream.size());
        for (int k = 0; k < 4; ++k)
            stream[sheetOffsetAt[i] + k] = char((at >> (8 * k)) & 0xFF);
        putBof(stream, Worksheet);
        QByteArray dims;
        // rows and columns as first and one past the last; all 0 when empty
        append32(dims, uint32_t(s.firstRow));
        append32(dims, uint32_t(s.lastRow + 1));
        append16(dims, uint16_t(s.firstCol));
        append16(dims, uint16_t(s.lastCol + 1));
        append16(dims, 0);
        putRecord(stream, Dimensions, dims);
        stream += s.cells;
        s.cells = QByteArray();
        QByteArray w2;
        // grid lines, row and column headings, zero values, automatic grid
        // colour, outline symbols; the first sheet selected and shown
        append16(w2, i == 0 ? 0x06B6 : 0x00B6);
        append16(w2, 0);    // first visible row
        append16(w2, 0);    // first visible column
        append16(w2, 0x40); // grid colour: automatic
        append16(w2, 0);
        append16(w2, 0); // zoom in page break preview: default
        append16(w2, 0); // zoom: default
        append32(w2, 0);
        putRecord(stream, Window2, w2);
        putRecord(stream, Eof, {});
    }
    d->sheets.clear();

    const QByteArray out = compoundFileWithWorkbook(stream);
    commitTarget(*file, out);
}

bool WorkbookWriter::isOpen() const
{
    return d->file != nullptr;
}

// --- the compound file -----------------------------------------------------

namespace {
constexpr uint32_t FreeSect = 0xFFFFFFFF;
constexpr uint32_t EndOfChain = 0xFFFFFFFE;
constexpr uint32_t FatSect = 0xFFFFFFFD;
constexpr uint32_t DifSect = 0xFFFFFFFC;
constexpr uint32_t NoStream = 0xFFFFFFFF;
constexpr int SectorBytes = 512;
constexpr int MiniBytes = 64;
constexpr int MiniCutoff = 4096;
constexpr int HeaderDifat = 109;

uint32_t sectorsFor(qint64 bytes, int size)
{
    return uint32_t((bytes + size - 1) / size);
}

void set32(QByteArray &b, qsizetype at, uint32_t v)
{
    for (int k = 0; k < 4; ++k)
        b[at + k] = char((v >> (8 * k)) & 0xFF);
}

void set16(QByteArray &b, qsizetype at, uint16_t v)
{
    b[at] = char(v & 0xFF);
    b[at + 1] = char(v >> 8);
}

void directoryEntry(QByteArray &dir, int i, const QString &name, uint8_t type, uint32_t child, uint32_t start,
                    uint32_t size)
{
    const qsizetype at = qsizetype(i) * 128;
    for (qsizetype k = 0; k < name.size(); ++k)
        set16(dir, at + 2 * k, name[k].unicode());
    set16(dir, at + 64, name.isEmpty() ? 0 : uint16_t(2 * (name.size() + 1)));
    dir[at + 66] = char(type);
    dir[at + 67] = char(type ? 1 : 0); // black
    set32(dir, at + 68, NoStream);
    set32(dir, at + 72, NoStream);
    set32(dir, at + 76, child);
    set32(dir, at + 116, start);
    set32(dir, at + 120, size);
}
} // namespace

QByteArray compoundFileWithWorkbook(const QByteArray &workbook)
{
    const bool mini = workbook.size() < MiniCutoff;
    const uint32_t miniSectors = mini ? sectorsFor(workbook.size(), MiniBytes) : 0;
    // A small stream lives in the mini stream, which the root entry holds in
    // ordinary sectors.
    const qint64 ordinaryBytes = mini ? qint64(miniSectors) * MiniBytes : workbook.size();
    const uint32_t streamSectors = sectorsFor(ordinaryBytes, SectorBytes);
    const uint32_t miniFatSectors = mini ? sectorsFor(qint64(miniSectors) * 4, SectorBytes) : 0;
    const uint32_t dirSectors = 1;
    const uint32_t data = streamSectors + miniFatSectors + dirSectors;
    uint32_t fat = 1, difat = 0;
    for (;;) {
        difat = fat > HeaderDifat ? sectorsFor(qint64(fat - HeaderDifat), 127) : 0;
        const uint32_t need = sectorsFor(qint64(data + fat + difat) * 4, SectorBytes);
        if (need <= fat)
            break;
        fat = need;
    }
    const uint32_t miniFatStart = streamSectors;
    const uint32_t dirStart = miniFatStart + miniFatSectors;
    const uint32_t fatStart = dirStart + dirSectors;
    const uint32_t difatStart = fatStart + fat;
    const uint32_t total = difatStart + difat;

    QByteArray out(qsizetype(SectorBytes) * (qsizetype(total) + 1), '\0');
    const auto sector = [](uint32_t s) { return qsizetype(SectorBytes) * (qsizetype(s) + 1); };

    // header
    static const unsigned char magic[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    std::memcpy(out.data(), magic, 8);
    set16(out, 24, 0x003E);
    set16(out, 26, 0x0003);
    set16(out, 28, 0xFFFE);
    set16(out, 30, 9); // 512-byte sectors
    set16(out, 32, 6); // 64-byte mini sectors
    set32(out, 44, fat);
    set32(out, 48, dirStart);
    set32(out, 56, MiniCutoff);
    set32(out, 60, mini ? miniFatStart : EndOfChain);
    set32(out, 64, miniFatSectors);
    set32(out, 68, difat ? difatStart : EndOfChain);
    set32(out, 72, difat);
    for (uint32_t i = 0; i < HeaderDifat; ++i)
        set32(out, 76 + 4 * i, i < fat ? fatStart + i : FreeSect);
    for (uint32_t k = 0; k < difat; ++k) {
        const qsizetype at = sector(difatStart + k);
        for (uint32_t j = 0; j < 127; ++j) {
            const uint32_t f = HeaderDifat + k * 127 + j;
            set32(out, at + 4 * j, f < fat ? fatStart + f : FreeSect);
        }
        set32(out, at + 508, k + 1 < difat ? difatStart + k + 1 : EndOfChain);
    }

    // the FAT
    std::vector<uint32_t> entries(size_t(fat) * 128, FreeSect);
    const auto chain = [&](uint32_t first, uint32_t count) {
        for (uint32_t s = first; s < first + count; ++s)
            entries[s] = s + 1 < first + count ? s + 1 : EndOfChain;
    };
    chain(0, streamSectors);
    chain(miniFatStart, miniFatSectors);
    chain(dirStart, dirSectors);
    for (uint32_t s = fatStart; s < fatStart + fat; ++s)
        entries[s] = FatSect;
    for (uint32_t s = difatStart; s < difatStart + difat; ++s)
        entries[s] = DifSect;
    for (size_t i = 0; i < entries.size(); ++i)
        set32(out, sector(fatStart) + qsizetype(4 * i), entries[i]);

    // the stream, or the mini stream holding it, and its mini FAT
    std::memcpy(out.data() + sector(0), workbook.constData(), size_t(workbook.size()));
    if (mini) {
        for (uint32_t s = 0; s < miniFatSectors * 128; ++s)
            set32(out, sector(miniFatStart) + 4 * s,
                  s < miniSectors ? (s + 1 < miniSectors ? s + 1 : EndOfChain) : FreeSect);
    }

    // the directory: the root, "Workbook", two unused entries
    QByteArray dir(SectorBytes, '\0');
    directoryEntry(dir, 0, QStringLiteral("Root Entry"), 5, 1, mini ? 0 : EndOfChain,
                   mini ? miniSectors * MiniBytes : 0);
    directoryEntry(dir, 1, QStringLiteral("Workbook"), 2, NoStream, 0, uint32_t(workbook.size()));
    directoryEntry(dir, 2, QString(), 0, NoStream, 0, 0);
    directoryEntry(dir, 3, QString(), 0, NoStream, 0, 0);
    std::memcpy(out.data() + sector(dirStart), dir.constData(), SectorBytes);
    return out;
}

} // namespace venalto
