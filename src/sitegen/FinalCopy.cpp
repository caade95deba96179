/*
 * Puts together the ordered list of template files and the logo a site needs and brings them into
 * the target folder. finalCopySources builds the list, and checkLogo refuses a logo whose name
 * isPlainFileName or dataFileKind finds unfit. schlussKopieren walks the list: in the mode a text
 * template goes through modeTemplate and is written as a page, anything else is added to the
 * shared ctx.copy job, which runs once after the loop. Folder and file name are joined by plain
 * concatenation, so both folder paths must end with "/".
 */
#include "sitegen/FinalCopy.h"

#include "platform/Codec.h"
#include "platform/Error.h"
#include "sitegen/Bestellannahme.h"
#include "sitegen/PageFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <sys/stat.h>
#include <unistd.h>

namespace venalto {

bool isPlainFileName(const QString &name)
{
    if (name.isEmpty() || name == u"." || name == u"..")
        return false;
    // "..logo.gif" passes: without a separator the dots cannot lead out of the folder.
    for (QChar c : name)
        if (c == u'/' || c == u'\\' || c == u'*' || c == u'?')
            return false;
    return true;
}

DataFileKind dataFileKind(const QString &dataFolder, const QString &name)
{
    const QString path = dataFolder + name;
    struct stat st;
    // lstat looks at the link itself; stat would already follow it and the check of its target
    // below would never happen.
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return DataFileKind::Missing;
    if (S_ISLNK(st.st_mode)) {
        // Empty when the link's target does not exist.
        const QString real = QFileInfo(path).canonicalFilePath();
        if (real.isEmpty())
            return DataFileKind::Missing;
        const QString root = QFileInfo(dataFolder).canonicalFilePath();
        // Both paths are canonical, so a data folder that is itself reached through a link still
        // matches. The added "/" keeps "/daten2/x.gif" from counting as inside "/daten".
        if (root.isEmpty() || !real.startsWith(root + u'/'))
            return DataFileKind::OutsideDataFolder;
        // Overwrites st with the target's data, so the type tests below judge the target: a link
        // to a folder inside the data folder gives Folder.
        if (::stat(QFile::encodeName(real).constData(), &st) != 0)
            return DataFileKind::Missing;
    }
    if (S_ISDIR(st.st_mode))
        return DataFileKind::Folder;
    return S_ISREG(st.st_mode) ? DataFileKind::RegularFile : DataFileKind::SpecialFile;
}

void checkLogo(const ProjectSettings &settings, const QString &dataFolder)
{
    if (settings.logo.isEmpty())
        return;
    // The test above is on the untrimmed caption; one that trims to nothing gets here and is
    // refused as no plain file name.
    const QString name = trimmed32(settings.logo);
    QString why;
    if (!isPlainFileName(name)) {
        why = QStringLiteral("ist kein einfacher Dateiname im Datenordner");
    } else {
        switch (dataFileKind(dataFolder, name)) {
        case DataFileKind::RegularFile:
        case DataFileKind::Missing: return;
        case DataFileKind::Folder: why = QStringLiteral("nennt einen Ordner, keine Bilddatei"); break;
        case DataFileKind::OutsideDataFolder:
            why = QStringLiteral("verweist auf eine Datei außerhalb des Datenordners");
            break;
        case DataFileKind::SpecialFile: why = QStringLiteral("ist keine gewöhnliche Datei"); break;
        }
    }
    // One arg call fills both places in a single pass, so a "%2" within the logo name is not taken
    // for a placeholder.
    throw Error(QStringLiteral("Der Logoname \"%1\" %2. Bitte wählen Sie das Logo neu aus.").arg(settings.logo, why));
}

QStringList finalCopySources(const SiteContext &ctx)
{
    const ProjectSettings &s = ctx.settings;
    const QString &t = ctx.paths.templateFolder; // ends with "/"
    const SiteKind kind = s.kind();
    QStringList job;
    job << t + QStringLiteral("index.htm");
    // In the mode every kind's top bar is written, with the legal links.
    if (kind == SiteKind::Shop && !ctx.rules().heute)
        job << t + QStringLiteral("oben.htm");
    job << t + QStringLiteral("auktion.gif");
    job << t + QStringLiteral("logo.gif");
    job << t + QStringLiteral("show.gif");
    // writeUtf8Template keeps just the file name, so either source is written as "shopping.js";
    // the list must never hold both.
    job << t + (s.country() == ShopCountry::Austria ? QStringLiteral("O/shopping.js") : QStringLiteral("shopping.js"));
    job << t + (kind == SiteKind::Auction ? QStringLiteral("auktion/download.htm") : QStringLiteral("download.htm"));
    job << t + QStringLiteral("warenkorba.htm");
    job << t + QStringLiteral("warenkorbd.htm");
    job << t + QStringLiteral("weiter.htm");
    if (kind == SiteKind::Shop && !ctx.rules().heute)
        job << t + QStringLiteral("info.htm");
    job << t + QStringLiteral("frm_suche.html");
    job << t + QStringLiteral("form_suche.html");
    job << t + QStringLiteral("frm_ie_suche.html");
    job << t + (kind == SiteKind::Shop ? QStringLiteral("jg_suche.html") : QStringLiteral("auktion/jg_suche.html"));
    job << t + QStringLiteral("suche.html");
    job << t + QStringLiteral("menu.gif");
    job << t + QStringLiteral("top.gif");
    job << t + QStringLiteral("menuoben.gif");
    job << t + QStringLiteral("black.htm");
    if (ctx.rules().heute)
        job << t + QStringLiteral("recht.js") << t + QStringLiteral("recht.css") << t + QStringLiteral("seite.js");
    if (bestellweg(ctx) == Bestellweg::Webspace)
        job << t + kBestellungPhp;
    // Last, so that a logo named like a template picture is the one kept.
    if (!s.logo.isEmpty()) {
        // Throws before the list is returned, so schlussKopieren has not yet converted or added a
        // file when the logo is refused.
        checkLogo(s, ctx.paths.dataFolder);
        job << ctx.paths.dataFolder + trimmed32(s.logo);
    }
    return job;
}

namespace {

bool isTextTemplate(const QString &path)
{
    static const QStringList kinds = {QStringLiteral("htm"), QStringLiteral("html"), QStringLiteral("js"),
                                      QStringLiteral("css")};
    // The last suffix decides, in either case: "INFO.HTM" is text, "bild.htm.gif" is not.
    return kinds.contains(QFileInfo(path).suffix().toLower());
}

void writeUtf8Template(SiteContext &ctx, const QString &source)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("Die Datei \"%1\" kann nicht gelesen werden: %2")
                        .arg(QDir::toNativeSeparators(source), in.errorString()));
    const QString suffix = QFileInfo(source).suffix().toLower();
    // Scripts and style sheets pass false and change only their encoding; the tag edits are for
    // pages.
    const QString text = modeTemplate(in.readAll(), suffix == u"htm" || suffix == u"html");
    PageFile page(ctx, QFileInfo(source).fileName(), PageFile::Mode::Text);
    page.lines(splitLines(text));
    page.close();
}

} // namespace

QString modeTemplate(const QByteArray &cp1252, bool html)
{
    QString text = codec::fromCp1252(cp1252);
    if (!html)
        return text;
    // Matches the short form as well as <meta http-equiv="Content-Type" content="text/html;
    // charset=iso-8859-1">; the whole tag is replaced, not just the name in it.
    static const QRegularExpression named(QStringLiteral("<meta\\b[^>]*\\bcharset\\b[^>]*>"),
                                          QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression head(QStringLiteral("<head\\b[^>]*>"), QRegularExpression::CaseInsensitiveOption);
    const QString meta = QStringLiteral("<meta charset=\"utf-8\">");
    if (text.contains(named)) {
        text.replace(named, meta);
    } else if (const QRegularExpressionMatch m = head.match(text); m.hasMatch()) {
        text.insert(m.capturedEnd(), QStringLiteral("\r\n") + meta);
    }
    // The lookahead reads to the end of the tag but is not part of the match, so other attributes
    // survive: <html dir=ltr> becomes <html lang="de" dir=ltr>.
    static const QRegularExpression noLang(QStringLiteral("<html(?![^>]*\\blang=)"),
                                           QRegularExpression::CaseInsensitiveOption);
    text.replace(noLang, QStringLiteral("<html lang=\"de\""));
    static const QRegularExpression h1(QStringLiteral("<h1\\b"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression bodyEnd(QStringLiteral("</body>"), QRegularExpression::CaseInsensitiveOption);
    const qsizetype first = text.indexOf(h1);
    const qsizetype end = text.lastIndexOf(bodyEnd);
    if (first >= 0 && end > first && !text.contains(QLatin1String("<main"), Qt::CaseInsensitive)) {
        // The later position goes first: inserting "<main>\r\n" before it would move end by 8
        // characters.
        text.insert(end, QStringLiteral("</main>\r\n"));
        text.insert(first, QStringLiteral("<main>\r\n"));
    }
    return text;
}

void schlussKopieren(SiteContext &ctx)
{
    CopyJob &job = ctx.copy;
    job.setDestination(ctx.target);
    // ctx.copy serves the whole run, agbSchreiben included, so destination and entries are set
    // afresh here.
    job.clear();
    const bool utf8 = ctx.rules().heute;
    // In the mode the start page is written with a head of its own
    // (SearchEngines.h).
    const QString startPage = ctx.paths.templateFolder + QStringLiteral("index.htm");
    for (const QString &source : finalCopySources(ctx)) {
        if (utf8 && source == startPage)
            continue;
        // The logo is a picture whatever its name.
        if (utf8 && isTextTemplate(source) && source.startsWith(ctx.paths.templateFolder))
            writeUtf8Template(ctx, source);
        else
            job.add(source);
    }
    job.run();
}

bool isReadableFile(const QString &path)
{
    struct stat st {};
    const QByteArray name = QFile::encodeName(path);
    // stat follows links, and the S_ISREG test turns down folders and devices that access alone
    // would accept.
    return ::stat(name.constData(), &st) == 0 && S_ISREG(st.st_mode) && ::access(name.constData(), R_OK) == 0;
}

} // namespace venalto
