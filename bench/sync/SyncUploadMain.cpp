// sync_upload_bench ftp|ftps|sftp HOST PORT USER FOLDER SERVER-FOLDER PROJECT-FOLDER
//                   FINGERPRINT ABGLEICH CONNECTIONS
// Uploads FOLDER as the upload command does, with [FTP] Abgleich and
// Verbindungen as given, the record of the upload kept in PROJECT-FOLDER;
// trusts FINGERPRINT ("-" for none) for the run; the password is the first
// line of standard input. Prints the messages the upload shows.
#include "support/UploadBench.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 11) {
        std::fputs("sync_upload_bench ftp|ftps|sftp HOST PORT USER FOLDER SERVER-FOLDER PROJECT-FOLDER "
                   "FINGERPRINT ABGLEICH CONNECTIONS < password\n",
                   stderr);
        return 2;
    }
    venalto::ProjectSettings settings;
    settings.protokoll = args[1] == u"ftps"_qs ? 1 : args[1] == u"sftp"_qs ? 2 : 0;
    settings.ftpserver = args[2];
    settings.port = args[3];
    settings.username = args[4];
    settings.ftpordner = args[6];
    settings.abgleich = args[9] == u"1"_qs;
    settings.verbindungen = args[10].toInt();
    settings.passwort = venalto::bench::readPassword();
    venalto::ProjectPaths paths;
    paths.uploadFolder = args[5];
    paths.projectFolder = args[7];
    venalto::UploadOptions options;
    options.tree = true;
    if (args[8] != u"-"_qs)
        options.trustFingerprint = args[8];
    return venalto::bench::runUpload(settings, paths, {}, options);
}
