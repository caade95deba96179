#pragma once
// A credential store that keeps working when the keyring cannot be reached:
// from the first CredentialStoreUnavailable on, the secrets of this program
// run stay in memory and nothing reaches a file. The notice saying so, and
// why, is given once.
#include "platform/CredentialStore.h"

#include <QHash>
#include <functional>
#include <memory>

namespace venalto {

class SessionCredentialStore : public CredentialStore {
public:
    SessionCredentialStore(std::unique_ptr<CredentialStore> keyring, std::function<void(const QString &)> tell);

    void store(const QString &key, const QString &secret) override;
    std::optional<QString> fetch(const QString &key) override;
    // No keyring answered: passwords last until the program ends.
    bool sessionOnly() const { return m_sessionOnly; }

    // The notice, with the reason as this computer gives it.
    static QString notice(bool dbusSession);

private:
    void becomeSessionOnly();

    std::unique_ptr<CredentialStore> m_keyring;
    std::function<void(const QString &)> m_tell;
    QHash<QString, QString> m_secrets;
    bool m_sessionOnly = false;
};

} // namespace venalto
