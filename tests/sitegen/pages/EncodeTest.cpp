/*
 * Checks how text is made fit for its place in a page: attribute values with and without quotes in
 * the page, strings inside a script, and values whose ends are trimmed. Inputs go straight through
 * one function and are compared with literal results, so the tests need no site, files or shared
 * state. In the two table tests SCOPED_TRACE names the input that failed.
 */
#include "sitegen/Encode.h"
#include "sitegen/SiteContext.h"

#include <gtest/gtest.h>

using namespace venalto;

namespace {

struct EncodeCase {
    const char16_t *in;
    const char16_t *quoted; // inside "..." of the page
    const char16_t *bare;   // written where the page has no quotes
};

TEST(Encode, AttributeValuesCannotEndTheAttributeEarly)
{
    // Where the page has no quotes, a value with a blank, tab, quote, "=", "<", ">" or backtick
    // brings its own quotes and is then encoded as in the second column. Other values stay
    // untouched, even their "&": "R&D" is kept, while "?a=1&b=2" is quoted because of the "=".
    const EncodeCase cases[] = {
        {u"120.99", u"120.99", u"120.99"},
        {u"", u"", u""},
        {u"19\" Monitor", u"19&quot; Monitor", u"\"19&quot; Monitor\""},
        {u"A-17/x", u"A-17/x", u"A-17/x"},
        {u"Nr 5", u"Nr 5", u"\"Nr 5\""},
        {u"a=b", u"a=b", u"\"a=b\""},
        {u"x>y<z", u"x>y<z", u"\"x>y<z\""},
        {u"it's", u"it's", u"\"it's\""},
        {u"tick`", u"tick`", u"\"tick`\""},
        {u"tab\there", u"tab\there", u"\"tab\there\""},
        {u"?a=1&b=2", u"?a=1&amp;b=2", u"\"?a=1&amp;b=2\""},
        {u"R&D", u"R&amp;D", u"R&D"},
        {u"&quot;", u"&amp;quot;", u"&quot;"},
        {u"Größe", u"Größe", u"Größe"},
    };
    for (const EncodeCase &c : cases) {
        const QString in = QString::fromUtf16(c.in);
        SCOPED_TRACE(in.toStdString());
        EXPECT_EQ(attributeValue(in), QString::fromUtf16(c.quoted));
        EXPECT_EQ(attributeValue(in, Quotes::None), QString::fromUtf16(c.bare));
    }
}

TEST(Encode, ScriptStringsCannotEndEarly)
{
    const std::pair<const char16_t *, const char16_t *> cases[] = {
        {u"Tisch", u"Tisch"},
        {u"19\" Monitor", u"19\\\" Monitor"},
        {u"C:\\pfad", u"C:\\\\pfad"},
        {u"it's", u"it\\'s"},
        {u"zwei\r\nZeilen", u"zwei\\r\\nZeilen"},
        {u"</script>", u"<\\/script>"},
        {u"a\u2028b\x01", u"a\\u2028b\\u0001"},
        {u"Größe €", u"Größe €"},
    };
    for (const auto &[in, want] : cases) {
        SCOPED_TRACE(QString::fromUtf16(in).toStdString());
        EXPECT_EQ(jsString(QString::fromUtf16(in)), QString::fromUtf16(want));
    }
}

TEST(Encode, Trimmed32RemovesControlsAndBlanksAtBothEnds)
{
    // The blank between "a" and "b" stays; only the two ends are cut.
    EXPECT_EQ(trimmed32(QStringLiteral(" \t\r\n a b \x01")), QStringLiteral("a b"));
    EXPECT_EQ(trimmed32(QStringLiteral("   ")), QString());
    // Not a code of 32 or below: stays.
    EXPECT_EQ(trimmed32(QString::fromUtf16(u"\u00a0x\u00a0")), QString::fromUtf16(u"\u00a0x\u00a0"));
}

} // namespace
