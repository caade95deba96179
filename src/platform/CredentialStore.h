#pragma once
#include "platform/Error.h"

#include <QString>
#include <optional>

namespace venalto {

// No store can be reached on this computer at all (no keyring service, no
// D-Bus session), as opposed to a store that refuses.
class CredentialStoreUnavailable : public Error {
public:
    using Error::Error;
};

// Secrets by key (the project file's path). The real one is the desktop's
// keyring; a refusal throws Error with the store's message, which never
// holds the secret.
class CredentialStore {
public:
    virtual ~CredentialStore() = default;
    virtual void store(const QString &key, const QString &secret) = 0;
    // nullopt when the store has no entry for key.
    virtual std::optional<QString> fetch(const QString &key) = 0;
};

} // namespace venalto
