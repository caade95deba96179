// The article tab and the import window as the trader sees them with the
// demo project loaded, at a common laptop size: every caption readable in
// full, no control on top of another. The pictures go to $VENALTO_SCREENSHOTS
// when it is set.
#include "AppDriver.h"
#include "TestInstallation.h"

#include "app/TForm2.h"
#include "app/QtDialogs.h"
#include "app/TextEditorWindow.h"
#include "project/RechtTexte.h"
#include "publish/FtpUpload.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimeZone>
#include <QTimer>

#include <QAbstractButton>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QCheckBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QComboBox>
#include <QFile>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTableWidget>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

using namespace venalto;
using namespace venalto::test;

namespace {

// The picture is an extra for the eye: with the variable unset or empty nothing is written and the
// checks around the call run just the same.
void savePicture(QWidget &w, const QString &name)
{
    const QString dir = qEnvironmentVariable("VENALTO_SCREENSHOTS");
    if (dir.isEmpty())
        return;
    // QPixmap::save creates no folders, so a missing target folder has to be made before the
    // picture is written.
    QDir().mkpath(dir);
    // The suffix picks the PNG format. A name used twice in one run overwrites the earlier
    // picture, so each call needs its own.
    EXPECT_TRUE(w.grab().save(dir + u'/' + name + u".png"_qs));
}

// A caption cut off by its own width.
QStringList clippedCaptions(QWidget &root)
{
    QStringList clipped;
    for (QLabel *l : root.findChildren<QLabel *>()) {
        // isVisibleTo asks whether the label would show if root did, so controls hidden on purpose
        // drop out. A wrapping label breaks its text over several lines, so the width of the text
        // in one line says nothing about it.
        if (!l->isVisibleTo(&root) || l->wordWrap() || l->text().isEmpty() || !l->pixmap().isNull())
            continue;
        // The frame takes its width on both sides and leaves that much less for the text.
        const int needed = l->fontMetrics().horizontalAdvance(l->text()) + 2 * l->frameWidth();
        // One pixel of tolerance for rounding: with a label 100 wide, a need of 101 passes and 102
        // is reported.
        if (needed > l->width() + 1)
            clipped << u"%1 (%2 > %3)"_qs.arg(l->text()).arg(needed).arg(l->width());
    }
    for (QAbstractButton *b : root.findChildren<QAbstractButton *>()) {
        if (!b->isVisibleTo(&root) || b->text().isEmpty())
            continue;
        // The size hint is used here and not the bare text width, because a button also needs room
        // for its padding, icon or check mark.
        if (b->sizeHint().width() > b->width() + 1)
            clipped << u"%1 (%2 > %3)"_qs.arg(b->text()).arg(b->sizeHint().width()).arg(b->width());
    }
    return clipped;
}

// Controls of the same parent whose areas meet.
QStringList overlaps(QWidget &root)
{
    QStringList found;
    QList<QWidget *> controls;
    // The search goes through all levels below root, so controls inside group boxes and other
    // containers are found too.
    for (QWidget *w : root.findChildren<QWidget *>()) {
        if (!w->isVisibleTo(&root))
            continue;
        // Only these kinds are compared. A progress bar or a scroll area is not in the list, so
        // the upload bar needs checks of its own.
        if (qobject_cast<QLabel *>(w) || qobject_cast<QLineEdit *>(w) || qobject_cast<QAbstractButton *>(w)
            || qobject_cast<QComboBox *>(w) || qobject_cast<QPlainTextEdit *>(w)
            || qobject_cast<QGroupBox *>(w) || qobject_cast<QTableWidget *>(w))
            controls << w;
    }
    // j starts behind i, so a pair is reported once and no control is compared with itself.
    for (qsizetype i = 0; i < controls.size(); ++i)
        for (qsizetype j = i + 1; j < controls.size(); ++j) {
            QWidget *a = controls[i], *b = controls[j];
            // geometry() counts from the parent's corner, so two rectangles can be compared only
            // when the parent is the same.
            if (a->parentWidget() != b->parentWidget())
                continue;
            // Controls that merely touch do not count: one at x 0 with width 10 covers 0 to 9, and
            // a neighbour starting at 10 does not intersect it.
            if (a->geometry().intersects(b->geometry()))
                found << a->objectName() + u" / "_qs + b->objectName();
        }
    return found;
}

// The demo project opened through the menu in a window of 1280 x 800.
void openDemo(AppDriver &app, const QString &demo)
{
    app.window().showNormal();
    app.window().resize(1280, 800);
    // The answer has to be queued before the menu entry is triggered, since the file question
    // comes up during the trigger. The assertion below leaves only this helper, which is why
    // callers wrap it in ASSERT_NO_FATAL_FAILURE.
    app.dialogs.fileAnswers.push_back(demo);
    app.trigger("menuladen");
    ASSERT_TRUE(app.window().pagesShown());
}

} // namespace

TEST(Layout, ArticleTabAndImportWindowWithTheDemo)
{
    TestInstallation inst;
    ASSERT_TRUE(inst.valid());
    const QString demo = inst.makeDemo();
    AppDriver app(std::make_unique<MemoryStore>());
    ASSERT_NO_FATAL_FAILURE(openDemo(app, demo));
    // Layouts settle through posted events; without a turn of the event loop the geometry read
    // below could still be the old one.
    QTest::qWait(50);

    QWidget *tab = app.control<QWidget>("artikelTab");
    ASSERT_NE(tab, nullptr);
    savePicture(app.window(), u"artikeleingabe"_qs);
    // The second call sits in the failure message and runs only when the check has failed.
    EXPECT_TRUE(clippedCaptions(*tab).isEmpty()) << clippedCaptions(*tab).join(u'\n').toStdString();
    EXPECT_TRUE(overlaps(*tab).isEmpty()) << overlaps(*tab).join(u'\n').toStdString();

    app.trigger("ExcelImport1");
    QTest::qWait(50);
    savePicture(app.form2(), u"excel-import"_qs);
    EXPECT_TRUE(clippedCaptions(app.form2()).isEmpty()) << clippedCaptions(app.form2()).join(u'\n').toStdString();
    EXPECT_TRUE(overlaps(app.form2()).isEmpty()) << overlaps(app.form2()).join(u'\n').toStdString();

    // With the choices on and a report of what was left out below.
    TForm2 *form = &app.form2();
    form->spaltennamen()->setChecked(true);
    form->aktualisieren()->setChecked(true);
    QTemporaryDir dir;
    const QString list = dir.filePath(u"preise.csv"_qs);
    QFile csv(list);
    ASSERT_TRUE(csv.open(QIODevice::WriteOnly));
    // A heading row to go with the column names box, then three articles, of which the last two
    // share the number N-1.
    csv.write("Nummer;Preis;Lager\r\nF-1001;949,00;3\r\nN-1;5;1\r\nN-1;6;1\r\n");
    // Closing writes out what QFile still buffers, so the import reads the whole list.
    csv.close();
    // Assigning replaces the queue, so the import gets this list and no answer left from before.
    app.dialogs.fileAnswers = {list};
    form->Button1Click();
    QTest::qWait(50);
    EXPECT_FALSE(form->bericht()->isHidden());
    savePicture(app.form2(), u"excel-import-bericht"_qs);
    EXPECT_TRUE(clippedCaptions(app.form2()).isEmpty()) << clippedCaptions(app.form2()).join(u'\n').toStdString();
    EXPECT_TRUE(overlaps(app.form2()).isEmpty()) << overlaps(app.form2()).join(u'\n').toStdString();
}

TEST(Layout, FtpTabAndTheTrustBox)
{
    TestInstallation inst;
    ASSERT_TRUE(inst.valid());
    const QString demo = inst.makeDemo();
    AppDriver app(std::make_unique<MemoryStore>());
    ASSERT_NO_FATAL_FAILURE(openDemo(app, demo));
    // A changed copy of the loaded settings is put back, so the demo's other values stay as they
    // were.
    ProjectSettings s = app.window().settings();
    s.ftpserver = u"ftp.radhaus-beispiel.de"_qs;
    s.username = u"radhaus"_qs;
    s.passwort = u"geheim"_qs;
    s.ftpordner = u"shop"_qs;
    s.protokoll = 1;
    s.fingerabdruck = u"SHA256:q3P9m0Vb1Yx2wT4uZ6rE8sA0dF2gH4jK6lM8nB0vC1x"_qs;
    app.window().setSettings(s);
    auto *pages = app.control<QTabWidget>("PageControl1");
    QWidget *ftp = app.control<QWidget>("ftpdaten");
    // The page is brought to the front first, because a page that has not been shown may not have
    // its final layout.
    pages->setCurrentWidget(ftp);
    QTest::qWait(50);
    savePicture(app.window(), u"ftp-daten"_qs);
    EXPECT_TRUE(clippedCaptions(*ftp).isEmpty()) << clippedCaptions(*ftp).join(u'\n').toStdString();
    EXPECT_TRUE(overlaps(*ftp).isEmpty()) << overlaps(*ftp).join(u'\n').toStdString();
    // The same tab with the other protocol value, in case the change shows, hides or moves
    // controls.
    s.protokoll = 0;
    app.window().setSettings(s);
    QTest::qWait(50);
    savePicture(app.window(), u"ftp-daten-ftp"_qs);
    EXPECT_TRUE(overlaps(*ftp).isEmpty()) << overlaps(*ftp).join(u'\n').toStdString();

    // The files and bytes of a synchronising upload of a large site fit in
    // the bar, which is back to its width once the upload is over.
    auto *bar = app.control<QProgressBar>("ftpstatus");
    // Taken before any counts are set, as the measure for the last width check after the upload.
    const int width = bar->width();
    const QString counts = u"10.281/10.281 Dateien, 49,1/49,1 MB, 120/120 gelöscht"_qs;
    app.window().ftpstatusProgress().setDetail(counts);
    app.window().ftpstatusProgress().setPosition(100);
    QTest::qWait(50);
    savePicture(app.window(), u"hochladen-zaehler"_qs);
    EXPECT_EQ(bar->text(), counts);
    // Eight pixels are kept free for the bar's edges: in a bar 400 wide the text may take 391 at
    // most.
    EXPECT_LT(bar->fontMetrics().horizontalAdvance(counts), bar->width() - 8);
    const QRect label = app.control<QLabel>("Label35")->geometry();
    // right() is the last pixel inside the rectangle, so a label ending at 99 and a bar starting
    // at 100 pass.
    EXPECT_LT(label.right(), bar->geometry().left());
    EXPECT_LE(bar->geometry().right(), bar->parentWidget()->width());
    // While the upload runs, "Abbrechen" stands beside the bar, the counts
    // still in it.
    app.window().setUploadRunning(true);
    QTest::qWait(50);
    savePicture(app.window(), u"hochladen-abbrechen"_qs);
    auto *cancel = app.control<QPushButton>("uploadAbbrechen");
    EXPECT_TRUE(cancel->isVisible());
    EXPECT_LT(bar->geometry().right(), cancel->geometry().left());
    EXPECT_LE(cancel->geometry().right(), cancel->parentWidget()->width());
    // Measured once more, since the button beside the bar can take width from it.
    EXPECT_LT(bar->fontMetrics().horizontalAdvance(counts), bar->width() - 8);
    app.window().setUploadRunning(false);
    app.window().ftpstatusProgress().setDetail(QString());
    app.window().ftpstatusProgress().setPosition(0);
    QTest::qWait(50);
    EXPECT_FALSE(cancel->isVisible());
    EXPECT_EQ(bar->width(), width);

    // The box the upload shows for a certificate nobody vouches for.
    ServerIdentity id;
    id.host = u"ftp.radhaus-beispiel.de"_qs;
    id.fingerprint = s.fingerabdruck;
    // Subject and issuer are the same, which fits the self-issued certificate named in the problem
    // text.
    id.subject = u"CN=ftp.radhaus-beispiel.de"_qs;
    id.issuer = u"CN=ftp.radhaus-beispiel.de"_qs;
    id.validFrom = QDateTime(QDate(2026, 3, 1), QTime(8, 0), QTimeZone::utc());
    id.validTo = QDateTime(QDate(2027, 3, 1), QTime(8, 0), QTimeZone::utc());
    id.problem = u"Das Zertifikat des Servers ist selbst ausgestellt; keine bekannte "
                 u"Zertifizierungsstelle bestätigt es."_qs;
    QtDialogs boxes(&app.window());
    bool seen = false;
    // The timer must be set before trustServer is called: that call blocks in the box's own event
    // loop, and only there does the lambda get its turn to look at the box and dismiss it.
    QTimer::singleShot(100, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        ASSERT_TRUE(box);
        seen = true;
        savePicture(*box, u"vertrauen"_qs);
        EXPECT_TRUE(clippedCaptions(*box).isEmpty()) << clippedCaptions(*box).join(u'\n').toStdString();
        box->reject();
    });
    EXPECT_FALSE(boxes.trustServer(trustQuestion(id)));
    // A refusal alone would not prove that a box came up; this shows that the lambda found one.
    EXPECT_TRUE(seen);
}

// The tab of the today's-rules mode, the bank tab in the mode and the small
// editor window, with the demo project (which has the mode on).
TEST(Layout, RechtTabBankTabAndEditorWindowWithTheDemo)
{
    TestInstallation inst;
    ASSERT_TRUE(inst.valid());
    const QString demo = inst.makeDemo();
    AppDriver app(std::make_unique<MemoryStore>());
    ASSERT_NO_FATAL_FAILURE(openDemo(app, demo));
    auto *pages = app.control<QTabWidget>("PageControl1");
    ASSERT_NE(pages, nullptr);
    // Each name serves as the object name of the page and as the file name of its picture.
    for (const char *name : {"recht", "bankdaten"}) {
        QWidget *tab = app.control<QWidget>(name);
        ASSERT_NE(tab, nullptr) << name;
        pages->setCurrentWidget(tab);
        QTest::qWait(50);
        savePicture(app.window(), QString::fromLatin1(name));
        EXPECT_TRUE(clippedCaptions(*tab).isEmpty()) << name << ": " << clippedCaptions(*tab).join(u'\n').toStdString();
        EXPECT_TRUE(overlaps(*tab).isEmpty()) << name << ": " << overlaps(*tab).join(u'\n').toStdString();
    }
    // isVisible needs every parent visible too. It holds here because the loop ended on the bank
    // tab, so the order of the names matters.
    EXPECT_TRUE(app.control<QWidget>("iban")->isVisible());
    EXPECT_TRUE(app.control<QLabel>("ibanHinweis")->text().contains(u"stimmen."_qs));
    // On a small screen the tab scrolls; the window keeps to the screen.
    pages->setCurrentWidget(app.control<QWidget>("recht"));
    app.window().resize(1280, 720);
    QTest::qWait(50);
    savePicture(app.window(), u"recht-1280x720"_qs);
    // Qt does not shrink a window below its minimum size, so a page that forced a greater height
    // would show up here.
    EXPECT_LE(app.window().height(), 720);
    app.window().resize(1280, 800);

    // The editor is a local object with the main window as parent. Being declared after app, it is
    // destroyed first; the other way round the parent would delete an object on the stack.
    TextEditorWindow editor(u"Widerrufsbelehrung (widerruf.txt)"_qs,
                            readTextFile(inst.base() + u"data/widerruf.txt"_qs), &app.window());
    editor.show();
    QTest::qWait(50);
    savePicture(editor, u"editor"_qs);
    EXPECT_TRUE(clippedCaptions(editor).isEmpty()) << clippedCaptions(editor).join(u'\n').toStdString();
    editor.close();
}

// Every tab is usable on a screen of 1280 x 720 and of 1366 x 768: the
// window is no larger than the screen less its title bar and a panel, a
// tall page scrolls, and no page needs a horizontal scroll bar.
TEST(Layout, EveryTabFitsSmallScreens)
{
    TestInstallation inst;
    ASSERT_TRUE(inst.valid());
    const QString demo = inst.makeDemo();
    AppDriver app(std::make_unique<MemoryStore>());
    ASSERT_NO_FATAL_FAILURE(openDemo(app, demo));
    Thaupt &w = app.window();
    // With the line an export leaves under the status area.
    w.showGenerated(inst.root() + u"/export/fahrradhaus-mueller"_qs, 70);
    constexpr int kTitleAndPanel = 64;
    for (const QSize screen : {QSize(1280, 720), QSize(1366, 768)}) {
        // The height left is 656 for the 720 screen and 704 for the 768 one.
        const QSize room(screen.width(), screen.height() - kTitleAndPanel);
        SCOPED_TRACE(testing::Message() << screen.width() << "x" << screen.height());
        // The layout's minimum and one set by hand both bind the window, so the larger of the two
        // counts in each direction.
        const QSize least = w.minimumSizeHint().expandedTo(w.minimumSize());
        EXPECT_LE(least.width(), room.width());
        EXPECT_LE(least.height(), room.height());
        w.resize(room);
        auto *pages = app.control<QTabWidget>("PageControl1");
        for (int i = 0; i < pages->count(); ++i) {
            QWidget *tab = pages->widget(i);
            pages->setCurrentIndex(i);
            QTest::qWait(20);
            SCOPED_TRACE(tab->objectName().toStdString());
            // The frame includes the title bar, so it is held against the full screen height and
            // not against the room.
            EXPECT_LE(w.frameGeometry().height(), screen.height());
            savePicture(w, u"%1-%2x%3"_qs.arg(tab->objectName()).arg(screen.width()).arg(screen.height()));
            EXPECT_TRUE(clippedCaptions(*tab).isEmpty()) << clippedCaptions(*tab).join(u'\n').toStdString();
            for (QScrollArea *area : tab->findChildren<QScrollArea *>()) {
                // The name picks out the pages' own scroll areas; a tab without one has nothing to
                // check here.
                if (area->objectName().endsWith(u"Rollbereich"_qs)) {
                    // A maximum of 0 means that the content is no wider than the view and there is
                    // nothing to scroll sideways.
                    EXPECT_EQ(area->horizontalScrollBar()->maximum(), 0) << area->objectName().toStdString();
                }
            }
        }
    }
}

// The save question of "&Neu" and "Projekt &laden" with its three German
// buttons, and the password box of an upload without a keyring.
TEST(Layout, SaveQuestionAndPasswordBox)
{
    QWidget parent;
    parent.resize(1280, 720);
    parent.show();
    QtDialogs boxes(&parent);
    const auto grabNext = [](const QString &name, QStringList *buttons) {
        // The lambda runs after grabNext has returned, so it keeps its own copy of the name. The
        // list behind the pointer belongs to the test and outlives the box.
        QTimer::singleShot(100, [name, buttons] {
            QWidget *box = QApplication::activeModalWidget();
            ASSERT_TRUE(box);
            savePicture(*box, name);
            EXPECT_TRUE(clippedCaptions(*box).isEmpty()) << clippedCaptions(*box).join(u'\n').toStdString();
            for (QAbstractButton *b : box->findChildren<QAbstractButton *>())
                *buttons << b->text();
            // Closing the box without a choice ends the blocking call and has to count as
            // cancelling: Answer::Cancel for the question, no value for the password.
            box->close();
        });
    };
    QStringList buttons;
    grabNext(u"speichern-frage"_qs, &buttons);
    EXPECT_EQ(boxes.yesNoCancel(u"Soll Ihr Projekt gespeichert werden?"_qs), Answer::Cancel);
    // The order of buttons in a box depends on the platform's style, so they are compared sorted;
    // "&" comes before the letters.
    buttons.sort();
    EXPECT_EQ(buttons, (QStringList{u"&Ja"_qs, u"&Nein"_qs, u"Abbrechen"_qs}));
    QStringList passwordButtons;
    grabNext(u"passwort-frage"_qs, &passwordButtons);
    EXPECT_EQ(boxes.password(u"Venalto"_qs, u"Bitte geben Sie das Passwort für den Server ftp.example ein:"_qs),
              std::nullopt);
}

TEST(Layout, DryRunList)
{
    QWidget parent;
    parent.resize(1280, 800);
    parent.show();
    QtDialogs boxes(&parent);
    QStringList lines;
    // For i = 1 this gives "2i1info.htm (2.107 Bytes)", for i = 40 "1i40info.htm (2.380 Bytes)".
    // The part after the point runs from 107 to 380 and so keeps its three digits.
    for (int i = 1; i <= 40; ++i)
        lines << u"senden:   %1i%2info.htm (2.%3 Bytes)"_qs.arg(i % 4 + 1).arg(i).arg(100 + i * 7);
    // With these the list agrees with the summary below: 40 files to send and 2 to delete.
    lines << u"löschen:  4i6info.htm"_qs << u"löschen:  bild17.jpg"_qs;
    bool seen = false;
    // Set before showList for the same reason as with the trust box: the call returns only once
    // the box is closed.
    QTimer::singleShot(100, [&] {
        QWidget *box = QApplication::activeModalWidget();
        ASSERT_TRUE(box);
        seen = true;
        savePicture(*box, u"probelauf"_qs);
        EXPECT_TRUE(clippedCaptions(*box).isEmpty()) << clippedCaptions(*box).join(u'\n').toStdString();
        EXPECT_TRUE(overlaps(*box).isEmpty()) << overlaps(*box).join(u'\n').toStdString();
        box->close();
    });
    boxes.showList(u"Probelauf"_qs,
                   u"Auf dem Server wurde nichts gesendet, gelöscht oder angelegt.\n\nZu senden: 40 "
                   u"Dateien (86,4 kB), unverändert: 1.236 Dateien, zu löschen: 2 Dateien."_qs,
                   lines);
    EXPECT_TRUE(seen);
}
