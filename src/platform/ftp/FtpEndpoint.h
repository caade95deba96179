#pragma once
// Where the upload connects and how long it waits. Users always get port 21
// and the server of their settings; tests point it at a loopback server and
// shorten the limits.
#include <QString>
#include <optional>

namespace venalto {

struct FtpLimits {
    int connectMs = 20000;  // opening the control or a data connection
    int replyMs = 60000;    // one whole reply of the server
    int transferMs = 60000; // a data connection that takes no more bytes
};

struct FtpEndpoint {
    std::optional<QString> host; // replaces the server of the settings when set
    unsigned short port = 21;
    FtpLimits limits;
};

} // namespace venalto
