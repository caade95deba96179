// The main window: its two states, menus, pages, start values and the
// settings record it shows.
#include "app/Application.h"
#include "app/Thaupt.h"
#include "platform/Error.h"
#include "sitegen/InfoPages.h"
#include "sitegen/SiteContext.h"

#include "MemoryArticleTable.h"

#include "ScriptedDialogs.h"
#include "TestSupport.h"

#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QApplication>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace venalto;

namespace {

// Exercises the main window through what surrounds it: named widgets, menu items, keys, the
// settings record and the seams for dialogs, launcher, commands and progress. A test builds its
// own window, finds controls by object name and compares them, or the record read from them, with
// fixed values. Where behaviour over time matters, a recording command is put behind a menu item
// and triggered, to see what runs, what is refused and what waits for the end of a run. The
// launcher here notes the paths in the order they are asked for and opens nothing.
class RecordingLauncher : public Launcher {
public:
    QStringList opened;
    void open(const QString &p) override { opened << p; }
};

// ADD_FAILURE notes the missing child but does not leave the function, so null still comes back. A
// caller that wants to go on after that has to test the pointer before using it.
template <typename T> T *child(QObject &w, const QString &name)
{
    T *c = w.findChild<T *>(name);
    if (!c)
        ADD_FAILURE() << "no child " << name.toStdString();
    return c;
}

QAction *item(Thaupt &w, const QString &name)
{
    return child<QAction>(w, name);
}

// A QMenu counts as visible only while it is popped up. Whether it is offered in the menu bar is a
// property of its action, so that is what the tests ask.
QAction *extrasMenu(Thaupt &w)
{
    return child<QMenu>(w, u"extras"_qs)->menuAction();
}

// Every field different from its start value.
ProjectSettings filled()
{
    // A field left at its start value would compare equal after the round trip even if the window
    // dropped it, so the fields set here are the ones really put to the test.
    ProjectSettings s;
    s.name = u"Müller & Söhne <GmbH>"_qs;
    // The blanks at both ends are deliberate: a field trimmed on its way through the window would
    // no longer compare equal.
    s.strasse = u" Hauptstraße 1 "_qs;
    s.plz = u"12345"_qs;
    s.ort = u"Köln"_qs;
    s.telefon = u"0221 1"_qs;
    s.telefax = u"0221 2"_qs;
    s.email = u"info@example.de"_qs;
    s.bank = u"Sparkasse"_qs;
    s.konto = u"1234567"_qs;
    s.blz = u"37050198"_qs;
    s.ftpserver = u"ftp.example.de"_qs;
    s.username = u"user"_qs;
    s.passwort = u"geheim€"_qs;
    s.ftpordner = u"shop/neu"_qs;
    // Each of these flags has a box of its own; setting them together leaves it to the comparison
    // to notice one that is lost.
    s.d = s.nn = s.vk = s.be = s.bab = s.bl = s.kk = s.re = true;
    s.redarf = u"Stammkunden"_qs;
    s.mb = true;
    s.mbt = u"150,00 DEM"_qs;
    s.lz = true;
    s.lzt = u"2-3 Tage"_qs;
    // Holds an empty line in the middle and a no-break space, two things that reading a text box
    // back can easily lose or turn into something else.
    s.versandit = {u"Zeile 1"_qs, QString(), u"Zeile\u00a03"_qs};
    s.a = s.ann = s.avk = s.abe = s.abab = s.abl = s.akk = s.are = true;
    s.aredarf = u"niemand"_qs;
    s.amb = true;
    s.ambt = u"300,00"_qs;
    s.alz = true;
    s.alzt = u"1 Woche"_qs;
    s.versandat = {u"Ausland"_qs};
    s.agb = TermsChoice::Eigene;
    s.erledigt = true;
    s.siebentage = true;
    s.logo = u"firma.gif"_qs;
    s.homelink = u"http://www.example.de"_qs;
    s.land = 2;
    s.wie = 1;
    s.asort = 1;
    s.recht = s.kleinunternehmer = true;
    s.vertretung = u"Erika Muster"_qs;
    s.registereintrag = u"Amtsgericht Köln, HRA 1"_qs;
    s.ustid = u"DE123456789"_qs;
    s.widnr = u"DE123456789-00001"_qs;
    s.aufsicht = u"Gewerbeamt"_qs;
    s.iban = u"DE89370400440532013000"_qs;
    s.bic = u"COBADEFFXXX"_qs;
    s.versandkosten = u"4,90"_qs;
    s.versandfreiab = u"50,00"_qs;
    s.bestellwegWebspace = true;
    return s;
}

} // namespace

TEST(Thaupt, OpensInTheNoProjectState)
{
    Thaupt w;
    EXPECT_EQ(w.objectName(), u"haupt"_qs);
    EXPECT_EQ(w.windowTitle(), u"Venalto V1.1"_qs);
    EXPECT_EQ(w.font().family(), u"Arial"_qs);
    EXPECT_EQ(child<QLabel>(w, u"projektname"_qs)->text(), u"Kein aktuelles Projekt!"_qs);
    EXPECT_FALSE(child<QLabel>(w, u"labela"_qs)->isHidden());
    // The window is not on screen, so isVisible would be false for every widget in it. isHidden
    // tells whether the widget itself has been hidden.
    EXPECT_TRUE(child<QTabWidget>(w, u"PageControl1"_qs)->isHidden());
    EXPECT_FALSE(w.isProjectOpen());
    EXPECT_FALSE(w.pagesShown());
    EXPECT_FALSE(extrasMenu(w)->isVisible());

    // Saving, exporting, uploading and previewing need a project and start hidden. An empty
    // shortcut means that the item must have none.
    const struct {
        const char16_t *name, *caption;
        bool visible;
        const char *shortcut;
    } items[] = {
        {u"neumenu", u"&Neu", true, "Ctrl+N"},
        {u"menuladen", u"Projekt &laden", true, "Ctrl+O"},
        {u"menuspeichern", u"Projekt &speichern", false, "Ctrl+S"},
        {u"menuexport", u"Shopseiten &exportieren", false, ""},
        {u"hochladen", u"Shopseiten &hochladen", false, ""},
        {u"vorschau", u"&Vorschau", false, ""},
        {u"menuende", u"&Beenden", true, "Ctrl+Q"},
        {u"menuindex", u"&Index", true, "F1"},
        {u"demoanlegen", u"&Demo-Projekt anlegen", true, ""},
        {u"ueber", u"Über...", true, ""},
        {u"ExcelImport1", u"&Excel Import", true, ""},
    };
    for (const auto &i : items) {
        SCOPED_TRACE(QString::fromUtf16(i.name).toStdString());
        QAction *a = item(w, QString::fromUtf16(i.name));
        ASSERT_TRUE(a);
        EXPECT_EQ(a->text(), QString::fromUtf16(i.caption));
        EXPECT_EQ(a->isVisible(), i.visible);
        // PortableText gives the same key names on every platform and in every language; the
        // native form could read "Strg+N".
        EXPECT_EQ(a->shortcut().toString(QKeySequence::PortableText).toStdString(), i.shortcut);
    }
    // Menu order in the bar and of the "Datei" items.
    QMenuBar *bar = child<QMenuBar>(w, u"mainmenu"_qs);
    // actions() also lists hidden entries, so "&Extras" appears here although it is not offered
    // without a project.
    QStringList menus;
    for (QAction *a : bar->actions())
        menus << a->text();
    EXPECT_EQ(menus, (QStringList{u"&Datei"_qs, u"&Hilfe"_qs, u"&Extras"_qs}));
    // Hidden items count here as well. A separator would show up as an entry with no name, so this
    // also fixes that there is none.
    QStringList datei;
    for (QAction *a : child<QMenu>(w, u"datei"_qs)->actions())
        datei << a->objectName();
    EXPECT_EQ(datei, (QStringList{u"neumenu"_qs, u"menuladen"_qs, u"menuspeichern"_qs,
                                  u"menuexport"_qs, u"hochladen"_qs, u"vorschau"_qs,
                                  u"menuende"_qs}));

    // Status area.
    EXPECT_EQ(child<QLabel>(w, u"Label11"_qs)->text(), u"Aktuelles Projekt:"_qs);
    EXPECT_EQ(child<QLabel>(w, u"Label30"_qs)->text(), u"Seitengenerierung:"_qs);
    EXPECT_EQ(child<QLabel>(w, u"Label35"_qs)->text(), u"FTP Upload Status:"_qs);
    EXPECT_EQ(child<QLabel>(w, u"labela"_qs)->text(),
              u"Bitte laden Sie zuerst ein Projekt oder starten Sie ein Neues."_qs);
    for (const char16_t *bar : {u"statusbar", u"ftpstatus"}) {
        QProgressBar *p = child<QProgressBar>(w, QString::fromUtf16(bar));
        // Both bars have to run from 0 to 100, so that a position can be read as a percentage.
        EXPECT_EQ(p->minimum(), 0);
        EXPECT_EQ(p->maximum(), 100);
        EXPECT_EQ(p->value(), 0);
    }
}

TEST(Thaupt, EntersTheProjectOpenStateStepByStep)
{
    Thaupt w;
    // Shown for real, because the steps below ask isVisible, which is false for everything inside
    // a window that is not on screen.
    w.show();
    QTabWidget *pages = child<QTabWidget>(w, u"PageControl1"_qs);
    // Starts on the first page so that the jump to the article page, which stands at index 3, can
    // be seen further down.
    pages->setCurrentIndex(0);

    w.setProjectName(u"shop"_qs);
    EXPECT_EQ(child<QLabel>(w, u"projektname"_qs)->text(), u"shop"_qs);

    // The first step brings preview, upload and the extras menu and takes the hint away. Saving
    // stays hidden and the project does not count as open yet.
    w.showPublishItems();
    EXPECT_TRUE(child<QLabel>(w, u"labela"_qs)->isHidden());
    EXPECT_TRUE(item(w, u"vorschau"_qs)->isVisible());
    EXPECT_TRUE(item(w, u"hochladen"_qs)->isVisible());
    EXPECT_TRUE(extrasMenu(w)->isVisible());
    EXPECT_FALSE(item(w, u"menuspeichern"_qs)->isVisible());
    EXPECT_FALSE(w.isProjectOpen());

    // From this step on the project counts as open, before any page is shown.
    w.showSaveItems();
    EXPECT_TRUE(item(w, u"menuspeichern"_qs)->isVisible());
    EXPECT_TRUE(item(w, u"menuexport"_qs)->isVisible());
    EXPECT_TRUE(w.isProjectOpen());
    // A command failing here leaves the pages hidden, and neither hint nor
    // pages below the status area: it keeps its own height at the top.
    EXPECT_FALSE(pages->isVisible());
    // Layouts settle through posted events, so the event loop has to run for a moment before
    // heights and positions mean anything.
    QTest::qWait(20);
    QWidget *status = child<QWidget>(w, u"statusbereich"_qs);
    // With hint and pages both hidden the area could be stretched over the free room; equality
    // with its size hint shows that it is not.
    EXPECT_EQ(status->height(), status->sizeHint().height());
    EXPECT_LT(status->y(), 40);

    w.showPages();
    EXPECT_TRUE(pages->isVisible());
    EXPECT_EQ(pages->currentWidget(), w.artikelPage());

    // Later projects keep the page the user is on.
    pages->setCurrentIndex(1);
    w.showProjectOpen();
    EXPECT_EQ(pages->currentIndex(), 1);
    for (const char16_t *name : {u"neumenu", u"menuladen", u"menuende", u"menuindex", u"ueber"})
        EXPECT_TRUE(item(w, QString::fromUtf16(name))->isVisible());
}

TEST(Thaupt, TabPagesInOrder)
{
    Thaupt w;
    QTabWidget *pages = child<QTabWidget>(w, u"PageControl1"_qs);
    // Object name and caption in tab order. tabText returns the caption as it was set, so the
    // doubled ampersand, which keeps Qt from making a keyboard mnemonic of it, stays doubled in
    // the comparison.
    const std::pair<const char16_t *, const char16_t *> expected[] = {
        {u"anschrift", u"Anschrift"},       {u"bankdaten", u"Bankdaten"},
        {u"ftpdaten", u"FTP Daten"},        {u"artikel", u"Artikeleingabe"},
        {u"versandi", u"Versand Inland"},   {u"versanda", u"Versand Ausland"},
        {u"optionen", u"Optionen A"},       {u"TabSheet1", u"Optionen B"},
        {u"recht", u"Recht && Euro"}, // shown as "Recht & Euro"
    };
    // Stops the test when the count is wrong, since the loop and widget(3) below rely on nine
    // pages.
    ASSERT_EQ(pages->count(), 9);
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(pages->widget(i)->objectName(), QString::fromUtf16(expected[i].first));
        EXPECT_EQ(pages->tabText(i), QString::fromUtf16(expected[i].second));
    }
    EXPECT_EQ(w.artikelPage(), pages->widget(3));
    // The window itself puts nothing on this page; it offers the bare page through artikelPage().
    EXPECT_TRUE(w.artikelPage()->children().isEmpty());
}

TEST(Thaupt, ControlsCarryTheirTexts)
{
    Thaupt w;
    // Labels and captions, each found by the control's object name.
    const std::pair<const char16_t *, const char16_t *> texts[] = {
        {u"nameLabel", u"Name / Firma:"},
        {u"strasseLabel", u"Straße und Nr.:"},
        {u"plzLabel", u"PLZ:"},
        {u"ortLabel", u"Wohnort:"},
        {u"telefonLabel", u"Telefon:"},
        {u"telefaxLabel", u"Telefax:"},
        {u"emailLabel", u"E-Mail Adresse:"},
        {u"bankLabel", u"Kreditinstitut:"},
        {u"kontoLabel", u"Kontonummer:"},
        {u"blzLabel", u"Bankleitzahl:"},
        {u"ftpserverLabel", u"FTP-Server:"},
        {u"usernameLabel", u"Username:"},
        {u"passwortLabel", u"Passwort:"},
        {u"ftpordnerLabel", u"Zielverzeichniss:"},
        {u"ftpHinweis", u"Sollte Zielverzeichniss leer bleiben, so werden die Seiten ins Stammverzeichniss hochgeladen!"},
        {u"versandiKopf", u"Geben Sie hier Ihre Versandmodalitäten für Bestellungen im Inland ein."},
        {u"versandaKopf", u"Geben Sie hier Ihre Versandmodalitäten für Bestellungen aus dem Ausland ein."},
        {u"d", u"Ich unterstütze Bestellungen aus dem Inland"},
        {u"a", u"Ich unterstütze Bestellungen aus dem Ausland"},
        {u"redarfLabel", u"Wer darf per Rechnung bestellen? "},
        {u"aredarfLabel", u"Wer darf per Rechnung bestellen? "},
        {u"versanditLabel", u"Geben Sie hier optional noch zusätzliche Info's ein"},
        {u"versandatLabel", u"Geben Sie hier optional noch zusätzliche Info's ein"},
        {u"agbHinweis", u"(muß als Text Datei vorliegen!)"},
        {u"keineagb", u"Es gelten keine gesonderten Allgemeinen Geschäftsbedingungen!"},
        {u"mailagb", u"Unsere Allgemeinen Geschäftsbedingungen können Sie per E-Mail bei uns anfordern!"},
        {u"eigeneagb", u"Klicken Sie hier, wenn Sie eigene AGB's einsetzen möchten!"},
        {u"erledigt", u"erledigt"},
        {u"nichterledigt", u"nicht erledigt"},
        {u"Button4", u"Datei auswählen !"},
        {u"siebentage", u"Ich gewähre meinen Kunden eine siebentägige Rücktrittsmöglichkeit!"},
        {u"siebentageHinweis1", u"Eine siebentägige Rücktrittsmöglichkeit bei Bestellungen im Internet ist bei den Politikern "},
        {u"siebentageHinweis2", u"im Gespräch. Zur Zeit ist dies aber nocht nicht gesetzlich vorgeschrieben!"},
        {u"logoLabel", u"Firmenlogo, wenn leer, dann wird ein Standardbild gewählt!"},
        {u"Button2", u"Logo wählen"},
        {u"bildweg", u"Kein Logo"},
        {u"homelinkHinweis2", u"WICHTIG!!!   Bitte geben Sie auf jeden Fall \"http://\" mit an!"},
        {u"platzHinweis", u"Hier ist noch Platz für zuküntige Optionen"},
    };
    for (const auto &[name, text] : texts) {
        SCOPED_TRACE(QString::fromUtf16(name).toStdString());
        QWidget *c = child<QWidget>(w, QString::fromUtf16(name));
        // Ends the test for a missing control, because the next line would go through a null
        // pointer.
        ASSERT_TRUE(c);
        // Labels, check boxes and buttons have no common base class with a text() method, but all
        // of them have a Qt property of that name. One loop can therefore read them all.
        const QVariant shown = c->property("text");
        EXPECT_EQ(shown.toString(), QString::fromUtf16(text));
    }
    // Only the beginning is compared, up to the opening bracket; the example that follows is left
    // open.
    EXPECT_TRUE(child<QLabel>(w, u"homelinkHinweis1"_qs)
                    ->text()
                    .startsWith(u"Wohin soll der Link \"Home\" oben rechts verweisen? ("_qs));

    // The payment flags of both shipping pages, in one row and order.
    const char16_t *payment[] = {u"Nachnahme",  u"Vorauskasse",       u"Bankeinzug",
                                 u"Bankabbuchung", u"Bar bei Lieferung", u"Kreditkarte",
                                 u"Rechnung"};
    // Stands in the same order as the captions above, since both arrays are read with the same
    // index.
    const char16_t *inland[] = {u"nn", u"vk", u"be", u"bab", u"bl", u"kk", u"re"};
    for (int i = 0; i < 7; ++i) {
        const QString n = QString::fromUtf16(inland[i]);
        QCheckBox *in = child<QCheckBox>(w, n);
        // The box for orders from abroad has the inland name with "a" in front: "nn" gives "ann",
        // "bab" gives "abab".
        QCheckBox *out = child<QCheckBox>(w, u'a' + n);
        ASSERT_TRUE(in && out);
        EXPECT_EQ(in->text(), QString::fromUtf16(payment[i]));
        EXPECT_EQ(out->text(), QString::fromUtf16(payment[i]));
        if (i > 0) {
            // A common parent is what can be tested of the seven boxes belonging together; each is
            // compared with the first.
            EXPECT_EQ(in->parentWidget(), child<QCheckBox>(w, QString::fromUtf16(inland[0]))->parentWidget());
        }
    }
    // The empty prefix names the inland boxes and "a" those for abroad, so both pages are held to
    // the same captions.
    for (const char16_t *p : {u"", u"a"}) {
        const QString pre = QString::fromUtf16(p);
        EXPECT_EQ(child<QCheckBox>(w, pre + u"mb"_qs)->text(), u"Mindestbestellwert (z.B. 150,00 DEM)"_qs);
        EXPECT_EQ(child<QCheckBox>(w, pre + u"lz"_qs)->text(), u"Lieferzeit (z.B. 2-3 Tage)"_qs);
    }

    // Radio groups with their titles and items.
    const struct {
        const char16_t *name, *title;
        QStringList items;
    } groups[] = {
        {u"land", u"Land", {u"Deutschland"_qs, u"Österreich"_qs, u"Schweiz"_qs}},
        {u"wie", u"Erstellen als ...", {u"Shopseiten"_qs, u"Auktionseiten"_qs, u"Showroom"_qs}},
        {u"asort", u"Artikel sortieren", {u"Unsortiert"_qs, u"Sortiert"_qs}},
    };
    // The buttons of a group are named after it with their index added, so "land" has land0 to
    // land2. The same index is the value kept in the settings record.
    for (const auto &g : groups) {
        const QString name = QString::fromUtf16(g.name);
        QGroupBox *box = child<QGroupBox>(w, name);
        ASSERT_TRUE(box);
        EXPECT_EQ(box->title(), QString::fromUtf16(g.title));
        for (int i = 0; i < g.items.size(); ++i)
            EXPECT_EQ(child<QRadioButton>(w, name + QString::number(i))->text(), g.items[i]);
    }
    // Three in a row for country and kind.
    EXPECT_EQ(child<QRadioButton>(w, u"land0"_qs)->y(), child<QRadioButton>(w, u"land2"_qs)->y());
}

TEST(Thaupt, StartValues)
{
    Thaupt w;
    // Compares the whole record, so the state the widgets start in and the defaults of
    // ProjectSettings cannot drift apart unnoticed.
    EXPECT_EQ(w.settings(), ProjectSettings{});
    EXPECT_TRUE(child<QRadioButton>(w, u"mailagb"_qs)->isChecked());
    EXPECT_FALSE(child<QCheckBox>(w, u"erledigt"_qs)->isChecked());
    EXPECT_TRUE(child<QCheckBox>(w, u"nichterledigt"_qs)->isChecked());
    EXPECT_TRUE(child<QRadioButton>(w, u"land0"_qs)->isChecked());
    EXPECT_TRUE(child<QRadioButton>(w, u"wie0"_qs)->isChecked());
    EXPECT_TRUE(child<QRadioButton>(w, u"asort0"_qs)->isChecked());
    // The password must be masked; the name field in the next line is the counterpart that must
    // stay readable.
    EXPECT_EQ(child<QLineEdit>(w, u"passwort"_qs)->echoMode(), QLineEdit::Password);
    EXPECT_EQ(child<QLineEdit>(w, u"name"_qs)->echoMode(), QLineEdit::Normal);
    // Wrapping at the width of the box is a matter of display. A long row stays one line of the
    // text and so one line of the record.
    for (const char16_t *memo : {u"versandit", u"versandat"})
        EXPECT_EQ(child<QPlainTextEdit>(w, QString::fromUtf16(memo))->lineWrapMode(),
                  QPlainTextEdit::WidgetWidth);
}

TEST(Thaupt, SettingsRoundTrip)
{
    Thaupt w;
    const ProjectSettings s = filled();
    w.setSettings(s);
    // The comparison covers the record as a whole; the widget checks after it would catch a window
    // that returned the record without showing it.
    EXPECT_EQ(w.settings(), s);
    // The widgets show it, and markup in a text stays text.
    EXPECT_EQ(child<QLineEdit>(w, u"name"_qs)->text(), s.name);
    // The name holds "<GmbH>" and an ampersand, and the logo caption must be plain text, or Qt
    // could take a name that looks like markup for rich text.
    EXPECT_EQ(child<QLabel>(w, u"logo"_qs)->text(), u"firma.gif"_qs);
    EXPECT_EQ(child<QLabel>(w, u"logo"_qs)->textFormat(), Qt::PlainText);
    EXPECT_TRUE(child<QRadioButton>(w, u"eigeneagb"_qs)->isChecked());
    EXPECT_FALSE(child<QRadioButton>(w, u"mailagb"_qs)->isChecked());
    EXPECT_FALSE(child<QCheckBox>(w, u"nichterledigt"_qs)->isChecked());
    EXPECT_TRUE(child<QRadioButton>(w, u"land2"_qs)->isChecked());
    EXPECT_TRUE(child<QCheckBox>(w, u"abab"_qs)->isChecked());

    // Back to the start values: every field is written, not only set ones.
    w.setSettings(ProjectSettings{});
    // Boxes and fields filled a moment ago have to be cleared. A setSettings that skipped empty
    // values would leave the old ones standing.
    EXPECT_EQ(w.settings(), ProjectSettings{});

    // The filled record held Eigene and the start values hold Mail, so this choice is still to be
    // tried.
    ProjectSettings keine;
    keine.agb = TermsChoice::Keine;
    w.setSettings(keine);
    EXPECT_EQ(w.settings().agb, TermsChoice::Keine);
}

TEST(Thaupt, MemoLinesRoundTrip)
{
    // No line and one empty line are different records. Since a final line break adds no line, the
    // first needs an empty memo and the second a memo with one line break; mixing them up would
    // lose or add a row.
    const QList<QStringList> cases = {
        {},
        {QString()},
        {u"eine"_qs},
        {u"a"_qs, QString()},
        {u"a"_qs, QString(), u"b"_qs},
        {QString(), QString(), u"x"_qs},
        {u"Lieferung frei Haus\u00a0ab 100,00"_qs, u"  eingerückt\tmit Tab"_qs},
    };
    Thaupt w;
    for (const QStringList &lines : cases) {
        // Joined with a bar, so that a failure shows where empty lines stand: "a", "" and "b" read
        // as "a||b".
        SCOPED_TRACE(lines.join(u'|').toStdString());
        ProjectSettings s;
        s.versandit = lines;
        // Both memos get the same lines, so inland and abroad are held to the same rule.
        s.versandat = lines;
        w.setSettings(s);
        EXPECT_EQ(w.settings().versandit, lines);
        EXPECT_EQ(w.settings().versandat, lines);
    }
    // Typed text: a final line break adds no line.
    QPlainTextEdit *memo = child<QPlainTextEdit>(w, u"versandit"_qs);
    // The box shows three rows here, the last one empty, while the record has to hold two lines.
    memo->setPlainText(u"eins\nzwei\n"_qs);
    EXPECT_EQ(w.settings().versandit, (QStringList{u"eins"_qs, u"zwei"_qs}));
}

// What the trader types into a shipping memo, through the real memo and the
// window's settings, onto the shipping page: one "<br>" line per row, the
// row after a final line break not counted.
TEST(Thaupt, TypedShippingMemoGivesOneLinePerRowOnThePage)
{
    // Follows one input through three stages: the keys typed, the lines in the settings record and
    // the rows on the page written.
    struct Case {
        const char *typed; // "\n" is the Return key
        QStringList lines;
        QStringList rows;
    };
    // The last case shows where blanks go: " b " reaches the record unchanged and the page as
    // "b<br>". One Return alone is one empty line and one "<br>", two are two of each.
    const Case cases[] = {
        {"", {}, {}},
        {"\n", {QString()}, {u"<br>"_qs}},
        {"\n\n", {QString(), QString()}, {u"<br>"_qs, u"<br>"_qs}},
        {"a", {u"a"_qs}, {u"a<br>"_qs}},
        {"a\n", {u"a"_qs}, {u"a<br>"_qs}},
        {"a\n\n", {u"a"_qs, QString()}, {u"a<br>"_qs, u"<br>"_qs}},
        {"a\n\n b ", {u"a"_qs, QString(), u" b "_qs}, {u"a<br>"_qs, u"<br>"_qs, u"b<br>"_qs}},
    };
    QTemporaryDir dir;
    Thaupt w;
    for (const Case &c : cases) {
        SCOPED_TRACE(QString::fromLatin1(c.typed).replace(u'\n', u"<Return>"_qs).toStdString());
        for (const char16_t *name : {u"versandit", u"versandat"}) {
            QPlainTextEdit *memo = child<QPlainTextEdit>(w, QString::fromUtf16(name));
            // The window is shared by all cases, so the text of the case before has to go first.
            memo->clear();
            // Typed key by key, because a line break comes from pressing Return and not from a
            // character. This takes the way of real input, which setPlainText would pass by.
            for (const char *ch = c.typed; *ch; ++ch) {
                if (*ch == '\n')
                    QTest::keyClick(memo, Qt::Key_Return);
                else
                    QTest::keyClicks(memo, QString(QLatin1Char(*ch)));
            }
        }
        ProjectSettings s = w.settings();
        EXPECT_EQ(s.versandit, c.lines);
        EXPECT_EQ(s.versandat, c.lines);

        // Switches on both orders from inland and orders from abroad, so that the page has a part
        // for each memo.
        s.d = s.a = true;
        ProjectPaths paths;
        // The articles come from memory and the page goes to the temporary folder, so no project
        // on disk is needed.
        test::MemoryArticleTable table;
        ValueProgress progress;
        CopyJob copy;
        SiteContext ctx{s, paths, table, dir.path(), progress, copy, QLocale(QLocale::German, QLocale::Germany)};
        // Writes versand.htm into the folder; as the name is the same for each case, the page read
        // next is the one just written.
        versandSchreiben(ctx);
        // Read as Latin-1 and split at CR LF, so that one list entry is one line of the file and
        // can be compared with one expected row.
        const QStringList page =
            QString::fromLatin1(test::readBytes(dir.path() + u"/versand.htm"_qs)).split(u"\r\n"_qs);
        // The rows of a memo follow directly after a table: those of the inland part after the
        // first one on the page, those for abroad after the last.
        for (const qsizetype table : {page.indexOf(u"</table>"_qs), page.lastIndexOf(u"</table>"_qs)}) {
            // Stays empty for a memo without lines: then not even the "<p>" around the rows may be
            // written.
            QStringList expected;
            if (!c.rows.isEmpty())
                expected << u"<p>"_qs << c.rows << u"</p>"_qs;
            EXPECT_EQ(page.mid(table + 1, expected.size()), expected);
            // Catches a row too many: without it an extra "<br>" after the expected lines would
            // pass. value() gives an empty string past the end of the page, where an index would
            // be invalid.
            EXPECT_NE(page.value(table + 1 + expected.size()), u"<br>"_qs);
        }
    }
}

// The usual keys reach the commands as their items do; a hidden item's key
// does nothing. Alt+D opens "Datei".
TEST(Thaupt, ShortcutsRunTheCommandsOfTheirItems)
{
    Thaupt w;
    RecordingLauncher launcher;
    w.setLauncher(&launcher);
    QStringList ran;
    // Recording commands take the place of the real ones, so Ctrl+Q is noted and does not close
    // the window in the middle of the test.
    for (const char16_t *name : {u"neumenu", u"menuladen", u"menuspeichern", u"menuende"})
        w.setCommand(QString::fromUtf16(name), [&ran, name] { ran << QString::fromUtf16(name); });
    w.show();
    w.activateWindow();
    // Qt delivers shortcuts to the active window, so the keys below would have no effect before
    // the window system has made it active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));

    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char16_t *runs; // empty: nothing runs
    } keys[] = {
        {Qt::Key_N, Qt::ControlModifier, u"neumenu"},
        {Qt::Key_O, Qt::ControlModifier, u"menuladen"},
        {Qt::Key_S, Qt::ControlModifier, u""}, // no project yet
        {Qt::Key_Q, Qt::ControlModifier, u"menuende"},
    };
    for (const auto &k : keys) {
        // Emptied for each key, so that the comparison shows what this key alone has run.
        ran.clear();
        QTest::keyClick(&w, k.key, k.modifiers);
        EXPECT_EQ(ran.join(u','), QString::fromUtf16(k.runs)) << QKeySequence(k.key | k.modifiers).toString().toStdString();
    }
    // The same key that did nothing in the table above must work now, because its item has become
    // visible.
    w.showProjectOpen();
    ran.clear();
    QTest::keyClick(&w, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(ran, QStringList{u"menuspeichern"_qs});

    // No command is set for the help item; its key has to reach the launcher by the window's own
    // handling.
    QTest::keyClick(&w, Qt::Key_F1);
    EXPECT_EQ(launcher.opened, QStringList{w.paths().templateFolder + u"hilfe/index.htm"_qs});

    QTest::keyClick(&w, Qt::Key_D, Qt::AltModifier);
    EXPECT_EQ(QApplication::activePopupWidget(), child<QMenu>(w, u"datei"_qs));
    // An open popup takes keyboard and mouse for itself, so it is closed before the test ends. The
    // check keeps a failed expectation from turning into a null access.
    if (QWidget *popup = QApplication::activePopupWidget())
        popup->close();
}

// During a run: menus closed, no second command, the pages and the menu bar
// disabled, closing put off until the run is done; the window still paints.
TEST(Thaupt, ARunTakesNoSecondCommandAndClosesAfterwards)
{
    Thaupt w;
    w.showProjectOpen();
    w.show();
    QStringList ran;
    bool paintedDuringRun = false;
    // Captured by reference, so one command serves both halves of the test: with a close during
    // the run and without.
    bool closeDuringRun = true;
    w.setCommand(u"neumenu"_qs, [&] { ran << u"neumenu"_qs; });
    // The command begins and ends the run itself. All that lies between the two calls is seen from
    // inside a running command.
    w.setCommand(u"vorschau"_qs, [&] {
        ran << u"vorschau"_qs;
        w.beginRun();
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
        EXPECT_TRUE(w.running());
        EXPECT_FALSE(w.menuBar()->isEnabled());
        EXPECT_FALSE(child<QTabWidget>(w, u"PageControl1"_qs)->isEnabled());
        // Neither trigger may start anything, not even the command already running. The proof is
        // the list compared after the run, which holds one entry.
        item(w, u"neumenu"_qs)->trigger();
        item(w, u"vorschau"_qs)->trigger();
        // The close is taken note of but not carried out, so the window must still be visible in
        // the check that follows.
        if (closeDuringRun)
            w.close();
        EXPECT_TRUE(w.isVisible());
        // A posted event is handled while the run lets the window paint.
        QTimer::singleShot(0, &w, [&] { paintedDuringRun = true; });
        // Has to handle waiting events before it returns; the timer set to 0 can fire in no other
        // place here.
        Thaupt::keepPainting();
        EXPECT_TRUE(paintedDuringRun);
        w.endRun();
    });
    // popup() returns at once, unlike exec(). A menu has to stand open so that its closing at the
    // start of the run can be observed.
    child<QMenu>(w, u"datei"_qs)->popup(w.mapToGlobal(QPoint(10, 10)));
    ASSERT_NE(QApplication::activePopupWidget(), nullptr);
    item(w, u"vorschau"_qs)->trigger();
    EXPECT_EQ(ran, QStringList{u"vorschau"_qs});
    EXPECT_TRUE(w.menuBar()->isEnabled());
    EXPECT_TRUE(child<QTabWidget>(w, u"PageControl1"_qs)->isEnabled());
    // The run is over, but the window is still there: closing waits until control is back in the
    // event loop.
    EXPECT_TRUE(w.isVisible());
    QTest::qWait(20); // the put-off close comes once the command has returned
    EXPECT_FALSE(w.isVisible());

    // Without a close meanwhile the window stays.
    closeDuringRun = false;
    w.show();
    // Also shows that the close put off in the first run is used up and does not strike again
    // after the second.
    item(w, u"vorschau"_qs)->trigger();
    QTest::qWait(20);
    EXPECT_TRUE(w.isVisible());
}

// Closing while the upload of a run is on stops the upload as "Abbrechen"
// does; the window closes once the run is over.
TEST(Thaupt, ClosingDuringTheUploadCancelsIt)
{
    Thaupt w;
    w.showProjectOpen();
    w.show();
    int cancels = 0;
    // Counts the signal that the cancel button gives, since closing during an upload has to take
    // the same way.
    QObject::connect(&w, &Thaupt::uploadCancelClicked, [&] { ++cancels; });
    auto *cancel = child<QPushButton>(w, u"uploadAbbrechen"_qs);
    // The round without an upload comes first and must give no signal; the round with one must
    // give exactly one.
    for (const bool uploading : {false, true}) {
        // Each round ends with the window closed, so it has to be shown again before the next.
        w.show();
        cancels = 0;
        w.setCommand(u"hochladen"_qs, [&] {
            w.beginRun();
            w.setUploadRunning(uploading);
            EXPECT_EQ(cancel->isVisible(), uploading);
            // A run disables the menu bar, but sending files opens it again. Without an upload it
            // therefore stays disabled here.
            EXPECT_EQ(w.menuBar()->isEnabled(), uploading); // the menus open while it sends
            w.close();
            EXPECT_TRUE(w.isVisible());
            w.setUploadRunning(false);
            // The upload is over and the run is not, so the menus have to be closed again until
            // endRun.
            EXPECT_FALSE(w.menuBar()->isEnabled());
            w.endRun();
        });
        item(w, u"hochladen"_qs)->trigger();
        EXPECT_EQ(cancels, uploading ? 1 : 0);
        QTest::qWait(20);
        EXPECT_FALSE(w.isVisible());
    }
}

TEST(Thaupt, OutOfRangeChoiceChoosesNone)
{
    Thaupt w;
    ProjectSettings s;
    // The group has buttons for 0 to 2. With 7 no button is chosen, and an empty choice reads back
    // as -1, not as 7 and not as the choice that stood before.
    s.land = 7;
    w.setSettings(s);
    EXPECT_EQ(w.settings().land, -1);
    // After a state without a choice, a valid index must select its button again.
    s.land = 1;
    w.setSettings(s);
    EXPECT_EQ(w.settings().land, 1);
}

TEST(Thaupt, MenuItemsRunTheirCommands)
{
    Thaupt w;
    // Help and the about box are left out: a test further down checks what they do without a
    // command of their own.
    const QStringList names = {u"neumenu"_qs,   u"menuladen"_qs, u"menuspeichern"_qs,
                               u"menuexport"_qs, u"hochladen"_qs, u"vorschau"_qs,
                               u"menuende"_qs,  u"ExcelImport1"_qs};
    QStringList ran;
    for (const QString &n : names)
        w.setCommand(n, [&ran, n] { ran << n; });
    // No project is open, so some of these items are hidden. Triggering the item itself still runs
    // its command, while the shortcut of a hidden item does nothing.
    for (const QString &n : names)
        item(w, n)->trigger();
    EXPECT_EQ(ran, names);
}

TEST(Thaupt, ErrorFromACommandIsShownAndTheWindowStaysUsable)
{
    Thaupt w;
    test::ScriptedDialogs dialogs;
    w.setDialogs(&dialogs);
    int runs = 0;
    // The exception must be caught inside the window: Qt does not support exceptions that pass
    // through its signal and slot code, and trigger() has to return normally.
    w.setCommand(u"menuspeichern"_qs, [&runs] {
        ++runs;
        throw Error(u"Datei »x.ifs« kann nicht geschrieben werden."_qs);
    });
    item(w, u"menuspeichern"_qs)->trigger();
    item(w, u"menuspeichern"_qs)->trigger();
    // The second trigger shows that the first error has left nothing locked, as a run that was
    // never ended would.
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(dialogs.shown, (QStringList{u"message: Datei »x.ifs« kann nicht geschrieben werden."_qs,
                                          u"message: Datei »x.ifs« kann nicht geschrieben werden."_qs}));
    // Other library errors reach the same box.
    w.setCommand(u"vorschau"_qs, [] { throw std::runtime_error("kaputt"); });
    // For an exception that is not the program's own Error, the message box shows the text of
    // what().
    item(w, u"vorschau"_qs)->trigger();
    EXPECT_EQ(dialogs.shown.last(), u"message: kaputt"_qs);
}

TEST(Thaupt, BeendenWithoutHandlerClosesTheWindow)
{
    Thaupt w;
    w.show();
    ASSERT_TRUE(w.isVisible());
    // With no command set the item falls back to closing the window; the next test sets one and
    // closes by the other way.
    item(w, u"menuende"_qs)->trigger();
    EXPECT_FALSE(w.isVisible());
}

TEST(Thaupt, CloseButtonEndsAtOnceWithoutQuestions)
{
    Thaupt w;
    test::ScriptedDialogs dialogs; // any question would fail the test
    w.setDialogs(&dialogs);
    bool asked = false;
    // Would ask before ending in real use. The close button must go past this command, so the flag
    // has to stay false.
    w.setCommand(u"menuende"_qs, [&asked] { asked = true; });
    w.showProjectOpen();
    w.show();
    // close() returns true only when the window has accepted it, so a close put off or refused
    // would show here.
    EXPECT_TRUE(w.close());
    EXPECT_FALSE(w.isVisible());
    EXPECT_FALSE(asked);
    EXPECT_TRUE(dialogs.shown.isEmpty());
}

TEST(Thaupt, HelpIndexAndAbout)
{
    Thaupt w;
    test::ScriptedDialogs dialogs;
    RecordingLauncher launcher;
    w.setDialogs(&dialogs);
    w.setLauncher(&launcher);
    // Given without a slash at the end; the help path expected below shows that the separator is
    // added.
    w.paths() = ProjectPaths::fromInstallFolder(u"/opt/venalto"_qs);

    item(w, u"menuindex"_qs)->trigger();
    EXPECT_EQ(launcher.opened, QStringList{u"/opt/venalto/data/hilfe/index.htm"_qs});
    EXPECT_TRUE(dialogs.shown.isEmpty()); // nothing reported, even when missing

    item(w, u"ueber"_qs)->trigger();
    // The scripted dialogs put "message: " before the text, so the entry tells the kind of box as
    // well as its words.
    EXPECT_EQ(dialogs.shown, QStringList{u"message: Venalto V1.1"_qs});
    EXPECT_FALSE(w.isProjectOpen());
}

TEST(Thaupt, PathsComeFromThePathSettingsFile)
{
    QTemporaryDir etc;
    ASSERT_TRUE(etc.isValid());
    test::writeBytes(etc.filePath(u"venaltopfad.ini"_qs),
                     test::crlfLines({"[Pfad]", "Pfad=/srv/venalto"}));
    // Kept so that it can be put back at the end: the environment belongs to the whole process,
    // and tests that run later would otherwise look into a deleted folder.
    const QByteArray old = qgetenv("VENALTO_SYSCONFDIR");
    qputenv("VENALTO_SYSCONFDIR", etc.path().toLocal8Bit());
    {
        // The window is made after the variable is set, and its scope ends before the file is
        // removed, so the two windows start from different states.
        Thaupt w;
        // The file gives the path without a slash at the end and the window holds it with one,
        // which lets names be added to it directly.
        EXPECT_EQ(w.paths().baseFolder, u"/srv/venalto/"_qs);
        EXPECT_EQ(w.paths().templateFolder, u"/srv/venalto/data/"_qs);
    }
    QFile::remove(etc.filePath(u"venaltopfad.ini"_qs));
    {
        // The window only reads; making an installation where none is found
        // is the start-up's, before the window exists.
        Thaupt w;
        // Without the settings file the base is the root folder, and the template folder is worked
        // out from it in the same way as before.
        EXPECT_EQ(w.paths().baseFolder, u"/"_qs);
        EXPECT_EQ(w.paths().templateFolder, u"/data/"_qs);
    }
    // qgetenv gives an empty result both for a variable that is not set and for one set to
    // nothing; the variable is removed in either case.
    if (old.isEmpty())
        qunsetenv("VENALTO_SYSCONFDIR");
    else
        qputenv("VENALTO_SYSCONFDIR", old);
}

TEST(Thaupt, ProgressBarsThroughTheirSeams)
{
    Thaupt w;
    // The progress is moved through the interface a command uses, and the widget is read to see
    // that it follows.
    w.statusbarProgress().setPosition(40);
    EXPECT_EQ(child<QProgressBar>(w, u"statusbar"_qs)->value(), 40);
    Progress &ftp = w.ftpstatusProgress();
    // The bar starts at 0 and one step adds 1, so the value has to be exactly 1.
    ftp.stepIt(); // step 1
    EXPECT_EQ(child<QProgressBar>(w, u"ftpstatus"_qs)->value(), 1);
}

TEST(Application, ShowsTheWindowMaximisedWithoutAProject)
{
    Application app;
    app.show();
    EXPECT_TRUE(app.window().isVisible());
    // windowState is a set of flags, so the maximised one is tested by itself; others, such as the
    // active state, may be set beside it.
    EXPECT_TRUE(app.window().windowState() & Qt::WindowMaximized);
    EXPECT_FALSE(app.window().isProjectOpen());
    EXPECT_FALSE(app.window().pagesShown());
}
