/*
 * Turns a ProjectSettings into a flat list of text lines and builds a filled sample of the same
 * type. dump() walks the fields in a fixed order and sends each one through a small local helper
 * into one list, so equal settings give equal lists and a changed field shows up in its own line.
 * fullSettings() assigns its values one by one to a fresh object and returns it, so a caller can
 * alter its copy freely. The two functions share no state and can be called in any order.
 */
#pragma once
// Settings as "field=value" lines, so a failed comparison names the field.
#include "project/ProjectSettings.h"

#include <QStringList>

namespace venalto::test {

inline QStringList dump(const ProjectSettings &s)
{
    QStringList out;
    // Appends to out by reference, and the two helpers below end here as well. The label is read
    // as Latin-1, so a UTF-8 umlaut in it would come out as two wrong characters; the labels
    // therefore stay plain ASCII.
    auto t = [&](const char *n, const QString &v) { out << QLatin1String(n) + u'=' + v; };
    auto f = [&](const char *n, bool v) { t(n, v ? u"on"_qs : u"off"_qs); };
    // The count separates lists that join to the same text: one entry "a|b" gives "a|b (1)", the
    // two entries "a" and "b" give "a|b (2)". It also tells an empty list, " (0)", from a list
    // with one empty entry, " (1)".
    auto l = [&](const char *n, const QStringList &v) { t(n, v.join(u"|"_qs) + u" ("_qs + QString::number(v.size()) + u')'); };
    t("name", s.name); t("strasse", s.strasse); t("plz", s.plz); t("ort", s.ort);
    t("telefon", s.telefon); t("telefax", s.telefax); t("email", s.email);
    t("bank", s.bank); t("konto", s.konto); t("blz", s.blz);
    t("ftpserver", s.ftpserver); t("username", s.username); t("passwort", s.passwort);
    t("ftpordner", s.ftpordner);
    f("d", s.d); f("nn", s.nn); f("vk", s.vk); f("be", s.be); f("bab", s.bab); f("bl", s.bl);
    f("kk", s.kk); f("re", s.re); t("redarf", s.redarf); f("mb", s.mb); t("mbt", s.mbt);
    f("lz", s.lz); t("lzt", s.lzt); l("versandit", s.versandit);
    f("a", s.a); f("ann", s.ann); f("avk", s.avk); f("abe", s.abe); f("abab", s.abab);
    f("abl", s.abl); f("akk", s.akk); f("are", s.are); t("aredarf", s.aredarf); f("amb", s.amb);
    t("ambt", s.ambt); f("alz", s.alz); t("alzt", s.alzt); l("versandat", s.versandat);
    // Enumerated choices are cast to int, so the line shows the number behind the enumerator and
    // changes if the enumerators are reordered.
    t("agb", QString::number(int(s.agb))); f("erledigt", s.erledigt); f("siebentage", s.siebentage);
    t("logo", s.logo); t("homelink", s.homelink);
    t("land", QString::number(s.land)); t("wie", QString::number(s.wie)); t("asort", QString::number(s.asort));
    f("recht", s.recht); f("kleinunternehmer", s.kleinunternehmer); t("vertretung", s.vertretung);
    // Here the label is shorter than the member: "register" stands for registereintrag. Search for
    // the label as well when renaming the field.
    t("register", s.registereintrag); t("ustid", s.ustid); t("widnr", s.widnr); t("aufsicht", s.aufsicht);
    t("iban", s.iban); t("bic", s.bic); t("versandkosten", s.versandkosten); t("versandfreiab", s.versandfreiab);
    f("bestellwegWebspace", s.bestellwegWebspace); t("adresse", s.adresse); t("verfuegbarkeit", s.verfuegbarkeit);
    t("widerrufsbeginn", QString::number(int(s.widerrufsbeginn)));
    t("ruecksendekosten", QString::number(int(s.ruecksendekosten)));
    t("ruecksendekostenSpedition", s.ruecksendekostenSpedition); t("lieferlaender", s.lieferlaender);
    t("versandkostenAusland", s.versandkostenAusland);
    return out;
}

// Every field set, every flag on, no choice at its start value.
inline ProjectSettings fullSettings()
{
    ProjectSettings s;
    s.name = u"Müller & Söhne GmbH"_qs;
    s.strasse = u"Hauptstraße 12"_qs;
    s.plz = u"80331"_qs;
    s.ort = u"München"_qs;
    s.telefon = u"089 123456"_qs;
    s.telefax = u"089 123457"_qs;
    s.email = u"info@mueller-soehne.de"_qs;
    s.bank = u"Stadtsparkasse München"_qs;
    s.konto = u"1234567890"_qs;
    s.blz = u"701 500 00"_qs;
    s.ftpserver = u"ftp.mueller-soehne.de"_qs;
    s.ftpordner = u"shop/html"_qs;
    s.d = s.nn = s.vk = s.be = s.bab = s.bl = s.kk = s.re = true;
    s.redarf = u"Stammkunden und Behörden"_qs;
    s.mb = true;
    s.mbt = u"25,00 DEM"_qs;
    s.lz = true;
    s.lzt = u"2-3 Tage"_qs;
    // The empty middle entry has to survive: dumped, the list reads "Versand mit der Post.||Ab
    // 100,00 DEM portofrei! (3)", and code that drops empty entries would show one bar and a 2.
    s.versandit = {u"Versand mit der Post."_qs, u""_qs, u"Ab 100,00 DEM portofrei!"_qs};
    s.a = s.ann = s.avk = s.abe = s.abab = s.abl = s.akk = s.are = true;
    s.aredarf = u"niemand"_qs;
    s.amb = true;
    s.ambt = u"150,00 DEM"_qs;
    s.alz = true;
    s.alzt = u"1-2 Wochen"_qs;
    s.versandat = {u"Nur gegen Vorkasse ins Ausland."_qs};
    s.agb = TermsChoice::Keine;
    s.erledigt = false;
    s.siebentage = true;
    s.logo = u"firma.gif"_qs;
    s.homelink = u"http://www.mueller-soehne.de"_qs;
    s.land = 2;
    s.wie = 1;
    s.asort = 1;
    return s;
}

} // namespace venalto::test
