#include "sitegen/PageFile.h"

#include "platform/Codec.h"
#include "platform/Error.h"
#include "platform/RegularFile.h"
#include "sitegen/RunRecord.h"
#include "sitegen/SiteContext.h"
#include "sitegen/SiteRules.h"

#include <QFile>

#include <cerrno>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace venalto {

namespace {
// Most pages are a few kB; the buffer grows for the long ones.
constexpr qsizetype kFirstBuffer = qsizetype(16) * 1024;

int openPage(const QByteArray &native)
{
    int fd;
    do
        fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
    while (fd < 0 && errno == EINTR);
    return fd;
}

// Writes all of bytes; false with errno set on the first failure.
bool writeAll(int fd, const QByteArray &bytes)
{
    const char *p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0) {
            errno = ENOSPC;
            return false;
        }
        p += n;
        left -= n;
    }
    return true;
}

thread_local bool t_utf8Pages = false;

[[noreturn]] void writeFailed(const QString &path, int error)
{
    throw Error(QStringLiteral("Fehler beim Schreiben der Datei \"%1\": %2").arg(path, qt_error_string(error)));
}

// A link of the page's name is replaced, not written through, so a page
// never lands outside the target folder. Opening refuses to follow it,
// which spares a look at each of thousands of plain pages.
int createPage(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    int fd = openPage(native);
    if (fd < 0 && errno == ELOOP) {
        struct stat st;
        if (::lstat(native.constData(), &st) == 0 && S_ISLNK(st.st_mode) && QFile::remove(path))
            fd = openPage(native);
        else
            errno = ELOOP;
    }
    if (fd < 0)
        throw Error(
            QStringLiteral("Die Datei \"%1\" kann nicht angelegt werden: %2").arg(path, qt_error_string(errno)));
    return fd;
}
} // namespace

Utf8Pages::Utf8Pages(bool on) : m_before(t_utf8Pages)
{
    t_utf8Pages = m_before || on;
}

Utf8Pages::~Utf8Pages()
{
    t_utf8Pages = m_before;
}

bool Utf8Pages::active()
{
    return t_utf8Pages;
}

struct PageFile::Impl {
    QByteArray buffer;
    bool open = true;
    bool utf8 = t_utf8Pages;
    RunRecord *record = nullptr;
    PageWriter *writer = nullptr;
    QString name; // in the record's target
    QByteArray inputs;
};

namespace {
// The buffer of the page closed last, for the next one: a run gathers its
// pages one after the other, and a buffer each costs more than its bytes.
QByteArray &spareBuffer()
{
    thread_local QByteArray spare;
    return spare;
}

// Gives the buffer back however close() leaves.
struct ReturnBuffer {
    QByteArray &bytes;
    ~ReturnBuffer()
    {
        if (bytes.isDetached() && bytes.capacity() > spareBuffer().capacity())
            spareBuffer() = std::move(bytes);
    }
};
} // namespace

PageFile::PageFile(const QString &path, Mode mode) : m_path(path), m_mode(mode), d(new Impl)
{
    d->buffer.swap(spareBuffer());
    d->buffer.resize(0);
    if (d->buffer.capacity() < kFirstBuffer)
        d->buffer.reserve(kFirstBuffer);
}

PageFile::PageFile(const SiteContext &ctx, const QString &fileName, Mode mode) : PageFile(ctx.pagePath(fileName), mode)
{
    d->record = ctx.record.get();
    d->writer = ctx.writer.get();
    d->name = fileName;
}

PageFile::~PageFile()
{
    // Keep what was gathered so far, as an ended run leaves its page.
    try {
        close();
    } catch (...) {
        // the run is already ending with the error that brought us here
    }
}

void PageFile::line(const QString &text)
{
    if (!d->open)
        throw Error(QStringLiteral("Die Datei \"%1\" ist nicht geöffnet.").arg(m_path));
    if (d->utf8) {
        d->buffer += text.toUtf8();
        d->buffer += "\r\n";
        return;
    }
    // Most lines are plain Latin-1, whose bytes are the Windows-1252 bytes:
    // those go straight into the buffer; the codec takes over from the first
    // other character on.
    // The test and the copy are separate loops without an early exit, so
    // that the compiler can do each on many characters at once.
    const qsizetype start = d->buffer.size();
    const qsizetype len = text.size();
    const char16_t *in = reinterpret_cast<const char16_t *>(text.constData());
    unsigned other = 0; // not 0 after a character beyond Latin-1 or in 0x80..0x9F
    for (qsizetype i = 0; i < len; ++i) {
        const unsigned u = in[i];
        other |= (u >> 8) | unsigned(u - 0x80u < 0x20u);
    }
    if (other == 0) {
        d->buffer.resize(start + len + 2);
        char *out = d->buffer.data() + start;
        for (qsizetype i = 0; i < len; ++i)
            out[i] = char(in[i]);
        out[len] = '\r';
        out[len + 1] = '\n';
    } else {
        qsizetype i = 0;
        while (in[i] < 0x80 || (in[i] >= 0xA0 && in[i] < 0x100))
            ++i;
        d->buffer.append(QByteArray(text.first(i).toLatin1()));
        const QString rest = text.sliced(i);
        d->buffer += (m_mode == Mode::Html) ? codec::toCp1252Html(rest) : codec::toCp1252(rest);
        d->buffer += "\r\n";
    }
}

void PageFile::lines(const QStringList &texts)
{
    for (const QString &t : texts)
        line(t);
}

namespace {
// Writes bytes to path and closes it; the file's stamp in st when asked.
void writePage(const QString &path, const QByteArray &bytes, struct stat *st)
{
    const int fd = createPage(path);
    if (!writeAll(fd, bytes)) {
        const int error = errno;
        ::close(fd);
        writeFailed(path, error);
    }
    const bool stamped = st && ::fstat(fd, st) == 0;
    // No retry after EINTR: the descriptor is gone either way on Linux.
    if (::close(fd) != 0)
        throw Error(QStringLiteral("Fehler beim Schließen der Datei \"%1\": %2").arg(path, qt_error_string(errno)));
    if (st && !stamped)
        st->st_nlink = 0; // no stamp to record
}
} // namespace

void PageFile::close()
{
    if (!d->open)
        return;
    d->open = false;
    QByteArray bytes = std::move(d->buffer);
    d->buffer = QByteArray();
    const ReturnBuffer giveBack{bytes};
    QByteArray sha;
    if (d->record) {
        // Into a target that was empty nothing needs comparing.
        if (d->record->mayHold()) {
            sha = sha256Of(bytes);
            if (d->record->holds(d->name, bytes, sha, d->inputs))
                return;
        }
        if (d->writer) {
            // A copy of just the bytes: the buffer, grown for long pages,
            // serves the next page of this thread.
            d->writer->write(m_path, d->name, QByteArray(bytes.constData(), bytes.size()), sha, d->inputs);
            return;
        }
        if (sha.isEmpty())
            sha = sha256Of(bytes);
    } else if (holdsExactly(m_path, bytes)) {
        return;
    }
    struct stat st {};
    writePage(m_path, bytes, d->record ? &st : nullptr);
    if (d->record && st.st_nlink > 0)
        d->record->wrote(d->name, sha, st, d->inputs);
}

struct PageWriter::Impl {
    struct Job {
        QString path, name;
        QByteArray bytes, sha, inputs;
    };
    // Pages built ahead of the writer wait for it beyond this.
    static constexpr qsizetype kMaxQueued = qsizetype(1024) * 1024;

    RunRecord &record;
    std::mutex lock;
    std::condition_variable work, space, idle;
    std::vector<Job> queue;
    qsizetype queued = 0;
    unsigned given = 0; // pages handed over, counted by the run's thread
    // Each side wakes the other only when it waits: a wake-up for every
    // page would cost more than writing it.
    bool writerWaits = false, builderWaits = false, busy = false, stop = false;
    std::optional<QString> failure;
    std::thread thread;

    explicit Impl(RunRecord &r) : record(r), thread([this] { run(); }) {}

    void run()
    {
        std::vector<Job> batch;
        for (;;) {
            {
                std::unique_lock<std::mutex> l(lock);
                busy = false;
                while (queue.empty() && !stop) {
                    writerWaits = true;
                    idle.notify_all();
                    work.wait(l);
                    writerWaits = false;
                }
                if (queue.empty())
                    return;
                batch.swap(queue);
                queued = 0;
                busy = true;
                if (builderWaits)
                    space.notify_one();
            }
            for (Job &job : batch)
                put(job);
            batch.clear();
        }
    }

    void put(Job &job)
    {
        {
            const std::lock_guard<std::mutex> l(lock);
            if (failure)
                return;
        }
        try {
            if (job.sha.isEmpty())
                job.sha = sha256Of(job.bytes);
            struct stat st {};
            writePage(job.path, job.bytes, &st);
            if (st.st_nlink > 0)
                record.wroteElsewhere(job.name, job.sha, st, job.inputs);
        } catch (const Error &e) {
            const std::lock_guard<std::mutex> l(lock);
            failure = e.message();
        } catch (const std::exception &e) {
            const std::lock_guard<std::mutex> l(lock);
            failure = QStringLiteral("Fehler beim Schreiben der Datei \"%1\": %2")
                          .arg(job.path, QString::fromLocal8Bit(e.what()));
        }
    }
};

PageWriter::PageWriter(RunRecord &record) : d(std::make_unique<Impl>(record))
{}

PageWriter::~PageWriter()
{
    {
        const std::lock_guard<std::mutex> l(d->lock);
        d->stop = true;
    }
    d->work.notify_one();
    d->thread.join();
    d->record.takeWrittenElsewhere();
}

void PageWriter::write(const QString &path, const QString &name, QByteArray bytes, const QByteArray &sha,
                       const QByteArray &inputs)
{
    std::unique_lock<std::mutex> l(d->lock);
    while (d->queued >= Impl::kMaxQueued && !d->failure) {
        d->builderWaits = true;
        d->space.wait(l);
        d->builderWaits = false;
    }
    if (d->failure)
        throw Error(*d->failure);
    d->queued += bytes.size();
    d->queue.push_back({path, name, std::move(bytes), sha, inputs});
    if (d->writerWaits)
        d->work.notify_one();
    l.unlock();
    // What the writer has put in place joins the record now and then, so
    // that its list of them stays short.
    constexpr unsigned kTakeEvery = 1024;
    if (++d->given % kTakeEvery == 0)
        d->record.takeWrittenElsewhere();
}

void PageWriter::finish()
{
    std::unique_lock<std::mutex> l(d->lock);
    if (d->writerWaits && !d->queue.empty())
        d->work.notify_one();
    d->idle.wait(l, [this] { return d->queue.empty() && !d->busy && d->writerWaits; });
    d->record.takeWrittenElsewhere();
    if (d->failure)
        throw Error(*d->failure);
}

bool keptPage(const SiteContext &ctx, const QString &fileName, const QByteArray &inputs)
{
    if (!ctx.record || !ctx.record->keeps(fileName, inputs))
        return false;
    ctx.written.insert(fileName);
    return true;
}

void PageFile::setInputs(const QByteArray &inputs)
{
    d->inputs = inputs;
}

void pageHead(PageFile &page, const QStringList &styleLines, const QStringList &headClosingLines)
{
    page.line(QStringLiteral("<html><head><style type=\"text/css\">"));
    page.line(QStringLiteral("<!--"));
    page.lines(styleLines);
    page.line(QStringLiteral("//-->"));
    page.lines(headClosingLines);
}

QString htmlText(const QString &text)
{
    QString out = text;
    out.replace(u'&', QLatin1String("&amp;"));
    out.replace(u'<', QLatin1String("&lt;"));
    out.replace(u'>', QLatin1String("&gt;"));
    return out;
}

void mainStart(PageFile &page, const SiteRules &rules)
{
    if (rules.heute)
        page.line(QStringLiteral("<main>"));
}

void pageHead(PageFile &page, const SiteRules &rules, const QStringList &styleLines,
              const QStringList &headClosingLines, const QString &title)
{
    if (!rules.heute) {
        pageHead(page, styleLines, headClosingLines);
        return;
    }
    page.line(QStringLiteral("<html lang=\"de\"><head>"));
    page.line(kMetaCharset);
    if (!title.isEmpty())
        page.line(QStringLiteral("<title>%1</title>").arg(htmlText(title)));
    page.line(QStringLiteral("<link rel=\"stylesheet\" type=\"text/css\" href=\"recht.css\">"));
    page.line(QStringLiteral("<style type=\"text/css\">"));
    page.line(QStringLiteral("<!--"));
    page.lines(styleLines);
    page.line(QStringLiteral("//-->"));
    page.lines(headClosingLines);
}

} // namespace venalto
