// The generated bestellung-config.php as Debian's PHP reads it: whatever the
// trader typed, the file parses and gives back exactly the values meant,
// and the handler beside it passes "php -l".
#include "TestSupport.h"
#include "sitegen/Bestellannahme.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace venalto;
using namespace venalto::test;

namespace {

// Has the installed PHP judge the files that bestellannahmeSchreiben writes into a temporary
// folder. lint checks that a file parses, and phpReads includes the config and brings its array
// back as JSON, so the tests compare the values PHP really sees and not the text of the file. Both
// files are also run on their own, where they must print nothing. The last tests check the handler
// template in the source tree and the rule for mail addresses.
const QString kPhp = QStringLiteral("/usr/bin/php");

// The config's array as PHP sees it, through JSON.
QJsonObject phpReads(const QString &configFile)
{
    QByteArray out;
    // With -n no php.ini is read, so the machine's settings can't alter the result. The constant
    // has to be defined first because the config gives nothing without it. The path travels as an
    // argument and needs no quoting inside the PHP code.
    const int rc = run(kPhp, {QStringLiteral("-n"), QStringLiteral("-r"),
                              QStringLiteral("define('VENALTO_BESTELLUNG', 1); echo json_encode(include $argv[1]);"),
                              configFile},
                       &out);
    EXPECT_EQ(rc, 0) << out.toStdString();
    // Output that is not a JSON object becomes an empty object here, and the callers' comparisons
    // then fail on the missing values.
    return QJsonDocument::fromJson(out).object();
}

// Returns PHP's own message when the file does not parse, so that a failed comparison shows it.
// With -l the file is parsed but not executed.
std::string lint(const QString &file)
{
    QByteArray out;
    const int rc = run(kPhp, {QStringLiteral("-n"), QStringLiteral("-l"), file}, &out);
    return rc == 0 ? std::string() : out.toStdString();
}

TEST(BestellConfig, EveryValueComesBackAsTypedWhateverItHolds)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    BestellConfig c;
    c.empfaenger = QStringLiteral("bestellung@kaffeehaus.example");
    // Quotes, backslashes and PHP's own tags must stay text.
    c.shop = QStringLiteral("Müller's \\Kaffee\\ ?> <?php echo 1; ?> \"€\" 😀 \\");
    c.absender = QStringLiteral("shop@kaffeehaus.example");
    // A backslash at the end of a line or of the whole text must not escape what follows it in the
    // PHP source.
    c.anschrift = QStringLiteral("Marktstraße 5\r\n12345 Musterstadt\\\r\n");
    // Holds a lone carriage return beside the pairs, and a last line that would close a quoted PHP
    // string if the quote were not escaped.
    c.widerrufsbelehrung = QStringLiteral("Widerrufsbelehrung\r\n\r\nSie haben das Recht ...\rEnde'\n';");
    c.agb = true;
    c.grenzeAnzahl = 250;
    c.grenzeMinuten = 3;
    // The article list is among the returned names although this test sets no articles.
    const QStringList names = bestellannahmeSchreiben(dir.path(), c);
    EXPECT_EQ(names, QStringList({kBestellConfigPhp, kBestellArtikelPhp, kBestellOrdner}));
    const QString file = dir.filePath(kBestellConfigPhp);
    EXPECT_EQ(lint(file), "");
    const QByteArray bytes = readBytes(file);
    EXPECT_TRUE(bytes.startsWith("<?php\n")) << "nothing may stand before the PHP tag";
    EXPECT_FALSE(bytes.contains('\r'));

    const QJsonObject v = phpReads(file);
    EXPECT_EQ(v.value(u"empfaenger").toString(), c.empfaenger);
    EXPECT_EQ(v.value(u"shop").toString(), c.shop);
    EXPECT_EQ(v.value(u"absender").toString(), c.absender);
    // Line ends are the one thing not returned as typed: both CR LF and a lone CR arrive as LF.
    EXPECT_EQ(v.value(u"anschrift").toString(), QStringLiteral("Marktstraße 5\n12345 Musterstadt\\\n"));
    EXPECT_EQ(v.value(u"widerrufsbelehrung").toString(),
              QStringLiteral("Widerrufsbelehrung\n\nSie haben das Recht ...\nEnde'\n';"));
    EXPECT_EQ(v.value(u"agb").toBool(), true);
    // toInt gives 0 for a JSON string, so the limits must be written as PHP numbers and not as
    // quoted text.
    EXPECT_EQ(v.value(u"grenze_anzahl").toInt(), 250);
    EXPECT_EQ(v.value(u"grenze_minuten").toInt(), 3);
}

TEST(BestellConfig, TheArticleListComesBackAsTheCartHoldsIt)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    BestellConfig c;
    c.empfaenger = QStringLiteral("a@b.example");
    c.artikel = {{QStringLiteral("F-1002"), QStringLiteral("Stadtrad 28\" O'Neil \\ ?> <?php"),
                  QStringLiteral("Rahmenhöhe: 48 cm"), 64900},
                 {QString(), QStringLiteral("Gutschein"), QString(), 5}};
    bestellannahmeSchreiben(dir.path(), c);
    const QString file = dir.filePath(kBestellArtikelPhp);
    EXPECT_EQ(lint(file), "");
    QByteArray out;
    EXPECT_EQ(run(kPhp, {QStringLiteral("-n"), file}, &out), 0);
    EXPECT_EQ(out, QByteArray()) << "requested on its own, the list gives nothing";
    // phpReads can't be used here, as it expects an object and this file yields a plain list.
    EXPECT_EQ(run(kPhp,
                  {QStringLiteral("-n"), QStringLiteral("-r"),
                   QStringLiteral("define('VENALTO_BESTELLUNG', 1); echo json_encode(include $argv[1]);"), file},
                  &out),
              0);
    EXPECT_EQ(QJsonDocument::fromJson(out).toJson(QJsonDocument::Compact),
              QStringLiteral("[[\"F-1002\",\"Stadtrad 28\\\" O'Neil \\\\ ?> <?php\",64900,\"Rahmenhöhe: 48 cm\"],"
                             "[\"\",\"Gutschein\",5,\"\"]]")
                  .toUtf8());
}

TEST(BestellConfig, ControlCharactersAreDroppedAndLimitsStayPositive)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    BestellConfig c;
    c.empfaenger = QStringLiteral("a@b.example");
    // NUL, escape, delete and U+0085 are dropped one by one. The "[31m" after the escape is
    // ordinary text and stays.
    c.shop = QStringLiteral("Laden") + QChar(0) + QStringLiteral("\x1b[31m\x7f") + QChar(0x85) + QStringLiteral("Ende");
    c.grenzeAnzahl = 0;
    c.grenzeMinuten = -5;
    bestellannahmeSchreiben(dir.path(), c);
    const QString file = dir.filePath(kBestellConfigPhp);
    EXPECT_EQ(lint(file), "");
    const QJsonObject v = phpReads(file);
    EXPECT_EQ(v.value(u"shop").toString(), QStringLiteral("Laden[31mEnde"));
    // Both 0 and -5 come back as 1.
    EXPECT_EQ(v.value(u"grenze_anzahl").toInt(), 1);
    EXPECT_EQ(v.value(u"grenze_minuten").toInt(), 1);
}

TEST(BestellConfig, RequestedOnItsOwnTheConfigGivesNothing)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    BestellConfig c;
    c.empfaenger = QStringLiteral("a@b.example");
    c.shop = QStringLiteral("Geheim-Laden");
    bestellannahmeSchreiben(dir.path(), c);
    QByteArray out;
    // Runs the file without the constant, as a direct request would. It must end normally and must
    // not print the shop's name.
    EXPECT_EQ(run(kPhp, {QStringLiteral("-n"), dir.filePath(kBestellConfigPhp)}, &out), 0);
    EXPECT_EQ(out, QByteArray());
}

TEST(BestellConfig, TheHandlerOfTheTemplateFolderPassesLint)
{
    EXPECT_EQ(lint(sourceDir() + QStringLiteral("/templates/") + kBestellungPhp), "");
}

TEST(BestellConfig, AddressesMailTakesAsTheyAre)
{
    for (const char *ok : {"a@b.de", "first.last+tag@sub.example.org", "o'neil@example.com", "x_y-z@a-b.example"})
        EXPECT_TRUE(isSimpleEmail(QString::fromUtf8(ok))) << ok;
    // Only one bare ASCII address passes. A line break could add a header to the mail, and a comma
    // or a display name would make it more than an address. The domain needs a dot and at least
    // two letters after the last one, and a trailing space is refused, not trimmed.
    for (const char *bad : {"", "a", "a@b", "a@b.c", "a b@c.de", "a@b.de, c@d.de", "<a@b.de>", "Name <a@b.de>",
                            "a@b.de\r\nBcc: c@d.de", ".a@b.de", "a.@b.de", "a..b@c.de", "a@-b.de", "a@b-.de",
                            "\"a\"@b.de", "müller@b.de", "a@bü.de", "a@b.de "})
        EXPECT_FALSE(isSimpleEmail(QString::fromUtf8(bad))) << bad;
    // The part before the @ may have at most 64 characters, and this one has 65.
    EXPECT_FALSE(isSimpleEmail(QString(65, u'a') + QStringLiteral("@b.de")));
}

} // namespace
