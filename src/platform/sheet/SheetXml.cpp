/*
 * Feeds XML to a QXmlStreamReader in pieces and passes its tokens to the caller's handler. Both
 * parseXml overloads use a Feed: add parses as far as the data reaches and can be called again
 * with the next piece, and finish, called after the last one, turns a document that broke off into
 * an error. A handler that returns false ends the run, and the rest goes unchecked.
 */
#include "platform/sheet/SheetXml.h"

#include "platform/Error.h"

namespace venalto::sheet {

namespace {

class Feed {
public:
    explicit Feed(const XmlHandler &handler) : m_handler(handler) {}
    // Parses what has come; false once the handler has stopped.
    bool add(const char *p, qsizetype n)
    {
        // The piece is copied, so the caller may reuse its buffer.
        m_xml.addData(QByteArray(p, n));
        while (!m_xml.atEnd()) {
            const QXmlStreamReader::TokenType t = m_xml.readNext();
            if (t == QXmlStreamReader::Invalid)
                break;
            if (t == QXmlStreamReader::DTD)
                throw Error(QStringLiteral("Die Tabellendatei enthält eine Dokumenttypdefinition (DOCTYPE); "
                                           "solche Dateien werden nicht gelesen."));
            if (!m_handler(m_xml)) {
                m_stopped = true;
                return false;
            }
        }
        // Running out of data is normal between two pieces; the reader resumes after the next
        // addData.
        if (m_xml.hasError() && m_xml.error() != QXmlStreamReader::PrematureEndOfDocumentError)
            throw Error(damagedMessage(QStringLiteral("XML: %1").arg(m_xml.errorString())));
        return true;
    }
    void finish() const
    {
        if (!m_stopped && m_xml.hasError())
            throw Error(damagedMessage(QStringLiteral("XML: %1").arg(m_xml.errorString())));
    }

private:
    // Held by reference, so the handler has to outlive the Feed.
    const XmlHandler &m_handler;
    QXmlStreamReader m_xml;
    bool m_stopped = false;
};

} // namespace

void parseXml(const ZipArchive &zip, const QString &entry, const XmlHandler &handler)
{
    Feed feed(handler);
    zip.read(entry, [&](const char *p, qsizetype n) { return feed.add(p, n); });
    feed.finish();
}

void parseXml(const QByteArray &bytes, const XmlHandler &handler)
{
    Feed feed(handler);
    constexpr qsizetype kPiece = qsizetype(256) * 1024;
    for (qsizetype at = 0; at < bytes.size(); at += kPiece)
        if (!feed.add(bytes.constData() + at, std::min(kPiece, bytes.size() - at)))
            return;
    feed.finish();
}

QString attribute(const QXmlStreamReader &x, QLatin1StringView name)
{
    // An absent attribute and an empty one both come back as an empty string.
    for (const QXmlStreamAttribute &a : x.attributes())
        if (a.name() == name)
            return a.value().toString();
    return {};
}

QString namespacedAttribute(const QXmlStreamReader &x, QLatin1StringView name)
{
    for (const QXmlStreamAttribute &a : x.attributes())
        if (a.name() == name && !a.namespaceUri().isEmpty())
            return a.value().toString();
    return {};
}

} // namespace venalto::sheet
