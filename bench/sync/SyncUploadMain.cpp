// sync_upload_bench ftp|ftps HOST PORT USER FOLDER SERVER-FOLDER PROJECT-FOLDER
//                   FINGERPRINT ABGLEICH CONNECTIONS
// Uploads FOLDER as the upload command does, with [FTP] Abgleich and
// Verbindungen as given, the record of the upload kept in PROJECT-FOLDER;
// trusts FINGERPRINT ("-" for none) for the run; the password is the first
// line of standard input. Prints the messages the upload shows.
#include "platform/Error.h"
#include "publish/FtpUpload.h"

#include <QCoreApplication>
#include <cstdio>
#include <iostream>
#include <string>

namespace {
class PrintingDialogs : public venalto::Dialogs {
public:
    void message(const QString &text) override { std::puts(qPrintable(text)); }
    bool confirm(const QString &) override { return false; }
    bool okCancel(const QString &) override { return false; }
    void warning(const QString &, const QString &text) override { message(text); }
    void information(const QString &, const QString &text) override { message(text); }
    std::optional<QString> input(const QString &, const QString &, const QString &) override
    {
        return std::nullopt;
    }
    std::optional<QString> openFile(const QString &, const QList<venalto::FileFilter> &,
                                    const QString &, bool) override
    {
        return std::nullopt;
    }
    std::optional<QString> pickFolder(const QString &, const QString &, const QString &) override
    {
        return std::nullopt;
    }
};
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 11) {
        std::fputs("sync_upload_bench ftp|ftps HOST PORT USER FOLDER SERVER-FOLDER PROJECT-FOLDER "
                   "FINGERPRINT ABGLEICH CONNECTIONS < password\n",
                   stderr);
        return 2;
    }
    venalto::ProjectSettings settings;
    settings.protokoll = args[1] == u"ftps"_qs ? 1 : 0;
    settings.ftpserver = args[2];
    settings.port = args[3];
    settings.username = args[4];
    settings.ftpordner = args[6];
    settings.abgleich = args[9] == u"1"_qs;
    settings.verbindungen = args[10].toInt();
    std::string line;
    std::getline(std::cin, line);
    settings.passwort = QString::fromStdString(line);
    venalto::ProjectPaths paths;
    paths.uploadFolder = args[5];
    paths.projectFolder = args[7];
    venalto::UploadOptions options;
    options.tree = true;
    if (args[8] != u"-"_qs)
        options.trustFingerprint = args[8];
    venalto::ValueProgress progress;
    PrintingDialogs dialogs;
    try {
        venalto::ftpHochladen(settings, paths, progress, dialogs, {}, options);
    } catch (const venalto::Error &e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        return 1;
    }
    return 0;
}
