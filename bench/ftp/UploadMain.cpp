// ftp_upload_bench HOST PORT USER PASSWORD FOLDER [SERVER-FOLDER]
// Uploads FOLDER as the upload command does; prints the messages it shows.
#include "platform/Error.h"
#include "publish/FtpUpload.h"

#include <QCoreApplication>
#include <cstdio>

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
    venalto::ValueProgress progress;
    PrintingDialogs dialogs;
    try {
        venalto::ftpHochladen(settings, paths, progress, dialogs, endpoint);
    } catch (const venalto::Error &e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        return 1;
    }
    return 0;
}
