// The mode's texts as the shop shows and mails them: the withdrawal notice
// with the tab's choices, the privacy notice for the way orders take, and
// the places that still are drafts.
#include "SiteFixture.h"
#include "project/RechtTexte.h"
#include "sitegen/Bestellannahme.h"
#include "sitegen/RechtEntwuerfe.h"

using namespace venalto;
using namespace venalto::test;

namespace {

// Reads a starting text straight from the source tree and not from a site folder, so an edit of
// the template that breaks a sentence the code searches for shows up here.
QString ourText(const QString &name)
{
    return readTextFile(sourceDir() + QStringLiteral("/templates/") + name);
}

const QLocale kGerman(QLocale::German, QLocale::Germany);

// Both sentences end in "Kosten der Rücksendung der Waren.", so counting the lines with that
// ending finds either of them. The test below relies on this to see that one was chosen and the
// other dropped.
const QString kWirTragen = u"Wir tragen die Kosten der Rücksendung der Waren."_qs;
const QString kSieTragen = u"Sie tragen die unmittelbaren Kosten der Rücksendung der Waren."_qs;

TEST(Widerrufsbelehrung, ChoicesPutTheModelsSentencesInPlaceOfOurs)
{
    // Each row pairs the tab's choices with the wording they must give. The freight estimate is
    // typed with a decimal comma and comes out with two places and no thousands dot: "1234,5"
    // becomes "1234,50 EUR". It joins the cost sentence on the same line, and an empty estimate
    // adds nothing.
    const struct {
        Widerrufsbeginn beginn;
        Ruecksendekosten kosten;
        const char16_t *spedition;
        const char16_t *besitz;    // what the period starts with
        QStringList kostenSaetze;  // the lines in place of the decision block
    } cases[] = {
        {Widerrufsbeginn::EineLieferung, Ruecksendekosten::Haendler, u"", u"die Waren in Besitz", {kWirTragen}},
        // The trader pays: the freight estimate says nothing.
        {Widerrufsbeginn::GetrennteLieferung, Ruecksendekosten::Haendler, u"120", u"die letzte Ware in Besitz",
         {kWirTragen}},
        {Widerrufsbeginn::Teilsendungen, Ruecksendekosten::Kunde, u"",
         u"die letzte Teilsendung oder das letzte Stück in Besitz", {kSieTragen}},
        {Widerrufsbeginn::GetrennteLieferung, Ruecksendekosten::Kunde, u"1234,5", u"die letzte Ware in Besitz",
         {kSieTragen + u" Die Kosten der Rücksendung von Waren, die aufgrund ihrer Beschaffenheit nicht normal mit "
                       "der Post zurückgesandt werden können, werden auf höchstens etwa 1234,50 EUR geschätzt."_qs}},
        {Widerrufsbeginn::GetrennteLieferung, Ruecksendekosten::Kunde, u"0,29", u"die letzte Ware in Besitz",
         {kSieTragen + u" Die Kosten der Rücksendung von Waren, die aufgrund ihrer Beschaffenheit nicht normal mit "
                       "der Post zurückgesandt werden können, werden auf höchstens etwa 0,29 EUR geschätzt."_qs}},
    };
    const QString text = ourText(kWiderrufText);
    for (const auto &c : cases) {
        ProjectSettings s;
        s.widerrufsbeginn = c.beginn;
        s.ruecksendekosten = c.kosten;
        s.ruecksendekostenSpedition = QString::fromUtf16(c.spedition);
        // Split into lines because the checks below compare whole lines: a sentence with something
        // left over before or after it would not be found.
        const QStringList lines = widerrufMitWahl(text, s, kGerman).split(u'\n');
        SCOPED_TRACE(QString::fromUtf16(c.besitz).toStdString());
        const QString frist = u"Die Widerrufsfrist beträgt vierzehn Tage ab dem Tag, an dem Sie oder ein von Ihnen "
                              "benannter Dritter, der nicht der Beförderer ist, "_qs
                              + QString::fromUtf16(c.besitz) + u" genommen haben bzw. hat."_qs;
        // The first count wants the exact sentence once, the second wants no other line about the
        // length of the period. Together they show that the old sentence was replaced and not
        // merely joined by a new one.
        EXPECT_EQ(lines.count(frist), 1);
        EXPECT_EQ(lines.filter(u"Widerrufsfrist beträgt"_qs).size(), 1);
        // Only the chosen sentence, where our decision block stood.
        EXPECT_TRUE(lines.filter(u"BITTE ENTSCHEIDEN"_qs).isEmpty());
        // An exact match of the whole line; indexOf gives -1 when the sentence is missing or has a
        // different freight part.
        const qsizetype at = lines.indexOf(c.kostenSaetze.first());
        ASSERT_GE(at, 0);
        // The blank lines on both sides must survive, since htmlParagraphs splits at them; without
        // them the sentence would run into its neighbours on the page.
        EXPECT_EQ(lines[at - 1], QString());
        EXPECT_EQ(lines[at + 1], QString());
        EXPECT_EQ(lines.filter(u"Kosten der Rücksendung der Waren."_qs).size(), 1);
        // The period's sentence is swapped one for one, while the marker line and its two
        // sentences shrink to a single line: three lines become one, so the text is two shorter.
        EXPECT_EQ(lines.size(), text.split(u'\n').size() - 2);
    }
    // Undecided, the block stays as it is: a draft the upload refuses.
    ProjectSettings offen;
    // The start has to be set here, because another choice would swap the period's sentence and
    // the texts would differ even with the costs still open.
    offen.widerrufsbeginn = Widerrufsbeginn::EineLieferung; // as our text has it
    EXPECT_EQ(widerrufMitWahl(text, offen, kGerman), text);
    // A trader who wrote the sentence himself keeps his text.
    ProjectSettings kunde;
    kunde.ruecksendekosten = Ruecksendekosten::Kunde;
    // This text has no decision block to replace, so the trader's sentence stays although the tab
    // says the opposite.
    const QString own = u"Folgen des Widerrufs\n\nWir tragen die Kosten der Rücksendung der Waren."_qs;
    EXPECT_EQ(widerrufMitWahl(own, kunde, kGerman), own);
}

TEST(Datenschutz, WebspaceParagraphsTakeThePlaceOfTheMailProgram)
{
    const QString text = ourText(kDatenschutzText);
    // With the mail program as the way orders take, the text must come back unchanged, character
    // for character.
    EXPECT_EQ(datenschutzFuerBestellweg(text, false), text);
    const QString web = datenschutzFuerBestellweg(text, true);
    EXPECT_FALSE(web.contains(u"öffnet Ihr E-Mail-Programm"_qs));
    EXPECT_FALSE(web.contains(u"ebenfalls als E-Mail aus Ihrem E-Mail-Programm"_qs));
    // Fragments from the web-space paragraphs. They are searched one by one, so a failure names
    // the statement that got lost.
    for (const QString &part : {u"Ordner „bestellungen“"_qs, u"Art. 6 Abs. 1 Buchst. f DSGVO"_qs,
                                u"pseudonym, nicht anonym"_qs, u"Art. 28 DSGVO"_qs, u"Mailserver des Webhosters"_qs,
                                u"24 Stunden"_qs, u"mit Inhalt, Datum und Uhrzeit"_qs})
        EXPECT_TRUE(web.contains(part)) << part.toStdString();
    // The rest of the text is the trader's and stays.
    EXPECT_TRUE(web.contains(u"Wie lange wir Daten aufbewahren"_qs));
}

TEST(Entwurf, LinesOfOurDraftsAndPlaceholders)
{
    // The rows draw the line between marker and ordinary text: ENTWURF in capitals counts at the
    // start, also after blanks, and words in square brackets count anywhere in the line. A mere
    // number as in "[1]", round brackets, or "Entwurf" inside a sentence do not.
    const struct {
        const char16_t *line;
        bool draft;
    } cases[] = {
        {u"ENTWURF – bitte prüfen: ...", true},
        {u"  ENTWURF", true},
        {u"[BITTE ENTSCHEIDEN: ...]", true},
        {u"Die Protokolle werden nach [Anzahl] Tagen gelöscht.", true},
        {u"bei der für uns zuständigen: [Name der Aufsichtsbehörde Ihres Bundeslandes eintragen].", true},
        {u"Sie haben das Recht, binnen vierzehn Tagen ohne Angabe von Gründen diesen Vertrag zu widerrufen.", false},
        {u"(*) Unzutreffendes streichen.", false},
        {u"Ein Entwurf ist das nicht.", false},
        {u"Fußnote [1] bleibt.", false},
        {u"", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(isEntwurfZeile(QString::fromUtf16(c.line)), c.draft) << QString::fromUtf16(c.line).toStdString();
}

// Starts with the four texts in the template folder and none in the data folder, as before a first
// run. The tests then change files and settings step by step on the same site, so the order of
// their steps matters.
class EntwurfStellen : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Copied as bytes, so that the encoding of the templates reaches the code under test
        // untouched.
        for (const QString &name : {kWiderrufText, kDatenschutzText, kImpressumText, kBarrierefreiheitText})
            writeBytes(site.paths.templateFolder + name, readBytes(sourceDir() + u"/templates/"_qs + name));
        site.settings.recht = true;
    }
    // Writes the trader's own copy, which from then on counts in place of the template of the same
    // name.
    void write(const QString &name, const QString &text) { writeTextFile(site.paths.dataFolder + name, text); }
    // Asks afresh on each call, so a check sees the files and settings as the step before it left
    // them.
    QStringList stellen() const { return entwurfStellen(site.settings, site.paths); }
    SiteFixture site;
};

TEST_F(EntwurfStellen, EveryPlaceByFileAndLineAndNoneOnceFinished)
{
    // Nothing copied yet: our starting texts are what would go live.
    const QStringList start = stellen();
    // The notice comes first in the list; the marker stands on the first line of each of the four
    // templates.
    EXPECT_EQ(start.first(), u"widerruf.txt, Zeile 1"_qs);
    EXPECT_TRUE(start.contains(u"datenschutz.txt, Zeile 1"_qs));
    EXPECT_TRUE(start.contains(u"impressum.txt, Zeile 1"_qs));
    EXPECT_TRUE(start.contains(u"barrierefreiheit.txt, Zeile 1"_qs));

    write(kWiderrufText, u"Widerrufsbelehrung\n\n[BITTE ENTSCHEIDEN: ...]\nWir tragen ...\n"_qs);
    write(kDatenschutzText, u"Datenschutz\n\nHoster: [Name und Anschrift Ihres Webhosters eintragen].\nnach [Anzahl] Tagen"_qs);
    write(kImpressumText, u"Verbraucherstreitbeilegung\n"_qs);
    // An empty file is not the same as a missing one: it must not bring back the starting text,
    // whose first line would be reported.
    write(kBarrierefreiheitText, QString()); // a micro-enterprise, exempt, has none
    // Lines are counted from 1 with the blank ones included, so the marker after the title and an
    // empty line is "Zeile 3". The sentence below the marker is not listed.
    EXPECT_EQ(stellen(), (QStringList{u"widerruf.txt, Zeile 3"_qs, u"datenschutz.txt, Zeile 3"_qs,
                                      u"datenschutz.txt, Zeile 4"_qs}));
    EXPECT_EQ(entwurfMeldung(stellen()), u"Upload nicht möglich: Die Texte des Shops enthalten noch Entwürfe:\n"
                                         "widerruf.txt, Zeile 3\ndatenschutz.txt, Zeile 3\ndatenschutz.txt, Zeile 4"_qs);

    // The tab decides the return costs: the decision line is answered.
    site.settings.ruecksendekosten = Ruecksendekosten::Haendler;
    write(kDatenschutzText, u"Datenschutz\n"_qs);
    EXPECT_EQ(stellen(), QStringList());
    // An empty list gives an empty message, not a heading with nothing under it.
    EXPECT_EQ(entwurfMeldung({}), QString());

    // A showroom has no withdrawal notice to go live.
    site.settings.ruecksendekosten = Ruecksendekosten::Offen;
    site.settings.wie = 2;
    EXPECT_EQ(stellen(), QStringList());
}

// The confirmation mail quotes the notice without our draft paragraphs and
// with the tab's choices.
TEST_F(EntwurfStellen, MailsCarryNoDraftLine)
{
    site.settings.name = u"Radhaus"_qs;
    site.settings.email = u"info@radhaus.example"_qs;
    site.settings.ruecksendekosten = Ruecksendekosten::Kunde;
    // Puts the starting texts into the data folder first, so that the mail is built from copies
    // that still have their draft paragraphs.
    createRechtTexte(site.paths);
    SiteContext ctx = site.ctx();
    const QString mail = bestellConfig(ctx).widerrufsbelehrung;
    // The draft paragraph stood above the title. It must go together with the blank line after it,
    // or the mail would not begin with the title.
    EXPECT_TRUE(mail.startsWith(u"Widerrufsbelehrung\n"_qs)) << mail.left(80).toStdString();
    EXPECT_FALSE(mail.contains(u"ENTWURF"_qs));
    // Not a single square bracket may be left, which covers the decision marker as well as the
    // placeholders the trader should fill in.
    EXPECT_FALSE(mail.contains(u'['));
    EXPECT_FALSE(mail.contains(kWirTragen));
    EXPECT_TRUE(mail.contains(kSieTragen));
    EXPECT_TRUE(mail.contains(u"Muster-Widerrufsformular"_qs));

    // Undecided, the whole decision block stays out of the mail.
    site.settings.ruecksendekosten = Ruecksendekosten::Offen;
    SiteContext undecided = site.ctx();
    const QString open = bestellConfig(undecided).widerrufsbelehrung;
    EXPECT_FALSE(open.contains(u"BITTE"_qs));
    // Taking out the marker line alone would leave both sentences standing and have the mail
    // contradict itself.
    EXPECT_FALSE(open.contains(kWirTragen) || open.contains(kSieTragen));
    EXPECT_FALSE(ohneEntwurf(u"ENTWURF: x\nmehr\n\nText\n"_qs).contains(u"mehr"_qs));
    // A draft paragraph runs from its marker to the next blank line, so "mehr" goes with it. The
    // line break at the end of the text is dropped as well.
    EXPECT_EQ(ohneEntwurf(u"ENTWURF: x\nmehr\n\nText\n"_qs), u"Text"_qs);
}

} // namespace
