#include "publish/PublishCommands.h"

#include "platform/Error.h"
#include "publish/FtpUpload.h"

#include <QDir>
#include <QFileInfo>

namespace venalto {
namespace {

// The path with every link resolved, also for a folder that does not exist
// yet (the command line may name one): its nearest existing ancestor
// resolved, the rest as written.
QString resolvedPath(const QString &path)
{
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
    if (out.isEmpty())
        out = existing;
    for (const QString &part : std::as_const(rest))
        out += (out.endsWith(u'/') ? QString() : QStringLiteral("/")) + part;
    return QDir::cleanPath(out);
}

bool isInside(const QString &path, const QString &folder)
{
    return path == folder || path.startsWith(folder.endsWith(u'/') ? folder : folder + u'/');
}

bool holdsArticleTable(const QString &folder)
{
    const QStringList tables = QDir(folder).entryList({QStringLiteral("artikel.dbf")}, QDir::Files);
    return !tables.isEmpty(); // name filters match without regard to case
}

const QString kRefused = QStringLiteral(
    "In den Ordner \"%1\" kann nicht exportiert werden: er liegt im %2 \"%3\". "
    "Bitte wählen Sie einen anderen Ordner.");

} // namespace

QString exportStartFolder(const QString &lastExportFolder)
{
    if (!lastExportFolder.isEmpty() && QFileInfo(lastExportFolder).isDir())
        return lastExportFolder;
    return QDir::homePath();
}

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
    if (!isInside(target, base) || target == base)
        return;
    const QStringList parts = target.mid(base.size()).split(u'/', Qt::SkipEmptyParts);
    if (parts.size() < 2 || parts[1] != u"data")
        return;
    const QString data = QDir::cleanPath(base + u'/' + parts[0] + QStringLiteral("/data"));
    if (holdsArticleTable(data))
        throw Error(kRefused.arg(folder, QStringLiteral("Datenordner eines Projekts"), data));
}

void openGenerated(PublishContext &ctx, const QString &target)
{
    if (ctx.serving && ctx.serving->urlFor) {
        const QUrl url = ctx.serving->urlFor(target);
        if (!url.isEmpty()) {
            ctx.launcher.open(url.toString(QUrl::FullyEncoded));
            return;
        }
    }
    // A root folder keeps its own "/"; a second one would make "//index.htm".
    ctx.launcher.open(target + (target.endsWith(u'/') ? QStringLiteral("index.htm")
                                                       : QStringLiteral("/index.htm")));
    if (ctx.serving && !ctx.serving->noticeShown) {
        ctx.serving->noticeShown = true;
        ctx.dialogs.message(kNoServerNotice);
    }
}

void tellNotices(PublishContext &ctx, const QStringList &notices, const QStringList &onceNotices)
{
    const auto tell = [&ctx](const QString &n) {
        if (ctx.notify)
            ctx.notify(n);
        else
            ctx.dialogs.message(n);
    };
    for (const QString &n : notices)
        tell(n);
    for (const QString &n : onceNotices) {
        if (ctx.toldNotices) {
            if (ctx.toldNotices->contains(n))
                continue;
            ctx.toldNotices->insert(n);
        }
        tell(n);
    }
}

SiteContext siteContext(PublishContext &ctx, const QString &target)
{
    return SiteContext{ctx.settings, ctx.paths, ctx.table, target, ctx.statusbar, ctx.copy, ctx.locale};
}

void generateSite(PublishContext &ctx, const QString &target)
{
    SiteContext site = siteContext(ctx, target);
    ctx.generate(site);
    tellNotices(ctx, site.notices, site.onceNotices);
}

void generateAndPublish(PublishContext &ctx, const QString &target)
{
    generateSite(ctx, target);
    // Compared as whole strings: another spelling of the same folder is
    // treated as an export.
    if (target == ctx.paths.uploadFolder)
        ctx.uploaded =
            ftpHochladen(ctx.settings, ctx.paths, ctx.ftpstatus, ctx.dialogs, ctx.endpoint, ctx.upload);
    else
        openGenerated(ctx, target);
}

void menuexportClick(PublishContext &ctx)
{
    const std::optional<QString> picked = ctx.dialogs.pickFolder(
        kExportTitle, kExportStatus, exportStartFolder(ctx.lastExportFolder));
    if (!picked || picked->isEmpty())
        return;
    QString folder = *picked;
    while (folder.size() > 1 && folder.endsWith(u'/'))
        folder.chop(1);
    checkExportFolder(ctx.paths, folder);
    ctx.lastExportFolder = folder;
    generateAndPublish(ctx, folder);
}

void vorschauClick(PublishContext &ctx)
{
    generateAndPublish(ctx, ctx.paths.previewFolder);
}

void hochladenClick(PublishContext &ctx)
{
    const struct {
        const QString &value;
        const char16_t *message;
    } checks[] = {
        {ctx.settings.email, u"Sie müssen zuerst Ihre E-Mail Adresse angeben!"},
        {ctx.settings.ftpserver, u"Sie müssen zuerst Ihren FTP Server angeben!"},
        {ctx.settings.username, u"Sie müssen zuerst Ihren Usernamen angeben!"},
        {ctx.settings.passwort, u"Sie müssen zuerst Ihr Passwort angeben!"},
    };
    for (const auto &check : checks) {
        if (check.value.isEmpty()) {
            ctx.uploaded = refusedUpload(QString::fromUtf16(check.message));
            showUploadResult(*ctx.uploaded, ctx.dialogs);
            return;
        }
    }
    generateAndPublish(ctx, ctx.paths.uploadFolder);
}

void probelaufClick(PublishContext &ctx)
{
    ctx.upload.dryRun = true;
    hochladenClick(ctx);
}

} // namespace venalto
