#pragma once
// Record numbers and record bodies shared by the writer and the reader.
// A record is its number (2 bytes), the length of its body (2 bytes) and
// the body. Every integer is little-endian. The bodies read or written here:
//
// BOF (BIFF5 and BIFF8):
//   offset  size  meaning
//        0     2  version: 0x0500, or 0x0600 and above for BIFF8
//        2     2  substream type, see SheetType
//        4     2  build of the writing program   (BIFF8, written only)
//        6     2  its year                        (BIFF8, written only)
//        8     4  file history flags              (BIFF8, written only)
//       12     4  lowest version that reads it    (BIFF8, written only)
//
// BOUNDSHEET (BIFF5 on): 0 4 stream offset of the sheet's BOF; 4 1
// visibility; 5 1 sheet type (0 worksheet); 6 the name, a short string.
//
// CODEPAGE: 0 2 the code page of byte strings (1200: UTF-16).
//
// DIMENSIONS: BIFF8 (14 bytes): 0 4 first row, 4 4 last row + 1, 8 2
// first column, 10 2 last column + 1, 12 2 reserved. BIFF3 to BIFF5
// (10 bytes) and BIFF2 (8 bytes): the rows as 2 bytes each, then the
// columns.
//
// SST: 0 4 string cells in the workbook, 4 4 unique strings, then the
// strings (see unicode string).
//
// A BIFF8 unicode string: character count (2 bytes, 1 in short strings),
// option flags (1 byte: 0x01 16-bit characters, 0x04 phonetic data
// follows, 0x08 rich text follows), the number of rich-text runs (2 bytes,
// with 0x08), the size of the phonetic data (4 bytes, with 0x04), the
// characters, 4 bytes per run, the phonetic data.
//
// Cell records begin with row (2), column (2) and format (BIFF3 on an XF
// index of 2 bytes; BIFF2 three attribute bytes), then:
//   NUMBER    8  IEEE double          INTEGER (BIFF2)  2  unsigned
//   RK        4  an RK value: bit 0 the value / 100, bit 1 an integer in
//                bits 2 to 31, else the high 30 bits of a double
//   LABEL        a string (BIFF2: 1-byte length)   LABELSST  4  SST index
//   BOOLERR   2  the value or error code, then 1 for an error
//   FORMULA   8  the result, then flags and the parsed formula. Bytes 6-7
//                0xFFFF mark a result that is no number: byte 0 says which
//                (0 text in the STRING record that follows, 1 boolean,
//                2 error, 3 empty text), byte 2 holds a boolean or error.
// MULRK and MULBLANK: row, first column, then per cell its XF index and
// (MULRK) its RK value.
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

namespace bof {
constexpr uint32_t Version = 0, Type = 2, Bytes = 4;
constexpr uint16_t Biff5 = 0x0500, Biff8 = 0x0600;
} // namespace bof

namespace boundsheet {
constexpr uint32_t Offset = 0, Visibility = 4, Type = 5, Name = 6;
} // namespace boundsheet

namespace dimensions {
constexpr uint32_t Bytes2 = 8, Bytes5 = 10, Bytes8 = 14, LastRow8 = 4, LastRow = 2;
} // namespace dimensions

namespace sst {
constexpr uint32_t TotalBytes = 4;
} // namespace sst

namespace unicode {
constexpr uint8_t Wide = 0x01, Phonetic = 0x04, Rich = 0x08;
constexpr uint32_t RunBytes = 4;
} // namespace unicode

namespace rk {
constexpr uint32_t Hundredths = 0x01, Integer = 0x02, ValueShift = 2, DoubleMask = 0xFFFFFFFCu;
constexpr double Hundred = 100.0;
} // namespace rk

namespace formula {
constexpr uint32_t ResultBytes = 8, Marker = 6, ResultKind = 0, ResultCode = 2;
constexpr uint16_t NotANumber = 0xFFFF;
enum ResultKind : uint8_t { TextResult = 0, BoolResult = 1, ErrorResult = 2, EmptyResult = 3 };
} // namespace formula

constexpr uint32_t NumberBytes = 8, IntegerBytes = 2, RkBytes = 4, SstIndexBytes = 4, BoolErrBytes = 2;
constexpr uint16_t Utf16CodePage = 1200;
// BIFF8 sheets have 65,536 rows.
constexpr uint32_t Rows8 = 0x10000;

// Error codes of BOOLERR and formula results.
enum ErrorCode : uint8_t {
    NullError = 0x00,
    Div0Error = 0x07,
    ValueError = 0x0F,
    RefError = 0x17,
    NameError = 0x1D,
    NumError = 0x24,
    NaError = 0x2A,
};

// BOF types. Charts (0x0020), macro sheets (0x0040) and Excel 4.0
// workbooks (0x0100) are neither.
enum SheetType : uint16_t {
    Globals = 0x0005,
    Worksheet = 0x0010,
};

// Rows and columns are 16-bit in every cell record.
constexpr int LastIndex = 0xFFFF;

// One record: number, length, body. Bodies here are always below 64 KiB.
inline void putRecord(QByteArray &out, uint16_t type, const QByteArray &body)
{
    append16(out, type);
    append16(out, uint16_t(body.size()));
    out.append(body);
}

} // namespace venalto::biff
