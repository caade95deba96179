/*
 * Makes a value fit for an HTML attribute or a script string literal by walking its characters
 * once and replacing those that would end the place early. An attribute value is tested first and
 * comes back unchanged when the test finds nothing to encode, while a script string is built anew
 * each time. No state is kept between calls.
 */
#include "sitegen/Encode.h"

namespace venalto {

namespace {

QString quotedAttribute(const QString &value)
{
    QString out;
    out.reserve(value.size() + 8);
    for (QChar c : value) {
        if (c == u'"')
            out += QLatin1String("&quot;");
        else if (c == u'&')
            out += QLatin1String("&amp;");
        else
            out += c;
    }
    return out;
}

bool safeBare(const QString &value)
{
    for (QChar c : value) {
        const char16_t u = c.unicode();
        if (u <= 32 || u == u'"' || u == u'\'' || u == u'=' || u == u'<' || u == u'>' || u == u'`')
            return false;
    }
    return true;
}

bool needsQuotedEncoding(const QString &value)
{
    for (QChar c : value)
        if (c == u'"' || c == u'&')
            return true;
    return false;
}

} // namespace

QString attributeValue(const QString &value, Quotes quotes)
{
    // The result brings its own quotes where it needs them, so the caller writes none: a b comes
    // back as "a b", quotes included.
    if (quotes == Quotes::None) {
        if (safeBare(value))
            return value;
        return u'"' + quotedAttribute(value) + u'"';
    }
    if (!needsQuotedEncoding(value))
        return value;
    return quotedAttribute(value);
}

QString jsString(const QString &value)
{
    QString out;
    out.reserve(value.size() + 8);
    // One pass is enough, as an added backslash is never read again: a"b becomes a\"b. For "</"
    // the test looks at the end of out, where "<" stands unchanged.
    for (QChar c : value) {
        const char16_t u = c.unicode();
        switch (u) {
        case u'\\': out += QLatin1String("\\\\"); break;
        case u'"': out += QLatin1String("\\\""); break;
        case u'\'': out += QLatin1String("\\'"); break;
        case u'\n': out += QLatin1String("\\n"); break;
        case u'\r': out += QLatin1String("\\r"); break;
        case u'\t': out += QLatin1String("\\t"); break;
        default:
            // Control characters and the two line separators that end a
            // script line; "</" so that the text can never close a script.
            if (u < 0x20 || u == 0x2028 || u == 0x2029)
                out += QStringLiteral("\\u%1").arg(int(u), 4, 16, QChar(u'0'));
            else if (u == u'/' && !out.isEmpty() && out.endsWith(u'<'))
                out += QLatin1String("\\/");
            else
                out += c;
        }
    }
    return out;
}

} // namespace venalto
