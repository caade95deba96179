// The connection part of "FTP Daten": protocol, port, the trusted server,
// the note on plain FTP, the sync options; the window's trust box and list.
#include "app/QtDialogs.h"
#include "app/Thaupt.h"

#include "ScriptedDialogs.h"
#include "TestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QValidator>
#include <gtest/gtest.h>
#include <tuple>

using namespace venalto;

namespace {

// A missing child is recorded as a failure with its name, but ADD_FAILURE does not end the test
// and the caller gets null; a test that must stop there adds its own ASSERT_TRUE.
template <typename T> T *child(QObject &w, const QString &name)
{
    T *c = w.findChild<T *>(name);
    if (!c)
        ADD_FAILURE() << "no child " << name.toStdString();
    return c;
}

TEST(FtpTab, ProtocolPortAndTrustedServerComeAndGoWithTheSettings)
{
    Thaupt w;
    auto *protokoll = child<QComboBox>(w, u"protokoll"_qs);
    ASSERT_TRUE(protokoll);
    QStringList items;
    for (int i = 0; i < protokoll->count(); ++i)
        items << protokoll->itemText(i);
    // The order matters: the settings store the index of the entry, so 0 is plain FTP, 1 is FTPS
    // and 2 is SFTP. Moving an entry would change what a stored number means.
    EXPECT_EQ(items, (QStringList{u"FTP"_qs, u"FTP mit TLS (FTPS, explizit)"_qs, u"SFTP (SSH)"_qs}));
    EXPECT_EQ(child<QLabel>(w, u"protokollLabel"_qs)->text(), u"Protokoll:"_qs);
    EXPECT_EQ(child<QLabel>(w, u"portLabel"_qs)->text(), u"Port:"_qs);
    EXPECT_EQ(w.settings().protokoll, 0);

    // All three values differ from the defaults, so reading them back shows they really went
    // through the window's fields.
    ProjectSettings s;
    s.protokoll = 2;
    s.port = u"2222"_qs;
    s.fingerabdruck = u"SHA256:abc"_qs;
    w.setSettings(s);
    const ProjectSettings back = w.settings();
    EXPECT_EQ(back.protokoll, 2);
    EXPECT_EQ(back.port, u"2222"_qs);
    EXPECT_EQ(back.fingerabdruck, u"SHA256:abc"_qs);
    auto *port = child<QLineEdit>(w, u"port"_qs);
    // The placeholder names the usual port of the chosen protocol and is independent of the typed
    // 2222: 22 for SFTP here, 21 once the unknown value 9 has fallen back to plain FTP.
    EXPECT_EQ(port->placeholderText(), u"22"_qs);
    s.protokoll = 9; // unknown: plain FTP as the project file reads it
    w.setSettings(s);
    EXPECT_EQ(w.settings().protokoll, 0);
    EXPECT_EQ(port->placeholderText(), u"21"_qs);

    // Only port numbers can be typed.
    int pos = 0;
    // 0 and 65536 lie just outside the range on either side. The check is "not Acceptable" because
    // a validator may also answer Intermediate for text that could still become valid.
    for (const char *bad : {"0", "65536", "21a", "-1"}) {
        // validate takes its text by non-const reference, so each case needs a QString variable of
        // its own.
        QString text = QString::fromLatin1(bad);
        EXPECT_NE(port->validator()->validate(text, pos), QValidator::Acceptable) << bad;
    }
    QString good = u"990"_qs;
    EXPECT_EQ(port->validator()->validate(good, pos), QValidator::Acceptable);

    // The trusted server is shown, not typed, and can be forgotten.
    auto *fp = child<QLineEdit>(w, u"fingerabdruck"_qs);
    EXPECT_TRUE(fp->isReadOnly());
    // The field is read-only, so the fingerprint gets in through this setter and has to show up in
    // the settings; the reset button then empties it.
    w.setTrustedFingerprint(u"SHA256:neu"_qs);
    EXPECT_EQ(w.settings().fingerabdruck, u"SHA256:neu"_qs);
    child<QPushButton>(w, u"fingerabdruckZuruecksetzen"_qs)->click();
    EXPECT_EQ(w.settings().fingerabdruck, QString());
}

TEST(FtpTab, PlainFtpSaysOnceThatThePasswordTravelsUnencrypted)
{
    Thaupt w;
    // The scripted dialogs must be in place before the protocol is changed, so that a message
    // lands in the list "shown" instead of opening a box that waits for a click.
    test::ScriptedDialogs dialogs;
    w.setDialogs(&dialogs);
    w.show();
    auto *protokoll = child<QComboBox>(w, u"protokoll"_qs);
    auto *note = child<QLabel>(w, u"ftpUnverschluesselt"_qs);
    w.findChild<QWidget *>(u"ftpdaten"_qs)->show();
    EXPECT_TRUE(note->text().contains(u"unverschlüsselt"_qs));
    // isHidden asks about the label's own hide and show state, so the answer does not depend on
    // whether its parents are on screen.
    EXPECT_FALSE(note->isHidden());

    ProjectSettings s;
    s.protokoll = 1;
    w.setSettings(s);
    EXPECT_TRUE(note->isHidden());
    // A project loaded with plain FTP shows the note but asks nothing.
    s.protokoll = 0;
    w.setSettings(s);
    EXPECT_FALSE(note->isHidden());
    EXPECT_TRUE(dialogs.shown.isEmpty());

    // The trader picking plain FTP is told once.
    for (int round = 0; round < 2; ++round) {
        // setCurrentIndex alone does not emit activated, which Qt keeps for a choice by the user,
        // so the test emits it by hand. Plain FTP is picked in both rounds, yet only one message
        // may result.
        protokoll->setCurrentIndex(2);
        emit protokoll->activated(2);
        protokoll->setCurrentIndex(0);
        emit protokoll->activated(0);
    }
    ASSERT_EQ(dialogs.shown.size(), 1) << dialogs.shown.join(u'\n').toStdString();
    // The recorded entry holds the kind of dialog, the title and the text; comparing with the
    // label keeps message and note in the same words.
    EXPECT_EQ(dialogs.shown[0], u"information: Venalto: "_qs + note->text());
}

TEST(FtpTab, SyncOptionsComeAndGoWithTheSettings)
{
    Thaupt w;
    auto *abgleich = child<QCheckBox>(w, u"abgleich"_qs);
    auto *verbindungen = child<QSpinBox>(w, u"verbindungen"_qs);
    ASSERT_TRUE(abgleich && verbindungen);
    EXPECT_EQ(abgleich->text(), u"Nur Änderungen hochladen (und entfernte Seiten löschen)"_qs);
    EXPECT_EQ(verbindungen->minimum(), 1);
    EXPECT_EQ(verbindungen->maximum(), 4);
    EXPECT_FALSE(w.settings().abgleich);
    EXPECT_EQ(w.settings().verbindungen, 1);
    // Each tuple is the check box state, the number put in and the number expected back. The spin
    // box limits it to 1 to 4: 3 stays 3, 9 becomes 4 and 0 becomes 1.
    for (const auto &[on, n, shown] : {std::tuple{true, 3, 3}, std::tuple{false, 9, 4}, std::tuple{true, 0, 1}}) {
        ProjectSettings s;
        s.abgleich = on;
        s.verbindungen = n;
        w.setSettings(s);
        EXPECT_EQ(abgleich->isChecked(), on);
        EXPECT_EQ(w.settings().abgleich, on);
        EXPECT_EQ(w.settings().verbindungen, shown) << n;
    }
}

// The list of a dry run: the summary above, every line below, "OK" closes.
TEST(ListWindow, ShowsTheSummaryAndEveryLine)
{
    QWidget parent;
    QtDialogs dialogs(&parent);
    QString title, summary, lines;
    // showList blocks until its window closes, so the inspection is queued beforehand and runs
    // inside the window's own event loop. ASSERT_TRUE in the lambda leaves only the lambda, not
    // the test.
    QTimer::singleShot(0, [&] {
        QWidget *box = QApplication::activeModalWidget();
        ASSERT_TRUE(box);
        title = box->windowTitle();
        summary = box->findChild<QLabel *>(u"listeText"_qs)->text();
        lines = box->findChild<QPlainTextEdit *>(u"listeZeilen"_qs)->toPlainText();
        // The texts are copied out before this click, because it ends the modal loop and the
        // window need not exist after showList returns.
        box->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
    });
    dialogs.showList(u"Probelauf"_qs, u"Zu senden: 2 Dateien"_qs,
                     {u"senden:   a.htm (1 Byte)"_qs, u"löschen:  b.htm"_qs});
    EXPECT_EQ(title, u"Probelauf"_qs);
    EXPECT_EQ(summary, u"Zu senden: 2 Dateien"_qs);
    EXPECT_EQ(lines, u"senden:   a.htm (1 Byte)\nlöschen:  b.htm"_qs);
}

// The real box: "Diesem Server vertrauen" trusts, "Abbrechen" and Escape do not.
TEST(TrustBox, OnlyTheTrustButtonTrusts)
{
    QWidget parent;
    QtDialogs dialogs(&parent);
    const struct {
        const char *button; // nullptr: Escape
        bool trusted;
    } cases[] = {{"vertrauen", true}, {"abbrechen", false}, {nullptr, false}};
    for (const auto &c : cases) {
        QString seenText, seenTrust;
        // Each round queues its own timer, since a single shot serves just one box. Capturing by
        // reference is fine here: trustServer returns only after the box is closed, within the
        // same round.
        QTimer::singleShot(0, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            ASSERT_TRUE(box);
            seenText = box->text();
            seenTrust = box->findChild<QPushButton *>(u"vertrauen"_qs)->text();
            // "Abbrechen" is the default button, so pressing Enter without reading does not trust
            // the server.
            EXPECT_EQ(box->defaultButton(), box->findChild<QPushButton *>(u"abbrechen"_qs));
            // A null name stands for Escape, which a QDialog handles by calling reject, so the
            // test calls that directly.
            if (c.button)
                box->findChild<QPushButton *>(QLatin1String(c.button))->click();
            else
                box->reject();
        });
        EXPECT_EQ(dialogs.trustServer(u"Fingerabdruck: SHA256:abc"_qs), c.trusted);
        EXPECT_EQ(seenText, u"Fingerabdruck: SHA256:abc"_qs);
        EXPECT_EQ(seenTrust, u"Diesem Server vertrauen"_qs);
    }
}

} // namespace
