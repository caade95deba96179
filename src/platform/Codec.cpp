/*
 * Converts text between QString and two single-byte code pages, with one table per page for the
 * upper bytes. Decoding indexes the table by the byte. Encoding needs the reverse: Windows-1252
 * scans its 32 irregular entries, code page 850 uses a map built once from its table. Apart from
 * the HTML form, each conversion gives one output unit per input unit, so the result is sized up
 * front and filled by index.
 */
#include "platform/Codec.h"

#include <array>

namespace venalto::codec {
namespace {

// Holds bytes 0x80 to 0x9F in byte order. In the other bytes the value and the character code are
// equal, so they need no entry.
const std::array<char16_t, 32> kCp1252High = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                              0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                              0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                              0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// The index is the byte less 0x80, so the order of the entries is the mapping itself. The reverse
// map is built from it and follows any change.
const std::array<char16_t, 128> kCp850High = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x00D7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x00AE, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x00C1, 0x00C2, 0x00C0, 0x00A9, 0x2563, 0x2551, 0x2557, 0x255D, 0x00A2, 0x00A5, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x00E3, 0x00C3, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x00A4, 0x00F0, 0x00D0, 0x00CA, 0x00CB, 0x00C8, 0x0131, 0x00CD, 0x00CE, 0x00CF, 0x2518, 0x250C,
    0x2588, 0x2584, 0x00A6, 0x00CC, 0x2580, 0x00D3, 0x00DF, 0x00D4, 0x00D2, 0x00F5, 0x00D5, 0x00B5, 0x00FE,
    0x00DE, 0x00DA, 0x00DB, 0x00D9, 0x00FD, 0x00DD, 0x00AF, 0x00B4, 0x00AD, 0x00B1, 0x2017, 0x00BE, 0x00B6,
    0x00A7, 0x00F7, 0x00B8, 0x00B0, 0x00A8, 0x00B7, 0x00B9, 0x00B3, 0x00B2, 0x25A0, 0x00A0};

// Reverse lookup: -1 when the character has no byte.
int cp1252ByteOf(char16_t u)
{
    // Codes from 0x80 to 0x9F fall through to the table: U+0081 stands at index 1 and gives 0x81,
    // while U+0085 has no entry and gives -1.
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF))
        return u;
    for (int i = 0; i < 32; ++i)
        if (kCp1252High[i] == u)
            return 0x80 + i;
    return -1;
}

// One entry for each UTF-16 unit, so a lookup needs neither search nor range check. The short has
// room for 0 to 255 and for -1, the mark of a missing byte.
struct Cp850Reverse {
    std::array<short, 65536> map{};
    Cp850Reverse()
    {
        // Must come before the two loops. Entries left at 0 would pass for byte 0.
        map.fill(-1);
        for (int i = 0; i < 128; ++i)
            map[i] = static_cast<short>(i);
        for (int i = 0; i < 128; ++i)
            map[kCp850High[i]] = static_cast<short>(0x80 + i);
    }
};

const Cp850Reverse &cp850Reverse()
{
    // Built at the first call and then kept, 128 KB in all. The language makes other threads wait
    // while one builds it.
    static const Cp850Reverse r;
    return r;
}

} // namespace

QString fromCp1252(const QByteArray &bytes)
{
    QString out(bytes.size(), Qt::Uninitialized);
    QChar *d = out.data();
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        // char may be signed; without the cast a byte from 0x80 up could turn negative and miss
        // the table. Byte 0x93 takes index 19, which is U+201C.
        const auto b = static_cast<unsigned char>(bytes[i]);
        d[i] = (b >= 0x80 && b < 0xA0) ? QChar(kCp1252High[b - 0x80]) : QChar(b);
    }
    return out;
}

QByteArray toCp1252(const QString &text)
{
    QByteArray out(text.size(), Qt::Uninitialized);
    char *d = out.data();
    const char16_t *in = reinterpret_cast<const char16_t *>(text.constData());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const int b = cp1252ByteOf(in[i]);
        // A character beyond U+FFFF is two units in the QString, neither with a byte, so it leaves
        // two question marks.
        d[i] = b < 0 ? '?' : static_cast<char>(b);
    }
    return out;
}

QByteArray toCp1252Html(const QString &text)
{
    QByteArray out;
    // Just a first guess: a reference takes several bytes, so the result may grow past it.
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        const int b = cp1252ByteOf(c.unicode());
        if (b >= 0) {
            out.append(static_cast<char>(b));
            continue;
        }
        char32_t code = c.unicode();
        // A surrogate pair becomes one reference: D83D DE00 is U+1F600 and is written with the
        // number 128512. Stepping over the low half keeps it from being written a second time. An
        // unpaired surrogate gets a reference with its own code.
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            code = QChar::surrogateToUcs4(c, text[i + 1]);
            ++i;
        }
        out.append("&#").append(QByteArray::number(static_cast<qulonglong>(code))).append(';');
    }
    return out;
}

bool fitsCp1252(const QString &text)
{
    for (QChar c : text)
        if (cp1252ByteOf(c.unicode()) < 0)
            return false;
    return true;
}

QChar cp850Char(unsigned char b)
{
    return b < 0x80 ? QChar(b) : QChar(kCp850High[b - 0x80]);
}

unsigned char cp850Byte(QChar c, bool *ok)
{
    const short b = cp850Reverse().map[c.unicode()];
    // The substitute is a question mark too, so ok is the one way to tell it from a question mark
    // in the text.
    if (ok)
        *ok = b >= 0;
    return b < 0 ? '?' : static_cast<unsigned char>(b);
}

QString fromCp850(const QByteArray &bytes)
{
    return fromCp850(bytes.constData(), bytes.size());
}

QString fromCp850(const char *bytes, qsizetype size)
{
    QString out(size, Qt::Uninitialized);
    char16_t *d = reinterpret_cast<char16_t *>(out.data());
    const auto *in = reinterpret_cast<const unsigned char *>(bytes);
    // Mostly ASCII: tested and widened in loops the compiler does on many
    // bytes at once.
    unsigned high = 0;
    for (qsizetype i = 0; i < size; ++i)
        high |= in[i];
    // The OR of the bytes has its top bit set as soon as one byte has, so a result below 0x80
    // proves the whole text ASCII. Empty input takes this branch too and gives an empty text.
    if (high < 0x80) {
        for (qsizetype i = 0; i < size; ++i)
            d[i] = in[i];
    } else {
        for (qsizetype i = 0; i < size; ++i)
            d[i] = in[i] < 0x80 ? char16_t(in[i]) : kCp850High[in[i] - 0x80];
    }
    return out;
}

QByteArray toCp850(const QString &text)
{
    QByteArray out(text.size(), Qt::Uninitialized);
    char *d = out.data();
    for (qsizetype i = 0; i < text.size(); ++i)
        d[i] = static_cast<char>(cp850Byte(text[i]));
    return out;
}

} // namespace venalto::codec
