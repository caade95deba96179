/*
 * Checks a workbook stream in one pass over its structure. The stream is first cut into records;
 * from these come the sheet offsets and the highest shared string index used by a cell. Then the
 * string table is walked, noting where each string starts, and those places are compared with the
 * EXTSST buckets. Later stages rely on earlier ones, so a fault that loses the reading position
 * returns at once, while others are collected and the check goes on.
 */
#pragma once
// A strict reader of the records of a BIFF8 workbook stream, written from
// the format's documentation and independent of the program's writer and
// reader: every record body at most 8,224 bytes, the stream made of whole
// records, each sheet's DIMENSIONS exactly the extent of its cells, the
// BOUNDSHEET offsets at their sheets' BOF, the shared strings read across
// their CONTINUE records, and EXTSST's buckets pointing at the strings they
// name. Returns what is wrong, one line each; empty for a sound stream.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <climits>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace venalto::test::strictbiff {

constexpr int kMaxBody = 8224;
constexpr uint16_t kBof = 0x0809, kEof = 0x000A, kBoundSheet = 0x0085, kSst = 0x00FC, kContinue = 0x003C,
                   kExtSst = 0x00FF, kDimensions = 0x0200, kLabelSst = 0x00FD, kLabel = 0x0204, kNumber = 0x0203,
                   kBlank = 0x0201, kRk = 0x027E;

// One record cut from the stream. The body excludes the four header bytes, so offsets into it
// start at the first data byte.
struct Record {
    uint16_t type;
    qsizetype at; // of the header in the stream
    QByteArray body;
};

// Reads a little-endian value: the bytes 09 08 give 0x0809. Going through uint8_t stops bytes from
// 0x80 up being sign-extended. Both bytes must exist.
inline uint16_t u16(const QByteArray &b, qsizetype at)
{
    return uint16_t(uint8_t(b[at]) | uint8_t(b[at + 1]) << 8);
}
inline uint32_t u32(const QByteArray &b, qsizetype at)
{
    // The upper half is widened to 32 bits before the shift, so it cannot run into an int's sign
    // bit.
    return uint32_t(u16(b, at)) | uint32_t(u16(b, at + 2)) << 16;
}

// stringsRead is set only once the whole string table has been read; on an earlier return the
// caller's value stays.
inline QStringList check(const QByteArray &stream, int *stringsRead = nullptr)
{
    QStringList faults;
    std::vector<Record> records;
    qsizetype at = 0;
    while (at < stream.size()) {
        if (stream.size() - at < 4) {
            faults << QStringLiteral("stream ends inside a record header at %1").arg(at);
            return faults;
        }
        const uint16_t type = u16(stream, at), len = u16(stream, at + 2);
        // An oversized body is reported but does not stop the walk, since its length still leads
        // to the next header.
        if (len > kMaxBody)
            faults << QStringLiteral("record 0x%1 at %2 has a body of %3 bytes")
                          .arg(type, 4, 16, QChar(u'0'))
                          .arg(at)
                          .arg(len);
        if (at + 4 + len > stream.size()) {
            faults << QStringLiteral("record 0x%1 at %2 runs past the stream").arg(type, 4, 16, QChar(u'0')).arg(at);
            return faults;
        }
        records.push_back({type, at, stream.mid(at + 4, len)});
        at += 4 + len;
    }

    // Sheets: BOUNDSHEET offsets, then per substream DIMENSIONS against cells.
    std::vector<uint32_t> sheetOffsets;
    // -1 means that no cell uses a shared string. The type is 64 bits wide so that -1 and every
    // 32-bit index fit.
    int64_t highestSstIndex = -1;
    std::map<qsizetype, size_t> bofAt;
    for (size_t i = 0; i < records.size(); ++i) {
        // A BOUNDSHEET body begins with the stream offset of its sheet's BOF.
        if (records[i].type == kBoundSheet)
            sheetOffsets.push_back(u32(records[i].body, 0));
        if (records[i].type == kBof)
            bofAt[records[i].at] = i;
    }
    for (const uint32_t off : sheetOffsets) {
        const auto it = bofAt.find(off);
        if (it == bofAt.end()) {
            faults << QStringLiteral("BOUNDSHEET names offset %1, where no BOF is").arg(off);
            continue;
        }
        std::optional<Record> dims;
        // Starting values that the first cell replaces; a rowMax still below 0 later means that
        // the sheet has no cells.
        int rowMin = INT32_MAX, rowMax = -1, colMin = INT32_MAX, colMax = -1;
        size_t i = it->second + 1;
        for (; i < records.size() && records[i].type != kEof; ++i) {
            const Record &r = records[i];
            if (r.type == kDimensions)
                dims = r;
            // The string index follows the row, column and format fields, two bytes each, and so
            // starts at byte 6.
            if (r.type == kLabelSst)
                highestSstIndex = std::max<int64_t>(highestSstIndex, u32(r.body, 6));
            if (r.type == kLabelSst || r.type == kLabel || r.type == kNumber || r.type == kBlank || r.type == kRk) {
                rowMin = std::min<int>(rowMin, u16(r.body, 0));
                rowMax = std::max<int>(rowMax, u16(r.body, 0));
                colMin = std::min<int>(colMin, u16(r.body, 2));
                colMax = std::max<int>(colMax, u16(r.body, 2));
            }
        }
        if (i == records.size())
            faults << QStringLiteral("sheet at %1 has no EOF").arg(off);
        if (!dims || dims->body.size() != 14) {
            faults << QStringLiteral("sheet at %1 has no DIMENSIONS of 14 bytes").arg(off);
            continue;
        }
        const uint32_t rwMic = u32(dims->body, 0), rwMac = u32(dims->body, 4);
        const uint16_t colMic = u16(dims->body, 8), colMac = u16(dims->body, 10);
        const bool empty = rowMax < 0;
        // The upper bounds are one past the last cell: cells in rows 0 to 5 and columns 0 to 3
        // need 0..6 and 0..4. For an empty sheet, a lower bound equal to its upper bound is
        // enough.
        const bool right = empty ? rwMic == rwMac && colMic == colMac
                                 : rwMic == uint32_t(rowMin) && rwMac == uint32_t(rowMax + 1)
                                       && colMic == uint16_t(colMin) && colMac == uint16_t(colMax + 1);
        if (!right)
            faults << QStringLiteral("sheet at %1: DIMENSIONS rows %2..%3 columns %4..%5, cells rows %6..%7 "
                                     "columns %8..%9")
                          .arg(off)
                          .arg(rwMic)
                          .arg(rwMac)
                          .arg(colMic)
                          .arg(colMac)
                          .arg(rowMin)
                          .arg(rowMax + 1)
                          .arg(colMin)
                          .arg(colMax + 1);
    }

    // The shared strings across SST and its CONTINUE records.
    size_t sst = 0;
    while (sst < records.size() && records[sst].type != kSst)
        ++sst;
    if (sst == records.size()) {
        // Having no string table is a fault only if some cell refers to one.
        if (highestSstIndex >= 0)
            faults << QStringLiteral("cells name shared strings, but there is no SST");
        return faults;
    }
    // The position of one string in the two forms an EXTSST bucket gives it.
    struct Place {
        qsizetype streamAt; // of the string's first byte
        int inRecord;       // from the record's header
    };
    std::vector<Place> starts;
    const uint32_t unique = u32(records[sst].body, 4);
    if (highestSstIndex >= int64_t(unique))
        faults << QStringLiteral("a cell names shared string %1 of %2").arg(highestSstIndex).arg(unique);
    size_t rec = sst;
    // The strings begin after two four-byte counts, the second of which is the number of unique
    // strings.
    qsizetype pos = 8;
    // Moves on to the following CONTINUE record. If there is none it returns false and leaves rec
    // and pos as they were.
    const auto nextRecord = [&]() -> bool {
        if (rec + 1 >= records.size() || records[rec + 1].type != kContinue)
            return false;
        ++rec;
        pos = 0;
        return true;
    };
    for (uint32_t s = 0; s < unique; ++s) {
        // A string may begin exactly at a record's edge. The CONTINUE body then starts with the
        // string's own header, without the extra flags byte of a split string.
        if (pos == records[rec].body.size() && !nextRecord()) {
            faults << QStringLiteral("SST ends after %1 of %2 strings").arg(s).arg(unique);
            return faults;
        }
        if (records[rec].body.size() - pos < 3) {
            faults << QStringLiteral("string %1: its length and flags are split across records").arg(s);
            return faults;
        }
        // The 4 adds the record header: the first string, at body position 8, is at 12 from the
        // start of its record.
        starts.push_back({records[rec].at + 4 + pos, int(4 + pos)});
        const QByteArray &b = records[rec].body;
        int chars = u16(b, pos);
        uint8_t flags = uint8_t(b[pos + 2]);
        // Only the width bit may be set; the other bits would announce additional data that the
        // walk below does not step over.
        if (flags & ~0x01) {
            faults << QStringLiteral("string %1: flags 0x%2 (rich or extended text)").arg(s).arg(flags, 0, 16);
            return faults;
        }
        pos += 3;
        while (chars > 0) {
            if (pos == records[rec].body.size()) {
                if (!nextRecord()) {
                    faults << QStringLiteral("string %1 runs past the SST").arg(s);
                    return faults;
                }
                // Text that goes on in a CONTINUE record starts with a new flags byte, so the
                // width may change in the middle of a string.
                flags = uint8_t(records[rec].body[0]);
                pos = 1;
            }
            const int width = (flags & 1) ? 2 : 1;
            // Whole characters only: 5 bytes left at width 2 hold two characters. The odd byte
            // then gives room 0 on the next turn and is reported as a split character.
            const qsizetype room = (records[rec].body.size() - pos) / width;
            if (room == 0) {
                faults << QStringLiteral("string %1: a character split across records").arg(s);
                return faults;
            }
            const int n = int(std::min<qsizetype>(room, chars));
            pos += qsizetype(n) * width;
            chars -= n;
        }
    }
    // Bytes left after the last string and a further CONTINUE record both mean more data than the
    // count announced.
    if (pos != records[rec].body.size() || (rec + 1 < records.size() && records[rec + 1].type == kContinue))
        faults << QStringLiteral("SST holds more than its %1 strings").arg(unique);
    if (stringsRead)
        *stringsRead = int(starts.size());

    // EXTSST right after the strings, one bucket per dsst strings.
    if (rec + 1 >= records.size() || records[rec + 1].type != kExtSst) {
        faults << QStringLiteral("no EXTSST after the SST");
        return faults;
    }
    const QByteArray &ext = records[rec + 1].body;
    const int dsst = u16(ext, 0);
    // Rounds up, so 20 strings at 8 a bucket need (20 + 7) / 8 = 3 buckets. The max keeps a stored
    // 0 from dividing by zero.
    const int want = unique == 0 ? 0 : int((unique + dsst - 1) / std::max(dsst, 1));
    if (dsst < 8 || want > 128)
        faults << QStringLiteral("EXTSST: %1 strings a bucket for %2 strings").arg(dsst).arg(unique);
    // After the two-byte bucket size the body holds eight bytes per bucket. A different number
    // ends the check, as the loop below would read past the data.
    if ((ext.size() - 2) % 8 != 0 || (ext.size() - 2) / 8 != want) {
        faults << QStringLiteral("EXTSST: %1 bytes of buckets, %2 buckets wanted").arg(ext.size() - 2).arg(want);
        return faults;
    }
    for (int k = 0; k < want; ++k) {
        // Bucket k describes string k * dsst: with 20 strings at 8 a bucket these are 0, 8 and 16.
        // Rounding up in want keeps the index below the number of strings.
        const Place &p = starts[size_t(k) * size_t(dsst)];
        const uint32_t ib = u32(ext, 2 + 8 * k);
        const uint16_t cb = u16(ext, 6 + 8 * k);
        if (ib != uint32_t(p.streamAt) || cb != uint16_t(p.inRecord))
            faults << QStringLiteral("EXTSST bucket %1: %2/%3, the string is at %4/%5")
                          .arg(k)
                          .arg(ib)
                          .arg(cb)
                          .arg(p.streamAt)
                          .arg(p.inRecord);
    }
    return faults;
}

} // namespace venalto::test::strictbiff
