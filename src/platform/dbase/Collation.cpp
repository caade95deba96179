#include "platform/dbase/Collation.h"

#include "platform/Codec.h"

#include <QString>

namespace venalto::dbase {
namespace {

// The German driver's order of all 256 characters of code page 850, lowest
// first, as the Borland language driver DB850DE0 weighs them: blank and
// punctuation, symbols, box drawing, then the letters, each lower case
// before its upper case with the accented forms right behind (a A ª á Á ...
// ä Ä ... b B), and the digits last. Written out as characters so the order
// can be read and checked by eye; the table is built from it at start-up.
const char16_t kGerman850Order[] =
    u"\u0000 \u00A0_\u00AD-'"
    u"\u0001\u0002\u0003\u0004\u0005\u0006\u0007\u0008\u0009\u000A\u000B\u000C\u000D\u000E"
    u"\u000F\u0010\u0011\u0012\u0013\u0014\u0015\u0016\u0017\u0018\u0019\u001A\u001B\u001C"
    u"\u001D\u001E\u001F"
    u"\u00AF\u2017,;:!\u00A1?\u00BF/.\u00B4`^\u00A8~\u00B7\u00B8\"\u00AB\u00BB()[]{}"
    u"\u25A0\u00A7\u00B6\u00A9\u00AE@\u00A4\u00A2$\u0192\u00A3\u00A5*\\&#%+\u00B1\u00F7"
    u"\u00D7<=>\u00AC|\u00A6\u00B0\u00B5\u007F"
    u"\u2580\u2584\u2591\u2592\u2593\u2588\u250C\u252C\u2510\u251C\u253C\u2524\u2514\u2534"
    u"\u2518\u2502\u2500\u2554\u2566\u2557\u2560\u256C\u2563\u255A\u2569\u255D\u2551\u2550"
    u"aA\u00AA\u00E1\u00C1\u00E0\u00C0\u00E2\u00C2\u00E5\u00C5\u00E4\u00C4\u00E3\u00C3\u00E6\u00C6"
    u"bBcC\u00E7\u00C7dD\u00F0\u00D0"
    u"eE\u00E9\u00C9\u00E8\u00C8\u00EA\u00CA\u00EB\u00CB"
    u"fFgGhH"
    u"iI\u00ED\u00CD\u00EC\u00CC\u00EE\u00CE\u00EF\u00CF\u0131"
    u"jJkKlLmMnN\u00F1\u00D1"
    u"oO\u00BA\u00F3\u00D3\u00F2\u00D2\u00F4\u00D4\u00F6\u00D6\u00F5\u00D5\u00F8\u00D8"
    u"pPqQrRsS\u00DFtT\u00FE\u00DE"
    u"uU\u00FA\u00DA\u00F9\u00D9\u00FB\u00DB\u00FC\u00DC"
    u"vVwWxXyY\u00FD\u00DD\u00FFzZ"
    u"0\u00BC\u00BD\u00BE1\u00B92\u00B23\u00B3456789";

} // namespace

const Collation &Collation::binary()
{
    static const Collation c = [] {
        Collation b;
        for (int i = 0; i < kByteValues; ++i)
            b.m_weight[i] = static_cast<std::uint8_t>(i);
        b.m_binary = true;
        return b;
    }();
    return c;
}

const Collation &Collation::german850()
{
    static const Collation c = [] {
        Collation g;
        g.m_binary = false;
        std::array<bool, kByteValues> seen{};
        int position = 0;
        for (char16_t u : kGerman850Order) {
            if (position == kByteValues)
                break; // the closing NUL of the literal
            bool ok = false;
            const unsigned char b = codec::cp850Byte(QChar(u), &ok);
            if (!ok || seen[b])
                continue; // cannot happen for the list above; a test checks it
            seen[b] = true;
            g.m_weight[b] = static_cast<std::uint8_t>(position++);
        }
        return g;
    }();
    return c;
}

bool Collation::knows(std::uint8_t driver)
{
    switch (driver) {
    case 0x00: // none given: dBase compares bytes
    case langdriver::Dos437:
    case langdriver::Dos850:
    case langdriver::Us437:
    case langdriver::Us850:
    case langdriver::German850: return true;
    default: return false;
    }
}

const Collation &Collation::forLanguageDriver(std::uint8_t driver)
{
    if (driver == langdriver::German850)
        return german850();
    return binary();
}

} // namespace venalto::dbase
