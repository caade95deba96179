// ftp_upload_bench HOST PORT USER PASSWORD FOLDER [SERVER-FOLDER]
// Uploads FOLDER as the upload command does; prints the messages it shows.
#include "support/UploadBench.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 6) {
        std::fputs("ftp_upload_bench HOST PORT USER PASSWORD FOLDER [SERVER-FOLDER]\n", stderr);
        return 2;
    }
    venalto::ProjectSettings settings;
    settings.ftpserver = args[1];
    settings.username = args[3];
    settings.passwort = args[4];
    if (args.size() > 6)
        settings.ftpordner = args[6];
    venalto::ProjectPaths paths;
    paths.uploadFolder = args[5];
    venalto::FtpEndpoint endpoint;
    endpoint.port = static_cast<unsigned short>(args[2].toUInt());
    return venalto::bench::runUpload(settings, paths, endpoint);
}
