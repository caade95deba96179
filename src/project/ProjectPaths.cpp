/*
 * Fills the path record in two stages: fromInstallFolder sets the base and template folders, and
 * setProject builds on that base, so it has to run second.
 */
#include "project/ProjectPaths.h"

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

} // namespace venalto
