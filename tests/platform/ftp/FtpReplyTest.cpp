/*
 * Checks how the text of FTP replies is understood, from the first line's code to the port of a
 * data connection. The functions under test take plain text, so no server or socket is needed.
 * Tables pair each input with the expected result, and the cases share no state and can run in any
 * order. A reply that cannot be read must show up as code -1 or as an empty optional.
 */
#include "PrintQString.h"
#include "platform/ftp/FtpReply.h"

#include <gtest/gtest.h>

using namespace venalto::ftp;

namespace {

// The line goes to the parser as raw bytes, while text is the expected result written in UTF-8. A
// code of -1 stands for a line without a readable number, and that counts as a refusal just like
// 400 and above.
struct FirstLineCase {
    const char *line;
    int code;
    const char *text;
    bool refusal;
};

class FirstLine : public testing::TestWithParam<FirstLineCase> {};

TEST_P(FirstLine, CodeTextAndRefusal)
{
    const auto &c = GetParam();
    const FtpReply r = parseFirstLine(c.line);
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.text, QString::fromUtf8(c.text));
    EXPECT_EQ(r.isRefusal(), c.refusal);
}

// In "550 a\tb\x1b[31m" the tab and the escape character each become one blank, and the printable
// "[31m" stays. The literal for "Größe" is split before its "e", because a hex escape would
// otherwise take the "e" as one more digit.
INSTANTIATE_TEST_SUITE_P(
    Replies, FirstLine,
    testing::Values(FirstLineCase{"220 Bereit", 220, "Bereit", false},
                    FirstLineCase{"399 knapp", 399, "knapp", false},
                    FirstLineCase{"400 ab hier nicht", 400, "ab hier nicht", true},
                    FirstLineCase{"530 Login incorrect.", 530, "Login incorrect.", true},
                    FirstLineCase{"220-erste Zeile", 220, "erste Zeile", false},
                    FirstLineCase{"200", 200, "", false},
                    // No number: a refusal that shows the whole line.
                    FirstLineCase{"Hallo Welt", -1, "Hallo Welt", true},
                    FirstLineCase{"2x0 kaputt", -1, "2x0 kaputt", true},
                    FirstLineCase{"", -1, "", true},
                    // Control characters never reach a message box.
                    FirstLineCase{"550 a\tb\x1b[31m", 550, "a b [31m", true},
                    // Non-UTF-8 bytes are Windows-1252.
                    FirstLineCase{"550 Verzeichnis f\xfcr", 550, "Verzeichnis für", true},
                    FirstLineCase{"550 Gr\xc3\xb6\xc3\x9f" "e", 550, "Größe", true}));

struct MoreCase {
    const char *first;
    const char *last;
    bool more;
};

class MultiLine : public testing::TestWithParam<MoreCase> {};

TEST_P(MultiLine, EndsAtTheClosingLine)
{
    const auto &c = GetParam();
    EXPECT_EQ(needsMoreLines(c.first, c.last), c.more) << c.first << " / " << c.last;
}

// A hyphen after the first code opens a longer reply, and only the same code followed by a blank
// or by nothing closes it. So "220-noch eine" and "230 anderer Code" both leave it open. A first
// line without a number opens nothing.
INSTANTIATE_TEST_SUITE_P(
    Replies, MultiLine,
    testing::Values(MoreCase{"220 eins", "220 eins", false},
                    MoreCase{"220-eins", "220-eins", true},
                    MoreCase{"220-eins", " eingerueckt", true},
                    MoreCase{"220-eins", "freier Text", true},
                    MoreCase{"220-eins", "220-noch eine", true},
                    MoreCase{"220-eins", "230 anderer Code", true},
                    MoreCase{"220-eins", "220 Ende", false},
                    MoreCase{"220-eins", "220", false},
                    MoreCase{"Text-ohne Zahl", "Text-ohne Zahl", false}));

// The last two numbers are the high and low byte of the port: 4 * 256 + 1 = 1025, and 19 * 256 +
// 136 = 5000. Parentheses are not required, and blanks around the numbers do no harm.
TEST(PassivePort, ReadsSixNumbers)
{
    EXPECT_EQ(passivePort(QStringLiteral("Entering Passive Mode (127,0,0,1,4,1).")), 1025);
    EXPECT_EQ(passivePort(QStringLiteral("Entering Passive Mode (10,1,2,3,255,255)")), 65535);
    EXPECT_EQ(passivePort(QStringLiteral("=192,168,0,1,0,21")), 21);
    EXPECT_EQ(passivePort(QStringLiteral("( 127, 0, 0, 1, 19, 136 )")), 5000);
}

TEST(PassivePort, UnreadableRepliesGiveNone)
{
    // Among these are five numbers instead of six, a 256 that fits no byte, and a port of 0, which
    // nobody can connect to.
    for (const char *text : {"Entering Passive Mode", "(127,0,0,1,4)", "(127,0,0,1,256,1)",
                             "(127,0,0,1,0,0)", "(a,b,c,d,e,f)", ""})
        EXPECT_FALSE(passivePort(QString::fromLatin1(text)).has_value()) << text;
}

TEST(ExtendedPassivePort, ReadsThePortBetweenDelimiters)
{
    // The delimiter may be another character than "|", but it must be the same one throughout:
    // "(!!!21!)" is read and "(|!|6446|)" is not. Ports run from 1 to 65535.
    const struct {
        const char *text;
        std::optional<unsigned short> port;
    } cases[] = {
        {"Entering Extended Passive Mode (|||6446|)", 6446},
        {"Entering extended passive mode (|||65535|).", 65535},
        {"EPSV ok (!!!21!)", 21},
        // Only the port is ours to take: an address in the reply is no form.
        {"(|2|::1|6446|)", std::nullopt},
        {"(|||0|)", std::nullopt},
        {"(|||65536|)", std::nullopt},
        {"(||6446|)", std::nullopt},
        {"(|!|6446|)", std::nullopt},
        {"(|||port|)", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(extendedPassivePort(QString::fromLatin1(c.text)), c.port) << c.text;
}

} // namespace
