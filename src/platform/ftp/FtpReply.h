#pragma once
// The pieces of a server reply the client acts on. Kept apart from the
// connection so that the rules can be checked line by line.
#include <QByteArray>
#include <QString>
#include <optional>

namespace venalto::ftp {

struct FtpReply {
    QByteArray firstLine; // without CR LF
    int code = -1;        // -1 when the line does not begin with three digits
    QString text;         // what a refusal shows

    // A code of 400 or more, or a reply that does not begin with a number.
    bool isRefusal() const { return code < 0 || code >= 400; }
    bool isPreliminary() const { return code >= 100 && code < 200; }
};

// Code and text of a first line: the code is its first three characters,
// the text starts at the fifth. A line without a number shows as a whole.
FtpReply parseFirstLine(const QByteArray &line);

// True when the reply that began with firstLine needs another line after
// `last` (the line read last, the first one included): a reply opened with
// "nnn-" runs until a line that begins with "nnn " or is just "nnn".
bool needsMoreLines(const QByteArray &firstLine, const QByteArray &last);

// The port of a 227 reply's "(h1,h2,h3,h4,p1,p2)"; nullopt when the six
// numbers cannot be read. The address part is read but never followed: the
// data connection goes to the server of the control connection.
std::optional<unsigned short> passivePort(const QString &text);

// The port of a 229 reply's "(|||port|)" (RFC 2428; any printable
// delimiter in place of "|"); nullopt when it cannot be read.
std::optional<unsigned short> extendedPassivePort(const QString &text);

// Server text for a message box: UTF-8 when it is valid, else Windows-1252,
// control characters as blanks.
QString replyText(const QByteArray &bytes);

} // namespace venalto::ftp
