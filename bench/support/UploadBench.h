// What the upload benchmark programs share: dialogs that print every message,
// and the upload run itself as a program's exit code.
#pragma once

#include "platform/Error.h"
#include "publish/FtpUpload.h"

#include <cstdio>
#include <iostream>
#include <string>

namespace venalto::bench {

class PrintingDialogs : public Dialogs {
public:
    void message(const QString &text) override { std::puts(qPrintable(text)); }
    bool confirm(const QString &) override { return false; }
    bool okCancel(const QString &) override { return false; }
    void warning(const QString &, const QString &text) override { message(text); }
    void information(const QString &, const QString &text) override { message(text); }
    std::optional<QString> input(const QString &, const QString &, const QString &) override { return std::nullopt; }
    std::optional<QString> openFile(const QString &, const QList<FileFilter> &, const QString &, bool) override
    {
        return std::nullopt;
    }
    std::optional<QString> pickFolder(const QString &, const QString &, const QString &) override
    {
        return std::nullopt;
    }
};

// The password comes on standard input so that it stays out of the process list.
inline QString readPassword()
{
    std::string line;
    std::getline(std::cin, line);
    return QString::fromStdString(line);
}

// Uploads as the upload command does; 1 with the message on standard error when it fails.
inline int runUpload(const ProjectSettings &settings, const ProjectPaths &paths, const FtpEndpoint &endpoint = {},
                     const UploadOptions &options = {})
{
    ValueProgress progress;
    PrintingDialogs dialogs;
    try {
        ftpHochladen(settings, paths, progress, dialogs, endpoint, options);
    } catch (const Error &e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        return 1;
    }
    return 0;
}

} // namespace venalto::bench
