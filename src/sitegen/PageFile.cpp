#include "sitegen/PageFile.h"

#include "platform/Codec.h"
#include "platform/Error.h"
#include "platform/RegularFile.h"
#include "sitegen/RunRecord.h"
#include "sitegen/SiteContext.h"
#include "sitegen/SiteRules.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
    QString name; // in the record's target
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
        sha = sha256Of(bytes);
        if (d->record->holds(d->name, bytes, sha))
            return;
    } else if (holdsExactly(m_path, bytes)) {
        return;
    }
    const int fd = createPage(m_path);
    if (!writeAll(fd, bytes)) {
        const int error = errno;
        ::close(fd);
        writeFailed(m_path, error);
    }
    struct stat st {};
    const bool stamped = d->record && ::fstat(fd, &st) == 0;
    // No retry after EINTR: the descriptor is gone either way on Linux.
    if (::close(fd) != 0)
        throw Error(QStringLiteral("Fehler beim Schließen der Datei \"%1\": %2").arg(m_path, qt_error_string(errno)));
    if (stamped)
        d->record->wrote(d->name, sha, st);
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
