/*
 * Builds the context of each publishing command from the caller's project objects and the
 * publisher's own longer-lived state, and stops the local preview servers when the publisher goes.
 */
#include "publish/Publisher.h"

#include "platform/UserLocale.h"
#include "platform/http/PreviewServer.h"

namespace venalto {

Publisher::Publisher(Notices notices, Generator generate) : m_notices(notices), m_generate(std::move(generate))
{
    m_serving.urlFor = [](const QString &folder) { return PreviewServers::urlFor(folder); };
}

Publisher::~Publisher()
{
    PreviewServers::stopAll();
}

PublishContext Publisher::context(const ProjectSettings &settings, const ProjectPaths &paths, ArticleTable &table,
                                  Dialogs &dialogs, Launcher &launcher, Progress &statusbar, Progress &ftpstatus)
{
    PublishContext ctx{settings,    paths,     table,  dialogs,    launcher,
                       statusbar,   ftpstatus, m_copy, m_generate, m_lastExportFolder,
                       userLocale()};
    // The context holds pointers and references into this publisher, so it must not be used after
    // the publisher is destroyed.
    ctx.serving = &m_serving;
    if (m_notices == Notices::OncePerProgramRun)
        ctx.toldNotices = &m_toldNotices;
    return ctx;
}

QUrl Publisher::servedAddress(const QString &folder) const
{
    return m_serving.urlFor(folder);
}

} // namespace venalto
