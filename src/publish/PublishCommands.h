#pragma once
// "Shopseiten &exportieren", "&Vorschau" and "Shopseiten &hochladen" without
// a window: each generates the site into its target folder, then opens it or
// uploads it.
#include "catalogue/ArticleTable.h"
#include "platform/Dialogs.h"
#include "platform/Launcher.h"
#include "platform/Progress.h"
#include "platform/fileops/CopyJob.h"
#include "platform/ftp/FtpEndpoint.h"
#include "project/ProjectPaths.h"
#include "project/ProjectSettings.h"
#include "publish/FtpUpload.h"
#include "publish/UploadJob.h"
#include "sitegen/GenerationRun.h"
#include "sitegen/PublishChecks.h" // checkExportFolder

#include <QLocale>
#include <QSet>
#include <QUrl>
#include <functional>

namespace venalto {

using Generator = std::function<void(SiteContext &)>;

// The generation run the program uses; tests pass their own.
inline Generator realGeneration()
{
    return [](SiteContext &ctx) { seitenGenerieren(ctx); };
}

// How an exported or previewed site reaches the browser. Its frames call
// each other, which today's browsers allow only between pages of one origin,
// and every page opened from disk is an origin of its own: so the site is
// served by a local web server when one can be started.
struct SiteServing {
    // The address of folder's "index.htm" on a local server; empty when no
    // server can be started for it.
    std::function<QUrl(const QString &folder)> urlFor;
    // The notice on opening from disk comes once per program run.
    bool noticeShown = false;
};

inline const QString kNoServerNotice = QStringLiteral(
    "Der lokale Webserver für die Shopseiten konnte nicht gestartet werden. Die Seiten "
    "werden direkt als Datei geöffnet; der Warenkorb funktioniert dann im Browser "
    "möglicherweise nicht.");

struct PublishContext {
    const ProjectSettings &settings;
    const ProjectPaths &paths;
    ArticleTable &table;
    Dialogs &dialogs;
    Launcher &launcher;
    Progress &statusbar;
    Progress &ftpstatus;
    CopyJob &copy;
    Generator generate;
    // The folder last chosen in the export picker since the program started.
    QString &lastExportFolder;
    QLocale locale = QLocale(QLocale::German, QLocale::Germany);
    FtpEndpoint endpoint = {};
    // Which files the upload sends and how it treats servers it cannot vouch for.
    UploadOptions upload = {};
    // Without one, the generated "index.htm" is opened from disk.
    SiteServing *serving = nullptr;
    // What a run has to tell the trader goes here; empty: a message box.
    std::function<void(const QString &)> notify = {};
    // The notes of onceNotices already told in this program run; null: each
    // run tells all of them (the headless commands).
    QSet<QString> *toldNotices = nullptr;
    // Where the upload runs: off the calling thread, stoppable; null: on it.
    UploadJob *job = nullptr;
    // Set by the upload command: what the upload (or its dry run) did, or
    // why it did not begin. A run that failed leaves it empty.
    std::optional<UploadResult> uploaded = {};
    // After a run into an export or preview folder: where, and how many
    // files it wrote.
    std::function<void(const QString &folder, int files)> generated = {};
};

inline const QString kNoBrowser = QStringLiteral(
    "Der Browser lässt sich von hier aus nicht sicher starten (als Benutzer root verweigern es die meisten). "
    "Bitte öffnen Sie diese Adresse selbst:\n%1");

inline const QString kExportTitle = QStringLiteral("Shopseiten exportieren!");
inline const QString kExportStatus = QStringLiteral("Bitte Zielverzeichniss wählen!");

// The picker opens at the folder last exported to while it exists, else at
// the home folder, never where some other file dialog was last.
QString exportStartFolder(const QString &lastExportFolder);

void menuexportClick(PublishContext &ctx);
void vorschauClick(PublishContext &ctx);
void hochladenClick(PublishContext &ctx);
// "Probelauf" on "FTP Daten": the checks and the run of the upload, then the
// list of what the upload would send and remove; the server is not changed.
void probelaufClick(PublishContext &ctx);

// What the generation run into target reads: the command's settings, paths,
// table, bar, copy job and locale.
SiteContext siteContext(PublishContext &ctx, const QString &target);

// One generation run into target, then its notices told.
void generateSite(PublishContext &ctx, const QString &target);

// The upload of the upload folder, through ctx.job when there is one, then
// its result shown; a cancelled job's result says how many files arrived.
UploadResult uploadGenerated(PublishContext &ctx);

// One generation run into target, then what follows it: the upload for the
// upload folder, else the site opened.
void generateAndPublish(PublishContext &ctx, const QString &target);

// The run's notices: every one of notices, and each of onceNotices once per
// program run where ctx.toldNotices keeps count.
void tellNotices(PublishContext &ctx, const QStringList &notices, const QStringList &onceNotices);

// What is opened after a run into any folder but the upload folder: the
// served address when ctx.serving gives one, else the file.
void openGenerated(PublishContext &ctx, const QString &target);

} // namespace venalto
