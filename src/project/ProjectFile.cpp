/*
 * Maps a ProjectSettings record to the entries of a project's INI file and back, and its two
 * shipping texts to side files in the data folder. writeProjectFile and readProjectFile run the
 * pieces in one fixed order: head, the caller's credentials step, tail, [Recht], side files. Small
 * Writer and Reader wrappers turn flags and texts into entries; the shipping code serves both
 * sides through tables of member pointers. User name and password are not handled here, only the
 * gap for them is kept. Newer entries are added only once used, and stay updated afterwards.
 * Writing and reading mirror each other, so a key changed on one side must change on the other.
 */
#include "project/ProjectFile.h"

#include "platform/Codec.h"
#include "platform/Error.h"
#include "platform/IniFile.h"
#include "platform/SafeFile.h"
#include "platform/Text.h"

#include <QFile>
#include <QFileInfo>

namespace venalto {
namespace {

const QString kOn = QStringLiteral("1");
const QString kOff = QStringLiteral("0");

// Reader::on accepts nothing but "1" as on, so flags must be written with exactly these two
// strings.
QString flag(bool on)
{
    return on ? kOn : kOff;
}

// An entry is one line: a line break in a pasted text would otherwise start
// a new line in the file and could plant other keys or sections there.
QString oneLine(QString text)
{
    // Each break character becomes one blank, so a pasted CR LF leaves two: "a\r\nb" is stored as
    // "a  b".
    text.replace(u'\r', u' ');
    text.replace(u'\n', u' ');
    return text;
}

// Holds a reference, so the IniFile must outlive it; the functions here build one on the stack for
// the length of a call. Texts pass through oneLine, while flags need no such care because they are
// fixed strings.
struct Writer {
    IniFile &ini;
    void text(const QString &section, const QString &key, const QString &value)
    {
        ini.write(section, key, oneLine(value));
    }
    // Stores the flag as "1" or "0", so switching an option off overwrites an earlier "1" instead
    // of leaving it in the file.
    void onOff(const QString &section, const QString &key, bool on) { ini.write(section, key, flag(on)); }
};

// The reading counterpart of Writer, on a const IniFile, so that loading cannot change entries
// through it.
struct Reader {
    const IniFile &ini;
    QString text(const QString &section, const QString &key) const { return ini.read(section, key); }
    // The comparison is exact: "1" is on, while "0", "2" or "Ja" are all off.
    bool on(const QString &section, const QString &key) const { return text(section, key) == kOn; }
    // A conditional text: read only when its flag entry is "1", else emptied.
    QString textIf(bool flagOn, const QString &section, const QString &key) const
    {
        // The caller has to read the flag first and pass it in. With the flag off, a text still
        // standing in the file is ignored.
        return flagOn ? text(section, key) : QString();
    }
};

// A shipping side's entries in [Versand]: the abroad ones are the domestic
// keys with an "A" in front (its orders flag is "A" against "D"), and the
// abroad side has its ABAB after ARE, as the file always had it.
QString keyPrefix(ShippingSide side)
{
    // The prefix goes before every shipping key but the orders flag: "RE" becomes "ARE" and "BAB"
    // becomes "ABAB" for the abroad side.
    return side == ShippingSide::Abroad ? u"A"_qs : QString();
}

// Writes one side's block through member pointers, so both sides share this code and differ only
// in prefix, orders key and the place of BAB. A new shipping option needs a member in
// ShippingFields, a line here and one in readShipping.
void writeShipping(Writer &w, const ProjectSettings &s, ShippingSide side)
{
    const ShippingFields &f = shippingFields(side);
    const bool abroad = side == ShippingSide::Abroad;
    const QString v = u"Versand"_qs;
    const QString p = keyPrefix(side);
    // The orders flag has its own key for each side and takes no prefix; with one, the abroad key
    // would become "AA", which readShipping does not look for.
    w.onOff(v, abroad ? u"A"_qs : u"D"_qs, s.*f.orders);
    w.onOff(v, p + u"NN"_qs, s.*f.nn);
    w.onOff(v, p + u"VK"_qs, s.*f.vk);
    w.onOff(v, p + u"BE"_qs, s.*f.be);
    w.onOff(v, p + u"KK"_qs, s.*f.kk);
    w.onOff(v, p + u"BL"_qs, s.*f.bl);
    if (!abroad)
        w.onOff(v, p + u"BAB"_qs, s.*f.bab);
    w.onOff(v, p + u"RE"_qs, s.*f.re);
    // With the flag off the text is not written, so an older one may remain in the file. That does
    // no harm on loading: RE=0 beside a leftover Redarf gives an empty redarf. MBT and LZT below
    // follow the same rule.
    if (s.*f.re)
        w.text(v, p + u"Redarf"_qs, s.*f.redarf);
    if (abroad)
        w.onOff(v, p + u"BAB"_qs, s.*f.bab);
    w.onOff(v, p + u"MB"_qs, s.*f.mb);
    if (s.*f.mb)
        w.text(v, p + u"MBT"_qs, s.*f.mbt);
    w.onOff(v, p + u"LZ"_qs, s.*f.lz);
    if (s.*f.lz)
        w.text(v, p + u"LZT"_qs, s.*f.lzt);
}

// Entries are looked up by key, so the different place of BAB on the two sides does not matter
// here. What matters is that each flag is read before the text that depends on it.
void readShipping(const Reader &r, ProjectSettings &s, ShippingSide side)
{
    const ShippingFields &f = shippingFields(side);
    const QString v = u"Versand"_qs;
    const QString p = keyPrefix(side);
    s.*f.orders = r.on(v, side == ShippingSide::Abroad ? u"A"_qs : u"D"_qs);
    s.*f.nn = r.on(v, p + u"NN"_qs);
    s.*f.vk = r.on(v, p + u"VK"_qs);
    s.*f.be = r.on(v, p + u"BE"_qs);
    s.*f.kk = r.on(v, p + u"KK"_qs);
    s.*f.bl = r.on(v, p + u"BL"_qs);
    s.*f.bab = r.on(v, p + u"BAB"_qs);
    s.*f.re = r.on(v, p + u"RE"_qs);
    // Uses the flag stored in s just above; moved ahead of it, this would test the value from
    // before the load.
    s.*f.redarf = r.textIf(s.*f.re, v, p + u"Redarf"_qs);
    s.*f.mb = r.on(v, p + u"MB"_qs);
    s.*f.mbt = r.textIf(s.*f.mb, v, p + u"MBT"_qs);
    s.*f.lz = r.on(v, p + u"LZ"_qs);
    s.*f.lzt = r.textIf(s.*f.lz, v, p + u"LZT"_qs);
}

} // namespace

// Ends with the FTP server, because the credentials step comes right after it in writeProjectFile.
// The reading side splits differently: readProjectFileHead stops at the homepage and readFtpServer
// fetches the server.
void writeProjectFileHead(IniFile &ini, const ProjectSettings &s)
{
    Writer w{ini};
    w.onOff(u"Sort"_qs, u"Ja"_qs, s.asort == 1);
    // The one country index is spread over three flags, so at most one is "1". All three are
    // written each time, which clears the flag of a country chosen earlier.
    w.onOff(u"Land"_qs, u"D"_qs, s.country() == ShopCountry::Germany);
    w.onOff(u"Land"_qs, u"A"_qs, s.country() == ShopCountry::Austria);
    w.onOff(u"Land"_qs, u"S"_qs, s.country() == ShopCountry::Switzerland);
    // The key is named like a flag but holds the SiteKind index: 0 shop, 1 auction, 2 showroom.
    w.text(u"Auktion"_qs, u"Ja"_qs, QString::number(s.wie));
    w.text(u"Adresse"_qs, u"Name"_qs, s.name);
    w.text(u"Adresse"_qs, u"Strasse"_qs, s.strasse);
    w.text(u"Adresse"_qs, u"PLZ"_qs, s.plz);
    w.text(u"Adresse"_qs, u"Ort"_qs, s.ort);
    w.text(u"Adresse"_qs, u"Telefon"_qs, s.telefon);
    w.text(u"Adresse"_qs, u"Telefax"_qs, s.telefax);
    w.text(u"Adresse"_qs, u"Email"_qs, s.email);
    w.text(u"Bank"_qs, u"Bank"_qs, s.bank);
    w.text(u"Bank"_qs, u"Konto"_qs, s.konto);
    w.text(u"Bank"_qs, u"BLZ"_qs, s.blz);
    w.text(u"Home"_qs, u"Home"_qs, s.homelink);
    w.text(u"FTP"_qs, u"Server"_qs, s.ftpserver);
}

void writeTransport(IniFile &ini, const ProjectSettings &s)
{
    // A project on plain FTP at the default port, trusting no server, keeps
    // the file it always had; an entry once written is kept up to date.
    Writer w{ini};
    const QString f = u"FTP"_qs;
    // The three tests are independent, so one entry can appear without the others. Going back from
    // SFTP to FTP writes "0" over the "2" in the file; without the contains test the old "2" would
    // stay and return at the next load.
    if (s.protokoll != 0 || ini.contains(f, u"Protokoll"_qs))
        w.text(f, u"Protokoll"_qs, QString::number(s.protokoll));
    // An emptied port is written too if the entry exists, so that an earlier "2121" gives way to
    // the default port.
    if (!s.port.isEmpty() || ini.contains(f, u"Port"_qs))
        w.text(f, u"Port"_qs, s.port);
    if (!s.fingerabdruck.isEmpty() || ini.contains(f, u"Fingerabdruck"_qs))
        w.text(f, u"Fingerabdruck"_qs, s.fingerabdruck);
}

void writeSyncOptions(IniFile &ini, const ProjectSettings &s)
{
    // As the transport entries: a project that never turned them on keeps
    // its file as it was.
    Writer w{ini};
    const QString f = u"FTP"_qs;
    if (s.abgleich || ini.contains(f, u"Abgleich"_qs))
        w.onOff(f, u"Abgleich"_qs, s.abgleich);
    // One connection is the start value and adds no entry. After 4 was saved, going back to 1
    // still writes "1", because the entry is there by then.
    if (s.verbindungen != 1 || ini.contains(f, u"Verbindungen"_qs))
        w.text(f, u"Verbindungen"_qs, QString::number(s.verbindungen));
}

// Changes this one entry and nothing else, so other settings not yet saved stay out of the file.
// It goes past Writer and therefore calls oneLine itself.
void writeTrustedFingerprint(const QString &projectFile, const QString &fingerprint)
{
    IniFile(projectFile).write(u"FTP"_qs, u"Fingerabdruck"_qs, oneLine(fingerprint));
}

// The transport and sync entries come between the FTP folder and the shipping blocks. Both helpers
// may add nothing, while the shipping and terms flags are written on every save.
void writeProjectFileTail(IniFile &ini, const ProjectSettings &s)
{
    Writer w{ini};
    w.text(u"FTP"_qs, u"Ftpordner"_qs, s.ftpordner);
    writeTransport(ini, s);
    writeSyncOptions(ini, s);
    writeShipping(w, s, ShippingSide::Domestic);
    writeShipping(w, s, ShippingSide::Abroad);
    // The three terms flags come from the one agb choice, so exactly one is "1" for a valid value;
    // readProjectFileTail turns them back into a choice.
    w.onOff(u"AGB"_qs, u"keineagb"_qs, s.keineagb());
    w.onOff(u"AGB"_qs, u"mailagb"_qs, s.mailagb());
    w.onOff(u"AGB"_qs, u"eigeneagb"_qs, s.eigeneagb());
    w.onOff(u"AGB"_qs, u"siebentage"_qs, s.siebentage);
    w.text(u"AGB"_qs, u"Logo"_qs, s.logo);
}

namespace {
const QString kRecht = QStringLiteral("Recht");

// True while every field of [Recht] has its start value. A field added to the section must be
// tested here as well; otherwise a project in which only that field was set would get no section
// and lose the value on saving.
bool rechtUntouched(const ProjectSettings &s)
{
    return !s.recht && !s.kleinunternehmer && s.vertretung.isEmpty() && s.registereintrag.isEmpty() && s.ustid.isEmpty()
           && s.widnr.isEmpty() && s.aufsicht.isEmpty() && s.iban.isEmpty() && s.bic.isEmpty()
           && s.versandkosten.isEmpty() && s.versandfreiab.isEmpty() && !s.bestellwegWebspace && s.adresse.isEmpty()
           && s.verfuegbarkeit.isEmpty() && s.widerrufsbeginn == Widerrufsbeginn::GetrennteLieferung
           && s.ruecksendekosten == Ruecksendekosten::Offen && s.ruecksendekostenSpedition.isEmpty()
           && s.lieferlaender.isEmpty() && s.versandkostenAusland.isEmpty();
}

// The stored names of the two choices of the withdrawal notice.
const QString kBeginnNamen[] = {u"EineLieferung"_qs, u"GetrennteLieferung"_qs, u"Teilsendungen"_qs};
const QString kKostenNamen[] = {QString(), u"Haendler"_qs, u"Kunde"_qs};

// The keys that came after Bestellweg (the shop's address, the notice's
// choices, the orders from abroad) are written once they differ from their
// start or stand in the file, so a project that never used them keeps its
// file as it was.
void writeRechtChoices(IniFile &ini, const ProjectSettings &s)
{
    Writer w{ini};
    // An entry already in the file is written even when its value is back at the start, so
    // clearing a stored address really empties it instead of bringing the old one back on loading.
    const auto keep = [&](const QString &key, bool changed) { return changed || ini.contains(kRecht, key); };
    const auto textOnceUsed = [&](const QString &key, const QString &value) {
        if (keep(key, !value.isEmpty()))
            w.text(kRecht, key, value);
    };
    textOnceUsed(u"Adresse"_qs, s.adresse);
    textOnceUsed(u"Verfuegbarkeit"_qs, s.verfuegbarkeit);
    if (keep(u"Widerrufsbeginn"_qs, s.widerrufsbeginn != Widerrufsbeginn::GetrennteLieferung))
        w.text(kRecht, u"Widerrufsbeginn"_qs, kBeginnNamen[static_cast<int>(s.widerrufsbeginn)]);
    if (keep(u"Ruecksendekosten"_qs, s.ruecksendekosten != Ruecksendekosten::Offen))
        w.text(kRecht, u"Ruecksendekosten"_qs, kKostenNamen[static_cast<int>(s.ruecksendekosten)]);
    textOnceUsed(u"RuecksendekostenSpedition"_qs, s.ruecksendekostenSpedition);
    textOnceUsed(u"Lieferlaender"_qs, s.lieferlaender);
    textOnceUsed(u"VersandkostenAusland"_qs, s.versandkostenAusland);
}

// Both choices are set to their start before the names are compared, so an unknown name cannot
// leave the value of a project read into s earlier.
void readRechtChoices(const IniFile &ini, ProjectSettings &s)
{
    const Reader r{ini};
    const QString beginn = r.text(kRecht, u"Widerrufsbeginn"_qs);
    s.widerrufsbeginn = Widerrufsbeginn::GetrennteLieferung;
    // The position of the matching name is the enum value: "EineLieferung" matches at 0 and is
    // cast back from 0. The bound must grow with the table.
    for (int i = 0; i < 3; ++i)
        if (beginn == kBeginnNamen[i])
            s.widerrufsbeginn = static_cast<Widerrufsbeginn>(i);
    const QString kosten = r.text(kRecht, u"Ruecksendekosten"_qs);
    s.ruecksendekosten = Ruecksendekosten::Offen;
    for (int i = 1; i < 3; ++i)
        if (kosten == kKostenNamen[i])
            s.ruecksendekosten = static_cast<Ruecksendekosten>(i);
    s.ruecksendekostenSpedition = r.text(kRecht, u"RuecksendekostenSpedition"_qs);
    s.lieferlaender = r.text(kRecht, u"Lieferlaender"_qs);
    s.versandkostenAusland = r.text(kRecht, u"VersandkostenAusland"_qs);
}
} // namespace

void writeRechtSection(IniFile &ini, const ProjectSettings &s)
{
    // Once the section exists it is written even if all fields are back at their start; otherwise
    // a mode switched off would still be on after the next load.
    if (rechtUntouched(s) && !ini.hasSection(kRecht))
        return;
    Writer w{ini};
    w.onOff(kRecht, u"Aktiv"_qs, s.recht);
    w.onOff(kRecht, u"Kleinunternehmer"_qs, s.kleinunternehmer);
    w.text(kRecht, u"Vertretung"_qs, s.vertretung);
    w.text(kRecht, u"Register"_qs, s.registereintrag);
    w.text(kRecht, u"UStId"_qs, s.ustid);
    w.text(kRecht, u"WIdNr"_qs, s.widnr);
    w.text(kRecht, u"Aufsicht"_qs, s.aufsicht);
    w.text(kRecht, u"IBAN"_qs, s.iban);
    w.text(kRecht, u"BIC"_qs, s.bic);
    w.text(kRecht, u"Versandkosten"_qs, s.versandkosten);
    w.text(kRecht, u"VersandkostenfreiAb"_qs, s.versandfreiab);
    // Written with every section, so after the first save the stored choice counts and the
    // fallback in readRechtSection no longer applies.
    w.onOff(kRecht, u"Bestellweg"_qs, s.bestellwegWebspace);
    writeRechtChoices(ini, s);
}

// Assigns every field of the section, whatever s held before. The mode flag has to be read before
// Bestellweg, which may fall back on it.
void readRechtSection(const IniFile &ini, ProjectSettings &s)
{
    const Reader r{ini};
    s.recht = r.on(kRecht, u"Aktiv"_qs);
    s.kleinunternehmer = r.on(kRecht, u"Kleinunternehmer"_qs);
    s.vertretung = r.text(kRecht, u"Vertretung"_qs);
    s.registereintrag = r.text(kRecht, u"Register"_qs);
    s.ustid = r.text(kRecht, u"UStId"_qs);
    s.widnr = r.text(kRecht, u"WIdNr"_qs);
    s.aufsicht = r.text(kRecht, u"Aufsicht"_qs);
    s.iban = r.text(kRecht, u"IBAN"_qs);
    s.bic = r.text(kRecht, u"BIC"_qs);
    s.versandkosten = r.text(kRecht, u"Versandkosten"_qs);
    s.versandfreiab = r.text(kRecht, u"VersandkostenfreiAb"_qs);
    // A project that had the mode before orders could go through the web
    // space takes that way: the statutory withdrawal function needs it.
    s.bestellwegWebspace = ini.contains(kRecht, u"Bestellweg"_qs) ? r.on(kRecht, u"Bestellweg"_qs) : s.recht;
    s.adresse = r.text(kRecht, u"Adresse"_qs);
    s.verfuegbarkeit = r.text(kRecht, u"Verfuegbarkeit"_qs);
    readRechtChoices(ini, s);
}

bool hasBestellweg(const QString &projectFile)
{
    // The existence test comes first, so a path without a file gives false and no IniFile is made
    // for it.
    return QFileInfo::exists(projectFile) && IniFile(projectFile).contains(kRecht, u"Bestellweg"_qs);
}

void writeSideFiles(const QString &dataFolder, const ProjectSettings &s)
{
    writeSideFile(dataFolder + kSideFileInland, s.versandit);
    writeSideFile(dataFolder + kSideFileAusland, s.versandat);
}

// One IniFile serves all the INI parts. If the credentials step throws, the tail, [Recht] and the
// side files are not written, while the head has already been handed to the file.
void writeProjectFile(const ProjectSettings &s, const ProjectPaths &paths, const std::function<void()> &credentialsStep)
{
    IniFile ini(paths.projectFile);
    writeProjectFileHead(ini, s);
    // An empty std::function is allowed and skipped; calling it would throw
    // std::bad_function_call.
    if (credentialsStep)
        credentialsStep();
    writeProjectFileTail(ini, s);
    writeRechtSection(ini, s);
    writeSideFiles(paths.dataFolder, s);
}

// Takes the entry as it stands, with no check that it is a usable folder name; that is left to the
// caller.
QString readProjectName(const QString &projectFile)
{
    return IniFile(projectFile).read(u"Pfad"_qs, u"Pfad"_qs);
}

// Sort, country and kind are changed only by a value known here, so what s held before shows
// through otherwise. The texts below are replaced in any case.
void readProjectFileHead(const IniFile &ini, ProjectSettings &s)
{
    const Reader r{ini};
    // Three outcomes, unlike Reader::on: "0" and "1" set the choice, anything else leaves asort
    // alone.
    const QString sort = r.text(u"Sort"_qs, u"Ja"_qs);
    if (sort == kOff)
        s.asort = 0;
    else if (sort == kOn)
        s.asort = 1;
    // With several "1" the last one wins; with none the choice stays.
    if (r.on(u"Land"_qs, u"D"_qs))
        s.setCountry(ShopCountry::Germany);
    if (r.on(u"Land"_qs, u"A"_qs))
        s.setCountry(ShopCountry::Austria);
    if (r.on(u"Land"_qs, u"S"_qs))
        s.setCountry(ShopCountry::Switzerland);
    // Only the three known indexes are taken over, so a value such as "7" cannot become a SiteKind
    // outside the enum.
    const QString kind = r.text(u"Auktion"_qs, u"Ja"_qs);
    if (kind == u"1"_qs)
        s.setKind(SiteKind::Auction);
    else if (kind == u"0"_qs)
        s.setKind(SiteKind::Shop);
    else if (kind == u"2"_qs)
        s.setKind(SiteKind::Showroom);
    s.name = r.text(u"Adresse"_qs, u"Name"_qs);
    s.strasse = r.text(u"Adresse"_qs, u"Strasse"_qs);
    s.plz = r.text(u"Adresse"_qs, u"PLZ"_qs);
    s.ort = r.text(u"Adresse"_qs, u"Ort"_qs);
    s.telefon = r.text(u"Adresse"_qs, u"Telefon"_qs);
    s.telefax = r.text(u"Adresse"_qs, u"Telefax"_qs);
    s.email = r.text(u"Adresse"_qs, u"Email"_qs);
    s.bank = r.text(u"Bank"_qs, u"Bank"_qs);
    s.konto = r.text(u"Bank"_qs, u"Konto"_qs);
    s.blz = r.text(u"Bank"_qs, u"BLZ"_qs);
    s.homelink = r.text(u"Home"_qs, u"Home"_qs);
}

// Kept apart from the head so that the server is in s before the credentials step runs.
void readFtpServer(const IniFile &ini, ProjectSettings &s)
{
    s.ftpserver = ini.read(u"FTP"_qs, u"Server"_qs);
}

void readTransport(const IniFile &ini, ProjectSettings &s)
{
    const QString protocol = ini.read(u"FTP"_qs, u"Protokoll"_qs);
    // An unknown protocol falls back to plain FTP and does not keep the earlier value, as the kind
    // of site does.
    s.protokoll = protocol == u"1"_qs ? 1 : protocol == u"2"_qs ? 2 : 0;
    s.port = ini.read(u"FTP"_qs, u"Port"_qs);
    s.fingerabdruck = ini.read(u"FTP"_qs, u"Fingerabdruck"_qs);
}

void readSyncOptions(const IniFile &ini, ProjectSettings &s)
{
    s.abgleich = ini.read(u"FTP"_qs, u"Abgleich"_qs) == kOn;
    bool ok = false;
    const int n = ini.read(u"FTP"_qs, u"Verbindungen"_qs).toInt(&ok);
    // toInt reports text that is no number through ok. "3" gives 3, while "0", "5" and "viele" all
    // give one connection, so the range 1 to 4 holds after every load.
    s.verbindungen = ok && n >= 1 && n <= 4 ? n : 1;
}

// The data folder must belong to the project being read, because the terms indicator depends on a
// file there.
void readProjectFileTail(const IniFile &ini, ProjectSettings &s, const QString &dataFolder)
{
    const Reader r{ini};
    s.ftpordner = r.text(u"FTP"_qs, u"Ftpordner"_qs);
    readTransport(ini, s);
    readSyncOptions(ini, s);
    readShipping(r, s, ShippingSide::Domestic);
    readShipping(r, s, ShippingSide::Abroad);

    // The terms: mailagb first, then each "1" takes the choice, the last one
    // winning. Only eigeneagb looks at the terms file.
    s.agb = TermsChoice::Mail;
    if (r.on(u"AGB"_qs, u"keineagb"_qs))
        s.agb = TermsChoice::Keine;
    if (r.on(u"AGB"_qs, u"mailagb"_qs))
        s.agb = TermsChoice::Mail;
    if (r.on(u"AGB"_qs, u"eigeneagb"_qs)) {
        s.agb = TermsChoice::Eigene;
        // Needs a regular file: a folder named agb.txt does not count. Without the eigeneagb
        // choice, erledigt keeps the value s came with.
        s.erledigt = QFileInfo(dataFolder + u"agb.txt"_qs).isFile();
    }
    // The reverse of Reader::on: anything but "0" counts as on.
    s.siebentage = r.text(u"AGB"_qs, u"siebentage"_qs) != kOff;
    s.logo = r.text(u"AGB"_qs, u"Logo"_qs);
}

void readSideFiles(const QString &dataFolder, ProjectSettings &s)
{
    s.versandit = readSideFile(dataFolder + kSideFileInland);
    s.versandat = readSideFile(dataFolder + kSideFileAusland);
}

// Fills s step by step, so an exception on the way, such as an unreadable side file at the end,
// leaves it half old and half new. A caller that must keep the open project should pass a separate
// record.
void readProjectFile(ProjectSettings &s, const ProjectPaths &paths, const std::function<void()> &credentialsStep)
{
    const IniFile ini(paths.projectFile);
    readProjectFileHead(ini, s);
    readFtpServer(ini, s);
    if (credentialsStep)
        credentialsStep();
    readProjectFileTail(ini, s, paths.dataFolder);
    readRechtSection(ini, s);
    readSideFiles(paths.dataFolder, s);
}

// The whole text is built in memory and handed over in one call. The lines "a" and "b" give the
// six bytes a, CR, LF, b, CR, LF.
void writeSideFile(const QString &path, const QStringList &lines)
{
    QByteArray bytes;
    for (const QString &line : lines)
        bytes += codec::toCp1252(line) + "\r\n";
    writeFileAtomically(path, bytes);
}

QStringList readSideFile(const QString &path)
{
    QFileInfo info(path);
    // Checked before opening, so that a side file never written counts as an empty field and does
    // not stop the load.
    if (!info.exists())
        return {};
    QFile f(path);
    // A folder in the file's place gets its own wording, since the system's error text would not
    // say plainly what is in the way.
    if (info.isDir() || !f.open(QIODevice::ReadOnly))
        throw Error(
            QStringLiteral("Die Datei \"%1\" kann nicht gelesen werden: %2")
                .arg(path, info.isDir() ? QStringLiteral("ein Ordner dieses Namens ist im Weg") : f.errorString()));
    const QByteArray bytes = f.readAll();
    // readAll returns the bytes it got even when reading breaks off, so only this test keeps a
    // cut-off text from being taken for the whole one and saved back later.
    if (f.error() != QFileDevice::NoError)
        throw Error(QStringLiteral("Die Datei \"%1\" kann nicht gelesen werden: %2").arg(path, f.errorString()));
    return splitLines(codec::fromCp1252(bytes));
}

} // namespace venalto
