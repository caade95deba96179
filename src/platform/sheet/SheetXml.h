#pragma once
// Streaming XML for the workbook readers: QXmlStreamReader fed piece by
// piece, a document type declaration refused (no entities of the file's
// own, so no entity bombs), elements matched by local name so that any
// prefix ("x:") and the Strict namespaces read alike.
#include "platform/sheet/ZipArchive.h"

#include <QByteArray>
#include <QXmlStreamReader>
#include <functional>

namespace venalto::sheet {

// Called for every token; false stops reading.
using XmlHandler = std::function<bool(QXmlStreamReader &)>;

// The entry of zip, or bytes, parsed to the end (or until the handler says
// stop). Throws Error for a malformed document or one with a DOCTYPE.
void parseXml(const ZipArchive &zip, const QString &entry, const XmlHandler &handler);
void parseXml(const QByteArray &bytes, const XmlHandler &handler);

// The value of the attribute whose local name is name, whatever its prefix.
QString attribute(const QXmlStreamReader &x, QLatin1StringView name);
// The same, only in an attribute with a namespace (r:id, not id).
QString namespacedAttribute(const QXmlStreamReader &x, QLatin1StringView name);

} // namespace venalto::sheet
