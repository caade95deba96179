#pragma once
// Where the upload connects and how long it waits. Users get the server and
// port of their settings; tests point it at a loopback server and shorten
// the limits.
#include <QString>
#include <optional>

namespace venalto {

class CancelToken;

namespace ftp {
// The highest TLS version offered; tests cap it to try TLS 1.2.
enum class TlsCeiling { Highest, Tls12 };
} // namespace ftp

struct FtpLimits {
    int connectMs = 20000;  // opening the control or a data connection
    int replyMs = 60000;    // one whole reply of the server
    int transferMs = 60000; // a data connection that takes no more bytes
    // Ends every wait at once when cancelled; null: the limits alone.
    const CancelToken *cancel = nullptr;
};

struct FtpEndpoint {
    std::optional<QString> host;        // replaces the server of the settings when set
    std::optional<unsigned short> port; // replaces the port of the settings when set
    FtpLimits limits;
    ftp::TlsCeiling tlsCeiling = ftp::TlsCeiling::Highest;
};

} // namespace venalto
