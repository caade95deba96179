/*
 * Runs the export, preview, upload and dry-run commands on a PublishContext. Each settles its
 * target folder, then generateAndPublish generates the site there, tells the notices and, by
 * comparing the target with the upload folder, uploads the site or opens it. The upload's checks
 * come before generation, so a refused upload writes no pages. How an upload ended goes back to
 * the caller in ctx.uploaded, while the last export folder and the notices already told are
 * changed through the context and outlast the command.
 */
#include "publish/PublishCommands.h"

#include "publish/FtpUpload.h"
#include "sitegen/RechtEntwuerfe.h"
#include "sitegen/SiteRules.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <atomic>

namespace venalto {

namespace {

// Why a shop of the mode may not go live as it stands; empty when it may.
// Export and preview are not held back: the trader reads the drafts there.
QString rechtUploadRefusal(const ProjectSettings &settings, const ProjectPaths &paths)
{
    const SiteRules r = siteRules(settings);
    if (!r.heute)
        return QString();
    // Checked before the drafts, so a shop with both problems is told of this one first.
    if (r.widerruf && !r.webspace)
        return QStringLiteral(
            "Upload nicht möglich: Die gesetzliche Widerrufsfunktion (§ 356a BGB) braucht den Bestellweg \"über "
            "meinen Webspace\": Ein Widerruf muss Sie mit dem Klick auf \"Widerruf bestätigen\" erreichen, und der "
            "Kunde erhält sofort eine Eingangsbestätigung. Wählen Sie auf dem Reiter \"Recht & Euro\" "
            "\"Bestellungen über meinen Webspace (PHP)\". Export und Vorschau gehen auch ohne.");
    // The text itself is the verdict: hochladenClick goes on only when it is empty.
    return entwurfMeldung(entwurfStellen(settings, paths));
}

// Said after an upload that brought the order handler to the web space.
const QString kSelbstpruefung = QStringLiteral(
    "Bestellungen und Widerrufe gehen jetzt an bestellung.php auf Ihrem Webspace. Öffnen Sie diese Seite bitte "
    "einmal im Browser (die Adresse Ihres Shops mit /bestellung.php am Ende): Sie zeigt, ob PHP 8 und mail() "
    "auf Ihrem Webspace laufen und der Ordner \"bestellungen\" beschreibbar ist. Senden Sie danach eine "
    "Probebestellung an sich selbst.");

void addSelbstpruefung(UploadResult &result, const ProjectSettings &settings)
{
    const SiteRules r = siteRules(settings);
    // Has to run before showUploadResult, which shows the message. "Upload erfolgreich" is
    // followed by a blank line and the hint; a dry run or a refused upload gets none.
    if (result.success && !result.dryRun && r.heute && r.webspace && (r.bestellung || r.widerruf))
        result.message += (result.message.isEmpty() ? QString() : QStringLiteral("\n\n")) + kSelbstpruefung;
}

// The files a run wrote, a folder it wrote counted with every file in it.
int filesWritten(const QString &target, const QSet<QString> &written)
{
    // A written "index.htm" and a written folder holding three files, one of them in a sub-folder,
    // give 1 + 3 = 4. A name that is no folder counts as one without a look at whether it exists.
    int files = 0;
    for (const QString &name : written) {
        const QString path = target + u'/' + name;
        if (!QFileInfo(path).isDir()) {
            ++files;
            continue;
        }
        for (QDirIterator it(path, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext(); it.next())
            ++files;
    }
    return files;
}

} // namespace

QString exportStartFolder(const QString &lastExportFolder)
{
    if (!lastExportFolder.isEmpty() && QFileInfo(lastExportFolder).isDir())
        return lastExportFolder;
    return QDir::homePath();
}

void openGenerated(PublishContext &ctx, const QString &target)
{
    const auto open = [&ctx](const QString &address) {
        if (!ctx.launcher.tryOpen(address))
            ctx.dialogs.message(kNoBrowser.arg(address));
    };
    // A served address ends the function here, so the notice about opening from disk is neither
    // shown nor used up.
    if (ctx.serving && ctx.serving->urlFor) {
        const QUrl url = ctx.serving->urlFor(target);
        if (!url.isEmpty()) {
            open(url.toString(QUrl::FullyEncoded));
            return;
        }
    }
    // A root folder keeps its own "/"; a second one would make "//index.htm".
    open(target + (target.endsWith(u'/') ? QStringLiteral("index.htm") : QStringLiteral("/index.htm")));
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
        // Without the set nothing is remembered and every note is told. With it, a note that
        // occurs twice in the same list is also told once.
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

UploadResult uploadGenerated(PublishContext &ctx)
{
    // Without a job the upload blocks the caller and has no cancel token from here. An Error
    // passes straight through, so no result is shown and ctx.uploaded is not set.
    if (!ctx.job) {
        UploadResult result = uploadSite(ctx.settings, ctx.paths, ctx.ftpstatus, ctx.dialogs, ctx.endpoint, ctx.upload);
        addSelbstpruefung(result, ctx.settings);
        showUploadResult(result, ctx.dialogs);
        return result;
    }
    UploadJob &job = *ctx.job;
    // A copy, because the callback set below refers to the local counter and must not stay behind
    // in ctx after the return.
    UploadOptions options = ctx.upload;
    // Atomic because sentSoFar may be called from any thread of the upload. It lives outside the
    // job so that the catch block can still read it.
    std::atomic<qsizetype> sent = 0;
    options.sentSoFar = [&sent, own = ctx.upload.sentSoFar](qsizetype n) {
        sent = n;
        if (own)
            own(n);
    };
    // Wrapped only when the caller set one; otherwise the copy keeps its empty callback.
    if (ctx.upload.rememberFingerprint)
        options.rememberFingerprint = [&job, remember = ctx.upload.rememberFingerprint](const QString &fingerprint) {
            job.callHome([&] { remember(fingerprint); });
        };
    UploadResult result;
    try {
        // The dialogs and ftpstatus in here are the ones the job hands over and hide the context's
        // own, which the upload must not use from another thread.
        job.run(ctx.dialogs, ctx.ftpstatus, [&](Dialogs &dialogs, Progress &ftpstatus, const CancelToken &token) {
            FtpEndpoint endpoint = ctx.endpoint;
            // Set on a copy of the endpoint, so ctx.endpoint keeps no pointer to a token that
            // belongs to this run.
            endpoint.limits.cancel = &token;
            result = uploadSite(ctx.settings, ctx.paths, ftpstatus, dialogs, endpoint, options);
        });
    } catch (const Error &) {
        // However the stop surfaced (a connection of several reports it as
        // its own failure), it is the trader's.
        if (!job.wasCancelled())
            throw;
        result = cancelledUpload(sent);
    }
    addSelbstpruefung(result, ctx.settings);
    showUploadResult(result, ctx.dialogs);
    return result;
}

void generateAndPublish(PublishContext &ctx, const QString &target)
{
    SiteContext site = siteContext(ctx, target);
    ctx.generate(site);
    tellNotices(ctx, site.notices, site.onceNotices);
    // Told before the site is opened, and never for the upload folder.
    if (ctx.generated && target != ctx.paths.uploadFolder)
        ctx.generated(target, filesWritten(target, site.written));
    // Compared as whole strings: another spelling of the same folder is
    // treated as an export.
    if (target == ctx.paths.uploadFolder)
        ctx.uploaded = uploadGenerated(ctx);
    else
        openGenerated(ctx, target);
}

void menuexportClick(PublishContext &ctx)
{
    const std::optional<QString> picked = ctx.dialogs.pickFolder(kExportTitle, kExportStatus,
                                                                 exportStartFolder(ctx.lastExportFolder));
    // A closed picker and an empty choice both end the command, with the last export folder
    // unchanged.
    if (!picked || picked->isEmpty())
        return;
    QString folder = *picked;
    // generateAndPublish compares whole strings, so "/shop/upload/" has to become "/shop/upload"
    // to match the upload folder. The size check keeps the root folder "/" from becoming empty.
    while (folder.size() > 1 && folder.endsWith(u'/'))
        folder.chop(1);
    // Comes before the folder is remembered and before anything is generated, so a folder it
    // throws for is neither kept nor written to.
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
    // The order decides what is reported: only the first empty setting is named, so with server
    // and password both missing the trader reads about the server.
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
    // Before anything is generated or a server is asked.
    if (const QString refusal = rechtUploadRefusal(ctx.settings, ctx.paths); !refusal.isEmpty()) {
        ctx.uploaded = refusedUpload(refusal);
        showUploadResult(*ctx.uploaded, ctx.dialogs);
        return;
    }
    generateAndPublish(ctx, ctx.paths.uploadFolder);
}

void probelaufClick(PublishContext &ctx)
{
    // A dry run leaves the table as it found it, its order included.
    ArticleTable &t = ctx.table;
    const bool open = t.isOpen();
    const QString order = t.index();
    // 0 stands for no record to go back to, and restore then leaves the position alone.
    const int record = open ? t.recordNumber() : 0;
    const auto restore = [&] {
        if (!open || !t.isOpen())
            return;
        // The order goes first and the record number is compared afterwards, so a move caused by
        // setting the order is put right too.
        if (t.index() != order)
            t.setIndex(order);
        if (record > 0 && t.recordNumber() != record)
            t.goToRecordNumber(record);
    };
    // Only the upload reads this flag; the site is still generated into the upload folder as for a
    // real upload.
    ctx.upload.dryRun = true;
    try {
        hochladenClick(ctx);
    } catch (...) {
        // A failed run must put the table back as well before the error goes on to the caller.
        restore();
        throw;
    }
    restore();
}

} // namespace venalto
