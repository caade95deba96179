// The article table with 100,000 articles: appending with both tags kept,
// walking in natural order (against a plain sequential read of the .dbf),
// walking in each tag's order, locate, and the exact count.
#include "catalogue/DbfArticleTable.h"
#include "platform/dbase/Collation.h"
#include "platform/dbase/Table.h"
#include "platform/dbase/TableCreate.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <random>

using namespace venalto;

namespace {

// Measures the dBase engine and the article table class with Google Benchmark. Maker produces the
// records and appendArticles writes them, either into a new table for the append benchmark or once
// into the folder of sharedTable, which the other benchmarks work on. The walks take the same
// 100,000 records through the engine's cursor and through DbfArticleTable, so the two layers can
// be compared. BM_RebuildIndex rewrites the shared table's index and is registered last, behind
// the benchmarks that read through the tags.
constexpr int kArticles = 100000;

dbase::NewTable articleSchema()
{
    // The lengths add up to 825 bytes, and the deletion flag in front of each dBase record makes
    // 826, the step used in BM_PlainSequentialRead. Adding or resizing a field here means changing
    // that step too.
    dbase::NewTable t;
    t.fields = {
        {"GRUPPE", 'C', 60}, {"NAME", 'C', 100}, {"NUMMER", 'C', 30}, {"PREIS", 'C', 15},
        {"BILD", 'C', 100},  {"NOTES", 'M', 10}, {"BEGINN", 'C', 30}, {"ENDE", 'C', 30},
        {"AKTUELL", 'C', 30}, {"VON", 'C', 60},  {"Z1", 'C', 60},     {"Z2", 'C', 60},
        {"Z3", 'C', 60},     {"Z4", 'C', 60},    {"Z5", 'C', 60},     {"Z6", 'C', 60},
    };
    // NUMMER has no tag, and BM_LocateRecordByRecord relies on that.
    t.tags = {"GRUPPE", "NAME"};
    t.language = dbase::langdriver::German850;
    return t;
}

// The seed is fixed, so each new Maker yields the same run of records and the tables filled from
// one have the same contents.
struct Maker {
    std::mt19937 rng{20260101};
    QByteArray word(int len)
    {
        // sizeof also counts the closing zero byte; the - 1 below keeps it out of the draw. The
        // last four are single bytes above 127, written as they stand in a table with the
        // German850 language driver.
        static const char letters[] = "aAbBcdeEfghiIklmnoOprsStTuUwz\x84\x8E\x94\x81";
        QByteArray s;
        for (int i = 0; i < len; ++i)
            s.append(letters[rng() % (sizeof letters - 1)]);
        return s;
    }
    QByteArray record(dbase::Table &t, int i)
    {
        QByteArray rec = t.blankRecord();
        // The value is cut or padded with blanks to exactly the field's length, so replace swaps
        // equal amounts and the fields behind it keep their offsets. The name must be one from
        // articleSchema, since its index is used at once.
        auto set = [&](const char *f, const QByteArray &v) {
            const dbase::FieldDef &d = t.fields()[size_t(t.fieldIndex(QLatin1String(f)))];
            rec.replace(d.offset, d.length, v.left(d.length).leftJustified(d.length, ' '));
        };
        set("GRUPPE", "Gruppe " + word(6).left(2) + QByteArray::number(rng() % 40));
        set("NAME", word(5 + int(rng() % 20)) + " " + QByteArray::number(i));
        set("NUMMER", QByteArray::number(100000 + i));
        set("PREIS", QByteArray::number(int(rng() % 100000)) + ",99");
        return rec;
    }
};

void appendArticles(dbase::Table &t, int n, Maker &m)
{
    const int notes = t.fieldIndex("NOTES");
    for (int i = 0; i < n; ++i) {
        // Every fourth article gets a memo text, 25,000 out of 100,000; the others pass an empty
        // map.
        std::map<int, QByteArray> memo;
        if (i % 4 == 0)
            memo[notes] = "Beschreibung von Artikel " + QByteArray::number(i);
        t.appendRecord(m.record(t, i), memo);
    }
}

// One table of 100,000 articles for the reading benchmarks.
const QString &sharedTable()
{
    // The lambda below uses dir, so dir has to be declared first. Both are made on the first call
    // and last until the program ends, when the folder is deleted with the table in it.
    static QTemporaryDir dir;
    static const QString path = [] {
        dbase::createTable(dir.path(), "artikel", articleSchema());
        dbase::Table t;
        t.open(dir.path(), "artikel");
        Maker m;
        appendArticles(t, kArticles, m);
        return dir.path();
    }();
    return path;
}

void BM_AppendWithBothTags(benchmark::State &state)
{
    for (auto _ : state) {
        // Each iteration needs an empty table; creating, opening and closing it are kept out of
        // the timed stretch.
        state.PauseTiming();
        QTemporaryDir dir;
        dbase::createTable(dir.path(), "artikel", articleSchema());
        dbase::Table t;
        t.open(dir.path(), "artikel");
        Maker m;
        state.ResumeTiming();
        appendArticles(t, kArticles, m);
        state.PauseTiming();
        t.close();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kArticles);
}

// The baseline: read the table file front to back, touching each record.
void BM_PlainSequentialRead(benchmark::State &state)
{
    const QString file = QDir(sharedTable()).filePath("artikel.dbf"); // built before the timing
    std::int64_t sum = 0;
    for (auto _ : state) {
        std::FILE *f = std::fopen(QFile::encodeName(file).constData(), "rb");
        std::vector<char> buf(64 * 1024);
        size_t n;
        // One byte is added up every 826 bytes, 80 of them in a full buffer of 65,536. The step
        // starts again at 0 with each buffer, so it sets how much is touched, not where a record
        // begins.
        while ((n = std::fread(buf.data(), 1, buf.size(), f)) > 0)
            for (size_t i = 0; i < n; i += 826)
                sum += buf[i];
        std::fclose(f);
    }
    // Without this the compiler could drop the sum and the loop that builds it.
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * kArticles);
}

void walkEngine(benchmark::State &state, const char *tag)
{
    dbase::Table t;
    dbase::Table::OpenOptions o;
    o.writable = false;
    t.open(sharedTable(), "artikel", o);
    const int name = t.fieldIndex("NAME");
    std::int64_t n = 0;
    for (auto _ : state) {
        dbase::Table::Cursor c;
        // -1 stands for the natural order; otherwise the cursor follows the tag with this index.
        c.order = tag ? t.tagIndex(QLatin1String(tag)) : -1;
        for (bool ok = t.first(c); ok; ok = t.next(c)) {
            // Reading the first byte of NAME makes each step fetch its record and not just move
            // the cursor.
            n += t.record(c.recno)[t.fields()[size_t(name)].offset];
        }
    }
    benchmark::DoNotOptimize(n);
    state.SetItemsProcessed(state.iterations() * kArticles);
}

void BM_WalkNaturalOrder(benchmark::State &state)
{
    walkEngine(state, nullptr);
}
void BM_WalkTagGruppe(benchmark::State &state)
{
    walkEngine(state, "GRUPPE");
}
void BM_WalkTagName(benchmark::State &state)
{
    walkEngine(state, "NAME");
}

// What the site generator does: first/next through the dataset, reading texts.
void articleWalk(benchmark::State &state, const QString &index)
{
    DbfArticleTable t;
    t.setFolder(sharedTable());
    t.open();
    t.setIndex(index);
    std::int64_t n = 0;
    for (auto _ : state)
        for (t.first(); !t.atEnd(); t.next())
            n += t.fieldText(field::NAME).size() + t.fieldText(field::GRUPPE).size();
    benchmark::DoNotOptimize(n);
    state.SetItemsProcessed(state.iterations() * kArticles);
}

void BM_ArticleTableWalkNatural(benchmark::State &state)
{
    articleWalk(state, {});
}
void BM_ArticleTableWalkByName(benchmark::State &state)
{
    articleWalk(state, "NAME");
}

// The 26 possible targets run from Ba to Bz, in an order fixed by the seed. Made names start with
// at least five letters, so a hit needs locate to accept the beginning of a name. The letters j,
// q, v, x and y do not occur in made names, so searches without a match are timed as well.
void BM_LocateThroughNameTag(benchmark::State &state)
{
    DbfArticleTable t;
    t.setFolder(sharedTable());
    t.open();
    std::mt19937 rng(7);
    int found = 0;
    for (auto _ : state)
        found += t.locate(field::NAME, QStringLiteral("B%1").arg(QChar('a' + int(rng() % 26)))) ? 1 : 0;
    benchmark::DoNotOptimize(found);
}

// Article i has the number 100000 + i, so 199999 belongs to i = 99999, and a search from the front
// passes all other records before it.
void BM_LocateRecordByRecord(benchmark::State &state)
{
    DbfArticleTable t;
    t.setFolder(sharedTable());
    t.open();
    int found = 0;
    for (auto _ : state)
        found += t.locate(field::NUMMER, QStringLiteral("199999")) ? 1 : 0; // the last article
    benchmark::DoNotOptimize(found);
}

void BM_ExactCount(benchmark::State &state)
{
    DbfArticleTable t;
    t.setFolder(sharedTable());
    t.open();
    int n = 0;
    for (auto _ : state)
        n += t.recordCount();
    benchmark::DoNotOptimize(n);
    state.SetItemsProcessed(state.iterations() * kArticles);
}

// Opening checks both tags against the table.
void BM_OpenWithIndexCheck(benchmark::State &state)
{
    const QString folder = sharedTable(); // built before the timing
    for (auto _ : state) {
        // A new Table in each iteration makes open do its check again.
        dbase::Table t;
        t.open(folder, "artikel");
        benchmark::DoNotOptimize(t.indexWasRebuilt());
    }
}

void BM_RebuildIndex(benchmark::State &state)
{
    dbase::Table t;
    t.open(sharedTable(), "artikel");
    for (auto _ : state)
        t.rebuildIndex();
    state.SetItemsProcessed(state.iterations() * kArticles);
}

BENCHMARK(BM_AppendWithBothTags)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PlainSequentialRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WalkNaturalOrder)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WalkTagGruppe)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WalkTagName)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArticleTableWalkNatural)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArticleTableWalkByName)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LocateThroughNameTag)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LocateRecordByRecord)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExactCount)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenWithIndexCheck)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RebuildIndex)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // Qt keeps references to argc and argv, so both must outlive app; Initialize then takes the
    // benchmark flags out of them.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
