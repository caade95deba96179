#pragma once
// The project passwords in the desktop's keyring, service "Venalto", one
// entry per project file path. Never falls back to a file: when no keyring
// answers, store() throws Error with the keyring's message.
#include "platform/CredentialStore.h"

namespace venalto {

class KeychainCredentialStore : public CredentialStore {
public:
    static inline const QString kService = QStringLiteral("Venalto");

    void store(const QString &key, const QString &secret) override;
    std::optional<QString> fetch(const QString &key) override;
};

} // namespace venalto
