/*
 * Turns a BIFF2 to BIFF8 record stream into a Book of sheets, cells and texts. parseStream() runs
 * a Parser, which takes the version from the first BOF and then reads either a lone worksheet or
 * the workbook globals followed by the sheet substreams. The globals must come first, since they
 * supply the code page, the sheet types and the shared strings that cells refer to by index.
 * next() steps from record to record, Segments reads strings that run over into CONTINUE records,
 * and a BadRecord thrown while handling one record is caught in the record loop, where the
 * caller's callback decides whether reading goes on.
 */
#include "platform/xls/BiffParser.h"

#include "platform/Codec.h"
#include "platform/xls/Biff.h"

#include <QStringDecoder>
#include <algorithm>
#include <cstring>

namespace venalto::biff {

namespace {

// A record whose contents do not fit its kind; carries the text for the prompt.
struct BadRecord {
    QString what;
};

// The body of a record and of the CONTINUE records after it. Text data of a
// long string runs on over their borders.
class Segments {
public:
    // Only pointers are kept, so the stream must outlive the segments.
    void add(const unsigned char *p, uint32_t n) { m_parts.push_back({p, n}); }
    void reset(const unsigned char *p, uint32_t n)
    {
        m_parts.clear();
        m_parts.push_back({p, n});
        m_part = 0;
        m_pos = 0;
    }

    // Not const, because settle() may first move on over used-up and empty parts.
    bool atEnd()
    {
        settle();
        return m_part >= m_parts.size();
    }

    uint8_t byte()
    {
        settle();
        if (m_part >= m_parts.size())
            throw BadRecord{QStringLiteral("record too short")};
        return m_parts[m_part].p[m_pos++];
    }
    uint16_t u16()
    {
        // The low byte is read in a statement of its own: within one expression the two byte()
        // calls could run in either order. u32() does the same with its halves.
        const uint16_t lo = byte();
        return uint16_t(lo | (byte() << kByteBits));
    }
    uint32_t u32()
    {
        const uint32_t lo = u16();
        return lo | (uint32_t(u16()) << (kByteBits * sizeof(uint16_t)));
    }
    // Crosses borders without looking for an option byte, since only character data has one there.
    // The 64-bit count holds any 32-bit size from the file, and a count larger than the data ends
    // in BadRecord.
    void skip(uint64_t n)
    {
        while (n > 0) {
            settle();
            if (m_part >= m_parts.size())
                throw BadRecord{QStringLiteral("record too short")};
            const uint64_t take = std::min<uint64_t>(n, m_parts[m_part].n - m_pos);
            m_pos += uint32_t(take);
            n -= take;
        }
    }

    // count characters, 8 or 16 bits wide; at each border into a CONTINUE
    // record a new option byte gives the width of what follows.
    QString chars(uint32_t count, bool wide, bool continues)
    {
        // No reserve from the count: a hostile count must not size anything.
        QString out;
        while (count > 0) {
            // settle() must not be called here: it would step over the border silently, and the
            // option byte at the start of the next part would be taken for a character.
            if (m_part >= m_parts.size())
                throw BadRecord{QStringLiteral("text longer than its record")};
            const Part &pt = m_parts[m_part];
            // Whole characters left in this part. With 5 bytes left and wide text this is 2, and
            // the fifth byte is given up at the border.
            const uint32_t avail = (pt.n - m_pos) / (wide ? 2 : 1);
            if (avail == 0) {
                if (!continues || m_part + 1 >= m_parts.size())
                    throw BadRecord{QStringLiteral("text longer than its record")};
                ++m_part; // an odd byte before the border is dropped
                m_pos = 0;
                // An empty CONTINUE has no option byte; the width stays as it was and the next
                // round moves on to the following part.
                if (m_parts[m_part].n > 0)
                    wide = m_parts[m_part].p[m_pos++] & 1;
                continue;
            }
            const uint32_t take = std::min(count, avail);
            const unsigned char *p = pt.p + m_pos;
            if (wide) {
                for (uint32_t i = 0; i < take; ++i)
                    out.append(QChar(char16_t(le16(p + size_t(2) * i))));
                m_pos += 2 * take;
            } else {
                for (uint32_t i = 0; i < take; ++i)
                    out.append(QChar(char16_t(p[i]))); // compressed UTF-16: Latin-1
                m_pos += take;
            }
            count -= take;
        }
        return out;
    }

    // Unlike chars(), takes the whole string from one part and does not cross a border. The
    // subtraction cannot wrap, because settle() leaves m_pos below the size of the current part.
    QByteArray bytes(uint32_t count)
    {
        if (count == 0)
            return {};
        settle();
        if (m_part >= m_parts.size() || m_parts[m_part].n - m_pos < count)
            throw BadRecord{QStringLiteral("text longer than its record")};
        QByteArray out(reinterpret_cast<const char *>(m_parts[m_part].p + m_pos), qsizetype(count));
        m_pos += count;
        return out;
    }

private:
    struct Part {
        const unsigned char *p;
        uint32_t n;
    };
    std::vector<Part> m_parts;
    size_t m_part = 0;
    uint32_t m_pos = 0;

    // Moves to the next unread byte. It is a loop because several empty parts may follow each
    // other; at the very end m_part equals the number of parts, which the readers test before they
    // touch m_parts.
    void settle()
    {
        while (m_part < m_parts.size() && m_pos >= m_parts[m_part].n) {
            ++m_part;
            m_pos = 0;
        }
    }
};

// The BIFF versions told apart by their BOF record.
enum Version : int { Biff2 = 2, Biff3 = 3, Biff4 = 4, Biff5 = 5, Biff8 = 8 };

// Code pages of the CODEPAGE record and their names for QStringDecoder.
// 1252, 0x8001, ASCII and the unknown are read as Windows-1252.
struct CodePageName {
    uint16_t codePage;
    const char *name;
};
constexpr CodePageName kCodePages[] = {
    {437, "IBM437"},        {737, "IBM737"},        {775, "IBM775"},        {850, "IBM850"},
    {852, "IBM852"},        {855, "IBM855"},        {857, "IBM857"},        {860, "IBM860"},
    {861, "IBM861"},        {862, "IBM862"},        {863, "IBM863"},        {864, "IBM864"},
    {865, "IBM865"},        {866, "IBM866"},        {869, "IBM869"},        {874, "windows-874"},
    {932, "Shift_JIS"},     {936, "GBK"},           {949, "windows-949"},   {950, "Big5"},
    {1250, "windows-1250"}, {1251, "windows-1251"}, {1253, "windows-1253"}, {1254, "windows-1254"},
    {1255, "windows-1255"}, {1256, "windows-1256"}, {1257, "windows-1257"}, {1258, "windows-1258"},
    {10000, "macintosh"},   {0x8000, "macintosh"},
};

// Byte strings of BIFF2 to BIFF5 in the file's code page.
class TextDecoder {
public:
    void setCodePage(uint16_t cp)
    {
        // Dropped first, so that a page without a table entry, or one this Qt has no converter
        // for, falls back to Windows-1252 instead of keeping the previous decoder.
        m_decoder.reset();
        m_utf16 = cp == Utf16CodePage;
        const char *name = nullptr;
        for (const CodePageName &c : kCodePages)
            if (c.codePage == cp)
                name = c.name;
        if (name) {
            m_decoder = std::make_unique<QStringDecoder>(name);
            if (!m_decoder->isValid())
                m_decoder.reset();
        }
    }
    QString decode(const QByteArray &bytes) const
    {
        // Code page 1200 is not in the table, so m_decoder is empty then and bytes that do not
        // look like UTF-16 are read as Windows-1252.
        if (m_utf16 && looksLikeUtf16(bytes)) {
            QString s;
            s.reserve(bytes.size() / 2);
            for (qsizetype i = 0; i + 1 < bytes.size(); i += 2)
                s.append(QChar(char16_t(le16(bytes.constData() + i))));
            return s;
        }
        if (!m_decoder)
            return codec::fromCp1252(bytes);
        return m_decoder->decode(bytes);
    }

private:
    std::unique_ptr<QStringDecoder> m_decoder;
    bool m_utf16 = false;

    // Byte strings under code page 1200 (as gnumeric writes Excel 95 files)
    // are plain bytes when they are ASCII and UTF-16 otherwise; UTF-16 of
    // Latin, Greek or Cyrillic text has high bytes below 0x20.
    static bool looksLikeUtf16(const QByteArray &b)
    {
        // Tests the high byte of each little-endian pair: "A" as 41 00 has 00 there and counts as
        // UTF-16, while the plain bytes "ab" (61 62) do not. An odd length cannot be UTF-16.
        constexpr unsigned char kControlEnd = 0x20;
        if (b.isEmpty() || b.size() % 2)
            return false;
        for (qsizetype i = 1; i < b.size(); i += 2)
            if (static_cast<unsigned char>(b[i]) < kControlEnd)
                return true;
        return false;
    }
};

// Example: 0x1EF has both low bits set; shifted right by 2 it is 123, and divided by 100 it gives
// 1.23. 0x3FF00000 has neither bit and is the upper half of the double 1.0.
double rkValue(uint32_t rk)
{
    double v;
    if (rk & rk::Integer) {
        // The cast to a signed type comes before the shift so that the sign survives: 0xFFFFFFFE
        // gives -1.
        v = double(int32_t(rk) >> rk::ValueShift);
    } else {
        const uint64_t bits = uint64_t(rk & rk::DoubleMask) << (kByteBits * sizeof(uint32_t));
        std::memcpy(&v, &bits, sizeof v);
    }
    return (rk & rk::Hundredths) ? v / rk::Hundred : v;
}

double ieee(const unsigned char *p)
{
    const uint64_t bits = le64(p);
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

QString hex4(uint32_t v)
{
    constexpr int kHex = 16, kDigits = 4;
    // Only the digits are put in upper case, so the prefix keeps its small x: 0xFC becomes 0x00FC.
    return QStringLiteral("0x") + QString::number(v, kHex).rightJustified(kDigits, u'0').toUpper();
}

// Every cell record begins with its row and column, then its format: from
// BIFF3 on an XF index, in BIFF2 records three attribute bytes instead.
namespace cellrec {
constexpr uint32_t Row = 0, Column = 2, Xf = 4, XfBytes = 2, Bytes = Xf + XfBytes;
// BIFF2: XF index, hidden and locked; font and number format; alignment,
// borders and shading.
constexpr uint32_t XfAndProtection2 = Xf, FontAndFormat2 = XfAndProtection2 + 1,
                   AlignmentAndBorders2 = FontAndFormat2 + 1, Bytes2 = AlignmentAndBorders2 + 1;
} // namespace cellrec

// Made by cellHeader() after its length check. value points into the stream and owns nothing;
// valueBytes is what remains of the record, which may be more than the value needs.
struct CellHeader {
    uint16_t row = 0, col = 0;
    const unsigned char *value = nullptr; // what follows the header
    uint32_t valueBytes = 0;
};

// Holds the state of one pass over a stream: the read position, the version, the decoder and the
// stop flag. It keeps references to the options and the book and a pointer into the stream, so all
// three must outlive it. The book should come in empty, because shared string indexes are used
// directly as positions in its texts and the first sheet is recognised by the sheet count.
class Parser {
public:
    Parser(const QByteArray &stream, const ParseOptions &options, Book &book)
        : m_data(reinterpret_cast<const unsigned char *>(stream.constData())), m_size(uint64_t(stream.size())),
          m_opt(options), m_book(book)
    {}

    // A Failure is returned only for what the first record shows. Once sheets are being read the
    // result is None, even if reading stopped early at a bad record; the book then holds what was
    // read up to there.
    Failure run()
    {
        uint16_t type;
        uint32_t len;
        const unsigned char *body;
        if (!peekHeader(0, type, len) || 4 + uint64_t(len) > m_size)
            return Failure::NotExcel;
        body = m_data + 4;
        if (type == Bof2)
            m_version = Biff2;
        else if (type == Bof3)
            m_version = Biff3;
        else if (type == Bof4)
            m_version = Biff4;
        else if (type == Bof)
            m_version = (len >= sizeof(uint16_t) && le16(body + bof::Version) >= bof::Biff8) ? Biff8 : Biff5;
        else
            return Failure::NotExcel;
        if (len < bof::Bytes)
            return Failure::NotExcel;
        const uint16_t sheetType = le16(body + bof::Type);
        m_pos = 4 + uint64_t(len);

        // A stream that starts with a worksheet has no globals: it is a single sheet, and its code
        // page, if given, stands among the sheet's own records.
        if (sheetType == Worksheet) {
            m_book.sheets.emplace_back();
            readSheet(m_book.sheets.back(), true);
            return Failure::None;
        }
        if (m_version < Biff5 || sheetType != Globals)
            return Failure::NotWorkbook;
        readGlobals();
        readSubstreams();
        return Failure::None;
    }

private:
    const unsigned char *m_data;
    uint64_t m_size;
    uint64_t m_pos = 0;
    int m_version = 0; // a Version once the BOF is read
    const ParseOptions &m_opt;
    Book &m_book;
    // Once set, next() returns false, which ends every loop however deeply it is nested.
    bool m_stopped = false;
    TextDecoder m_decoder;
    std::vector<uint8_t> m_boundSheetTypes;
    Segments m_seg;
    // A string formula whose STRING record is still to come.
    CellData *m_pendingString = nullptr;

    bool peekHeader(uint64_t at, uint16_t &type, uint32_t &len) const
    {
        if (at + 4 > m_size)
            return false;
        type = le16(m_data + at);
        len = le16(m_data + at + 2);
        return true;
    }

    // The next record; false at the end of the stream. A record running past
    // the end is reported, and reading ends there whatever the answer.
    bool next(uint16_t &type, const unsigned char *&body, uint32_t &len, uint64_t &at)
    {
        if (m_stopped || !peekHeader(m_pos, type, len))
            return false;
        at = m_pos;
        // The sum is formed in 64 bits, so a length near the end of the stream cannot wrap round.
        if (m_pos + 4 + len > m_size) {
            bad(type, at, QStringLiteral("record runs past the end of the file"));
            m_stopped = true;
            return false;
        }
        body = m_data + m_pos + 4;
        // The position moves on before the record is handled. A handler that throws halfway
        // therefore costs just this record, and reading can resume at the next one.
        m_pos += 4 + uint64_t(len);
        return true;
    }

    // Gathers the CONTINUE records that follow into the segments.
    void gatherContinues(const unsigned char *body, uint32_t len)
    {
        m_seg.reset(body, len);
        uint16_t t;
        uint32_t l;
        // A CONTINUE that runs past the end is left alone here; next() meets it again and reports
        // it.
        while (peekHeader(m_pos, t, l) && t == Continue && m_pos + 4 + l <= m_size) {
            m_seg.add(m_data + m_pos + 4, l);
            m_pos += 4 + uint64_t(l);
        }
    }

    void bad(uint16_t type, uint64_t at, const QString &what)
    {
        const QString prompt = QStringLiteral("Bad record %1 at offset %2: %3").arg(hex4(type)).arg(at).arg(what)
                               + QLatin1Char('\n') + QStringLiteral("Continue?");
        // Without a callback the first bad record ends the reading.
        if (!m_opt.askContinue || !m_opt.askContinue(prompt))
            m_stopped = true;
    }

    // To be called just after a BOF has been read, hence the depth of 1. A BOF inside, such as a
    // chart within a skipped sheet, raises it to 2, so that the chart's EOF does not end the
    // skipping early.
    void skipSubstream()
    {
        int depth = 1;
        uint16_t type;
        uint32_t len;
        const unsigned char *body;
        uint64_t at;
        while (depth > 0 && next(type, body, len, at)) {
            if (type == Bof || type == Bof2 || type == Bof3 || type == Bof4)
                ++depth;
            else if (type == Eof)
                --depth;
        }
    }

    void readGlobals()
    {
        uint16_t type;
        uint32_t len;
        const unsigned char *body;
        uint64_t at;
        while (next(type, body, len, at)) {
            if (type == Eof)
                return;
            try {
                switch (type) {
                case CodePage:
                    if (len < 2)
                        throw BadRecord{QStringLiteral("record too short")};
                    m_decoder.setCodePage(le16(body));
                    break;
                case BoundSheet:
                    if (len < boundsheet::Name)
                        throw BadRecord{QStringLiteral("record too short")};
                    // Only the type is kept. Position in this list is what readSubstreams() goes
                    // by: the first entry belongs to the first BOF after the globals, and so on.
                    m_boundSheetTypes.push_back(body[boundsheet::Type]);
                    break;
                case Sst:
                    // Moves m_pos past the CONTINUE records, so the loop above sees the record
                    // that follows them next.
                    gatherContinues(body, len);
                    readSst();
                    break;
                case Bof: skipSubstream(); break;
                default: break;
                }
            } catch (const BadRecord &b) {
                bad(type, at, b.what);
            }
        }
    }

    void readSst()
    {
        m_seg.skip(sst::TotalBytes);
        const uint32_t unique = m_seg.u32();
        // The strings go to the front of texts in file order, which makes an SST index a position
        // in texts. The count only bounds the loop; running out of data ends it too. If a string
        // is damaged, those before it stay.
        for (uint32_t i = 0; i < unique && !m_seg.atEnd(); ++i)
            m_book.texts.push_back(unicodeString(false));
    }

    // A BIFF8 string: 16-bit (or 8-bit) character count, options, then the
    // characters, rich-text runs and phonetic data.
    QString unicodeString(bool count8)
    {
        const uint32_t count = count8 ? m_seg.byte() : m_seg.u16();
        const uint8_t flags = m_seg.byte();
        const uint32_t runs = (flags & unicode::Rich) ? m_seg.u16() : 0;
        const uint32_t ext = (flags & unicode::Phonetic) ? m_seg.u32() : 0;
        QString s = m_seg.chars(count, flags & unicode::Wide, true);
        m_seg.skip(uint64_t(runs) * unicode::RunBytes);
        m_seg.skip(ext);
        return s;
    }

    // A cell's text: BIFF8 unicode string, else bytes in the code page with
    // a 16-bit (BIFF3 to BIFF5) or 8-bit (BIFF2) length.
    QString cellString(bool count8)
    {
        if (m_version >= Biff8)
            return unicodeString(count8);
        const uint32_t count = count8 ? m_seg.byte() : m_seg.u16();
        return m_decoder.decode(m_seg.bytes(count));
    }

    void readSubstreams()
    {
        size_t index = 0;
        uint16_t type;
        uint32_t len;
        const unsigned char *body;
        uint64_t at;
        while (next(type, body, len, at)) {
            if (type != Bof)
                continue; // nothing belongs between the sheets
            // A BOF too short to hold a type gets 0, which is no worksheet, so its substream is
            // skipped.
            const uint16_t sheetType = len >= bof::Bytes ? le16(body + bof::Type) : 0;
            // A substream beyond the end of the BOUNDSHEET list is judged by its BOF alone.
            const bool listedAsWorksheet = index >= m_boundSheetTypes.size() || m_boundSheetTypes[index] == 0;
            // Counted for every BOF, skipped ones included, or the substreams after a chart sheet
            // would be matched with the wrong entries.
            ++index;
            if (sheetType == Worksheet && listedAsWorksheet) {
                m_book.sheets.emplace_back();
                readSheet(m_book.sheets.back(), m_book.sheets.size() == 1);
                if (m_opt.firstSheetOnly)
                    return;
            } else {
                skipSubstream();
            }
        }
    }

    // Gives the cell at this position, emptied, so nothing of an earlier record for it remains.
    // Callers check and decode their record first: one that turns out damaged then leaves the
    // earlier cell as it was.
    CellData &cell(SheetData &sheet, uint32_t col, uint32_t row)
    {
        m_pendingString = nullptr;
        CellData &c = sheet.cells[SheetData::key(int(col), int(row))];
        c = CellData{};
        return c;
    }

    // Blank cells first to last of a row: a value read before there is gone,
    // as a later record replaces an earlier one.
    void blanks(SheetData &sheet, bool first, uint32_t col, uint32_t last, uint32_t row)
    {
        m_pendingString = nullptr;
        // With no cells stored there is nothing to erase, which spares the walk over long blank
        // runs.
        if (!sheet.cells.empty())
            for (uint32_t c = col; c <= last; ++c)
                sheet.cells.erase(SheetData::key(int(c), int(row)));
        auto &runs = sheet.blanks;
        // Extends the latest run when the new one overlaps or directly follows it: after columns 2
        // to 4, a blank in column 5 makes 2 to 5, while one in column 7 starts a new run. Runs
        // that arrive out of order are left to settleBlanks().
        if (!runs.empty() && runs.back().row == row && runs.back().first <= col && col <= runs.back().last + 1u)
            runs.back().last = uint16_t(std::max<uint32_t>(runs.back().last, last));
        else
            runs.push_back({uint16_t(row), uint16_t(col), uint16_t(last)});
        // Reported at once and for the first sheet only, so the calls come in file order, and a
        // cell that is blanked twice is reported twice.
        if (first && m_opt.onBlank)
            for (uint32_t c = col; c <= last; ++c)
                m_opt.onBlank(int(c), int(row));
    }

    // Sorts the runs and joins those that touch, so that a lookup finds
    // a cell's run as the last one starting at or before it.
    static void settleBlanks(SheetData &sheet)
    {
        auto &runs = sheet.blanks;
        std::sort(runs.begin(), runs.end(), [](const BlankRun &a, const BlankRun &b) {
            return a.row != b.row ? a.row < b.row : a.first < b.first;
        });
        size_t out = 0;
        for (size_t i = 0; i < runs.size(); ++i) {
            // Works in place: out never passes i, so no unread run is overwritten. Columns 2-4,
            // 4-6 and 8-8 of one row become 2-6 and 8-8. The larger end is taken because a run may
            // lie wholly inside the one before it, as 3-4 in 1-9.
            if (out > 0 && runs[out - 1].row == runs[i].row && runs[i].first <= runs[out - 1].last + 1u)
                runs[out - 1].last = std::max(runs[out - 1].last, runs[i].last);
            else
                runs[out++] = runs[i];
        }
        runs.resize(out);
        runs.shrink_to_fit();
    }

    // Cell texts are appended behind the shared strings, so the indexes handed out earlier stay
    // valid.
    uint32_t addText(const QString &s)
    {
        m_book.texts.push_back(s);
        return uint32_t(m_book.texts.size() - 1);
    }

    static void need(uint32_t len, uint32_t min)
    {
        if (len < min)
            throw BadRecord{QStringLiteral("record too short")};
    }

    void readSheet(SheetData &sheet, bool first)
    {
        uint16_t type;
        uint32_t len;
        const unsigned char *body;
        uint64_t at;
        // A string result still awaited by the previous sheet must not be filled from this one.
        m_pendingString = nullptr;
        while (next(type, body, len, at)) {
            if (type == Eof)
                break;
            try {
                record(sheet, first, type, body, len);
            } catch (const BadRecord &b) {
                bad(type, at, b.what);
            }
        }
        // Also reached when reading stopped early, so isBlank() works on a partly read sheet as
        // well.
        settleBlanks(sheet);
    }

    // Needs at least the 8 result bytes in h, which the call in cellRecord() asks cellHeader() to
    // check.
    void formula(SheetData &sheet, const CellHeader &h)
    {
        const unsigned char *r = h.value;
        // No ordinary number is lost to the marker: a double whose top 16 bits are all ones is a
        // NaN.
        if (le16(r + formula::Marker) != formula::NotANumber) {
            CellData &c = cell(sheet, h.col, h.row);
            c.kind = CellData::Number;
            c.formula = true;
            c.number = ieee(r);
            return;
        }
        switch (r[formula::ResultKind]) {
        case formula::TextResult: { // in the STRING record that follows
            CellData &c = cell(sheet, h.col, h.row);
            c.kind = CellData::Text;
            c.formula = true;
            // Reserves an empty text of the cell's own, which the STRING record overwrites later.
            // If none comes, the formula simply has an empty text.
            c.text = addText(QString());
            m_pendingString = &c;
            return;
        }
        case formula::BoolResult:
        case formula::ErrorResult: {
            CellData &c = cell(sheet, h.col, h.row);
            c.kind = r[formula::ResultKind] == formula::BoolResult ? CellData::Bool : CellData::Error;
            c.formula = true;
            c.code = r[formula::ResultCode];
            return;
        }
        // No STRING record belongs to this kind, so m_pendingString stays cleared and a later one
        // is ignored.
        case formula::EmptyResult: {
            CellData &c = cell(sheet, h.col, h.row);
            c.kind = CellData::Text;
            c.formula = true;
            c.text = addText(QString());
            return;
        }
        default: throw BadRecord{QStringLiteral("unknown formula result")};
        }
    }

    // The row, column and format every cell record begins with, once the
    // record is known to hold them and valueBytes more.
    CellHeader cellHeader(uint16_t type, const unsigned char *body, uint32_t len, uint32_t valueBytes) const
    {
        // The record number settles the layout except for FORMULA, whose number BIFF2 shares with
        // BIFF5 and later; there the version of the stream decides.
        const bool biff2 = type == Blank2 || type == Number2 || type == Integer2 || type == Label2 || type == BoolErr2
                           || (type == Formula && m_version == 2);
        const uint32_t size = biff2 ? cellrec::Bytes2 : cellrec::Bytes;
        // Must come before the subtraction below, which would wrap for a record shorter than its
        // header. A NUMBER needs 6 + 8 = 14 bytes, its BIFF2 form 7 + 8 = 15.
        need(len, size + valueBytes);
        return {le16(body + cellrec::Row), le16(body + cellrec::Column), body + size, len - size};
    }

    // A cell of its own kind; the value follows the cell header.
    void cellRecord(SheetData &sheet, bool first, uint16_t type, const unsigned char *body, uint32_t len)
    {
        switch (type) {
        case Blank:
        case Blank2: {
            const CellHeader h = cellHeader(type, body, len, 0);
            blanks(sheet, first, h.col, h.col, h.row);
            return;
        }
        case Number:
        case Number2:
        case Integer2:
        case Rk: {
            const CellHeader h = cellHeader(type, body, len,
                                            type == Integer2 ? IntegerBytes
                                            : type == Rk     ? RkBytes
                                                             : NumberBytes);
            CellData &c = cell(sheet, h.col, h.row);
            c.kind = CellData::Number;
            c.number = type == Integer2 ? le16(h.value) : type == Rk ? rkValue(le32(h.value)) : ieee(h.value);
            return;
        }
        case Label:
        case RString:
        case Label2: {
            const CellHeader h = cellHeader(type, body, len, 0);
            m_seg.reset(h.value, h.valueBytes);
            // Decoded before cell() is called, because a string longer than its record throws.
            // Formatting runs after the characters of an RSTRING are left unread.
            const QString s = cellString(type == Label2);
            CellData &c = cell(sheet, h.col, h.row);
            c.kind = CellData::Text;
            c.text = addText(s);
            return;
        }
        case LabelSst: {
            const CellHeader h = cellHeader(type, body, len, SstIndexBytes);
            const uint32_t index = le32(h.value);
            if (index >= m_book.texts.size())
                throw BadRecord{QStringLiteral("shared string %1 does not exist").arg(index)};
            CellData &c = cell(sheet, h.col, h.row);
            c.kind = CellData::Text;
            // Shares the text at this index instead of copying it; many cells may refer to the
            // same one.
            c.text = index;
            return;
        }
        case BoolErr:
        case BoolErr2: { // the code, then 1 for an error
            const CellHeader h = cellHeader(type, body, len, BoolErrBytes);
            CellData &c = cell(sheet, h.col, h.row);
            c.kind = h.value[1] ? CellData::Error : CellData::Bool;
            c.code = h.value[0];
            return;
        }
        case Formula: // BIFF2 and BIFF5 on share the number
        case Formula3:
        case Formula4: // the result's 8 bytes lead the value
            formula(sheet, cellHeader(type, body, len, formula::ResultBytes));
            return;
        default: return;
        }
    }

    // MULRK and MULBLANK: a row and a first column, then a run of cells.
    void multipleCells(SheetData &sheet, bool first, uint16_t type, const unsigned char *body, uint32_t len)
    {
        need(len, cellrec::Bytes);
        const uint16_t row = le16(body + cellrec::Row), col = le16(body + cellrec::Column);
        if (type == MulBlank) {
            // The 6 bytes taken off are the row, the first column and the last column that closes
            // the record; the last column itself is not read. A body of 12 bytes thus holds 3
            // blank cells.
            const uint32_t n = (len - cellrec::Bytes) / cellrec::XfBytes;
            // Without this test, column 0 with no cells would wrap round in the subtraction and
            // blank the whole row.
            if (n > 0)
                blanks(sheet, first, col, std::min<uint32_t>(col + n - 1, LastIndex), row);
            return;
        }
        // Each cell its XF index and RK value.
        constexpr uint32_t rkBytes = cellrec::XfBytes + RkBytes;
        const uint32_t n = (len - cellrec::Bytes) / rkBytes;
        // Stops at the last column a 16-bit index can name, however many values the record still
        // holds.
        for (uint32_t i = 0; i < n && col + i <= LastIndex; ++i) {
            CellData &c = cell(sheet, col + i, row);
            c.kind = CellData::Number;
            // For the second cell (i = 1) the offset is 4 + 6 + 2 = 12, just past its XF index at
            // bytes 10 and 11.
            c.number = rkValue(le32(body + cellrec::Xf + size_t(rkBytes) * i + cellrec::XfBytes));
        }
    }

    void record(SheetData &sheet, bool first, uint16_t type, const unsigned char *body, uint32_t len)
    {
        switch (type) {
        case Bof:
        case Bof2:
        case Bof3:
        case Bof4: // an embedded chart
            // Skipped as a whole, since the EOF of the embedded substream would otherwise end the
            // sheet in readSheet().
            skipSubstream();
            return;
        case CodePage:
            need(len, sizeof(uint16_t));
            m_decoder.setCodePage(le16(body));
            return;
        case Dimensions2:
            need(len, dimensions::Bytes2);
            // The field holds the last row + 1, so 10 gives 9, and 0, a sheet without rows, gives
            // -1.
            sheet.lastRow = int(le16(body + dimensions::LastRow)) - 1;
            return;
        case Dimensions:
            if (m_version >= Biff8 && len >= dimensions::Bytes8) {
                // Limited while still unsigned, so a huge value cannot turn negative in the cast;
                // the result is at most 65,535.
                sheet.lastRow = int(std::min<uint32_t>(le32(body + dimensions::LastRow8), Rows8)) - 1;
            } else {
                need(len, dimensions::Bytes5);
                sheet.lastRow = int(le16(body + dimensions::LastRow)) - 1;
            }
            return;
        case MulBlank:
        case MulRk: multipleCells(sheet, first, type, body, len); return;
        case String:
        case String2: {
            if (!m_pendingString)
                return; // a stray result belongs to no cell
            CellData *target = m_pendingString;
            // Cleared before the string is read, so if that throws, the cell keeps its reserved
            // empty text and a second STRING record cannot overwrite it.
            m_pendingString = nullptr;
            // Only here can the text run on into CONTINUE records; in the other cases it has to
            // fit its own record.
            if (type == String && m_version >= Biff8)
                gatherContinues(body, len);
            else
                m_seg.reset(body, len);
            m_book.texts[target->text] = cellString(type == String2);
            return;
        }
        default:
            // Cells, and formats, column widths, array and shared formulas
            // that cellRecord() passes over.
            cellRecord(sheet, first, type, body, len);
            return;
        }
    }
};

} // namespace

// Needs the runs sorted and joined by settleBlanks(), so it gives no valid answer while the sheet
// is still being read, for instance from onBlank.
bool SheetData::isBlank(int col, int row) const
{
    // Finds the first run starting after the cell, so the one before it is the only candidate.
    // With runs 2-6 and 8-8 in a row, column 5 finds 8-8, steps back to 2-6 and is blank; column 7
    // steps back to the same run but lies past its end.
    const auto after = std::upper_bound(blanks.begin(), blanks.end(), std::pair{row, col},
                                        [](const std::pair<int, int> &k, const BlankRun &r) {
                                            return k.first != r.row ? k.first < r.row : k.second < r.first;
                                        });
    if (after == blanks.begin())
        return false;
    const BlankRun &r = *(after - 1);
    // The row must be compared as well: the run before may belong to an earlier row. That it
    // starts at or before col follows from the search.
    return r.row == row && col <= r.last;
}

// Adds to book rather than replacing it, so pass an empty one. Callbacks in options run during
// this call.
Failure parseStream(const QByteArray &stream, const ParseOptions &options, Book &book)
{
    Parser p(stream, options, book);
    return p.run();
}

QString errorText(uint8_t code)
{
    switch (code) {
    case NullError: return QStringLiteral("#NULL!");
    case Div0Error: return QStringLiteral("#DIV/0!");
    case ValueError: return QStringLiteral("#VALUE!");
    case RefError: return QStringLiteral("#REF!");
    case NameError: return QStringLiteral("#NAME?");
    case NumError: return QStringLiteral("#NUM!");
    default: return QStringLiteral("#N/A"); // NaError, and codes no version has
    }
}

} // namespace venalto::biff
