/*
 * Provides scaled copies of the catalogue's pictures in the target folder and the HTML that shows
 * them. The constructor reads what an earlier run recorded for the same target, of() reuses those
 * copies or derives new ones, and save() records what of() handed out. save() therefore belongs
 * after the last call of of(): a picture not asked for by then drops out of the record. The HTML
 * functions work on the sizes alone and touch no files.
 */
#include "sitegen/WebPictures.h"

#include "platform/Codec.h"
#include "platform/Error.h"
#include "sitegen/Encode.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <sys/stat.h>

namespace venalto {

namespace {

// Follows links and accepts regular files only. On failure both outputs keep the values they had.
bool statFile(const QString &path, qint64 &size, qint64 &mtimeNs)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    size = st.st_size;
    mtimeNs = qint64(st.st_mtim.tv_sec) * 1'000'000'000LL + st.st_mtim.tv_nsec;
    return true;
}

// The stem of the derived names: the file name with its dots as dashes, so
// "rad.jpg" and "rad.png" stay apart.
QString stemOf(const QString &file)
{
    QString stem = file;
    stem.replace(u'.', u'-');
    return stem;
}

// The last column of a record line, which the constructor reads back: "480x320,960x640" for two
// sizes, "-" when no picture could be derived.
QString sizesText(const std::optional<DerivedPicture> &p)
{
    if (!p)
        return QStringLiteral("-");
    QStringList parts;
    for (const PictureSize &s : p->sizes)
        parts << QStringLiteral("%1x%2").arg(s.width).arg(s.height);
    return parts.join(u',');
}

} // namespace

// Keeps one record per target, since a record vouches for copies lying in that very folder. A
// folder other than the two own ones is known by a hash of its path, so the same path finds its
// record again in the next run.
QString targetKey(const SiteContext &ctx)
{
    if (ctx.target == ctx.paths.previewFolder)
        return QStringLiteral("temp");
    if (ctx.target == ctx.paths.uploadFolder)
        return QStringLiteral("ftp");
    return QString::fromLatin1(
        QCryptographicHash::hash(ctx.target.toUtf8(), QCryptographicHash::Sha1).toHex().left(12));
}

WebPictures::WebPictures(SiteContext &ctx)
    : m_ctx(ctx),
      m_recordPath(ctx.paths.projectFolder + QStringLiteral("bildstand-") + targetKey(ctx) + QStringLiteral(".txt"))
{
    QFile f(m_recordPath);
    // Without a record m_before stays empty and every picture is derived anew. Lines that cannot
    // be read are skipped to the same effect, so a damaged record costs time but does not stop the
    // run.
    if (!f.open(QIODevice::ReadOnly))
        return;
    for (const QString &line : splitLines(codec::fromCp1252(f.readAll()))) {
        const QStringList parts = line.split(u'\t');
        if (parts.size() != 4)
            continue;
        Known k;
        bool ok1 = false, ok2 = false;
        k.size = parts[1].toLongLong(&ok1);
        k.mtimeNs = parts[2].toLongLong(&ok2);
        if (!ok1 || !ok2)
            continue;
        // A "-" is kept as an entry without a picture, so a source that gave none is not tried
        // again until its size or time changes.
        if (parts[3] != u"-") {
            DerivedPicture p;
            for (const QString &s : parts[3].split(u',')) {
                const QStringList wh = s.split(u'x');
                if (wh.size() != 2)
                    continue;
                const int w = wh[0].toInt(), h = wh[1].toInt();
                const QString stem = stemOf(parts[0]);
                // The name carries the width asked for: the widest may be the original's.
                p.sizes << PictureSize{w, h, derivedName(stem, w, "jpg"), derivedName(stem, w, "webp")};
            }
            // Sizes that cannot be read must not pass for "-", or the source would count as one
            // without a picture. Dropping the line has it derived again.
            if (p.sizes.isEmpty())
                continue;
            k.picture = p;
        }
        m_before.insert(parts[0], k);
    }
}

// One missing copy rejects the whole set, for instance after the target folder was emptied. An
// entry without a picture has nothing to miss.
bool WebPictures::stillThere(const Known &k) const
{
    if (!k.picture)
        return true;
    for (const PictureSize &s : k.picture->sizes)
        if (!QFileInfo::exists(m_ctx.target + u'/' + s.jpeg)
            || (!s.webp.isEmpty() && !QFileInfo::exists(m_ctx.target + u'/' + s.webp)))
            return false;
    return true;
}

const std::optional<DerivedPicture> &WebPictures::of(const QString &file)
{
    // Each file is settled once per run, also when no picture came of it. The result refers into
    // m_now and lives no longer than this object.
    if (const auto it = m_now.constFind(file); it != m_now.cend())
        return it->picture;
    const QString source = m_ctx.paths.dataFolder + file;
    Known k;
    statFile(source, k.size, k.mtimeNs);
    const auto before = m_before.constFind(file);
    // Size and time stand for the content, which is not read: a picture replaced by one with the
    // same size and time keeps its old copies.
    if (before != m_before.cend() && before->size == k.size && before->mtimeNs == k.mtimeNs && stillThere(*before))
        k.picture = before->picture;
    else
        k.picture = derivePicture(source, m_ctx.target, stemOf(file), kWidths);
    // pagePath is called for its side effect, entering the name in ctx.written. Reused copies need
    // this as much as new ones, being files of this run too.
    if (k.picture)
        for (const PictureSize &s : k.picture->sizes) {
            m_ctx.pagePath(s.jpeg);
            if (!s.webp.isEmpty())
                m_ctx.pagePath(s.webp);
        }
    return m_now.insert(file, k)->picture;
}

void WebPictures::save()
{
    QByteArray bytes;
    for (auto it = m_now.cbegin(); it != m_now.cend(); ++it)
        bytes += codec::toCp1252(
            QStringLiteral("%1\t%2\t%3\t%4\r\n")
                .arg(it.key(), QString::number(it->size), QString::number(it->mtimeNs), sizesText(it->picture)));
    // QSaveFile replaces the record only on commit, so a failed write leaves the earlier one
    // whole.
    QSaveFile f(m_recordPath);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit())
        throw Error(QStringLiteral("Die Datei \"%1\" kann nicht geschrieben werden.")
                        .arg(QDir::toNativeSeparators(m_recordPath)));
}

namespace {
// A name as a URL: a blank or a comma would end a candidate of srcset.
QString url(const QString &name)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(name, "-_.~"));
}
} // namespace

// Built by concatenation: a percent-encoded name holds "%2C", which
// QString::arg would take for a place of its own.
QString pictureElement(const DerivedPicture &picture, const QString &alt, bool lazy)
{
    QStringList jpeg, webp;
    for (const PictureSize &s : picture.sizes) {
        jpeg << url(s.jpeg) + u' ' + QString::number(s.width) + u'w';
        webp << url(s.webp) + u' ' + QString::number(s.width) + u'w';
    }
    // Needs at least one size, with the widest last. Its width and height give the browser the
    // proportions, so the space is kept before the picture loads.
    const PictureSize &largest = picture.sizes.last();
    // The article page shows the picture at most 480 px wide, a phone across its width.
    const QString sizes = QStringLiteral(" sizes=\"(max-width: 600px) 100vw, 480px\"");
    // For browsers that ignore srcset: the second size, or the only one there is.
    const PictureSize &shown = picture.sizes.size() > 1 ? picture.sizes[1] : largest;
    QString out = QStringLiteral("<picture>");
    // The source stands before the img because a browser takes the first type it can show; the
    // JPEG is left for the rest.
    if (!largest.webp.isEmpty())
        out += QStringLiteral("<source type=\"image/webp\" srcset=\"") + attributeValue(webp.join(QStringLiteral(", ")))
               + u'"' + sizes + u'>';
    out += QStringLiteral("<img class=\"artikelbild\" src=\"") + attributeValue(url(shown.jpeg))
           + QStringLiteral("\" srcset=\"") + attributeValue(jpeg.join(QStringLiteral(", "))) + u'"' + sizes
           + QStringLiteral(" width=\"") + QString::number(largest.width) + QStringLiteral("\" height=\"")
           + QString::number(largest.height) + QStringLiteral("\" alt=\"") + attributeValue(alt) + u'"'
           + (lazy ? QStringLiteral(" loading=\"lazy\"") : QString()) + QStringLiteral("></picture>");
    return out;
}

QString listPicture(const DerivedPicture &picture, bool lazy)
{
    constexpr int kShownWidth = 96;
    const PictureSize &small = picture.sizes.first();
    // Scales the height to the shown width: 320x240 gives 72. A very flat picture such as 2000x5
    // would round to 0 and still gets one pixel.
    const int height = std::max(1, int(std::lround(double(small.height) * kShownWidth / small.width)));
    QString out = QStringLiteral("<picture class=\"listenbild\">");
    if (!small.webp.isEmpty())
        out += QStringLiteral("<source type=\"image/webp\" srcset=\"") + attributeValue(url(small.webp))
               + QStringLiteral("\">");
    // The empty alt marks the picture as decoration, which screen readers pass over.
    out += QStringLiteral("<img src=\"") + attributeValue(url(small.jpeg)) + QStringLiteral("\" width=\"")
           + QString::number(kShownWidth) + QStringLiteral("\" height=\"") + QString::number(height)
           + QStringLiteral("\" alt=\"\"") + (lazy ? QStringLiteral(" loading=\"lazy\"") : QString())
           + QStringLiteral("></picture>");
    return out;
}

} // namespace venalto
