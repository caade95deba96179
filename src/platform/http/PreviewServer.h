#pragma once
// Serves one folder of a generated site over HTTP on 127.0.0.1, so that the
// browser treats the frameset and its frames as one origin. Only regular files
// inside the folder with a known type are served; no listing, nothing outside.
#include <QString>
#include <QUrl>
#include <memory>

namespace venalto {

class PreviewServer {
public:
    PreviewServer();
    ~PreviewServer();
    PreviewServer(const PreviewServer &) = delete;
    PreviewServer &operator=(const PreviewServer &) = delete;

    // Listens on 127.0.0.1 on a port the system picks. False when the folder
    // does not exist or no port could be bound; a running server is kept.
    bool start(const QString &folder);
    bool isRunning() const;
    quint16 port() const;
    // The canonical path of the served folder.
    QString folder() const;
    // http://127.0.0.1:PORT/file; empty while not running.
    QUrl url(const QString &file = QStringLiteral("index.htm")) const;

    // Content type sent for a file name; empty for a type that is refused.
    static QByteArray contentType(const QString &fileName);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// One server per folder, started on first use and kept while the program runs.
// Needs a running Qt event loop to answer requests.
class PreviewServers {
public:
    // The address of file in folder; empty when no server can be started.
    static QUrl urlFor(const QString &folder, const QString &file = QStringLiteral("index.htm"));
    // Ends every server (for tests; the program keeps them to the end).
    static void stopAll();
};

} // namespace venalto
