/*
 * Trims a text by character code and cuts a text into lines, leaving the input unchanged.
 */
#include "platform/Text.h"

#include <algorithm>

namespace venalto {

QString trimmed32(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin).unicode() <= 32)
        ++begin;
    while (end > begin && text.at(end - 1).unicode() <= 32)
        --end;
    // Nothing to trim: the copy shares its data with text.
    if (begin == 0 && end == text.size())
        return text;
    return text.mid(begin, end - begin);
}

QStringList splitLines(const QString &text)
{
    // Line ends are looked for with the library's search, which looks at
    // many characters at once.
    QStringList lines;
    const qsizetype n = text.size();
    qsizetype start = 0;
    qsizetype cr = text.indexOf(u'\r'), lf = text.indexOf(u'\n');
    while (cr >= 0 || lf >= 0) {
        // The nearer of the two breaks ends the line; -1 means that kind does not occur again.
        qsizetype i = cr < 0 ? lf : (lf < 0 ? cr : std::min(cr, lf));
        lines.append(text.mid(start, i - start));
        // CR LF counts as one break. In "a", CR, LF, "b" the CR is at 1, so start becomes 3.
        if (text.at(i) == u'\r' && i + 1 < n && text.at(i + 1) == u'\n')
            ++i;
        start = i + 1;
        // Searched again just when passed, so the text is not scanned anew for each line.
        if (cr >= 0 && cr < start)
            cr = text.indexOf(u'\r', start);
        if (lf >= 0 && lf < start)
            lf = text.indexOf(u'\n', start);
    }
    if (start < n)
        lines.append(text.mid(start));
    return lines;
}

} // namespace venalto
