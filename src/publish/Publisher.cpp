/*
 * Builds the context for each publishing command around state the publisher keeps between them, so
 * a second command finds the same servers, upload job and export folder.
 */
#include "publish/Publisher.h"

#include "platform/UserLocale.h"

namespace venalto {

Publisher::Publisher(Notices notices, Generator generate) : m_notices(notices), m_generate(std::move(generate))
{
    // Captures this, which stays valid because a Publisher cannot be copied.
    m_serving.urlFor = [this](const QString &folder) { return m_servers.urlFor(folder); };
}

Publisher::~Publisher() = default;

PublishContext Publisher::context(const ProjectSettings &settings, const ProjectPaths &paths, ArticleTable &table,
                                  Dialogs &dialogs, Launcher &launcher, Progress &statusbar, Progress &ftpstatus)
{
    // Holds a reference to m_lastExportFolder and pointers to other members, so no context may
    // outlive its publisher.
    PublishContext ctx{settings,    paths,     table,  dialogs,    launcher,
                       statusbar,   ftpstatus, m_copy, m_generate, m_lastExportFolder,
                       userLocale()};
    ctx.serving = &m_serving;
    ctx.job = &m_job;
    if (m_notices == Notices::OncePerProgramRun)
        ctx.toldNotices = &m_toldNotices;
    return ctx;
}

QUrl Publisher::servedAddress(const QString &folder) const
{
    return m_serving.urlFor(folder);
}

} // namespace venalto
