#pragma once
// Every per-project setting, one field per control of the main window's tabs
// and named after it. The window shows and edits this record; everything
// else (project file, generator, publishing) reads it, never the widgets.
#include <QString>
#include <QStringList>

namespace venalto {

enum class SiteKind { Shop = 0, Auction = 1, Showroom = 2 };
enum class ShopCountry { Germany = 0, Austria = 1, Switzerland = 2 };
enum class UploadProtocol { Ftp = 0, Ftps = 1, Sftp = 2 }; // [FTP] Protokoll
enum class TermsChoice { Keine, Mail, Eigene };            // keineagb, mailagb, eigeneagb
// [Recht] Widerrufsbeginn: which start of the withdrawal period the notice
// names (the model notice's variants for goods).
enum class Widerrufsbeginn { EineLieferung, GetrennteLieferung, Teilsendungen };
// [Recht] Ruecksendekosten: who bears the cost of sending goods back; Offen
// until the trader decides, which keeps the decision line in the notice.
enum class Ruecksendekosten { Offen, Haendler, Kunde };

struct ProjectSettings {
    // Anschrift
    QString name, strasse, plz, ort, telefon, telefax, email;
    // Bankdaten
    QString bank, konto, blz;
    // FTP Daten
    QString ftpserver, username, passwort, ftpordner;
    int protokoll = 0;     // UploadProtocol index
    QString port;          // as typed; empty for the protocol's default
    QString fingerabdruck; // the server trusted for this project, "SHA256:..."
    bool abgleich = false; // only changes are sent, and what the site dropped is removed
    int verbindungen = 1;  // parallel transfers, 1 to 4
    // Versand Inland
    bool d = false, nn = false, vk = false, be = false, bab = false, bl = false, kk = false, re = false;
    QString redarf;
    bool mb = false;
    QString mbt;
    bool lz = false;
    QString lzt;
    QStringList versandit; // the lines as typed
    // Versand Ausland
    bool a = false, ann = false, avk = false, abe = false, abab = false, abl = false, akk = false, are = false;
    QString aredarf;
    bool amb = false;
    QString ambt;
    bool alz = false;
    QString alzt;
    QStringList versandat;
    // Optionen A
    TermsChoice agb = TermsChoice::Mail;
    bool erledigt = false; // terms indicator; nichterledigt is its negation
    bool siebentage = false;
    QString logo; // file name in the data folder, empty for none
    QString homelink;
    // Optionen B
    int land = 0;  // ShopCountry index
    int wie = 0;   // SiteKind index
    int asort = 0; // 0 Unsortiert, 1 Sortiert
    // Recht & Euro: the shop after today's rules; IBAN and BIC sit on the bank
    // tab. Amounts are texts as typed, like PREIS.
    bool recht = false;
    bool kleinunternehmer = false;
    QString vertretung, registereintrag, ustid, widnr, aufsicht;
    QString iban, bic;
    QString versandkosten, versandfreiab;
    // Orders and withdrawals post to bestellung.php on the trader's web
    // space instead of going through the customer's mail program.
    bool bestellwegWebspace = false;
    // The public https address of the shop's folder, for the search engines'
    // absolute links; empty: none of those are written.
    QString adresse;
    // What the offers say about stock: "lieferbar" (also when empty) or
    // "aufBestellung"; an article's own pair "Verfügbarkeit" comes first.
    QString verfuegbarkeit;
    Widerrufsbeginn widerrufsbeginn = Widerrufsbeginn::GetrennteLieferung;
    Ruecksendekosten ruecksendekosten = Ruecksendekosten::Offen;
    QString ruecksendekostenSpedition; // estimated amount for goods that cannot go by post; empty: none
    // Where orders from abroad may come from ("Österreich, Schweiz") and
    // what shipping there costs; without both the mode offers no foreign order.
    QString lieferlaender, versandkostenAusland;

    bool keineagb() const { return agb == TermsChoice::Keine; }
    bool mailagb() const { return agb == TermsChoice::Mail; }
    bool eigeneagb() const { return agb == TermsChoice::Eigene; }
    bool nichterledigt() const { return !erledigt; }
    UploadProtocol protocol() const { return static_cast<UploadProtocol>(protokoll); }
    SiteKind kind() const { return static_cast<SiteKind>(wie); }
    ShopCountry country() const { return static_cast<ShopCountry>(land); }
    void setKind(SiteKind k) { wie = static_cast<int>(k); }
    void setCountry(ShopCountry c) { land = static_cast<int>(c); }

    bool operator==(const ProjectSettings &) const = default;
};

// "Versand Inland" and "Versand Ausland" are the same controls twice. One
// table names each side's members, so that the window, the project file and
// the pages map a side in one place.
enum class ShippingSide { Domestic, Abroad };

struct ShippingFields {
    using S = ProjectSettings;
    bool S::*orders; // d, a
    bool S::*nn, S::*vk, S::*be, S::*bab, S::*bl, S::*kk, S::*re;
    QString S::*redarf;
    bool S::*mb;
    QString S::*mbt;
    bool S::*lz;
    QString S::*lzt;
    QStringList S::*info; // versandit, versandat
};

inline const ShippingFields &shippingFields(ShippingSide side)
{
    using S = ProjectSettings;
    static const ShippingFields domestic{&S::d,  &S::nn,     &S::vk, &S::be,  &S::bab, &S::bl,  &S::kk,
                                         &S::re, &S::redarf, &S::mb, &S::mbt, &S::lz,  &S::lzt, &S::versandit};
    static const ShippingFields abroad{&S::a,   &S::ann,     &S::avk, &S::abe,  &S::abab, &S::abl,  &S::akk,
                                       &S::are, &S::aredarf, &S::amb, &S::ambt, &S::alz,  &S::alzt, &S::versandat};
    return side == ShippingSide::Abroad ? abroad : domestic;
}

// One side's values, for the pages.
struct Shipping {
    bool orders, nn, vk, be, bab, bl, kk, re;
    QString redarf;
    bool mb;
    QString mbt;
    bool lz;
    QString lzt;
    QStringList info;
};

inline Shipping shipping(const ProjectSettings &s, ShippingSide side)
{
    const ShippingFields &f = shippingFields(side);
    return {s.*f.orders, s.*f.nn,     s.*f.vk, s.*f.be,  s.*f.bab, s.*f.bl,  s.*f.kk,
            s.*f.re,     s.*f.redarf, s.*f.mb, s.*f.mbt, s.*f.lz,  s.*f.lzt, s.*f.info};
}

} // namespace venalto
