#include "platform/ftp/TlsSession.h"

#include <QTimeZone>
#include <deque>

#include <arpa/inet.h>
#include <cerrno>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>

namespace venalto::ftp {

namespace {

// Empties this thread's OpenSSL error queue, oldest entry first, so a second call in a row returns
// an empty string.
QString openSslError()
{
    QString text;
    while (const unsigned long e = ERR_get_error()) {
        char buf[256];
        ERR_error_string_n(e, buf, sizeof buf);
        if (!text.isEmpty())
            text += u"; "_qs;
        text += QString::fromLatin1(buf);
    }
    return text;
}

QString nameText(const X509_NAME *name)
{
    BIO *bio = BIO_new(BIO_s_mem());
    // Without ESC_MSB umlauts stay readable as UTF-8; the plain RFC 2253 flags would write them as
    // backslash escapes.
    X509_NAME_print_ex(bio, name, 0, XN_FLAG_RFC2253 & ~ASN1_STRFLGS_ESC_MSB);
    char *data = nullptr;
    const long n = BIO_get_mem_data(bio, &data);
    // data points into the BIO's own memory, so the text has to be copied before BIO_free.
    QString text = QString::fromUtf8(data, n);
    BIO_free(bio);
    return text;
}

// Gives an invalid QDateTime when the time is missing or unreadable. tm counts years from 1900 and
// months from 0: tm_year 99 with tm_mon 11 is December 1999.
QDateTime timeOf(const ASN1_TIME *t)
{
    tm parts{};
    if (!t || ASN1_TIME_to_tm(t, &parts) != 1)
        return {};
    return QDateTime(QDate(parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday),
                     QTime(parts.tm_hour, parts.tm_min, parts.tm_sec), QTimeZone::utc());
}

QByteArray leafDigest(X509 *cert)
{
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    if (!cert || X509_digest(cert, EVP_sha256(), md, &n) != 1)
        return {};
    return QByteArray(reinterpret_cast<const char *>(md), int(n));
}

QString verifyProblem(long result, const QString &host)
{
    switch (result) {
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
        return u"Das Zertifikat des Servers ist selbst ausgestellt; keine bekannte "
               u"Zertifizierungsstelle bestätigt es."_qs;
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
        return u"Das Zertifikat des Servers stammt von keiner bekannten Zertifizierungsstelle."_qs;
    case X509_V_ERR_CERT_HAS_EXPIRED: return u"Das Zertifikat des Servers ist abgelaufen."_qs;
    case X509_V_ERR_CERT_NOT_YET_VALID: return u"Das Zertifikat des Servers ist noch nicht gültig."_qs;
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH: return u"Das Zertifikat des Servers gilt nicht für \"%1\"."_qs.arg(host);
    default:
        return u"Das Zertifikat des Servers konnte nicht geprüft werden (%1)."_qs.arg(
            QString::fromLatin1(X509_verify_cert_error_string(result)));
    }
}

// Whether the certificate is made out for host (a name, or an address in
// its alternative names), as the handshake's own check would find.
bool namesHost(X509 *cert, const QString &host)
{
    const QByteArray name = host.toUtf8();
    unsigned char raw[16];
    if (inet_pton(AF_INET, name.constData(), raw) == 1 || inet_pton(AF_INET6, name.constData(), raw) == 1)
        return X509_check_ip_asc(cert, name.constData(), 0) == 1;
    return X509_check_host(cert, name.constData(), size_t(name.size()), 0, nullptr) == 1;
}

// OpenSSL's own socket BIO writes with write(), which raises SIGPIPE when the
// server has closed: the same socket BIO, writing with MSG_NOSIGNAL instead.
int sendNoSignal(BIO *bio, const char *data, int size)
{
    int fd = -1;
    BIO_get_fd(bio, &fd);
    // The flags of the previous call must go first: OpenSSL reads them to tell "try again" from a
    // real failure, and a leftover flag would make a dead socket look merely busy.
    BIO_clear_retry_flags(bio);
    const ssize_t n = ::send(fd, data, size_t(size), MSG_NOSIGNAL);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        BIO_set_retry_write(bio);
    return int(n);
}

// Built once, on first use, and kept, since the BIOs made from it refer to it. Only writing
// differs from the plain socket BIO; ctrl is borrowed, so BIO_set_fd and BIO_NOCLOSE work as
// usual.
const BIO_METHOD *quietSocketMethod()
{
    static BIO_METHOD *method = [] {
        const BIO_METHOD *plain = BIO_s_socket();
        BIO_METHOD *m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK | BIO_TYPE_DESCRIPTOR,
                                     "venalto socket");
        BIO_meth_set_write(m, &sendNoSignal);
        BIO_meth_set_read(m, BIO_meth_get_read(plain));
        BIO_meth_set_puts(m, BIO_meth_get_puts(plain));
        BIO_meth_set_ctrl(m, BIO_meth_get_ctrl(plain));
        BIO_meth_set_create(m, BIO_meth_get_create(plain));
        BIO_meth_set_destroy(m, BIO_meth_get_destroy(plain));
        return m;
    }();
    return method;
}

// Non-blocking OpenSSL calls go round this until they are done, fail, or
// the deadline passes.
enum class Step { Done, Again, Failed, Closed, TimedOut, Cancelled };

Step settle(SSL *ssl, int rc, int fd, const QDeadlineTimer &deadline, const CancelToken *cancel)
{
    switch (SSL_get_error(ssl, rc)) {
    case SSL_ERROR_NONE: return Step::Done;
    case SSL_ERROR_WANT_READ:
    case SSL_ERROR_WANT_WRITE: {
        const short ev = SSL_get_error(ssl, rc) == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT;
        const int r = waitFor(fd, ev, remainingMs(deadline), cancel);
        if (r == kWaitCancelled)
            return Step::Cancelled;
        if (r == 0)
            return Step::TimedOut;
        return r < 0 ? Step::Failed : Step::Again;
    }
    case SSL_ERROR_ZERO_RETURN: return Step::Closed;
    case SSL_ERROR_SYSCALL:
        // The peer closed without close_notify, or the socket failed.
        return ERR_peek_error() == 0 ? Step::Closed : Step::Failed;
    default: return Step::Failed;
    }
}

// Why a handshake failed, in the trader's words; OpenSSL's own text follows
// it for the provider's support.
QString handshakeReason(unsigned long error, Step step)
{
    if (step == Step::Closed && error == 0)
        return u"der Server hat die Verbindung während des Aufbaus geschlossen"_qs;
    if (ERR_GET_LIB(error) != ERR_LIB_SSL)
        return u"die Verbindung brach während des Aufbaus ab"_qs;
    switch (ERR_GET_REASON(error)) {
    case SSL_R_WRONG_VERSION_NUMBER:
    case SSL_R_UNSUPPORTED_PROTOCOL:
    case SSL_R_TLSV1_ALERT_PROTOCOL_VERSION:
        return u"der Server bietet keine TLS-Version an, die Venalto annimmt (TLS 1.2 oder neuer)"_qs;
    case SSL_R_SSLV3_ALERT_HANDSHAKE_FAILURE:
    case SSL_R_NO_SHARED_CIPHER:
    case SSL_R_NO_CIPHERS_AVAILABLE:
        return u"der Server und Venalto haben kein gemeinsames Verschlüsselungsverfahren"_qs;
    case SSL_R_PACKET_LENGTH_TOO_LONG: return u"der Server antwortet nicht verschlüsselt"_qs;
    default: return u"der Server hat den Aufbau abgebrochen"_qs;
    }
}

// The client side of a handshake; failed: the message, %1 taking the reason.
void handshake(SSL *ssl, int fd, int timeoutMs, const CancelToken *cancel, const QString &timedOut,
               const QString &failed)
{
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        ERR_clear_error();
        const int rc = SSL_connect(ssl);
        if (rc == 1)
            return;
        const Step step = settle(ssl, rc, fd, deadline, cancel);
        if (step == Step::Again)
            continue;
        if (step == Step::Cancelled)
            throw Cancelled();
        if (step == Step::TimedOut)
            throw Error(timedOut);
        const unsigned long first = ERR_peek_error();
        const QString detail = openSslError();
        QString why = handshakeReason(first, step);
        if (!detail.isEmpty())
            why += u" (%1)"_qs.arg(detail);
        throw Error(failed.arg(why));
    }
}

class TlsSocket final : public Socket {
public:
    TlsSocket(std::unique_ptr<Socket> plain, SSL *ssl, bool awaitPeerClose)
        : m_plain(std::move(plain)), m_ssl(ssl), m_awaitPeerClose(awaitPeerClose)
    {}
    ~TlsSocket() override
    {
        // close still needs the SSL object, so it runs before SSL_free. The BIO is set to
        // BIO_NOCLOSE, which leaves the descriptor to m_plain.
        close();
        SSL_free(m_ssl);
    }

    IoStatus sendAll(const char *data, qint64 size, int stallMs) override
    {
        if (!m_open)
            return IoStatus::Closed;
        while (size > 0) {
            QDeadlineTimer stall(stallMs);
            size_t written = 0;
            ERR_clear_error();
            const int rc = SSL_write_ex(m_ssl, data, size_t(size), &written);
            if (rc == 1) {
                data += written;
                size -= qint64(written);
                continue;
            }
            switch (settle(m_ssl, rc, fd(), stall, cancel())) {
            case Step::Done:
            case Step::Again: continue;
            case Step::TimedOut: return IoStatus::TimedOut;
            case Step::Cancelled: m_broken = true; return IoStatus::Cancelled;
            case Step::Closed: m_broken = true; return IoStatus::Closed;
            case Step::Failed: m_broken = true; return IoStatus::Failed;
            }
        }
        return IoStatus::Ok;
    }

    IoStatus receive(char *buffer, qint64 max, qint64 *got, QDeadlineTimer deadline) override
    {
        *got = 0;
        if (!m_open)
            return IoStatus::Closed;
        for (;;) {
            size_t n = 0;
            ERR_clear_error();
            const int rc = SSL_read_ex(m_ssl, buffer, size_t(max), &n);
            if (rc == 1) {
                *got = qint64(n);
                return IoStatus::Ok;
            }
            switch (settle(m_ssl, rc, fd(), deadline, cancel())) {
            case Step::Done:
            case Step::Again: continue;
            case Step::TimedOut: return IoStatus::TimedOut;
            case Step::Cancelled: m_broken = true; return IoStatus::Cancelled;
            case Step::Closed: return IoStatus::Closed;
            case Step::Failed: m_broken = true; return IoStatus::Failed;
            }
        }
    }

    void close() override
    {
        if (!m_open)
            return;
        m_open = false;
        if (!m_broken && SSL_is_init_finished(m_ssl)) {
            // close_notify tells the server the file is complete.
            QDeadlineTimer deadline(kCloseMs);
            ERR_clear_error();
            int rc = SSL_shutdown(m_ssl);
            while (rc < 0 && settle(m_ssl, rc, fd(), deadline, cancel()) == Step::Again) {
                ERR_clear_error();
                rc = SSL_shutdown(m_ssl);
            }
            // Under TLS 1.3 the server's tickets for the next data connection
            // come after the handshake; reading up to its own close takes
            // them in. The server closes once it has seen ours.
            if (rc >= 0 && m_awaitPeerClose && SSL_version(m_ssl) >= TLS1_3_VERSION) {
                ::shutdown(fd(), SHUT_WR);
                char sink[4096];
                for (;;) {
                    size_t n = 0;
                    ERR_clear_error();
                    const int r = SSL_read_ex(m_ssl, sink, sizeof sink, &n);
                    if (r == 1)
                        continue;
                    if (settle(m_ssl, r, fd(), deadline, cancel()) != Step::Again)
                        break;
                }
            }
        }
        m_plain->close();
    }

    SocketAddress peer() const override { return m_plain->peer(); }
    int descriptor() const override { return m_plain->descriptor(); }
    const CancelToken *cancelToken() const override { return m_plain->cancelToken(); }

private:
    static constexpr int kCloseMs = 5000;
    int fd() const { return m_plain->descriptor(); }
    const CancelToken *cancel() const { return m_plain->cancelToken(); }

    std::unique_ptr<Socket> m_plain;
    SSL *m_ssl;
    bool m_awaitPeerClose;
    bool m_open = true;
    bool m_broken = false;
};

} // namespace

// Owns the context and a reference to each session it holds. newest has a reference of its own, so
// one session may sit in fresh and newest at once.
struct TlsSession::State {
    SSL_CTX *ctx = nullptr;
    QString host;
    QByteArray controlDigest;
    // Sessions the server handed out, newest last; TLS 1.3 tickets are meant
    // for one use each, so a data connection takes one not used before and
    // falls back to the newest only when none is left.
    std::deque<SSL_SESSION *> fresh;
    SSL_SESSION *newest = nullptr;

    ~State()
    {
        for (SSL_SESSION *s : fresh)
            SSL_SESSION_free(s);
        if (newest)
            SSL_SESSION_free(newest);
        SSL_CTX_free(ctx);
    }

    void keep(SSL_SESSION *s)
    {
        fresh.push_back(s); // the reference OpenSSL handed over
        while (fresh.size() > 16) {
            SSL_SESSION_free(fresh.front());
            fresh.pop_front();
        }
        SSL_SESSION_up_ref(s);
        if (newest)
            SSL_SESSION_free(newest);
        newest = s;
    }

    // A reference the caller frees.
    SSL_SESSION *take()
    {
        // Gives away the list's own reference, latest ticket first. newest stays set, so under TLS
        // 1.2, where one session may serve many connections, later calls still find it. The result
        // is nullptr when no session has arrived.
        if (!fresh.empty()) {
            SSL_SESSION *s = fresh.back();
            fresh.pop_back();
            return s;
        }
        if (newest)
            SSL_SESSION_up_ref(newest);
        return newest;
    }

    static int onNewSession(SSL *ssl, SSL_SESSION *session)
    {
        auto *state = static_cast<State *>(SSL_CTX_get_app_data(SSL_get_SSL_CTX(ssl)));
        // Returning 0 leaves the reference with OpenSSL, 1 means that State has taken it over, so
        // the value has to match whether keep was called.
        if (!state || !SSL_SESSION_is_resumable(session))
            return 0;
        state->keep(session);
        return 1;
    }

    SSL *newConnection(int fd)
    {
        SSL *ssl = SSL_new(ctx);
        if (!ssl)
            return nullptr;
        BIO *bio = BIO_new(quietSocketMethod());
        if (!bio) {
            SSL_free(ssl);
            return nullptr;
        }
        BIO_set_fd(bio, fd, BIO_NOCLOSE);
        SSL_set_bio(ssl, bio, bio);
        // The certificate check still runs and its result is kept; the handshake just does not
        // stop at a bad certificate, which lets checkTrust show it and ask.
        SSL_set_verify(ssl, SSL_VERIFY_NONE, nullptr); // judged after the handshake
        const QByteArray name = host.toUtf8();
        unsigned char raw[16];
        const bool numeric = inet_pton(AF_INET, name.constData(), raw) == 1
                             || inet_pton(AF_INET6, name.constData(), raw) == 1;
        // A literal IPv4 or IPv6 address is compared with the certificate's IP entries and sends
        // no SNI, which is defined for names only.
        if (numeric) {
            X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), name.constData());
        } else {
            SSL_set_tlsext_host_name(ssl, name.constData());
            SSL_set1_host(ssl, name.constData());
        }
        return ssl;
    }
};

TlsSession::TlsSession(TlsCeiling ceiling) : m_state(std::make_unique<State>())
{
    SSL_CTX *ctx = SSL_CTX_new(TLS_client_method());
    if (!ctx)
        throw Error(u"TLS kann nicht eingerichtet werden: %1"_qs.arg(openSslError()));
    m_state->ctx = ctx;
    SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
    if (ceiling == TlsCeiling::Tls12)
        SSL_CTX_set_max_proto_version(ctx, TLS1_2_VERSION);
    SSL_CTX_set_default_verify_paths(ctx);
    SSL_CTX_set_mode(ctx, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    // The client cache mode is what makes the new-session callback fire; with NO_INTERNAL_STORE
    // OpenSSL keeps no copy in its cache and State decides what is held.
    SSL_CTX_set_session_cache_mode(ctx, SSL_SESS_CACHE_CLIENT | SSL_SESS_CACHE_NO_INTERNAL_STORE);
    // A raw pointer: State has to outlive any handshake or read that can still bring a ticket on
    // this context.
    SSL_CTX_set_app_data(ctx, m_state.get());
    SSL_CTX_sess_set_new_cb(ctx, &State::onNewSession);
}

TlsSession::~TlsSession() = default;

std::unique_ptr<Socket> TlsSession::secureControl(std::unique_ptr<Socket> plain, const QString &host,
                                                  const TrustPolicy &policy, int timeoutMs)
{
    m_state->host = host;
    const int fd = plain->descriptor();
    SSL *ssl = m_state->newConnection(fd);
    if (!ssl)
        throw Error(u"TLS kann nicht eingerichtet werden: %1"_qs.arg(openSslError()));
    // Owned from here, so every throw below frees it.
    auto secured = std::make_unique<TlsSocket>(std::move(plain), ssl, false);
    handshake(ssl, fd, timeoutMs, secured->cancelToken(),
              u"Zeitüberschreitung beim Aufbau der verschlüsselten Verbindung zum FTP Server."_qs,
              u"Die verschlüsselte Verbindung zum FTP Server kam nicht zustande: %1."_qs);

    X509 *cert = SSL_get1_peer_certificate(ssl);
    if (!cert)
        throw Error(u"Der FTP Server hat kein Zertifikat gezeigt."_qs);
    ServerIdentity id;
    id.host = host;
    m_state->controlDigest = leafDigest(cert);
    id.fingerprint = sha256Fingerprint(m_state->controlDigest);
    id.subject = nameText(X509_get_subject_name(cert));
    id.issuer = nameText(X509_get_issuer_name(cert));
    id.validFrom = timeOf(X509_get0_notBefore(cert));
    id.validTo = timeOf(X509_get0_notAfter(cert));
    const long verified = SSL_get_verify_result(ssl);
    if (verified != X509_V_OK)
        id.problem = verifyProblem(verified, host);
    // OpenSSL names only the first fault: a certificate no authority vouches
    // for may be meant for another host too, and the trader should know.
    const bool nameFault = verified == X509_V_ERR_HOSTNAME_MISMATCH || verified == X509_V_ERR_IP_ADDRESS_MISMATCH;
    if (verified != X509_V_OK && !nameFault && !namesHost(cert, host))
        id.problem += u"\n"_qs + verifyProblem(X509_V_ERR_HOSTNAME_MISMATCH, host);
    X509_free(cert);
    checkTrust(id, verified == X509_V_OK, policy);
    return secured;
}

std::unique_ptr<Socket> TlsSession::secureData(std::unique_ptr<Socket> plain, int timeoutMs)
{
    const int fd = plain->descriptor();
    SSL *ssl = m_state->newConnection(fd);
    if (!ssl)
        throw Error(u"TLS kann nicht eingerichtet werden: %1"_qs.arg(openSslError()));
    auto secured = std::make_unique<TlsSocket>(std::move(plain), ssl, true);
    if (SSL_SESSION *session = m_state->take()) {
        SSL_set_session(ssl, session);
        SSL_SESSION_free(session);
    }
    handshake(ssl, fd, timeoutMs, secured->cancelToken(),
              u"Zeitüberschreitung beim Aufbau der verschlüsselten Datenverbindung."_qs,
              u"Die verschlüsselte Datenverbindung zum FTP Server kam nicht zustande: %1."_qs);
    // A data connection is trusted only as the control connection's twin.
    X509 *cert = SSL_get1_peer_certificate(ssl);
    const QByteArray digest = leafDigest(cert);
    X509_free(cert);
    if (digest != m_state->controlDigest)
        throw Error(u"Die Datenverbindung zeigt ein anderes Zertifikat als die Steuerverbindung "
                    u"(%1); der Upload wurde abgebrochen."_qs.arg(sha256Fingerprint(digest)));
    return secured;
}

} // namespace venalto::ftp
