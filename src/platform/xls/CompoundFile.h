#pragma once
// Reads one stream out of an OLE2 compound file held in memory. Every chain
// is checked against the file: a loop, a sector beyond the end or a size the
// chains cannot hold makes the file unreadable, never a hang or an
// allocation larger than the file.
//
// Header, the first 512 bytes (it fills sector -1; sector n begins at
// (n + 1) * sector size). Every integer is little-endian.
//   offset  size  meaning
//        0     8  signature D0 CF 11 E0 A1 B1 1A E1
//       24     2  minor version, 0x003E
//       26     2  major version: 3 (512-byte sectors, 32-bit stream sizes)
//                 or 4
//       28     2  byte order mark FFFE
//       30     2  sector shift: sector size = 1 << shift (7 to 16 read)
//       32     2  mini sector shift, below the sector shift
//       44     4  number of FAT sectors
//       48     4  first sector of the directory
//       56     4  mini stream cutoff: smaller streams live in the mini stream
//       60     4  first sector of the mini FAT
//       64     4  number of mini FAT sectors
//       68     4  first DIFAT sector, the chain of further FAT sector numbers
//       72     4  number of DIFAT sectors
//       76   436  the first 109 FAT sector numbers
//
// A FAT (and mini FAT) sector holds 4-byte links: the next sector of the
// chain, EndOfChain, FreeSect or above MaxRegSect a special value. A DIFAT
// sector holds FAT sector numbers, its last entry the next DIFAT sector.
//
// Directory entry, 128 bytes; entry 0 is the root storage, whose stream is
// the mini stream:
//   offset  size  meaning
//        0    64  name in UTF-16, NUL-terminated
//       64     2  bytes of the name including the NUL
//       66     1  type: 0 unused, 2 stream, 5 root storage
//       67     1  colour in the red-black tree: 1 black
//       68     4  left sibling, NoStream for none
//       72     4  right sibling
//       76     4  child: the root's first entry
//      116     4  first sector
//      120     8  size in bytes (version 3: the low 4 bytes only)
#include <QByteArray>
#include <QStringList>
#include <optional>

namespace venalto::ole2 {

namespace header {
constexpr int Bytes = 512, SignatureBytes = 8, MinorVersion = 24, MajorVersion = 26, ByteOrder = 28, SectorShift = 30,
              MiniSectorShift = 32, FatSectors = 44, FirstDirectory = 48, MiniCutoff = 56, FirstMiniFat = 60,
              MiniFatSectors = 64, FirstDifat = 68, DifatSectors = 72, HeaderFat = 76, HeaderFatEntries = 109;
constexpr unsigned SmallestShift = 7, LargestShift = 16, SmallestMiniShift = 2;
constexpr int Version3 = 3;
} // namespace header

namespace entry {
constexpr int Bytes = 128, Name = 0, NameBytes = 64, NameLength = 64, Type = 66, Colour = 67, Left = 68, Right = 72,
              Child = 76, Start = 116, Size = 120, SizeHigh = 124;
constexpr unsigned char Unused = 0, Stream = 2, Root = 5, Black = 1;
} // namespace entry

constexpr int kLinkBytes = 4;

bool hasSignature(const QByteArray &file);

struct Malformed {};

// The first stream whose name matches one of names (case-insensitive, in
// the order given); nullopt when the file holds none of them. Throws
// Malformed when the compound file is broken.
std::optional<QByteArray> readStream(const QByteArray &file, const QStringList &names);

} // namespace venalto::ole2
