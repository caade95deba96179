/*
 * Holds what the protocols share: the default for a single-name lookup, the forms of a key
 * fingerprint and the decision whether to trust a server. checkTrust returns when the server is
 * accepted and throws otherwise; describeIdentity writes the text for the case without a pinned
 * fingerprint.
 */
#include "platform/ftp/RemoteFolder.h"

#include <QLocale>

namespace venalto {

// Fits looksUpSingly() returning false; a protocol that can ask for one name overrides both.
std::optional<RemoteEntry> RemoteFolder::lookUp(const QString &name)
{
    throw RemoteRefusal(u"\"%1\" kann nicht einzeln geprüft werden."_qs.arg(name), -1);
}

// Expects a finished digest and does no hashing. 32 bytes give 43 characters once the single "="
// is left off.
QString sha256Fingerprint(const QByteArray &digest)
{
    return u"SHA256:"_qs + QString::fromLatin1(digest.toBase64(QByteArray::OmitTrailingEquals));
}

QString hexFingerprint(const QString &fingerprint)
{
    static const QString prefix = u"SHA256:"_qs;
    constexpr qsizetype kDigestBytes = 32;
    if (!fingerprint.startsWith(prefix))
        return {};
    // Without the abort option, invalid characters would be skipped and a damaged fingerprint
    // could still give some digest.
    const auto decoded = QByteArray::fromBase64Encoding(fingerprint.mid(prefix.size()).toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != kDigestBytes)
        return {};
    return QString::fromLatin1(decoded.decoded.toHex(':').toUpper());
}

namespace {
QString shownDate(const QDateTime &t)
{
    // Shown in UTC, so the text does not depend on the computer's time zone.
    return t.isValid() ? QLocale(QLocale::German, QLocale::Germany).toString(t.toUTC(), u"dd.MM.yyyy HH:mm 'UTC'"_qs)
                       : u"?"_qs;
}
} // namespace

QString describeIdentity(const ServerIdentity &id)
{
    QStringList lines;
    if (!id.problem.isEmpty())
        lines << id.problem << QString();
    if (!id.keyType.isEmpty())
        lines << u"Schlüsseltyp: %1"_qs.arg(id.keyType);
    if (!id.subject.isEmpty() || !id.issuer.isEmpty()) {
        lines << u"Ausgestellt für: %1"_qs.arg(id.subject);
        lines << u"Ausgestellt von: %1"_qs.arg(id.issuer);
        lines << u"Gültig von %1 bis %2"_qs.arg(shownDate(id.validFrom), shownDate(id.validTo));
    }
    lines << u"Fingerabdruck: %1"_qs.arg(id.fingerprint);
    if (const QString hex = hexFingerprint(id.fingerprint); !hex.isEmpty())
        lines << u"Fingerabdruck (SHA-256, hexadezimal): %1"_qs.arg(hex);
    return lines.join(u'\n');
}

// The order matters: a pinned fingerprint decides alone, so neither a certificate authority nor
// the question to the user can override a mismatch. Without a pin the authority comes next, and
// ask is called only if that fails.
void checkTrust(const ServerIdentity &id, bool trustedByAuthority, const TrustPolicy &policy)
{
    if (!policy.pinned.isEmpty()) {
        // Compared as text, so the pin must have exactly the form sha256Fingerprint gives, prefix
        // included and without padding.
        if (id.fingerprint == policy.pinned)
            return;
        throw Error(u"Achtung: Der Server %1 weist sich anders aus als beim letzten Mal. Das "
                    u"kann ein Angriff sein, bei dem jemand Passwort und Dateien abfangen will; "
                    u"es kann auch sein, dass Ihr Anbieter sein Zertifikat oder seinen Schlüssel "
                    u"erneuert hat. Der Upload wurde nicht begonnen.\n\n"
                    u"Vertraut: %2\nJetzt: %3\n\n"
                    u"Fragen Sie Ihren Anbieter nach dem Fingerabdruck. Stimmt er mit dem neuen "
                    u"überein, setzen Sie auf der Seite \"FTP Daten\" das Vertrauen zurück und "
                    u"laden Sie erneut hoch."_qs.arg(id.host, policy.pinned, id.fingerprint));
    }
    if (trustedByAuthority)
        return;
    if (policy.ask && policy.ask(id))
        return;
    // Both values go into one arg() call, so a "%2" inside the host would not be taken for a
    // placeholder.
    throw Error(u"Dem Server %1 wird nicht vertraut; der Upload wurde nicht begonnen.\n\n%2"_qs.arg(
        id.host, describeIdentity(id)));
}

} // namespace venalto
