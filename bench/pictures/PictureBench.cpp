// Pictures for the web from 12 MP phone photos (4000 x 3000, an EXIF block
// with orientation and GPS), in one run:
// 1. each library derives the three widths as JPEG and WebP from PHOTOS
//    photos in a child process of its own: wall time and peak memory;
// 2. `venalto --export` of a project of the mode with ARTICLES articles,
//    each with its own photo: once without pictures, then with the photos
//    new (all derived) and again with nothing changed (none derived).
// Run: bench_pictures [WORKFOLDER] [PHOTOS (1000)] [ARTICLES (200)]; VENALTO_BENCH_KEEP=1 keeps
// the project of part 2 in WORKFOLDER.
#include "TestPhoto.h"
#include "catalogue/DbfArticleTable.h"
#include "platform/Error.h"
#include "platform/IniFile.h"
#include "VipsPictures.h"
#include "platform/pictures/PictureSizes.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace venalto;

namespace {

constexpr int kDistinct = 4; // distinct photos; the others are copies under their own names
const QList<int> kWidths = {320, 800, 1600};

// peakKiB carries ru_maxrss as it comes, which Linux counts in KiB; the reports divide it by 1024
// to print MB.
struct Child {
    double seconds = 0;
    long peakKiB = 0;
};

// Runs work in a child process; its wall time and peak memory.
Child inChild(const std::function<void()> &work)
{
    // Text still buffered in stdout would be copied into the child by fork, and the freopen in
    // runProgram flushes the stream, so it would come out twice.
    std::fflush(stdout);
    QElapsedTimer t;
    t.start();
    const pid_t pid = ::fork();
    if (pid == 0) {
        // An Error has to end here in the child: further up it would unwind into main's handler
        // and leave a second copy of the benchmark running its clean-up. _exit skips the exit
        // handlers and buffers inherited from the parent.
        try {
            work();
        } catch (const Error &e) {
            std::fprintf(stderr, "%s\n", qPrintable(e.message()));
            ::_exit(1);
        }
        ::_exit(0);
    }
    int status = 0;
    // wait4 gives the usage of this one child, whereas getrusage(RUSAGE_CHILDREN) would give the
    // largest peak of all children so far. If fork failed, the test below stops before waiting; an
    // end by signal counts as a failure like a non-zero exit code.
    struct rusage ru {};
    if (pid < 0 || ::wait4(pid, &status, 0, &ru) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw Error(QStringLiteral("child failed"));
    return {t.nsecsElapsed() / 1e9, ru.ru_maxrss};
}

// Replaces the forked child with program, so the time includes its start. If it cannot be started,
// the child exits with 127, which inChild turns into an Error. Only stdout goes to the log; stderr
// stays that of the benchmark.
Child runProgram(const QString &program, const QStringList &args, const QString &log)
{
    return inChild([&] {
        std::vector<QByteArray> argv8{program.toLocal8Bit()};
        for (const QString &a : args)
            argv8.push_back(a.toLocal8Bit());
        // These pointers borrow the bytes held by argv8, so argv8 must stay alive and unchanged
        // until execvp has taken them.
        std::vector<char *> argv;
        for (QByteArray &a : argv8)
            argv.push_back(a.data());
        // execvp finds the end of the arguments by this null pointer.
        argv.push_back(nullptr);
        // Opened for appending, since several runs write to the same log one after the other.
        if (FILE *f = std::freopen(log.toLocal8Bit().constData(), "a", stdout))
            (void)f;
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    });
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        throw Error(QStringLiteral("cannot write ") + path);
}

// Counts the files directly in folder; those in subfolders are left out.
qint64 bytesIn(const QString &folder)
{
    qint64 n = 0;
    for (QDirIterator it(folder, QDir::Files); it.hasNext();)
        n += QFileInfo(it.next()).size();
    return n;
}

// count photos named foto0001.jpg ... in folder, kDistinct of them distinct.
void makePhotos(const QString &folder, int count)
{
    QDir().mkpath(folder);
    // testPhoto runs once for each distinct photo, however many files are wanted. With count 10,
    // photo 0 becomes files 1, 5 and 9, and photo 3 becomes files 4 and 8.
    for (int d = 0; d < kDistinct; ++d) {
        const QByteArray photo = test::testPhoto(4000, 3000, d % 2 ? 6 : 1, quint32(d + 1));
        // Four digits with leading zeros: i = 41 gives foto0042.jpg. makeProject and setPictures
        // build the same names for the field BILD, so the pattern must change in all three places
        // together.
        for (int i = d; i < count; i += kDistinct)
            writeFile(folder + QStringLiteral("/foto%1.jpg").arg(i + 1, 4, 10, QChar(u'0')), photo);
    }
    std::printf("  %d photos of 4000 x 3000, %.1f MB each on average\n", count,
                double(bytesIn(folder)) / count / 1e6);
}

void compareLibraries(const QString &root, int count)
{
    std::printf("Deriving 320/800/1600 px, JPEG and WebP, from %d photos:\n", count);
    const QString photos = root + QStringLiteral("/photos");
    makePhotos(photos, count);
    const QStringList names = QDir(photos).entryList(QDir::Files, QDir::Name);
    // The number is the LIBRARY argument that derive reads in the child; the text is only for the
    // report.
    for (const auto &[library, name] : {std::pair{0, "libvips"}, std::pair{1, "Qt + WebP plugin (taken)"}}) {
        const QString out = root + QStringLiteral("/out");
        // Emptied before each library, so that the bytes counted below are those of this library
        // alone.
        QDir(out).removeRecursively();
        QDir().mkpath(out);
        // A program of its own for each library, so that its peak memory is its own.
        const Child c = runProgram(QCoreApplication::applicationFilePath(),
                                   {QStringLiteral("--derive"), QString::number(library), photos, out},
                                   root + QStringLiteral("/derive.log"));
        std::printf("  %-17s %7.1f s, %6.0f ms a photo, peak %5.0f MB, written %.1f MB\n", name, c.seconds,
                    c.seconds * 1000 / count, c.peakKiB / 1024.0, double(bytesIn(out)) / 1e6);
        QDir(out).removeRecursively();
    }
    QDir(photos).removeRecursively();
}

// Keeps the layout below from: from/a/b goes to to/a/b. Folders without files are not created, and
// a file already at the target raises an Error, since QFile::copy does not overwrite.
void copyTree(const QString &from, const QString &to)
{
    QDir().mkpath(to);
    for (QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
        const QString f = it.next();
        const QString rel = QDir(from).relativeFilePath(f);
        QDir().mkpath(QFileInfo(to + u'/' + rel).absolutePath());
        if (!QFile::copy(f, to + u'/' + rel))
            throw Error(QStringLiteral("cannot copy ") + f);
    }
}

// A project of the mode with its own photo for each article; returns the
// project file.
QString makeProject(const QString &venalto, const QString &root, int articles)
{
    const QString base = root + QStringLiteral("/base");
    QDir().mkpath(root + QStringLiteral("/etc"));
    writeFile(root + QStringLiteral("/etc/venaltopfad.ini"), "[Pfad]\r\nPfad=" + base.toLocal8Bit() + "\r\n");
    copyTree(QStringLiteral(VENALTO_SOURCE_DIR "/templates"), base + QStringLiteral("/data"));
    // Set in this process because execvp hands its environment on; it must come before the first
    // run of venalto, and the later exports inherit it too.
    qputenv("VENALTO_SYSCONFDIR", (root + QStringLiteral("/etc")).toLocal8Bit());
    runProgram(venalto, {QStringLiteral("--new"), QStringLiteral("bench")}, root + QStringLiteral("/venalto.log"));
    const QString ifs = base + QStringLiteral("/bench.ifs");
    IniFile ini(ifs);
    for (const auto &[section, key, value] :
         {std::tuple{"Adresse", "Name", "Radhaus Beispiel"}, std::tuple{"Adresse", "Strasse", "Musterweg 1"},
          std::tuple{"Adresse", "PLZ", "12345"}, std::tuple{"Adresse", "Ort", "Beispielstadt"},
          std::tuple{"Adresse", "Email", "laden@radhaus.example"}, std::tuple{"Recht", "Aktiv", "1"},
          std::tuple{"Recht", "Adresse", "https://www.radhaus.example/shop/"}})
        ini.write(QLatin1String(section), QLatin1String(key), QLatin1String(value));
    const QString data = base + QStringLiteral("/bench/data/");
    makePhotos(data, articles);
    auto table = makeDbfArticleTable();
    table->setFolder(data);
    table->open();
    // Article 42 (i = 41) gets Gruppe 2, number A42, price 42,90 and foto0042.jpg. There are ten
    // groups, and prices start again at 1,90 with article 501.
    for (int i = 0; i < articles; ++i) {
        table->append();
        table->setFieldText(field::GRUPPE, QStringLiteral("Gruppe %1").arg(i % 10 + 1));
        table->setFieldText(field::NAME, QStringLiteral("Artikel %1").arg(i + 1));
        table->setFieldText(field::NUMMER, QStringLiteral("A%1").arg(i + 1));
        table->setFieldText(field::PREIS, QStringLiteral("%1,90").arg(i % 500 + 1));
        table->setFieldText(field::BILD, QStringLiteral("foto%1.jpg").arg(i + 1, 4, 10, QChar(u'0')));
        table->setFieldText(field::NOTES, QStringLiteral("Ein Artikel mit einem Foto."));
        table->post();
    }
    table->close();
    return ifs;
}

// Fills or empties BILD in every record. The photo number follows the order in which the table is
// walked, so each article has its own photo whatever that order is.
void setPictures(const QString &data, bool on, int articles)
{
    auto table = makeDbfArticleTable();
    table->setFolder(data);
    table->open();
    int i = 0;
    for (table->first(); !table->atEnd(); table->next(), ++i) {
        table->edit();
        table->setFieldText(field::BILD, on ? QStringLiteral("foto%1.jpg").arg(i + 1, 4, 10, QChar(u'0')) : QString());
        table->post();
    }
    table->close();
    // A different count would mean an export of another size than the report states, or names of
    // photos that were never written.
    if (i != articles)
        throw Error(QStringLiteral("table holds %1 articles").arg(i));
}

void benchExport(const QString &root, int articles)
{
    std::printf("venalto --export of a project of the mode, %d articles with a photo each:\n", articles);
    const QString venalto = QStringLiteral(VENALTO_EXECUTABLE);
    const QString ifs = makeProject(venalto, root, articles);
    const QString data = root + QStringLiteral("/base/bench/data");
    const QString site = root + QStringLiteral("/site");
    const QString log = root + QStringLiteral("/export.log");
    // All five exports go into the same site folder, so the order of the calls below decides what
    // each one finds there.
    const auto exportOnce = [&] { return runProgram(venalto, {QStringLiteral("--export"), ifs, site}, log); };
    setPictures(data, false, articles);
    // This first export is not measured: it fills the empty site folder, so that the next one is a
    // repeated export, as the unchanged ones with photos are.
    exportOnce();
    const Child without = exportOnce();
    setPictures(data, true, articles);
    const Child fresh = exportOnce();
    const Child unchanged = exportOnce();
    const Child again = exportOnce();
    // Other load on the machine mostly lengthens a run, so the shorter time is nearer to the real
    // cost.
    const double second = std::min(unchanged.seconds, again.seconds);
    std::printf("  without pictures:         %7.3f s, peak %4.0f MB\n", without.seconds, without.peakKiB / 1024.0);
    std::printf("  photos new (derived):     %7.3f s, peak %4.0f MB\n", fresh.seconds, fresh.peakKiB / 1024.0);
    std::printf("  nothing changed:          %7.3f s, peak %4.0f MB (better of two)\n", second,
                unchanged.peakKiB / 1024.0);
    // With 2.0 s without pictures and 2.1 s with nothing changed, this prints 5.0 %.
    std::printf("  nothing changed adds %.1f %% to the export without pictures\n",
                (second - without.seconds) / without.seconds * 100.0);
}

} // namespace

// bench_pictures --derive LIBRARY PHOTOS OUT: the work of one library.
int derive(const QStringList &args)
{
    const bool vips = args[2].toInt() == 0;
    const QString photos = args[3], out = args[4];
    // The first photo that fails ends the child with 1, and inChild then throws in the parent, so
    // no figures are printed for a library that did only part of the work.
    try {
        for (const QString &n : QDir(photos).entryList(QDir::Files, QDir::Name))
            if (!(vips ? derivePictureVips : derivePicture)(photos + u'/' + n, out, QFileInfo(n).completeBaseName(), kWidths))
                throw Error(QStringLiteral("not derived: ") + n);
    } catch (const Error &e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        return 1;
    }
    return 0;
}

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv); // Qt's image plugins
    const QStringList args = app.arguments();
    // Must come before the work folder is read from args: a child would otherwise take "--derive"
    // for it and start the whole benchmark again.
    if (args.size() == 5 && args[1] == u"--derive")
        return derive(args);
    const QString root = args.size() > 1 ? args[1] : QDir::tempPath() + QStringLiteral("/venalto-bench-pictures");
    const int photos = args.size() > 2 ? args[2].toInt() : 1000;
    const int articles = args.size() > 3 ? args[3].toInt() : 200;
    try {
        // Deletes everything under root, here and before the second part, so WORKFOLDER must be a
        // folder used for nothing else. makeProject relies on the empty start, since copyTree
        // refuses existing files.
        QDir(root).removeRecursively();
        compareLibraries(root, photos);
        QDir(root).removeRecursively();
        benchExport(root, articles);
        // Being set is enough, whatever the value: VENALTO_BENCH_KEEP=0 keeps the project as well.
        if (!qEnvironmentVariableIsSet("VENALTO_BENCH_KEEP"))
            QDir(root).removeRecursively();
    } catch (const Error &e) {
        // After an Error the work folder is left as it is, with the logs written so far.
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        return 1;
    }
    return 0;
}
