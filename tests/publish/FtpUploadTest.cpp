// The upload of the upload folder: against Debian's pyftpdlib for what a
// real server does with the files, against the scripted server for the
// exact order of commands and for failures at every step.
#include "FakeFtpServer.h"
#include "PrintQString.h"
#include "PyFtpServer.h"
#include "ScriptedDialogs.h"
#include "TestSupport.h"
#include "publish/FtpUpload.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace venalto;
using venalto::test::FakeFtpServer;
using venalto::test::FakeFtpSession;
using venalto::test::PyFtpServer;
using venalto::test::acceptStore;
using venalto::test::errorOf;
using venalto::test::loopback;

namespace {

using Lines = QList<QByteArray>;

// Keeps the whole course of the progress value, where the base class alone can only be asked for
// the current one.
class RecordingProgress : public ValueProgress {
public:
    QList<int> positions;
    void setPosition(int p) override
    {
        // The base class has to take the value first: what gets recorded is position() read back,
        // that is the value as stored, not the argument as passed.
        ValueProgress::setPosition(p);
        positions << position();
    }
};

// A project reduced to what an upload needs: a temporary folder, which goes away with the object,
// the paths and the login settings. Server, user name and password carry blanks or a tab at their
// ends, so tests that use them unchanged reach the server only if the upload trims them.
struct Site {
    QTemporaryDir dir;
    ProjectPaths paths;
    ProjectSettings settings;
    Site()
    {
        paths.uploadFolder = dir.path() + QStringLiteral("/ftp");
        // The folder exists even when a test adds no file, so an empty upload folder and a missing
        // one stay two different cases.
        QDir().mkpath(paths.uploadFolder);
        settings.email = QStringLiteral("info@example.org");
        settings.ftpserver = QStringLiteral(" 127.0.0.1 ");
        settings.username = QStringLiteral("\t") + PyFtpServer::kUser;
        settings.passwort = PyFtpServer::kPassword + QStringLiteral("  ");
    }
    void file(const QString &name, const QByteArray &bytes)
    {
        test::writeBytes(paths.uploadFolder + u'/' + name, bytes);
    }
};

TEST(UploadFileList, FilesOnlyByNameIgnoringCase)
{
    Site site;
    // A.htm and a.htm are two files only on a file system that distinguishes case, which this test
    // therefore needs.
    for (const char *name : {"b.htm", "A.htm", "c.HTM", "B.js", ".htaccess", "a.htm"})
        site.file(QString::fromLatin1(name), "x");
    QDir().mkpath(site.paths.uploadFolder + QStringLiteral("/bilder"));
    // A link to a file counts as the file; a link to a folder, a dangling
    // link and a pipe are no site files.
    const QByteArray folder = QFile::encodeName(site.paths.uploadFolder);
    // The link targets are relative, so they resolve from the upload folder where the links lie,
    // not from the working directory of the test.
    ASSERT_EQ(::symlink("b.htm", (folder + "/link.htm").constData()), 0);
    ASSERT_EQ(::symlink("bilder", (folder + "/ordner.htm").constData()), 0);
    ASSERT_EQ(::symlink("fehlt.htm", (folder + "/tot.htm").constData()), 0);
    // Opening a pipe for reading blocks until somebody writes to it, so a listing that let this
    // one through could hang an upload.
    ASSERT_EQ(::mkfifo((folder + "/rohr.htm").constData(), 0600), 0);
    // Ignoring case, "b.htm" sorts before "B.js" because h comes before j, and "c.HTM" sorts after
    // both. A.htm and a.htm compare equal that way, and the expected list puts the capital first.
    // The dot file and the folder are left out.
    EXPECT_EQ(uploadFileList(site.paths.uploadFolder),
              (QStringList{"A.htm", "a.htm", "b.htm", "B.js", "c.HTM", "link.htm"}));
    // A missing folder yields an empty list, not an error.
    EXPECT_TRUE(uploadFileList(site.dir.path() + QStringLiteral("/fehlt")).isEmpty());
}

// --- a real server --------------------------------------------------------

class RealServer : public testing::Test {
protected:
    // FAIL() returns from SetUp, and after a fatal failure there googletest skips the test body,
    // so no test talks to a server that never came up.
    void SetUp() override
    {
        if (!server.started())
            FAIL() << "pyftpdlib did not start: " << server.error().toStdString();
    }
    PyFtpServer server;
    Site site;
    test::ScriptedDialogs dialogs;
    RecordingProgress ftpstatus;

    // Runs with the current contents of site, so a test changes files and settings first and then
    // calls this, more than once if it likes. The port comes from the running server.
    void upload() { ftpHochladen(site.settings, site.paths, ftpstatus, dialogs, loopback(server.port())); }
    // The path is relative to the server's home folder, which is read directly from disk and not
    // through FTP.
    QByteArray onServer(const QString &path) { return test::readBytes(server.home() + u'/' + path); }
};

struct FolderCase {
    const char *ftpordner;
    const char *existing;  // folder made on the server beforehand, or ""
    const char *arrivesIn; // where the files end up, "" for the home folder
};

class UploadInto : public RealServer, public testing::WithParamInterface<FolderCase> {};

TEST_P(UploadInto, FilesArriveByteIdentical)
{
    const FolderCase &c = GetParam();
    // An empty string means no folder is prepared, so the upload itself has to create the one it
    // needs.
    if (*c.existing)
        QDir().mkpath(server.home() + u'/' + QString::fromUtf8(c.existing));
    // Because 7 and 251 share no factor, i * 7 % 251 runs through all values from 0 to 250 before
    // it repeats. The data thus holds NUL, CR and LF bytes, and a transfer in text mode or one
    // that stops at a NUL would show up in the comparison.
    QByteArray binary;
    for (int i = 0; i < 300000; ++i)
        binary += char(i * 7 % 251);
    site.file(QStringLiteral("index.htm"), "<html>\r\n</html>\r\n");
    site.file(QStringLiteral("preise.xls"), binary);
    site.file(QStringLiteral("leer.txt"), "");
    // Neither this dot file nor the subfolder made next may be sent; the listing of the server
    // folder below checks the file.
    site.file(QStringLiteral(".versteckt"), "nicht senden");
    QDir().mkpath(site.paths.uploadFolder + QStringLiteral("/unterordner"));
    site.settings.ftpordner = QString::fromUtf8(c.ftpordner);

    upload();

    const QString where = QString::fromUtf8(c.arrivesIn);
    // The home folder needs an empty prefix, any other folder its name and a slash.
    const QString prefix = where.isEmpty() ? QString() : where + u'/';
    EXPECT_EQ(onServer(prefix + QStringLiteral("index.htm")), "<html>\r\n</html>\r\n");
    EXPECT_EQ(onServer(prefix + QStringLiteral("preise.xls")), binary);
    EXPECT_EQ(onServer(prefix + QStringLiteral("leer.txt")), "");
    // QDir::Hidden matters here: without it a wrongly sent ".versteckt" would be missing from the
    // listing and the test would pass.
    EXPECT_EQ(QDir(server.home() + u'/' + where).entryList(QDir::Files | QDir::Hidden),
              (QStringList{"index.htm", "leer.txt", "preise.xls"}));
    EXPECT_EQ(dialogs.shown, QStringList{"message: Upload erfolgreich"});
    // The percentage counts finished files in whole numbers: 100 / 3 = 33, 200 / 3 = 66, 300 / 3 =
    // 100. Size plays no part, so the empty leer.txt moves the bar from 33 to 66, just as far as
    // the 300000 bytes of preise.xls move it afterwards.
    EXPECT_EQ(ftpstatus.positions, (QList<int>{0, 0, 33, 66, 100}));
}

// The cases are the home folder, a folder that exists already, one that has to be created, a name
// with blanks around it and a nested path. For "a/b" the parent "a" is made beforehand, since
// creating a folder on the server adds only the last part of the path.
INSTANTIATE_TEST_SUITE_P(Folders, UploadInto,
                         testing::Values(FolderCase{"", "", ""},
                                         FolderCase{"shop", "shop", "shop"},
                                         FolderCase{"shop", "", "shop"},
                                         FolderCase{"  neu  ", "", "neu"},
                                         FolderCase{"a/b", "a", "a/b"}));

TEST_F(RealServer, NestedFolderWithoutParentFailsWithTheServersText)
{
    site.file(QStringLiteral("index.htm"), "x");
    site.settings.ftpordner = QStringLiteral("fehlt/shop");
    // A refused MKD does not end the upload, so it is the CWD into the missing folder that does.
    // The error carries the server's text without its reply code.
    EXPECT_EQ(errorOf([&] { upload(); }), QStringLiteral("No such file or directory."));
    EXPECT_TRUE(dialogs.shown.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(server.home() + QStringLiteral("/fehlt")));
}

TEST_F(RealServer, WrongPasswordShowsTheServersText)
{
    site.file(QStringLiteral("index.htm"), "x");
    site.settings.passwort = QStringLiteral("falsch");
    // Only the password differs from the valid login, so the refusal comes before anything is
    // stored, and the caller gets an error instead of a message box.
    EXPECT_EQ(errorOf([&] { upload(); }), QStringLiteral("Authentication failed."));
    EXPECT_TRUE(dialogs.shown.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(server.home() + QStringLiteral("/index.htm")));
}

// With no file to send the upload still logs in, creates the folder and reports success. The
// progress stays at 0, because it moves only when a file is finished.
TEST_F(RealServer, EmptyUploadFolderStillLogsInAndSucceeds)
{
    site.settings.ftpordner = QStringLiteral("shop");
    upload();
    EXPECT_EQ(dialogs.shown, QStringList{"message: Upload erfolgreich"});
    EXPECT_TRUE(QFileInfo(server.home() + QStringLiteral("/shop")).isDir());
    EXPECT_EQ(ftpstatus.position(), 0);
}

TEST_F(RealServer, SecondUploadReplacesFilesAndSendsTheNewSet)
{
    // The first version is longer than the second on purpose of the check below: if the server
    // kept the tail of the old file, "zweite" would be followed by leftover text.
    site.file(QStringLiteral("index.htm"), "erste Fassung, etwas laenger");
    site.file(QStringLiteral("alt.htm"), "alt");
    upload();
    QFile::remove(site.paths.uploadFolder + QStringLiteral("/alt.htm"));
    site.file(QStringLiteral("index.htm"), "zweite");
    site.file(QStringLiteral("neu.htm"), "neu");
    upload();
    EXPECT_EQ(onServer(QStringLiteral("index.htm")), "zweite");
    EXPECT_EQ(onServer(QStringLiteral("neu.htm")), "neu");
    EXPECT_EQ(onServer(QStringLiteral("alt.htm")), "alt"); // nothing is deleted on the server
    EXPECT_EQ(dialogs.shown.size(), 2);
}

// --- the scripted server --------------------------------------------------

TEST(UploadSequence, CommandsInOrderWithTheTrimmedSettings)
{
    // Each file contains its own name, so the received data also proves that the contents went out
    // in the same order as the STOR commands.
    Site site;
    for (const char *name : {"b.htm", "A.htm", "c.HTM"})
        site.file(QString::fromLatin1(name), name);
    site.settings.ftpordner = QStringLiteral(" shop ");
    site.settings.username = QStringLiteral("  kunde\t");
    site.settings.passwort = QStringLiteral(" geheim ");
    FakeFtpServer server([](FakeFtpSession &s) {
        s.login();
        // The refusal stands for a folder that is already there; the script then insists that CWD
        // follows all the same.
        s.expect("MKD shop", "550 Exists");
        s.expect("CWD shop", "250 Ok");
        for (const char *name : {"A.htm", "b.htm", "c.HTM"})
            acceptStore(s, name);
        s.expect("QUIT", "221 Tschuess");
    });
    test::ScriptedDialogs dialogs;
    RecordingProgress ftpstatus;
    ftpHochladen(site.settings, site.paths, ftpstatus, dialogs, loopback(server.port()));
    // Joined before the recorded commands are read, so the conversation is complete up to QUIT.
    server.join();
    EXPECT_EQ(server.commands(),
              (Lines{"USER kunde", "PASS geheim", "TYPE I", "MKD shop", "CWD shop", "PASV",
                     "STOR A.htm", "PASV", "STOR b.htm", "PASV", "STOR c.HTM", "QUIT"}));
    EXPECT_EQ(server.received(), (Lines{"A.htm", "b.htm", "c.HTM"}));
    EXPECT_EQ(dialogs.shown, QStringList{"message: Upload erfolgreich"});
}

// One refused step and what must come of it. A null message means that the upload is expected to
// succeed despite the refusal.
struct FailureCase {
    const char *name;
    int refuseAt; // index into the conversation below
    const char *reply;
    const char *message;
    int progress; // ftpstatus afterwards
};

// greeting, USER, PASS, TYPE I, MKD, CWD, then per file PASV, STOR, completion, then QUIT
class UploadFailure : public testing::TestWithParam<FailureCase> {};

TEST_P(UploadFailure, EndsTheUploadAndClosesWithoutMoreCommands)
{
    const FailureCase &c = GetParam();
    Site site;
    site.file(QStringLiteral("a.htm"), "a");
    site.file(QStringLiteral("b.htm"), "b");
    // A folder of blanks still counts as a folder: it is trimmed only for sending, so MKD and CWD
    // go out with an empty name. With ftpordner left unset, as in the test of the missing local
    // file below, PASV follows directly on the login.
    site.settings.ftpordner = QStringLiteral("  ");
    site.settings.username = QStringLiteral("kunde");
    site.settings.passwort = QStringLiteral("geheim");
    FakeFtpServer server([&c](FakeFtpSession &s) {
        int step = 0;
        // Answers with the case's reply at its step; false once refused.
        auto answer = [&](const QByteArray &command, const QByteArray &ok) {
            // The step is counted on every call, refused or not, so the calls have to follow the
            // order of the conversation exactly or refuseAt would hit the wrong reply.
            const bool refuse = step++ == c.refuseAt;
            // A null command, written as {} in the calls, marks replies the server gives unasked:
            // the greeting and the completion after the data.
            if (command.isNull())
                s.say(refuse ? QByteArray(c.reply) : ok);
            else
                s.expect(command, refuse ? QByteArray(c.reply) : ok);
            return !refuse;
        };
        // The chain stops at the first refusal, so no later step is awaited; from there on the
        // client must close the connection without another command.
        if (!answer({}, "220 Hallo") || !answer("USER kunde", "331 Passwort") ||
            !answer("PASS geheim", "230 Ok") || !answer("TYPE I", "200 Ok"))
            return s.expectClosed();
        answer("MKD ", "257 Ok"); // refused or not, the upload goes on
        if (!answer("CWD ", "250 Ok"))
            return s.expectClosed();
        for (const char *name : {"a.htm", "b.htm"}) {
            const QByteArray pasv = s.passiveReply();
            if (!answer("PASV", pasv))
                return s.expectClosed();
            if (!answer("STOR " + QByteArray(name), "150 Ok"))
                return s.expectClosed();
            // The data has to be taken in before the completion is sent; a completion ahead of the
            // data counts as a failure, which has its own case below.
            s.receiveData();
            if (!answer({}, "226 Ok"))
                return s.expectClosed();
        }
        answer("QUIT", "221 Tschuess");
    });
    test::ScriptedDialogs dialogs;
    RecordingProgress ftpstatus;
    // errorOf gives the text of the error, or "(no error)" when the upload returns normally.
    const QString message = errorOf(
        [&] { ftpHochladen(site.settings, site.paths, ftpstatus, dialogs, loopback(server.port())); });
    server.join();
    if (c.message) {
        EXPECT_EQ(message, QString::fromUtf8(c.message));
        EXPECT_TRUE(dialogs.shown.isEmpty());
    } else {
        EXPECT_EQ(message, QStringLiteral("(no error)"));
        EXPECT_EQ(dialogs.shown, QStringList{"message: Upload erfolgreich"});
    }
    // With two files the position is 0 until a.htm is confirmed, 50 after it and 100 after b.htm.
    EXPECT_EQ(ftpstatus.position(), c.progress);
    // After a refusal the client says nothing more: the last command seen is
    // the refused one (the greeting has none).
    const Lines commands = server.commands();
    // The index is the same step number as refuseAt. Steps 8 and 11 are completions without a
    // command of their own, so the last command seen there is still STOR. A step added to the
    // script needs an entry here too.
    const char *conversation[] = {nullptr, "USER", "PASS", "TYPE", "MKD", "CWD", "PASV", "STOR",
                                  "STOR", "PASV", "STOR", "STOR", "QUIT"};
    // Step 0 is excluded because its entry is a null pointer, and a case without a message because
    // there the conversation runs on to QUIT.
    if (c.message && c.refuseAt > 0) {
        ASSERT_FALSE(commands.isEmpty());
        EXPECT_TRUE(commands.last().startsWith(conversation[c.refuseAt]))
            << commands.join(", ").toStdString();
    }
    if (c.message && c.refuseAt == 0) {
        EXPECT_TRUE(commands.isEmpty());
    }
}

// A reply normally loses its code in the message; one without a code, as in TypeWithoutNumber, is
// shown whole. A friendly code is not enough either: 200 to PASV and 226 straight after STOR both
// end the upload. SecondFile is step 10, the STOR of b.htm, so a.htm is done and the bar stands at
// 50. A refused QUIT is an error too, although both files have arrived and the bar is at 100.
INSTANTIATE_TEST_SUITE_P(
    Steps, UploadFailure,
    testing::Values(
        FailureCase{"Greeting", 0, "421 Zu viele Verbindungen", "Zu viele Verbindungen", 0},
        FailureCase{"User", 1, "530 Unbekannt", "Unbekannt", 0},
        FailureCase{"Pass", 2, "530 Login incorrect.", "Login incorrect.", 0},
        FailureCase{"TypeWithoutNumber", 3, "Typ geht nicht", "Typ geht nicht", 0},
        FailureCase{"MkdIgnored", 4, "550 Gibt es schon", nullptr, 100},
        FailureCase{"Cwd", 5, "550 Kein Verzeichnis", "Kein Verzeichnis", 0},
        FailureCase{"PasvOtherCode", 6, "200 Passiv? Nein.", "Passiv? Nein.", 0},
        FailureCase{"Stor", 7, "553 Could not create file.", "Could not create file.", 0},
        // Nothing arrived: the server claims the file before it was sent.
        FailureCase{"StorCompleteBeforeTheData", 7, "226 Transfer complete.",
                    "Der FTP Server hat die Übertragung von \"a.htm\" für beendet erklärt, bevor "
                    "alle Daten gesendet waren (\"226 Transfer complete.\"). Die Datei ist auf dem "
                    "Server nicht vollständig.",
                    0},
        FailureCase{"Completion", 8, "451 Platte voll", "Platte voll", 0},
        FailureCase{"SecondFile", 10, "552 Quota", "Quota", 50},
        FailureCase{"Quit", 12, "500 Was?", "Was?", 100}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(UploadSequence, LocalFileThatCannotBeOpenedShowsTheFileSystemError)
{
    Site site;
    site.file(QStringLiteral("a.htm"), "a");
    site.file(QStringLiteral("b.htm"), "b");
    site.settings.username = QStringLiteral("kunde");
    site.settings.passwort = QStringLiteral("geheim");
    const QString gone = site.paths.uploadFolder + QStringLiteral("/b.htm");
    // The path is captured by value, so the script owns its copy and does not depend on the local
    // variable.
    FakeFtpServer server([gone](FakeFtpSession &s) {
        s.login();
        s.expect("PASV", s.passiveReply());
        s.expect("STOR a.htm", "150 Ok to send data.");
        s.receiveData();
        // Listed at the start, missing when its turn comes: gone before the
        // client hears that a.htm arrived and moves on to it.
        QFile::remove(gone);
        s.say("226 Transfer complete.");
        s.expectClosed();
    });
    test::ScriptedDialogs dialogs;
    RecordingProgress ftpstatus;
    const QString message = errorOf(
        [&] { ftpHochladen(site.settings, site.paths, ftpstatus, dialogs, loopback(server.port())); });
    server.join();
    // Only the start is compared, because the reason after the colon is the file system's own
    // text.
    EXPECT_TRUE(message.startsWith(
        QStringLiteral("Die Datei \"%1\" kann nicht geöffnet werden: ").arg(gone)))
        << message.toStdString();
    EXPECT_EQ(ftpstatus.position(), 50);
    // The last command is still the STOR of a.htm: the local file is opened before PASV is sent
    // for it, so a missing file costs the server no further command, and no QUIT follows.
    EXPECT_EQ(server.commands().last(), "STOR a.htm");
}

} // namespace
