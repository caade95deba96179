#include "platform/xls/WorkbookWriter.h"

#include "platform/Error.h"
#include "platform/xls/Biff.h"
#include "platform/xls/CompoundFile.h"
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

// The fixed fields of the records below, in the order of their bodies.
// BOF after version and type: build and year of the writing program, as
// Excel 97 has them; file history; the lowest version that reads the file.
constexpr uint16_t kBofBuild = 0x0DBB, kBofYear = 0x07CC;
constexpr uint32_t kBofHistory = 0, kBofLowestVersion = 0x06;
// WINDOW1: position and size in twips; horizontal and vertical scroll bars
// and sheet tabs; active sheet, first visible tab, selected tabs; tab bar width.
constexpr uint16_t kWindow1[] = {0x0168, 0x001E, 0x2D00, 0x1900, 0x0038, 0, 0, 1, 0x0258};
// FONT: 10 points, plain, automatic colour, normal weight, no super- or
// subscript; then underline, family, character set and a reserved byte, 0.
// Excel reads five fonts (the fifth has index 5: index 4 does not exist).
constexpr uint16_t kFont[] = {200, 0, 0x7FFF, 400, 0};
constexpr int kFontZeroBytes = 4, kFonts = 5;
// XF (BIFF8): font, general number format, then the protection word: locked
// for the cell XF; a style XF has the style bit and parent 0xFFF.
constexpr uint16_t kXfCellProtection = 0x0001, kXfStyleProtection = 0xFFF5;
// General alignment, bottom; no rotation; no indent; which attribute
// groups are the XF's own (a cell XF takes every group from its style).
constexpr char kXfAlignment = 0x20, kXfCellGroups = 0x00, kXfStyleGroups = char(0xF4);
constexpr uint16_t kXfPatternColours = 0x20C0; // automatic, after 8 bytes of no borders and no fill
// 15 style XFs and the cell XF 15 that every cell uses.
constexpr int kStyleXfs = 15, kCellXf = kStyleXfs;
// STYLE: built-in style 0 ("Normal") on XF 0, outline level none.
constexpr uint16_t kStyleNormal = 0x8000;
constexpr char kStyleBuiltIn = 0, kStyleNoLevel = char(0xFF);
// WINDOW2: grid lines, row and column headings, zero values, automatic grid
// colour, outline symbols; the first sheet also selected and shown.
constexpr uint16_t kWindow2Options = 0x00B6, kWindow2Shown = 0x0600, kGridColourAuto = 0x40;
// EXTSST: at least 8 strings a bucket, at most 128 buckets.
constexpr int kBucketStrings = 8, kMaxBuckets = 128;
// A string's character count and flags, which never part over a CONTINUE border.
constexpr int kStringHead = 3;
constexpr int kSheetNameLength = 31;
constexpr char16_t kFirstPrintable = 32;

bool needsWide(const QString &s)
{
    return std::any_of(s.begin(), s.end(), [](QChar c) { return c.unicode() > kByteMask; });
}

void appendChar(QByteArray &out, char16_t u, bool wide)
{
    out.append(char(u & kByteMask));
    if (wide)
        out.append(char(u >> kByteBits));
}

void putBof(QByteArray &out, uint16_t type)
{
    QByteArray body;
    append16(body, bof::Biff8);
    append16(body, type);
    append16(body, kBofBuild);
    append16(body, kBofYear);
    append32(body, kBofHistory);
    append32(body, kBofLowestVersion);
    putRecord(out, Bof, body);
}

// A name of up to 255 characters with its length in one byte.
void putShortString(QByteArray &out, const QString &s)
{
    const bool high = needsWide(s);
    out.append(char(s.size()));
    out.append(char(high ? unicode::Wide : 0));
    for (QChar c : s)
        appendChar(out, c.unicode(), high);
}

QByteArray globalsHead()
{
    QByteArray out;
    putBof(out, Globals);
    QByteArray cp;
    append16(cp, Utf16CodePage);
    putRecord(out, CodePage, cp);

    QByteArray w1;
    for (uint16_t v : kWindow1)
        append16(w1, v);
    putRecord(out, Window1, w1);

    for (int i = 0; i < kFonts; ++i) {
        QByteArray f;
        for (uint16_t v : kFont)
            append16(f, v);
        f.append(QByteArray(kFontZeroBytes, '\0'));
        putShortString(f, QStringLiteral("Arial"));
        putRecord(out, Font, f);
    }

    for (int i = 0; i <= kCellXf; ++i) {
        const bool cellXf = i == kCellXf;
        QByteArray x;
        append16(x, 0); // font
        append16(x, 0); // general number format
        append16(x, cellXf ? kXfCellProtection : kXfStyleProtection);
        x.append(kXfAlignment);
        x.append(char(0)); // no rotation
        x.append(char(0)); // no indent
        x.append(cellXf ? kXfCellGroups : kXfStyleGroups);
        append32(x, 0); // no borders
        append32(x, 0); // no diagonal, no fill pattern
        append16(x, kXfPatternColours);
        putRecord(out, Xf8, x);
    }
    QByteArray st;
    append16(st, kStyleNormal);
    st.append(kStyleBuiltIn);
    st.append(kStyleNoLevel);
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
    const int perBucket = std::max<int>(kBucketStrings, int((strings.size() + kMaxBuckets - 1) / kMaxBuckets));
    QByteArray buckets;
    append16(buckets, uint16_t(perBucket));
    for (size_t i = 0; i < strings.size(); ++i) {
        const QString &s = strings[i];
        const bool high = needsWide(s);
        const int width = high ? 2 : 1;
        if (body.size() + kStringHead + (s.isEmpty() ? 0 : width) > MaxBody)
            flush();
        if (i % size_t(perBucket) == 0) {
            // The string's offset in the stream and within its record, both
            // counted from the record's header.
            constexpr int kRecordHeader = 4;
            const qint64 recordStart = streamAt + out.size();
            append32(buckets, uint32_t(recordStart + kRecordHeader + body.size()));
            append16(buckets, uint16_t(kRecordHeader + body.size()));
            append16(buckets, 0);
        }
        append16(body, uint16_t(s.size()));
        body.append(char(high ? unicode::Wide : 0));
        qsizetype at = 0;
        while (at < s.size()) {
            if (body.size() + width > MaxBody) {
                flush();
                body.append(char(high ? unicode::Wide : 0));
            }
            const qsizetype room = (MaxBody - body.size()) / width;
            const qsizetype n = std::min(room, s.size() - at);
            for (qsizetype k = 0; k < n; ++k)
                appendChar(body, s[at + k].unicode(), high);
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
    if (name.isEmpty() || name.size() > kSheetNameLength)
        return false;
    for (QChar c : name)
        if (QStringLiteral(":\\/?*[]").contains(c) || c.unicode() < kFirstPrintable)
            return false;
    return true;
}

} // namespace

struct WorkbookWriter::Impl {
    struct Sheet {
        QString name;
        QByteArray cells;
        biff::UsedRange used;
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
    d->sheets.push_back({name, {}, {}});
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
    // LABELSST: row, column, format, string index. Put straight into the
    // sheet: a price list has hundreds of thousands of them.
    constexpr int kHead = 4, kRow = kHead, kCol = kRow + 2, kXf = kCol + 2, kSst = kXf + 2, kEnd = kSst + 4;
    char record[kEnd];
    put16(record, LabelSst);
    put16(record + 2, kEnd - kHead);
    put16(record + kRow, uint16_t(row));
    put16(record + kCol, uint16_t(col));
    put16(record + kXf, kCellXf);
    put32(record + kSst, it.value());
    s.cells.append(record, sizeof record);

    s.used.add(col, row);
}

QByteArray WorkbookWriter::close()
{
    if (!isOpen())
        return {};
    std::unique_ptr<QSaveFile> file = std::move(d->file);
    if (d->sheets.empty())
        d->sheets.push_back({QStringLiteral("Sheet1"), {}, {}});

    // The globals: the sheet list's stream offsets are filled in once the
    // length of everything before the first sheet is known.
    QByteArray globals = globalsHead();
    std::vector<qsizetype> sheetOffsetAt;
    for (const Impl::Sheet &s : d->sheets) {
        QByteArray b;
        append32(b, 0);    // the stream offset, below
        b.append(char(0)); // visible
        b.append(char(0)); // worksheet
        putShortString(b, s.name);
        constexpr int kRecordHeader = 4;
        sheetOffsetAt.push_back(globals.size() + kRecordHeader + boundsheet::Offset);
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
        put32(stream.data() + sheetOffsetAt[i], at);
        putBof(stream, Worksheet);
        QByteArray dims;
        // rows and columns as first and one past the last; all 0 when empty
        append32(dims, uint32_t(s.used.firstRow));
        append32(dims, uint32_t(s.used.rowEnd()));
        append16(dims, uint16_t(s.used.firstCol));
        append16(dims, uint16_t(s.used.columnEnd()));
        append16(dims, 0);
        putRecord(stream, Dimensions, dims);
        stream += s.cells;
        s.cells = QByteArray();
        QByteArray w2;
        // grid lines, row and column headings, zero values, automatic grid
        // colour, outline symbols; the first sheet selected and shown
        append16(w2, i == 0 ? kWindow2Options | kWindow2Shown : kWindow2Options);
        append16(w2, 0); // first visible row
        append16(w2, 0); // first visible column
        append16(w2, kGridColourAuto);
        append16(w2, 0);
        append16(w2, 0); // zoom in page break preview: default
        append16(w2, 0); // zoom: default
        append32(w2, 0);
        putRecord(stream, Window2, w2);
        putRecord(stream, Eof, {});
    }
    d->sheets.clear();

    QByteArray out = compoundFileWithWorkbook(stream);
    commitTarget(*file, out);
    return out;
}

bool WorkbookWriter::isOpen() const
{
    return d->file != nullptr;
}

// --- the compound file -----------------------------------------------------
// The layout of ole2/CompoundFile.h: version 3, 512-byte sectors, 64-byte
// mini sectors; the stream first, then the mini FAT, the directory, the
// FAT and the DIFAT sectors.

namespace {
using namespace ole2;

constexpr uint32_t FreeSect = 0xFFFFFFFF;
constexpr uint32_t EndOfChain = 0xFFFFFFFE;
constexpr uint32_t FatSect = 0xFFFFFFFD;
constexpr uint32_t DifSect = 0xFFFFFFFC;
constexpr uint32_t NoStream = 0xFFFFFFFF;
constexpr uint16_t SectorShift = 9, MiniSectorShift = 6;
constexpr int SectorBytes = 1 << SectorShift;
constexpr int MiniBytes = 1 << MiniSectorShift;
constexpr int MiniCutoff = 4096;
constexpr int HeaderDifat = header::HeaderFatEntries;
constexpr uint32_t LinksPerSector = SectorBytes / kLinkBytes;
// A DIFAT sector's last link is the next DIFAT sector.
constexpr uint32_t DifatLinks = LinksPerSector - 1;
constexpr uint16_t MinorVersion = 0x003E, MajorVersion = header::Version3, ByteOrder = 0xFFFE;
constexpr unsigned char Signature[header::SignatureBytes] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

uint32_t sectorsFor(qint64 bytes, int size)
{
    return uint32_t((bytes + size - 1) / size);
}

void set32(QByteArray &b, qsizetype at, uint32_t v)
{
    put32(b.data() + at, v);
}

void set16(QByteArray &b, qsizetype at, uint16_t v)
{
    put16(b.data() + at, v);
}

void directoryEntry(QByteArray &dir, int i, const QString &name, uint8_t type, uint32_t child, uint32_t start,
                    uint32_t size)
{
    const qsizetype at = qsizetype(i) * entry::Bytes;
    for (qsizetype k = 0; k < name.size(); ++k)
        set16(dir, at + entry::Name + 2 * k, name[k].unicode());
    set16(dir, at + entry::NameLength, name.isEmpty() ? 0 : uint16_t(2 * (name.size() + 1)));
    dir[at + entry::Type] = char(type);
    dir[at + entry::Colour] = char(type ? entry::Black : 0);
    set32(dir, at + entry::Left, NoStream);
    set32(dir, at + entry::Right, NoStream);
    set32(dir, at + entry::Child, child);
    set32(dir, at + entry::Start, start);
    set32(dir, at + entry::Size, size);
}

struct Layout {
    bool mini;
    uint32_t miniSectors, streamSectors, miniFatSectors, dirSectors, fat, difat;
    uint32_t miniFatStart, dirStart, fatStart, difatStart, total;
};

Layout layoutFor(qint64 workbookBytes)
{
    Layout l{};
    l.mini = workbookBytes < MiniCutoff;
    l.miniSectors = l.mini ? sectorsFor(workbookBytes, MiniBytes) : 0;
    // A small stream lives in the mini stream, which the root entry holds in
    // ordinary sectors.
    const qint64 ordinaryBytes = l.mini ? qint64(l.miniSectors) * MiniBytes : workbookBytes;
    l.streamSectors = sectorsFor(ordinaryBytes, SectorBytes);
    l.miniFatSectors = l.mini ? sectorsFor(qint64(l.miniSectors) * kLinkBytes, SectorBytes) : 0;
    l.dirSectors = 1;
    const uint32_t data = l.streamSectors + l.miniFatSectors + l.dirSectors;
    l.fat = 1;
    for (;;) {
        l.difat = l.fat > HeaderDifat ? sectorsFor(qint64(l.fat - HeaderDifat), DifatLinks) : 0;
        const uint32_t need = sectorsFor(qint64(data + l.fat + l.difat) * kLinkBytes, SectorBytes);
        if (need <= l.fat)
            break;
        l.fat = need;
    }
    l.miniFatStart = l.streamSectors;
    l.dirStart = l.miniFatStart + l.miniFatSectors;
    l.fatStart = l.dirStart + l.dirSectors;
    l.difatStart = l.fatStart + l.fat;
    l.total = l.difatStart + l.difat;
    return l;
}

qsizetype sectorAt(uint32_t s)
{
    return qsizetype(SectorBytes) * (qsizetype(s) + 1);
}

void writeHeader(QByteArray &out, const Layout &l)
{
    std::memcpy(out.data(), Signature, sizeof Signature);
    set16(out, header::MinorVersion, MinorVersion);
    set16(out, header::MajorVersion, MajorVersion);
    set16(out, header::ByteOrder, ByteOrder);
    set16(out, header::SectorShift, SectorShift);
    set16(out, header::MiniSectorShift, MiniSectorShift);
    set32(out, header::FatSectors, l.fat);
    set32(out, header::FirstDirectory, l.dirStart);
    set32(out, header::MiniCutoff, MiniCutoff);
    set32(out, header::FirstMiniFat, l.mini ? l.miniFatStart : EndOfChain);
    set32(out, header::MiniFatSectors, l.miniFatSectors);
    set32(out, header::FirstDifat, l.difat ? l.difatStart : EndOfChain);
    set32(out, header::DifatSectors, l.difat);
    for (uint32_t i = 0; i < HeaderDifat; ++i)
        set32(out, header::HeaderFat + qsizetype(kLinkBytes) * i, i < l.fat ? l.fatStart + i : FreeSect);
    for (uint32_t k = 0; k < l.difat; ++k) {
        const qsizetype at = sectorAt(l.difatStart + k);
        for (uint32_t j = 0; j < DifatLinks; ++j) {
            const uint32_t f = HeaderDifat + k * DifatLinks + j;
            set32(out, at + qsizetype(kLinkBytes) * j, f < l.fat ? l.fatStart + f : FreeSect);
        }
        set32(out, at + qsizetype(kLinkBytes) * DifatLinks, k + 1 < l.difat ? l.difatStart + k + 1 : EndOfChain);
    }
}

void writeFat(QByteArray &out, const Layout &l)
{
    std::vector<uint32_t> entries(size_t(l.fat) * LinksPerSector, FreeSect);
    const auto chain = [&](uint32_t first, uint32_t count) {
        for (uint32_t s = first; s < first + count; ++s)
            entries[s] = s + 1 < first + count ? s + 1 : EndOfChain;
    };
    chain(0, l.streamSectors);
    chain(l.miniFatStart, l.miniFatSectors);
    chain(l.dirStart, l.dirSectors);
    for (uint32_t s = l.fatStart; s < l.fatStart + l.fat; ++s)
        entries[s] = FatSect;
    for (uint32_t s = l.difatStart; s < l.difatStart + l.difat; ++s)
        entries[s] = DifSect;
    for (size_t i = 0; i < entries.size(); ++i)
        set32(out, sectorAt(l.fatStart) + qsizetype(kLinkBytes) * qsizetype(i), entries[i]);
}
} // namespace

QByteArray compoundFileWithWorkbook(const QByteArray &workbook)
{
    const Layout l = layoutFor(workbook.size());
    QByteArray out(qsizetype(SectorBytes) * (qsizetype(l.total) + 1), '\0');
    writeHeader(out, l);
    writeFat(out, l);

    // the stream, or the mini stream holding it, and its mini FAT
    std::memcpy(out.data() + sectorAt(0), workbook.constData(), size_t(workbook.size()));
    if (l.mini) {
        for (uint32_t s = 0; s < l.miniFatSectors * LinksPerSector; ++s)
            set32(out, sectorAt(l.miniFatStart) + qsizetype(kLinkBytes) * s,
                  s < l.miniSectors ? (s + 1 < l.miniSectors ? s + 1 : EndOfChain) : FreeSect);
    }

    // the directory: the root, "Workbook", two unused entries
    QByteArray dir(SectorBytes, '\0');
    directoryEntry(dir, 0, QStringLiteral("Root Entry"), entry::Root, 1, l.mini ? 0 : EndOfChain,
                   l.mini ? l.miniSectors * MiniBytes : 0);
    directoryEntry(dir, 1, QStringLiteral("Workbook"), entry::Stream, NoStream, 0, uint32_t(workbook.size()));
    directoryEntry(dir, 2, QString(), entry::Unused, NoStream, 0, 0);
    directoryEntry(dir, 3, QString(), entry::Unused, NoStream, 0, 0);
    std::memcpy(out.data() + sectorAt(l.dirStart), dir.constData(), SectorBytes);
    return out;
}

} // namespace venalto
