// Peak memory of importing a worksheet that is two articles and then blank
// cells (MULBLANK, as borders drawn over an empty area leave them) over
// 256 columns down to row 65,536: about 36 MB on disk. Each import runs in
// a process of its own, which reports its peak resident memory; a process
// that opens the table and imports nothing gives the baseline. Goal: the
// import needs less than 3 times the workbook's size above the baseline.
#include "ImportBenchFiles.h"
#include "catalogue/DbfArticleTable.h"
#include "catalogue/ExcelImport.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/resource.h>

using namespace venalto;
using venalto::bench::freshTable;

namespace {

const char kScript[] = R"(
import sys, xlwt
wb = xlwt.Workbook(encoding='cp1252')
ws = wb.add_sheet('Artikel')
border = xlwt.easyxf('borders: left thin, right thin, top thin, bottom thin')
for c, t in enumerate(['Gruppe', 'Name', 'Nummer', 'Preis']):
    ws.write(0, c, t)
for r, (name, number, price) in enumerate([('Klingel', 'K1', 4.5), ('Sattel', 'S1', 29.9)], 1):
    ws.write(r, 0, 'Rad')
    ws.write(r, 1, name)
    ws.write(r, 2, number)
    ws.write(r, 3, price)
for r in range(3, 65536):
    ws.row(r).set_cell_mulblanks(0, 255, border)
wb.save(sys.argv[1])
)";

QString workbook()
{
    static const QString path = bench::writeWorkbook(QStringLiteral("leer.xls"), kScript);
    return path;
}

long peakKb()
{
    struct rusage u {};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// The child: opens the table, imports the file unless it is "-", prints
// the peak resident memory in KB.
int child(const char *tableDir, const char *file)
{
    auto table = makeDbfArticleTable();
    table->setFolder(QString::fromLocal8Bit(tableDir));
    table->open();
    if (std::strcmp(file, "-") != 0) {
        ExcelImportHooks hooks;
        // As the import window's example grid: only its few cells matter.
        int shown = 0;
        hooks.blankCell = [&](int col, int row) { shown += col < 4 && row < 4; };
        const ExcelImportResult r = importExcel(*table, QString::fromLocal8Bit(file), hooks);
        if (r.added != 2) {
            std::fprintf(stderr, "imported %d articles, not 2\n", r.added);
            return 1;
        }
    }
    table->close();
    std::printf("%ld\n", peakKb());
    return 0;
}

long runChild(const QString &tableDir, const QString &file)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::SeparateChannels);
    p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child"), tableDir, file});
    if (!p.waitForFinished(600000) || p.exitCode() != 0) {
        std::fputs(p.readAllStandardError().constData(), stderr);
        return -1;
    }
    return p.readAllStandardOutput().trimmed().toLong();
}

void BM_ImportBlankSheetPeakMemory(benchmark::State &state)
{
    const QString file = workbook();
    const double fileMb = double(QFileInfo(file).size()) / 1048576.0;
    int n = 0;
    long base = 0, peak = 0;
    for (auto _ : state) {
        base = runChild(freshTable(n++), QStringLiteral("-"));
        peak = runChild(freshTable(n++), file);
        if (base < 0 || peak < 0)
            state.SkipWithError("the import failed");
    }
    const double aboveMb = double(peak - base) / 1024.0;
    state.counters["file_MB"] = fileMb;
    state.counters["baseline_MB"] = double(base) / 1024.0;
    state.counters["peak_MB"] = double(peak) / 1024.0;
    state.counters["above_baseline_MB"] = aboveMb;
    state.counters["times_file_size"] = aboveMb / fileMb;
}

BENCHMARK(BM_ImportBlankSheetPeakMemory)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--child") == 0)
        return child(argv[2], argv[3]);
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
