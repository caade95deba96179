#pragma once
// The FTP upload of the upload folder. Choosing the files and sending them
// are separate steps, so that a later upload can send only what changed.
#include "platform/Dialogs.h"
#include "platform/Progress.h"
#include "platform/ftp/FtpClient.h"
#include "platform/ftp/FtpEndpoint.h"
#include "project/ProjectPaths.h"
#include "project/ProjectSettings.h"

#include <QStringList>

namespace venalto {

// The names of the files directly in folder: no hidden files, no sockets or devices, no
// folders, ascending by name ignoring case.
QStringList uploadFileList(const QString &folder);


struct UploadTarget {
    QString host, user, password;
    std::optional<QString> folder; // made and entered first when set
};

// The connection settings as the upload reads them from the FTP tab.
UploadTarget uploadTarget(const ProjectSettings &settings);

// Sends localFolder + "/" + name for every name, in the given order, into the
// current server folder; ftpstatus runs from 0 to the end of the list.
void sendFiles(FtpClient &client, const QString &localFolder, const QStringList &names,
               Progress &ftpstatus);

// The whole upload: the file list, log in, the target folder, every file,
// log out, "Upload erfolgreich". Any failure throws Error; the connection is
// closed without further commands and the next upload starts afresh.
void ftpHochladen(const ProjectSettings &settings, const ProjectPaths &paths,
                  Progress &ftpstatus, Dialogs &dialogs, const FtpEndpoint &endpoint = {});

} // namespace venalto
