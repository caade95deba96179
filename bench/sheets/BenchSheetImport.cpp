// A trader's price list of 100,000 rows as LibreOffice saves it (.xlsx),
// imported into the project's dBase table, against the same rows from an
// Excel 97 file. An .xls sheet ends at 65,536 rows, so the .xls holds the
// first 65,535 of them and the two are compared per row.
// Goals: the .xlsx takes at most 1.5 times as long per row as the .xls,
// and its import peaks below 150 MB. For scale, the time python3-openpyxl
// needs to read the same .xlsx in read-only mode.
// Each import runs in a process of its own, which reports its time and its
// peak resident memory.
#include "ImportBenchFiles.h"
#include "catalogue/DbfArticleTable.h"
#include "catalogue/ExcelImport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
#include <sys/resource.h>

using namespace venalto;
using venalto::bench::freshTable;
using venalto::bench::work;

namespace {

constexpr int kRows = 100000;
constexpr int kXlsRows = 65535;
constexpr double kMiB = 1024.0;

// The rows as CSV (for LibreOffice to save as .xlsx) and as .xls (xlwt).
const char kScript[] = R"(
import sys, random, csv, xlwt
random.seed(2026)
groups = ['Möbel', 'Sanitär', 'Büro', 'Garten', 'Küche'] + ['Gruppe %d' % i for i in range(35)]
rows = []
for r in range(1, 100001):
    name = 'Artikel %s %d' % (''.join(random.choice('abcdefghijklmnopäöü') for _ in range(8)), r)
    rows.append((random.choice(groups), name, 'N%d' % (100000 + r), random.randint(100, 99999) / 100.0))
with open(sys.argv[1] + '/preise.csv', 'w', encoding='utf-8', newline='') as f:
    w = csv.writer(f)
    w.writerow(['Gruppe', 'Name', 'Nummer', 'Preis'])
    w.writerows(rows)
wb = xlwt.Workbook(encoding='cp1252')
ws = wb.add_sheet('Artikel')
for c, t in enumerate(['Gruppe', 'Name', 'Nummer', 'Preis']):
    ws.write(0, c, t)
for r, row in enumerate(rows[:65535], 1):
    for c, v in enumerate(row):
        ws.write(r, c, v)
wb.save(sys.argv[1] + '/preise.xls')
)";

const char kOpenpyxl[] = R"(
import sys, time, openpyxl
t = time.monotonic()
wb = openpyxl.load_workbook(sys.argv[1], read_only=True)
n = 0
for row in wb.worksheets[0].iter_rows(values_only=True):
    n += sum(1 for v in row if v is not None)
print(time.monotonic() - t, n)
)";

bool run(const QString &program, const QStringList &args, QByteArray *out = nullptr)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), work().filePath(QStringLiteral("home")));
    p.setProcessEnvironment(env);
    p.start(program, args);
    const bool ok = p.waitForFinished(1800000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (out)
        *out = p.readAllStandardOutput();
    if (!ok)
        std::fputs(p.readAllStandardError().constData(), stderr);
    return ok;
}

// The workbooks, made once: preise.xls and preise.xlsx in the work folder.
bool makeWorkbooks()
{
    const QString dir = work().path();
    if (!run(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromUtf8(kScript), dir}))
        return false;
    // Comma-separated, quoted, UTF-8: LibreOffice takes the prices as numbers.
    return run(QStringLiteral("soffice"),
               {QStringLiteral("-env:UserInstallation=file://") + dir + QStringLiteral("/profile"),
                QStringLiteral("--headless"), QStringLiteral("--norestore"), QStringLiteral("--infilter=CSV:44,34,76,1"),
                QStringLiteral("--convert-to"), QStringLiteral("xlsx:Calc MS Excel 2007 XML"), QStringLiteral("--outdir"),
                dir, dir + QStringLiteral("/preise.csv")})
           && QFile::exists(dir + QStringLiteral("/preise.xlsx"));
}

// The child: imports the file into the table, prints seconds and peak KB.
int child(const char *tableDir, const char *file, int rows)
{
    auto table = makeDbfArticleTable();
    table->setFolder(QString::fromLocal8Bit(tableDir));
    table->open();
    QElapsedTimer timer;
    timer.start();
    const ExcelImportResult r = importExcel(*table, QString::fromLocal8Bit(file), {});
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    table->close();
    if (r.added != rows) {
        std::fprintf(stderr, "imported %d articles, not %d\n", r.added, rows);
        return 1;
    }
    struct rusage u {};
    getrusage(RUSAGE_SELF, &u);
    std::printf("%f %ld\n", seconds, u.ru_maxrss);
    return 0;
}

struct Run {
    double seconds = -1;
    double peakMb = -1;
};

Run importInChild(int n, const QString &file, int rows)
{
    QByteArray out;
    if (!run(QCoreApplication::applicationFilePath(),
             {QStringLiteral("--child"), freshTable(n), file, QString::number(rows)}, &out))
        return {};
    const QList<QByteArray> parts = out.trimmed().split(' ');
    if (parts.size() != 2)
        return {};
    return {parts[0].toDouble(), parts[1].toDouble() / kMiB};
}

void BM_XlsxAgainstXls(benchmark::State &state)
{
    if (!makeWorkbooks()) {
        state.SkipWithError("the workbooks could not be made (soffice, xlwt)");
        return;
    }
    const QString dir = work().path();
    int n = 0;
    Run xls, xlsx;
    double openpyxl = -1;
    for (auto _ : state) {
        xls = importInChild(n++, dir + QStringLiteral("/preise.xls"), kXlsRows);
        xlsx = importInChild(n++, dir + QStringLiteral("/preise.xlsx"), kRows);
        QByteArray out;
        if (run(QStringLiteral("/usr/bin/python3"),
                {QStringLiteral("-c"), QString::fromUtf8(kOpenpyxl), dir + QStringLiteral("/preise.xlsx")}, &out))
            openpyxl = out.trimmed().split(' ').value(0).toDouble();
        if (xls.seconds < 0 || xlsx.seconds < 0)
            state.SkipWithError("an import failed");
    }
    const double perRowXls = xls.seconds / kXlsRows, perRowXlsx = xlsx.seconds / kRows;
    state.counters["xls_65535_s"] = xls.seconds;
    state.counters["xlsx_100000_s"] = xlsx.seconds;
    state.counters["xlsx_per_row_vs_xls"] = perRowXlsx / perRowXls;
    state.counters["xls_peak_MB"] = xls.peakMb;
    state.counters["xlsx_peak_MB"] = xlsx.peakMb;
    state.counters["openpyxl_read_only_s"] = openpyxl;
}

BENCHMARK(BM_XlsxAgainstXls)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    if (argc == 5 && std::strcmp(argv[1], "--child") == 0)
        return child(argv[2], argv[3], std::atoi(argv[4]));
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
