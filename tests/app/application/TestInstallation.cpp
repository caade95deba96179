/*
 * Builds a throwaway shop installation for a test and points the process at it through two
 * environment variables, which the destructor puts back. The constructor writes the configuration
 * and copies the templates from the source tree; the demo builders then work inside that base
 * folder. Because the environment belongs to the whole process, two instances that overlap must be
 * destroyed in reverse order.
 */
#include "TestInstallation.h"

#include "TestSupport.h"
#include "catalogue/DbfArticleTable.h"
#include "project/DemoProject.h"
#include "project/ProjectPaths.h"
#include "project/RechtTexte.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace venalto::test {

bool copyTree(const QString &from, const QString &to)
{
    // An existing folder is fine here, but QFile::copy never overwrites, so a file already at the
    // target makes the whole copy fail. The first failure stops the recursion and leaves what was
    // copied so far.
    if (!QDir().mkpath(to))
        return false;
    const QFileInfoList entries =
        QDir(from).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QFileInfo &e : entries) {
        const QString target = to + u'/' + e.fileName();
        if (e.isDir() ? !copyTree(e.filePath(), target) : !QFile::copy(e.filePath(), target))
            return false;
    }
    return true;
}

TestInstallation::TestInstallation()
{
    // Saved before the early return below, so the destructor has the old values on every path. The
    // set flag keeps an unset variable apart from an empty one.
    for (const char *name : {"VENALTO_SYSCONFDIR", "XDG_DATA_HOME"})
        m_saved.push_back({name, qEnvironmentVariableIsSet(name), qgetenv(name)});
    if (!m_dir.isValid() || !QDir().mkpath(etc()) || !QDir().mkpath(root() + QStringLiteral("/share")))
        return;
    // The base folder ends in a separator, which the path in the ini file goes without.
    QString folder = base();
    folder.chop(1);
    writeBytes(etc() + QStringLiteral("/venaltopfad.ini"),
               "[Pfad]\r\nPfad=" + folder.toLocal8Bit() + "\r\n");
    m_valid = copyTree(sourceDir() + QStringLiteral("/templates"), base() + QStringLiteral("data"));
    qputenv("VENALTO_SYSCONFDIR", etc().toLocal8Bit());
    qputenv("XDG_DATA_HOME", (root() + QStringLiteral("/share")).toLocal8Bit());
}

TestInstallation::~TestInstallation()
{
    for (const SavedVariable &v : m_saved) {
        if (v.set)
            qputenv(v.name, v.value);
        else
            qunsetenv(v.name);
    }
}

QString TestInstallation::makeDemo() const
{
    auto table = makeDbfArticleTable();
    return makeDemoProject(base(), *table);
}

QString TestInstallation::makeReviewedDemo() const
{
    // The demo must exist before its texts are created, and the texts before the loop reads them.
    const QString file = makeDemo();
    ProjectPaths paths = ProjectPaths::fromInstallFolder(QDir::cleanPath(base()));
    paths.setProject(QStringLiteral("demo"));
    createRechtTexte(paths);
    // The decision line stays: the demo names who bears the return costs.
    static const QRegularExpression placeholder(QStringLiteral("\\[[^\\]]*\\]"));
    for (const QString &name : {kWiderrufText, kDatenschutzText, kImpressumText, kBarrierefreiheitText}) {
        QStringList kept;
        for (const QString &line : readTextFile(paths.dataFolder + name).split(u'\n')) {
            if (line.startsWith(QLatin1String("ENTWURF")))
                continue;
            // Each bracket pair is replaced on its own: "[Name], [Ort]" becomes "Beispiel,
            // Beispiel".
            kept << (line.startsWith(QLatin1String("[BITTE ENTSCHEIDEN"))
                         ? line
                         : QString(line).replace(placeholder, QStringLiteral("Beispiel")));
        }
        writeTextFile(paths.dataFolder + name, kept.join(u'\n'));
    }
    return file;
}

} // namespace venalto::test
