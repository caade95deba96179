/*
 * Checks the conversions to and from code pages 1252 and 850: all 256 byte values must survive
 * decoding and encoding, and characters a page lacks become question marks or, in HTML, numeric
 * references.
 */
#include "platform/Codec.h"

#include <gtest/gtest.h>

using namespace venalto::codec;

TEST(Codec, Cp1252RoundTripsAllBytes)
{
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(static_cast<char>(b));
    const QString text = fromCp1252(all);
    ASSERT_EQ(text.size(), 256);
    EXPECT_EQ(text[0x80], QChar(0x20AC));
    EXPECT_EQ(text[0x9F], QChar(0x0178));
    // 1252 assigns no character to 0x81; it maps to the control of the same number, so no byte is
    // lost.
    EXPECT_EQ(text[0x81], QChar(0x0081));
    EXPECT_EQ(text[0xE4], QChar(0x00E4));
    EXPECT_EQ(toCp1252(text), all);
    EXPECT_TRUE(fitsCp1252(text));
}

TEST(Codec, Cp1252UnmappableCharacters)
{
    const QString text = QStringLiteral("a\u0101b\U0001F600c"); // ā and an emoji
    EXPECT_FALSE(fitsCp1252(text));
    // The emoji is two UTF-16 units and gives two question marks, but a single reference in HTML:
    // 0x1F600 is 128512.
    EXPECT_EQ(toCp1252(text), QByteArray("a?b??c"));
    EXPECT_EQ(toCp1252Html(text), QByteArray("a&#257;b&#128512;c"));
    EXPECT_EQ(toCp1252Html(QStringLiteral("Preis 5 \u20AC")), QByteArray("Preis 5 \x80"));
}

TEST(Codec, Cp850RoundTripsAllBytes)
{
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(static_cast<char>(b));
    EXPECT_EQ(toCp850(fromCp850(all)), all);
    // German letters as dBase stores them with code page 850.
    EXPECT_EQ(toCp850(QStringLiteral("ÄÖÜäöüß")), QByteArray("\x8E\x99\x9A\x84\x94\x81\xE1"));
    EXPECT_EQ(fromCp850("M\x94" "bel"), QStringLiteral("Möbel"));
    EXPECT_EQ(toCp850(QStringLiteral("\u20AC")), QByteArray("?")); // no euro sign in 850
}
