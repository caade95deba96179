#pragma once
// Little-endian integers in file bytes: the table files, the index, the
// memo file, the workbook streams and the compound file all store them so.
// le* read at a position, put* write at a position, append* add to the end.
#include <QByteArray>
#include <climits>
#include <cstddef>
#include <cstdint>

namespace venalto {

constexpr int kByteBits = CHAR_BIT;
constexpr unsigned kByteMask = 0xFF;

inline std::uint16_t le16(const unsigned char *p)
{
    return static_cast<std::uint16_t>(p[0] | (p[1] << kByteBits));
}
inline std::uint32_t le32(const unsigned char *p)
{
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << kByteBits) | p[i];
    return v;
}
inline std::uint64_t le64(const unsigned char *p)
{
    return std::uint64_t(le32(p))
           | (std::uint64_t(le32(p + sizeof(std::uint32_t))) << (kByteBits * sizeof(std::uint32_t)));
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
    p[0] = static_cast<char>(v & kByteMask);
    p[1] = static_cast<char>(v >> kByteBits);
}
inline void put32(char *p, std::uint32_t v)
{
    for (std::size_t i = 0; i < sizeof v; ++i)
        p[i] = static_cast<char>((v >> (kByteBits * i)) & kByteMask);
}
inline void put64(char *p, std::uint64_t v)
{
    for (std::size_t i = 0; i < sizeof v; ++i)
        p[i] = static_cast<char>((v >> (kByteBits * i)) & kByteMask);
}

inline void append16(QByteArray &out, std::uint16_t v)
{
    out.append(static_cast<char>(v & kByteMask));
    out.append(static_cast<char>(v >> kByteBits));
}
inline void append32(QByteArray &out, std::uint32_t v)
{
    char b[sizeof v];
    put32(b, v);
    out.append(b, sizeof b);
}

} // namespace venalto
