#pragma once
// Little-endian integers in file bytes: the table files, the index, the
// memo file, the workbook streams and the compound file all store them so.
// le* read at a position, put* write at a position, append* add to the end.
#include <QByteArray>
#include <cstdint>

namespace venalto {

inline std::uint16_t le16(const unsigned char *p)
{
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline std::uint32_t le32(const unsigned char *p)
{
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}
inline std::uint64_t le64(const unsigned char *p)
{
    return std::uint64_t(le32(p)) | (std::uint64_t(le32(p + 4)) << 32);
}
inline std::uint16_t le16(const char *p)
{
    return le16(reinterpret_cast<const unsigned char *>(p));
}
inline std::uint32_t le32(const char *p)
{
    return le32(reinterpret_cast<const unsigned char *>(p));
}
inline std::uint64_t le64(const char *p)
{
    return le64(reinterpret_cast<const unsigned char *>(p));
}

inline void put16(char *p, std::uint16_t v)
{
    p[0] = static_cast<char>(v & 0xFF);
    p[1] = static_cast<char>(v >> 8);
}
inline void put32(char *p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
inline void put64(char *p, std::uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        p[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

inline void append16(QByteArray &out, std::uint16_t v)
{
    out.append(static_cast<char>(v & 0xFF));
    out.append(static_cast<char>(v >> 8));
}
inline void append32(QByteArray &out, std::uint32_t v)
{
    append16(out, std::uint16_t(v & 0xFFFF));
    append16(out, std::uint16_t(v >> 16));
}

} // namespace venalto
