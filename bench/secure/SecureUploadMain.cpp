// secure_upload_bench ftp|ftps|sftp HOST PORT USER FOLDER SERVER-FOLDER FINGERPRINT
// Uploads the whole tree of FOLDER as the upload command does in the
// today's-rules mode, trusting FINGERPRINT for the run; the password is the
// first line of standard input. Prints the messages the upload shows.
#include "support/UploadBench.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 8) {
        std::fputs("secure_upload_bench ftp|ftps|sftp HOST PORT USER FOLDER SERVER-FOLDER "
                   "FINGERPRINT < password\n",
                   stderr);
        return 2;
    }
    venalto::ProjectSettings settings;
    settings.protokoll = args[1] == u"ftps"_qs ? 1 : args[1] == u"sftp"_qs ? 2 : 0;
    settings.ftpserver = args[2];
    settings.port = args[3];
    settings.username = args[4];
    settings.ftpordner = args[6];
    settings.passwort = venalto::bench::readPassword();
    venalto::ProjectPaths paths;
    paths.uploadFolder = args[5];
    venalto::UploadOptions options;
    options.tree = true;
    options.trustFingerprint = args[7];
    return venalto::bench::runUpload(settings, paths, {}, options);
}
