#pragma once
// Key order of character index tags. dBase compares index keys through the
// collation of the table's language driver: a German driver orders letters
// with their accented forms and both cases side by side, the US drivers by
// byte value. Keys of another program are only found when we use the same.
#include <array>
#include <cstdint>

namespace venalto::dbase {

namespace langdriver {
constexpr std::uint8_t Dos437 = 0x01;
constexpr std::uint8_t Dos850 = 0x02;
constexpr std::uint8_t German437 = 0x0F; // DB437DE0
constexpr std::uint8_t German850 = 0x10; // DB850DE0
constexpr std::uint8_t Us437 = 0x1B;     // DB437US0
constexpr std::uint8_t Us850 = 0x37;     // DB850US0
} // namespace langdriver

class Collation {
public:
    // Byte order for drivers without a table of their own.
    static const Collation &binary();
    // DB850DE0: German order over OEM code page 850.
    static const Collation &german850();
    static const Collation &forLanguageDriver(std::uint8_t driver);
    // True when forLanguageDriver gives that driver's own order; other
    // drivers (say DB437DE0) get the byte order, which only approximates.
    static bool knows(std::uint8_t driver);

    // <0, 0, >0 as a is before, equal to, after b (same length).
    int compare(const char *a, const char *b, int length) const
    {
        for (int i = 0; i < length; ++i) {
            const int d = int(m_weight[static_cast<unsigned char>(a[i])])
                          - int(m_weight[static_cast<unsigned char>(b[i])]);
            if (d != 0)
                return d;
        }
        return 0;
    }
    std::uint8_t weight(unsigned char byte) const { return m_weight[byte]; }
    bool isBinary() const { return m_binary; }

private:
    Collation() = default;
    static constexpr int kByteValues = 256;
    std::array<std::uint8_t, kByteValues> m_weight{};
    bool m_binary = true;
};

} // namespace venalto::dbase
