/*
 * Runs the program's commands without a window: handle() looks at the first argument, leaves
 * everything that is not a command to its caller, and otherwise turns the outcome into an exit
 * code. Most commands open the project and its article table through openProject(), and those that
 * generate pages pass them to the publishing code through Headless, whose dialogs and progress
 * bars write to the terminal. Results go to standard output, notes and failures to standard error,
 * so that a script can read the two apart. Failures inside a command travel as Error up to
 * handle(), which prints them and sets exit code 1.
 */
#include "app/Cli.h"

#include "catalogue/DbfArticleTable.h"
#include "catalogue/ExcelImport.h"
#include "platform/Error.h"
#include "platform/Secrets.h"
#include "platform/Text.h"
#include "platform/keychain/KeychainCredentialStore.h"
#include "project/Credentials.h"
#include "project/DemoProject.h"
#include "project/Installation.h"
#include "project/ProjectCommands.h"
#include "publish/Publisher.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QTextStream>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iostream>
#include <optional>
#include <string>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace venalto::cli {
namespace {

// Printed as it stands by handle(). Nothing ties it to the parsing, so a new option or exit code
// has to be added here as well as in importArgs(), uploadArgs() or handle().
const char kHelp[] = "Aufruf: venalto [BEFEHL | PROJEKT.ifs]\n"
                     "Ohne Befehl startet das Programmfenster, mit PROJEKT.ifs mit diesem Projekt geladen.\n"
                     "\n"
                     "Befehle ohne Fenster (Meldungen auf Deutsch; Fehler auf der Standardfehlerausgabe,\n"
                     "Rückgabewert 0 bei Erfolg, 1 bei einem Fehler, 2 bei falschem Aufruf, 130 bei einem\n"
                     "mit Strg+C abgebrochenen Upload):\n"
                     "  --new NAME              legt das Projekt NAME im Basisverzeichnis an wie \"Neu\"\n"
                     "                          und gibt den Pfad der Projektdatei aus; diese hat nur\n"
                     "                          [Pfad]: \"Nur Änderungen hochladen\" kommt erst mit dem\n"
                     "                          ersten Speichern im Fenster, oder man schreibt selbst\n"
                     "                          Abgleich=1 unter [FTP] in die Projektdatei\n"
                     "  --export PROJEKT.ifs VERZEICHNIS\n"
                     "                          erzeugt die Shopseiten des Projekts in VERZEICHNIS und\n"
                     "                          gibt den Pfad von index.htm aus (kein Schlüsselbund nötig)\n"
                     "  --preview PROJEKT.ifs   erzeugt die Vorschau, stellt sie unter\n"
                     "                          http://127.0.0.1:PORT/ bereit und läuft bis Strg+C\n"
                     "  --import PROJEKT.ifs DATEI [--continue-on-error] [--named-columns] [--update]\n"
                     "                          hängt die Zeilen der ersten Tabelle als Artikel an\n"
                     "                          (Spalten A bis D: Gruppe, Name, Nummer, Preis). DATEI ist\n"
                     "                          eine Excel-Datei (.xls, Excel 3.0 bis 97, oder .xlsx,\n"
                     "                          .xlsm), eine OpenDocument-Tabelle (.ods, .fods) oder eine\n"
                     "                          Textdatei (.csv, .txt; UTF-8 oder Windows-1252, getrennt\n"
                     "                          durch \";\", \",\" oder Tabulator); das Format erkennt\n"
                     "                          Venalto am Inhalt. Ein fehlerhafter Datensatz einer\n"
                     "                          .xls-Datei bricht ab, außer mit --continue-on-error;\n"
                     "                          Zeichen, die die Artikeltabelle nicht aufnehmen kann, und\n"
                     "                          gekürzte Texte stehen auf der Standardfehlerausgabe.\n"
                     "                          --named-columns: die erste Zeile nennt die Spalten\n"
                     "                          (Gruppe, Name, Nummer, Preis, Bild, Beschreibung, Ansatz,\n"
                     "                          die Namen der zusätzlichen Felder wie \"Grundpreis\"), in\n"
                     "                          beliebiger Folge; andere Spalten werden genannt und\n"
                     "                          ausgelassen. --update: ein Artikel, dessen Nummer die\n"
                     "                          Tabelle schon hat, bekommt die importierten Spalten\n"
                     "                          (andere Felder bleiben), neue Nummern werden angefügt,\n"
                     "                          nichts wird gelöscht; doppelte Nummern werden gemeldet\n"
                     "                          und ändern nichts. Die Optionen in beliebiger Folge\n"
                     "  --export-articles PROJEKT.ifs DATEI\n"
                     "                          schreibt alle Artikel mit Spaltennamen in der ersten\n"
                     "                          Zeile als .xlsx, .ods oder .csv (nach der Endung von\n"
                     "                          DATEI); mit --named-columns --update eingelesen,\n"
                     "                          ändert die Datei keinen Artikel\n"
                     "  --upload PROJEKT.ifs [--password-stdin] [--trust-fingerprint SHA256:...] [--dry-run]\n"
                     "                          erzeugt die Seiten im Upload-Verzeichnis und lädt sie hoch,\n"
                     "                          per FTP, FTP mit TLS oder SFTP, wie das Projekt es nennt\n"
                     "                          ([FTP] Protokoll, Port); die Optionen in beliebiger Folge.\n"
                     "                          Das Passwort kommt aus dem Schlüsselbund oder, mit\n"
                     "                          --password-stdin, als erste Zeile der Standardeingabe.\n"
                     "                          Ein Server, dem das Projekt nicht vertraut ([FTP]\n"
                     "                          Fingerabdruck) und den keine Zertifizierungsstelle\n"
                     "                          bestätigt, bricht den Aufruf mit seinem Fingerabdruck ab;\n"
                     "                          --trust-fingerprint vertraut genau diesem Fingerabdruck\n"
                     "                          für diesen Aufruf (die Projektdatei bleibt unverändert).\n"
                     "                          Mit [FTP] Abgleich=1 gehen nur neue und geänderte Dateien\n"
                     "                          hinaus, und was frühere Uploads sandten und der Shop nicht\n"
                     "                          mehr hat, wird auf dem Server gelöscht; mit [FTP]\n"
                     "                          Verbindungen=2 bis 4 gehen so viele Dateien gleichzeitig.\n"
                     "                          --dry-run zeigt nur, was gesendet und gelöscht würde, und\n"
                     "                          ändert auf dem Server nichts\n"
                     "  --make-demo BASISVERZEICHNIS\n"
                     "                          legt dort das Demo-Projekt \"demo\" an\n"
                     "  --help                  diese Hilfe\n"
                     "\n"
                     "Das Basisverzeichnis steht in venaltopfad.ini ([Pfad] Pfad), gesucht in dem\n"
                     "Verzeichnis, das die Umgebungsvariable VENALTO_SYSCONFDIR nennt, dann in /etc, dann\n"
                     "in $XDG_CONFIG_HOME/venalto (sonst ~/.config/venalto). Findet sich keine, legt der\n"
                     "erste Start das Basisverzeichnis ~/Venalto/ mit den Vorlagen an.\n";

// Flushes after every line: standard output into a pipe or a file is buffered in blocks, and a
// script waiting for the preview's address would otherwise not see it while the command runs on.
// It also keeps the order against err() when both go to the same place. fputs takes the text
// literally, so the percent signs of the progress lines do no harm.
void out(const QString &text)
{
    std::fputs(text.toLocal8Bit().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void err(const QString &text)
{
    std::fputs(text.toLocal8Bit().constData(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

// Messages go to the terminal; there is nobody to answer questions.
class TerminalDialogs : public Dialogs {
public:
    // Printed by the command once it knows whether they report a failure.
    QStringList messages;
    // Collected instead of printed, because the same box serves good and bad news. cmdUpload()
    // picks the stream for the whole list after the upload has ended.
    void message(const QString &text) override { messages << text; }
    // Shows the question and answers no, so a command goes on as if the user had declined.
    bool confirm(const QString &text) override
    {
        err(text);
        return false;
    }
    bool okCancel(const QString &text) override
    {
        err(text);
        return false;
    }
    void warning(const QString &, const QString &text) override { err(text); }
    void information(const QString &, const QString &text) override { out(text); }
    // Nobody to ask: the server is refused, and the error that follows names
    // its fingerprint; how to trust it for a run goes with it.
    bool trustServer(const QString &text) override
    {
        err(text);
        err(u"Ohne Fenster wird nicht gefragt. Wenn Sie dem Server vertrauen, rufen Sie den "
            u"Upload mit --trust-fingerprint und dem Fingerabdruck auf."_qs);
        return false;
    }
    // An empty optional stands for a box closed without an answer, here and in the two pickers
    // below.
    std::optional<QString> input(const QString &, const QString &, const QString &) override { return std::nullopt; }
    std::optional<QString> openFile(const QString &, const QList<FileFilter> &, const QString &, bool) override
    {
        return std::nullopt;
    }
    std::optional<QString> pickFolder(const QString &, const QString &, const QString &) override
    {
        return std::nullopt;
    }
    // There is no window to scroll, so the list goes to standard output in full: first "caption:
    // summary", then one line for each entry.
    void showList(const QString &caption, const QString &summary, const QStringList &lines) override
    {
        out(caption + u": "_qs + summary);
        for (const QString &line : lines)
            out(line);
    }
};

// Prints the bar's position whenever it changes, with the line beside it
// when there is one.
class PrintedProgress : public ValueProgress {
public:
    explicit PrintedProgress(QString label) : m_label(std::move(label)) {}
    void setPosition(int p) override
    {
        // The base class works out the value first; print() then reads it back through position(),
        // so what appears is the stored value and not necessarily the argument.
        ValueProgress::setPosition(p);
        print();
    }
    void stepIt() override
    {
        ValueProgress::stepIt();
        print();
    }
    // Stored without printing: the text appears with the next change of position. A detail that
    // changes while the position stands still leaves no line, which keeps a long run from flooding
    // the terminal.
    void setDetail(const QString &text) override { m_detail = text; }

private:
    void print()
    {
        // With the position at 40 and no detail this gives "Seitengenerierung: 40%"; a second call
        // at 40 prints nothing. With a detail the line ends in "40% (detail)".
        if (position() != m_last)
            out(m_detail.isEmpty() ? u"%1 %2%"_qs.arg(m_label).arg(position())
                                   : u"%1 %2% (%3)"_qs.arg(m_label).arg(position()).arg(m_detail));
        m_last = position();
    }
    QString m_label;
    QString m_detail;
    // Below the usual start of a bar, so that a first position of 0 is printed too.
    int m_last = -1;
};

// Drops what it is asked to open and keeps no record of it. The commands print the path or address
// themselves, and a run from a script starts no other program.
class RecordingLauncher : public Launcher {
public:
    void open(const QString &) override {}
};

// Relative arguments count from the current directory, and "." and ".." are folded away: started
// in /home/a, "../b/p.ifs" becomes "/home/b/p.ifs". The path need not exist, which cmdExport()
// relies on for a folder it has yet to create, and symbolic links are not resolved.
QString absolute(const char *arg)
{
    return QDir::cleanPath(QFileInfo(QString::fromLocal8Bit(arg)).absoluteFilePath());
}

// The installation, found or made as the window's start does, once a
// command needs it; what start-up made is said on standard error.
const ProjectPaths &installation()
{
    // Kept for the life of the process, so the search runs once and its notices appear once,
    // however many callers ask. If prepareStartup() throws, the optional stays empty and the Error
    // reaches handle(). The QCoreApplication must exist before the first call, as
    // applicationDirPath() depends on it.
    static std::optional<ProjectPaths> paths;
    if (!paths) {
        const StartupResult startup = prepareStartup(StartupPlaces::ofProcess(QCoreApplication::applicationDirPath()));
        for (const QString &notice : startup.notices)
            err(notice);
        paths = startup.paths;
    }
    return *paths;
}

// A loaded project with its article table. The unique_ptr makes it movable but not copyable, so
// the table has one owner; it is closed and released with this object at the latest.
struct OpenProject {
    LoadedProject project;
    std::unique_ptr<ArticleTable> table;
};

// Loads the project file and opens the table in its data folder; the folder has to be set before
// open(). The store may be null, for commands that need no password: export, preview and import
// then work without a keychain. An Error from any step leaves through the caller, and what was
// already built is released on the way.
OpenProject openProject(const char *projectFile, CredentialStore *store)
{
    OpenProject p;
    p.project = loadProjectHeadless(installation(), absolute(projectFile), store);
    p.table = makeDbfArticleTable();
    p.table->setFolder(p.project.paths.dataFolder);
    p.table->open();
    return p;
}

// What a headless command publishes with: the terminal for the window's
// boxes and bars, nothing opened.
struct Headless {
    // The members are destroyed in reverse order, so the publisher goes first, while the dialogs,
    // the launcher and the bars handed out in its context still exist. Keep it last.
    TerminalDialogs dialogs;
    RecordingLauncher launcher;
    PrintedProgress statusbar{u"Seitengenerierung:"_qs};
    PrintedProgress ftpstatus{u"FTP Upload Status:"_qs};
    Publisher publisher{Publisher::Notices::EveryRun};

    PublishContext context(OpenProject &p)
    {
        PublishContext ctx = publisher.context(p.project.settings, p.project.paths, *p.table, dialogs, launcher,
                                               statusbar, ftpstatus);
        // Notes, not failures: the exit code stays.
        ctx.notify = [](const QString &n) { err(n); };
        return ctx;
    }
};

// The path is printed after the project has been created; on failure the Error passes by and
// standard output stays empty.
int cmdNew(const char *name)
{
    out(createProjectHeadless(installation(), QString::fromLocal8Bit(name)));
    return 0;
}

// Generates the shop pages into a folder of the caller's choice and prints where index.htm lies.
// No credential store is handed over, so the run does without the keychain.
int cmdExport(const char *projectFile, const char *folder)
{
    OpenProject p = openProject(projectFile, nullptr);
    QString target = absolute(folder);
    // Checked before mkpath, so that a folder refused with an Error has not been created by then.
    checkExportFolder(p.project.paths, target);
    // A script names a folder that may not exist yet; the picker never does.
    if (!QDir().mkpath(target))
        throw Error(u"Das Verzeichnis \"%1\" kann nicht angelegt werden."_qs.arg(target));
    Headless headless;
    PublishContext ctx = headless.context(p);
    generateSite(ctx, target);
    out(u"Shopseiten erzeugt: %1"_qs.arg(target + u"/index.htm"_qs));
    return 0;
}

// SIGINT and SIGTERM end the event loop (for the upload: SIGINT cancels it):
// the handler only writes a byte into a pipe, and the loop wakes for it like
// for any other event.
int g_stopPipe[2] = {-1, -1};

// Runs in signal context, where little more than write() is allowed: no Qt call, no allocation, no
// output. The pipe does not block, so a full one drops the byte instead of hanging the program;
// the bytes already in it wake the loop just as well.
void stopOnSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_stopPipe[1], &byte, 1);
}

// Takes the signals over for as long as the object lives and puts the earlier handling back
// afterwards. The pipe is global because a signal handler gets no context pointer, so two of these
// must not exist at the same time. The QCoreApplication has to exist already, since the notifier
// works through its event loop.
class QuitOnSignals {
public:
    // Without an action the event loop ends; without SIGTERM only SIGINT is taken.
    explicit QuitOnSignals(std::function<void()> action = {}, bool term = true)
    {
        // Set up before the handlers, which write to it. If it fails, the constructor throws with
        // the signal handling still untouched. O_NONBLOCK also lets the read loop below end once
        // the pipe is empty, and O_CLOEXEC keeps the pipe out of programs started from here.
        if (::pipe2(g_stopPipe, O_CLOEXEC | O_NONBLOCK) != 0)
            throw Error(u"Das Signal zum Beenden kann nicht eingerichtet werden."_qs);
        m_notifier = std::make_unique<QSocketNotifier>(g_stopPipe[0], QSocketNotifier::Read);
        // An empty std::function must not be called, so the default is put in before the lambda
        // takes it over.
        if (!action)
            action = [] { QCoreApplication::quit(); };
        QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [action = std::move(action)] {
            char byte = 0;
            // Empties the pipe before acting: a byte left behind would make the notifier fire
            // again, and several quick signals count as one.
            while (::read(g_stopPipe[0], &byte, 1) == 1) {
            }
            action();
        });
        struct sigaction sa {};
        sa.sa_handler = stopOnSignal;
        sigemptyset(&sa.sa_mask);
        // System calls interrupted by the signal are resumed where the system allows it, so file
        // and network code elsewhere need not expect EINTR from it.
        sa.sa_flags = SA_RESTART;
        ::sigaction(SIGINT, &sa, &m_oldInt);
        if (term)
            ::sigaction(SIGTERM, &sa, &m_oldTerm);
        m_term = term;
    }
    // The order matters: first the old handlers come back, then the notifier goes, and the pipe is
    // closed last. Closed any earlier, a signal could write into a descriptor that has meanwhile
    // been given to another file, or the notifier would watch a dead one.
    ~QuitOnSignals()
    {
        ::sigaction(SIGINT, &m_oldInt, nullptr);
        // m_oldTerm was filled only if SIGTERM was taken; restoring it otherwise would replace the
        // handling in force with an empty structure.
        if (m_term)
            ::sigaction(SIGTERM, &m_oldTerm, nullptr);
        m_notifier.reset();
        ::close(g_stopPipe[0]);
        ::close(g_stopPipe[1]);
        g_stopPipe[0] = g_stopPipe[1] = -1;
    }
    QuitOnSignals(const QuitOnSignals &) = delete;
    QuitOnSignals &operator=(const QuitOnSignals &) = delete;

private:
    std::unique_ptr<QSocketNotifier> m_notifier;
    struct sigaction m_oldInt {
    }, m_oldTerm{};
    bool m_term = true;
};

// Generates the preview, serves it and stays in the event loop until a signal ends it. During
// generation the signals still have their usual effect and end the program directly.
int cmdPreview(const char *projectFile)
{
    OpenProject p = openProject(projectFile, nullptr);
    const QString target = p.project.paths.previewFolder;
    Headless headless;
    PublishContext ctx = headless.context(p);
    generateSite(ctx, target);
    const QUrl url = headless.publisher.servedAddress(target);
    if (url.isEmpty())
        throw Error(u"Der Vorschau-Server konnte nicht gestartet werden. Die Seiten liegen in %1."_qs.arg(target));
    // In place before the address is printed, so a script may send its signal as soon as it has
    // read that line. A signal arriving before exec() is not lost: its byte waits in the pipe
    // until the loop runs.
    QuitOnSignals quit;
    out(u"Vorschau: %1"_qs.arg(url.toString()));
    out(u"Beenden mit Strg+C."_qs);
    QCoreApplication::exec();
    return 0; // the servers end with the publisher
}

struct ImportArgs {
    bool continueOnError = false;
    ExcelImportOptions options;
};

// The options after "--import P.ifs FILE", in any order, each once.
std::optional<ImportArgs> importArgs(int argc, char **argv)
{
    ImportArgs a;
    bool named = false, update = false;
    // argv[0] to argv[3] hold the program, the command, the project and the file, so the options
    // start at 4. An option given twice fails its own condition, matches no other and ends in
    // nullopt, as an unknown one does.
    for (int i = 4; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--continue-on-error" && !a.continueOnError)
            a.continueOnError = true;
        else if (arg == "--named-columns" && !named)
            named = a.options.namedColumns = true;
        else if (arg == "--update" && !update)
            update = a.options.update = true;
        else
            return std::nullopt;
    }
    return a;
}

// Appends or updates articles from a file. Exit code 1 means the import was stopped or an Error
// was thrown; dropped characters, cut texts and the list of changes are reported but leave the
// code at 0.
int cmdImport(const char *projectFile, const char *file, const ImportArgs &args)
{
    OpenProject p = openProject(projectFile, nullptr);
    ExcelImportHooks hooks;
    const bool continueOnError = args.continueOnError;
    // Answers in place of the user and prints question and answer together, so the log shows why
    // an import went on or stopped.
    hooks.askContinue = [continueOnError](const QString &prompt) {
        err(prompt + (continueOnError ? u" Ja"_qs : u" Nein"_qs));
        return continueOnError;
    };
    hooks.progress = [](int done, int total) {
        // 0 is excluded because 0 % 1000 is 0 too and would print a line before any row is done. A
        // call with 2000 of 2500 prints "2000 von 2500 Zeilen".
        if (done > 0 && done % 1000 == 0)
            out(u"%1 von %2 Zeilen"_qs.arg(done).arg(total));
        return true;
    };
    const ExcelImportResult r = importExcel(*p.table, absolute(file), hooks, args.options);
    // Closed before anything is reported, so the table is no longer open when the count appears,
    // whether the import stopped or went through.
    p.table->close();
    if (r.stopped) {
        err(u"Import abgebrochen, keine Artikel importiert."_qs);
        return 1;
    }
    out(importCountText(r));
    // Nothing changed silently, yet the articles came in: still success.
    if (const QString notes = importNotesText(r); !notes.isEmpty())
        err(notes);
    if (!r.changes.isEmpty())
        err(importChangesText(r));
    return 0;
}

// Writes the articles to a file and prints their number. The table is closed before the success
// line; if the export throws, it is released with p.
int cmdExportArticles(const char *projectFile, const char *file)
{
    OpenProject p = openProject(projectFile, nullptr);
    const int n = exportArticles(*p.table, absolute(file));
    p.table->close();
    out(u"%1 Artikel exportiert: %2"_qs.arg(n).arg(QDir::toNativeSeparators(absolute(file))));
    return 0;
}

// Tests give the upload a loopback server at a port of their own through
// VENALTO_TEST_FTP_PORT; it never leads anywhere but 127.0.0.1, and it wins
// over the project's [FTP] Port. Users get the server and port of their
// settings.
FtpEndpoint testEndpoint()
{
    FtpEndpoint endpoint;
    bool ok = false;
    const uint port = qEnvironmentVariable("VENALTO_TEST_FTP_PORT").toUInt(&ok);
    // Unset, empty or not a number leaves ok false, and 0 or a value such as 70000 fails the
    // range, which would not fit the cast below. In these cases the endpoint stays as constructed.
    if (ok && port > 0 && port < 65536) {
        endpoint.host = u"127.0.0.1"_qs;
        endpoint.port = static_cast<unsigned short>(port);
    }
    return endpoint;
}

// The pointer refers into argv, which lasts as long as the program, so nothing has to be copied or
// freed.
struct UploadArgs {
    const char *projectFile = nullptr;
    bool passwordStdin = false;
    bool dryRun = false;
    std::optional<QString> trustFingerprint;
};

// "--upload P.ifs" and its options in any order; nullopt for anything else.
std::optional<UploadArgs> uploadArgs(int argc, char **argv)
{
    UploadArgs a;
    // The project may stand before, between or after the options. A second project name or a
    // repeated option matches no branch and ends in nullopt; a path that begins with "--" has to
    // be written as "./--name".
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--password-stdin" && !a.passwordStdin) {
            a.passwordStdin = true;
        } else if (arg == "--dry-run" && !a.dryRun) {
            a.dryRun = true;
        } else if (arg == "--trust-fingerprint" && i + 1 < argc && !a.trustFingerprint) {
            // Takes the next argument whatever it is and steps over it. In "--trust-fingerprint
            // --dry-run" the value is therefore "--dry-run", which the check for "SHA256:" at the
            // end turns down.
            a.trustFingerprint = QString::fromLocal8Bit(argv[++i]).trimmed();
        } else if (arg.rfind("--trust-fingerprint=", 0) == 0 && !a.trustFingerprint) {
            // The form with "=": the prefix "--trust-fingerprint=" is 20 characters long, so the
            // value starts at offset 20. An empty value counts as given and fails the check at the
            // end.
            a.trustFingerprint = QString::fromLocal8Bit(argv[i] + 20).trimmed();
        } else if (arg.rfind("--", 0) != 0 && !a.projectFile) {
            a.projectFile = argv[i];
        } else {
            return std::nullopt;
        }
    }
    if (!a.projectFile || (a.trustFingerprint && !a.trustFingerprint->startsWith(u"SHA256:"_qs)))
        return std::nullopt;
    return a;
}

// As a shell reports a program ended by SIGINT.
constexpr int kInterruptedExit = 130;

// Uploads the project or, with --dry-run, shows what would be done. The password comes either from
// the first line of standard input or from the keychain, and is in the settings before the context
// is made. Returns 0 when the run reached its end, 130 when it was cancelled and 1 otherwise.
int cmdUpload(const UploadArgs &args)
{
    const char *projectFile = args.projectFile;
    const bool passwordStdin = args.passwordStdin;
    // Declared before p and so destroyed after it: the store outlives the project that was loaded
    // with it.
    std::unique_ptr<KeychainCredentialStore> keychain;
    OpenProject p;
    if (passwordStdin) {
        p = openProject(projectFile, nullptr);
        // The user name still comes from the project's workbook.
        readCredentials(p.project.settings, p.project.paths, nullptr);
        holdingSecret();
        std::string line;
        // At the end of input, or with an empty first line, line stays empty and the check below
        // ends the command. The buffers of line and password are each cleared once their content
        // has been passed on.
        std::getline(std::cin, line);
        QString password = QString::fromLocal8Bit(line.c_str());
        ::explicit_bzero(line.data(), line.size());
        // The upload would log in with the blanks trimmed off: with nothing.
        p.project.settings.passwort = trimmed32(password);
        clearSecret(password);
        if (p.project.settings.passwort.isEmpty())
            throw Error(u"Sie müssen zuerst Ihr Passwort angeben!"_qs);
    } else {
        keychain = std::make_unique<KeychainCredentialStore>();
        p = openProject(projectFile, keychain.get());
    }
    Headless headless;
    PublishContext ctx = headless.context(p);
    ctx.endpoint = testEndpoint();
    ctx.upload.trustFingerprint = args.trustFingerprint;
    {
        // Ctrl+C stops the upload as the window's "Abbrechen" does; a
        // second one ends the program at once.
        const QuitOnSignals interrupt(
            [&headless] {
                // Cancels first, then gives SIGINT its default effect, so that a second Ctrl+C can
                // end the program even if the upload is slow to stop. The destructor of interrupt
                // later restores the handling from before.
                headless.publisher.uploadJob().cancel();
                ::signal(SIGINT, SIG_DFL);
            },
            false);
        // Runs inside the block so that the signal handling ends with the upload; the messages
        // below are printed with the old handling back in place.
        args.dryRun ? probelaufClick(ctx) : hochladenClick(ctx);
    }
    // The checks report through the message box too: the result says
    // whether the upload went through to its end.
    const bool arrived = ctx.uploaded && ctx.uploaded->success;
    // A check that ends the run early leaves ctx.uploaded empty, so arrived is false: its message
    // goes to standard error and the exit code becomes 1.
    for (const QString &m : std::as_const(headless.dialogs.messages))
        arrived ? out(m) : err(m);
    // Asked before the general result, since a cancelled upload would otherwise be reported as an
    // ordinary failure with 1.
    if (ctx.uploaded && ctx.uploaded->cancelled)
        return kInterruptedExit;
    return arrived ? 0 : 1;
}

// Exit code 2 tells a script that the call itself was wrong and no command was run.
int usage(const char *what)
{
    err(u"venalto: %1 (siehe venalto --help)"_qs.arg(QString::fromLocal8Bit(what)));
    return 2;
}

} // namespace

// Returns false when the caller should start the window: without arguments, or when the first one
// is no option, such as a project file. Otherwise it returns true with *exitCode set, for an
// unknown "--" command as well. An exception other than Error is not caught here.
bool handle(int argc, char **argv, int *exitCode)
{
    if (argc < 2)
        return false;
    const std::string cmd = argv[1];
    if (cmd == "--help" || cmd == "-h") {
        // Answered before the QCoreApplication and the installation are set up, so the help
        // appears even where no base directory can be found or made.
        std::fputs(kHelp, stdout);
        *exitCode = 0;
        return true;
    }
    if (cmd.rfind("--", 0) != 0)
        return false;

    // Local to this call and made after the cases that return false, so the window's start can
    // create its own application object: Qt allows one at a time.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(u"Venalto"_qs);
    const int n = argc - 2; // arguments after the command
    try {
        // Each branch checks the number of arguments before it touches argv, and a known command
        // with wrong ones falls through to usage(). The two option parsers are called twice, once
        // as a test and once for the value; they have no side effects, so both calls agree.
        if (cmd == "--new" && n == 1)
            *exitCode = cmdNew(argv[2]);
        else if (cmd == "--export" && n == 2)
            *exitCode = cmdExport(argv[2], argv[3]);
        else if (cmd == "--preview" && n == 1)
            *exitCode = cmdPreview(argv[2]);
        else if (cmd == "--import" && n >= 2 && importArgs(argc, argv))
            *exitCode = cmdImport(argv[2], argv[3], *importArgs(argc, argv));
        else if (cmd == "--export-articles" && n == 2)
            *exitCode = cmdExportArticles(argv[2], argv[3]);
        else if (cmd == "--upload" && uploadArgs(argc, argv))
            *exitCode = cmdUpload(*uploadArgs(argc, argv));
        else if (cmd == "--make-demo" && n == 1) {
            // Needs no installation: the base directory is the argument itself, and the table is
            // handed over unopened for makeDemoProject() to use.
            auto table = makeDbfArticleTable();
            out(makeDemoProject(absolute(argv[2]), *table));
            *exitCode = 0;
        } else
            *exitCode = usage(("falscher Aufruf: " + cmd).c_str());
    } catch (const Error &e) {
        err(e.message());
        *exitCode = 1;
    }
    return true;
}

} // namespace venalto::cli
