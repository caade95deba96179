#include "publish/FtpUpload.h"

#include "platform/Cancel.h"
#include "platform/Codec.h"
#include "platform/FolderEntries.h"
#include "platform/Text.h"
#include "platform/sftp/SftpFolder.h"
#include "publish/UploadPlan.h"
#include "publish/UploadTransfers.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <algorithm>
#include <future>
#include <mutex>
#include <sys/stat.h>

namespace venalto {

namespace {
// The names in folder by their kind: regular files into files, real
// folders into folders. Without hidden, dot names stay out; with
// followLinks a link to a regular file counts as one, any other link stays
// out.
void readFolder(const QString &folder, bool hidden, bool followLinks, QStringList &files, QStringList *folders)
{
    std::vector<FolderEntry> entries;
    readFolderEntries(folder, entries);
    for (const FolderEntry &e : entries) {
        if (!hidden && e.name.startsWith(u'.'))
            continue;
        FolderEntry::Kind kind = e.kind;
        if (kind == FolderEntry::Kind::Link && followLinks) {
            struct stat st {};
            kind = ::stat(QFile::encodeName(folder + u'/' + e.name).constData(), &st) == 0 && S_ISREG(st.st_mode)
                       ? FolderEntry::Kind::File
                       : FolderEntry::Kind::Other;
        }
        if (kind == FolderEntry::Kind::File)
            files << e.name;
        else if (kind == FolderEntry::Kind::Folder && folders)
            *folders << e.name;
    }
}

void collectTree(const QString &root, const QString &relative, QStringList &out)
{
    const QString prefix = relative.isEmpty() ? QString() : relative + u'/';
    // Links stay out: one could lead the upload out of the site.
    QStringList files, folders;
    readFolder(relative.isEmpty() ? root : root + u'/' + relative, true, false, files, &folders);
    sortByName(files);
    for (const QString &f : std::as_const(files))
        out << prefix + f;
    sortByName(folders);
    for (const QString &d : std::as_const(folders))
        collectTree(root, prefix + d, out);
}
} // namespace

QStringList uploadFileList(const QString &folder)
{
    // Sockets, pipes and devices are no site files.
    QStringList names;
    readFolder(folder, false, true, names, nullptr);
    sortByName(names);
    return names;
}

QStringList uploadTreeList(const QString &folder)
{
    QStringList out;
    collectTree(folder, QString(), out);
    return out;
}

// Turns the settings as typed into a connection target. A bad port throws here, before a
// connection is opened.
UploadTarget uploadTarget(const ProjectSettings &settings)
{
    UploadTarget t;
    t.host = trimmed32(settings.ftpserver);
    t.user = trimmed32(settings.username);
    t.password = trimmed32(settings.passwort);
    if (!settings.ftpordner.isEmpty())
        t.folder = trimmed32(settings.ftpordner);
    // An index other than 1 or 2, also one out of range, means plain FTP.
    t.protocol = settings.protokoll == 1   ? UploadProtocol::Ftps
                 : settings.protokoll == 2 ? UploadProtocol::Sftp
                                           : UploadProtocol::Ftp;
    // The protocol's default stands unless a port was typed: "2121" replaces it, while "0",
    // "70000" and "abc" throw.
    t.port = t.protocol == UploadProtocol::Sftp ? 22 : 21;
    const QString port = trimmed32(settings.port);
    if (!port.isEmpty()) {
        bool ok = false;
        const uint n = port.toUInt(&ok);
        if (!ok || n == 0 || n > 65535)
            throw Error(u"Der Port \"%1\" ist keine Portnummer (1 bis 65535)."_qs.arg(port));
        t.port = static_cast<unsigned short>(n);
    }
    t.fingerprint = trimmed32(settings.fingerabdruck);
    return t;
}

// Host and port of the endpoint win over those of the target. The connection comes back logged in
// but not yet in target.folder; entering it is up to the caller. The trust policy goes to SFTP and
// FTPS; plain FTP gets none, as tls stays empty.
std::unique_ptr<RemoteFolder> openRemoteFolder(const UploadTarget &target, const FtpEndpoint &endpoint,
                                               const TrustPolicy &trust)
{
    const QString host = endpoint.host.value_or(target.host);
    const unsigned short port = endpoint.port.value_or(target.port);
    if (target.protocol == UploadProtocol::Sftp) {
        auto sftp = std::make_unique<SftpFolder>(endpoint.limits, trust);
        sftp->login(host, port, target.user, target.password);
        return sftp;
    }
    std::optional<FtpTls> tls;
    if (target.protocol == UploadProtocol::Ftps)
        tls = FtpTls{endpoint.tlsCeiling, trust};
    auto ftp = std::make_unique<FtpClient>(endpoint.limits, std::move(tls));
    ftp->login(host, port, target.user, target.password);
    return ftp;
}

namespace {
// The bar is a 0..100 one; n of count files show as the same share of it.
void showSent(Progress &bar, qsizetype sent, qsizetype count)
{
    // Multiplies before dividing, because sent / count in whole numbers would stay 0 until the
    // end: 3 of 8 gives 300 / 8 = 37. A count of zero shows 0 instead of dividing by it.
    bar.setPosition(count > 0 ? int(sent * 100 / count) : 0);
}

// Our lines the server's own ".htaccess" lacks. A file we uploaded
// before, or one the trader has added the line to, lacks none: then
// there is nothing to say.
QStringList htaccessMissing(const QString &localFile, const QByteArray &onServer)
{
    QStringList theirs;
    // Both sides are compared trimmed, so indentation does not make a line count as missing. The
    // note later shows our line as it was written, untrimmed.
    for (const QString &line : splitLines(codec::fromCp1252(onServer)))
        theirs << trimmed32(line);
    QFile f(localFile);
    QStringList missing;
    if (f.open(QIODevice::ReadOnly))
        for (const QString &line : splitLines(codec::fromCp1252(f.readAll())))
            if (!trimmed32(line).isEmpty() && !theirs.contains(trimmed32(line)))
                missing << line;
    return missing;
}

QString htaccessNote(const QStringList &missing)
{
    return u"Auf dem Server liegt schon eine Datei .htaccess; sie wurde nicht ersetzt. Damit "
           u"die Umlaute der Seiten richtig erscheinen, fügen Sie ihr diese Zeile hinzu:\n\n"_qs
           + missing.join(u'\n');
}
} // namespace

QString trustQuestion(const ServerIdentity &id)
{
    // The key type picks the wording: empty means the server showed a certificate, otherwise it is
    // a server this project does not know yet.
    const QString head = id.keyType.isEmpty()
                             ? u"Das Zertifikat des Servers %1 kann nicht als vertrauenswürdig bestätigt werden."_qs
                             : u"Der Server %1 ist diesem Projekt noch nicht bekannt."_qs;
    return head.arg(id.host) + u"\n\n"_qs + describeIdentity(id)
           + u"\n\nVergleichen Sie den Fingerabdruck mit dem, den Ihr Anbieter nennt. Wenn Sie dem "
             u"Server vertrauen, merkt sich das Projekt den Fingerabdruck und nimmt künftig nur "
             u"noch diesen Server an."_qs;
}

// Names the local record after the host, with each character other than a-z, 0-9, "-" and "."
// turned into "_": "Mein Host:1" gives "upload-mein_host_1.manifest". A host that is empty or only
// dots becomes "server".
QString localManifestFile(const ProjectPaths &paths, const QString &host)
{
    QString name;
    for (const QChar c : host.toLower())
        name += (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'-' || c == u'.' ? c : u'_';
    while (name.startsWith(u'.'))
        name.remove(0, 1);
    if (name.isEmpty())
        name = u"server"_qs;
    // The record lies beside the upload folder, not in it, so it is not listed as a site file.
    // Without a project folder the parent of the upload folder serves.
    QString folder = paths.projectFolder;
    if (folder.isEmpty())
        folder = QFileInfo(paths.uploadFolder).path();
    if (!folder.endsWith(u'/'))
        folder += u'/';
    return folder + u"upload-"_qs + name.left(100) + u".manifest"_qs;
}

namespace {

int connectionCount(const ProjectSettings &settings)
{
    // Settings out of range are pulled to the nearest limit: 0 gives 1 and 9 gives 4.
    return std::clamp(settings.verbindungen, 1, 4);
}

// Where the records say the files went: protocol family, user, host and
// folder. FTP with and without TLS, and other ports of the same host, reach
// the same files; that the folder is the one of the record, the server's
// record tells.
QString targetKey(const UploadTarget &target, const FtpEndpoint &endpoint)
{
    const QString scheme = target.protocol == UploadProtocol::Sftp ? u"sftp"_qs : u"ftp"_qs;
    // Only the host is lower-cased; user and folder keep their spelling. Passing all four values
    // in one arg call keeps a "%1" inside a user or folder name from being replaced in turn.
    return u"%1://%2@%3/%4"_qs.arg(scheme, target.user, endpoint.host.value_or(target.host).toLower(),
                                   target.folder.value_or(QString()));
}

// Keeps at most limit bytes and drops the rest, noting that it did.
class BoundedSink : public QIODevice {
public:
    explicit BoundedSink(qint64 limit) : m_limit(limit) { open(QIODevice::WriteOnly); }
    bool overflowed() const { return m_overflowed; }
    const QByteArray &bytes() const { return m_bytes; }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 length) override
    {
        m_overflowed = m_overflowed || m_bytes.size() + length > m_limit;
        if (!m_overflowed)
            m_bytes.append(data, length);
        return length;
    }

private:
    qint64 m_limit;
    bool m_overflowed = false;
    QByteArray m_bytes;
};

// The server's record, nullopt when the folder holds none, empty when it is
// larger than limit (then it counts as unreadable).
std::optional<QByteArray> fetchRecord(RemoteFolder &remote, qint64 limit)
{
    BoundedSink sink(limit);
    try {
        remote.retrieve(kServerManifestName, sink);
    } catch (const RemoteRefusal &) {
        return std::nullopt;
    }
    return sink.overflowed() ? QByteArray() : sink.bytes();
}

QString folderOf(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash < 0 ? QString() : path.left(slash);
}

QString joined(const QString &folder, const QString &name)
{
    return folder.isEmpty() ? name : folder + u'/' + name;
}

// Lists each of folders that the listing of its parent shows as a folder
// (parents first: sorted), into files. False when one cannot be read.
bool listFolders(FolderCursor &cursor, QStringList folders, ServerFiles &files, QSet<QString> &listed)
{
    std::sort(folders.begin(), folders.end());
    folders.removeDuplicates();
    for (const QString &folder : std::as_const(folders)) {
        if (listed.contains(folder))
            continue;
        if (!folder.isEmpty() && !listed.contains(folderOf(folder)))
            continue; // its parent is not there, or is none of ours to enter
        if (!folder.isEmpty() && !files.folders.contains(folder))
            continue; // not on the server, or a link
        std::optional<RemoteListing> entries;
        try {
            cursor.enter(joined(folder, u"x"_qs), false);
            entries = cursor.remote().list();
        } catch (const RemoteRefusal &) {
            // A folder we may not enter is one we know nothing about.
        }
        if (!entries)
            return false;
        listed.insert(folder);
        for (const RemoteEntry &e : *entries) {
            const QString path = joined(folder, e.name);
            if (e.kind == RemoteEntry::Kind::File && isTemporaryName(e.name))
                files.leftovers << path;
            else if (e.kind == RemoteEntry::Kind::File)
                files.files.insert(path, e.size);
            else
                files.others.insert(path);
            if (e.kind == RemoteEntry::Kind::Link)
                files.links.insert(path);
            if (e.kind == RemoteEntry::Kind::Folder)
                files.folders.insert(path);
        }
    }
    return true;
}

// Each path's entry looked up on its own, into files as listFolders puts
// it there; a folder that can be entered counts as listed. False when the
// server cannot tell.
bool lookUpPaths(FolderCursor &cursor, QStringList paths, ServerFiles &files, QSet<QString> &listed)
{
    std::sort(paths.begin(), paths.end());
    for (const QString &path : std::as_const(paths)) {
        QString name;
        try {
            name = cursor.enter(path, false);
        } catch (const RemoteRefusal &) {
            continue; // its folder is gone, and all it held
        }
        std::optional<RemoteEntry> entry;
        try {
            entry = cursor.remote().lookUp(name);
        } catch (const RemoteRefusal &) {
            return false;
        }
        listed.insert(folderOf(path));
        if (entry && entry->kind == RemoteEntry::Kind::File)
            files.files.insert(path, entry->size);
        else if (entry)
            files.others.insert(path);
    }
    return true;
}

// Every folder on the way to each path.
QStringList foldersOf(const QStringList &paths)
{
    QSet<QString> out{QString()};
    for (const QString &path : paths)
        for (QString f = folderOf(path); !f.isEmpty() && !out.contains(f); f = folderOf(f))
            out.insert(f);
    return out.values();
}

// What the server shows before the plan: its record and the listings of
// every folder the site, the local record or the server's record touches.
struct Survey {
    std::optional<QByteArray> record;
    std::optional<UploadStamps> parsed; // of record, parsed once
    std::optional<ServerFiles> files;
};

Survey surveyServer(RemoteFolder &remote, bool folderThere, const QStringList &names, const LocalManifestRead &local)
{
    Survey survey;
    if (!folderThere) {
        survey.files = ServerFiles{};
        return survey;
    }
    // Enough for any record of this site; more is none we wrote.
    constexpr qint64 kRecordFloor = 64LL * 1024 * 1024, kRecordPerFile = 200;
    const qint64 limit = std::max<qint64>(kRecordFloor, kRecordPerFile * names.size());
    FolderCursor cursor(remote);
    ServerFiles files;
    QSet<QString> listed;
    bool readable = listFolders(cursor, {QString()}, files, listed);
    const qint64 recordSize = files.files.value(kServerManifestName, -1);
    files.files.remove(kServerManifestName);
    if (!readable || recordSize >= 0)
        survey.record = recordSize > limit ? QByteArray() : fetchRecord(remote, limit);
    QStringList paths = names + local.manifest.entries.keys();
    if (survey.record)
        survey.parsed = parseServerManifest(*survey.record);
    if (survey.parsed)
        paths += survey.parsed->keys();
    readable = readable && listFolders(cursor, foldersOf(paths), files, listed);
    cursor.enter(u"x"_qs, false);
    if (readable)
        survey.files = std::move(files);
    return survey;
}

// Every variant of ".htaccess" this program writes: the site's (UTF-8 now,
// Windows-1252 from earlier versions), the order folder's, and the one the
// order handler makes itself.
const QList<QStringList> &ourHtaccessFiles()
{
    static const QList<QStringList> files{
        {u"# Die Seiten des Shops sind in UTF-8 geschrieben."_qs, u"AddCharset UTF-8 .htm .html .js"_qs},
        {u"# Die Seiten des Shops sind in Windows-1252 geschrieben."_qs, u"AddCharset windows-1252 .htm .html .js"_qs},
        {u"# Bestellungen und Widerrufe: nie ausliefern."_qs, u"Require all denied"_qs},
        {u"Require all denied"_qs}};
    return files;
}

QStringList meaningfulLines(const QString &text)
{
    QStringList out;
    for (const QString &line : splitLines(text))
        if (QString t = trimmed32(line); !t.isEmpty())
            out << std::move(t);
    return out;
}

} // namespace

bool isOwnHtaccess(const QByteArray &bytes)
{
    QByteArray b = bytes;
    if (b.startsWith("\xEF\xBB\xBF"))
        b.remove(0, 3);
    // Empty: an interrupted first upload.
    if (b.trimmed().isEmpty())
        return true;
    const QStringList asCp1252 = meaningfulLines(codec::fromCp1252(b));
    const QStringList asUtf8 = meaningfulLines(QString::fromUtf8(b));
    for (const QStringList &ours : ourHtaccessFiles())
        if (asCp1252 == ours || asUtf8 == ours)
            return true;
    return false;
}

namespace {

TrustPolicy trustFor(const UploadTarget &target, Dialogs &dialogs, const UploadOptions &options, QString &accepted)
{
    TrustPolicy trust;
    trust.pinned = options.trustFingerprint.value_or(target.fingerprint);
    trust.ask = [&dialogs, &options, &accepted](const ServerIdentity &id) {
        if (!dialogs.trustServer(trustQuestion(id)))
            return false;
        accepted = id.fingerprint;
        if (options.rememberFingerprint)
            options.rememberFingerprint(id.fingerprint);
        return true;
    };
    return trust;
}

// "3,2/49,1 MB": the unit once where both share it.
QString bytePair(qint64 done, qint64 all)
{
    QString first = byteCount(done);
    const QString second = byteCount(all);
    // The unit is taken with its leading space. For "3,2 MB" and "49,1 MB" it is " MB", so three
    // characters come off the first text. When the units differ, both stay.
    const qsizetype unit = second.lastIndexOf(u' ');
    if (unit > 0 && first.endsWith(QStringView(second).mid(unit)))
        first.chop(second.size() - unit);
    return first + u'/' + second;
}

// German grouping applies to the counts, so 3 of 1200 reads "3/1.200 Dateien". The part on
// deletions appears only when the plan has some.
QString progressLine(const TransferCounts &done, qsizetype stores, qint64 bytes, qsizetype removes)
{
    // Short enough for the window's bar.
    static const QLocale german(QLocale::German, QLocale::Germany);
    QString line = u"%1/%2 Dateien, %3"_qs.arg(german.toString(qlonglong(done.stored)),
                                               german.toString(qlonglong(stores)), bytePair(done.bytes, bytes));
    if (removes > 0)
        line += u", %1/%2 gelöscht"_qs.arg(german.toString(qlonglong(done.removed)),
                                           german.toString(qlonglong(removes)));
    return line;
}

QStringList planLines(const UploadPlan &plan, const UploadStamps &site)
{
    QStringList lines;
    for (const QString &name : plan.send)
        lines << u"senden:   %1 (%2)"_qs.arg(name, byteCount(site.value(name).size));
    for (const QString &name : plan.remove)
        lines << u"löschen:  %1"_qs.arg(name);
    for (const QString &name : plan.named)
        lines << u"bleibt:   %1 (nicht mehr Teil der Website)"_qs.arg(name);
    for (const QString &name : plan.changedThere)
        lines << u"bleibt:   %1 (auf dem Server geändert)"_qs.arg(name);
    return lines;
}

// The files left on the server for the trader to look at, for the end message.
QString leftOnServer(const UploadPlan &plan)
{
    QString text;
    if (!plan.named.isEmpty())
        text += u"\n\nDer Upload-Vermerk auf dem Server nennt Dateien, die nicht mehr zur Website gehören. "
                u"Sie wurden nicht gelöscht, weil dieser Rechner nicht vermerkt hat, dass er sie gesendet "
                u"hat; entfernen Sie sie bei Bedarf selbst:\n"_qs
                + plan.named.join(u'\n');
    if (!plan.changedThere.isEmpty())
        text += u"\n\nDiese Dateien gehören nicht mehr zur Website, wurden aber auf dem Server geändert und "
                u"deshalb nicht gelöscht:\n"_qs
                + plan.changedThere.join(u'\n');
    return text;
}

struct Run {
    Run(const ProjectSettings &s, const ProjectPaths &p, Progress &f, const FtpEndpoint &e, const UploadOptions &o)
        : settings(s), paths(p), ftpstatus(f), endpoint(e), options(o), target(uploadTarget(s))
    {}
    const ProjectSettings &settings;
    const ProjectPaths &paths;
    Progress &ftpstatus;
    const FtpEndpoint &endpoint;
    const UploadOptions &options;
    UploadTarget target;
    bool sync = false, tree = false;
    bool detail = false; // the bar's line of counts; the plain upload over one connection has none
    QStringList names;
    UploadStamps site;
    UploadPlan plan;
    std::optional<QString> keptHtaccess;
    QStringList leftovers;
    // How many entries the survey's listing showed in each folder.
    QHash<QString, qsizetype> surveyed;
};

void countSurveyed(Run &run, const ServerFiles &files)
{
    for (auto it = files.files.cbegin(); it != files.files.cend(); ++it)
        ++run.surveyed[folderOf(it.key())];
    for (const QString &path : files.others)
        ++run.surveyed[folderOf(path)];
    for (const QString &path : files.leftovers)
        ++run.surveyed[folderOf(path)];
}

void readSite(Run &run)
{
    // The today's-rules site has a dot file and may have sub-folders; with
    // the mode off the list stays the visible files, as it always was.
    run.tree = run.options.tree || run.settings.recht;
    run.names = run.tree ? uploadTreeList(run.paths.uploadFolder) : uploadFileList(run.paths.uploadFolder);
    run.names.removeAll(kServerManifestName); // never a page, also with the tree
    if (run.sync)
        run.names.removeIf([](const QString &n) { return isTemporaryName(n.mid(n.lastIndexOf(u'/') + 1)); });
    if (run.detail)
        run.ftpstatus.setDetail(QString());
    showSent(run.ftpstatus, 0, run.names.size());
    if (run.sync)
        return; // stamped while the server is asked
    for (const QString &name : std::as_const(run.names)) {
        run.site.insert(name, UploadStamp{QFileInfo(run.paths.uploadFolder + u'/' + name).size(), {}});
        run.plan.send << name;
        run.plan.sendBytes += run.site.value(name).size;
    }
}

// A ".htaccess" on the server that we did not write stays as it is.
void keepServersHtaccess(Run &run, RemoteFolder &remote, bool folderThere, const std::optional<ServerFiles> &files)
{
    if (!run.tree || !run.plan.send.contains(kHtaccessName) || run.plan.known.contains(kHtaccessName) || !folderThere)
        return;
    if (files ? !files->files.contains(kHtaccessName) : !remote.exists(kHtaccessName))
        return;
    QBuffer onServer;
    onServer.open(QIODevice::WriteOnly);
    remote.retrieve(kHtaccessName, onServer);
    if (isOwnHtaccess(onServer.data()))
        return;
    run.plan.send.removeOne(kHtaccessName);
    run.plan.sendBytes -= run.site.value(kHtaccessName).size;
    const QStringList missing = htaccessMissing(run.paths.uploadFolder + u'/' + kHtaccessName, onServer.data());
    if (!missing.isEmpty())
        run.keptHtaccess = htaccessNote(missing);
}

UploadResult dryRunResult(const Run &run)
{
    const UploadPlan &plan = run.plan;
    UploadResult result;
    result.success = result.dryRun = true;
    result.incremental = plan.incremental;
    result.unchanged = plan.unchanged.size();
    result.sent = plan.send.size();
    result.removed = plan.remove.size();
    result.sentBytes = plan.sendBytes;
    QString summary = u"Auf dem Server wurde nichts gesendet, gelöscht oder angelegt.\n\n"_qs;
    if (!run.sync)
        summary += u"\"Nur Änderungen hochladen\" ist aus: Zu senden: alle %1 (%2); "
                   u"gelöscht wird nichts."_qs.arg(fileCount(plan.send.size()), byteCount(plan.sendBytes));
    else
        summary += (plan.incremental ? QString() : plan.reason + u" Deshalb würden alle Dateien gesendet.\n"_qs)
                   + u"Zu senden: %1 (%2), unverändert: %3, zu löschen: %4."_qs.arg(
                       fileCount(plan.send.size()), byteCount(plan.sendBytes), fileCount(plan.unchanged.size()),
                       fileCount(plan.remove.size()));
    if (run.keptHtaccess)
        summary += u"\n\nDie Datei .htaccess auf dem Server bliebe, wie sie ist."_qs;
    result.message = summary;
    result.lines = planLines(plan, run.site);
    return result;
}

// The journal's part of the transfers: every start and confirmation.
TransferHooks journalHooks(UploadJournal &journal, const UploadStamps &site, QSet<QString> &stored, std::mutex &mutex)
{
    TransferHooks hooks;
    // A name the record cannot hold is sent every time and never removed.
    hooks.starting = [&journal](const QString &path) {
        if (isSafeRemotePath(path))
            journal.started(path);
    };
    hooks.stored = [&journal, &site, &stored, &mutex](const QString &path) {
        if (isSafeRemotePath(path))
            journal.stored(path, site.value(path));
        const std::lock_guard lock(mutex);
        stored.insert(path);
    };
    hooks.removed = [&journal](const QString &path) { journal.removed(path); };
    return hooks;
}

// Whether looking up each of paths costs less than listing their folders:
// a listing takes about one request a hundred names, a look-up one a name.
bool lookUpIsCheaper(const RemoteFolder &remote, const Run &run, const QStringList &paths)
{
    constexpr qsizetype kNamesPerListingReply = 100;
    if (!remote.looksUpSingly())
        return false;
    QSet<QString> folders;
    for (const QString &path : paths)
        folders.insert(folderOf(path));
    qsizetype entries = 0;
    for (const QString &folder : std::as_const(folders))
        entries += run.surveyed.value(folder);
    return paths.size() * kNamesPerListingReply <= entries;
}

// The second look, by listing or by single names: each sent file has its
// size on the server, each removed one is gone. What is not so is taken
// back from the record and returned.
QStringList confirmOnServer(FolderCursor &cursor, const Run &run, UploadJournal &journal, const QSet<QString> &stored,
                            qsizetype &removed)
{
    const QStringList sent(stored.cbegin(), stored.cend());
    ServerFiles files;
    QSet<QString> listed;
    const QStringList paths = sent + run.plan.remove;
    const bool read = lookUpIsCheaper(cursor.remote(), run, paths)
                          ? lookUpPaths(cursor, paths, files, listed)
                          : listFolders(cursor, foldersOf(paths), files, listed);
    if (!read)
        return {}; // a listing we cannot read confirms nothing and denies nothing
    QStringList missing;
    for (const QString &path : run.plan.send)
        if (stored.contains(path) && files.files.value(path, -1) != run.site.value(path).size) {
            missing << path;
            if (isSafeRemotePath(path))
                journal.started(path);
        }
    for (const QString &path : run.plan.remove)
        if (files.files.contains(path) && listed.contains(folderOf(path))) {
            journal.stored(path, run.plan.known.value(path));
            --removed;
        }
    return missing;
}

// Clears what a killed run left: only names of the temporary pattern.
void removeLeftovers(FolderCursor &cursor, const QStringList &leftovers)
{
    for (const QString &path : leftovers)
        if (mayRemove(path, nullptr)) {
            try {
                cursor.remote().remove(cursor.enter(path, false));
            } catch (const RemoteRefusal &) {
                // Perhaps gone meanwhile; the next run tries again.
            }
        }
}

TransferConnections connectionsFor(Run &run, std::unique_ptr<RemoteFolder> remote, const TrustPolicy &further)
{
    TransferConnections connections;
    connections.first = std::move(remote);
    connections.count = connectionCount(run.settings);
    connections.open = [&run, further]() -> std::unique_ptr<RemoteFolder> {
        try {
            std::unique_ptr<RemoteFolder> r = openRemoteFolder(run.target, run.endpoint, further);
            if (run.target.folder)
                enterFolder(*r, *run.target.folder);
            return r;
        } catch (const RemoteRefusal &) {
            return nullptr;
        }
    };
    // A dropped connection is resumed only where the next run could finish
    // the job as well.
    if (const CancelToken *token = run.endpoint.limits.cancel)
        connections.cancelled = [token] { return token->isCancelled(); };
    constexpr int kFirstWaitMs = 1000;
    if (run.sync)
        connections.reconnectWaitsMs = {kFirstWaitMs, 2 * kFirstWaitMs, 4 * kFirstWaitMs};
    return connections;
}

QString brokenMessage(const TransfersBroken &e)
{
    return u"Die Verbindung zum Server ist abgebrochen und kam nach drei neuen Versuchen nicht wieder "
           u"zustande. %1 wurden bis dahin gesendet; der nächste Upload sendet den Rest.\n\n%2"_qs.arg(
               fileCount(e.stored()), e.message());
}

// Stores and removals, the check by listing, the server's record last (so
// that it never names a file the server lacks), and the result.
UploadResult transfer(Run &run, std::unique_ptr<RemoteFolder> remote, const TrustPolicy &further,
                      std::optional<UploadJournal> &journal)
{
    const UploadPlan &plan = run.plan;
    QSet<QString> stored;
    std::mutex storedMutex;
    TransferHooks hooks;
    if (journal)
        hooks = journalHooks(*journal, run.site, stored, storedMutex);
    TransferList list;
    list.stores = plan.send;
    for (const QString &name : plan.send)
        list.sizes << run.site.value(name).size;
    list.removes = plan.remove;
    if (run.sync) {
        list.replace = plan.replace;
        list.lastFrom = plan.send.size();
        while (list.lastFrom > 0
               && (plan.send[list.lastFrom - 1] == u"index.htm"_qs
                   || plan.send[list.lastFrom - 1] == u"bestellung.php"_qs))
            --list.lastFrom;
    }
    TransferConnections connections = connectionsFor(run, std::move(remote), further);
    FolderCursor cursor(*connections.first);
    removeLeftovers(cursor, run.leftovers);
    const qsizetype steps = plan.send.size() + plan.remove.size();
    if (!run.detail)
        showSent(run.ftpstatus, 0, steps); // as the plain upload always did once connected
    TransferCounts counts;
    try {
        runTransfers(
            connections, cursor, run.paths.uploadFolder, list, hooks,
            [&](const TransferCounts &done) {
                counts = done;
                if (run.options.sentSoFar)
                    run.options.sentSoFar(done.stored);
                if (run.detail)
                    run.ftpstatus.setDetail(progressLine(done, plan.send.size(), plan.sendBytes, plan.remove.size()));
                showSent(run.ftpstatus, done.stored + done.removed, steps);
            },
            [&] { run.ftpstatus.setPosition(run.ftpstatus.position()); });
    } catch (const TransfersBroken &e) {
        throw Error(brokenMessage(e));
    }
    UploadResult result;
    result.success = true;
    result.incremental = plan.incremental;
    result.unchanged = plan.unchanged.size();
    result.sent = journal ? stored.size() : plan.send.size();
    result.removed = journal ? counts.removed : 0;
    result.sentBytes = plan.sendBytes;
    if (!journal) {
        connections.first->logout();
        return result;
    }
    const QStringList missing = confirmOnServer(cursor, run, *journal, stored, result.removed);
    result.sent -= missing.size();
    QByteArray bytes = serverManifestBytes(journal->entries());
    QBuffer source(&bytes);
    source.open(QIODevice::ReadOnly);
    connections.first->store(source, cursor.enter(kServerManifestName, true));
    journal->commit(bytes);
    connections.first->logout();
    if (!missing.isEmpty())
        throw Error(u"Der Server hat %1 als gespeichert bestätigt, hält sie aber nicht in ihrer Größe: %2. "
                    u"Sie gelten als nicht gesendet; der nächste Upload sendet sie wieder."_qs.arg(
                        fileCount(missing.size()), missing.join(u", "_qs)));
    return result;
}

void finishMessage(const Run &run, UploadResult &result)
{
    if (run.keptHtaccess)
        result.notes << *run.keptHtaccess;
    result.message = run.sync ? u"Upload erfolgreich: %1 gesendet, %2 unverändert gelassen, %3 "
                                u"gelöscht."_qs.arg(fileCount(result.sent), fileCount(result.unchanged),
                                                    fileCount(result.removed))
                                    + leftOnServer(run.plan)
                              : u"Upload erfolgreich"_qs;
}

// Connects and goes to the target folder; for a dry run it is not made.
std::unique_ptr<RemoteFolder> connectToTarget(const Run &run, const TrustPolicy &trust, bool &folderThere)
{
    std::unique_ptr<RemoteFolder> remote = openRemoteFolder(run.target, run.endpoint, trust);
    folderThere = true;
    if (!run.target.folder)
        return remote;
    if (!run.options.dryRun) {
        enterFolder(*remote, *run.target.folder);
        return remote;
    }
    try {
        remote->changeFolder(*run.target.folder);
    } catch (const RemoteRefusal &) {
        folderThere = false; // made by the real upload
    }
    return remote;
}

} // namespace

UploadResult uploadSite(const ProjectSettings &settings, const ProjectPaths &paths, Progress &ftpstatus,
                        Dialogs &dialogs, const FtpEndpoint &endpoint, const UploadOptions &options)
{
    Run run(settings, paths, ftpstatus, endpoint, options);
    run.sync = settings.abgleich;
    run.detail = run.sync || connectionCount(settings) > 1 || options.dryRun;
    QString accepted; // the fingerprint the trader trusted during this run
    const TrustPolicy trust = trustFor(run.target, dialogs, options, accepted);
    readSite(run);
    const QString manifestFile = localManifestFile(paths, endpoint.host.value_or(run.target.host));
    const QString key = targetKey(run.target, endpoint);
    // The site's files are hashed and the local record read while the
    // connection is made and the server surveyed; both are done before the
    // plan needs them (a failure of either is thrown then).
    std::optional<FileStamping> stamps;
    std::future<LocalManifestRead> localRead;
    if (run.sync) {
        stamps.emplace(run.paths.uploadFolder, run.names);
        localRead = std::async(std::launch::async, [&manifestFile] { return readLocalManifest(manifestFile); });
    }
    bool folderThere = true;
    std::unique_ptr<RemoteFolder> remote = connectToTarget(run, trust, folderThere);
    Survey survey;
    LocalManifestRead local;
    if (run.sync) {
        local = localRead.get();
        survey = surveyServer(*remote, folderThere, run.names, local);
        run.site = stamps->take();
        run.plan = planUpload(run.names, run.site, local, survey.record, survey.parsed, key, survey.files);
        if (survey.files) {
            run.leftovers = survey.files->leftovers;
            countSurveyed(run, *survey.files);
        }
    }
    keepServersHtaccess(run, *remote, folderThere, survey.files);
    if (options.dryRun) {
        remote->logout();
        return dryRunResult(run);
    }
    UploadResult result;
    // Nothing changed: not even the record is sent.
    if (run.sync && run.plan.incremental && run.plan.send.isEmpty() && run.plan.remove.isEmpty()
        && run.leftovers.isEmpty()) {
        remote->logout();
        showSent(ftpstatus, 1, 1);
        result.success = result.incremental = true;
        result.unchanged = run.plan.unchanged.size();
        finishMessage(run, result);
        return result;
    }
    std::optional<UploadJournal> journal;
    if (run.sync)
        journal.emplace(
            manifestFile,
            LocalManifest{key, survey.record ? std::optional(sha256(*survey.record)) : std::nullopt, run.plan.known});
    // Further connections trust exactly the server the first one did.
    TrustPolicy further;
    further.pinned = accepted.isEmpty() ? trust.pinned : accepted;
    result = transfer(run, std::move(remote), further, journal);
    finishMessage(run, result);
    return result;
}

// Carries only the message and leaves the other fields, success among them, at their initial
// values.
UploadResult refusedUpload(const QString &message)
{
    UploadResult result;
    result.message = message;
    return result;
}

UploadResult cancelledUpload(qsizetype sent)
{
    UploadResult result;
    result.cancelled = true;
    result.sent = sent;
    result.message = u"Upload abgebrochen: %1 gesendet."_qs.arg(fileCount(sent));
    return result;
}

// Notes come first, each in its own dialog, then the outcome. A dry run shows its list even with
// an empty message; otherwise an empty message shows nothing.
void showUploadResult(const UploadResult &result, Dialogs &dialogs)
{
    for (const QString &note : result.notes)
        dialogs.information(u"Venalto"_qs, note);
    if (result.dryRun)
        dialogs.showList(u"Probelauf"_qs, result.message, result.lines);
    else if (!result.message.isEmpty())
        dialogs.message(result.message);
}

UploadResult ftpHochladen(const ProjectSettings &settings, const ProjectPaths &paths, Progress &ftpstatus,
                          Dialogs &dialogs, const FtpEndpoint &endpoint, const UploadOptions &options)
{
    UploadResult result = uploadSite(settings, paths, ftpstatus, dialogs, endpoint, options);
    showUploadResult(result, dialogs);
    return result;
}

} // namespace venalto
