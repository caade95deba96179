// A project of 10,000 articles in 200 groups, each with a ten-line
// description and one of 50 pictures, on the real dBase table. Times the
// whole generation run, `cp -r` of the finished site and Hugo building a
// plain site of as many pages, and prints the ratios.
#include "catalogue/DbfArticleTable.h"
#include "platform/Error.h"
#include "platform/fileops/CopyJob.h"
#include "sitegen/Cart.h"
#include "sitegen/Catalogue.h"
#include "sitegen/FinalCopy.h"
#include "sitegen/GenerationRun.h"
#include "sitegen/InfoPages.h"
#include "sitegen/PriceList.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>
#include <vector>

using namespace venalto;

namespace {

constexpr int kArticles = 10000;
constexpr int kGroups = 200;
constexpr int kPictures = 50;

void copyTree(const QString &from, const QString &to)
{
    QDir().mkpath(to);
    QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString f = it.next();
        const QString rel = QDir(from).relativeFilePath(f);
        QDir().mkpath(QFileInfo(to + u'/' + rel).absolutePath());
        QFile::remove(to + u'/' + rel);
        if (!QFile::copy(f, to + u'/' + rel))
            throw Error(QStringLiteral("cannot copy ") + f);
    }
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double timeProcess(const QString &program, const QStringList &args)
{
    QElapsedTimer t;
    t.start();
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(program, args);
    if (!p.waitForFinished(-1) || p.exitCode() != 0)
        throw Error(program + QStringLiteral(" failed: ") + QString::fromLocal8Bit(p.readAll()));
    return t.nsecsElapsed() / 1e9;
}

void makeProject(ProjectPaths &paths)
{
    const QString source = QStringLiteral(VENALTO_SOURCE_DIR);
    copyTree(source + QStringLiteral("/templates"), paths.templateFolder);
    QDir().mkpath(paths.dataFolder);
    for (const char *f : {"artikel.dbf", "artikel.dbt", "artikel.MDX"})
        QFile::copy(paths.templateFolder + QLatin1String(f), paths.dataFolder + QLatin1String(f));
    QRandomGenerator rng(7);
    for (int p = 1; p <= kPictures; ++p) {
        QByteArray bytes(30000, Qt::Uninitialized);
        for (char &c : bytes)
            c = char(rng.generate() & 0xFF);
        QFile f(paths.dataFolder + QStringLiteral("bild%1.jpg").arg(p, 2, 10, QChar(u'0')));
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            throw Error(QStringLiteral("cannot write a picture"));
    }
    auto table = makeDbfArticleTable();
    table->setFolder(paths.dataFolder);
    table->open();
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < kArticles; ++i) {
        QStringList notes;
        for (int l = 1; l <= 10; ++l)
            notes << QStringLiteral("Beschreibungszeile %1 des Artikels %2 mit etwas Text.").arg(l).arg(i, 5, 10, QChar(u'0'));
        table->append();
        table->setFieldText(field::GRUPPE, QStringLiteral("Gruppe %1").arg(i % kGroups + 1, 3, 10, QChar(u'0')));
        table->setFieldText(field::NAME, QStringLiteral("Artikel %1").arg(i, 5, 10, QChar(u'0')));
        table->setFieldText(field::NUMMER, QStringLiteral("A%1").arg(i, 5, 10, QChar(u'0')));
        table->setFieldText(field::PREIS, QStringLiteral("%1,%2").arg(i % 500 + 1).arg(i % 100, 2, 10, QChar(u'0')));
        table->setFieldText(field::BILD, QStringLiteral("bild%1.jpg").arg(i % kPictures + 1, 2, 10, QChar(u'0')));
        table->setFieldText(field::NOTES, notes.join(QStringLiteral("\r\n")));
        table->post();
    }
    table->close();
    std::printf("project made: %d articles in %.1f s\n", kArticles, t.nsecsElapsed() / 1e9);
    // A trader's table was written well before the run; the engine trusts
    // its copy of a table only once the file has settled for a second.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
}

// One run step by step, for where the time goes.
void timeSteps(SiteContext &ctx)
{
    QElapsedTimer t;
    const auto step = [&](const char *name, const std::function<void()> &f) {
        t.start();
        f();
        std::printf("  %-22s %8.3f s\n", name, t.nsecsElapsed() / 1e9);
    };
    Katalog katalog;
    step("artikelPruefen", [&] { artikelPruefen(ctx); });
    step("kontakt, versand", [&] { kontaktSchreiben(ctx); versandSchreiben(ctx); });
    step("gruppenSammeln", [&] { katalog = gruppenSammeln(ctx); });
    step("menuSchreiben", [&] { menuSchreiben(ctx, katalog.gruppen); });
    step("katalogSchreiben", [&] { katalogSchreiben(ctx, katalog); });
    step("preislisteSchreiben", [&] { preislisteSchreiben(ctx); });
    step("cart and forms", [&] {
        warenkorbSchreiben(ctx);
        bestellformSchreiben(ctx, false);
        bestellformSchreiben(ctx, true);
    });
    step("agb, haupt, white", [&] { agbSchreiben(ctx); hauptSchreiben(ctx); whiteSchreiben(ctx); });
    step("schlussKopieren", [&] { schlussKopieren(ctx); });
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int kRepeats = qEnvironmentVariableIntValue("VENALTO_BENCH_REPEATS") > 0
                             ? qEnvironmentVariableIntValue("VENALTO_BENCH_REPEATS")
                             : 3;
    try {
        QTemporaryDir tmp;
        const QString work = argc > 1 ? QString::fromLocal8Bit(argv[1]) : tmp.path();
        QDir(work).removeRecursively();
        QDir().mkpath(work);

        ProjectPaths paths;
        paths.baseFolder = work + QStringLiteral("/base/");
        paths.templateFolder = paths.baseFolder + QStringLiteral("data/");
        paths.setProject(QStringLiteral("bench"));
        makeProject(paths);

        ProjectSettings settings;
        settings.name = QStringLiteral("Bench Laden");
        settings.strasse = QStringLiteral("Hauptstr. 1");
        settings.plz = QStringLiteral("12345");
        settings.ort = QStringLiteral("Berlin");
        settings.email = QStringLiteral("shop@example.org");
        settings.d = settings.a = settings.nn = settings.ann = true;
        settings.agb = TermsChoice::Mail;
        // VENALTO_BENCH_ASORT=1: the articles in NAME order, a walk by tag.
        settings.asort = qEnvironmentVariableIntValue("VENALTO_BENCH_ASORT");

        auto table = makeDbfArticleTable();
        table->setFolder(paths.dataFolder);
        table->open();
        ValueProgress progress;
        CopyJob copy;
        const QString site = work + QStringLiteral("/site");
        std::vector<double> runs, copies;
        for (int r = 0; r < kRepeats; ++r) {
            QDir(site).removeRecursively();
            QDir().mkpath(site);
            SiteContext ctx{settings, paths, *table, site, progress, copy, QLocale(QLocale::German, QLocale::Germany)};
            QElapsedTimer t;
            t.start();
            seitenGenerieren(ctx);
            runs.push_back(t.nsecsElapsed() / 1e9);
        }
        const int files = int(QDir(site).entryList(QDir::Files).size());
        if (qEnvironmentVariableIsSet("VENALTO_BENCH_STEPS")) {
            QDir(site).removeRecursively();
            QDir().mkpath(site);
            SiteContext ctx{settings, paths, *table, site, progress, copy, QLocale(QLocale::German, QLocale::Germany)};
            std::printf("one run step by step:\n");
            timeSteps(ctx);
        }
        for (int r = 0; r < kRepeats; ++r) {
            QDir(work + QStringLiteral("/site-copy")).removeRecursively();
            copies.push_back(timeProcess(QStringLiteral("cp"), {QStringLiteral("-r"), site, work + QStringLiteral("/site-copy")}));
        }
        const double run = median(runs), cp = median(copies);
        std::printf("generation run (asort %d): %.3f s (median of %d), %d files\n", settings.asort, run, kRepeats, files);
        std::printf("cp -r of the site: %.3f s\n", cp);
        std::printf("run / cp -r: %.2f (goal <= 1.5, limit 3)\n", run / cp);

        if (qEnvironmentVariableIsSet("VENALTO_BENCH_NO_HUGO"))
            return run / cp <= 3.0 ? 0 : 1;
        const QString hugoSite = work + QStringLiteral("/hugo");
        timeProcess(QStringLiteral("bash"), {QStringLiteral(VENALTO_SOURCE_DIR "/bench/sitegen/make_hugo_site.sh"), hugoSite,
                                             QString::number(kArticles), QString::number(kGroups)});
        std::vector<double> hugos;
        for (int r = 0; r < kRepeats; ++r) {
            QDir(hugoSite + QStringLiteral("/public")).removeRecursively();
            hugos.push_back(timeProcess(QStringLiteral("hugo"), {QStringLiteral("--quiet"), QStringLiteral("-s"), hugoSite}));
        }
        const double hugo = median(hugos);
        std::printf("hugo, %d pages: %.3f s\n", kArticles + kGroups, hugo);
        std::printf("run / hugo: %.2f\n", run / hugo);
        return run / cp <= 3.0 ? 0 : 1;
    } catch (const Error &e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        return 2;
    }
}
