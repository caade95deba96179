/*
 * Produces the data side of ordering through the web space: two generated PHP files and a guarded
 * folder for the orders. bestellweg decides from the rules and the target folder which way a run's
 * forms send, and checkBestellweg stops a web space run that could not work. bestellConfig then
 * gathers the settings into one BestellConfig, which the writing functions turn into PHP text,
 * with phpString quoting the texts. The secret travels in a circle: it is read back from the
 * config in the target folder, so bestellConfig has to run before that file is replaced.
 */
#include "sitegen/Bestellannahme.h"

#include "platform/Error.h"
#include "platform/RegularFile.h"
#include "project/RechtTexte.h"
#include "sitegen/PageFile.h"
#include "sitegen/RechtEntwuerfe.h"
#include "sitegen/RechtPages.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSaveFile>

namespace venalto {

namespace {

// Turns any text into a PHP literal: O'Neil becomes 'O\'Neil'. Single quotes also keep PHP from
// expanding a $ in a shop's text.
QByteArray phpString(const QString &value)
{
    QString text = value;
    // CRLF has to go first; replacing lone CRs before it would turn each CRLF into two line
    // breaks.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    QString clean;
    clean.reserve(text.size());
    // Tabs stay along with line breaks; the rest below 0x20, 0x7f and 0x80 to 0x9f is dropped.
    // Surrogate halves lie far above that range, so characters outside the BMP survive.
    for (const QChar c : text)
        if (c == u'\n' || c == u'\t'
            || (c.unicode() >= 0x20 && c.unicode() != 0x7f && !(c.unicode() >= 0x80 && c.unicode() < 0xa0)))
            clean += c;
    QByteArray out = "'";
    // Going byte by byte is sound in UTF-8: every byte of a multi-byte character is 0x80 or above
    // and cannot be mistaken for a backslash or quote.
    for (const char b : clean.toUtf8()) {
        if (b == '\\' || b == '\'')
            out += '\\';
        out += b;
    }
    return out + '\'';
}

void writeBytes(const QString &path, const QByteArray &bytes)
{
    if (holdsExactly(path, bytes))
        return;
    QSaveFile f(path);
    // QSaveFile replaces the target only in commit, which is reached only after a full write, so a
    // failure before it leaves the old file as it was.
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit())
        throw Error(QStringLiteral("Fehler beim Schreiben der Datei \"%1\": %2")
                        .arg(QDir::toNativeSeparators(path), f.errorString()));
}

// The line that makes a file of ours answer 404 when it is requested itself.
const QByteArray kSchutz = "if (!defined('VENALTO_BESTELLUNG')) {\n    http_response_code(404);\n    exit;\n}\n";

} // namespace

bool isSimpleEmail(const QString &address)
{
    static const QRegularExpression re(
        QStringLiteral("^([A-Za-z0-9!#$%&'*+/=?^_`{|}~-]+(?:\\.[A-Za-z0-9!#$%&'*+/=?^_`{|}~-]+)*)"
                       "@((?:[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?\\.)+[A-Za-z]{2,63})$"));
    const QRegularExpressionMatch m = re.match(address);
    return address.size() <= 254 && m.hasMatch() && m.captured(1).size() <= 64;
}

QByteArray bestellConfigPhp(const BestellConfig &c)
{
    QByteArray out;
    out += "<?php\n";
    out += "// Von Venalto bei jeder Seitengenerierung geschrieben: \xc3\x84nderungen hier gehen beim\n";
    // The literal is split because a hex escape takes in every hex digit that follows, and the "c"
    // of "chsten" is one.
    out += "// n\xc3\xa4"
           "chsten Lauf verloren. Kein Passwort; das Geheimnis dient nur der Sperre je Adresse.\n";
    out += kSchutz;
    out += "return [\n";
    out += "    'empfaenger' => " + phpString(c.empfaenger) + ",\n";
    out += "    'shop' => " + phpString(c.shop) + ",\n";
    out += "    'absender' => " + phpString(c.absender) + ",\n";
    out += "    'anschrift' => " + phpString(c.anschrift) + ",\n";
    out += "    'agb' => " + QByteArray(c.agb ? "true" : "false") + ",\n";
    // Zero or a negative limit becomes 1.
    out += "    'grenze_anzahl' => " + QByteArray::number(qMax(1, c.grenzeAnzahl)) + ",\n";
    out += "    'grenze_minuten' => " + QByteArray::number(qMax(1, c.grenzeMinuten)) + ",\n";
    out += "    'widerrufsbelehrung' => " + phpString(c.widerrufsbelehrung) + ",\n";
    // geheimnisIn finds this line by its exact form, so indent, spacing, comma and line end must
    // change in both places together.
    out += "    'geheimnis' => " + phpString(c.geheimnis) + ",\n";
    out += "    'steuer' => " + phpString(c.steuer) + ",\n";
    out += "    'schweiz' => " + QByteArray(c.schweiz ? "true" : "false") + ",\n";
    // Anything below -1 becomes -1, "not given"; 0 stays 0 and means a real amount.
    out += "    'versand_cent' => " + QByteArray::number(qMax<qint64>(-1, c.versandCent)) + ",\n";
    out += "    'frei_ab_cent' => " + QByteArray::number(qMax<qint64>(-1, c.freiAbCent)) + ",\n";
    out += "];\n";
    return out;
}

// The rows have no keys, so position alone tells the values apart: number, name, price in cents as
// a bare integer, then features.
QByteArray bestellArtikelPhp(const QList<CartArticle> &artikel)
{
    QByteArray out;
    out += "<?php\n";
    out += "// Von Venalto bei jeder Seitengenerierung geschrieben: die Artikel des Shops mit\n";
    out += "// ihren Preisen in Cent. Aus ihnen rechnet bestellung.php jeden Warenkorb.\n";
    out += kSchutz;
    out += "return [\n";
    for (const CartArticle &a : artikel)
        out += "    [" + phpString(a.nummer) + ", " + phpString(a.name) + ", " + QByteArray::number(a.cent) + ", "
               + phpString(a.merkmale) + "],\n";
    out += "];\n";
    return out;
}

QString geheimnisIn(const QString &configFile)
{
    QFile f(configFile);
    constexpr qint64 kLongest = qint64{1024} * 1024;
    if (!f.open(QIODevice::ReadOnly) || f.size() > kLongest)
        return {};
    // A look-alike line inside another value cannot match, since phpString puts a backslash before
    // its quotes. A copy converted to CRLF does not match either; like a missing file or one over
    // 1 MiB it yields an empty string, and bestellConfig makes a new secret.
    static const QRegularExpression line(QStringLiteral("\n    'geheimnis' => '([0-9a-f]{64})',\n"));
    return line.match(QString::fromUtf8(f.readAll())).captured(1);
}

QString neuesGeheimnis()
{
    constexpr int kWords = 8; // 32 bytes
    QString out;
    // Each 32-bit word is padded to 8 digits, 0x1f giving 0000001f; unpadded, the result could
    // fall short of the 64 digits geheimnisIn looks for.
    for (int i = 0; i < kWords; ++i)
        out += QStringLiteral("%1").arg(QRandomGenerator::system()->generate(), 8, 16, QChar(u'0'));
    return out;
}

Bestellweg bestellweg(const SiteContext &ctx)
{
    if (!ctx.rules().heute || !ctx.rules().webspace)
        return Bestellweg::Mail;
    // Both rules are set here, so every target other than the preview folder, an export included,
    // posts to the web space.
    return ctx.target == ctx.paths.previewFolder ? Bestellweg::Vorschau : Bestellweg::Webspace;
}

QStringList bestellFelder(const QString &transaction)
{
    // The last field is hidden, out of the tab order and closed to autofill, so that a customer
    // does not fill it by accident.
    return {
        // The browser puts in the code page it sent the form in.
        QStringLiteral("<input type=\"hidden\" name=\"_charset_\" value=\"\">"),
        QStringLiteral("<input type=\"hidden\" name=\"Vorgang\" value=\"%1\">").arg(transaction),
        QStringLiteral("<input type=\"hidden\" name=\"geladen\" value=\"\">"),
        QStringLiteral("<div class=\"bitteleer\" style=\"display:none\"><label>Bitte leer lassen: <input type=\"text\" "
                       "name=\"homepage\" value=\"\" tabindex=\"-1\" autocomplete=\"off\"></label></div>"),
    };
}

QString previewNote(const QString &buttonName)
{
    return QStringLiteral(
               "<p class=\"hinweis\" id=\"vorschauhinweis\"><b>Vorschau:</b> Auf Ihrem Rechner kann PHP nicht "
               "laufen. Hier öffnet „%1“ deshalb das E-Mail-Programm; im hochgeladenen Shop geht das Formular "
               "an bestellung.php auf Ihrem Webspace.</p>")
        .arg(buttonName);
}

void checkBestellweg(const SiteContext &ctx)
{
    if (bestellweg(ctx) != Bestellweg::Webspace)
        return;
    const QString email = trimmed32(ctx.settings.email);
    if (!isSimpleEmail(email))
        throw Error(
            QStringLiteral("Für Bestellungen über den Webspace braucht der Reiter \"Anschrift\" eine einfache "
                           "E-Mail-Adresse wie info@ihr-shop.de: an \"%1\" kann das Bestellprogramm nicht senden.")
                .arg(email));
    // The upload folder is emptied or ours; an export may hold anything.
    const QFileInfo ordner(ctx.target + u'/' + kBestellOrdner);
    // isSymLink is asked separately because exists follows a link and is false for a dangling one.
    // A link to a folder is refused as well.
    if (ctx.target != ctx.paths.uploadFolder && (ordner.exists() || ordner.isSymLink())
        && (!ordner.isDir() || ordner.isSymLink()))
        throw Error(
            QStringLiteral("Die Seiten wurden nicht erstellt. Im Zielordner \"%1\" steht eine Datei \"%2\"; dort "
                           "legt der Shop den Ordner für die Bestellungen an. Bitte benennen Sie die Datei um.")
                .arg(QDir::toNativeSeparators(ctx.target), kBestellOrdner));
}

BestellConfig bestellConfig(const SiteContext &ctx)
{
    const ProjectSettings &s = ctx.settings;
    BestellConfig c;
    c.empfaenger = trimmed32(s.email);
    c.absender = c.empfaenger;
    c.shop = trimmed32(s.name);
    QStringList anschrift;
    for (const QString &line : {trimmed32(s.strasse), trimmed32(trimmed32(s.plz) + u' ' + trimmed32(s.ort))})
        if (!line.isEmpty())
            anschrift << line;
    if (!trimmed32(s.telefon).isEmpty())
        anschrift << QStringLiteral("Telefon: ") + trimmed32(s.telefon);
    // Added without a check, unlike the lines above, because checkBestellweg has already refused
    // an empty address for web space runs.
    anschrift << QStringLiteral("E-Mail: ") + c.empfaenger;
    c.anschrift = anschrift.join(u'\n');
    if (ctx.rules().widerruf)
        c.widerrufsbelehrung = ohneEntwurf(
            widerrufMitWahl(fillPlaceholders(readTextFile(ctx.paths.dataFolder + kWiderrufText), s), s, ctx.locale));
    c.agb = !s.keineagb();
    // Must read the target before bestellannahmeSchreiben overwrites it, or every run would get a
    // new secret.
    c.geheimnis = geheimnisIn(ctx.target + u'/' + kBestellConfigPhp);
    if (c.geheimnis.isEmpty())
        c.geheimnis = neuesGeheimnis();
    c.steuer = ctx.rules().taxNote;
    c.schweiz = ctx.rules().swiss;
    const Versandkosten v = versandkosten(s, ctx.locale);
    c.versandCent = v.cent;
    c.freiAbCent = v.freiAbCent;
    c.artikel = ctx.cartArticles;
    return c;
}

void bestellannahmeSchreiben(SiteContext &ctx)
{
    // The names are recorded only after all writing succeeded; if it throws, ctx.written stays
    // unchanged.
    for (const QString &name : bestellannahmeSchreiben(ctx.target, bestellConfig(ctx)))
        ctx.written.insert(name);
}

QStringList bestellannahmeSchreiben(const QString &folder, const BestellConfig &config)
{
    writeBytes(folder + u'/' + kBestellConfigPhp, bestellConfigPhp(config));
    writeBytes(folder + u'/' + kBestellArtikelPhp, bestellArtikelPhp(config.artikel));
    const QString ordner = folder + u'/' + kBestellOrdner;
    // mkpath also succeeds when the folder is already there, so later runs pass and orders in it
    // are not touched.
    if (!QDir().mkpath(ordner))
        throw Error(
            QStringLiteral("Der Ordner \"%1\" kann nicht angelegt werden.").arg(QDir::toNativeSeparators(ordner)));
    // Two guards: the server refuses the folder where it reads .htaccess;
    // where it does not, the folder shows an empty page instead of a list,
    // and each order file answers 404 itself.
    PageFile htaccess(ordner + QStringLiteral("/.htaccess"), PageFile::Mode::Text);
    htaccess.line(QStringLiteral("# Bestellungen und Widerrufe: nie ausliefern."));
    htaccess.line(QStringLiteral("Require all denied"));
    htaccess.close();
    PageFile index(ordner + QStringLiteral("/index.html"));
    index.line(QStringLiteral("<html><head><title></title></head><body></body></html>"));
    index.close();
    // The folder stands for its two guard files, which are not listed themselves.
    return {kBestellConfigPhp, kBestellArtikelPhp, kBestellOrdner};
}

} // namespace venalto
