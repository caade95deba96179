#pragma once
// Record numbers shared by the writer and the reader.
#include "platform/LittleEndian.h"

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

// One record: number, length, body. Bodies here are always below 64 KiB.
inline void putRecord(QByteArray &out, uint16_t type, const QByteArray &body)
{
    append16(out, type);
    append16(out, uint16_t(body.size()));
    out.append(body);
}

} // namespace venalto::biff
