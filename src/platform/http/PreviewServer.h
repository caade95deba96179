#pragma once
// Serves one folder of a generated site over HTTP on 127.0.0.1, so that the
// browser treats the frameset and its frames as one origin. Only regular files
// inside the folder with a known type are served; no listing, nothing outside.
// HTTP/1.1 with persistent connections; a connection ends when the client asks
// for it ("Connection: close", or HTTP/1.0 without keep-alive), after a quiet
// spell, or after a request too large or malformed to answer on it.
#include <QString>
#include <QUrl>
#include <memory>

namespace venalto {

struct PreviewLimits {
    int idleMs = 15000;              // no traffic either way for this long: closed
    int maxConnections = 32;         // further clients wait until one closes
    int maxRequestBytes = 64 * 1024; // request line, headers and any body together
};

class PreviewServer {
public:
    PreviewServer();
    ~PreviewServer();
    PreviewServer(const PreviewServer &) = delete;
    PreviewServer &operator=(const PreviewServer &) = delete;

    // Listens on 127.0.0.1 on a port the system picks. False when the folder
    // does not exist or no port could be bound; a running server is kept.
    bool start(const QString &folder, const PreviewLimits &limits = {});
    bool isRunning() const;
    quint16 port() const;
    // The canonical path of the served folder.
    QString folder() const;
    // http://127.0.0.1:PORT/file; empty while not running.
    QUrl url(const QString &file = QStringLiteral("index.htm")) const;
    // Connections open at the moment, those waiting for a place not counted.
    int connectionCount() const;

    // Content type sent for a file name; empty for a type that is refused.
    static QByteArray contentType(const QString &fileName);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// One server per folder, started on first use and kept while the owner
// lives; its destruction stops its servers and no others. Needs a running Qt
// event loop to answer requests.
class PreviewServers {
public:
    PreviewServers();
    ~PreviewServers();
    PreviewServers(const PreviewServers &) = delete;
    PreviewServers &operator=(const PreviewServers &) = delete;

    // The address of file in folder; empty when no server can be started.
    QUrl urlFor(const QString &folder, const QString &file = QStringLiteral("index.htm"));
    // Servers running at the moment.
    int count() const;

private:
    struct Servers;
    std::unique_ptr<Servers> m_servers;
};

} // namespace venalto
