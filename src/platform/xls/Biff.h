#pragma once
// Little-endian helpers and record numbers shared by the writer and the reader.
#include <QByteArray>
#include <cstdint>

namespace venalto::biff {

enum Record : uint16_t {
    Eof = 0x000A,
    Window1 = 0x003D,
    Dimensions2 = 0x0000,
    Dimensions = 0x0200,
    Blank = 0x0201,
    Integer2 = 0x0002,
    Number2 = 0x0003,
    Label2 = 0x0004,
    BoolErr2 = 0x0005,
    String2 = 0x0007,
    Blank2 = 0x0001,
    Continue = 0x003C,
    CodePage = 0x0042,
    BoundSheet = 0x0085,
    MulRk = 0x00BD,
    MulBlank = 0x00BE,
    RString = 0x00D6,
    Sst = 0x00FC,
    LabelSst = 0x00FD,
    Number = 0x0203,
    Label = 0x0204,
    BoolErr = 0x0205,
    Formula3 = 0x0206,
    String = 0x0207,
    Formula4 = 0x0406,
    Formula = 0x0006, // BIFF2, and BIFF5 on again; BIFF3 and BIFF4 have their own
    Rk = 0x027E,
    Window2 = 0x023E,
    Bof2 = 0x0009,
    Bof3 = 0x0209,
    Bof4 = 0x0409,
    Bof = 0x0809,
    Xf4 = 0x0443,
};

// BOF types. Charts (0x0020), macro sheets (0x0040) and Excel 4.0
// workbooks (0x0100) are neither.
enum SheetType : uint16_t {
    Globals = 0x0005,
    Worksheet = 0x0010,
};

inline void put16(QByteArray &out, uint16_t v)
{
    out.append(char(v & 0xFF));
    out.append(char(v >> 8));
}

inline void put32(QByteArray &out, uint32_t v)
{
    put16(out, uint16_t(v & 0xFFFF));
    put16(out, uint16_t(v >> 16));
}

// One record: number, length, body. Bodies here are always below 64 KiB.
inline void putRecord(QByteArray &out, uint16_t type, const QByteArray &body)
{
    put16(out, type);
    put16(out, uint16_t(body.size()));
    out.append(body);
}

inline uint16_t get16(const unsigned char *p)
{
    return uint16_t(p[0] | (p[1] << 8));
}

inline uint32_t get32(const unsigned char *p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

} // namespace venalto::biff
