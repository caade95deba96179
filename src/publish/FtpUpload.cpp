#include "publish/FtpUpload.h"

#include "platform/Text.h"

#include <QDir>
#include <QFile>
#include <algorithm>

namespace venalto {

QStringList uploadFileList(const QString &folder)
{
    // QDir::System stays out: sockets, pipes and devices are no site files.
    QStringList names = QDir(folder).entryList(QDir::Files, QDir::NoSort);
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
        const int c = a.compare(b, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a < b;
    });
    return names;
}

UploadTarget uploadTarget(const ProjectSettings &settings)
{
    UploadTarget t;
    t.host = trimmed32(settings.ftpserver);
    t.user = trimmed32(settings.username);
    t.password = trimmed32(settings.passwort);
    if (!settings.ftpordner.isEmpty())
        t.folder = trimmed32(settings.ftpordner);
    return t;
}

namespace {
// The bar is a 0..100 one; n of count files show as the same share of it.
void showSent(Progress &bar, qsizetype sent, qsizetype count)
{
    bar.setPosition(count > 0 ? int(sent * 100 / count) : 0);
}
} // namespace

void sendFiles(FtpClient &client, const QString &localFolder, const QStringList &names,
               Progress &ftpstatus)
{
    qsizetype sent = 0;
    showSent(ftpstatus, 0, names.size());
    for (const QString &name : names) {
        QFile file(localFolder + u'/' + name);
        if (!file.open(QIODevice::ReadOnly))
            throw Error(QStringLiteral("Die Datei \"%1\" kann nicht geöffnet werden: %2")
                            .arg(QDir::toNativeSeparators(file.fileName()), file.errorString()));
        client.store(file, name); // the file closes on the way out, also on failure
        file.close();
        showSent(ftpstatus, ++sent, names.size());
    }
}

void ftpHochladen(const ProjectSettings &settings, const ProjectPaths &paths,
                  Progress &ftpstatus, Dialogs &dialogs, const FtpEndpoint &endpoint)
{
    const QStringList names = uploadFileList(paths.uploadFolder);
    const UploadTarget target = uploadTarget(settings);
    showSent(ftpstatus, 0, names.size());

    FtpClient client(endpoint.limits);
    client.login(endpoint.host.value_or(target.host), endpoint.port, target.user,
                 target.password);
    if (target.folder) {
        try {
            client.makeFolder(*target.folder);
        } catch (const FtpRefusal &) {
            // Usually the folder is there from an earlier upload.
        }
        client.changeFolder(*target.folder);
    }
    sendFiles(client, paths.uploadFolder, names, ftpstatus);
    client.logout();
    dialogs.message(QStringLiteral("Upload erfolgreich"));
}

} // namespace venalto
