#include "platform/http/PreviewServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <map>

namespace venalto {

namespace {

// The request path, split into decoded segments. Empty when any segment could
// reach outside the folder or name something odd: "", ".", "..", separators,
// control characters, also when they arrive percent-encoded.
QStringList safeSegments(const QUrl &url)
{
    // Split while still encoded, each part decoded once afterwards: "a%2Fb" stays one part, turns
    // into "a/b" and is refused by the check for "/", instead of passing as two segments.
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

struct Request {
    QByteArray method, target, host;
    bool hasHost = false;
    bool keepAlive = true;
    bool chunked = false; // a body whose end only its chunks tell
    qint64 bodyLength = 0;
};

enum class Parsed { Incomplete, Complete, Bad, TooLarge, BadVersion };

// token must be given in lower case: "Upgrade, Keep-Alive" contains "keep-alive".
bool hasToken(const QByteArray &list, const QByteArray &token)
{
    const QList<QByteArray> parts = list.split(',');
    for (const QByteArray &part : parts)
        if (part.trimmed().toLower() == token)
            return true;
    return false;
}

// Reads the request head at the start of in: request line and headers up to
// the empty line. *used is the length of the head.
Parsed parseHead(const QByteArray &in, qsizetype limit, Request *r, qsizetype *used)
{
    qsizetype pos = 0;
    // Stray line ends between two requests are allowed.
    while (pos < in.size() && (in[pos] == '\r' || in[pos] == '\n'))
        ++pos;
    QList<QByteArray> lines;
    for (;;) {
        // pump never lets the buffer grow beyond limit, so a full buffer without an empty line
        // means that the head can never be completed: TooLarge, not Incomplete.
        const qsizetype nl = in.indexOf('\n', pos);
        if (nl < 0 || nl >= limit)
            return in.size() >= limit ? Parsed::TooLarge : Parsed::Incomplete;
        QByteArray line = in.mid(pos, nl - pos);
        if (line.endsWith('\r'))
            line.chop(1);
        pos = nl + 1;
        if (line.isEmpty())
            break;
        lines << line;
    }
    *used = pos;
    if (lines.isEmpty())
        return Parsed::Bad;
    const QList<QByteArray> first = lines.first().split(' ');
    if (first.size() != 3 || first[0].isEmpty() || first[1].isEmpty())
        return Parsed::Bad;
    r->method = first[0];
    r->target = first[1];
    const QByteArray &version = first[2];
    if (!version.startsWith("HTTP/"))
        return Parsed::Bad;
    if (version != "HTTP/1.1" && version != "HTTP/1.0")
        return Parsed::BadVersion;
    const bool http10 = version == "HTTP/1.0";
    bool closeAsked = false, keepAliveAsked = false, lengthSeen = false;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray &line = lines[i];
        const qsizetype colon = line.indexOf(':');
        // No name, or a folded line: nothing a browser sends.
        if (colon <= 0 || line[0] == ' ' || line[0] == '\t')
            return Parsed::Bad;
        const QByteArray name = line.left(colon).toLower();
        if (name.contains(' ') || name.contains('\t'))
            return Parsed::Bad;
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name == "host") {
            if (r->hasHost)
                return Parsed::Bad;
            r->hasHost = true;
            r->host = value;
        } else if (name == "connection") {
            closeAsked = closeAsked || hasToken(value, "close");
            keepAliveAsked = keepAliveAsked || hasToken(value, "keep-alive");
        } else if (name == "content-length") {
            bool ok = !value.isEmpty();
            for (const char c : value)
                ok = ok && c >= '0' && c <= '9';
            // At most 15 digits, which keeps the sum of used and bodyLength in process far from
            // overflowing. A repeated header passes only with the same number: 5 and 5 is
            // accepted, 5 and 6 is Bad.
            const qint64 n = ok && value.size() <= 15 ? value.toLongLong() : -1;
            if (n < 0 || (lengthSeen && n != r->bodyLength))
                return Parsed::Bad;
            lengthSeen = true;
            r->bodyLength = n;
        } else if (name == "transfer-encoding") {
            r->chunked = true;
        }
    }
    // HTTP/1.1 stays open unless "close" is asked for, HTTP/1.0 closes unless "keep-alive" is;
    // with both tokens "close" wins.
    r->keepAlive = http10 ? keepAliveAsked && !closeAsked : !closeAsked;
    return Parsed::Complete;
}

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 431: return "Request Header Fields Too Large";
    case 505: return "HTTP Version Not Supported";
    default: return {};
    }
}

struct Response {
    int status = 200;
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;
};

Response plainText(int status, const QByteArray &text)
{
    return {status,
            {{"Content-Type", "text/plain; charset=windows-1252"},
             {"Cache-Control", "no-store"},
             {"X-Content-Type-Options", "nosniff"}},
            text};
}

// The code page the site's own ".htaccess" gives a kind of file, as a host
// reading it sends it ("AddCharset UTF-8 .htm .html .js"); empty without.
QByteArray htaccessCharset(const QString &root, const QString &suffix)
{
    QFile f(root + QStringLiteral("/.htaccess"));
    constexpr qint64 kLongest = qint64{64} * 1024; // ours has two lines
    if (!f.open(QIODevice::ReadOnly) || f.size() > kLongest)
        return {};
    static const QRegularExpression charset(QStringLiteral("^[A-Za-z0-9_-]+$"));
    QByteArray found;
    for (const QByteArray &line : f.readAll().split('\n')) {
        const QList<QByteArray> words = line.simplified().split(' ');
        if (words.size() < 3 || words[0].toLower() != "addcharset"
            || !charset.match(QString::fromLatin1(words[1])).hasMatch())
            continue;
        for (const QByteArray &ext : words.mid(2))
            if (ext.toLower() == "." + suffix.toLatin1())
                found = words[1];
    }
    return found;
}

// Our own sockets, so that a client waiting for a place cannot fill memory
// with what it sends meanwhile.
class Listener : public QTcpServer {
public:
    // With one pending place, further clients stay in the system's queue until takeConnections has
    // fetched the accepted one.
    explicit Listener(qint64 readLimit) : m_readLimit(readLimit) { setMaxPendingConnections(1); }

protected:
    void incomingConnection(qintptr descriptor) override
    {
        auto *socket = new QTcpSocket(this);
        socket->setReadBufferSize(m_readLimit);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        addPendingConnection(socket);
    }

private:
    qint64 m_readLimit;
};

} // namespace

QByteArray PreviewServer::contentType(const QString &fileName)
{
    const QString ext = QFileInfo(fileName).suffix().toLower();
    static const std::map<QString, QByteArray> types = {
        {QStringLiteral("htm"), "text/html; charset=windows-1252"},
        {QStringLiteral("html"), "text/html; charset=windows-1252"},
        {QStringLiteral("js"), "application/javascript; charset=windows-1252"},
        {QStringLiteral("txt"), "text/plain; charset=windows-1252"},
        {QStringLiteral("css"), "text/css; charset=windows-1252"},
        {QStringLiteral("xls"), "application/vnd.ms-excel"},
        {QStringLiteral("gif"), "image/gif"},
        // The picture types the picture dialog offers for logos and articles.
        {QStringLiteral("jpg"), "image/jpeg"},
        {QStringLiteral("jpeg"), "image/jpeg"},
        {QStringLiteral("bmp"), "image/bmp"},
        {QStringLiteral("ico"), "image/x-icon"},
        {QStringLiteral("png"), "image/png"},
        // The shop after today's rules: its pictures in sizes, sitemap and product feed.
        {QStringLiteral("webp"), "image/webp"},
        {QStringLiteral("xml"), "application/xml; charset=utf-8"},
    };
    const auto it = types.find(ext);
    return it == types.end() ? QByteArray() : it->second;
}

namespace {

struct ServerCore;

// One client connection: reads requests one after the other, answers each in
// order, and ends itself when the client or a limit says so.
class Connection : public QObject {
public:
    Connection(QTcpSocket *socket, ServerCore *server);
    void pump();

private:
    void process();
    void send(const Request *request, const Response &response, bool close);
    void finish();

    QTcpSocket *m_socket;
    ServerCore *m_server;
    QTimer m_idle;
    QByteArray m_in;
    bool m_closing = false;
    bool m_finished = false;
};

struct ServerCore : QObject {
    std::unique_ptr<Listener> tcp;
    QString root; // canonical, without a closing "/"
    quint16 port = 0;
    PreviewLimits limits;
    int open = 0;

    // Pipelined requests wait while this much of the answers is unsent.
    static constexpr qint64 kUnsentLimit = qint64{256} * 1024;

    bool hostIsOurs(const QByteArray &host) const
    {
        // With port 50000, "localhost:50000" and plain "localhost" pass, "localhost:80" does not.
        // Lower case, because host names ignore case.
        QByteArray name = host.trimmed().toLower();
        const qsizetype colon = name.lastIndexOf(':');
        if (colon >= 0) {
            if (name.mid(colon + 1) != QByteArray::number(port))
                return false;
            name.truncate(colon);
        }
        return name == "127.0.0.1" || name == "localhost";
    }

    Response answer(const Request &request) const
    {
        if (request.method != "GET") {
            return {405,
                    {{"Content-Type", "text/plain; charset=windows-1252"}, {"Allow", "GET"}},
                    QByteArrayLiteral("Method not allowed\r\n")};
        }
        // Only requests meant for this loopback server: a page elsewhere that
        // rebinds its own name to 127.0.0.1 still sends its own Host.
        if (!request.hasHost || !hostIsOurs(request.host))
            return plainText(403, QByteArrayLiteral("Forbidden\r\n"));
        const QUrl url = QUrl::fromEncoded(request.target);
        QStringList segments = safeSegments(url);
        if (url.path() == QLatin1String("/"))
            segments = {QStringLiteral("index.htm")};
        const QByteArray type = segments.isEmpty() ? QByteArray() : PreviewServer::contentType(segments.last());
        if (type.isEmpty())
            return plainText(404, QByteArrayLiteral("Not found\r\n"));
        // A symbolic link may stand in the folder, but what it points to must
        // lie inside the folder too.
        const QFileInfo info(root + u'/' + segments.join(u'/'));
        const QString real = info.canonicalFilePath();
        if (real.isEmpty() || !real.startsWith(root + u'/') || !QFileInfo(real).isFile())
            return plainText(404, QByteArrayLiteral("Not found\r\n"));
        QFile file(real);
        if (!file.open(QIODevice::ReadOnly))
            return plainText(404, QByteArrayLiteral("Not found\r\n"));
        QByteArray sent = type;
        // Pictures carry no charset: only text types have the .htaccess read.
        if (const qsizetype at = sent.indexOf("; charset="); at >= 0)
            if (const QByteArray own = htaccessCharset(root, QFileInfo(segments.last()).suffix().toLower());
                !own.isEmpty())
                sent = sent.left(at) + "; charset=" + own;
        return {200,
                {{"Content-Type", sent}, {"Cache-Control", "no-store"}, {"X-Content-Type-Options", "nosniff"}},
                file.readAll()};
    }

    // Takes waiting clients while there is room; beyond the limit the system
    // keeps them in the listen queue.
    void takeConnections()
    {
        // Runs when a client arrives and again when one leaves. With a limit of 2 the third client
        // waits, accepting is paused, and the call from connectionEnded takes it in and decides
        // anew about accepting.
        while (open < limits.maxConnections && tcp->hasPendingConnections()) {
            QTcpSocket *socket = tcp->nextPendingConnection();
            ++open;
            auto *c = new Connection(socket, this);
            // It may have sent its request while it waited.
            QTimer::singleShot(0, c, [c] { c->pump(); });
        }
        if (open >= limits.maxConnections)
            tcp->pauseAccepting();
        else
            tcp->resumeAccepting();
    }

    void connectionEnded()
    {
        --open;
        if (tcp)
            takeConnections();
    }
};

Connection::Connection(QTcpSocket *socket, ServerCore *server) : QObject(server), m_socket(socket), m_server(server)
{
    socket->setParent(this);
    socket->setReadBufferSize(server->limits.maxRequestBytes);
    m_idle.setSingleShot(true);
    m_idle.setInterval(server->limits.idleMs);
    // The idle time starts again with each arrival and each piece sent, so a long download is not
    // cut off while bytes still flow.
    connect(&m_idle, &QTimer::timeout, this, [this] { finish(); });
    connect(socket, &QTcpSocket::readyRead, this, [this] {
        m_idle.start();
        pump();
    });
    // Progress in sending also leads to pump, because process may have left requests in m_in while
    // too much was unsent.
    connect(socket, &QTcpSocket::bytesWritten, this, [this] {
        m_idle.start();
        pump();
    });
    connect(socket, &QTcpSocket::disconnected, this, [this] { finish(); });
    m_idle.start();
}

void Connection::pump()
{
    if (m_finished)
        return;
    // The client may have gone before the signals were connected; then no disconnected signal
    // comes, and without finish here its place would stay taken. While the socket is still
    // closing, nothing more is read.
    if (m_socket->state() != QAbstractSocket::ConnectedState) {
        if (m_socket->state() == QAbstractSocket::UnconnectedState)
            finish();
        return;
    }
    // m_in and the socket's buffer are both limited, so once process has used something up, the
    // room goes to bytes still waiting in the socket, for which readyRead may not come again.
    // Without progress the loop ends and the next signal continues.
    for (;;) {
        const qint64 room = m_server->limits.maxRequestBytes - m_in.size();
        if (room > 0 && m_socket->bytesAvailable() > 0)
            m_in += m_socket->read(room);
        const qsizetype before = m_in.size();
        process();
        if (m_closing || m_in.size() == before || m_socket->bytesAvailable() == 0)
            break;
    }
}

void Connection::process()
{
    const qsizetype limit = m_server->limits.maxRequestBytes;
    // Checked between requests, so one large file may exceed the 256 KiB by itself; the next
    // request waits until bytesWritten finds the queue below the mark.
    while (!m_closing && m_socket->bytesToWrite() < ServerCore::kUnsentLimit) {
        Request request;
        qsizetype used = 0;
        switch (parseHead(m_in, limit, &request, &used)) {
        case Parsed::Incomplete: return;
        case Parsed::Bad: return send(nullptr, plainText(400, QByteArrayLiteral("Bad request\r\n")), true);
        case Parsed::TooLarge: return send(nullptr, plainText(431, QByteArrayLiteral("Request too large\r\n")), true);
        case Parsed::BadVersion: return send(nullptr, plainText(505, QByteArrayLiteral("HTTP/1.1 only\r\n")), true);
        case Parsed::Complete: break;
        }
        // A body we can take whole is passed over; after any other the next
        // request could not be found reliably, so the connection ends.
        bool close = !request.keepAlive;
        // m_in cannot grow beyond limit, so waiting for a larger request would never end. With a
        // limit of 8192 and a head of 300 bytes, a body of 7892 still fits, while 7893 closes the
        // connection after the answer.
        if (request.chunked || used + request.bodyLength > limit) {
            close = true;
        } else {
            if (m_in.size() < used + request.bodyLength)
                return;
            used += qsizetype(request.bodyLength);
        }
        m_in.remove(0, used);
        send(&request, m_server->answer(request), close);
    }
}

void Connection::send(const Request *request, const Response &response, bool close)
{
    QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonPhrase(response.status) + "\r\n";
    out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    for (const auto &[name, value] : response.headers)
        out += name + ": " + value + "\r\n";
    if (close)
        out += "Connection: close\r\n";
    out += "\r\n";
    // The answer to HEAD announces the body without it.
    if (!request || request->method != "HEAD")
        out += response.body;
    m_socket->write(out);
    if (close) {
        // Set before disconnectFromHost, which with an empty queue can emit disconnected at once
        // and run finish inside this call; process and pump then see the flag and stop.
        m_closing = true;
        m_in.clear();
        // Sends what is still queued, then closes.
        m_socket->disconnectFromHost();
    }
}

void Connection::finish()
{
    if (m_finished)
        return;
    // Set before abort, which may emit disconnected and lead back here; connectionEnded would
    // otherwise count this client twice.
    m_finished = true;
    m_idle.stop();
    m_socket->abort();
    // Not a plain delete: finish can be reached from inside pump or a signal of the socket, whose
    // code still uses this object afterwards.
    deleteLater();
    m_server->connectionEnded();
}

} // namespace

struct PreviewServer::Impl : ServerCore {};

PreviewServer::PreviewServer() : d(std::make_unique<Impl>())
{}
PreviewServer::~PreviewServer() = default;

bool PreviewServer::start(const QString &folder, const PreviewLimits &limits)
{
    // A second start changes nothing: the running server keeps its folder and limits, even when
    // others are passed.
    if (d->tcp)
        return true;
    const QString root = QFileInfo(folder).canonicalFilePath();
    if (root.isEmpty() || !QFileInfo(root).isDir())
        return false;
    auto tcp = std::make_unique<Listener>(limits.maxRequestBytes);
    if (!tcp->listen(QHostAddress(QHostAddress::LocalHost), 0))
        return false;
    // Nothing is stored in d until listening has succeeded, so after a failed start isRunning
    // stays false and start can be tried again.
    d->root = root;
    d->port = tcp->serverPort();
    d->limits = limits;
    ServerCore *core = d.get();
    QObject::connect(tcp.get(), &QTcpServer::newConnection, core, [core] { core->takeConnections(); });
    d->tcp = std::move(tcp);
    return true;
}

bool PreviewServer::isRunning() const
{
    return d->tcp != nullptr;
}
quint16 PreviewServer::port() const
{
    return d->port;
}
QString PreviewServer::folder() const
{
    return d->root;
}
int PreviewServer::connectionCount() const
{
    return d->open;
}

QUrl PreviewServer::url(const QString &file) const
{
    if (!d->tcp)
        return {};
    QUrl u;
    u.setScheme(QStringLiteral("http"));
    u.setHost(QStringLiteral("127.0.0.1"));
    u.setPort(d->port);
    // setPath takes the decoded form and encodes what needs it: "50%.htm" becomes "50%25.htm",
    // which safeSegments decodes again. file is relative to the folder, without a leading "/".
    u.setPath(u'/' + file);
    return u;
}

struct PreviewServers::Servers {
    std::map<QString, std::unique_ptr<PreviewServer>> byFolder;
};

PreviewServers::PreviewServers() : m_servers(std::make_unique<Servers>())
{}

PreviewServers::~PreviewServers() = default;

int PreviewServers::count() const
{
    return int(m_servers->byFolder.size());
}

QUrl PreviewServers::urlFor(const QString &folder, const QString &file)
{
    const QString key = QFileInfo(folder).canonicalFilePath();
    if (key.isEmpty())
        return {};
    auto &servers = m_servers->byFolder;
    auto it = servers.find(key);
    if (it == servers.end()) {
        auto server = std::make_unique<PreviewServer>();
        if (!server->start(key))
            return {};
        it = servers.emplace(key, std::move(server)).first;
    }
    return it->second->url(file);
}

} // namespace venalto
