// The tab "Recht & Euro": what the mode shows and hides on the other tabs,
// the IBAN check beside the field, the starting texts copied when the trader
// switches the mode on, and the editor window through the seam.
#include "app/Thaupt.h"
#include "project/RechtTexte.h"

#include "ScriptedDialogs.h"
#include "TestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace venalto;

namespace {

// Checks how the mode's switch and the fields around it change the main window, the settings
// record it returns and the text files of the data folder. SetUp fills the template folder with
// four draft texts but opens no project; tests that copy or edit texts call showProjectOpen
// themselves. A test either puts a whole record into the widgets with setSettings or clicks as the
// trader would. The outcome is read back from settings(), the widgets, the files and what the
// scripted dialogs have noted.
class RechtTab : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        w.paths() = ProjectPaths::fromInstallFolder(tmp.path());
        w.paths().setProject(u"shop"_qs);
        ASSERT_TRUE(QDir().mkpath(w.paths().dataFolder));
        ASSERT_TRUE(QDir().mkpath(w.paths().templateFolder));
        // The four texts differ, so a test can tell from the content which template a file or an
        // editor text came from.
        test::writeBytes(w.paths().templateFolder + kWiderrufText, "ENTWURF Widerruf\r\n");
        test::writeBytes(w.paths().templateFolder + kDatenschutzText, "ENTWURF Datenschutz\r\n");
        test::writeBytes(w.paths().templateFolder + kImpressumText, "ENTWURF Impressum\r\n");
        test::writeBytes(w.paths().templateFolder + kBarrierefreiheitText, "ENTWURF Barrierefreiheit\r\n");
        w.setDialogs(&dialogs);
    }
    // Returns null when no child has both this name and this type, so a wrong T looks the same as
    // a missing widget.
    template <typename T> T *child(const char16_t *name) { return w.findChild<T *>(QString::fromUtf16(name)); }
    // Hidden as far as the tab itself is concerned (the tab page is not on screen).
    bool shown(const char16_t *name) { return !child<QWidget>(name)->isHidden(); }
    QString inData(const QString &name) const { return w.paths().dataFolder + name; }

    QTemporaryDir tmp;
    Thaupt w;
    test::ScriptedDialogs dialogs;
};

TEST_F(RechtTab, ModeShowsBankFieldsAndHidesTheSevenDays)
{
    // A new window starts with the mode off; these three lines fix the state that the record below
    // has to turn round.
    EXPECT_FALSE(shown(u"rechtBank"));
    EXPECT_FALSE(shown(u"barrierefreiheitBearbeiten"));
    EXPECT_TRUE(shown(u"siebentage"));
    ProjectSettings s;
    s.recht = true;
    s.siebentage = true;
    s.konto = u"1234567"_qs;
    w.setSettings(s);
    EXPECT_TRUE(shown(u"rechtBank"));
    EXPECT_TRUE(shown(u"barrierefreiheitBearbeiten"));
    // Account number and bank code give way to IBAN and BIC, their values kept.
    EXPECT_FALSE(shown(u"konto"));
    EXPECT_FALSE(shown(u"blz"));
    EXPECT_TRUE(shown(u"bank"));
    EXPECT_EQ(w.settings().konto, u"1234567"_qs);
    // isHidden tells of the widget's own flag alone. isVisibleTo also takes in the parents up to
    // the page, so it holds whether the widget itself or a container around it was hidden.
    EXPECT_FALSE(child<QWidget>(u"siebentage")->isVisibleTo(child<QWidget>(u"optionen")));
    EXPECT_FALSE(child<QWidget>(u"siebentageHinweis2")->isVisibleTo(child<QWidget>(u"optionen")));
    EXPECT_TRUE(w.settings().siebentage); // hidden, not changed
    // A fresh record has the mode off, so this is the way back: what was hidden has to reappear.
    ProjectSettings old;
    old.konto = u"1234567"_qs;
    w.setSettings(old);
    EXPECT_FALSE(shown(u"rechtBank"));
    EXPECT_FALSE(shown(u"barrierefreiheitBearbeiten"));
    EXPECT_TRUE(shown(u"konto"));
    EXPECT_TRUE(shown(u"blz"));
    EXPECT_TRUE(child<QWidget>(u"siebentage")->isVisibleTo(child<QWidget>(u"optionen")));
}

TEST_F(RechtTab, TheWayOrdersTakeIsChosenWhileTheModeIsOn)
{
    auto *mail = child<QRadioButton>(u"bestellwegMail");
    auto *webspace = child<QRadioButton>(u"bestellwegWebspace");
    EXPECT_EQ(mail->text(), u"Bestellungen per E-Mail-Programm des Kunden"_qs);
    EXPECT_EQ(webspace->text(), u"Bestellungen über meinen Webspace (PHP)"_qs);
    EXPECT_TRUE(mail->isChecked()) << "the mail program is the default";
    // The mail button is ticked although the group is disabled: the default shows before the
    // trader can change it.
    EXPECT_FALSE(child<QWidget>(u"bestellwegGruppe")->isEnabled());

    child<QCheckBox>(u"recht")->click();
    EXPECT_TRUE(child<QWidget>(u"bestellwegGruppe")->isEnabled());
    // Both ways are clicked explicitly, so the results do not depend on which one switching the
    // mode on has picked.
    webspace->click();
    EXPECT_TRUE(w.settings().bestellwegWebspace);
    mail->click();
    EXPECT_FALSE(w.settings().bestellwegWebspace);

    // Switched off, the choice is kept and cannot be changed.
    webspace->click();
    child<QCheckBox>(u"recht")->click();
    EXPECT_FALSE(child<QWidget>(u"bestellwegGruppe")->isEnabled());
    EXPECT_TRUE(w.settings().bestellwegWebspace);
    // A new record reaches the buttons even while their group is disabled; disabling holds back
    // the user, not setSettings.
    w.setSettings(ProjectSettings{});
    EXPECT_TRUE(mail->isChecked());
}

// Switched on in a project that never chose a way, the mode takes the web
// space: the statutory withdrawal function needs it.
TEST_F(RechtTab, SwitchingOnWithoutAChosenWayTakesTheWebspace)
{
    // The cases write this file themselves, because what it holds decides which way is taken when
    // the mode is switched on.
    w.paths().projectFile = tmp.path() + u"/shop.ifs"_qs;
    w.showProjectOpen();
    // No file and a file without a [Recht] section both count as never chosen and give the web
    // space. The third file holds Bestellweg=0, a choice already made, so the mail program stays
    // although the mode was off.
    const struct {
        QByteArray projectFile; // empty: no file yet
        bool webspace;
    } cases[] = {{"", true}, {"[Adresse]\r\nName=Laden\r\n", true}, {"[Recht]\r\nAktiv=0\r\nBestellweg=0\r\n", false}};
    for (const auto &c : cases) {
        // Clears away the file of the case before, so that the case with empty content really runs
        // without one.
        QFile::remove(w.paths().projectFile);
        if (!c.projectFile.isEmpty())
            test::writeBytes(w.paths().projectFile, c.projectFile);
        // Also unticks the mode again. Without it the click of the second case would switch the
        // mode off instead of on.
        w.setSettings(ProjectSettings{});
        child<QCheckBox>(u"recht")->click();
        EXPECT_EQ(w.settings().bestellwegWebspace, c.webspace) << c.projectFile.toStdString();
    }
}

TEST_F(RechtTab, NoticeChoicesAndAbroadReachTheSettingsAndBack)
{
    auto *beginn = child<QComboBox>(u"widerrufsbeginn");
    auto *kosten = child<QComboBox>(u"ruecksendekosten");
    ASSERT_TRUE(beginn && kosten);
    EXPECT_EQ(beginn->count(), 3);
    EXPECT_EQ(kosten->itemText(0), u"Bitte wählen"_qs) << "no default for who pays";
    EXPECT_EQ(w.settings().widerrufsbeginn, Widerrufsbeginn::GetrennteLieferung);
    EXPECT_EQ(w.settings().ruecksendekosten, Ruecksendekosten::Offen);
    // Index 2 is the third entry in both lists; it has to come back as Teilsendungen in one and as
    // Kunde in the other.
    beginn->setCurrentIndex(2);
    kosten->setCurrentIndex(2);
    // Amounts travel as the text that was typed, so "120,00" must come back with its comma and
    // both zeros.
    child<QLineEdit>(u"ruecksendekostenSpedition")->setText(u"120,00"_qs);
    child<QLineEdit>(u"lieferlaender")->setText(u"Österreich, Schweiz"_qs);
    child<QLineEdit>(u"versandkostenAusland")->setText(u"14,90"_qs);
    const ProjectSettings s = w.settings();
    EXPECT_EQ(s.widerrufsbeginn, Widerrufsbeginn::Teilsendungen);
    EXPECT_EQ(s.ruecksendekosten, Ruecksendekosten::Kunde);
    EXPECT_EQ(s.ruecksendekostenSpedition, u"120,00"_qs);
    EXPECT_EQ(s.lieferlaender, u"Österreich, Schweiz"_qs);
    EXPECT_EQ(s.versandkostenAusland, u"14,90"_qs);
    // The window is emptied before s is set again; otherwise the last comparison would pass even
    // if setSettings did nothing.
    w.setSettings(ProjectSettings{});
    EXPECT_EQ(kosten->currentIndex(), 0);
    w.setSettings(s);
    EXPECT_EQ(w.settings(), s);
}

// The mode's prices are euros; outside it the window keeps its DEM.
TEST_F(RechtTab, TheModeNamesEuroWhereTheWindowNamedDem)
{
    // The minimum order box exists twice, once for each shipping page, and both captions have to
    // name the same currency.
    for (const char16_t *name : {u"mb", u"amb"})
        EXPECT_EQ(child<QCheckBox>(name)->text(), u"Mindestbestellwert (z.B. 150,00 DEM)"_qs);
    ProjectSettings s;
    s.recht = true;
    w.setSettings(s);
    for (const char16_t *name : {u"mb", u"amb"})
        EXPECT_EQ(child<QCheckBox>(name)->text(), u"Mindestbestellwert (z.B. 150,00 €)"_qs);
    // Going back matters as much: a caption changed once must not keep the euro when the mode is
    // off.
    w.setSettings(ProjectSettings{});
    EXPECT_EQ(child<QCheckBox>(u"mb")->text(), u"Mindestbestellwert (z.B. 150,00 DEM)"_qs);
}

TEST_F(RechtTab, IbanIsCheckedAsItIsTyped)
{
    auto *iban = child<QLineEdit>(u"iban");
    auto *hint = child<QLabel>(u"ibanHinweis");
    iban->setText(u"DE89 3704 0044 0532 0130 00"_qs);
    // The full stop is part of the search: "stimmen" alone would also be found in the text for a
    // wrong number.
    EXPECT_TRUE(hint->text().contains(u"stimmen."_qs)) << hint->text().toStdString();
    // The last digit alone is changed, from 00 to 01, and the check digits 89 no longer fit. The
    // blanks in both inputs show that an IBAN may be typed in groups of four.
    iban->setText(u"DE89 3704 0044 0532 0130 01"_qs);
    EXPECT_TRUE(hint->text().contains(u"stimmen nicht"_qs)) << hint->text().toStdString();
    iban->clear();
    // An empty field is not reported as wrong; the hint is emptied too.
    EXPECT_EQ(hint->text(), QString());
}

TEST_F(RechtTab, SwitchingOnCopiesTheStartingTextsOnceAndTellsTheTrader)
{
    auto *recht = child<QCheckBox>(u"recht");
    recht->click(); // no project open: nothing is copied
    EXPECT_FALSE(QFileInfo::exists(inData(kWiderrufText)));
    // Switches the mode off again, so that the click after the project is open is one that turns
    // it on.
    recht->click();

    w.showProjectOpen();
    // Written before the mode goes on: a text the trader already has must survive, while the
    // missing ones are filled in.
    test::writeBytes(inData(kDatenschutzText), "meine\r\n");
    recht->click();
    ASSERT_TRUE(recht->isChecked());
    EXPECT_EQ(test::readBytes(inData(kWiderrufText)), "ENTWURF Widerruf\r\n");
    EXPECT_EQ(test::readBytes(inData(kDatenschutzText)), "meine\r\n");
    // One message in all, which also shows that the earlier click without a project said nothing.
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_TRUE(dialogs.shown[0].contains(kWiderrufText)) << dialogs.shown[0].toStdString();
    EXPECT_FALSE(dialogs.shown[0].contains(kDatenschutzText));

    recht->click(); // off: nothing happens
    // The second switching on finds the texts in place, so the count stays at one message.
    recht->click(); // on again: both there, nothing to tell
    EXPECT_EQ(dialogs.shown.size(), 1);
}

TEST_F(RechtTab, EditorWindowShowsTheFileAndSavesOnlyWhenSaved)
{
    w.showProjectOpen();
    // One answer for each of the two clicks that follow, in this order: a changed text that is
    // saved, then nullopt for a cancelled editor.
    dialogs.editAnswers = {u"Widerruf geändert\nzweite Zeile"_qs, std::nullopt};
    child<QPushButton>(u"widerrufBearbeiten")->click();
    ASSERT_EQ(dialogs.editTexts.size(), 1);
    // The file ends in CR LF, but the editor gets the text without that last line break.
    EXPECT_EQ(dialogs.editTexts[0], u"ENTWURF Widerruf"_qs);
    EXPECT_TRUE(dialogs.editTitles[0].contains(kWiderrufText));
    // Saving turns "\n" into CR LF, ends the last line and writes the umlaut as the single byte
    // E4. The escape stops by itself before the n, which is no hex digit.
    EXPECT_EQ(test::readBytes(inData(kWiderrufText)), "Widerruf ge\xe4ndert\r\nzweite Zeile\r\n");
    // Opening the editor also brought the missing starting texts, and said so.
    ASSERT_EQ(dialogs.shown.size(), 1);

    child<QPushButton>(u"datenschutzBearbeiten")->click(); // cancelled
    EXPECT_EQ(dialogs.editTexts[1], u"ENTWURF Datenschutz"_qs);
    EXPECT_EQ(test::readBytes(inData(kDatenschutzText)), "ENTWURF Datenschutz\r\n");

    dialogs.editAnswers = {QString()}; // a micro-enterprise empties its statement
    child<QPushButton>(u"barrierefreiheitBearbeiten")->click();
    EXPECT_EQ(dialogs.editTexts[2], u"ENTWURF Barrierefreiheit"_qs);
    EXPECT_TRUE(dialogs.editTitles[2].contains(kBarrierefreiheitText));
    // An emptied text gives a file of no bytes, not one with a lone line break, although a text
    // with content gets its last line ended.
    EXPECT_EQ(test::readBytes(inData(kBarrierefreiheitText)), "");
}

} // namespace

namespace {

// The availability choice keeps what the project held while the trader does
// not change it, and writes "aufBestellung" only when chosen.
TEST_F(RechtTab, AvailabilityChoiceKeepsTheProjectsTextUntilChanged)
{
    // The columns are the text held, the index shown for it, the text returned while nothing is
    // touched, the index then chosen and the text returned after that. For "vorbestellbar" the box
    // shows 0 and still returns "vorbestellbar"; choosing 1 gives "aufBestellung".
    const struct {
        const char16_t *held;
        int shown;
        const char16_t *kept;
        int chosen;
        const char16_t *written;
    } cases[] = {
        {u"", 0, u"", 1, u"aufBestellung"},
        {u"aufBestellung", 1, u"aufBestellung", 0, u""},
        {u"lieferbar", 0, u"lieferbar", 0, u"lieferbar"},
        {u"vorbestellbar", 0, u"vorbestellbar", 1, u"aufBestellung"},
    };
    auto *choice = child<QComboBox>(u"verfuegbarkeit");
    ASSERT_TRUE(choice);
    for (const auto &c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.held).toStdString());
        ProjectSettings s;
        s.recht = true;
        s.verfuegbarkeit = QString::fromUtf16(c.held);
        s.adresse = u"https://www.laden.example/"_qs;
        w.setSettings(s);
        EXPECT_EQ(choice->currentIndex(), c.shown);
        EXPECT_EQ(w.settings().verfuegbarkeit, QString::fromUtf16(c.kept));
        EXPECT_EQ(child<QLineEdit>(u"adresse")->text(), s.adresse);
        // For "lieferbar" index 0 is chosen while 0 is already current. QComboBox reports no
        // change then, and the text held must stay.
        choice->setCurrentIndex(c.chosen);
        EXPECT_EQ(w.settings().verfuegbarkeit, QString::fromUtf16(c.written));
    }
}

} // namespace
