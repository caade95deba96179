// The IBAN check of the bank tab and the two long texts of the mode that a
// project gets from the template folder.
#include "platform/Codec.h"
#include "platform/Error.h"
#include "project/Iban.h"
#include "project/RechtTexte.h"

#include "TestSupport.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace venalto;
using venalto::test::readBytes;
using venalto::test::writeBytes;

namespace {

TEST(Iban, CheckDigitsTable)
{
    // BadFormat is for text that cannot be an IBAN at all: no country letters, no check digits,
    // signs other than A to Z and 0 to 9, or more than the 34 characters the standard allows. Text
    // of the right shape goes on to the checksum, so a German IBAN that is one digit short is
    // reported as BadChecksum.
    const struct {
        const char16_t *iban;
        IbanStatus status;
    } cases[] = {
        {u"DE89370400440532013000", IbanStatus::Valid},
        {u"DE89 3704 0044 0532 0130 00", IbanStatus::Valid},    // as printed
        {u"  de89 3704 0044 0532 0130 00 ", IbanStatus::Valid}, // lower case, blanks around
        {u"AT611904300234573201", IbanStatus::Valid},
        {u"CH9300762011623852957", IbanStatus::Valid},
        {u"GB82 WEST 1234 5698 7654 32", IbanStatus::Valid},    // letters inside
        {u"DE89370400440532013001", IbanStatus::BadChecksum},   // last digit wrong
        {u"DE88370400440532013000", IbanStatus::BadChecksum},   // check digit wrong
        {u"DE89370400440523013000", IbanStatus::BadChecksum},   // two digits swapped
        {u"DE8937040044053201300", IbanStatus::BadChecksum},    // one digit missing
        {u"", IbanStatus::Empty},
        {u"   ", IbanStatus::Empty},
        {u"1234567890", IbanStatus::BadFormat},                 // an old account number
        {u"DE89-3704-0044", IbanStatus::BadFormat},
        {u"DEXX370400440532013000", IbanStatus::BadFormat},
        {u"DÉ89370400440532013000", IbanStatus::BadFormat},
        {u"DE893704004405320130001234567890123", IbanStatus::BadFormat}, // 35 characters
        // The longest countries' IBANs, 31 to 34 characters.
        {u"MT84MALT011000012345MTLCAST001S", IbanStatus::Valid},
        {u"LC55 HEMM 0001 0001 0012 0012 0002 3015", IbanStatus::Valid},
        {u"RU0204452560040702810412345678901", IbanStatus::Valid},
        {u"LC04HEMM00010001001200120002301501", IbanStatus::Valid},
        {u"LC04HEMM00010001001200120002301502", IbanStatus::BadChecksum},
    };
    for (const auto &c : cases)
        EXPECT_EQ(checkIban(QString::fromUtf16(c.iban)), c.status) << QString::fromUtf16(c.iban).toStdString();
    // Blanks are taken out before grouping, so the odd ones in the input do not shift the groups.
    // The 22 characters give five groups of four and one of two.
    EXPECT_EQ(groupedIban(u" de8937040044 0532013000"_qs), u"DE89 3704 0044 0532 0130 00"_qs);
    EXPECT_TRUE(ibanNote(IbanStatus::BadChecksum).contains(u"Prüfziffern"_qs));
    // An empty field is no mistake and gets no note.
    EXPECT_EQ(ibanNote(IbanStatus::Empty), QString());
}

TEST(Bic, EightOrElevenInTheSwiftPattern)
{
    // Blanks are dropped and case is ignored before the length is checked, so " COBA DE FF XXX "
    // counts as 11. The first six places take only letters; digits are accepted in the last three,
    // as in UBSWCHZH80A.
    const struct {
        const char16_t *bic;
        bool valid;
    } cases[] = {
        {u"COBADEFFXXX", true}, {u"COBADEFF", true},    {u"cobadeffxxx", true}, {u" COBA DE FF XXX ", true},
        {u"DEUTDEDB110", true}, {u"BKAUATWW", true},    {u"UBSWCHZH80A", true},
        {u"COBADEF", false},    // 7
        {u"COBADEFFXX", false}, // 9 and 10
        {u"COBADEFFXXXX", false}, {u"COBADEFFX", false},
        {u"C0BADEFFXXX", false}, // a digit in the bank code
        {u"COBAD3FFXXX", false}, // a digit in the country
        {u"COBADEFF-XX", false},  {u"COBADEFFÄXX", false}, {u"", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(isValidBic(QString::fromUtf16(c.bic)), c.valid) << QString::fromUtf16(c.bic).toStdString();
}

// Needs only the template and data folders; no project file is written here.
class RechtTexteTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        paths = ProjectPaths::fromInstallFolder(dir.path());
        paths.setProject(u"laden"_qs);
        QDir().mkpath(paths.templateFolder);
        QDir().mkpath(paths.dataFolder);
        // Each template has a text of its own, so a copy shows which file it came from.
        writeBytes(paths.templateFolder + kWiderrufText, "Widerrufsbelehrung\r\nvon uns\r\n");
        writeBytes(paths.templateFolder + kDatenschutzText, "Datenschutz\xe4rung\r\n");
        writeBytes(paths.templateFolder + kImpressumText, "Impressum\r\n");
        writeBytes(paths.templateFolder + kBarrierefreiheitText, "Barrierefreiheit\r\n");
    }
    QTemporaryDir dir;
    ProjectPaths paths;
};

TEST_F(RechtTexteTest, MissingTextsAreCopiedAndTheTradersOwnStay)
{
    // Placed before the first call, so this text is neither overwritten nor named in the returned
    // list.
    writeBytes(paths.dataFolder + kDatenschutzText, "meine eigene\r\n");
    // The result names just the files that were copied, in a fixed order.
    EXPECT_EQ(createRechtTexte(paths), (QStringList{kWiderrufText, kImpressumText, kBarrierefreiheitText}));
    EXPECT_EQ(readBytes(paths.dataFolder + kWiderrufText), "Widerrufsbelehrung\r\nvon uns\r\n");
    EXPECT_EQ(readBytes(paths.dataFolder + kDatenschutzText), "meine eigene\r\n");
    // All four are there now, so a second call copies nothing and can be repeated without effect.
    EXPECT_EQ(createRechtTexte(paths), QStringList());
    EXPECT_TRUE(rechtTexteNote({kWiderrufText}).contains(kWiderrufText));
    EXPECT_EQ(rechtTexteNote({}), QString());

    // Both have to go: the project's copy so that the text counts as missing, the template so that
    // there is nothing to copy from.
    QFile::remove(paths.dataFolder + kWiderrufText);
    QFile::remove(paths.templateFolder + kWiderrufText);
    EXPECT_THROW(createRechtTexte(paths), Error);
}

TEST_F(RechtTexteTest, EditorTextRoundTripsAsWindows1252WithCrLf)
{
    const QString path = paths.dataFolder + kWiderrufText;
    // A file that does not exist yet reads as empty text, not as an error.
    EXPECT_EQ(readTextFile(path), QString());
    writeTextFile(path, u"Widerruf „jetzt“ – 25,00 €\nzweite Zeile\n\nnach der Leerzeile"_qs);
    // The quotes, the dash and the euro sign become the single bytes 84, 93, 96 and 80. The last
    // line gets a CRLF although the text had none, and reading takes it off again, so the text
    // does not grow with each save.
    EXPECT_EQ(readBytes(path), "Widerruf \x84jetzt\x93 \x96 25,00 \x80\r\nzweite Zeile\r\n\r\nnach der Leerzeile\r\n");
    EXPECT_EQ(readTextFile(path), u"Widerruf „jetzt“ – 25,00 €\nzweite Zeile\n\nnach der Leerzeile"_qs);
    // Any of the three line ends reads as \n, and the final one adds no empty line.
    writeBytes(path, "a\nb\rc\r\n");
    EXPECT_EQ(readTextFile(path), u"a\nb\nc"_qs);
}

} // namespace
