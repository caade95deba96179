#pragma once
// The project passwords in the desktop's keyring, service "Venalto", one
// entry per project file path. Never falls back to a file: when no keyring
// answers, store() and fetch() throw CredentialStoreUnavailable with the
// keyring's message; a refused access throws Error.
#include "platform/CredentialStore.h"

namespace venalto {

class KeychainCredentialStore : public CredentialStore {
public:
    static inline const QString kService = QStringLiteral("Venalto");

    void store(const QString &key, const QString &secret) override;
    std::optional<QString> fetch(const QString &key) override;
};

} // namespace venalto
