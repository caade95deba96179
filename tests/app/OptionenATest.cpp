// The commands of the tab "Optionen A": logo and own terms, each with the
// file dialog answered through the seam and a real copy into the data folder.
#include "app/Thaupt.h"

#include "ScriptedDialogs.h"
#include "TestSupport.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace venalto;

namespace {

// Runs the logo and own-terms commands of a real main window over a temporary installation, then
// compares captions, settings and the files of the data folder with fixed values. SetUp sets the
// paths before it makes the folders, hands the window the scripted dialogs and opens the project.
// A test then queues a file answer and clicks the button whose command takes it. Source files lie
// outside the data folder, so a file found there must have been copied.
class OptionenA : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        w.paths() = ProjectPaths::fromInstallFolder(tmp.path());
        w.paths().setProject(u"shop"_qs);
        ASSERT_TRUE(QDir().mkpath(w.paths().dataFolder));
        ASSERT_TRUE(QDir().mkpath(tmp.filePath(u"Bilder"_qs)));
        w.setDialogs(&dialogs);
        w.showProjectOpen();
    }

    // Returns the full path, the form in which a file answer is queued. A second call with the
    // same name overwrites the bytes, so a path already held then leads to the new content.
    QString source(const QString &name, const QByteArray &bytes = "GIF89a")
    {
        const QString path = tmp.filePath(u"Bilder/"_qs + name);
        test::writeBytes(path, bytes);
        return path;
    }
    // Joined without a separator: dataFolder has to end in a slash.
    QString inData(const QString &name) const { return w.paths().dataFolder + name; }
    void click(const char16_t *button)
    {
        w.findChild<QPushButton *>(QString::fromUtf16(button))->click();
    }
    QString logo() const { return w.findChild<QLabel *>(u"logo"_qs)->text(); }
    // Reads both boxes and records a failure when they agree, so a test that asks for the state
    // also checks that exactly one of them is ticked.
    bool done() const
    {
        const bool on = w.findChild<QCheckBox *>(u"erledigt"_qs)->isChecked();
        EXPECT_NE(on, w.findChild<QCheckBox *>(u"nichterledigt"_qs)->isChecked());
        return on;
    }

    // Declared before the window and so destroyed after it: the folder is there for as long as the
    // window may use it.
    QTemporaryDir tmp;
    Thaupt w;
    test::ScriptedDialogs dialogs;
};

} // namespace

TEST_F(OptionenA, LogoChosenIsCopiedAndShown)
{
    const QString path = source(u"firma.gif"_qs, "GIF89a-firma");
    // The answer has to be queued before the click, because click() runs the command to its end
    // before it returns.
    dialogs.fileAnswers.push_back(path);
    click(u"Button2");
    EXPECT_EQ(logo(), u"firma.gif"_qs);
    EXPECT_EQ(test::readBytes(inData(u"firma.gif"_qs)), QByteArray("GIF89a-firma"));
    EXPECT_EQ(w.settings().logo, u"firma.gif"_qs);
    EXPECT_TRUE(dialogs.shown.isEmpty());

    // The picture dialog with its filters, "All" first.
    ASSERT_EQ(dialogs.fileFilters.size(), 1);
    const QList<FileFilter> &f = dialogs.fileFilters[0];
    // ASSERT, not EXPECT: with fewer than ten entries the accesses up to f[9] would run past the
    // end of the list.
    ASSERT_EQ(f.size(), 10);
    EXPECT_EQ(f[0].name, u"All (*.jpg;*.jpeg;*.gif;*.bmp;*.ico;*.emf;*.wmf)"_qs);
    // The patterns name *.gif twice while the caption names it once; the two strings are compared
    // separately.
    EXPECT_EQ(f[0].patterns, u"*.jpg;*.jpeg;*.gif;*.bmp;*.ico;*.emf;*.wmf;*.gif"_qs);
    EXPECT_EQ(f[3].name, u"Graphics Interchange Format (*.gif)"_qs);
    EXPECT_EQ(f[7].name, u"Metafiles (*.wmf)"_qs);
    EXPECT_EQ(f[7].patterns, u"*.wmf"_qs);
    EXPECT_EQ(f[8].name, u"PNG (*.png)"_qs);
    EXPECT_EQ(f[8].patterns, u"*.png"_qs);
    EXPECT_EQ(f[9].name, u"WebP (*.webp)"_qs);
    EXPECT_EQ(f[9].patterns, u"*.webp"_qs);

    // A second logo replaces a file of the same name without a question.
    source(u"firma.gif"_qs, "GIF89a-neu");
    // The path is the same as before and only the bytes differ, so a copy skipped because the name
    // already exists would still read "GIF89a-firma".
    dialogs.fileAnswers.push_back(path);
    click(u"Button2");
    EXPECT_EQ(test::readBytes(inData(u"firma.gif"_qs)), QByteArray("GIF89a-neu"));
}

TEST_F(OptionenA, LogoCancelledChangesNothing)
{
    // setSettings takes a whole record, so the test starts from the current one and changes the
    // logo alone.
    ProjectSettings s = w.settings();
    s.logo = u"alt.gif"_qs;
    w.setSettings(s);
    // A nullopt answer stands for the dialog being cancelled.
    dialogs.fileAnswers.push_back(std::nullopt);
    click(u"Button2");
    EXPECT_EQ(logo(), u"alt.gif"_qs);
    // SetUp makes the data folder but puts nothing in it, so anything found here would come from
    // the cancelled command.
    EXPECT_TRUE(QDir(w.paths().dataFolder).isEmpty());
}

TEST_F(OptionenA, FailedCopyKeepsCaptionAndIndicator)
{
    // A missing source, and a destination that cannot be replaced.
    ASSERT_TRUE(QDir().mkpath(inData(u"gesperrt.gif"_qs)));
    ASSERT_TRUE(QDir().mkpath(inData(u"agb.txt"_qs)));
    // The first path was never written, so reading fails; the second exists, but a folder of its
    // name stands in the data folder, so writing fails.
    const QString cases[] = {tmp.filePath(u"Bilder/fehlt.gif"_qs), source(u"gesperrt.gif"_qs)};
    for (const QString &path : cases) {
        SCOPED_TRACE(path.toStdString());
        ProjectSettings s = w.settings();
        s.logo = u"alt.gif"_qs;
        w.setSettings(s);
        // Emptied for each path; otherwise the count below would include the message of the case
        // before.
        dialogs.shown.clear();
        dialogs.fileAnswers.push_back(path);
        click(u"Button2");
        EXPECT_EQ(logo(), u"alt.gif"_qs);
        ASSERT_EQ(dialogs.shown.size(), 1);
        EXPECT_TRUE(dialogs.shown[0].startsWith(u"message: "_qs));
    }
    dialogs.shown.clear();
    const QString agbSource = tmp.filePath(u"agb.txt"_qs);
    test::writeBytes(agbSource, "AGB");
    dialogs.fileAnswers.push_back(agbSource);
    click(u"Button4");
    // The folder "agb.txt" made above blocks this copy, and its mere existence must not tick the
    // indicator either.
    EXPECT_FALSE(done());
    EXPECT_EQ(dialogs.shown.size(), 1);
}

TEST_F(OptionenA, KeinLogoEmptiesTheCaptionOnly)
{
    dialogs.fileAnswers.push_back(source(u"firma.gif"_qs));
    click(u"Button2");
    click(u"bildweg");
    EXPECT_EQ(logo(), QString());
    EXPECT_EQ(w.settings().logo, QString());
    // Taking the logo away clears caption and setting; the copy made before stays in the data
    // folder.
    EXPECT_TRUE(QFileInfo::exists(inData(u"firma.gif"_qs)));
}

TEST_F(OptionenA, TermsFileChosenIsCopiedAndMarkedDone)
{
    const QString agb = tmp.filePath(u"agb.txt"_qs);
    test::writeBytes(agb, "Unsere AGB\r\n");
    dialogs.fileAnswers.push_back(agb);
    click(u"Button4");
    EXPECT_TRUE(done());
    EXPECT_TRUE(w.settings().erledigt);
    EXPECT_EQ(test::readBytes(inData(u"agb.txt"_qs)), QByteArray("Unsere AGB\r\n"));
    // The terms choice stays as it was.
    EXPECT_EQ(w.settings().agb, TermsChoice::Mail);
    ASSERT_EQ(dialogs.fileTitles.size(), 1);
    EXPECT_EQ(dialogs.fileTitles[0], u"AGB als Textdatei (agb.txt)"_qs);
    ASSERT_EQ(dialogs.fileFilters[0].size(), 1);
    EXPECT_EQ(dialogs.fileFilters[0][0].name, u"AGB.TXT"_qs);
    EXPECT_EQ(dialogs.fileFilters[0][0].patterns, u"agb.txt"_qs);
}

TEST_F(OptionenA, TermsCancelledChangesNothing)
{
    dialogs.fileAnswers.push_back(std::nullopt);
    click(u"Button4");
    EXPECT_FALSE(done());
    EXPECT_TRUE(QDir(w.paths().dataFolder).isEmpty());
}

TEST_F(OptionenA, OwnTermsIndicatorFollowsTheDataFolder)
{
    QRadioButton *eigene = w.findChild<QRadioButton *>(u"eigeneagb"_qs);
    // Another name is copied and marked done, but only "agb.txt" counts.
    const QString meine = source(u"meine.txt"_qs, "AGB");
    dialogs.fileAnswers.push_back(meine);
    click(u"Button4");
    EXPECT_TRUE(done());
    EXPECT_TRUE(QFileInfo::exists(inData(u"meine.txt"_qs)));
    eigene->click();
    EXPECT_TRUE(eigene->isChecked());
    EXPECT_FALSE(done());

    test::writeBytes(inData(u"agb.txt"_qs), "AGB");
    // Moves the choice away first, so that the next click selects the button anew and the
    // indicator is worked out again with the file present.
    w.findChild<QRadioButton *>(u"keineagb"_qs)->click();
    EXPECT_FALSE(eigene->isChecked());
    eigene->click();
    EXPECT_TRUE(done());
    EXPECT_EQ(w.settings().agb, TermsChoice::Eigene);

    // A folder of that name is no terms text.
    QFile::remove(inData(u"agb.txt"_qs));
    ASSERT_TRUE(QDir().mkpath(inData(u"agb.txt"_qs)));
    // The button is still chosen, so the handler is called directly to make it look at the folder
    // again.
    w.eigeneagbClick();
    EXPECT_FALSE(done());
}

TEST_F(OptionenA, IndicatorIgnoresTheUser)
{
    w.show();
    for (const char16_t *name : {u"erledigt", u"nichterledigt"}) {
        QCheckBox *box = w.findChild<QCheckBox *>(QString::fromUtf16(name));
        // One box starts clear and the other ticked, so a change in either direction would be
        // noticed.
        const bool before = box->isChecked();
        QTest::mouseClick(box, Qt::LeftButton, {}, box->rect().center());
        box->click();
        QTest::keyClick(box, Qt::Key_Space);
        EXPECT_EQ(box->isChecked(), before);
    }
    EXPECT_FALSE(done());
}
