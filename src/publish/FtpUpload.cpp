#include "publish/FtpUpload.h"

#include "platform/Codec.h"
#include "platform/Text.h"
#include "platform/sftp/SftpFolder.h"
#include "publish/UploadPlan.h"
#include "publish/UploadTransfers.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <algorithm>

namespace venalto {

namespace {
void sortByName(QStringList &names)
{
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
        const int c = a.compare(b, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a < b;
    });
}

void collectTree(const QString &root, const QString &relative, QStringList &out)
{
    const QDir dir(relative.isEmpty() ? root : root + u'/' + relative);
    const QString prefix = relative.isEmpty() ? QString() : relative + u'/';
    // Links stay out: one could lead the upload out of the site.
    QStringList files = dir.entryList(QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDir::NoSort);
    sortByName(files);
    for (const QString &f : std::as_const(files))
        out << prefix + f;
    QStringList folders = dir.entryList(QDir::Dirs | QDir::Hidden | QDir::NoSymLinks | QDir::NoDotAndDotDot,
                                        QDir::NoSort);
    sortByName(folders);
    for (const QString &d : std::as_const(folders))
        collectTree(root, prefix + d, out);
}
} // namespace

QStringList uploadFileList(const QString &folder)
{
    // QDir::System stays out: sockets, pipes and devices are no site files.
    QStringList names = QDir(folder).entryList(QDir::Files, QDir::NoSort);
    sortByName(names);
    return names;
}

QStringList uploadTreeList(const QString &folder)
{
    QStringList out;
    collectTree(folder, QString(), out);
    return out;
}

UploadTarget uploadTarget(const ProjectSettings &settings)
{
    UploadTarget t;
    t.host = trimmed32(settings.ftpserver);
    t.user = trimmed32(settings.username);
    t.password = trimmed32(settings.passwort);
    if (!settings.ftpordner.isEmpty())
        t.folder = trimmed32(settings.ftpordner);
    t.protocol = settings.protokoll == 1   ? UploadProtocol::Ftps
                 : settings.protokoll == 2 ? UploadProtocol::Sftp
                                           : UploadProtocol::Ftp;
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
    bar.setPosition(count > 0 ? int(sent * 100 / count) : 0);
}

// Our lines the server's own ".htaccess" lacks. A file we uploaded
// before, or one the trader has added the line to, lacks none: then
// there is nothing to say.
QStringList htaccessMissing(const QString &localFile, const QByteArray &onServer)
{
    QStringList theirs;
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
    const QString head = id.keyType.isEmpty()
                             ? u"Das Zertifikat des Servers %1 kann nicht als vertrauenswürdig bestätigt werden."_qs
                             : u"Der Server %1 ist diesem Projekt noch nicht bekannt."_qs;
    return head.arg(id.host) + u"\n\n"_qs + describeIdentity(id)
           + u"\n\nVergleichen Sie den Fingerabdruck mit dem, den Ihr Anbieter nennt. Wenn Sie dem "
             u"Server vertrauen, merkt sich das Projekt den Fingerabdruck und nimmt künftig nur "
             u"noch diesen Server an."_qs;
}

void sendFiles(RemoteFolder &remote, const QString &localFolder, const QStringList &names, Progress &ftpstatus,
               const std::function<void(qsizetype sent)> &sentSoFar)
{
    qsizetype sent = 0;
    QStringList at; // the sub-folder the server stands in, below the target
    showSent(ftpstatus, 0, names.size());
    for (const QString &name : names) {
        QStringList parts = name.split(u'/');
        const QString fileName = parts.takeLast();
        qsizetype common = 0;
        while (common < at.size() && common < parts.size() && at[common] == parts[common])
            ++common;
        for (qsizetype up = at.size(); up > common; --up)
            remote.changeFolder(u".."_qs);
        at = at.mid(0, common);
        for (qsizetype i = common; i < parts.size(); ++i) {
            enterFolder(remote, parts[i]);
            at << parts[i];
        }
        QFile file(localFolder + u'/' + name);
        if (!file.open(QIODevice::ReadOnly))
            throw Error(QStringLiteral("Die Datei \"%1\" kann nicht geöffnet werden: %2")
                            .arg(QDir::toNativeSeparators(file.fileName()), file.errorString()));
        remote.store(file, fileName); // the file closes on the way out, also on failure
        file.close();
        showSent(ftpstatus, ++sent, names.size());
        if (sentSoFar)
            sentSoFar(sent);
    }
}

QString localManifestFile(const ProjectPaths &paths, const QString &host)
{
    QString name;
    for (const QChar c : host.toLower())
        name += (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'-' || c == u'.' ? c : u'_';
    while (name.startsWith(u'.'))
        name.remove(0, 1);
    if (name.isEmpty())
        name = u"server"_qs;
    QString folder = paths.projectFolder;
    if (folder.isEmpty())
        folder = QFileInfo(paths.uploadFolder).path();
    if (!folder.endsWith(u'/'))
        folder += u'/';
    return folder + u"upload-"_qs + name.left(100) + u".manifest"_qs;
}

namespace {

// The upload as it always was: every file over one connection.
UploadResult uploadEverything(const ProjectSettings &settings, const ProjectPaths &paths, Progress &ftpstatus,
                              const FtpEndpoint &endpoint, const UploadOptions &options, const TrustPolicy &trust)
{
    // The today's-rules site has a dot file and may have sub-folders; with
    // the mode off the list stays the visible files, as it always was.
    const bool tree = options.tree || settings.recht;
    QStringList names = tree ? uploadTreeList(paths.uploadFolder) : uploadFileList(paths.uploadFolder);
    names.removeAll(kServerManifestName); // never a page, also with the tree
    const UploadTarget target = uploadTarget(settings);
    showSent(ftpstatus, 0, names.size());
    std::unique_ptr<RemoteFolder> remote = openRemoteFolder(target, endpoint, trust);
    if (target.folder)
        enterFolder(*remote, *target.folder);
    UploadResult result;
    if (tree && names.contains(kHtaccessName) && remote->exists(kHtaccessName)) {
        names.removeOne(kHtaccessName);
        QBuffer onServer;
        onServer.open(QIODevice::WriteOnly);
        remote->retrieve(kHtaccessName, onServer);
        const QStringList missing = htaccessMissing(paths.uploadFolder + u'/' + kHtaccessName, onServer.data());
        if (!missing.isEmpty())
            result.notes << htaccessNote(missing);
    }
    sendFiles(*remote, paths.uploadFolder, names, ftpstatus, options.sentSoFar);
    remote->logout();
    result.success = true;
    result.sent = names.size();
    result.message = QStringLiteral("Upload erfolgreich");
    return result;
}

int connectionCount(const ProjectSettings &settings)
{
    return std::clamp(settings.verbindungen, 1, 4);
}

// Where the records say the files went: protocol family, user, host and
// folder. FTP with and without TLS, and other ports of the same host, reach
// the same files; that the folder is the one of the record, the server's
// record tells.
QString targetKey(const UploadTarget &target, const FtpEndpoint &endpoint)
{
    const QString scheme = target.protocol == UploadProtocol::Sftp ? u"sftp"_qs : u"ftp"_qs;
    return u"%1://%2@%3/%4"_qs.arg(scheme, target.user, endpoint.host.value_or(target.host).toLower(),
                                   target.folder.value_or(QString()));
}

// The server's record, or nullopt when the folder holds none.
std::optional<QByteArray> fetchRecord(RemoteFolder &remote)
{
    QByteArray bytes;
    QBuffer sink(&bytes);
    sink.open(QIODevice::WriteOnly);
    try {
        remote.retrieve(kServerManifestName, sink);
    } catch (const RemoteRefusal &) {
        return std::nullopt;
    }
    return bytes;
}

// "3,2/49,1 MB": the unit once where both share it.
QString bytePair(qint64 done, qint64 all)
{
    QString first = byteCount(done);
    const QString second = byteCount(all);
    const qsizetype unit = second.lastIndexOf(u' ');
    if (unit > 0 && first.endsWith(QStringView(second).mid(unit)))
        first.chop(second.size() - unit);
    return first + u'/' + second;
}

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
    return lines;
}

} // namespace

UploadResult uploadSite(const ProjectSettings &settings, const ProjectPaths &paths, Progress &ftpstatus,
                        Dialogs &dialogs, const FtpEndpoint &endpoint, const UploadOptions &options)
{
    QString accepted; // the fingerprint the trader trusted during this run
    TrustPolicy trust;
    const UploadTarget target = uploadTarget(settings);
    trust.pinned = options.trustFingerprint.value_or(target.fingerprint);
    trust.ask = [&](const ServerIdentity &id) {
        if (!dialogs.trustServer(trustQuestion(id)))
            return false;
        accepted = id.fingerprint;
        if (options.rememberFingerprint)
            options.rememberFingerprint(id.fingerprint);
        return true;
    };
    const bool sync = settings.abgleich;
    if (!sync && connectionCount(settings) == 1 && !options.dryRun)
        return uploadEverything(settings, paths, ftpstatus, endpoint, options, trust);

    const bool tree = options.tree || settings.recht;
    QStringList names = tree ? uploadTreeList(paths.uploadFolder) : uploadFileList(paths.uploadFolder);
    names.removeAll(kServerManifestName);
    ftpstatus.setDetail(QString());
    showSent(ftpstatus, 0, names.size());
    UploadStamps site;
    if (sync) {
        site = stampFiles(paths.uploadFolder, names);
    } else {
        for (const QString &name : std::as_const(names))
            site.insert(name, UploadStamp{QFileInfo(paths.uploadFolder + u'/' + name).size(), {}});
    }
    const QString host = endpoint.host.value_or(target.host);
    const QString manifestFile = localManifestFile(paths, host);
    const QString key = targetKey(target, endpoint);
    const LocalManifestRead local = sync ? readLocalManifest(manifestFile) : LocalManifestRead{};

    std::unique_ptr<RemoteFolder> remote = openRemoteFolder(target, endpoint, trust);
    bool folderThere = true;
    if (target.folder) {
        if (!options.dryRun) {
            enterFolder(*remote, *target.folder);
        } else {
            try {
                remote->changeFolder(*target.folder);
            } catch (const RemoteRefusal &) {
                folderThere = false; // made by the real upload
            }
        }
    }
    const std::optional<QByteArray> record = sync && folderThere ? fetchRecord(*remote) : std::nullopt;
    UploadPlan plan;
    if (sync) {
        plan = planUpload(names, site, local, record, key);
    } else {
        plan.send = names;
        for (const QString &name : std::as_const(names))
            plan.sendBytes += site.value(name).size;
    }
    std::optional<QString> keptHtaccess;
    // A ".htaccess" the records do not name is the server's own.
    if (tree && plan.send.contains(kHtaccessName) && !plan.known.contains(kHtaccessName) && folderThere
        && remote->exists(kHtaccessName)) {
        plan.send.removeOne(kHtaccessName);
        plan.sendBytes -= site.value(kHtaccessName).size;
        QBuffer onServer;
        onServer.open(QIODevice::WriteOnly);
        remote->retrieve(kHtaccessName, onServer);
        const QStringList missing = htaccessMissing(paths.uploadFolder + u'/' + kHtaccessName, onServer.data());
        if (!missing.isEmpty())
            keptHtaccess = htaccessNote(missing);
    }

    UploadResult result;
    result.success = true;
    result.dryRun = options.dryRun;
    result.incremental = plan.incremental;
    result.unchanged = plan.unchanged.size();

    if (options.dryRun) {
        remote->logout();
        result.sent = plan.send.size();
        result.removed = plan.remove.size();
        result.sentBytes = plan.sendBytes;
        QString summary = u"Auf dem Server wurde nichts gesendet, gelöscht oder angelegt.\n\n"_qs;
        if (!sync)
            summary += u"\"Nur Änderungen hochladen\" ist aus: Zu senden: alle %1 (%2); "
                       u"gelöscht wird nichts."_qs.arg(fileCount(plan.send.size()), byteCount(plan.sendBytes));
        else
            summary += (plan.incremental ? QString() : plan.reason + u" Deshalb würden alle Dateien gesendet.\n"_qs)
                       + u"Zu senden: %1 (%2), unverändert: %3, zu löschen: %4."_qs.arg(
                           fileCount(plan.send.size()), byteCount(plan.sendBytes), fileCount(plan.unchanged.size()),
                           fileCount(plan.remove.size()));
        if (keptHtaccess)
            summary += u"\n\nDie Datei .htaccess auf dem Server bliebe, wie sie ist."_qs;
        result.message = summary;
        result.lines = planLines(plan, site);
        return result;
    }

    auto finish = [&] {
        if (keptHtaccess)
            result.notes << *keptHtaccess;
        result.message = sync ? u"Upload erfolgreich: %1 gesendet, %2 unverändert gelassen, %3 "
                                u"gelöscht."_qs.arg(fileCount(result.sent), fileCount(result.unchanged),
                                                    fileCount(result.removed))
                              : u"Upload erfolgreich"_qs;
    };
    // Nothing changed: not even the record is sent.
    if (sync && plan.incremental && plan.send.isEmpty() && plan.remove.isEmpty()) {
        remote->logout();
        showSent(ftpstatus, 1, 1);
        finish();
        return result;
    }

    std::optional<UploadJournal> journal;
    if (sync)
        journal.emplace(manifestFile,
                        LocalManifest{key, record ? std::optional(sha256(*record)) : std::nullopt, plan.known});
    TransferHooks hooks;
    if (journal) {
        // A name the record cannot hold is sent every time and never removed.
        hooks.starting = [&](const QString &path) {
            if (isSafeRemotePath(path))
                journal->started(path);
        };
        hooks.stored = [&](const QString &path) {
            if (isSafeRemotePath(path))
                journal->stored(path, site.value(path));
        };
        hooks.removed = [&](const QString &path) { journal->removed(path); };
    }
    QList<qint64> sizes;
    for (const QString &name : std::as_const(plan.send))
        sizes << site.value(name).size;

    TransferConnections connections;
    connections.first = std::move(remote);
    connections.count = connectionCount(settings);
    // Further connections trust exactly the server the first one did.
    TrustPolicy further;
    further.pinned = accepted.isEmpty() ? trust.pinned : accepted;
    connections.open = [&]() -> std::unique_ptr<RemoteFolder> {
        try {
            std::unique_ptr<RemoteFolder> r = openRemoteFolder(target, endpoint, further);
            if (target.folder)
                enterFolder(*r, *target.folder);
            return r;
        } catch (const RemoteRefusal &) {
            return nullptr;
        }
    };
    FolderCursor cursor(*connections.first);
    const qsizetype steps = plan.send.size() + plan.remove.size();
    runTransfers(
        connections, cursor, paths.uploadFolder, plan.send, sizes, plan.remove, hooks,
        [&](const TransferCounts &done) {
            if (options.sentSoFar)
                options.sentSoFar(done.stored);
            ftpstatus.setDetail(progressLine(done, plan.send.size(), plan.sendBytes, plan.remove.size()));
            showSent(ftpstatus, done.stored + done.removed, steps);
        },
        [&] { ftpstatus.setPosition(ftpstatus.position()); });
    result.sent = plan.send.size();
    result.removed = plan.remove.size();
    result.sentBytes = plan.sendBytes;

    if (journal) {
        // Last, so that the server's record never names a file it lacks.
        QByteArray bytes = serverManifestBytes(journal->entries());
        QBuffer source(&bytes);
        source.open(QIODevice::ReadOnly);
        connections.first->store(source, cursor.enter(kServerManifestName, true));
        journal->commit(bytes);
    }
    connections.first->logout();
    finish();
    return result;
}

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
