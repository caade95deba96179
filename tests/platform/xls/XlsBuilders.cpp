/*
 * Builds Excel files byte by byte for tests, so that a reader can be given precisely the records
 * and container layout a test wants. The record methods append to one growing stream and return
 * the object, so calls can be chained in the order the records shall have. The sheet offsets are
 * patched in once the stream is complete, because only then are the positions known. The finished
 * streams are then packed into an OLE2 container, which also reports where each one was put.
 */
#include "XlsBuilders.h"

#include <cstring>

namespace venalto::test::xls {

// Keeps only the low 16 bits, low byte first: 0x12345 becomes 45 23. Counts and lengths passed in
// must therefore fit into 65535.
QByteArray le16(uint32_t v)
{
    QByteArray b;
    b.append(char(v & 0xFF));
    b.append(char((v >> 8) & 0xFF));
    return b;
}

QByteArray le32(uint32_t v)
{
    return le16(v & 0xFFFF) + le16(v >> 16);
}

// Copies the bits into an integer and shifts them out, so the result does not depend on the
// machine's byte order. 1.0 ends in F0 3F.
QByteArray f64(double v)
{
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return le32(uint32_t(bits)) + le32(uint32_t(bits >> 32));
}

// The length field counts the body without the four header bytes. Nothing is split into CONTINUE
// records here, so a long body has to be divided by the caller.
Biff &Biff::rec(uint16_t type, const QByteArray &body)
{
    m_out += le16(type) + le16(uint32_t(body.size())) + body;
    return *this;
}

// The body grows with the format: 6 bytes for the older records, 8 for 0x0809, and 16 when its
// version is 0x0600.
Biff &Biff::bof(uint16_t record, uint16_t sheetType, uint16_t version)
{
    QByteArray body = le16(version) + le16(sheetType) + le16(0);
    if (record == 0x0809)
        body += le16(0x07C9);
    if (record == 0x0809 && version == 0x0600)
        body += le32(0) + le32(0x06);
    return rec(record, body);
}

Biff &Biff::dims(int firstRow, int lastRowPlus1, int firstCol, int lastColPlus1)
{
    return rec(0x0200, le16(firstRow) + le16(lastRowPlus1) + le16(firstCol) + le16(lastColPlus1) + le16(0));
}

// Rows take 32 bits here because the end is one past the last row: for a full sheet that is 65536,
// which 16 bits would turn into 0.
Biff &Biff::dims8(int firstRow, int lastRowPlus1, int firstCol, int lastColPlus1)
{
    return rec(0x0200, le32(firstRow) + le32(lastRowPlus1) + le16(firstCol) + le16(lastColPlus1) + le16(0));
}

// The bytes are written as they come, so the caller has already encoded them; the length counts
// bytes, not characters.
Biff &Biff::label(int row, int col, const QByteArray &bytes)
{
    return rec(0x0204, le16(row) + le16(col) + le16(0) + le16(bytes.size()) + bytes);
}

// Character count, a flag byte, then one or two bytes a character. Narrow text keeps only the low
// byte, so a character above 0xFF needs wide. "Aé" narrow gives 02 00 00 41 E9.
QByteArray xlString(const QString &text, bool wide)
{
    QByteArray b = le16(text.size());
    b.append(char(wide ? 1 : 0));
    for (QChar c : text) {
        if (wide)
            b += le16(c.unicode());
        else
            b.append(char(c.unicode() & 0xFF));
    }
    return b;
}

// One character above 0xFF makes the whole text wide: "5€" becomes 02 00 01 35 00 AC 20.
Biff &Biff::label8(int row, int col, const QString &text)
{
    bool wide = false;
    for (QChar c : text)
        wide = wide || c.unicode() > 0xFF;
    return rec(0x0204, le16(row) + le16(col) + le16(0) + xlString(text, wide));
}

Biff &Biff::number(int row, int col, double v)
{
    return rec(0x0203, le16(row) + le16(col) + le16(0) + f64(v));
}

// The value is written as given, so the caller passes it already in RK encoding.
Biff &Biff::rk(int row, int col, uint32_t rk)
{
    return rec(0x027E, le16(row) + le16(col) + le16(0) + le32(rk));
}

Biff &Biff::boolerr(int row, int col, uint8_t value, bool isError)
{
    QByteArray body = le16(row) + le16(col) + le16(0);
    body.append(char(value));
    body.append(char(isError ? 1 : 0));
    return rec(0x0205, body);
}

Biff &Biff::blank(int row, int col)
{
    return rec(0x0201, le16(row) + le16(col) + le16(0));
}

// Both columns are included, and the last one is repeated at the end of the record. Columns 2 to 4
// give 2 + 2 + 3 * 2 + 2 = 12 bytes.
Biff &Biff::mulblank(int row, int firstCol, int lastCol)
{
    QByteArray body = le16(row) + le16(firstCol);
    for (int c = firstCol; c <= lastCol; ++c)
        body += le16(0);
    return rec(0x00BE, body + le16(lastCol));
}

// Stands in the place of a formula's eight-byte number. The FF FF at its end would make a double a
// NaN, which is how a reader tells that the result is something other than a number.
QByteArray Biff::markedResult(uint8_t kind, uint8_t value)
{
    QByteArray r(8, '\0');
    r[0] = char(kind);
    r[2] = char(value);
    r[6] = char(0xFF);
    r[7] = char(0xFF);
    return r;
}

// The result must be eight bytes, from f64() or markedResult(). The tokens are the same whatever
// the result, so a test can tell the stored result from a calculated one.
Biff &Biff::formula(uint16_t record, int row, int col, const QByteArray &result)
{
    // ptgInt 1, ptgInt 1, ptgAdd
    const QByteArray tokens = QByteArray::fromHex("1e01001e010003");
    QByteArray body = le16(row) + le16(col) + le16(0) + result + le16(0);
    if (record == 0x0006)
        body += le32(0); // BIFF5 and later hold 4 more bytes
    body += le16(tokens.size()) + tokens;
    return rec(record, body);
}

Biff &Biff::string(const QByteArray &bytes)
{
    return rec(0x0207, le16(bytes.size()) + bytes);
}

// Writes the position of each sheet's BOF record into the matching BOUNDSHEET record, first to
// first and so on. Four bytes replace four, so the positions found stay right. Surplus entries on
// either side are left alone.
QByteArray withSheetOffsets(QByteArray stream)
{
    QList<qsizetype> boundSheets, bofs;
    qsizetype p = 0;
    int depth = 0;
    bool globals = true;
    while (p + 4 <= stream.size()) {
        const auto *u = reinterpret_cast<const unsigned char *>(stream.constData() + p);
        const int type = u[0] | (u[1] << 8), len = u[2] | (u[3] << 8);
        if (type == 0x0085 && globals)
            boundSheets << p + 4;
        // BOF and EOF can nest, as with a chart inside a sheet, so only a BOF at depth 0 starts a
        // sheet. The first block to close is the workbook globals, whose own BOF is not counted.
        if (type == 0x0809) {
            if (depth == 0 && !globals)
                bofs << p;
            ++depth;
        } else if (type == 0x000A) {
            if (--depth == 0)
                globals = false;
        }
        p += 4 + len;
    }
    for (qsizetype i = 0; i < boundSheets.size() && i < bofs.size(); ++i)
        stream.replace(boundSheets[i], 4, le32(uint32_t(bofs[i])));
    return stream;
}

namespace {

// Reserved values in the sector tables; real sector numbers lie below them.
constexpr uint32_t EndOfChain = 0xFFFFFFFE;
constexpr uint32_t FreeSect = 0xFFFFFFFF;
constexpr uint32_t FatSect = 0xFFFFFFFD;

// A size that already fits stays as it is, and so does an empty array: in units of 64, 65 bytes
// become 128 and 0 remain 0.
QByteArray padded(QByteArray b, int unit)
{
    if (b.size() % unit)
        b.append(QByteArray(unit - b.size() % unit, '\0'));
    return b;
}

// One 128-byte directory entry. The name length counts bytes including the closing zero, so "Root
// Entry" gives 22. Both siblings start as none; the caller overwrites the right one at offset 72.
QByteArray dirEntry(const QString &name, uint8_t type, uint32_t start, uint32_t size, uint32_t child = FreeSect)
{
    QByteArray e(128, '\0');
    for (int i = 0; i < name.size() && i < 31; ++i) {
        e[2 * i] = char(name[i].unicode() & 0xFF);
        e[2 * i + 1] = char(name[i].unicode() >> 8);
    }
    const QByteArray len = le16(name.isEmpty() ? 0 : uint32_t(2 * (name.size() + 1)));
    e.replace(64, 2, len);
    e[66] = char(type);
    e[67] = 1; // black
    e.replace(68, 4, le32(FreeSect));
    e.replace(72, 4, le32(FreeSect));
    e.replace(76, 4, le32(child));
    e.replace(116, 4, le32(start));
    e.replace(120, 4, le32(size));
    return e;
}

} // namespace

// Lays the file out as header, FAT, DIFAT, directory, mini FAT, mini stream and then the big
// streams. First all sizes are found, then the sector numbers follow from them, and last the bytes
// are joined in that order. The padding entries come before the streams in the directory and can
// push their entries into a later sector.
Ole2File buildOle2(const QList<OleStream> &streams, int paddingEntries)
{
    Ole2File out;
    const int entries = 1 + paddingEntries + int(streams.size());
    const uint32_t dirSecs = uint32_t((entries * 128 + 511) / 512);

    QByteArray mini;
    QList<uint32_t> miniFat;
    QList<QByteArray> big;
    for (const OleStream &s : streams) {
        const bool small = s.data.size() < 4096;
        out.inMiniStream << small;
        if (small) {
            // Each stream is padded to 64 before it is added, so the division leaves no rest. A
            // stream of 100 bytes starting at mini sector 3 gets the links 4 and EndOfChain.
            const uint32_t first = uint32_t(mini.size() / 64);
            const QByteArray p = padded(s.data, 64);
            const uint32_t n = uint32_t(p.size() / 64);
            for (uint32_t i = 0; i < n; ++i)
                miniFat << (i + 1 < n ? first + i + 1 : EndOfChain);
            out.streamStart << (n ? first : EndOfChain);
            mini += p;
            // An empty place keeps the list in step with the streams, as it is indexed by stream
            // number below.
            big << QByteArray();
        } else {
            out.streamStart << 0; // set below
            big << padded(s.data, 512);
        }
    }
    QByteArray miniFatBytes;
    for (uint32_t v : miniFat)
        miniFatBytes += le32(v);
    miniFatBytes = padded(miniFatBytes, 512);
    // The zeros from padding would read as links to mini sector 0, so the unused slots are marked
    // free. With 3 links in use, slots 127 down to 3 are rewritten.
    for (qsizetype i = miniFatBytes.size() / 4 - 1; i >= miniFat.size(); --i)
        miniFatBytes.replace(4 * i, 4, le32(FreeSect));
    const uint32_t miniFatSecs = uint32_t(miniFatBytes.size() / 512);
    const QByteArray miniContainer = padded(mini, 512);
    const uint32_t miniSecs = uint32_t(miniContainer.size() / 512);
    uint32_t bigSecs = 0;
    for (const QByteArray &b : big)
        bigSecs += uint32_t(b.size() / 512);

    // FAT sectors beyond the 109 the header lists go into DIFAT sectors
    // (127 each plus the link to the next), which lie right after the FAT.
    uint32_t fatSecs = 1, difatSecs = 0;
    // The FAT must also cover its own sectors and the DIFAT's, so its size is raised until
    // everything fits. With 127 other sectors one FAT sector is enough (128 <= 128); with 128 it
    // takes two.
    for (;;) {
        // Rounds up: 110 to 236 FAT sectors need one DIFAT sector, 237 need two.
        difatSecs = fatSecs > 109 ? (fatSecs - 109 + 126) / 127 : 0;
        if (fatSecs + difatSecs + dirSecs + miniFatSecs + miniSecs + bigSecs <= fatSecs * 128)
            break;
        ++fatSecs;
    }
    // Sector numbers do not count the header, so sector 0, the first of the FAT, starts at byte
    // 512.
    const uint32_t difatStart = fatSecs;
    const uint32_t dirStart = fatSecs + difatSecs;
    const uint32_t miniFatStart = dirStart + dirSecs;
    const uint32_t miniStart = miniFatStart + miniFatSecs;
    uint32_t next = miniStart + miniSecs;
    const uint32_t total = next + bigSecs;

    std::vector<uint32_t> fat(fatSecs * 128, FreeSect);
    for (uint32_t i = 0; i < fatSecs; ++i)
        fat[i] = FatSect;
    for (uint32_t i = 0; i < difatSecs; ++i)
        fat[difatStart + i] = 0xFFFFFFFC;
    QByteArray difatBytes;
    for (uint32_t d = 0; d < difatSecs; ++d) {
        for (uint32_t k = 0; k < 127; ++k) {
            // The FAT fills sectors 0 onward, so its nth sector has the number n. The second DIFAT
            // sector begins with 109 + 127 = 236.
            const uint32_t n = 109 + d * 127 + k;
            difatBytes += le32(n < fatSecs ? n : FreeSect);
        }
        difatBytes += le32(d + 1 < difatSecs ? difatStart + d + 1 : EndOfChain);
    }
    // Links n sectors in a row: start 5 and n 3 give 6, 7 and EndOfChain. With n 0 nothing is
    // touched, so absent parts need no special case.
    const auto chain = [&](uint32_t start, uint32_t n) {
        for (uint32_t i = 0; i < n; ++i)
            fat[start + i] = i + 1 < n ? start + i + 1 : EndOfChain;
    };
    chain(dirStart, dirSecs);
    chain(miniFatStart, miniFatSecs);
    chain(miniStart, miniSecs);
    QByteArray bigBytes;
    for (int i = 0; i < streams.size(); ++i) {
        if (out.inMiniStream[i])
            continue;
        const uint32_t n = uint32_t(big[i].size() / 512);
        // The bytes are appended in the order the numbers are handed out; if the two differed, the
        // directory would point to the wrong stream.
        out.streamStart[i] = next;
        chain(next, n);
        next += n;
        bigBytes += big[i];
    }

    // The root entry describes the mini stream: its first sector and its length without the
    // filling of the last sector. Its child is entry 1, where the sibling chain begins.
    QByteArray dir = dirEntry(QStringLiteral("Root Entry"), 5, miniSecs ? miniStart : EndOfChain,
                              uint32_t(mini.size()), 1);
    // Every entry hangs off the root as a chain of right siblings.
    const auto sibling = [&](int index) { return uint32_t(index + 1 < entries ? index + 1 : FreeSect); };
    for (int i = 0; i < paddingEntries; ++i) {
        QByteArray e = dirEntry(QStringLiteral("Leer%1").arg(i), 2, EndOfChain, 0);
        e.replace(72, 4, le32(sibling(1 + i)));
        dir += e;
    }
    for (int i = 0; i < streams.size(); ++i) {
        const int index = 1 + paddingEntries + i;
        out.dirEntry << uint32_t(index);
        // The size is the true length, so a reader can leave out the zeros that fill the last
        // sector.
        QByteArray e = dirEntry(streams[i].name, 2, out.streamStart[i], uint32_t(streams[i].data.size()));
        e.replace(72, 4, le32(sibling(index)));
        dir += e;
    }
    dir = padded(dir, 512);

    QByteArray header(512, '\0');
    header.replace(0, 8, QByteArray::fromHex("D0CF11E0A1B11AE1"));
    header.replace(24, 2, le16(0x3E));
    header.replace(26, 2, le16(3));
    header.replace(28, 2, le16(0xFFFE));
    // Sector sizes are given as powers of two: 9 for 512 bytes, and 6 in the next line for mini
    // sectors of 64.
    header.replace(30, 2, le16(9));
    header.replace(32, 2, le16(6));
    header.replace(44, 4, le32(fatSecs));
    header.replace(48, 4, le32(dirStart));
    // Must equal the limit used above to sort the streams, or a reader would look up a stream in
    // the wrong table.
    header.replace(56, 4, le32(4096));
    header.replace(60, 4, le32(miniFatSecs ? miniFatStart : EndOfChain));
    header.replace(64, 4, le32(miniFatSecs));
    header.replace(68, 4, le32(difatSecs ? difatStart : EndOfChain));
    header.replace(72, 4, le32(difatSecs));
    // The 109 slots from byte 76 end exactly at 512, the end of the header.
    for (int i = 0; i < 109; ++i)
        header.replace(76 + 4 * i, 4, le32(uint32_t(i) < fatSecs ? uint32_t(i) : FreeSect));

    QByteArray fatBytes;
    for (uint32_t v : fat)
        fatBytes += le32(v);
    // This order has to match the start sectors worked out above.
    out.bytes = header + fatBytes + difatBytes + dir + miniFatBytes + miniContainer + bigBytes;
    out.dirSector = dirStart;
    // The added 1 is the header, which has no sector number.
    Q_ASSERT(out.bytes.size() == qsizetype(512) * (total + 1));
    return out;
}

} // namespace venalto::test::xls
