// Importing a 20,000-row Excel 97 workbook into the project's dBase table
// (the template table, both tags kept up to date). Goal: at least 5,000
// rows a second. The workbook is written once by Debian's xlwt.
#include "ImportBenchFiles.h"
#include "catalogue/DbfArticleTable.h"
#include "catalogue/ExcelImport.h"
#include "platform/xls/XlsReader.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>

using namespace venalto;
using venalto::bench::freshTable;

namespace {

// Times importExcel from a generated workbook into fresh copies of the template table, and beside
// it the reading of the same workbook alone, which shows how much of the import is reading.
// workbook() has the file written on the first call and gives both benchmarks its path. kRows sets
// how many rows the script writes, how many the import must add and the rate that is reported.
constexpr int kRows = 20000;

// Odd rows have a number under Nummer and even rows a text: row 1 gets 100001, row 2 gets #2. The
// literal is raw, so the \x escapes reach Python unchanged.
const char kScript[] = R"(
import sys, random, xlwt
random.seed(2026)
wb = xlwt.Workbook(encoding='cp1252')
ws = wb.add_sheet('Artikel')
for c, t in enumerate(['Gruppe', 'Name', 'Nummer', 'Preis']):
    ws.write(0, c, t)
groups = ['M\xf6bel', 'Sanit\xe4r', 'B\xfcro', 'Garten', 'K\xfcche'] + ['Gruppe %d' % i for i in range(35)]
for r in range(1, int(sys.argv[2]) + 1):
    ws.write(r, 0, random.choice(groups))
    ws.write(r, 1, 'Artikel %s %d' % (''.join(random.choice('abcdefghijklmnop\xe4\xf6\xfc') for _ in range(8)), r))
    ws.write(r, 2, 100000 + r if r % 2 else '#%d' % r)
    ws.write(r, 3, random.randint(100, 99999) / 100.0)
wb.save(sys.argv[1])
)";

QString workbook()
{
    static const QString path = bench::writeWorkbook(QStringLiteral("gross.xls"), kScript, {QString::number(kRows)});
    return path;
}

void BM_ImportIntoDbaseTable(benchmark::State &state)
{
    const QString file = workbook();
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // n gives each import a folder of its own, so none finds the rows of the one before.
        auto table = makeDbfArticleTable();
        table->setFolder(freshTable(n++));
        table->open();
        state.ResumeTiming();
        const ExcelImportResult r = importExcel(*table, file, {});
        if (r.added != kRows)
            state.SkipWithError("not every row came in");
        // Closing is timed too, so the work it does counts as part of the import.
        table->close();
    }
    state.SetItemsProcessed(state.iterations() * kRows);
    // The rate is kRows times the iterations over the real time: three imports in 12 s give 60,000
    // / 12 = 5,000 rows a second, just the goal.
    state.counters["rows_per_s"] = benchmark::Counter(double(kRows), benchmark::Counter::kIsIterationInvariantRate);
}

// The reader's share: both passes over the workbook and every cell read.
void BM_ReadWorkbookOnly(benchmark::State &state)
{
    const QString file = workbook();
    for (auto _ : state) {
        XlsReader reader;
        const int last = reader.readWorkbook(file);
        reader.open(file);
        int chars = 0;
        // Row 0 holds the headings, and last is itself a row to be read.
        for (int row = 1; row <= last; ++row)
            for (int col = 0; col < 4; ++col)
                chars += int(importCellText(reader, col, row).size());
        benchmark::DoNotOptimize(chars);
        reader.close();
    }
    state.counters["rows_per_s"] = benchmark::Counter(double(kRows), benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(BM_ImportIntoDbaseTable)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ReadWorkbookOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
