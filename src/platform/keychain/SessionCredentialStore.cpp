/*
 * Passes secrets through to the keyring until a call there throws CredentialStoreUnavailable; that
 * same call is then completed from m_secrets, and later ones go straight there.
 * becomeSessionOnly() makes the switch, which has no way back, and sends the notice through
 * m_tell. Other errors, such as a refused access, reach the caller and leave the keyring in use.
 */
#include "platform/keychain/SessionCredentialStore.h"

#include <QtGlobal>

namespace venalto {

SessionCredentialStore::SessionCredentialStore(std::unique_ptr<CredentialStore> keyring,
                                               std::function<void(const QString &)> tell)
    : m_keyring(std::move(keyring)), m_tell(std::move(tell))
{}

QString SessionCredentialStore::notice(bool dbusSession)
{
    const QString why = dbusSession
                            ? QStringLiteral("kein Schlüsselbund-Dienst (Secret Service, z.B. gnome-keyring) antwortet")
                            : QStringLiteral("keine D-Bus-Sitzung läuft, über die ein Schlüsselbund erreichbar wäre");
    return QStringLiteral("Passwörter können auf diesem Computer nicht gespeichert werden, weil %1. Ein eingegebenes "
                          "FTP-Passwort gilt bis zum Programmende; beim Hochladen ohne Passwort werden Sie danach "
                          "gefragt. Alles andere wird wie immer gespeichert.")
        .arg(why);
}

void SessionCredentialStore::becomeSessionOnly()
{
    if (m_sessionOnly)
        return;
    // Set before m_tell runs, so that a store() or fetch() made from within the notice already
    // works from memory.
    m_sessionOnly = true;
    if (m_tell)
        m_tell(notice(!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")));
}

void SessionCredentialStore::store(const QString &key, const QString &secret)
{
    if (!m_sessionOnly) {
        try {
            m_keyring->store(key, secret);
            return;
        } catch (const CredentialStoreUnavailable &) {
            becomeSessionOnly();
        }
    }
    m_secrets.insert(key, secret);
}

std::optional<QString> SessionCredentialStore::fetch(const QString &key)
{
    if (!m_sessionOnly) {
        try {
            return m_keyring->fetch(key);
        } catch (const CredentialStoreUnavailable &) {
            becomeSessionOnly();
        }
    }
    // Secrets that went into the keyring earlier in this run were not copied here, so after the
    // switch they count as not found.
    const auto it = m_secrets.constFind(key);
    if (it == m_secrets.cend())
        return std::nullopt;
    return *it;
}

} // namespace venalto
