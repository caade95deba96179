#pragma once
// One place composes a publishing run, for the window and for the headless
// commands alike: the publisher owns what outlives a single command (the
// copy job, the folder last exported to, the local web servers of the
// previews, the upload job, the notes already told) and gives each command
// its context.
#include "platform/http/PreviewServer.h"
#include "publish/PublishCommands.h"
#include "publish/UploadJob.h"

#include <QSet>
#include <QUrl>

namespace venalto {

class Publisher {
public:
    enum class Notices {
        OncePerProgramRun, // the window: a note meant once is told once while it runs
        EveryRun           // the headless commands: each run tells all of its notes
    };

    explicit Publisher(Notices notices, Generator generate = realGeneration());
    // Stops this publisher's preview servers; those of another stay.
    ~Publisher();
    Publisher(const Publisher &) = delete;
    Publisher &operator=(const Publisher &) = delete;

    // The context of one command on this project, in the user's locale, with
    // the publisher's copy job, export folder, servers and told notes.
    PublishContext context(const ProjectSettings &settings, const ProjectPaths &paths, ArticleTable &table,
                           Dialogs &dialogs, Launcher &launcher, Progress &statusbar, Progress &ftpstatus);

    // The address of folder's "index.htm" on its local server; empty when
    // no server can be started for it.
    QUrl servedAddress(const QString &folder) const;

    // The folder last chosen in the export picker since the program started.
    const QString &lastExportFolder() const { return m_lastExportFolder; }

    // Where the commands' uploads run; the window's "Abbrechen" and the
    // command line's Ctrl+C cancel it.
    UploadJob &uploadJob() { return m_job; }

private:
    Notices m_notices;
    Generator m_generate;
    CopyJob m_copy;
    QString m_lastExportFolder;
    PreviewServers m_servers;
    SiteServing m_serving;
    UploadJob m_job;
    QSet<QString> m_toldNotices;
};

} // namespace venalto
