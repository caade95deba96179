// The window's real seam implementations: launcher addresses, message boxes,
// file-dialog filters, progress bars and radio groups.
#include "app/BarProgress.h"
#include "app/QtDialogs.h"
#include "app/QtLauncher.h"
#include "app/RadioGroup.h"

#include <QApplication>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <gtest/gtest.h>

using namespace venalto;

TEST(QtLauncher, PathsBecomeFileUrlsAndAddressesStay)
{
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
        EXPECT_EQ(url.toString(QUrl::FullyEncoded), QString::fromUtf16(c.url))
            << QString::fromUtf16(c.in).toStdString();
    }
    EXPECT_EQ(QtLauncher::urlFor(u"/home/ute/Mein Shop #1/x.htm"_qs).toLocalFile(),
              u"/home/ute/Mein Shop #1/x.htm"_qs);
}

TEST(QtDialogs, NameFiltersKeepTheShownNameAndSplitPatterns)
{
    EXPECT_EQ(QtDialogs::qtNameFilter({u"AGB.TXT"_qs, u"agb.txt"_qs}), u"AGB.TXT (agb.txt)"_qs);
    EXPECT_EQ(QtDialogs::qtNameFilter({u"All (*.jpg;*.gif)"_qs, u"*.jpg;*.gif;"_qs}),
              u"All (*.jpg;*.gif) (*.jpg *.gif)"_qs);
}

namespace {

// Answers the next modal message box with the given button and records it.
struct BoxAnswer {
    QString caption, text;
    QStringList buttons;
    QMessageBox::Icon icon = QMessageBox::NoIcon;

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
            icon = box->icon();
            for (QAbstractButton *b : box->buttons())
                buttons << b->text();
            buttons.sort();
            box->button(which)->click();
        });
    }
};

} // namespace

TEST(QtDialogs, BoxesCarryTitleTextAndGermanButtons)
{
    QtDialogs dialogs(nullptr);
    {
        BoxAnswer a;
        a.answer(QMessageBox::Ok);
        dialogs.message(u"Ihr Projekt wurde gespeichert !"_qs);
        EXPECT_EQ(a.caption, u"Venalto"_qs);
        EXPECT_EQ(a.text, u"Ihr Projekt wurde gespeichert !"_qs);
        EXPECT_EQ(a.buttons, QStringList{u"OK"_qs});
        EXPECT_EQ(a.icon, QMessageBox::NoIcon);
    }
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
    p.setPosition(150);
    EXPECT_EQ(bar.value(), 100);
    p.setPosition(-3);
    EXPECT_EQ(p.position(), 0);
    p.setPosition(95);
    p.setStep(10);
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
    g.setItemIndex(-1);
    EXPECT_EQ(g.itemIndex(), -1);
    g.setItemIndex(1);
    EXPECT_EQ(g.itemIndex(), 1);
    g.item(0)->click();
    EXPECT_FALSE(g.item(1)->isChecked());
}
