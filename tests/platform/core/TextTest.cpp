/*
 * Checks two string helpers by example: splitLines, which takes CR, LF and CR LF each as one line
 * end, and trimmed32, which strips both ends.
 */
#include "platform/Text.h"

#include <gtest/gtest.h>

using namespace venalto;

TEST(Text, SplitLinesAtEveryKindOfLineEnd)
{
    const std::pair<QString, QStringList> cases[] = {
        {u""_qs, {}},
        {u"a"_qs, {u"a"_qs}},
        {u"a\r\n"_qs, {u"a"_qs}},          // a final break adds no line
        {u"a\r\n\r\n"_qs, {u"a"_qs, u""_qs}},
        {u"\n"_qs, {u""_qs}},
        {u"a\rb\nc\r\nd"_qs, {u"a"_qs, u"b"_qs, u"c"_qs, u"d"_qs}},
        {u"a\n\rb"_qs, {u"a"_qs, u""_qs, u"b"_qs}}, // LF CR is two ends
    };
    for (const auto &[text, lines] : cases)
        EXPECT_EQ(splitLines(text), lines) << text.toStdString();
}

// QString::trimmed would also remove the no-break space and would keep \x01, so it cannot stand in
// for trimmed32.
TEST(Text, Trimmed32RemovesBlanksAndControlsOnly)
{
    EXPECT_EQ(trimmed32(u"\t \r\n Möbel \x01"_qs), u"Möbel"_qs);
    EXPECT_EQ(trimmed32(u"\u00A0x\u00A0"_qs), u"\u00A0x\u00A0"_qs); // no-break space stays
    EXPECT_EQ(trimmed32(u"   "_qs), u""_qs);
}
