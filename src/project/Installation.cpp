/*
 * Finds the base folder at start, makes a per-user one when needed, and tops up its templates from
 * the installed source. prepareStartup runs the sequence: findPathSettings picks the entry,
 * makeUserInstallation creates and fills the folder, and otherwise fillMissing adds what is
 * lacking. Failures while making the folder are thrown, but failed copies during a later top-up
 * become notices. toldBefore keeps state between starts in a marker file, so that the same notice
 * need not be repeated.
 */
#include "project/Installation.h"

#include "platform/Codec.h"
#include "platform/Error.h"
#include "platform/IniFile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

namespace venalto {
namespace {

using namespace startupText;

const QString kPathSettings = QStringLiteral("venaltopfad.ini");

QString entryOf(const QString &file)
{
    return IniFile(file).read(u"Pfad"_qs, u"Pfad"_qs);
}

// The relative paths of the regular files under folder, sorted.
QStringList filesUnder(const QString &folder)
{
    QStringList files;
    const QDir root(folder);
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories | QDirIterator::FollowSymlinks);
    while (it.hasNext()) {
        const QString path = it.next();
        if (QFileInfo(path).isFile())
            files << root.relativeFilePath(path);
    }
    // Directory order is not fixed; toldBefore hashes these names in sequence, so the same set of
    // files must come in the same order at each start.
    files.sort();
    return files;
}

bool sameBytes(const QString &a, const QString &b)
{
    QFile fa(a), fb(b);
    // A file that cannot be opened counts as different, so fillMissing reports it instead of
    // passing it over.
    if (fa.size() != fb.size() || !fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly))
        return false;
    while (!fa.atEnd()) {
        if (fa.read(1 << 16) != fb.read(1 << 16))
            return false;
    }
    return true;
}

QByteArray sha1Hex(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex();
}

QByteArray fileSha1(const QString &path)
{
    QFile f(path);
    QCryptographicHash h(QCryptographicHash::Sha1);
    if (f.open(QIODevice::ReadOnly))
        h.addData(&f);
    return h.result().toHex();
}

// The user is told about the same differences once: the marker keeps, per
// base folder, a digest of what was told (each differing file with the
// digest of this version's copy, so a later version's change is told again).
bool toldBefore(const StartupPlaces &places, const QString &baseFolder, const QString &installedFolder,
                const QStringList &differing, const QStringList &failed)
{
    QByteArray told;
    // Only the installed copy is hashed, so further edits to the user's own file do not bring the
    // notice back. The letters d and f make the digest change when a file moves from differing to
    // failed.
    for (const QString &f : differing)
        told += "d " + f.toUtf8() + ' ' + fileSha1(installedFolder + u'/' + f) + '\n';
    for (const QString &f : failed)
        told += "f " + f.toUtf8() + '\n';
    const QString digest = QString::fromLatin1(sha1Hex(told));
    // Hashing turns the path into a short hexadecimal key, whatever characters it contains.
    const QString key = QString::fromLatin1(sha1Hex(baseFolder.toUtf8()));
    IniFile marker(places.userConfigFolder + u"/vorlagen.ini"_qs);
    if (marker.read(u"Abweichungen"_qs, key) == digest)
        return true;
    // Without a marker the notice comes again at the next start, which is
    // better than never.
    try {
        if (QDir().mkpath(places.userConfigFolder))
            marker.write(u"Abweichungen"_qs, key, digest);
    } catch (const Error &) {
    }
    return false;
}

QString listed(const QStringList &files)
{
    QString text;
    for (const QString &f : files)
        text += (text.isEmpty() ? u""_qs : u"\n"_qs) + u"  "_qs + f;
    return text;
}

// Base folder and data/, filled; the per-user file last, so that a creation
// cut short is made again at the next start.
void makeUserInstallation(const StartupPlaces &places, const QString &base)
{
    // Source and path are checked before the first mkpath, so these two errors leave no new folder
    // behind.
    if (places.templateSource.isEmpty() || !QFileInfo(places.templateSource).isDir())
        throw Error(kNoSource.arg(places.templateSource));
    if (!codec::fitsCp1252(base))
        throw Error(kNot1252.arg(base));
    const QString data = base + u"/data"_qs;
    if (!QDir().mkpath(data))
        throw Error(kCannotCreate.arg(base));
    QStringList failed;
    // The returned list of differing files is ignored: files already in data/ are kept and do not
    // stop the creation.
    fillMissing(places.templateSource, data, &failed);
    if (!failed.isEmpty())
        throw Error(kCannotFill.arg(data, listed(failed)));
    if (!QDir().mkpath(places.userConfigFolder))
        throw Error(kCannotCreate.arg(places.userConfigFolder));
    IniFile(places.userPathSettingsFile()).write(u"Pfad"_qs, u"Pfad"_qs, base);
}

} // namespace

StartupPlaces StartupPlaces::from(const QProcessEnvironment &env, const QString &systemFolder,
                                  const QString &executableFolder)
{
    StartupPlaces p;
    p.environmentFolder = env.value(u"VENALTO_SYSCONFDIR"_qs);
    p.systemFolder = systemFolder;
    p.homeFolder = env.value(u"HOME"_qs);
    if (p.homeFolder.isEmpty())
        p.homeFolder = QDir::homePath();
    // A relative XDG_CONFIG_HOME is invalid and ignored, as the XDG rules say.
    const QString xdg = env.value(u"XDG_CONFIG_HOME"_qs);
    const QString config = !xdg.isEmpty() && QDir::isAbsolutePath(xdg) ? xdg : p.homeFolder + u"/.config"_qs;
    p.userConfigFolder = QDir::cleanPath(config + u"/venalto"_qs);
    // An executable in /usr/bin gives /usr/share/venalto/data. Without an executable folder the
    // source stays empty, and makeUserInstallation then throws.
    if (!executableFolder.isEmpty())
        p.templateSource = QDir::cleanPath(executableFolder + u"/../share/venalto/data"_qs);
    return p;
}

StartupPlaces StartupPlaces::ofProcess(const QString &executableFolder)
{
    return from(QProcessEnvironment::systemEnvironment(), u"/etc"_qs, executableFolder);
}

QString StartupPlaces::userPathSettingsFile() const
{
    return userConfigFolder + u'/' + kPathSettings;
}

QString StartupPlaces::userBaseFolder() const
{
    return QDir::cleanPath(homeFolder + u"/Venalto"_qs);
}

FoundPathSettings findPathSettings(const StartupPlaces &places)
{
    using Source = FoundPathSettings::Source;
    // The order is the precedence. An unset folder has to give an empty name, which the loop
    // skips; joined as it is, it would point to venaltopfad.ini in the root folder.
    const std::pair<Source, QString> candidates[] = {
        {Source::Environment,
         places.environmentFolder.isEmpty() ? QString() : places.environmentFolder + u'/' + kPathSettings},
        {Source::System, places.systemFolder.isEmpty() ? QString() : places.systemFolder + u'/' + kPathSettings},
        {Source::User, places.userPathSettingsFile()},
    };
    for (const auto &[source, file] : candidates) {
        if (file.isEmpty())
            continue;
        const QString value = entryOf(file);
        if (!value.isEmpty())
            return {source, file, value};
    }
    return {};
}

QStringList fillMissing(const QString &from, const QString &to, QStringList *failed)
{
    QStringList differing;
    for (const QString &rel : filesUnder(from)) {
        const QString source = from + u'/' + rel;
        const QString target = to + u'/' + rel;
        const QFileInfo there(target);
        // exists() follows links and is false for a dangling one, so isSymLink() is asked too.
        // Such a link counts as occupied and, not being a file, is listed as differing.
        if (there.exists() || there.isSymLink()) {
            if (!there.isFile() || !sameBytes(source, target))
                differing << rel;
            continue;
        }
        // QFile::copy never replaces an existing file.
        if (!QDir().mkpath(there.path()) || !QFile::copy(source, target)) {
            if (failed)
                *failed << rel;
            continue;
        }
        // Installed files may be read-only; the user's copies are the user's.
        QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                          | QFileDevice::ReadOther);
    }
    return differing;
}

StartupResult prepareStartup(const StartupPlaces &places)
{
    using Source = FoundPathSettings::Source;
    StartupResult r;
    const FoundPathSettings found = findPathSettings(places);
    QString installFolder = found.installFolder;
    bool made = false;
    // Only a missing entry, or the user's own file with a vanished folder, leads to creation. When
    // the environment or system entry names a folder that does not exist, nothing is made and its
    // path is used as it stands.
    if (found.source == Source::None) {
        installFolder = places.userBaseFolder();
        makeUserInstallation(places, installFolder);
        r.notices << kCreated.arg(installFolder + u'/', places.userPathSettingsFile());
        made = true;
    } else if (found.source == Source::User && !QFileInfo(installFolder).isDir()) {
        makeUserInstallation(places, installFolder);
        r.notices << kRecreated.arg(installFolder + u'/', found.file);
        made = true;
    }
    r.paths = ProjectPaths::fromInstallFolder(installFolder);

    // Later versions bring new starting texts to older installations.
    const QString source = places.templateSource;
    QString data = r.paths.templateFolder;
    // Drops the closing slash, since fillMissing joins with its own.
    data.chop(1);
    // A folder just made is already filled. Equal canonical paths mean that data/ is the source
    // itself, perhaps through a link, and there is nothing to compare. A data/ that does not exist
    // has an empty canonical path, so it passes and the copying creates it.
    if (!made && !source.isEmpty() && QFileInfo(source).isDir() && QFileInfo(installFolder).isDir()
        && QDir(source).canonicalPath() != QDir(data).canonicalPath()) {
        QStringList failed;
        const QStringList differing = fillMissing(source, data, &failed);
        // toldBefore records the digest as it asks, so it is called only when there is something
        // to tell.
        if ((!differing.isEmpty() || !failed.isEmpty())
            && !toldBefore(places, r.paths.baseFolder, source, differing, failed)) {
            if (!differing.isEmpty())
                r.notices << kDiffer.arg(r.paths.templateFolder, listed(differing), source + u'/');
            if (!failed.isEmpty())
                r.notices << kNotCopied.arg(r.paths.templateFolder, listed(failed));
        }
    }
    return r;
}

ProjectPaths startupPaths()
{
    // Looks up only: with no entry found, an empty folder is passed on and no installation is
    // made.
    return ProjectPaths::fromInstallFolder(findPathSettings(StartupPlaces::ofProcess()).installFolder);
}

} // namespace venalto
