#include "sitegen/PageFile.h"

#include "platform/Codec.h"
#include "platform/Error.h"

#include <QFile>
#include <QFileInfo>

namespace venalto {

namespace {
// Lines are gathered and handed to the file in blocks: a run writes tens of
// thousands of short lines, and each block write is still checked.
constexpr qsizetype kBlock = 64 * 1024;
} // namespace

struct PageFile::Impl {
    QFile file;
    QByteArray buffer;
    bool open = false;
};

PageFile::PageFile(const QString &path, Mode mode) : m_path(path), m_mode(mode), d(new Impl)
{
    // A link of the page's name is replaced, not written through, so a page
    // never lands outside the target folder.
    if (QFileInfo(path).isSymLink())
        QFile::remove(path);
    d->file.setFileName(path);
    if (!d->file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        throw Error(QStringLiteral("Die Datei \"%1\" kann nicht angelegt werden: %2")
                        .arg(path, d->file.errorString()));
    d->open = true;
    d->buffer.reserve(kBlock + 1024);
}

PageFile::~PageFile()
{
    if (d->open) {
        // Keep what was written so far, as an ended run leaves its page.
        if (!d->buffer.isEmpty())
            d->file.write(d->buffer);
        d->file.close();
    }
}

namespace {
[[noreturn]] void writeFailed(const QString &path, const QFile &file)
{
    throw Error(QStringLiteral("Fehler beim Schreiben der Datei \"%1\": %2")
                    .arg(path, file.errorString()));
}
} // namespace

void PageFile::line(const QString &text)
{
    if (!d->open)
        throw Error(QStringLiteral("Die Datei \"%1\" ist nicht geöffnet.").arg(m_path));
    d->buffer += (m_mode == Mode::Html) ? codec::toCp1252Html(text) : codec::toCp1252(text);
    d->buffer += "\r\n";
    if (d->buffer.size() >= kBlock) {
        const qint64 n = d->file.write(d->buffer);
        if (n != d->buffer.size()) {
            d->buffer.clear();
            writeFailed(m_path, d->file);
        }
        d->buffer.clear();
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
    if (!d->buffer.isEmpty()) {
        const qint64 n = d->file.write(d->buffer);
        const bool ok = n == d->buffer.size();
        d->buffer.clear();
        if (!ok) {
            d->file.close();
            writeFailed(m_path, d->file);
        }
    }
    if (!d->file.flush()) {
        d->file.close();
        writeFailed(m_path, d->file);
    }
    d->file.close();
    if (d->file.error() != QFileDevice::NoError)
        throw Error(QStringLiteral("Fehler beim Schließen der Datei \"%1\": %2")
                        .arg(m_path, d->file.errorString()));
}

void seitenKopf(PageFile &page, const QStringList &styleLines, const QStringList &headClosingLines)
{
    page.line(QStringLiteral("<html><head><style type=\"text/css\">"));
    page.line(QStringLiteral("<!--"));
    page.lines(styleLines);
    page.line(QStringLiteral("//-->"));
    page.lines(headClosingLines);
}

} // namespace venalto
