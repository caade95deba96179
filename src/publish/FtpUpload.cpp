#include "publish/FtpUpload.h"

#include "platform/Codec.h"
#include "platform/Text.h"
#include "platform/sftp/SftpFolder.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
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
    QStringList folders = dir.entryList(QDir::Dirs | QDir::Hidden | QDir::NoSymLinks |
                                            QDir::NoDotAndDotDot,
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

std::unique_ptr<RemoteFolder> openRemoteFolder(const UploadTarget &target,
                                               const FtpEndpoint &endpoint,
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

void enterFolder(RemoteFolder &remote, const QString &folder)
{
    try {
        remote.makeFolder(folder);
    } catch (const RemoteRefusal &) {
        // Usually the folder is there from an earlier upload.
    }
    remote.changeFolder(folder);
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
           u"die Umlaute der Seiten richtig erscheinen, fügen Sie ihr diese Zeile hinzu:\n\n"_qs +
           missing.join(u'\n');
}
} // namespace

QString trustQuestion(const ServerIdentity &id)
{
    const QString head =
        id.keyType.isEmpty()
            ? u"Das Zertifikat des Servers %1 kann nicht als vertrauenswürdig bestätigt werden."_qs
            : u"Der Server %1 ist diesem Projekt noch nicht bekannt."_qs;
    return head.arg(id.host) + u"\n\n"_qs + describeIdentity(id) +
           u"\n\nVergleichen Sie den Fingerabdruck mit dem, den Ihr Anbieter nennt. Wenn Sie dem "
           u"Server vertrauen, merkt sich das Projekt den Fingerabdruck und nimmt künftig nur "
           u"noch diesen Server an."_qs;
}

void sendFiles(RemoteFolder &remote, const QString &localFolder, const QStringList &names,
               Progress &ftpstatus)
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
    }
}

void ftpHochladen(const ProjectSettings &settings, const ProjectPaths &paths,
                  Progress &ftpstatus, Dialogs &dialogs, const FtpEndpoint &endpoint,
                  const UploadOptions &options)
{
    // The today's-rules site has a dot file and may have sub-folders; with
    // the mode off the list stays the visible files, as it always was.
    const bool tree = options.tree || settings.recht;
    QStringList names = tree ? uploadTreeList(paths.uploadFolder) : uploadFileList(paths.uploadFolder);
    const UploadTarget target = uploadTarget(settings);
    showSent(ftpstatus, 0, names.size());

    TrustPolicy trust;
    trust.pinned = options.trustFingerprint.value_or(target.fingerprint);
    trust.ask = [&](const ServerIdentity &id) {
        if (!dialogs.trustServer(trustQuestion(id)))
            return false;
        if (options.rememberFingerprint)
            options.rememberFingerprint(id.fingerprint);
        return true;
    };
    std::unique_ptr<RemoteFolder> remote = openRemoteFolder(target, endpoint, trust);
    if (target.folder)
        enterFolder(*remote, *target.folder);
    std::optional<QString> keptHtaccess;
    if (tree && names.contains(kHtaccessName) && remote->exists(kHtaccessName)) {
        names.removeOne(kHtaccessName);
        QBuffer onServer;
        onServer.open(QIODevice::WriteOnly);
        remote->retrieve(kHtaccessName, onServer);
        const QStringList missing = htaccessMissing(paths.uploadFolder + u'/' + kHtaccessName, onServer.data());
        if (!missing.isEmpty())
            keptHtaccess = htaccessNote(missing);
    }
    sendFiles(*remote, paths.uploadFolder, names, ftpstatus);
    remote->logout();
    if (keptHtaccess)
        dialogs.information(u"Venalto"_qs, *keptHtaccess);
    dialogs.message(QStringLiteral("Upload erfolgreich"));
}

} // namespace venalto
