/*
 * Builds a complete bicycle shop project on disk from constants: settings, credentials workbook,
 * generated pictures and article records. makeDemoProject first lets createProjectHeadless lay
 * down the folders, the project file and the templates, and only then fills them, because the
 * workbook replaces a template copy and the table is opened in the folder the templates went to.
 * demoPicture turns each pixel into a palette index and passes it through GifBits, which packs the
 * codes into the byte stream of the GIF.
 */
#include "project/DemoProject.h"

#include "catalogue/ArticleTable.h"
#include "platform/SafeFile.h"
#include "project/Credentials.h"
#include "project/ProjectCommands.h"
#include "project/ProjectFile.h"
#include "project/ProjectSettings.h"

#include <QDir>
#include <algorithm>
#include <cmath>

namespace venalto {
namespace {

// One row of kArticles, filled by position, so the order of the members is the order of the
// literals. Rows may stop after notes: the last four members default to an empty literal, never to
// null, since makeDemoProject converts every pointer without a test.
struct DemoArticle {
    const char16_t *gruppe;
    const char16_t *name;
    const char16_t *nummer;
    const char16_t *preis;
    const char16_t *bild; // empty: no picture
    int hue;
    const char16_t *notes; // lines separated by "\n"
    // The order z1, z4, z2, z5 keeps a label next to its value: "Rahmenhöhe" lands in z1 and "52 /
    // 56 / 60 cm" in z4, then "Farbe" in z2 and "Dunkelgrün" in z5.
    const char16_t *z1 = u"";
    const char16_t *z4 = u"";
    const char16_t *z2 = u"";
    const char16_t *z5 = u"";
};

// Records are appended in this order. Prices are text with a decimal comma, and the hue counts
// only in rows that name a picture.
const DemoArticle kArticles[] = {
    {u"Fahrräder", u"Trekkingrad Schwarzwald", u"F-1001", u"899,00", u"schwarzwald.gif", 210,
     u"Robustes Trekkingrad für Alltag und Urlaub.\n27 Gänge, Nabendynamo, Gepäckträger.", u"Rahmenhöhe",
     u"52 / 56 / 60 cm", u"Farbe", u"Dunkelgrün"},
    {u"Fahrräder", u"Stadtrad Königin", u"F-1002", u"649,00", u"koenigin.gif", 330,
     u"Tiefer Einstieg, 7-Gang-Nabenschaltung.\nMit Korb und Rücktrittbremse.", u"Rahmenhöhe", u"48 cm"},
    {u"Fahrräder", u"Mountainbike Gipfelstürmer", u"F-1003", u"1299,00", u"gipfel.gif", 20,
     u"Federgabel mit 100 mm Federweg, Scheibenbremsen.", u"Gewicht", u"13,2 kg"},
    {u"Fahrräder", u"Kinderrad Flitzer 20\"", u"F-1004", u"279,00", u"", 0,
     u"Für Kinder von 6 bis 9 Jahren.\nMit Stützrädern lieferbar."},
    {u"Fahrräder", u"Rennrad Straßenfeger", u"F-1005", u"1849,50", u"", 0, u"Aluminiumrahmen, Carbongabel, 18 Gänge."},
    {u"Zubehör", u"Fahrradschloss Bügel", u"Z-2001", u"39,90", u"schloss.gif", 50,
     u"Gehärteter Stahlbügel, zwei Schlüssel."},
    {u"Zubehör", u"Luftpumpe Größe M", u"Z-2002", u"19,95", u"", 0, u"Für Sclaverand- und Autoventile."},
    {u"Zubehör", u"Satteltasche wasserdicht", u"Z-2003", u"49,00", u"", 0, u"Fasst 20 Liter, mit Schnellbefestigung.",
     u"Farbe", u"Gelb"},
    {u"Zubehör", u"Kindersitz Rücken", u"Z-2004", u"89,00", u"", 0, u"Für Kinder bis 22 kg.\nGeprüft nach Norm."},
    {u"Zubehör", u"Beleuchtungsset LED", u"Z-2005", u"34,50", u"", 0, u"Vorder- und Rücklicht, Batterien inklusive."},
    {u"Bekleidung", u"Regenjacke Überall", u"B-3001", u"79,00", u"jacke.gif", 120,
     u"Atmungsaktiv, mit Kapuze und Reflexstreifen.", u"Größe", u"S, M, L, XL"},
    {u"Bekleidung", u"Radhandschuhe Sommer", u"B-3002", u"24,90", u"", 0, u"Gepolsterte Innenhand.", u"Größe",
     u"7 bis 11"},
    {u"Bekleidung", u"Fahrradhelm Kopfschutz", u"B-3003", u"59,00", u"", 0,
     u"Leicht und gut belüftet.\nMit Insektennetz.", u"Kopfumfang", u"54-58 cm"},
    {u"Bekleidung", u"Radhose kurz", u"B-3004", u"44,00", u"", 0, u"Mit Sitzpolster."},
    {u"Bekleidung", u"Trikot Württemberg", u"B-3005", u"39,00", u"", 0,
     u"Mit drei Rückentaschen.\nIn den Landesfarben."},
    {u"Ersatzteile", u"Schlauch 28\"", u"E-4001", u"6,50", u"", 0, u"Mit Sclaverandventil."},
    {u"Ersatzteile", u"Mantel Pannenschutz", u"E-4002", u"29,90", u"mantel.gif", 280, u"Mit Reflexstreifen, 37-622."},
    {u"Ersatzteile", u"Bremsbeläge (Paar)", u"E-4003", u"9,80", u"", 0, u"Für V-Brakes."},
    {u"Ersatzteile", u"Kette 8-fach", u"E-4004", u"17,50", u"", 0, u"116 Glieder, mit Schloss."},
    {u"Ersatzteile", u"Sattel Gelkomfort", u"E-4005", u"35,00", u"", 0, u"Mit Gelpolster für längere Touren."},
    {u"Ersatzteile", u"Kettenöl Bio 100 ml", u"E-4006", u"6,90", u"", 0, u"Biologisch abbaubar, für jedes Wetter.",
     u"Grundpreis", u"69,00 EUR / 1 l", u"Inhalt", u"100 ml"},
};

// GIF as a sequence of 9-bit literal codes with a clear code often enough
// that the decoder's table never needs a tenth bit.
class GifBits {
public:
    // Codes go in lowest bit first, as GIF wants, and must be below 512. At most 7 bits wait
    // between calls, so the accumulator never holds more than 16. Code 256 put first emits the
    // byte 0x00 and leaves a single 1 bit waiting for the next code.
    void put(int code)
    {
        m_acc |= quint32(code) << m_bits;
        m_bits += 9;
        while (m_bits >= 8) {
            m_bytes.append(char(m_acc & 0xFF));
            m_acc >>= 8;
            m_bits -= 8;
        }
    }
    QByteArray finish()
    {
        // The unused high bits of the last byte are already zero. The waiting bits are not reset,
        // so finish is to be called once, after the last put.
        if (m_bits > 0)
            m_bytes.append(char(m_acc & 0xFF));
        return m_bytes;
    }

private:
    QByteArray m_bytes;
    quint32 m_acc = 0;
    int m_bits = 0;
};

// Hue 0-359, saturation and value 0-255, as bytes red, green, blue.
void putHsv(QByteArray &out, int h, int sat, int val)
{
    const double s = sat / 255.0, v = val / 255.0;
    // hp is the sixth of the colour circle, c the spread between the strongest and weakest
    // channel, x the middle channel. Hue 210 gives hp = 3.5 and x = c / 2, so green gets half of
    // what blue gets. h must not be negative.
    const double c = v * s, hp = (h % 360) / 60.0, x = c * (1 - std::fabs(std::fmod(hp, 2.0) - 1));
    double r = 0, g = 0, b = 0;
    if (hp < 1) {
        r = c;
        g = x;
    } else if (hp < 2) {
        r = x;
        g = c;
    } else if (hp < 3) {
        g = c;
        b = x;
    } else if (hp < 4) {
        g = x;
        b = c;
    } else if (hp < 5) {
        r = x;
        b = c;
    } else {
        r = c;
        b = x;
    }
    // Raises all three channels equally, so that the strongest equals val. Hue 210, saturation 30
    // and value 255 come out as 225, 240, 255.
    const double m = v - c;
    for (double part : {r, g, b})
        out.append(char(std::lround((part + m) * 255)));
}

// Low byte first, as GIF stores its sizes: 160 becomes A0 00. Only the lower 16 bits are kept.
void putLe16(QByteArray &out, int v)
{
    out.append(char(v & 0xFF));
    out.append(char((v >> 8) & 0xFF));
}

} // namespace

QByteArray demoPicture(int width, int height, int hue)
{
    QByteArray gif("GIF89a");
    putLe16(gif, width);
    putLe16(gif, height);
    gif.append(char(0xF7)); // global colour table of 256 entries
    // Background colour index, then pixel aspect ratio; 0 leaves the ratio unspecified.
    gif.append(char(0));
    gif.append(char(0));
    // Palette: 0-127 a light grey-blue gradient, 128-255 the hue from dark to light.
    for (int i = 0; i < 256; ++i) {
        if (i < 128)
            putHsv(gif, 210, 30, 255 - i / 2);
        else
            putHsv(gif, hue, 200, 90 + (i - 128) * 165 / 127);
    }
    gif.append(',');
    putLe16(gif, 0);
    putLe16(gif, 0);
    putLe16(gif, width);
    putLe16(gif, height);
    gif.append(char(0));
    // Eight bits per index fix the rest of the coding: 256 is the clear code, 257 the end code,
    // and codes start 9 bits wide, the width GifBits writes.
    gif.append(char(8)); // minimum code size

    GifBits bits;
    // For 160 x 120 the centre is (80, 60) and the radius 42.
    const double cx = width / 2.0, cy = height / 2.0, r = std::min(width, height) * 0.35;
    int sinceClear = 0;
    bits.put(256);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const double d = std::hypot(x - cx, y - cy);
            int index;
            // The disc is brightest in the centre and darkest at the rim: distance 0 gives index
            // 255, distance 21 of 42 gives 191, distance 42 gives 128. Outside it the row alone
            // decides, from 0 at the top to 127 at the bottom; the max keeps a picture one pixel
            // high from dividing by zero.
            if (d <= r)
                index = 128 + std::clamp(int(127 * (1.0 - d / r)), 0, 127);
            else
                index = std::clamp(y * 127 / std::max(1, height - 1), 0, 127);
            // A decoder adds one table entry for each code after the first since a clear, starting
            // at 258. After 250 codes it has reached 506, still short of 512, where it would begin
            // to read 10-bit codes.
            if (sinceClear == 250) {
                bits.put(256);
                sinceClear = 0;
            }
            bits.put(index);
            ++sinceClear;
        }
    }
    bits.put(257);
    const QByteArray data = bits.finish();
    // Image data travels in blocks of at most 255 bytes, each behind its length byte; the zero
    // length after the loop ends them. A 160 x 120 picture packs to 21688 bytes, which makes 85
    // full blocks and one of 13.
    for (qsizetype i = 0; i < data.size(); i += 255) {
        const QByteArray block = data.mid(i, 255);
        gif.append(char(block.size()));
        gif.append(block);
    }
    gif.append(char(0));
    gif.append(';');
    return gif;
}

ProjectSettings demoSettings()
{
    // A shop after today's rules, with plainly invented imprint data: the
    // example domain, the standard example IBAN, zeros for the numbers.
    ProjectSettings s;
    s.name = u"Fahrradhaus Muster GmbH"_qs;
    s.strasse = u"Musterstraße 1"_qs;
    s.plz = u"12345"_qs;
    s.ort = u"Musterstadt"_qs;
    s.telefon = u"01234 567890"_qs;
    s.telefax = QString();
    s.email = u"info@fahrradhaus.example"_qs;
    s.bank = u"Musterbank"_qs;
    s.konto = QString();
    s.blz = QString();
    s.ftpserver = u"ftp.fahrradhaus.example"_qs;
    s.username = u"mueller"_qs;
    s.ftpordner = u"shop"_qs;
    s.abgleich = true;
    s.d = s.nn = s.vk = s.be = s.re = true;
    s.redarf = u"Stammkunden, Schulen und Behörden"_qs;
    s.mb = true;
    s.mbt = u"25,00 €"_qs;
    s.lz = true;
    s.lzt = u"2-3 Tage"_qs;
    s.versandit = {u"Wir liefern mit einem Paketdienst oder per Spedition."_qs,
                   u"Fahrräder werden fahrfertig montiert geliefert."_qs,
                   u"Ab 150,00 € Bestellwert liefern wir versandkostenfrei."_qs};
    s.a = s.avk = true;
    s.amb = true;
    s.ambt = u"100,00 €"_qs;
    s.alz = true;
    s.alzt = u"1-2 Wochen"_qs;
    s.versandat = {u"Lieferungen ins Ausland nur gegen Vorauskasse."_qs, u"Zölle und Gebühren trägt der Empfänger."_qs};
    s.agb = TermsChoice::Keine;
    s.erledigt = false;
    s.siebentage = false;
    s.logo = QString(); // the standard picture
    s.homelink = u"http://www.fahrradhaus.example"_qs;
    s.setCountry(ShopCountry::Germany);
    s.setKind(SiteKind::Shop);
    s.asort = 1;
    s.recht = true;
    s.kleinunternehmer = false;
    s.vertretung = u"Geschäftsführer Max Mustermann (Beispiel)"_qs;
    s.registereintrag = u"Amtsgericht Musterstadt, HRB 00000 (Beispiel)"_qs;
    s.ustid = u"DE000000000 (Beispiel)"_qs;
    s.widnr = QString();
    s.aufsicht = QString();
    s.iban = u"DE89 3704 0044 0532 0130 00"_qs;
    s.bic = u"COBADEFFXXX"_qs;
    s.versandkosten = u"4,90"_qs;
    // The same amount stands in the last sentence of versandit. Both are plain text, so they have
    // to be changed together.
    s.versandfreiab = u"150,00"_qs;
    // An invented address under a reserved domain: search engine links and
    // sitemap are written as a real shop would have them.
    s.adresse = u"https://www.fahrradhaus.example/shop/"_qs;
    // The statutory withdrawal function needs the web space.
    s.bestellwegWebspace = true;
    // Bicycles go by freight, the small parts by post.
    s.ruecksendekosten = Ruecksendekosten::Kunde;
    s.ruecksendekostenSpedition = u"120,00"_qs;
    s.lieferlaender = u"Österreich, Schweiz"_qs;
    s.versandkostenAusland = u"19,90"_qs;
    return s;
}

QString makeDemoProject(const QString &baseFolder, ArticleTable &table)
{
    QString install = QDir::cleanPath(baseFolder);
    ProjectPaths paths = ProjectPaths::fromInstallFolder(install);
    // Throws when the folder "demo" exists, before anything is written. It works on its own copy
    // of the paths, which is why the project is set here once more.
    paths.projectFile = createProjectHeadless(paths, u"demo"_qs);
    paths.setProject(u"demo"_qs);

    const ProjectSettings s = demoSettings();
    // The workbook gets the user name only. storeCredentials is not used, as it would need a
    // credential store and there is no password to keep.
    writeProjectFile(s, paths, [&] { writeCredentialsWorkbook(s, paths); });

    for (const DemoArticle &a : kArticles) {
        if (*a.bild)
            writeFileAtomically(paths.dataFolder + QString::fromUtf16(a.bild), demoPicture(160, 120, a.hue));
    }

    table.setFolder(paths.dataFolder);
    table.open();
    try {
        for (const DemoArticle &a : kArticles) {
            table.append();
            table.setFieldText(field::GRUPPE, QString::fromUtf16(a.gruppe));
            table.setFieldText(field::NAME, QString::fromUtf16(a.name));
            table.setFieldText(field::NUMMER, QString::fromUtf16(a.nummer));
            table.setFieldText(field::PREIS, QString::fromUtf16(a.preis));
            table.setFieldText(field::BILD, QString::fromUtf16(a.bild));
            // The literals separate lines with a bare "\n"; the table gets CR LF.
            table.setFieldText(field::NOTES, QString::fromUtf16(a.notes).replace(u"\n"_qs, u"\r\n"_qs));
            table.setFieldText(field::Z1, QString::fromUtf16(a.z1));
            table.setFieldText(field::Z4, QString::fromUtf16(a.z4));
            table.setFieldText(field::Z2, QString::fromUtf16(a.z2));
            table.setFieldText(field::Z5, QString::fromUtf16(a.z5));
            table.post();
        }
    } catch (...) {
        // The caller is promised a closed table, also when a record fails; the error then travels
        // on unchanged.
        table.close();
        throw;
    }
    table.close();
    return paths.projectFile;
}

} // namespace venalto
