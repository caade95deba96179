#pragma once
// TLS (OpenSSL) laid over the plain streams of an FTP session, as RFC 4217
// asks: the control connection is secured after "AUTH TLS", every data
// connection resumes the control connection's session, since servers such as
// vsftpd refuse data connections that do not.
#include "platform/ftp/FtpEndpoint.h"
#include "platform/ftp/FtpSocket.h"
#include "platform/ftp/RemoteFolder.h"

#include <memory>

namespace venalto::ftp {

class TlsSession {
public:
    explicit TlsSession(TlsCeiling ceiling = TlsCeiling::Highest);
    ~TlsSession();
    TlsSession(const TlsSession &) = delete;
    TlsSession &operator=(const TlsSession &) = delete;

    // Handshake on the control connection, the certificate checked against
    // the system's authorities and host, then policy applied. Throws Error.
    std::unique_ptr<Socket> secureControl(std::unique_ptr<Socket> plain, const QString &host, const TrustPolicy &policy,
                                          int timeoutMs);
    // Handshake on a data connection resuming the session; the server must
    // show the control connection's certificate again. Throws Error.
    std::unique_ptr<Socket> secureData(std::unique_ptr<Socket> plain, int timeoutMs);

    struct State;

private:
    std::unique_ptr<State> m_state;
};

} // namespace venalto::ftp
