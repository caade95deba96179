// The command a trader runs, on real projects: for each size an
// installation with its template folder, a project made by `venalto --new`,
// its dBase table filled with articles in groups, each with a ten-line
// description and one of 50 pictures. Times `venalto --export` into a new
// folder against `cp -r` of the finished site and Hugo building a plain
// site of as many pages, in turn within one run, and reports the export's
// peak memory. Then the trader's everyday work on the finished site: the
// export again with nothing changed (the pages generated and compared, no
// file written: the floor of any re-export) and after one article's price
// changed, each with the files it wrote, against the full export. Goals:
// nothing changed writes 0 files; one changed article at most 0.1 times
// the full export; the full export at most 1.2 times `cp -r`.
// Run: bench_sitegen [WORKFOLDER] [ARTICLES/GROUPS ...]
// (default the four sizes 10000/200 10000/2000 100000/20 100000/2000).
// VENALTO_BENCH_REPEATS (default 3), VENALTO_BENCH_ASORT=1 (NAME order),
// VENALTO_BENCH_NO_HUGO, VENALTO_BENCH_NO_REEXPORT.
#include "catalogue/DbfArticleTable.h"
#include "platform/Error.h"
#include "platform/FileStamp.h"
#include "platform/IniFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace venalto;

namespace {

// Times whole program runs from outside, each as a child process. For each size main calls
// benchSize, which has makeProject build an installation and then repeats the export, the copy and
// the Hugo build in turn through runChild, printing medians at the end. makeProject also sets
// VENALTO_SYSCONFDIR in this process, and the later exports inherit it, so it must run before
// them. Any failing step throws an Error that ends the whole run with exit code 2.
constexpr int kPictures = 50;

// Both numbers must be at least 1, which main checks; groups is a divisor in makeProject.
struct Size {
    int articles, groups;
};

struct Child {
    double seconds = 0;
    long peakKiB = 0;
};

// Runs a program to its end and reports its wall time and peak memory.
Child runChild(const QString &program, const QStringList &args, const QString &logFile = {})
{
    // argv holds pointers into these byte arrays, so they are filled completely first and have to
    // live until execvp.
    std::vector<QByteArray> argv8{program.toLocal8Bit()};
    for (const QString &a : args)
        argv8.push_back(a.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &a : argv8)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    // The log is opened for appending, so the output of all repeats gathers in one file; without a
    // log it is dropped.
    const QByteArray log = logFile.isEmpty() ? QByteArray("/dev/null") : logFile.toLocal8Bit();
    std::fflush(stdout); // or the child would print it again
    QElapsedTimer t;
    t.start();
    const pid_t pid = ::fork();
    // execvp looks up plain names such as cp or hugo in PATH and returns only on failure. _exit
    // then leaves without running the exit handlers and buffers copied from the parent. Only
    // standard output is redirected, so error messages still reach the console.
    if (pid == 0) {
        if (FILE *f = std::freopen(log.constData(), "a", stdout))
            (void)f;
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    struct rusage ru{};
    // wait4 gives the resource usage of this one child, where RUSAGE_CHILDREN would give the
    // largest peak of all children so far. A child ended by a signal is reported as exit -1.
    if (pid < 0 || ::wait4(pid, &status, 0, &ru) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw Error(program + QStringLiteral(" failed (exit %1)").arg(WIFEXITED(status) ? WEXITSTATUS(status) : -1));
    return {t.nsecsElapsed() / 1e9, ru.ru_maxrss};
}

// Takes a copy, so the caller's order is kept. With an even number of values the upper of the two
// middle ones is returned: 1, 2, 3, 4 gives 3. The list must not be empty, which holds because
// repeats is at least 1.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// QFile::copy does not overwrite, so a file already present in the target ends the copy with an
// Error. benchSize clears the root beforehand.
void copyTree(const QString &from, const QString &to)
{
    QDir().mkpath(to);
    QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString f = it.next();
        const QString rel = QDir(from).relativeFilePath(f);
        QDir().mkpath(QFileInfo(to + u'/' + rel).absolutePath());
        if (!QFile::copy(f, to + u'/' + rel))
            throw Error(QStringLiteral("cannot copy ") + f);
    }
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        throw Error(QStringLiteral("cannot write ") + path);
}

// An installation (path settings, base folder, template folder) with the
// project "bench" made by the program itself; returns its project file.
QString makeProject(const QString &venalto, const QString &root, const Size &size)
{
    const QString base = root + QStringLiteral("/base");
    QDir().mkpath(root + QStringLiteral("/etc"));
    writeFile(root + QStringLiteral("/etc/venaltopfad.ini"), "[Pfad]\r\nPfad=" + base.toLocal8Bit() + "\r\n");
    copyTree(QStringLiteral(VENALTO_SOURCE_DIR "/templates"), base + QStringLiteral("/data"));
    // Set in this process because children started by fork inherit it. Each size points it to its
    // own installation.
    qputenv("VENALTO_SYSCONFDIR", (root + QStringLiteral("/etc")).toLocal8Bit());
    runChild(venalto, {QStringLiteral("--new"), QStringLiteral("bench")});
    const QString ifs = base + QStringLiteral("/bench.ifs");
    // Confirms that the program really used the base folder from the path settings.
    if (!QFile::exists(ifs))
        throw Error(QStringLiteral("no project file ") + ifs);
    // The sort choice: VENALTO_BENCH_ASORT=1 sorts by NAME.
    IniFile(ifs).write(QStringLiteral("Sort"), QStringLiteral("Ja"),
                       qEnvironmentVariableIntValue("VENALTO_BENCH_ASORT") == 1 ? QStringLiteral("1")
                                                                                : QStringLiteral("0"));

    const QString data = base + QStringLiteral("/bench/data/");
    QRandomGenerator rng(7);
    for (int p = 1; p <= kPictures; ++p) {
        QByteArray bytes(30000, Qt::Uninitialized);
        for (char &c : bytes)
            c = char(rng.generate() & 0xFF);
        writeFile(data + QStringLiteral("bild%1.jpg").arg(p, 2, 10, QChar(u'0')), bytes);
    }
    auto table = makeDbfArticleTable();
    table->setFolder(data);
    table->open();
    QElapsedTimer t;
    t.start();
    // With 2,000 groups, article 2345 falls into "Gruppe 0346", as 2345 % 2000 + 1 = 346. Groups
    // are dealt out in turn, so 10,000 articles in 2,000 groups make five each, lying 2,000
    // records apart.
    for (int i = 0; i < size.articles; ++i) {
        QStringList notes;
        for (int l = 1; l <= 10; ++l)
            notes << QStringLiteral("Beschreibungszeile %1 des Artikels %2 mit etwas Text.").arg(l).arg(i, 6, 10, QChar(u'0'));
        table->append();
        table->setFieldText(field::GRUPPE, QStringLiteral("Gruppe %1").arg(i % size.groups + 1, 4, 10, QChar(u'0')));
        table->setFieldText(field::NAME, QStringLiteral("Artikel %1").arg(i, 6, 10, QChar(u'0')));
        table->setFieldText(field::NUMMER, QStringLiteral("A%1").arg(i, 6, 10, QChar(u'0')));
        table->setFieldText(field::PREIS, QStringLiteral("%1,%2").arg(i % 500 + 1).arg(i % 100, 2, 10, QChar(u'0')));
        table->setFieldText(field::BILD, QStringLiteral("bild%1.jpg").arg(i % kPictures + 1, 2, 10, QChar(u'0')));
        table->setFieldText(field::NOTES, notes.join(QStringLiteral("\r\n")));
        table->post();
    }
    // The export runs as another process on these files, so the table is closed before it starts.
    table->close();
    std::printf("  project made: %d articles in %d groups in %.1f s\n", size.articles, size.groups, t.nsecsElapsed() / 1e9);
    // A trader's table was written well before the run.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    return ifs;
}

// Every file below folder as the file system stamps it.
QHash<QString, FileStamp> stamps(const QString &folder)
{
    QHash<QString, FileStamp> out;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        struct stat st {};
        if (::lstat(QFile::encodeName(path).constData(), &st) == 0)
            out.insert(path, FileStamp::of(st));
    }
    return out;
}

// Files new or written again since before.
int filesWritten(const QHash<QString, FileStamp> &before, const QHash<QString, FileStamp> &after)
{
    int n = 0;
    for (auto it = after.cbegin(); it != after.cend(); ++it)
        if (!before.contains(it.key()) || !(before.value(it.key()) == it.value()))
            ++n;
    return n;
}

// The price of the article in the middle of the table, as the trader types it.
void changeOnePrice(const QString &dataFolder, int articles, int round)
{
    auto table = makeDbfArticleTable();
    table->setFolder(dataFolder);
    table->open();
    table->goToRecordNumber(articles / 2 + 1);
    table->edit();
    table->setFieldText(field::PREIS, QStringLiteral("%1,99").arg(1000 + round));
    table->post();
    table->close();
}

// The export again into the finished site: repeats times with nothing
// changed, then repeats times after one changed price.
void benchReexport(const QString &venalto, const QString &root, const QString &ifs, const Size &size, int repeats,
                   double fullExport)
{
    const QString site = root + QStringLiteral("/site");
    const QString log = root + QStringLiteral("/export.log");
    const QStringList args = {QStringLiteral("--export"), ifs, site};
    std::vector<double> same, changed;
    int sameWritten = 0, changedWritten = 0;
    for (int r = 0; r < repeats; ++r) {
        // Stamps of a run just made are trusted only once they settled.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const auto before = stamps(site);
        same.push_back(runChild(venalto, args, log).seconds);
        sameWritten = std::max(sameWritten, filesWritten(before, stamps(site)));
    }
    for (int r = 0; r < repeats; ++r) {
        changeOnePrice(root + QStringLiteral("/base/bench/data/"), size.articles, r);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const auto before = stamps(site);
        changed.push_back(runChild(venalto, args, log).seconds);
        changedWritten = std::max(changedWritten, filesWritten(before, stamps(site)));
    }
    std::printf("  export again, nothing changed (generation alone, no writes): %.3f s, %d files written, "
                "%.3f of the full export\n",
                median(same), sameWritten, median(same) / fullExport);
    std::printf("  export again, one price changed: %.3f s, %d files written, %.3f of the full export\n",
                median(changed), changedWritten, median(changed) / fullExport);
    std::fflush(stdout);
}

void benchSize(const QString &venalto, const QString &root, const Size &size, int repeats, bool hugo)
{
    std::printf("%d articles / %d groups:\n", size.articles, size.groups);
    QDir(root).removeRecursively();
    const QString ifs = makeProject(venalto, root, size);
    const QString site = root + QStringLiteral("/site");
    const QString copy = root + QStringLiteral("/site-copy");
    const QString hugoSite = root + QStringLiteral("/hugo");
    if (hugo)
        runChild(QStringLiteral("bash"), {QStringLiteral(VENALTO_SOURCE_DIR "/bench/sitegen/make_hugo_site.sh"), hugoSite,
                                          QString::number(size.articles), QString::number(size.groups)});
    std::vector<double> exports, copies, hugos, ratios, hugoRatios;
    long peak = 0;
    for (int r = 0; r < repeats; ++r) {
        QDir(site).removeRecursively();
        const Child e = runChild(venalto, {QStringLiteral("--export"), ifs, site}, root + QStringLiteral("/export.log"));
        peak = std::max(peak, e.peakKiB);
        QDir(copy).removeRecursively();
        const Child c = runChild(QStringLiteral("cp"), {QStringLiteral("-r"), site, copy});
        exports.push_back(e.seconds);
        copies.push_back(c.seconds);
        ratios.push_back(e.seconds / c.seconds);
        if (hugo) {
            QDir(hugoSite + QStringLiteral("/public")).removeRecursively();
            const Child h = runChild(QStringLiteral("hugo"), {QStringLiteral("--quiet"), QStringLiteral("-s"), hugoSite});
            hugos.push_back(h.seconds);
            hugoRatios.push_back(e.seconds / h.seconds);
        }
    }
    const int files = int(QDir(site).entryList(QDir::Files).size());
    std::printf("  venalto --export: %.3f s (median of %d; %.3f-%.3f), %d files, peak %.0f MB\n", median(exports),
                repeats, *std::min_element(exports.begin(), exports.end()),
                *std::max_element(exports.begin(), exports.end()), files, peak / 1024.0);
    std::printf("  cp -r of the site: %.3f s\n", median(copies));
    std::printf("  export / cp -r: %.2f (pair by pair; %.2f-%.2f)\n", median(ratios),
                *std::min_element(ratios.begin(), ratios.end()), *std::max_element(ratios.begin(), ratios.end()));
    if (hugo) {
        std::printf("  hugo, %d pages: %.3f s\n", size.articles + size.groups, median(hugos));
        std::printf("  export / hugo: %.2f\n", median(hugoRatios));
    }
    std::fflush(stdout);
    if (!qEnvironmentVariableIsSet("VENALTO_BENCH_NO_REEXPORT")) {
        // The last full export is the site to export into again.
        QDir(site).removeRecursively();
        runChild(venalto, {QStringLiteral("--export"), ifs, site}, root + QStringLiteral("/export.log"));
        benchReexport(venalto, root, ifs, size, repeats, median(exports));
    }
    QDir(site).removeRecursively();
    QDir(copy).removeRecursively();
    QDir(hugoSite).removeRecursively();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // An unset variable or one that is not a number reads as 0, so both lead to 3 repeats.
    const int repeats = qEnvironmentVariableIntValue("VENALTO_BENCH_REPEATS") > 0
                            ? qEnvironmentVariableIntValue("VENALTO_BENCH_REPEATS")
                            : 3;
    // Only its presence counts: even a value of 0 turns Hugo off.
    const bool hugo = !qEnvironmentVariableIsSet("VENALTO_BENCH_NO_HUGO");
    try {
        QTemporaryDir tmp;
        QStringList args = app.arguments().mid(1);
        static const QRegularExpression sizeArg(QStringLiteral("^\\d+/\\d+$"));
        // A first argument that does not look like 10000/200 is the work folder and is taken off
        // the list; the others must be sizes. Without one the temporary folder is used, which is
        // deleted when the try block is left.
        const QString work =
            !args.isEmpty() && !sizeArg.match(args.first()).hasMatch() ? args.takeFirst() : tmp.path();
        std::vector<Size> sizes;
        for (const QString &a : args) {
            const QStringList p = a.split(u'/');
            // toInt gives 0 for a number too large for int, so such a size is refused here
            // although it has the right form.
            if (p.size() != 2 || p[0].toInt() < 1 || p[1].toInt() < 1)
                throw Error(QStringLiteral("size as ARTICLES/GROUPS: ") + a);
            sizes.push_back({p[0].toInt(), p[1].toInt()});
        }
        if (sizes.empty())
            sizes = {{10000, 200}, {10000, 2000}, {100000, 20}, {100000, 2000}};
        for (const Size &s : sizes)
            benchSize(QStringLiteral(VENALTO_EXECUTABLE), work + QStringLiteral("/%1-%2").arg(s.articles).arg(s.groups), s,
                      repeats, hugo);
    } catch (const Error &e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        return 2;
    }
    return 0;
}
