// The window's real seam implementations: launcher addresses, message boxes,
// file-dialog filters, progress bars and radio groups.
#include "app/BarProgress.h"
#include "app/QtDialogs.h"
#include "app/QtLauncher.h"
#include "app/RadioGroup.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QImage>
#include <QInputDialog>
#include <QLabel>
#include <QTemporaryDir>
#include <functional>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <gtest/gtest.h>

using namespace venalto;

// Each row goes through urlFor alone, so nothing is launched; the result depends only on whether
// the text starts as a web address or is a local path.
TEST(QtLauncher, PathsBecomeFileUrlsAndAddressesStay)
{
    // '#' and '?' are legal in file names but start a fragment or a query in a URL, so they must
    // come out as %23 and %3F or the name would be cut there. "/tmp/httpdocs/index.htm" contains
    // "http" and must still be taken as a path; the upper-case scheme comes back in lower case.
    const struct {
        const char16_t *in, *url;
    } cases[] = {
        {u"/srv/venalto/data/hilfe/index.htm", u"file:///srv/venalto/data/hilfe/index.htm"},
        {u"/home/ute/Mein Shop #1/temp/index.htm",
         u"file:///home/ute/Mein%20Shop%20%231/temp/index.htm"},
        {u"/tmp/Größe?.htm", u"file:///tmp/Gr%C3%B6%C3%9Fe%3F.htm"},
        {u"http://127.0.0.1:8080/index.htm", u"http://127.0.0.1:8080/index.htm"},
        {u"HTTPS://example.de/a?b=c", u"https://example.de/a?b=c"},
        {u"/tmp/httpdocs/index.htm", u"file:///tmp/httpdocs/index.htm"},
    };
    for (const auto &c : cases) {
        const QUrl url = QtLauncher::urlFor(QString::fromUtf16(c.in));
        // The fully encoded form is compared because a prettier form would decode characters again
        // and hide a missing escape.
        EXPECT_EQ(url.toString(QUrl::FullyEncoded), QString::fromUtf16(c.url))
            << QString::fromUtf16(c.in).toStdString();
    }
    // The way back: the escaped space and '#' decode to the same path that went in.
    EXPECT_EQ(QtLauncher::urlFor(u"/home/ute/Mein Shop #1/x.htm"_qs).toLocalFile(),
              u"/home/ute/Mein Shop #1/x.htm"_qs);
}

TEST(QtDialogs, NameFiltersKeepTheShownNameAndSplitPatterns)
{
    EXPECT_EQ(QtDialogs::qtNameFilter({u"AGB.TXT"_qs, u"agb.txt"_qs}), u"AGB.TXT (agb.txt)"_qs);
    // Brackets already in the shown name are kept and Qt's own pair follows them. Semicolons
    // between patterns become spaces, and the final one must not leave an empty pattern.
    EXPECT_EQ(QtDialogs::qtNameFilter({u"All (*.jpg;*.gif)"_qs, u"*.jpg;*.gif;"_qs}),
              u"All (*.jpg;*.gif) (*.jpg *.gif)"_qs);
}

namespace {

// Answers the next modal message box with the given button and records it.
struct BoxAnswer {
    QString caption, text;
    QStringList buttons;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    // Both are taken while the box is open, since neededWidth depends on the font metrics of that
    // very box.
    int width = 0, neededWidth = 0;

    // Call this before the dialog call: that call blocks in its own event loop, and the timer
    // fires inside it. The object must live until the box is closed, because the timer's lambda
    // writes through this.
    void answer(QMessageBox::StandardButton which)
    {
        QTimer::singleShot(0, [this, which] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box) {
                ADD_FAILURE() << "no message box";
                return;
            }
            caption = box->windowTitle();
            text = box->text();
            width = box->width();
            neededWidth = QtDialogs::minimumBoxWidth(caption, box->fontMetrics());
            icon = box->icon();
            for (QAbstractButton *b : box->buttons())
                buttons << b->text();
            // Sorting makes the list independent of the order in which the box lays out its
            // buttons; expected lists are therefore alphabetical, "&Ja" before "&Nein".
            buttons.sort();
            // The click comes last because it ends the box; everything the test reads afterwards
            // has to be recorded by then.
            box->button(which)->click();
        });
    }
};

} // namespace

TEST(QtDialogs, BoxesCarryTitleTextAndGermanButtons)
{
    QtDialogs dialogs(nullptr);
    {
        // Every box gets a fresh BoxAnswer, as buttons is appended to and a reused one would carry
        // the earlier labels along.
        BoxAnswer a;
        a.answer(QMessageBox::Ok);
        dialogs.message(u"Ihr Projekt wurde gespeichert !"_qs);
        EXPECT_EQ(a.caption, u"Venalto"_qs);
        EXPECT_EQ(a.text, u"Ihr Projekt wurde gespeichert !"_qs);
        EXPECT_EQ(a.buttons, QStringList{u"OK"_qs});
        EXPECT_EQ(a.icon, QMessageBox::NoIcon);
    }
    // A short text still leaves the caption its room.
    for (const QString &caption : {u"Venalto"_qs, u"Ein längerer Titel eines Hinweises"_qs}) {
        BoxAnswer a;
        a.answer(QMessageBox::Ok);
        dialogs.information(caption, u"OK"_qs);
        // 320 is the least width asked for, whatever the caption; the next check then holds the
        // real box to the computed width.
        EXPECT_GE(a.neededWidth, 320);
        EXPECT_GE(a.width, a.neededWidth) << caption.toStdString();
    }
    // Both answers are played in turn, so a confirm that returned a constant would fail one of the
    // two rounds.
    for (const bool yes : {true, false}) {
        BoxAnswer a;
        a.answer(yes ? QMessageBox::Yes : QMessageBox::No);
        EXPECT_EQ(dialogs.confirm(u"Soll Ihr Projekt gespeichert werden?"_qs), yes);
        EXPECT_EQ(a.buttons, (QStringList{u"&Ja"_qs, u"&Nein"_qs}));
    }
    for (const bool ok : {true, false}) {
        BoxAnswer a;
        a.answer(ok ? QMessageBox::Ok : QMessageBox::Cancel);
        EXPECT_EQ(dialogs.okCancel(u"Weiter?"_qs), ok);
    }
    {
        BoxAnswer a;
        a.answer(QMessageBox::Ok);
        dialogs.warning(u"Venalto"_qs, u"Projekt existiert schon, bitte anderen Namen wählen!"_qs);
        EXPECT_EQ(a.icon, QMessageBox::Warning);
        EXPECT_EQ(a.text, u"Projekt existiert schon, bitte anderen Namen wählen!"_qs);
    }
    {
        // Markup in a message is shown as it stands.
        BoxAnswer a;
        a.answer(QMessageBox::Ok);
        dialogs.information(u"Info"_qs, u"<b>OK</b>, Projektdaten erstellt!"_qs);
        EXPECT_EQ(a.caption, u"Info"_qs);
        EXPECT_EQ(a.icon, QMessageBox::Information);
    }
}

TEST(BarProgress, ClampsAndWrapsPastTheMaximum)
{
    QProgressBar bar;
    bar.setRange(0, 100);
    BarProgress p(&bar);
    // Positions outside 0 to 100 are cut to the nearer end: 150 becomes 100 and -3 becomes 0.
    p.setPosition(150);
    EXPECT_EQ(bar.value(), 100);
    p.setPosition(-3);
    EXPECT_EQ(p.position(), 0);
    p.setPosition(95);
    p.setStep(10);
    // Stepping wraps where setting clamps: 95 + 10 = 105 passes 100 and leaves 5, and the next
    // step gives 15.
    p.stepIt();
    EXPECT_EQ(bar.value(), 5);
    p.stepIt();
    EXPECT_EQ(p.position(), 15);
}

TEST(RadioGroup, OneIndexChosenOrNone)
{
    RadioGroup g(u"land"_qs, u"Land"_qs, {u"a"_qs, u"b"_qs, u"c"_qs}, 3);
    EXPECT_EQ(g.itemIndex(), 0);
    g.item(2)->click();
    EXPECT_EQ(g.itemIndex(), 2);
    EXPECT_FALSE(g.item(0)->isChecked());
    // -1 means that no item is chosen. An exclusive Qt group does not let its checked button
    // simply be unchecked, so clearing is a case of its own; the lines below check that choosing
    // works again afterwards and still releases the other item.
    g.setItemIndex(-1);
    EXPECT_EQ(g.itemIndex(), -1);
    g.setItemIndex(1);
    EXPECT_EQ(g.itemIndex(), 1);
    g.item(0)->click();
    EXPECT_FALSE(g.item(1)->isChecked());
}

namespace {

// Runs action on the file dialog once it is shown.
void onFileDialog(std::function<void(QFileDialog &)> action)
{
    // The action is copied into the lambda, since this function returns before the timer fires. As
    // with BoxAnswer, it has to be called ahead of the blocking dialog call.
    QTimer::singleShot(0, [action] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog) {
            ADD_FAILURE() << "no file dialog";
            return;
        }
        action(*dialog);
    });
}

} // namespace

TEST(QtDialogs, PictureDialogPreviewsAndReturnsALinkAsItself)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A real picture file is needed, because the preview check below asks for a pixmap that was
    // actually loaded.
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(dir.filePath(u"firma.bmp"_qs)));
    const QString link = dir.filePath(u"verweis.bmp"_qs);
    ASSERT_TRUE(QFile::link(dir.filePath(u"firma.bmp"_qs), link));

    QtDialogs dialogs(nullptr);
    const QList<FileFilter> filters = {{u"All (*.bmp;*.gif)"_qs, u"*.bmp;*.gif"_qs},
                                       {u"Bitmaps (*.bmp)"_qs, u"*.bmp"_qs}};
    bool previewed = false;
    QStringList shownFilters;
    // Capturing by reference works because openFile does not return before the dialog is closed,
    // so the locals are still alive when the lambda runs.
    onFileDialog([&](QFileDialog &d) {
        shownFilters = d.nameFilters();
        // Shown under the name alone, the first one chosen.
        EXPECT_EQ(d.selectedNameFilter(), u"All (*.bmp;*.gif)"_qs);
        EXPECT_TRUE(d.testOption(QFileDialog::HideNameFilterDetails));
        d.selectFile(link);
        // The signal is emitted by hand so that the preview does not depend on the file view
        // having reacted to selectFile yet.
        emit d.currentChanged(link);
        if (auto *preview = d.findChild<QLabel *>(u"preview"_qs))
            previewed = !preview->pixmap().isNull();
        // accept is protected in QFileDialog but public in QDialog, hence the cast; the call is
        // virtual and still runs the file dialog's version.
        static_cast<QDialog &>(d).accept();
    });
    const auto chosen = dialogs.openFile(QString(), filters, dir.path(), true);
    ASSERT_TRUE(chosen.has_value());
    // The path must be that of the link, verweis.bmp, and not the resolved firma.bmp.
    EXPECT_EQ(*chosen, link);
    EXPECT_TRUE(previewed);
    EXPECT_EQ(shownFilters, (QStringList{u"All (*.bmp;*.gif) (*.bmp *.gif)"_qs,
                                         u"Bitmaps (*.bmp) (*.bmp)"_qs}));
}

TEST(QtDialogs, CancelledDialogsGiveNothing)
{
    QtDialogs dialogs(nullptr);
    onFileDialog([](QFileDialog &d) {
        EXPECT_EQ(d.windowTitle(), u"AGB als Textdatei (agb.txt)"_qs);
        d.reject();
    });
    EXPECT_FALSE(dialogs.openFile(u"AGB als Textdatei (agb.txt)"_qs,
                                  {{u"AGB.TXT"_qs, u"agb.txt"_qs}}, QString(), false));
    onFileDialog([](QFileDialog &d) { d.reject(); });
    EXPECT_FALSE(dialogs.pickFolder(u"Shopseiten exportieren!"_qs, u"Bitte Zielverzeichniss wählen!"_qs,
                                    QString()));
    // The input box is no QFileDialog, so onFileDialog would report a failure here; any modal
    // QDialog will do for a cancel.
    QTimer::singleShot(0, [] {
        if (auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
            d->reject();
    });
    EXPECT_FALSE(dialogs.input(u"Neues Projekt!"_qs, u"Wählen Sie einen Namen für Ihr Projekt!"_qs,
                               u"shop"_qs));
}

TEST(QtDialogs, InputBoxAndFolderPickerGiveTheAnswer)
{
    QtDialogs dialogs(nullptr);
    QTimer::singleShot(0, [] {
        auto *d = qobject_cast<QInputDialog *>(QApplication::activeModalWidget());
        // ASSERT_TRUE leaves only this lambda, not the test, but it keeps the lines below from
        // using a null pointer.
        ASSERT_TRUE(d);
        EXPECT_EQ(d->windowTitle(), u"Neues Projekt!"_qs);
        EXPECT_EQ(d->labelText(), u"Wählen Sie einen Namen für Ihr Projekt!"_qs);
        EXPECT_EQ(d->textValue(), u"shop"_qs);
        d->setTextValue(u"laden"_qs);
        d->accept();
    });
    EXPECT_EQ(dialogs.input(u"Neues Projekt!"_qs, u"Wählen Sie einen Namen für Ihr Projekt!"_qs,
                            u"shop"_qs),
              std::optional<QString>(u"laden"_qs));

    QTemporaryDir dir;
    ASSERT_TRUE(QDir().mkpath(dir.filePath(u"ziel"_qs)));
    onFileDialog([&](QFileDialog &d) {
        EXPECT_EQ(d.windowTitle(), u"Shopseiten exportieren!"_qs);
        // The prompt has no place of its own in a file dialog, so it is expected as the label of
        // the file name field.
        EXPECT_EQ(d.labelText(QFileDialog::FileName), u"Bitte Zielverzeichniss wählen!"_qs);
        d.selectFile(dir.filePath(u"ziel"_qs));
        static_cast<QDialog &>(d).accept();
    });
    EXPECT_EQ(dialogs.pickFolder(u"Shopseiten exportieren!"_qs, u"Bitte Zielverzeichniss wählen!"_qs,
                                 dir.path()),
              std::optional<QString>(dir.filePath(u"ziel"_qs)));
}
