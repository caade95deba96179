#include "sitegen/GenerationRun.h"

#include "platform/Error.h"
#include "sitegen/Bestellannahme.h"
#include "sitegen/Cart.h"
#include "sitegen/Catalogue.h"
#include "sitegen/FinalCopy.h"
#include "sitegen/InfoPages.h"
#include "sitegen/PageFile.h"
#include "sitegen/PriceList.h"
#include "sitegen/PublishChecks.h"
#include "sitegen/RechtPages.h"
#include "sitegen/RunRecord.h"
#include "sitegen/SearchEngines.h"

#include "platform/Codec.h"
#include "platform/FolderEntries.h"
#include "platform/Text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QSet>
#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace venalto {

namespace {

// The files a run wrote into the preview or upload folder, each with its size
// and modification time, kept beside the folder so it is never uploaded.
QString contentsListPath(const QString &folder)
{
    return folder + QStringLiteral(".inhalt");
}

struct Entry {
    qint64 size = -1;
    qint64 mtimeNs = 0;
    bool operator==(const Entry &) const = default;
};

QHash<QString, Entry> readContentsList(const QString &folder)
{
    QHash<QString, Entry> out;
    QFile f(contentsListPath(folder));
    if (!f.open(QIODevice::ReadOnly))
        return out;
    for (const QString &line : splitLines(codec::fromCp1252(f.readAll()))) {
        const QStringList parts = line.split(u'\t');
        bool ok1 = false, ok2 = false;
        if (parts.size() != 3 || parts[2].isEmpty())
            return {};
        const Entry e{parts[0].toLongLong(&ok1), parts[1].toLongLong(&ok2)};
        if (!ok1 || !ok2)
            return {};
        out.insert(parts[2], e);
    }
    return out;
}

// The entries of folder, sorted as QDir gives them (by name, case ignored)
// or not at all.
std::vector<FolderEntry> readFolder(const QString &path, bool sorted = true)
{
    std::vector<FolderEntry> entries;
    readFolderEntries(path, entries);
    if (sorted)
        std::sort(entries.begin(), entries.end(),
                  [](const FolderEntry &a, const FolderEntry &b) { return lessByName(a.name, b.name); });
    return entries;
}

bool isFolder(const FolderEntry &e)
{
    return e.kind == FolderEntry::Kind::Folder; // not a link to one
}

// Every entry below folder + relative that is no folder, as paths relative
// to folder ("bestellungen/.htaccess"); false when a folder holds nothing
// but folders, which no run writes.
bool listFilesUnder(const QString &folder, const QString &relative, QStringList &out, bool sorted = true)
{
    const QString prefix = relative.isEmpty() ? QString() : relative + u'/';
    const qsizetype before = out.size();
    for (const FolderEntry &e : readFolder(folder + u'/' + relative, sorted)) {
        if (isFolder(e)) {
            if (!listFilesUnder(folder, prefix + e.name, out, sorted))
                return false;
        } else {
            out << prefix + e.name;
        }
    }
    return relative.isEmpty() || out.size() > before;
}

// The stamp of name below the folder open as dir: a regular file's size and
// modification time.
bool stampOf(int dir, const QString &name, Entry &e)
{
    struct stat st {};
    if (::fstatat(dir, QFile::encodeName(name).constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
        return false;
    e.size = st.st_size;
    e.mtimeNs = qint64(st.st_mtim.tv_sec) * 1'000'000'000LL + st.st_mtim.tv_nsec;
    return true;
}

// The stamps of names below the folder open as dir, looked at on several
// threads when there are many: a look is a wait for the file system.
// Those that are no regular file stay at size -1.
std::vector<Entry> stampsOf(int dir, const QStringList &names)
{
    std::vector<Entry> out(size_t(names.size()));
    const auto look = [&](size_t first, size_t step) {
        for (size_t i = first; i < out.size(); i += step)
            if (!stampOf(dir, names.at(qsizetype(i)), out[i]))
                out[i] = Entry{};
    };
    constexpr qsizetype kWorthThreads = 1024;
    if (names.size() < kWorthThreads) {
        look(0, 1);
        return out;
    }
    const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1U, 4U);
    std::vector<std::thread> lookers;
    for (unsigned t = 1; t < threads; ++t)
        lookers.emplace_back(look, size_t(t), size_t(threads));
    look(0, threads);
    for (std::thread &t : lookers)
        t.join();
    return out;
}

// The folder open for looking at what it holds; closed with the scope.
class OpenFolder {
public:
    explicit OpenFolder(const QString &path)
        : m_fd(::open(QFile::encodeName(path).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC))
    {}
    ~OpenFolder()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    OpenFolder(const OpenFolder &) = delete;
    OpenFolder &operator=(const OpenFolder &) = delete;
    int fd() const { return m_fd; }

private:
    int m_fd;
};

// True when the folder holds exactly the files of that list, none changed
// since: nothing in it can then be anybody else's.
bool holdsOnlyOurFiles(const QString &folder)
{
    const QHash<QString, Entry> contents = readContentsList(folder);
    if (contents.isEmpty())
        return false;
    QStringList names;
    if (!listFilesUnder(folder, QString(), names, false) || names.size() != contents.size())
        return false;
    const OpenFolder dir(folder);
    const std::vector<Entry> stamps = stampsOf(dir.fd(), names);
    for (qsizetype i = 0; i < names.size(); ++i) {
        const auto it = contents.constFind(names.at(i));
        if (it == contents.cend() || stamps[size_t(i)].size < 0 || !(stamps[size_t(i)] == it.value()))
            return false;
    }
    return true;
}

// After the run: what it no longer writes goes, and the list is made anew.
// A folder the run wrote ("bestellungen") is listed file by file.
void recordOwnFiles(const SiteContext &ctx)
{
    bool complete = true;
    QStringList names;
    for (const FolderEntry &entry : readFolder(ctx.target)) {
        const QString path = ctx.target + u'/' + entry.name;
        if (!ctx.written.contains(entry.name)) {
            // A folder here was checked as ours before the run.
            if (isFolder(entry) ? !QDir(path).removeRecursively() : !QFile::remove(path))
                throw Error(
                    QStringLiteral("Die Datei \"%1\" kann nicht gelöscht werden.").arg(QDir::toNativeSeparators(path)));
            continue;
        }
        if (isFolder(entry))
            complete = listFilesUnder(ctx.target, entry.name, names) && complete;
        else
            names << entry.name;
    }
    const OpenFolder dir(ctx.target);
    const std::vector<Entry> stamps = stampsOf(dir.fd(), names);
    QByteArray list;
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QString &n = names.at(i);
        const Entry &e = stamps[size_t(i)];
        // A name the list cannot spell, or anything but a regular file,
        // leaves no list: the next run then puts the folder into the trash.
        if (e.size < 0 || !codec::fitsCp1252(n) || n.contains(u'\t') || n.contains(u'\r') || n.contains(u'\n'))
            complete = false;
        list += QByteArray::number(e.size) + '\t' + QByteArray::number(e.mtimeNs) + '\t' + codec::toCp1252(n) + "\r\n";
    }
    if (!complete)
        return;
    QSaveFile f(contentsListPath(ctx.target));
    if (!f.open(QIODevice::WriteOnly) || f.write(list) != list.size() || !f.commit())
        throw Error(QStringLiteral("Die Datei \"%1\" kann nicht geschrieben werden.")
                        .arg(QDir::toNativeSeparators(contentsListPath(ctx.target))));
}

// From here to the end of the run, the names of the pages it writes and the
// files its copy job copies are gathered in ctx.written.
class WrittenNames {
public:
    explicit WrittenNames(SiteContext &ctx) : m_copy(ctx.copy)
    {
        ctx.written.clear();
        m_copy.recordNames(&ctx.written);
    }
    ~WrittenNames() { m_copy.recordNames(nullptr); }
    WrittenNames(const WrittenNames &) = delete;
    WrittenNames &operator=(const WrittenNames &) = delete;

private:
    CopyJob &m_copy;
};

// From here to the end of the run its pages are written beside it; however
// the run ends, what it handed over is in place before it returns.
class PagesWritten {
public:
    explicit PagesWritten(SiteContext &ctx) : m_ctx(ctx) { ctx.writer = std::make_shared<PageWriter>(*ctx.record); }
    ~PagesWritten() { m_ctx.writer.reset(); }
    PagesWritten(const PagesWritten &) = delete;
    PagesWritten &operator=(const PagesWritten &) = delete;

private:
    SiteContext &m_ctx;
};

// The preview and upload folders never keep files of an earlier run. When
// the folder holds exactly what the last run wrote, the pages are written
// over in place; anything else there goes to the trash with the folder,
// which is made again. Any other target (an export) keeps what this run
// does not overwrite.
void prepareTarget(SiteContext &ctx)
{
    if (!ctx.isOwnFolder())
        return;
    const bool inPlace = holdsOnlyOurFiles(ctx.target);
    // Until the run is done its list no longer tells what the folder holds.
    QFile::remove(contentsListPath(ctx.target));
    if (inPlace)
        return;
    DeleteJob plain;
    DeleteJob &job = ctx.deleteJob ? *ctx.deleteJob : plain;
    job.run(ctx.target);
    if (!QDir().mkpath(ctx.target) || !QFileInfo(ctx.target).isDir())
        throw Error(
            QStringLiteral("Der Ordner \"%1\" kann nicht angelegt werden.").arg(QDir::toNativeSeparators(ctx.target)));
}

// Every page, the price list, the final copy and the search engines' files.
void pagesSchreiben(SiteContext &ctx, const Catalogue &catalogue)
{
    kontaktSchreiben(ctx);
    versandSchreiben(ctx); // steps the bar twice

    ctx.progress.stepIt();
    menuSchreiben(ctx, catalogue.groups);
    ctx.progress.stepIt();
    katalogSchreiben(ctx, catalogue); // steps the bar once per group

    preislisteSchreiben(ctx);

    warenkorbSchreiben(ctx);
    if (ctx.settings.d)
        bestellformSchreiben(ctx, false);
    if (ctx.rules().ausland)
        bestellformSchreiben(ctx, true);

    agbSchreiben(ctx);
    hauptSchreiben(ctx);
    whiteSchreiben(ctx);
    if (ctx.rules().heute) {
        impressumSchreiben(ctx);
        datenschutzSchreiben(ctx);
        barrierefreiheitSchreiben(ctx);
        widerrufSchreiben(ctx);
        widerrufenSchreiben(ctx);
        shopdatenSchreiben(ctx);
        htaccessSchreiben(ctx);
    }
    if (bestellweg(ctx) == Bestellweg::Webspace)
        bestellannahmeSchreiben(ctx); // the handler itself comes with the final copy
    // The top bar and the help page, where the template folder has none for
    // the kind or the mode.
    if (ctx.rules().heute)
        obenRechtSchreiben(ctx);
    else if (ctx.settings.kind() != SiteKind::Shop)
        obenSchreiben(ctx);
    if (ctx.settings.kind() != SiteKind::Shop || ctx.rules().heute)
        infoSchreiben(ctx);

    schlussKopieren(ctx);
    suchmaschinenSchreiben(ctx, catalogue.groups);
    ctx.writer->finish();
}

} // namespace

void seitenGenerieren(SiteContext &ctx)
{
    if (ctx.target.isEmpty())
        throw Error(QStringLiteral("Kein Zielordner für die Seitengenerierung angegeben."));

    // Refuse what would publish wrong prices or files from outside the data
    // folder before the target is touched, so no half-written site is left.
    if (!ctx.table.isOpen())
        ctx.table.open();
    checkSources(ctx);
    prepareRechtTexte(ctx);

    ctx.rememberedRecord = ctx.table.recordNumber();
    ctx.listed.clear();
    const Catalogue catalogue = collectGroups(ctx);
    checkFoldersInTheWay(ctx, catalogue);

    ctx.progress.setPosition(0);
    ctx.progress.setStep(10);
    ctx.progress.stepIt();

    prepareTarget(ctx);
    const WrittenNames recording(ctx);
    ctx.record = std::make_shared<RunRecord>(runRecordFile(ctx.paths, ctx.target), ctx.target);
    // An info page for each article, a page for each group, some fixed ones.
    constexpr qsizetype kFixedFiles = 64;
    qsizetype files = catalogue.groups.size() + kFixedFiles;
    for (const std::vector<int> &records : catalogue.recordLists)
        files += qsizetype(records.size());
    ctx.record->reserve(files);
    const PagesWritten pagesWritten(ctx);
    const Utf8Pages utf8(ctx.rules().heute);

    try {
        pagesSchreiben(ctx, catalogue);
    } catch (const Error &) {
        // A page handed to the writer before failed first.
        ctx.writer->finish();
        throw;
    }
    if (ctx.isOwnFolder())
        recordOwnFiles(ctx);
    // Only a finished run's record is kept; after a failure the old one
    // still holds for every file whose stamp it names.
    ctx.record->save();

    ctx.progress.setPosition(100);
}

} // namespace venalto
