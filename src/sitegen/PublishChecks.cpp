/*
 * Checks that stop a publishing run with an Error before it can do damage or fail halfway.
 * checkExportFolder needs only the project's paths and compares them with links resolved.
 * checkSources gathers the files that are missing and hands them to the article check, then has
 * the legal texts and the order path checked. checkFoldersInTheWay compares the folders in the
 * target with the names of files the run would create, and therefore needs the finished catalogue.
 * It may move the article table to look up picture names, and then returns to the remembered
 * record if there is one.
 */
#include "sitegen/PublishChecks.h"

#include "platform/Error.h"
#include "platform/FolderEntries.h"
#include "project/RechtTexte.h"
#include "sitegen/Bestellannahme.h"
#include "sitegen/Cart.h"
#include "sitegen/FinalCopy.h"
#include "sitegen/RechtPages.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>

namespace venalto {

namespace {

// The path with every link resolved, also for a folder that does not exist
// yet (the command line may name one): its nearest existing ancestor
// resolved, the rest as written.
QString resolvedPath(const QString &path)
{
    // Cuts names off the end until something exists. If "/srv/shop" is a link to "/data/shop" and
    // nothing lies below it yet, "/srv/shop/neu/web" leaves "/srv/shop" with neu and web in rest,
    // and the result is "/data/shop/neu/web". The loop ends at "/" at the latest.
    QString existing = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    QStringList rest;
    while (!QFileInfo::exists(existing)) {
        const qsizetype cut = existing.lastIndexOf(u'/');
        if (cut <= 0) {
            rest.prepend(existing.mid(1));
            existing = QStringLiteral("/");
            break;
        }
        rest.prepend(existing.mid(cut + 1));
        existing.truncate(cut);
    }
    QString out = QFileInfo(existing).canonicalFilePath();
    // canonicalFilePath is empty for a path that does not exist, as when the folder vanished after
    // the loop; the unresolved path then has to do.
    if (out.isEmpty())
        out = existing;
    for (const QString &part : std::as_const(rest))
        out += (out.endsWith(u'/') ? QString() : QStringLiteral("/")) + part;
    return QDir::cleanPath(out);
}

// Both paths must be resolved already, as this compares plain text. The added slash keeps
// "/a/shop2" from counting as inside "/a/shop"; the folder itself counts as inside.
bool isInside(const QString &path, const QString &folder)
{
    return path == folder || path.startsWith(folder.endsWith(u'/') ? folder : folder + u'/');
}

bool holdsArticleTable(const QString &folder)
{
    const QStringList tables = QDir(folder).entryList({QStringLiteral("artikel.dbf")}, QDir::Files);
    return !tables.isEmpty(); // name filters match without regard to case
}

// %1 is the folder as the user gave it, %2 the kind of folder it lies in, %3 that folder's
// resolved path. They are filled in by one arg call, so a percent sign and digit in a folder name
// stay as they are.
const QString kRefused = QStringLiteral("In den Ordner \"%1\" kann nicht exportiert werden: er liegt im %2 \"%3\". "
                                        "Bitte wählen Sie einen anderen Ordner.");

// What the run reads or copies besides the pictures, missing or unreadable:
// found now rather than after every page is written.
QStringList missingSources(const SiteContext &ctx)
{
    QStringList sources;
    for (const QString &templateName : cartTemplates(ctx.settings))
        sources << ctx.paths.templateFolder + templateName;
    sources += finalCopySources(ctx);
    if (ctx.settings.eigeneagb())
        sources << ctx.paths.dataFolder + QStringLiteral("agb.txt");
    // The mode's starting texts, for a project that lacks its own copy.
    if (ctx.rules().heute)
        for (const QString &text : {kWiderrufText, kDatenschutzText, kImpressumText, kBarrierefreiheitText})
            if (!QFileInfo::exists(ctx.paths.dataFolder + text))
                sources << ctx.paths.templateFolder + text;
    // The lists above may name the same file more than once; it is reported once, in the order of
    // first mention.
    QStringList fehlend;
    for (const QString &path : std::as_const(sources))
        if (!fehlend.contains(path) && !isReadableFile(path))
            fehlend << path;
    return fehlend;
}

} // namespace

// Target and forbidden folders are both resolved, so a link that leads into one of them is refused
// as well. A path left empty in paths skips its own check.
void checkExportFolder(const ProjectPaths &paths, const QString &folder)
{
    const QString target = resolvedPath(folder);
    if (!paths.templateFolder.isEmpty()) {
        const QString templates = resolvedPath(paths.templateFolder);
        if (isInside(target, templates))
            throw Error(kRefused.arg(folder, QStringLiteral("Vorlagenordner"), templates));
    }
    if (!paths.dataFolder.isEmpty()) {
        const QString data = resolvedPath(paths.dataFolder);
        if (isInside(target, data))
            throw Error(kRefused.arg(folder, QStringLiteral("Datenordner eines Projekts"), data));
    }
    if (paths.baseFolder.isEmpty())
        return;
    // Another project's data folder: base folder / name / "data".
    const QString base = resolvedPath(paths.baseFolder);
    // Outside the base folder there is no other project to hit, and the base folder itself is in
    // no project's data folder.
    if (!isInside(target, base) || target == base)
        return;
    // For base "/shops" and target "/shops/Laden/data/web" the parts are Laden, data and web. A
    // target such as "/shops/Laden/web" has another second part and passes.
    const QStringList parts = target.mid(base.size()).split(u'/', Qt::SkipEmptyParts);
    if (parts.size() < 2 || parts[1] != u"data")
        return;
    // The name "data" alone is not enough to refuse the folder; it must hold an article table to
    // count as a project's.
    const QString data = QDir::cleanPath(base + u'/' + parts[0] + QStringLiteral("/data"));
    if (holdsArticleTable(data))
        throw Error(kRefused.arg(folder, QStringLiteral("Datenordner eines Projekts"), data));
}

// Nothing is caught here, so the first check that throws keeps the later ones from running.
void checkSources(SiteContext &ctx)
{
    checkLogo(ctx.settings, ctx.paths.dataFolder);
    checkArticles(ctx, missingSources(ctx));
    checkRecht(ctx);
    checkBestellweg(ctx);
}

namespace {

// The folders in folder by name, not links to one (a link is replaced like
// any link).
QStringList foldersIn(const QString &folder)
{
    std::vector<FolderEntry> entries;
    readFolderEntries(folder, entries);
    QStringList out;
    for (const FolderEntry &e : entries)
        if (e.kind == FolderEntry::Kind::Folder)
            out << e.name;
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace

// A file cannot be created where a folder already has its name, so such folders are reported
// together before pages are written. Folders whose names the run does not use are left out of the
// message.
void checkFoldersInTheWay(SiteContext &ctx, const Catalogue &catalogue)
{
    // The own folders hold none of them: they are emptied first, or hold
    // only the files of the last run.
    if (ctx.isOwnFolder())
        return;
    QStringList folders = foldersIn(ctx.target);
    if (folders.isEmpty())
        return;
    const ProjectSettings &s = ctx.settings;
    // These names must keep in step with what the run writes: a file missing from the set lets a
    // folder of that name through unnoticed. The names added below follow the settings and rules,
    // so that a folder is not refused for a page this run does not make.
    QSet<QString> names{QStringLiteral("kontakt.htm"), QStringLiteral("versand.htm"), QStringLiteral("menu.htm"),
                        QStringLiteral("data.js"),     QStringLiteral("preise.xls"),  QStringLiteral("warenkorb.htm"),
                        QStringLiteral("agb.htm"),     QStringLiteral("haupt.htm"),   QStringLiteral("white.htm"),
                        QStringLiteral("oben.htm"),    QStringLiteral("info.htm")};
    if (s.d)
        names << QStringLiteral("bestellung.htm");
    if (ctx.rules().ausland)
        names << QStringLiteral("bestellunga.htm");
    if (s.eigeneagb())
        names << QStringLiteral("agb.txt");
    if (bestellweg(ctx) == Bestellweg::Webspace)
        names << kBestellConfigPhp << kBestellArtikelPhp;
    const SiteRules &r = ctx.rules();
    if (r.heute)
        names << QStringLiteral("impressum.htm") << QStringLiteral("datenschutz.htm") << kBarrierefreiheitSeite
              << QStringLiteral("shopdaten.js") << QStringLiteral(".htaccess") << QStringLiteral("robots.txt")
              << QStringLiteral("sitemap.xml") << QStringLiteral("produkte.xml");
    if (r.widerruf)
        names << QStringLiteral("widerruf.htm") << QStringLiteral("widerrufen.htm");
    for (const QString &source : finalCopySources(ctx))
        names << QFileInfo(source).fileName();
    const auto isGroupPage = [&](const QString &name) {
        // Matches "3.htm" and "3i12info.htm", numbers counted from 1 without leading zeros. At
        // most nine digits are taken, so toInt cannot overflow.
        static const QRegularExpression pattern(QStringLiteral("^([1-9][0-9]{0,8})(?:i([1-9][0-9]{0,8})info)?\\.htm$"));
        const QRegularExpressionMatch m = pattern.match(name);
        if (!m.hasMatch())
            return false;
        const int gruppe = m.captured(1).toInt();
        // The name blocks only if the catalogue reaches that far: "3i12info.htm" needs at least
        // three groups and twelve articles in the third, which articlesOf knows as index 2.
        if (gruppe > catalogue.groups.size())
            return false;
        return !m.hasCaptured(2) || m.captured(2).toInt() <= int(catalogue.articlesOf(gruppe - 1).size());
    };
    QStringList inTheWay, maybePictures;
    for (const QString &name : std::as_const(folders)) {
        if (names.contains(name) || isGroupPage(name))
            inTheWay << name;
        else
            maybePictures << name;
    }
    // Only when a folder could be a picture's name are the listed articles
    // looked at.
    if (!maybePictures.isEmpty()) {
        // Collecting the picture names moves the table through every listed article, which is why
        // the cheaper name tests come first.
        QSet<QString> pictures;
        for (int g = 0; g < catalogue.groups.size(); ++g)
            for (const int record : catalogue.articlesOf(g)) {
                ctx.table.goToRecordNumber(record);
                pictures << trimmed32(ctx.table.fieldText(field::BILD));
            }
        // Done before the error below can be thrown, so the table is back in place either way.
        if (ctx.rememberedRecord > 0)
            ctx.table.goToRecordNumber(ctx.rememberedRecord);
        for (const QString &name : std::as_const(maybePictures))
            if (pictures.contains(name))
                inTheWay << name;
    }
    if (inTheWay.isEmpty())
        return;
    // Picture names were appended after the page names; sorting merges the two for the message.
    inTheWay.sort();
    throw Error(QStringLiteral("Die Seiten wurden nicht erstellt. Im Zielordner \"%1\" stehen Ordner mit den "
                               "Namen von Dateien, die die Seitengenerierung anlegt:\n%2")
                    .arg(QDir::toNativeSeparators(ctx.target), inTheWay.join(u'\n')));
}

} // namespace venalto
