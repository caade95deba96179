#include "platform/http/PreviewServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QTcpServer>

#include <map>

namespace venalto {

namespace {

using Status = QHttpServerResponder::StatusCode;

// The request path, split into decoded segments. Empty when any segment could
// reach outside the folder or name something odd: "", ".", "..", separators,
// control characters, also when they arrive percent-encoded.
QStringList safeSegments(const QUrl &url)
{
    const QByteArray raw = url.path(QUrl::FullyEncoded).toUtf8();
    if (!raw.startsWith('/'))
        return {};
    QStringList out;
    const QList<QByteArray> parts = raw.mid(1).split('/');
    for (const QByteArray &part : parts) {
        const QByteArray bytes = QByteArray::fromPercentEncoding(part);
        const QString seg = QString::fromUtf8(bytes);
        if (seg.isEmpty() || seg == QLatin1String(".") || seg == QLatin1String(".."))
            return {};
        for (const QChar c : seg) {
            if (c == u'/' || c == u'\\' || c == u':' || c.unicode() < 0x20 || c.unicode() == 0x7f)
                return {};
        }
        out << seg;
    }
    return out;
}

} // namespace

QByteArray PreviewServer::contentType(const QString &fileName)
{
    const QString ext = QFileInfo(fileName).suffix().toLower();
    static const std::map<QString, QByteArray> types = {
        {QStringLiteral("htm"), "text/html; charset=windows-1252"},
        {QStringLiteral("html"), "text/html; charset=windows-1252"},
        {QStringLiteral("js"), "application/javascript; charset=windows-1252"},
        {QStringLiteral("txt"), "text/plain; charset=windows-1252"},
        {QStringLiteral("xls"), "application/vnd.ms-excel"},
        {QStringLiteral("gif"), "image/gif"},
        // The picture types the picture dialog offers for logos and articles.
        {QStringLiteral("jpg"), "image/jpeg"},
        {QStringLiteral("jpeg"), "image/jpeg"},
        {QStringLiteral("bmp"), "image/bmp"},
        {QStringLiteral("ico"), "image/x-icon"},
        {QStringLiteral("png"), "image/png"},
    };
    const auto it = types.find(ext);
    return it == types.end() ? QByteArray() : it->second;
}

struct PreviewServer::Impl {
    std::unique_ptr<QHttpServer> http;
    QString root; // canonical, without a closing "/"
    quint16 port = 0;

    bool hostIsOurs(const QByteArray &host) const
    {
        QByteArray name = host.trimmed().toLower();
        const qsizetype colon = name.lastIndexOf(':');
        if (colon >= 0) {
            if (name.mid(colon + 1) != QByteArray::number(port))
                return false;
            name.truncate(colon);
        }
        return name == "127.0.0.1" || name == "localhost";
    }

    void answer(const QHttpServerRequest &request, QHttpServerResponder &&responder) const
    {
        const QHttpServerResponder::HeaderList common = {
            {"Content-Type", "text/plain; charset=windows-1252"},
            {"Cache-Control", "no-store"},
            {"X-Content-Type-Options", "nosniff"},
        };
        if (request.method() != QHttpServerRequest::Method::Get) {
            responder.write(QByteArrayLiteral("Method not allowed\r\n"),
                            {{"Content-Type", "text/plain; charset=windows-1252"}, {"Allow", "GET"}},
                            Status::MethodNotAllowed);
            return;
        }
        // Only requests meant for this loopback server: a page elsewhere that
        // rebinds its own name to 127.0.0.1 still sends its own Host.
        if (!hostIsOurs(request.value(QByteArrayLiteral("Host")))) {
            responder.write(QByteArrayLiteral("Forbidden\r\n"), common, Status::Forbidden);
            return;
        }
        QStringList segments = safeSegments(request.url());
        if (request.url().path() == QLatin1String("/"))
            segments = {QStringLiteral("index.htm")};
        const QByteArray type = segments.isEmpty() ? QByteArray() : contentType(segments.last());
        if (type.isEmpty()) {
            responder.write(QByteArrayLiteral("Not found\r\n"), common, Status::NotFound);
            return;
        }
        // A symbolic link may stand in the folder, but what it points to must
        // lie inside the folder too.
        const QFileInfo info(root + u'/' + segments.join(u'/'));
        const QString real = info.canonicalFilePath();
        if (real.isEmpty() || !real.startsWith(root + u'/') || !QFileInfo(real).isFile()) {
            responder.write(QByteArrayLiteral("Not found\r\n"), common, Status::NotFound);
            return;
        }
        QFile file(real);
        if (!file.open(QIODevice::ReadOnly)) {
            responder.write(QByteArrayLiteral("Not found\r\n"), common, Status::NotFound);
            return;
        }
        const QByteArray body = file.readAll();
        responder.write(body,
                        {{"Content-Type", type},
                         {"Cache-Control", "no-store"},
                         {"X-Content-Type-Options", "nosniff"}},
                        Status::Ok);
    }
};

PreviewServer::PreviewServer() : d(std::make_unique<Impl>()) {}
PreviewServer::~PreviewServer() = default;

bool PreviewServer::start(const QString &folder)
{
    if (d->http)
        return true;
    const QString root = QFileInfo(folder).canonicalFilePath();
    if (root.isEmpty() || !QFileInfo(root).isDir())
        return false;
    auto http = std::make_unique<QHttpServer>();
    Impl *impl = d.get();
    http->setMissingHandler([impl](const QHttpServerRequest &request, QHttpServerResponder &&responder) {
        impl->answer(request, std::move(responder));
    });
    const quint16 port = http->listen(QHostAddress(QHostAddress::LocalHost), 0);
    if (port == 0)
        return false;
    d->root = root;
    d->port = port;
    d->http = std::move(http);
    return true;
}

bool PreviewServer::isRunning() const { return d->http != nullptr; }
quint16 PreviewServer::port() const { return d->port; }
QString PreviewServer::folder() const { return d->root; }

QUrl PreviewServer::url(const QString &file) const
{
    if (!d->http)
        return {};
    QUrl u;
    u.setScheme(QStringLiteral("http"));
    u.setHost(QStringLiteral("127.0.0.1"));
    u.setPort(d->port);
    u.setPath(u'/' + file);
    return u;
}

namespace {
std::map<QString, std::unique_ptr<PreviewServer>> &registry()
{
    static std::map<QString, std::unique_ptr<PreviewServer>> servers;
    return servers;
}
} // namespace

QUrl PreviewServers::urlFor(const QString &folder, const QString &file)
{
    const QString key = QFileInfo(folder).canonicalFilePath();
    if (key.isEmpty())
        return {};
    auto &servers = registry();
    auto it = servers.find(key);
    if (it == servers.end()) {
        auto server = std::make_unique<PreviewServer>();
        if (!server->start(key))
            return {};
        it = servers.emplace(key, std::move(server)).first;
    }
    return it->second->url(file);
}

void PreviewServers::stopAll() { registry().clear(); }

} // namespace venalto
