// Save and load against the desktop's keyring: under with-keyring.sh a
// private one, and once without any session bus, where the save must fail
// with the keyring's message.
#include "platform/Error.h"
#include "platform/keychain/KeychainCredentialStore.h"
#include "platform/xls/XlsWriter.h"
#include "project/ProjectCommands.h"

#include "FakeProjectWindow.h"
#include "SettingsDump.h"
#include "TestSupport.h"

#include <QDirIterator>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace venalto;
using namespace venalto::projectText;
using venalto::test::FakeProjectWindow;
using venalto::test::fullSettings;
using venalto::test::readBytes;
using venalto::test::writeBytes;

namespace {

const QString kPassword = u"Fahrrad-Geheimnis-4711"_qs;

// Sets up a template folder that a new project can be made from, and holds the real keyring store,
// which the windows of a test share. The same fixture serves both environments, with and without a
// session bus.
class ProjectKeyring : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        startup = ProjectPaths::fromInstallFolder(dir.path());
        for (const char *f : {"artikel.dbf", "artikel.dbt", "artikel.mdx", "logo.gif"})
            writeBytes(startup.templateFolder + QLatin1String(f), "Vorlage");
        // Opening and closing the writer leaves a workbook without content.
        XlsWriter w;
        w.open(startup.templateFolder + u"qwertzu.dat"_qs);
        w.close();
    }

    // A new project with every setting and the password, saved or not.
    void newProject(FakeProjectWindow &w)
    {
        // The project name has to be queued before the click, because the command asks for it
        // while it runs. The messages of the creation are cleared at the end, so a test sees only
        // what the save shows.
        w.scripted.inputAnswers.push_back(u"shop"_qs);
        neuClick(w);
        ProjectSettings s = fullSettings();
        s.username = u"kunde"_qs;
        s.passwort = kPassword;
        w.setSettings(s);
        w.scripted.shown.clear();
    }

    QTemporaryDir dir;
    ProjectPaths startup;
    KeychainCredentialStore keyring;
};

TEST_F(ProjectKeyring, SaveKeepsThePasswordInTheKeyringOnly)
{
    FakeProjectWindow w(startup, &keyring);
    newProject(w);
    speichernClick(w);
    EXPECT_EQ(w.scripted.shown, QStringList{u"message: "_qs + kSaved});

    QByteArray out;
    // secret-tool reads the keyring independently of the store class under test. The entry must
    // carry the path of the project file as well as the password, which ties it to this one
    // project.
    ASSERT_EQ(test::run(u"secret-tool"_qs, {u"search"_qs, u"--all"_qs, u"server"_qs, u"Venalto"_qs}, &out), 0);
    EXPECT_TRUE(out.contains(kPassword.toUtf8())) << out.toStdString();
    EXPECT_TRUE(out.contains((startup.baseFolder + u"shop.ifs"_qs).toUtf8())) << out.toStdString();

    // Goes through every file below the install folder, hidden ones included. The password is
    // plain ASCII, so its bytes are the same in Latin-1, Windows-1252 and UTF-8 and one search
    // covers all three.
    QDirIterator it(dir.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        EXPECT_FALSE(readBytes(path).contains(kPassword.toLatin1())) << path.toStdString();
    }

    // A second window knows nothing of the first one's settings. As no file holds the password, it
    // can only come back through the keyring.
    FakeProjectWindow again(startup, &keyring);
    again.scripted.fileAnswers.push_back(startup.baseFolder + u"shop.ifs"_qs);
    ladenClick(again);
    EXPECT_EQ(again.settings().passwort, kPassword);
    EXPECT_EQ(again.settings().username, u"kunde"_qs);
}

using NoKeyring = ProjectKeyring;

// The alias gives this test a suite name of its own, so the run without a session bus can select
// it by name.
TEST_F(NoKeyring, SaveFailsWithTheKeyringsMessage)
{
    FakeProjectWindow w(startup, &keyring);
    newProject(w);
    try {
        speichernClick(w);
        FAIL() << "saved without a keyring";
    } catch (const Error &e) {
        // The fake window lets the error through to the caller, so it is caught here and not
        // looked for among the shown messages. The text must not repeat the password.
        EXPECT_TRUE(e.message().startsWith(u"Schlüsselbund: "_qs)) << e.message().toStdString();
        EXPECT_FALSE(e.message().contains(kPassword));
    }
    EXPECT_TRUE(w.scripted.shown.isEmpty());
    // The save stops at the keyring and leaves what it had written by then. The file ends after
    // Server, which a complete save follows with Ftpordner, and the data folder has no
    // versandi.txt yet. Moving the keyring step within the save changes both expectations.
    EXPECT_TRUE(QString::fromLatin1(readBytes(w.paths().projectFile)).endsWith(u"[FTP]\r\nServer=ftp.mueller-soehne.de\r\n"_qs));
    EXPECT_FALSE(QFile::exists(w.paths().dataFolder + u"versandi.txt"_qs));
}

} // namespace
