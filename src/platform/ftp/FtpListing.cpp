/*
 * Turns the raw bytes of a folder listing into RemoteEntry values, from MLSD facts or from
 * Unix-style LIST text. Both parsers take their lines from listingLines and return nullopt at the
 * first line they cannot read, so a caller gets the whole folder or nothing. Input without lines
 * gives an empty listing, which is a different answer from nullopt. Names pass through nameOf on
 * both paths, and no state is kept between calls.
 */
#include "platform/ftp/FtpListing.h"

#include <QStringDecoder>

namespace venalto::ftp {

namespace {

// Splits at LF and takes one CR off the end, so both line endings work. Blank lines, such as the
// piece after the last line break, are dropped.
QList<QByteArray> listingLines(const QByteArray &bytes)
{
    QList<QByteArray> lines;
    for (QByteArray line : bytes.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (!line.isEmpty())
            lines << line;
    }
    return lines;
}

// Names go out as UTF-8; one that is not cannot be ours and stays Other.
std::optional<QString> nameOf(const QByteArray &bytes)
{
    // Stateless makes a multi-byte sequence cut off at the end count as an error instead of being
    // held back for a next call.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString name = utf8.decode(bytes);
    if (utf8.hasError() || name.isEmpty())
        return std::nullopt;
    return name;
}

bool allDigits(const QByteArray &text)
{
    // An empty text is no number; isTimeOrYear relies on this to refuse "12:" and ":00".
    if (text.isEmpty())
        return false;
    for (const char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

bool isMonth(const QByteArray &text)
{
    static const QList<QByteArray> months{"jan", "feb", "mar", "apr", "may", "jun",
                                          "jul", "aug", "sep", "oct", "nov", "dec"};
    return months.contains(text.toLower());
}

// "12:00" or "2026".
bool isTimeOrYear(const QByteArray &text)
{
    constexpr qsizetype kYearDigits = 4;
    const qsizetype colon = text.indexOf(':');
    if (colon < 0)
        return text.size() == kYearDigits && allDigits(text);
    return allDigits(text.left(colon)) && allDigits(text.mid(colon + 1));
}

struct Token {
    QByteArray text;
    qsizetype end; // just after the token in the line
};

// Splits at runs of blanks and stops after `most` tokens. Each token keeps its end, from which
// unixLine cuts the name out of the untouched line, inner blanks included.
QList<Token> tokens(const QByteArray &line, int most)
{
    QList<Token> out;
    qsizetype i = 0;
    while (i < line.size() && out.size() < most) {
        while (i < line.size() && line[i] == ' ')
            ++i;
        const qsizetype start = i;
        while (i < line.size() && line[i] != ' ')
            ++i;
        if (i > start)
            out << Token{line.mid(start, i - start), i};
    }
    return out;
}

// Tries the size at token 3 (no group), then at token 4. In "-rw-r--r-- 1 owner group 12 Jan 01
// 12:00 name" token 3 is "group" and fails; from token 4 on, "12", "Jan", "01" and "12:00" fit, so
// the name starts after "12:00".
std::optional<RemoteEntry> unixLine(const QByteArray &line)
{
    constexpr qsizetype kModeChars = 10;
    constexpr int kMostTokens = 8; // mode, links, owner, group, size, month, day, time
    const QByteArray modeChars = "rwxsStTlL-";
    const QList<Token> t = tokens(line, kMostTokens);
    // Seven tokens are enough because the group may be absent; the eighth is then the first word
    // of the name.
    if (t.size() < kMostTokens - 1 || t[0].text.size() < kModeChars)
        return std::nullopt;
    // Position 0 is the kind and is judged below. Characters after the tenth, such as a "+" for an
    // access list, are let through.
    for (qsizetype i = 1; i < kModeChars; ++i)
        if (!modeChars.contains(t[0].text[i]))
            return std::nullopt;
    // The size stands before the date; owner and group are free text.
    for (qsizetype k = 3; k + 3 < t.size() && k <= 4; ++k) {
        const bool day = allDigits(t[k + 2].text) && t[k + 2].text.toInt() >= 1 && t[k + 2].text.toInt() <= 31;
        if (!allDigits(t[k].text) || !isMonth(t[k + 1].text) || !day || !isTimeOrYear(t[k + 3].text))
            continue;
        if (!allDigits(t[1].text))
            return std::nullopt;
        // One blank separates the time from the name, so further blanks belong to the name. A line
        // that ends at the time leaves it empty and is refused below.
        QByteArray name = line.mid(t[k + 3].end + 1);
        RemoteEntry e;
        switch (t[0].text[0]) {
        case '-': e.kind = RemoteEntry::Kind::File; break;
        case 'd': e.kind = RemoteEntry::Kind::Folder; break;
        case 'l':
            e.kind = RemoteEntry::Kind::Link;
            if (const qsizetype arrow = name.indexOf(" -> "); arrow > 0)
                name = name.left(arrow);
            break;
        default: e.kind = RemoteEntry::Kind::Other;
        }
        bool ok = false;
        // The text is all digits here, so ok turns false only for a number too large for qint64.
        e.size = t[k].text.toLongLong(&ok);
        if (!ok || name.isEmpty())
            return std::nullopt;
        const std::optional<QString> decoded = nameOf(name);
        // Latin-1 gives one character for each byte, so an undecodable name can still be shown.
        e.name = decoded.value_or(QString::fromLatin1(name));
        if (!decoded)
            e.kind = RemoteEntry::Kind::Other;
        return e;
    }
    return std::nullopt;
}

} // namespace

std::optional<RemoteListing> parseMlsd(const QByteArray &bytes)
{
    RemoteListing out;
    for (const QByteArray &line : listingLines(bytes)) {
        // The first blank ends the facts; later ones belong to the name.
        const qsizetype space = line.indexOf(' ');
        if (space < 0)
            return std::nullopt;
        RemoteEntry e;
        bool typed = false, self = false;
        for (const QByteArray &fact : line.left(space).split(';')) {
            const qsizetype eq = fact.indexOf('=');
            // Skips the empty piece that the closing ";" of the facts leaves behind.
            if (eq <= 0)
                continue;
            const QByteArray key = fact.left(eq).toLower();
            const QByteArray value = fact.mid(eq + 1).toLower();
            if (key == "type") {
                // A type with an unknown value still counts as typed: the entry stays Other and
                // the listing remains readable. Only a line without any type is refused.
                typed = true;
                if (value == "file")
                    e.kind = RemoteEntry::Kind::File;
                else if (value == "dir")
                    e.kind = RemoteEntry::Kind::Folder;
                else if (value == "cdir" || value == "pdir")
                    self = true;
                else if (value == "os.unix=symlink" || value.startsWith("os.unix=slink"))
                    e.kind = RemoteEntry::Kind::Link;
            } else if (key == "size" || key == "sizd") {
                bool ok = false;
                e.size = fact.mid(eq + 1).toLongLong(&ok);
                if (!ok || e.size < 0)
                    return std::nullopt;
            }
        }
        if (!typed)
            return std::nullopt;
        // The folder itself and its parent are left out, but only after their facts passed the
        // same checks as the others.
        if (self)
            continue;
        const std::optional<QString> name = nameOf(line.mid(space + 1));
        if (!name) {
            e.kind = RemoteEntry::Kind::Other;
            e.name = QString::fromLatin1(line.mid(space + 1));
        } else {
            e.name = *name;
        }
        if (e.name.isEmpty())
            return std::nullopt;
        out << e;
    }
    return out;
}

std::optional<RemoteListing> parseUnixList(const QByteArray &bytes)
{
    RemoteListing out;
    for (const QByteArray &line : listingLines(bytes)) {
        if (line.startsWith("total "))
            continue;
        const std::optional<RemoteEntry> e = unixLine(line);
        if (!e)
            return std::nullopt;
        if (e->name != u"."_qs && e->name != u".."_qs)
            out << *e;
    }
    return out;
}

} // namespace venalto::ftp
