/*
 * Reads the parts of a server reply that decide what happens next: code and text, whether more
 * lines follow, and the data port. All functions work on their arguments alone; text that does not
 * fit the expected form gives a code of -1 or nullopt.
 */
#include "platform/ftp/FtpReply.h"

#include "platform/Codec.h"

#include <QRegularExpression>
#include <QStringDecoder>

namespace venalto::ftp {

namespace {
bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}
bool beginsWithCode(const QByteArray &line)
{
    return line.size() >= 3 && isDigit(line[0]) && isDigit(line[1]) && isDigit(line[2]);
}
} // namespace

QString replyText(const QByteArray &bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (utf8.hasError())
        text = codec::fromCp1252(bytes);
    // Line breaks and tabs become blanks too, and this runs before trimmed() so that those at the
    // ends go away.
    for (QChar &c : text) {
        if (c.unicode() < 32 || c.unicode() == 127)
            c = u' ';
    }
    return text.trimmed();
}

FtpReply parseFirstLine(const QByteArray &line)
{
    FtpReply reply;
    reply.firstLine = line;
    if (beginsWithCode(line)) {
        // "550 No such file" gives 5 * 100 + 5 * 10 + 0 = 550 and the text "No such file"; a bare
        // "550" leaves the text empty.
        reply.code = (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0');
        reply.text = replyText(line.mid(4));
    } else {
        // Cutting such a line at its fifth character would only garble it.
        reply.text = replyText(line);
    }
    return reply;
}

bool needsMoreLines(const QByteArray &firstLine, const QByteArray &last)
{
    if (!beginsWithCode(firstLine) || firstLine.size() < 4 || firstLine[3] != '-')
        return false;
    // After "220-Welcome", a line "220 Ready" ends the reply, while "331 Name" or "220-More" does
    // not.
    if (last.size() == 3 || (last.size() >= 4 && last[3] == ' '))
        return !last.startsWith(firstLine.left(3));
    return true;
}

std::optional<unsigned short> passivePort(const QString &text)
{
    static const QRegularExpression six(
        QStringLiteral("(\\d{1,3})\\s*,\\s*(\\d{1,3})\\s*,\\s*(\\d{1,3})\\s*,\\s*(\\d{1,3})\\s*,\\s*(\\d{1,3})"
                       "\\s*,\\s*(\\d{1,3})"));
    const auto m = six.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    int n[6];
    for (int i = 0; i < 6; ++i) {
        n[i] = m.captured(i + 1).toInt();
        if (n[i] > 255)
            return std::nullopt;
    }
    // "(127,0,0,1,195,80)" gives 195 * 256 + 80 = 50000. With both parts at most 255 the result
    // cannot pass 65535.
    const int port = n[4] * 256 + n[5];
    if (port == 0)
        return std::nullopt;
    return static_cast<unsigned short>(port);
}

std::optional<unsigned short> extendedPassivePort(const QString &text)
{
    // The three fields before the port stay empty: the data connection goes
    // to the control connection's address in any case.
    static const QRegularExpression form(QStringLiteral("\\(([\\x21-\\x7e])\\1\\1(\\d{1,5})\\1\\)"));
    // \1 demands the same delimiter at all four places, so "(|||50000|)" fits and "(||!50000|)"
    // does not.
    const auto m = form.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const int port = m.captured(2).toInt();
    // Five digits reach up to 99999, hence the upper bound before the cast.
    if (port <= 0 || port > 65535)
        return std::nullopt;
    return static_cast<unsigned short>(port);
}

} // namespace venalto::ftp
