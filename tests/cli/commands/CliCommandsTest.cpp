// The headless commands end to end: the built program on a throwaway
// installation; --upload against Debian's pyftpdlib, --preview fetched over
// HTTP.
#include "HttpFetch.h"
#include "CliRun.h"
#include "PyFtpServer.h"
#include "TestSupport.h"
#include "platform/Codec.h"
#include "project/Installation.h"
#include "project/ProjectPaths.h"
#include "project/RechtTexte.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <unistd.h>
#include <gtest/gtest.h>

using namespace venalto;
using namespace venalto::test;

namespace {

class Cli : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(inst.valid()); }
    TestInstallation inst;
};

TEST_F(Cli, HelpListsTheCommandsAndWrongOrWindowlessCallsFail)
{
    const Ran help = runVenalto({u"--help"_qs});
    EXPECT_EQ(help.exitCode, 0);
    for (const char *cmd : {"--new", "--export", "--preview", "--import", "--upload",
                            "--password-stdin", "--make-demo", "--named-columns", "--update", "--export-articles", ".xlsx",
                            ".ods", ".csv"})
        EXPECT_TRUE(help.out.contains(QLatin1String(cmd))) << cmd;
    EXPECT_FALSE(help.out.contains(u"TEST"_qs)); // the tests' seam is nobody's business

    const struct {
        QStringList args;
    } wrong[] = {{{u"--export"_qs}}, {{u"--upload"_qs, u"a.ifs"_qs, u"geheim"_qs}},
                 {{u"--preview"_qs}}, {{u"--gibtsnicht"_qs}},
                 // the window takes one project file and no options of its own
                 {{u"a.ifs"_qs, u"b.ifs"_qs}}, {{u"-x"_qs}}};
    // Without a display there is no window; the message names the way out.
    QProcessEnvironment noDisplay = cliEnvironment();
    for (const QString &v : {u"DISPLAY"_qs, u"WAYLAND_DISPLAY"_qs, u"QT_QPA_PLATFORM"_qs})
        noDisplay.remove(v);
    const Ran bare = runVenalto({}, {}, noDisplay);
    EXPECT_EQ(bare.exitCode, 1) << shown(bare);
    EXPECT_TRUE(bare.err.contains(u"venalto --export"_qs)) << shown(bare);

    for (const auto &w : wrong) {
        const Ran r = runVenalto(w.args);
        EXPECT_EQ(r.exitCode, 2) << shown(r);
        EXPECT_TRUE(r.err.contains(u"falscher Aufruf"_qs)) << shown(r);
        EXPECT_TRUE(r.out.isEmpty()) << shown(r);
    }
}

// No path-settings file anywhere: a home and config folder of its own, no
// VENALTO_SYSCONFDIR. The system folder is the machine's /etc, which the
// program only reads; a machine with an administrator's installation
// cannot show a first start.
TEST(CliFirstStart, MakesThePerUserInstallationSaysSoAndFindsItAgain)
{
    if (QFileInfo::exists(u"/etc/venaltopfad.ini"_qs))
        GTEST_SKIP() << "/etc/venaltopfad.ini exists on this machine";
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QProcessEnvironment env = cliEnvironment();
    env.remove(u"VENALTO_SYSCONFDIR"_qs);
    env.insert(u"HOME"_qs, home.path());
    env.insert(u"XDG_CONFIG_HOME"_qs, home.path() + u"/konfig"_qs);
    const QString base = home.path() + u"/Venalto/"_qs;
    const QString userFile = home.path() + u"/konfig/venalto/venaltopfad.ini"_qs;

    const Ran first = runVenalto({u"--new"_qs, u"shop"_qs}, {}, env);
    ASSERT_EQ(first.exitCode, 0) << shown(first);
    EXPECT_EQ(first.out.trimmed(), base + u"shop.ifs"_qs);
    EXPECT_EQ(first.err.trimmed(), startupText::kCreated.arg(base, userFile)) << shown(first);
    EXPECT_EQ(readBytes(userFile), "[Pfad]\r\nPfad=" + base.chopped(1).toLocal8Bit() + "\r\n");
    // The template folder is the installed source's, help pages included.
    EXPECT_EQ(filesUnder(base + u"data"_qs), filesUnder(sourceDir() + u"/templates"_qs));
    EXPECT_TRUE(QFileInfo::exists(base + u"shop/data/artikel.dbf"_qs));

    const Ran second = runVenalto({u"--new"_qs, u"zweiter"_qs}, {}, env);
    EXPECT_EQ(second.exitCode, 0) << shown(second);
    EXPECT_EQ(second.err, QString()) << shown(second);

    // The demo made there exports without a word about the installation.
    ASSERT_EQ(runVenalto({u"--make-demo"_qs, base}, {}, env).exitCode, 0);
    const Ran exported = runVenalto({u"--export"_qs, base + u"demo.ifs"_qs, home.path() + u"/shop"_qs}, {}, env);
    EXPECT_EQ(exported.exitCode, 0) << shown(exported);
    // Only the notes of the today's-rules mode, which the demo has on.
    for (const QString &line : exported.err.split(u'\n', Qt::SkipEmptyParts))
        EXPECT_TRUE(line.startsWith(u"Für den Shop nach heutigem Recht"_qs) || line.startsWith(u"Die Seite \"Vertrag widerrufen\""_qs))
            << shown(exported);
    EXPECT_TRUE(QFileInfo::exists(home.path() + u"/shop/index.htm"_qs));

    // The base folder is gone: made again where the file says, and said.
    ASSERT_TRUE(QDir(base).removeRecursively());
    const Ran again = runVenalto({u"--new"_qs, u"dritter"_qs}, {}, env);
    EXPECT_EQ(again.exitCode, 0) << shown(again);
    EXPECT_EQ(again.err.trimmed(), startupText::kRecreated.arg(base, userFile)) << shown(again);
    EXPECT_TRUE(QFileInfo::exists(base + u"dritter/data/artikel.dbf"_qs));
}

TEST_F(Cli, NewMakesTheProjectOnceAndThenRefuses)
{
    const Ran made = runVenalto({u"--new"_qs, u"laden"_qs});
    ASSERT_EQ(made.exitCode, 0) << shown(made);
    EXPECT_EQ(QDir::cleanPath(made.out.trimmed()), QDir::cleanPath(inst.base() + u"laden.ifs"_qs));
    for (const char *f : {"laden.ifs", "laden/data/artikel.dbf", "laden/data/artikel.dbt",
                          "laden/data/logo.gif", "laden/data/qwertzu.dat"})
        EXPECT_TRUE(QFileInfo::exists(inst.base() + QLatin1String(f))) << f;
    EXPECT_TRUE(QFileInfo(inst.base() + u"laden/temp"_qs).isDir());
    EXPECT_TRUE(QFileInfo(inst.base() + u"laden/ftp"_qs).isDir());

    const struct {
        const char *name;
        const char *message;
    } refused[] = {{"laden", "Projekt existiert schon, bitte anderen Namen wählen!"},
                   {"../draussen", "Der Projektname muss ein einfacher Ordnername sein"}};
    for (const auto &c : refused) {
        const Ran r = runVenalto({u"--new"_qs, QString::fromUtf8(c.name)});
        EXPECT_EQ(r.exitCode, 1) << shown(r);
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.message))) << shown(r);
        EXPECT_TRUE(r.out.isEmpty()) << shown(r);
    }
    EXPECT_FALSE(QFileInfo::exists(inst.root() + u"/draussen"_qs));
}

TEST_F(Cli, ExportOfTheDemoWritesTheWholeShopIntoANewFolder)
{
    const Ran demo = runVenalto({u"--make-demo"_qs, inst.base()});
    ASSERT_EQ(demo.exitCode, 0) << shown(demo);
    const QString project = demo.out.trimmed();
    ASSERT_TRUE(QFileInfo::exists(project)) << shown(demo);

    const QString target = inst.root() + u"/ausgabe/shop"_qs;
    const Ran r = runVenalto({u"--export"_qs, project, target});
    ASSERT_EQ(r.exitCode, 0) << shown(r);
    EXPECT_TRUE(r.out.contains(u"Seitengenerierung: 100%"_qs)) << shown(r);
    EXPECT_TRUE(r.out.trimmed().endsWith(target + u"/index.htm"_qs)) << shown(r);
    // The demo is a shop after today's rules: its notes go to standard error,
    // the exit code stays 0. Its orders go through the web space, so there is
    // no note on the mail program's withdrawal.
    EXPECT_TRUE(r.err.contains(u"widerruf.txt, datenschutz.txt, impressum.txt, barrierefreiheit.txt"_qs)) << shown(r);
    EXPECT_FALSE(r.err.contains(u"§ 356a BGB"_qs)) << shown(r);
    const QStringList files = filesUnder(target);
    for (const char *f : {"index.htm", "menu.htm", "data.js", "preise.xls", "kontakt.htm",
                          "versand.htm", "agb.htm", "haupt.htm", "shopping.js", "schwarzwald-gif-160.jpg",
                          "impressum.htm", "datenschutz.htm", "widerruf.htm", "widerrufen.htm", "recht.js",
                          "bestellung.php", "bestellung-config.php"})
        EXPECT_TRUE(files.contains(QLatin1String(f))) << f << "\n" << files.join(u' ').toStdString();
    // The demo's pictures go online in the sizes the pages show, not as the trader keeps them.
    EXPECT_FALSE(files.contains(u"schwarzwald.gif"_qs));
    EXPECT_TRUE(QFileInfo::exists(target + u"/.htaccess"_qs));
    // The demo's price texts ("899,00") are read and shown in euro; no page
    // the run wrote, nor the data its scripts show, says DEM (the fixed files
    // of the template folder serve shops without the mode too).
    // They come over in UTF-8, with what the mode adds to a template: the
    // line naming the code page, the language, the main part.
    const auto text = [](const QString &t) {
        static const QRegularExpression added(u"<meta[^>]*charset[^>]*>\r\n| lang=\"de\"|</?main>\r\n"_qs);
        return QString(t).remove(added);
    };
    QByteArray pages;
    for (const QString &f : files) {
        const QByteArray bytes = readBytes(target + u'/' + f);
        const QString fixed = sourceDir() + u"/templates/"_qs + f;
        const QString want = QFileInfo::exists(fixed) ? text(codec::fromCp1252(readBytes(fixed))) : QString();
        const QString got = text(QString::fromUtf8(bytes));
        bool copied = QFileInfo::exists(fixed) && want == got;
        // The start page is the fixed file with the shop's own head in place of its title.
        if (f == u"index.htm"_qs) {
            const QString title = u"<title>Online-Shop</title>\r\n"_qs;
            const qsizetype at = want.indexOf(title);
            copied = at > 0 && got.startsWith(want.left(at)) && got.endsWith(want.mid(at + title.size()))
                     && !got.mid(at, got.size() - want.size() + title.size()).contains(u"DEM"_qs);
        }
        if (!copied && (f.endsWith(u".htm"_qs) || f.endsWith(u".html"_qs) || f.endsWith(u".js"_qs))) {
            EXPECT_FALSE(bytes.contains("DEM")) << f.toStdString();
        }
        if (f.endsWith(u"info.htm"_qs))
            pages += bytes;
    }
    EXPECT_TRUE(pages.contains("<td><b>899,00 \xe2\x82\xac</b>"));

    // A second export into the same folder overwrites and keeps other files.
    writeBytes(target + u"/eigenes.txt"_qs, "bleibt");
    ASSERT_EQ(runVenalto({u"--export"_qs, project, target}).exitCode, 0);
    EXPECT_EQ(readBytes(target + u"/eigenes.txt"_qs), "bleibt");
}

TEST_F(Cli, ExportFailuresExitWithOneAndTheMessage)
{
    const QString project = inst.makeDemo();
    writeBytes(inst.root() + u"/datei"_qs, "kein Ordner");
    const struct {
        QString project, target;
        const char *message;
    } cases[] = {
        {inst.base() + u"fehlt.ifs"_qs, inst.root() + u"/a"_qs, "fehlt.ifs"},
        {project, inst.root() + u"/datei/unter"_qs, "datei/unter"},
        // Into the templates or a data folder, also one not made yet.
        {project, inst.base() + u"data/neu"_qs, "Vorlagenordner"},
        {project, inst.base() + u"demo/data"_qs, "Datenordner eines Projekts"},
    };
    for (const auto &c : cases) {
        const Ran r = runVenalto({u"--export"_qs, c.project, c.target});
        EXPECT_EQ(r.exitCode, 1) << shown(r);
        EXPECT_FALSE(QFileInfo::exists(c.target + u"/index.htm"_qs)) << shown(r);
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.message))) << shown(r);
        EXPECT_FALSE(r.out.contains(u"index.htm"_qs)) << shown(r);
    }
    // The table files gone: the engine's message.
    QFile::remove(inst.base() + u"demo/data/artikel.dbf"_qs);
    const Ran r = runVenalto({u"--export"_qs, project, inst.root() + u"/b"_qs});
    EXPECT_EQ(r.exitCode, 1) << shown(r);
    EXPECT_TRUE(r.err.contains(u"artikel.dbf"_qs, Qt::CaseInsensitive)) << shown(r);
}

// Starts `venalto --preview` on the demo and waits for the address it serves.
QUrl startPreview(QProcess &p, const QString &project)
{
    p.setProcessEnvironment(cliEnvironment());
    p.start(venaltoBin(), {u"--preview"_qs, project});
    if (!p.waitForStarted(10000))
        return {};
    QString printed;
    const QRegularExpression address(u"Vorschau: (http://127\\.0\\.0\\.1:\\d+/index\\.htm)"_qs);
    QRegularExpressionMatch m;
    while (!(m = address.match(printed)).hasMatch() && p.waitForReadyRead(60000))
        printed += QString::fromLocal8Bit(p.readAllStandardOutput());
    if (!m.hasMatch())
        ADD_FAILURE() << printed.toStdString() << p.readAllStandardError().toStdString();
    return m.hasMatch() ? QUrl(m.captured(1)) : QUrl();
}

// User and system CPU time the process has used so far, in seconds.
double cpuSeconds(qint64 pid)
{
    QFile stat(u"/proc/%1/stat"_qs.arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = stat.readAll();
    // The name in parentheses may hold blanks; the fields after it are plain.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    return double(fields[11].toLongLong() + fields[12].toLongLong()) / double(::sysconf(_SC_CLK_TCK));
}

TEST_F(Cli, PreviewServesTheShopUntilInterrupted)
{
    const QString project = inst.makeDemo();
    QProcess p;
    const QUrl url = startPreview(p, project);
    ASSERT_FALSE(url.isEmpty());
    const QString preview = inst.base() + u"demo/temp"_qs;
    const Fetched index = fetch(url);
    EXPECT_EQ(index.status, 200);
    // The demo is a shop of the mode: UTF-8, as its .htaccess says.
    EXPECT_EQ(index.contentType, "text/html; charset=UTF-8");
    EXPECT_EQ(index.body, readBytes(preview + u"/index.htm"_qs));
    const Fetched sheet = fetch(url.resolved(QUrl(u"preise.xls"_qs)));
    EXPECT_EQ(sheet.contentType, "application/vnd.ms-excel");
    EXPECT_EQ(sheet.body, readBytes(preview + u"/preise.xls"_qs));
    // Nothing beside the preview folder: the project file lies two levels up.
    EXPECT_EQ(fetch(QUrl(url.toString().replace(u"index.htm"_qs, u"%2e%2e/%2e%2e/demo.ifs"_qs))).status,
              404);

    // Waiting for requests costs nothing: a loop that polls would use a
    // whole core here. The bound is generous; it tells a spin from a wait.
    const double before = cpuSeconds(p.processId());
    ASSERT_GE(before, 0);
    QThread::sleep(5);
    const double idle = cpuSeconds(p.processId()) - before;
    EXPECT_LT(idle, 1.0) << "CPU seconds in 5 idle seconds";
    RecordProperty("IdleCpuSeconds", QString::number(idle, 'f', 2).toStdString());

    ::kill(static_cast<pid_t>(p.processId()), SIGINT);
    ASSERT_TRUE(p.waitForFinished(15000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0);
    EXPECT_EQ(fetch(url).status, 0); // nobody answers any more
}

TEST_F(Cli, PreviewEndsOnTerminate)
{
    QProcess p;
    const QUrl url = startPreview(p, inst.makeDemo());
    ASSERT_FALSE(url.isEmpty());
    EXPECT_EQ(fetch(url).status, 200);
    ::kill(static_cast<pid_t>(p.processId()), SIGTERM);
    ASSERT_TRUE(p.waitForFinished(15000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0);
    EXPECT_EQ(fetch(url).status, 0);
}

// --- upload -----------------------------------------------------------------

class CliUpload : public Cli {
protected:
    void SetUp() override
    {
        Cli::SetUp();
        if (!server.started())
            FAIL() << "pyftpdlib did not start: " << server.error().toStdString();
        env.insert(u"VENALTO_TEST_FTP_PORT"_qs, QString::number(server.port()));
    }
    PyFtpServer server;
    QProcessEnvironment env = cliEnvironment();
};

TEST_F(CliUpload, PasswordFromStandardInputSendsEveryFileByteIdentical)
{
    const QString project = demoWithFtp(inst, PyFtpServer::kUser, u"shop"_qs);
    QDir().mkpath(server.home() + u"/shop"_qs);
    const Ran r = runVenalto({u"--upload"_qs, project, u"--password-stdin"_qs},
                             PyFtpServer::kPassword.toLocal8Bit() + "\n", env);
    ASSERT_EQ(r.exitCode, 0) << shown(r);
    EXPECT_TRUE(r.out.contains(u"Seitengenerierung: 100%"_qs)) << shown(r);
    EXPECT_TRUE(r.out.contains(u"FTP Upload Status: 100%"_qs)) << shown(r);
    EXPECT_TRUE(r.out.contains(u"Upload erfolgreich\n\nBestellungen und Widerrufe gehen jetzt an bestellung.php"_qs)) << shown(r);
    EXPECT_FALSE((r.out + r.err).contains(PyFtpServer::kPassword));

    const QString upload = inst.base() + u"demo/ftp"_qs;
    const QStringList local = filesUnder(upload);
    ASSERT_TRUE(local.contains(u"index.htm"_qs));
    EXPECT_EQ(filesUnder(server.home() + u"/shop"_qs), local);
    for (const QString &f : local)
        EXPECT_EQ(readBytes(server.home() + u"/shop/"_qs + f), readBytes(upload + u'/' + f))
            << f.toStdString();
}

TEST_F(CliUpload, FailuresExitWithOneAndTheMessageOnStandardError)
{
    const QString project = demoWithFtp(inst, PyFtpServer::kUser, QString());
    const struct {
        QByteArray input;
        const char *message;
    } cases[] = {
        {"falsch\n", "Authentication failed."},
        {"falsch\r\n", "Authentication failed."},
        {"", "Sie müssen zuerst Ihr Passwort angeben!"},
        {"   \n", "Sie müssen zuerst Ihr Passwort angeben!"},
        {"\t \t\r\n", "Sie müssen zuerst Ihr Passwort angeben!"},
    };
    for (const auto &c : cases) {
        const Ran r = runVenalto({u"--upload"_qs, project, u"--password-stdin"_qs}, c.input, env);
        EXPECT_EQ(r.exitCode, 1) << shown(r);
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.message))) << shown(r);
        EXPECT_FALSE(r.out.contains(u"Upload erfolgreich"_qs)) << shown(r);
    }
    EXPECT_TRUE(QDir(server.home()).isEmpty());

    // A new project has no FTP access yet: the first check.
    ASSERT_EQ(runVenalto({u"--new"_qs, u"neu"_qs}).exitCode, 0);
    const Ran r = runVenalto({u"--upload"_qs, inst.base() + u"neu.ifs"_qs, u"--password-stdin"_qs},
                             "x\n", env);
    EXPECT_EQ(r.exitCode, 1) << shown(r);
    EXPECT_TRUE(r.err.contains(u"Sie müssen zuerst Ihre E-Mail Adresse angeben!"_qs)) << shown(r);
    EXPECT_FALSE(QFileInfo::exists(inst.base() + u"neu/ftp/index.htm"_qs));
}

// A shop of the mode goes live only with its texts finished and the
// withdrawal through the web space: otherwise the upload stops with exit 1
// before it generates a page or speaks to the server.
TEST_F(CliUpload, ShopOfTheModeWithDraftsOrTheMailProgramIsRefusedBeforeConnecting)
{
    const QString project = demoWithFtp(inst, PyFtpServer::kUser, QString());
    ProjectPaths paths = ProjectPaths::fromInstallFolder(QDir::cleanPath(inst.base()));
    paths.setProject(u"demo"_qs);
    const QByteArray finished = readBytes(paths.dataFolder + kWiderrufText);
    const QByteArray projectBytes = readBytes(project);
    const auto replaced = [&](const QByteArray &from, const QByteArray &to) {
        QByteArray b = projectBytes;
        EXPECT_TRUE(b.contains(from)) << from.toStdString();
        return b.replace(from, to);
    };
    const struct {
        const char *what;
        std::function<void()> change;
        const char16_t *message;
    } cases[] = {
        {"our starting notice",
         [&] { writeBytes(paths.dataFolder + kWiderrufText, readBytes(paths.templateFolder + kWiderrufText)); },
         u"Upload nicht möglich: Die Texte des Shops enthalten noch Entwürfe:\nwiderruf.txt, Zeile 1\n"},
        {"a placeholder left in the privacy notice",
         [&] { writeTextFile(paths.dataFolder + kDatenschutzText, u"Datenschutz\n\nDie Protokolle gehen nach [Anzahl] Tagen."_qs); },
         u"Upload nicht möglich: Die Texte des Shops enthalten noch Entwürfe:\ndatenschutz.txt, Zeile 3"},
        {"return costs undecided",
         [&] { writeBytes(project, replaced("\r\nRuecksendekosten=Kunde\r\n", "\r\nRuecksendekosten=\r\n")); },
         u"Upload nicht möglich: Die Texte des Shops enthalten noch Entwürfe:\nwiderruf.txt, Zeile "},
        {"the mail program's way", [&] { writeBytes(project, replaced("\r\nBestellweg=1\r\n", "\r\nBestellweg=0\r\n")); },
         u"braucht den Bestellweg \"über meinen Webspace\""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray datenschutz = readBytes(paths.dataFolder + kDatenschutzText);
        c.change();
        const Ran r = runVenalto({u"--upload"_qs, project, u"--password-stdin"_qs},
                                 PyFtpServer::kPassword.toLocal8Bit() + "\n", env);
        EXPECT_EQ(r.exitCode, 1) << shown(r);
        EXPECT_TRUE(r.err.contains(QString::fromUtf16(c.message))) << shown(r);
        EXPECT_FALSE(r.out.contains(u"Seitengenerierung"_qs)) << shown(r);
        EXPECT_TRUE(server.commands().isEmpty()) << server.commands().join(u' ').toStdString();
        writeBytes(paths.dataFolder + kWiderrufText, finished);
        writeBytes(paths.dataFolder + kDatenschutzText, datenschutz);
        writeBytes(project, projectBytes);
    }
    EXPECT_FALSE(QFileInfo::exists(inst.base() + u"demo/ftp/index.htm"_qs));
}

} // namespace
