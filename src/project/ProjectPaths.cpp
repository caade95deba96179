#include "project/ProjectPaths.h"

#include "platform/IniFile.h"

namespace venalto {

ProjectPaths ProjectPaths::fromInstallFolder(const QString &installFolder)
{
    ProjectPaths p;
    p.baseFolder = installFolder + u'/';
    p.templateFolder = p.baseFolder + u"data/"_qs;
    return p;
}

void ProjectPaths::setProject(const QString &name)
{
    projectName = name;
    projectFolder = baseFolder + name + u'/';
    dataFolder = projectFolder + u"data/"_qs;
    previewFolder = projectFolder + u"temp"_qs;
    uploadFolder = projectFolder + u"ftp"_qs;
}

QString systemConfigFolder()
{
    const QByteArray env = qgetenv("VENALTO_SYSCONFDIR");
    return env.isEmpty() ? QStringLiteral("/etc") : QString::fromLocal8Bit(env);
}

ProjectPaths startupPaths()
{
    IniFile ini(systemConfigFolder() + u"/venaltopfad.ini"_qs);
    return ProjectPaths::fromInstallFolder(ini.read(u"Pfad"_qs, u"Pfad"_qs));
}

} // namespace venalto
