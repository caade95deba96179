// Export, preview and upload with scripted dialogs, a recording launcher and
// a stand-in for the generation run.
#include "publish/PublishCommands.h"
#include "FakeFtpServer.h"
#include "PrintQString.h"
#include "ScriptedDialogs.h"
#include "TestSupport.h"
#include "platform/Error.h"
#include "publish/Publisher.h"

#include <QDir>
#include <QHash>
#include <gtest/gtest.h>

using namespace venalto;
using venalto::test::FakeFtpServer;
using venalto::test::FakeFtpSession;
using venalto::test::errorOf;

namespace {

// Collects what would be opened, in order, and starts no program.
class RecordingLauncher : public Launcher {
public:
    QStringList opened;
    void open(const QString &pathOrUrl) override { opened << pathOrUrl; }
};

// The commands never touch the table themselves; the generation run would.
class NoTable : public ArticleTable {
public:
    void setFolder(const QString &) override {}
    QString folder() const override { return {}; }
    void open() override {}
    // Taken together the answers describe an open table without records: both ends reached, empty,
    // count 0. A loop over it would end at once.
    bool isOpen() const override { return true; }
    void checkOpens(const QString &) const override {}
    void close() override {}
    void first() override {}
    void prior() override {}
    void next() override {}
    void last() override {}
    bool atEnd() const override { return true; }
    bool atBegin() const override { return true; }
    bool isEmpty() const override { return true; }
    int recordCount() override { return 0; }
    int recordNumber() const override { return 0; }
    void goToRecordNumber(int) override {}
    State state() const override { return State::Browsing; }
    void edit() override {}
    void insert() override {}
    void append() override {}
    void post() override {}
    void cancel() override {}
    void remove() override {}
    void setIndex(const QString &) override {}
    QString index() const override { return {}; }
    bool locate(const QString &, const QString &) override { return false; }
    QString fieldText(const QString &) const override { return {}; }
    void setFieldText(const QString &, const QString &) override {}
    int fieldWidth(const QString &) const override { return 0; }
};

// Shared setup for the command tests. ctx is built from the members declared before it, so it has
// to stay behind them. Settings and paths changed by a test after construction still reach the
// commands.
struct Commands : testing::Test {
    QTemporaryDir dir;
    ProjectSettings settings;
    ProjectPaths paths;
    NoTable table;
    test::ScriptedDialogs dialogs;
    RecordingLauncher launcher;
    ValueProgress statusbar, ftpstatus;
    CopyJob copy;
    QString lastExport;
    QStringList generatedInto;
    QString generationFails; // when set, the run throws it
    PublishContext ctx{settings, paths, table, dialogs, launcher, statusbar, ftpstatus, copy,
                       [this](SiteContext &site) { generate(site); }, lastExport};

    Commands()
    {
        // The project folder ends in a slash, so names are simply appended, while the preview and
        // upload folders carry none. The tests add "/index.htm" to those two.
        paths.projectFolder = dir.path() + QStringLiteral("/laden/");
        paths.previewFolder = paths.projectFolder + QStringLiteral("temp");
        paths.uploadFolder = paths.projectFolder + QStringLiteral("ftp");
        settings.email = QStringLiteral("info@example.org");
        settings.ftpserver = QStringLiteral("127.0.0.1");
        settings.username = QStringLiteral("kunde");
        settings.passwort = QStringLiteral("geheim");
    }

    // Takes the place of the real run: it notes the target, then either throws or writes one page
    // and fills the bar. The addresses are compared, not the values, so a context that handed on
    // copies of the progress or the settings would fail.
    void generate(SiteContext &site)
    {
        EXPECT_EQ(&site.progress, &statusbar);
        EXPECT_EQ(&site.settings, &settings);
        // Noted before the possible throw, so generatedInto lists failed runs as well as
        // successful ones.
        generatedInto << site.target;
        if (!generationFails.isEmpty())
            throw Error(generationFails);
        test::writeBytes(site.pagePath(QStringLiteral("index.htm")), "<frameset>");
        site.progress.setPosition(100);
    }
};

// A preview needs no question to the user and no box: it runs into the fixed folder and opens the
// index page there.
TEST_F(Commands, PreviewGeneratesIntoThePreviewFolderAndOpensIt)
{
    vorschauClick(ctx);
    EXPECT_EQ(generatedInto, QStringList{paths.previewFolder});
    EXPECT_EQ(launcher.opened, QStringList{paths.previewFolder + QStringLiteral("/index.htm")});
    EXPECT_TRUE(dialogs.shown.isEmpty());
}

TEST_F(Commands, ExportAsksForAFolderAndReopensAtTheLastOne)
{
    const QString first = dir.path() + QStringLiteral("/neu");
    const QString second = dir.path() + QStringLiteral("/anders");
    // One answer per click. The first ends in a slash, yet it is used and remembered without it.
    // No value stands for a cancelled dialog and an empty string for a choice that is no folder on
    // disk.
    dialogs.folderAnswers = {first + QStringLiteral("/"), second, std::nullopt, QString()};
    menuexportClick(ctx);
    menuexportClick(ctx);
    menuexportClick(ctx); // cancelled
    menuexportClick(ctx); // no file-system folder
    EXPECT_EQ(dialogs.folderTitles, QStringList(4, QStringLiteral("Shopseiten exportieren!")));
    EXPECT_EQ(dialogs.folderStatusLines, QStringList(4, QStringLiteral("Bitte Zielverzeichniss wählen!")));
    // The first time at home, not where another file dialog was last.
    EXPECT_EQ(dialogs.folderStarts, (QStringList{QDir::homePath(), first, second, second}));
    EXPECT_EQ(generatedInto, (QStringList{first, second}));
    EXPECT_EQ(launcher.opened, (QStringList{first + QStringLiteral("/index.htm"),
                                            second + QStringLiteral("/index.htm")}));
    EXPECT_EQ(test::readBytes(first + QStringLiteral("/index.htm")), "<frameset>");
}

// The remembered folder is checked when the dialog is opened, not when it is stored: once it has
// been deleted, the next dialog starts at home again.
TEST_F(Commands, ExportPickerForgetsALastFolderThatIsGone)
{
    const QString gone = dir.path() + QStringLiteral("/weg");
    dialogs.folderAnswers = {gone, std::nullopt};
    menuexportClick(ctx);
    ASSERT_TRUE(QDir(gone).removeRecursively());
    menuexportClick(ctx);
    EXPECT_EQ(dialogs.folderStarts, (QStringList{QDir::homePath(), QDir::homePath()}));
}

// The run would write its pages over the templates, or the template logo
// over the trader's own: the template folder and the data folders are
// refused, also through a link; folders beside them are not.
TEST_F(Commands, ExportRefusesTheTemplateFolderAndTheDataFolders)
{
    const QString base = dir.path() + QStringLiteral("/venalto");
    // Replaces the paths of the fixture by an install folder layout, because the refusals depend
    // on the template folder and on the data folders of projects beside each other.
    paths = ProjectPaths::fromInstallFolder(base);
    paths.setProject(QStringLiteral("laden"));
    for (const QString &f : {paths.templateFolder + QStringLiteral("hilfe"), paths.dataFolder,
                             base + QStringLiteral("/alt/data"), base + QStringLiteral("/notizen/data")})
        ASSERT_TRUE(QDir().mkpath(f));
    // Of the two foreign folders named data only this one gets an ARTIKEL.DBF, and only this one
    // is refused below; notizen/data stays allowed. The current project's own data folder is
    // refused even without that file.
    test::writeBytes(base + QStringLiteral("/alt/data/ARTIKEL.DBF"), "dbf");
    const QString link = dir.path() + QStringLiteral("/vorlagen-link");
    ASSERT_TRUE(QFile::link(paths.templateFolder, link));

    const QString templates = QDir::cleanPath(paths.templateFolder);
    const QString ownData = QDir::cleanPath(paths.dataFolder);
    const QString altData = base + QStringLiteral("/alt/data");
    // folder is the user's choice, within the protected folder that the message has to name.
    // "hilfe/neu" and "bilder" do not exist yet, so the check must also work for folders that the
    // export would first create. For the link the message shows the chosen path but names the real
    // template folder.
    const struct {
        QString folder, within, kind;
    } refused[] = {
        {templates, templates, QStringLiteral("Vorlagenordner")},
        {paths.templateFolder + QStringLiteral("hilfe/neu"), templates, QStringLiteral("Vorlagenordner")},
        {link, templates, QStringLiteral("Vorlagenordner")},
        {ownData, ownData, QStringLiteral("Datenordner eines Projekts")},
        {ownData + QStringLiteral("/bilder"), ownData, QStringLiteral("Datenordner eines Projekts")},
        {altData, altData, QStringLiteral("Datenordner eines Projekts")},
    };
    // Set to a known value, so the loop can show that a refused folder does not replace the
    // remembered one.
    lastExport = dir.path() + QStringLiteral("/vorher");
    for (const auto &r : refused) {
        SCOPED_TRACE(r.folder.toStdString());
        dialogs.folderAnswers = {r.folder};
        // The three texts are given to arg() in one call, which fills the placeholders in a single
        // pass; a percent sign followed by a digit in a path would otherwise be taken for another
        // placeholder.
        EXPECT_EQ(errorOf([&] { menuexportClick(ctx); }),
                  QStringLiteral("In den Ordner \"%1\" kann nicht exportiert werden: er liegt im %2 \"%3\". "
                                 "Bitte wählen Sie einen anderen Ordner.")
                      .arg(r.folder, r.kind, r.within));
        EXPECT_TRUE(generatedInto.isEmpty());
        EXPECT_EQ(lastExport, dir.path() + QStringLiteral("/vorher"));
    }
    // Beside them, under names that begin with theirs.
    for (const QString &allowed : {base, base + QStringLiteral("/laden"), base + QStringLiteral("/notizen/data"),
                                   dir.path() + QStringLiteral("/datenexport"), ownData + QStringLiteral("-alt"),
                                   ownData + QStringLiteral("-alt/bilder"), templates + QStringLiteral("-alt")}) {
        SCOPED_TRACE(allowed.toStdString());
        // Whole folder names have to be compared, not the start of the text: the data folder with
        // "-alt" added begins like the protected one but lies beside it. The install folder itself
        // is allowed too, as only places inside a protected folder are refused. The check is
        // called directly, so no run starts.
        EXPECT_NO_THROW(checkExportFolder(paths, allowed));
    }
}

// A trailing slash is taken off the chosen folder, but "/" has to remain, and the page is then
// "/index.htm" without a doubled slash.
TEST_F(Commands, ExportIntoTheRootOpensItsIndex)
{
    dialogs.folderAnswers = {QStringLiteral("/")};
    generationFails.clear();
    // Only notes the target: the generator of the fixture would try to write index.htm into the
    // root of the file system.
    ctx.generate = [this](SiteContext &site) { generatedInto << site.target; };
    menuexportClick(ctx);
    EXPECT_EQ(generatedInto, QStringList{QStringLiteral("/")});
    EXPECT_EQ(launcher.opened, QStringList{QStringLiteral("/index.htm")});
}

// The error passes through both commands to the caller, which is why no box appears here. The
// upload settings are all filled, so hochladenClick gets past its checks and stops at the run.
TEST_F(Commands, FailedGenerationOpensAndUploadsNothing)
{
    generationFails = QStringLiteral("Die Datei \"x\" kann nicht geschrieben werden");
    EXPECT_EQ(errorOf([&] { vorschauClick(ctx); }), generationFails);
    EXPECT_EQ(errorOf([&] { hochladenClick(ctx); }), generationFails);
    EXPECT_TRUE(launcher.opened.isEmpty());
    EXPECT_TRUE(dialogs.shown.isEmpty());
}

// Pairs a setting, as a pointer to member, with the message that its absence must produce.
struct CheckCase {
    QString ProjectSettings::*field;
    const char *message;
};

class UploadChecks : public Commands, public testing::WithParamInterface<CheckCase> {};

TEST_P(UploadChecks, FirstEmptySettingStopsBeforeGenerating)
{
    // Every later setting is empty too: only the first one is reported.
    bool later = false;
    // Goes through the settings in the order of the checks and empties them from the tested one
    // on. For username that means username and passwort are empty, while email and ftpserver keep
    // their values, so exactly the message about the user name must appear.
    for (auto field : {&ProjectSettings::email, &ProjectSettings::ftpserver,
                       &ProjectSettings::username, &ProjectSettings::passwort}) {
        later = later || field == GetParam().field;
        if (later)
            settings.*field = QString();
    }
    hochladenClick(ctx);
    EXPECT_EQ(dialogs.shown, QStringList{u"message: "_qs + QString::fromUtf8(GetParam().message)});
    // The refusal comes before the run, so no pages are written for an upload that cannot start.
    EXPECT_TRUE(generatedInto.isEmpty());
    EXPECT_TRUE(launcher.opened.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    InOrder, UploadChecks,
    testing::Values(CheckCase{&ProjectSettings::email, "Sie müssen zuerst Ihre E-Mail Adresse angeben!"},
                    CheckCase{&ProjectSettings::ftpserver, "Sie müssen zuerst Ihren FTP Server angeben!"},
                    CheckCase{&ProjectSettings::username, "Sie müssen zuerst Ihren Usernamen angeben!"},
                    CheckCase{&ProjectSettings::passwort, "Sie müssen zuerst Ihr Passwort angeben!"}));

TEST_F(Commands, BlankSettingsPassTheChecksAndUploadTrimmed)
{
    // The check looks for an empty text, and blanks are not empty. They are trimmed only for the
    // connection, which then has no host name left; by that time the pages have already been
    // generated.
    settings.ftpserver = QStringLiteral("   ");
    EXPECT_EQ(errorOf([&] { hochladenClick(ctx); }), QStringLiteral("Kann Host nicht finden!"));
    EXPECT_EQ(generatedInto, QStringList{paths.uploadFolder});
    EXPECT_TRUE(launcher.opened.isEmpty());
}

TEST_F(Commands, UploadSendsTheGeneratedFolderInsteadOfOpeningIt)
{
    // No folder is set on the server, so PASV follows the login directly, and with a single
    // generated page QUIT comes after one STOR.
    FakeFtpServer server([](FakeFtpSession &s) {
        s.login();
        s.expect("PASV", s.passiveReply());
        s.expect("STOR index.htm", "150 Ok");
        s.receiveData();
        s.say("226 Ok");
        s.expect("QUIT", "221 Tschuess");
    });
    settings.ftpserver = QStringLiteral("ftp.example.org"); // never looked up
    // The endpoint of the context takes precedence over the server in the settings, which lets the
    // test reach the local port.
    ctx.endpoint = FtpEndpoint{QStringLiteral("127.0.0.1"), server.port(),
                               FtpLimits{10000, 10000, 10000}};
    hochladenClick(ctx);
    server.join();
    EXPECT_EQ(generatedInto, QStringList{paths.uploadFolder});
    // The text is what generate() wrote, so the upload sends the result of this very run.
    EXPECT_EQ(server.received(), QList<QByteArray>{"<frameset>"});
    EXPECT_EQ(dialogs.shown, QStringList{"message: Upload erfolgreich"});
    EXPECT_TRUE(launcher.opened.isEmpty());
    EXPECT_EQ(ftpstatus.position(), 100);
}

TEST_F(Commands, ExportIntoTheUploadFolderUploadsWithoutTheChecks)
{
    settings.email.clear();
    settings.ftpserver = QStringLiteral("   ");
    // The choice is compared with the upload folder as text. The first answer matches and is
    // uploaded; the second, with "/." at the end, names the same place but is treated as an export
    // and opened.
    dialogs.folderAnswers = {paths.uploadFolder, paths.uploadFolder + QStringLiteral("/.")};
    // With an empty e-mail address hochladenClick would stop at its first check and show a box.
    // Here the error about the host comes instead, so that check is not made on this way.
    EXPECT_EQ(errorOf([&] { menuexportClick(ctx); }), QStringLiteral("Kann Host nicht finden!"));
    // Another spelling of the same folder is an export like any other.
    menuexportClick(ctx);
    EXPECT_EQ(launcher.opened, QStringList{paths.uploadFolder + QStringLiteral("/./index.htm")});
    EXPECT_TRUE(dialogs.shown.isEmpty());
}

} // namespace

namespace {

// Stands in for the local web server: answers from a table of folders.
struct FakeServing {
    QStringList asked;
    QHash<QString, QUrl> urls; // folder -> address; missing: no server
    // The function captures this, so the object has to stay where it was built; a copy would go on
    // recording into the original. For a folder missing from the table value() returns an empty
    // QUrl, which stands for no server.
    SiteServing serving{[this](const QString &folder) {
        asked << folder;
        return urls.value(folder);
    }};
};

} // namespace

TEST_F(Commands, PreviewAndExportOpenTheServedAddress)
{
    FakeServing fake;
    const QString exported = dir.path() + QStringLiteral("/export");
    // Two ports keep the folders apart, so an address served for the wrong one would be noticed.
    fake.urls.insert(paths.previewFolder, QUrl(QStringLiteral("http://127.0.0.1:4711/index.htm")));
    fake.urls.insert(exported, QUrl(QStringLiteral("http://127.0.0.1:4712/index.htm")));
    // The context only keeps a pointer, so fake has to live until the last command has run.
    ctx.serving = &fake.serving;
    dialogs.folderAnswers = {exported};
    vorschauClick(ctx);
    menuexportClick(ctx);
    vorschauClick(ctx);
    // The preview folder is asked for again on the second preview: the commands do not remember an
    // address from an earlier run.
    EXPECT_EQ(fake.asked, (QStringList{paths.previewFolder, exported, paths.previewFolder}));
    EXPECT_EQ(launcher.opened, (QStringList{QStringLiteral("http://127.0.0.1:4711/index.htm"),
                                            QStringLiteral("http://127.0.0.1:4712/index.htm"),
                                            QStringLiteral("http://127.0.0.1:4711/index.htm")}));
    EXPECT_TRUE(dialogs.shown.isEmpty());
}

TEST_F(Commands, WithoutAServerTheFileIsOpenedAndTheNoticeComesOnce)
{
    FakeServing fake; // no folder has a server
    ctx.serving = &fake.serving;
    const QString exported = dir.path() + QStringLiteral("/export");
    dialogs.folderAnswers = {exported};
    vorschauClick(ctx);
    menuexportClick(ctx);
    vorschauClick(ctx);
    EXPECT_EQ(launcher.opened, (QStringList{paths.previewFolder + QStringLiteral("/index.htm"),
                                            exported + QStringLiteral("/index.htm"),
                                            paths.previewFolder + QStringLiteral("/index.htm")}));
    // Three runs fall back to the file but only one notice is shown, and preview and export share
    // it. The memory is the noticeShown flag in the serving object, so a new object would tell it
    // again.
    EXPECT_EQ(dialogs.shown, QStringList{u"message: "_qs + kNoServerNotice});
    EXPECT_TRUE(fake.serving.noticeShown);
}

// The upload ends at the missing host and the preview at the failed run. The server is asked for
// only when a finished site is about to be opened, which happens in neither case.
TEST_F(Commands, UploadAndFailedRunsAskForNoServer)
{
    FakeServing fake;
    ctx.serving = &fake.serving;
    settings.ftpserver = QStringLiteral("   ");
    EXPECT_EQ(errorOf([&] { hochladenClick(ctx); }), QStringLiteral("Kann Host nicht finden!"));
    generationFails = QStringLiteral("Die Datei \"x\" kann nicht geschrieben werden");
    EXPECT_EQ(errorOf([&] { vorschauClick(ctx); }), generationFails);
    EXPECT_TRUE(fake.asked.isEmpty());
    EXPECT_TRUE(launcher.opened.isEmpty());
    EXPECT_TRUE(dialogs.shown.isEmpty());
}

namespace {

// The mode's notes after a run: told before the site opens; those meant once
// are told once per program run, the others after every run.
TEST_F(Commands, RunNoticesAreToldOnceWhereTheyAreMeantOnce)
{
    // Wraps the generator of the fixture, so a page is still written and opened, and adds one note
    // for every run and two that are meant once.
    ctx.generate = [this](SiteContext &site) {
        generate(site);
        site.notices << QStringLiteral("Texte kopiert");
        site.onceNotices << QStringLiteral("Widerrufsfunktion") << QStringLiteral("Österreich");
    };
    QSet<QString> told;
    // The set belongs to the caller and carries the told notes from one command to the next.
    ctx.toldNotices = &told;
    vorschauClick(ctx);
    vorschauClick(ctx);
    // The first run shows all three notes, the second only "Texte kopiert", which makes four
    // boxes.
    EXPECT_EQ(dialogs.shown, (QStringList{u"message: Texte kopiert"_qs, u"message: Widerrufsfunktion"_qs,
                                          u"message: Österreich"_qs, u"message: Texte kopiert"_qs}));
    ASSERT_EQ(launcher.opened.size(), 2);

    // Headless: every run tells everything, through its own channel.
    QStringList printed;
    // Without a set nothing is remembered, so two runs print 3 + 3 = 6 notes. They go to notify
    // instead of the dialogs, whose count stays at 4.
    ctx.toldNotices = nullptr;
    ctx.notify = [&printed](const QString &n) { printed << n; };
    vorschauClick(ctx);
    vorschauClick(ctx);
    EXPECT_EQ(printed.size(), 6);
    EXPECT_EQ(dialogs.shown.size(), 4);
}

} // namespace

namespace {

// The upload command ends with a result that says whether the upload went
// through, whatever its box says: a refusal is a message box as well.
TEST_F(Commands, TheUploadsResultSaysWhetherItWentThrough)
{
    settings.passwort.clear();
    hochladenClick(ctx);
    // Asserted, because the next lines dereference the optional; a plain expectation would carry
    // on into an empty one.
    ASSERT_TRUE(ctx.uploaded.has_value());
    EXPECT_FALSE(ctx.uploaded->success);
    EXPECT_EQ(ctx.uploaded->message, u"Sie müssen zuerst Ihr Passwort angeben!"_qs);
    EXPECT_EQ(dialogs.shown, QStringList{u"message: Sie müssen zuerst Ihr Passwort angeben!"_qs});

    // A failed run leaves no result behind.
    ctx.uploaded.reset();
    settings.passwort = QStringLiteral("geheim");
    generationFails = QStringLiteral("Die Datei \"x\" kann nicht geschrieben werden");
    EXPECT_EQ(errorOf([&] { hochladenClick(ctx); }), generationFails);
    EXPECT_FALSE(ctx.uploaded.has_value());
}

// The result is shown as the boxes always were: notes first, then the
// message; a dry run's summary and list in the list window.
TEST(UploadResults, ShownAsTheirBoxes)
{
    // The three cases are a refusal, a finished upload with a note and a dry run. The note becomes
    // an information box ahead of the message. The dry run shows no message box at all: its
    // summary heads the list window, and the lines of that window are compared separately.
    const struct {
        UploadResult result;
        QStringList shown;
        QList<QStringList> listed;
    } cases[] = {
        {refusedUpload(u"Sie müssen zuerst Ihren FTP Server angeben!"_qs),
         {u"message: Sie müssen zuerst Ihren FTP Server angeben!"_qs},
         {}},
        {UploadResult{true, false, false, 3, 0, 0, 10, {u"Hinweis"_qs}, u"Upload erfolgreich"_qs, {}},
         {u"information: Venalto: Hinweis"_qs, u"message: Upload erfolgreich"_qs},
         {}},
        {UploadResult{true, true, true, 1, 2, 0, 10, {}, u"Zu senden: 1 Datei"_qs, {u"senden:   a.htm"_qs}},
         {u"list: Probelauf: Zu senden: 1 Datei"_qs},
         {{u"senden:   a.htm"_qs}}},
    };
    for (const auto &c : cases) {
        // New dialogs for each case, since the recorded boxes would otherwise pile up.
        test::ScriptedDialogs dialogs;
        showUploadResult(c.result, dialogs);
        EXPECT_EQ(dialogs.shown, c.shown);
        EXPECT_EQ(dialogs.listed, c.listed);
    }
}

} // namespace

namespace {

// The publisher keeps what outlives one command: the folder last exported
// to, and in the window the notes already told.
TEST_F(Commands, ThePublisherKeepsWhatOutlivesACommand)
{
    const auto generator = [this](SiteContext &site) {
        generate(site);
        site.onceNotices << QStringLiteral("Widerrufsfunktion");
    };
    const QString exported = dir.path() + QStringLiteral("/export");
    const struct {
        Publisher::Notices notices;
        QStringList shown;
    } cases[] = {
        {Publisher::Notices::OncePerProgramRun, {u"message: Widerrufsfunktion"_qs}},
        {Publisher::Notices::EveryRun, {u"message: Widerrufsfunktion"_qs, u"message: Widerrufsfunktion"_qs}},
    };
    for (const auto &c : cases) {
        // A new publisher for each case starts without a remembered folder and without told notes,
        // which is why the first dialog begins at home again in the second case.
        Publisher publisher(c.notices, generator);
        // The dialogs belong to the fixture and outlast a case, so their records are cleared here.
        dialogs.shown.clear();
        dialogs.folderAnswers = {exported, exported};
        dialogs.folderStarts.clear();
        for (int run = 0; run < 2; ++run) {
            // A fresh context is made for every command, so whatever the second run still knows
            // must have come from the publisher.
            PublishContext command = publisher.context(settings, paths, table, dialogs, launcher, statusbar, ftpstatus);
            menuexportClick(command);
        }
        EXPECT_EQ(publisher.lastExportFolder(), exported);
        EXPECT_EQ(dialogs.folderStarts, (QStringList{QDir::homePath(), exported}));
        // Both runs produce the same once-only note; it appears once or twice depending solely on
        // the mode given to the constructor.
        EXPECT_EQ(dialogs.shown, c.shown);
    }
}

} // namespace
