/*
 * Checks credential storage at two levels: the keychain store against the desktop's own keyring,
 * and the session store wrapped around an in-memory fake. The Keyring tests need a reachable
 * keyring without leftovers from an earlier run, while the first NoKeyring test passes only where
 * there is none, so the two groups need different environments. The session store test depends on
 * neither, because its fake decides whether a call works, finds no keyring or is refused. All of
 * them go through the same store and fetch calls, keyed by a file path.
 */
#include "platform/Error.h"
#include "platform/keychain/KeychainCredentialStore.h"
#include "platform/keychain/SessionCredentialStore.h"

#include "TestSupport.h"

#include <QHash>
#include <QProcess>
#include <QStringList>
#include <cstdio>
#include <gtest/gtest.h>

using venalto::CredentialStore;
using venalto::CredentialStoreUnavailable;
using venalto::Error;
using venalto::KeychainCredentialStore;
using venalto::SessionCredentialStore;

namespace {

// What secret-tool finds for the service, attributes and secrets.
QString secretToolSearch()
{
    // The tool's output is decoded as UTF-8 below because the secret looked for holds an umlaut;
    // any other decoding would make the comparison fail.
    QByteArray out;
    venalto::test::run(QStringLiteral("secret-tool"),
                       {QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("--unlock"),
                        QStringLiteral("server"), KeychainCredentialStore::kService},
                       &out);
    return QString::fromUtf8(out);
}

} // namespace

TEST(Keyring, StoresFetchesAndReplacesBySecretKey)
{
    KeychainCredentialStore store;
    const QString key = QStringLiteral("/home/händler/venalto/shop.ifs");
    const QString other = QStringLiteral("/home/händler/venalto/zweiter.ifs");
    // An unknown key gives nullopt and no exception. An entry left under this path by an earlier
    // run would fail the test here.
    EXPECT_EQ(store.fetch(key), std::nullopt);

    store.store(key, QStringLiteral("Geh eim!1"));
    store.store(other, QStringLiteral("anderes"));
    EXPECT_EQ(store.fetch(key), QStringLiteral("Geh eim!1"));
    EXPECT_EQ(store.fetch(other), QStringLiteral("anderes"));

    store.store(key, QStringLiteral("neu"));
    EXPECT_EQ(store.fetch(key), QStringLiteral("neu"));
    // An empty secret is a value, not a deletion: fetch has to return an optional that holds an
    // empty string, and nullopt would not compare equal to it.
    store.store(key, QString());
    EXPECT_EQ(store.fetch(key), QString());
}

TEST(Keyring, SecretToolFindsTheEntryUnderTheServiceName)
{
    KeychainCredentialStore store;
    const QString key = QStringLiteral("/srv/venalto/demo.ifs");
    store.store(key, QStringLiteral("pw-für-ftp"));
    // The search goes round the store class, so it shows what other programs find: the entry under
    // the service name, with the secret and the path readable.
    const QString found = secretToolSearch();
    EXPECT_TRUE(found.contains(QStringLiteral("pw-für-ftp"))) << found.toStdString();
    EXPECT_TRUE(found.contains(key)) << found.toStdString();
}

TEST(NoKeyring, StoreAndFetchFailWithTheStoresMessageNotTheSecret)
{
    KeychainCredentialStore store;
    const QString secret = QStringLiteral("streng-geheim-4711");
    try {
        store.store(QStringLiteral("/x/shop.ifs"), secret);
        // FAIL leaves the test at once, so a store that wrongly succeeds does not reach the later
        // checks.
        FAIL() << "stored without a keyring";
    } catch (const Error &e) {
        EXPECT_FALSE(e.message().isEmpty());
        std::printf("keyring refusal: %s\n", qPrintable(e.message()));
        EXPECT_FALSE(e.message().contains(secret)) << e.message().toStdString();
    }
    // EXPECT_THROW also accepts derived types, so this check passes for an unavailable keyring as
    // well as for a refusal; the two checks after it narrow the type down.
    EXPECT_THROW(store.fetch(QStringLiteral("/x/shop.ifs")), Error);
    // No keyring at all, not a refusal: the window goes on without one.
    EXPECT_THROW(store.store(QStringLiteral("/x/shop.ifs"), secret), CredentialStoreUnavailable);
    EXPECT_THROW(store.fetch(QStringLiteral("/x/shop.ifs")), CredentialStoreUnavailable);
}

// The session store over a keyring that is not there: secrets last for the
// program run, the notice comes once; over one that refuses, the refusal
// stands; over one that works, everything goes to it.
struct FakeKeyring : CredentialStore {
    enum class Kind { Works, Missing, Refuses } kind;
    QHash<QString, QString> secrets;
    explicit FakeKeyring(Kind k) : kind(k) {}
    // Runs before either operation touches the hash, so a missing or refusing keyring leaves
    // secrets unchanged.
    void check() const
    {
        if (kind == Kind::Missing)
            throw CredentialStoreUnavailable(QStringLiteral("Schlüsselbund: not provided by any .service files"));
        if (kind == Kind::Refuses)
            throw Error(QStringLiteral("Der Schlüsselbund hat den Zugriff verweigert."));
    }
    void store(const QString &key, const QString &secret) override
    {
        check();
        secrets.insert(key, secret);
    }
    std::optional<QString> fetch(const QString &key) override
    {
        check();
        // contains() is asked first because value() gives an empty string for an absent key, which
        // would look like a stored empty secret.
        return secrets.contains(key) ? std::optional(secrets.value(key)) : std::nullopt;
    }
};

TEST(NoKeyring, TheSessionStoreKeepsSecretsForTheRunAndTellsOnce)
{
    using Kind = FakeKeyring::Kind;
    const QString key = QStringLiteral("/x/shop.ifs");
    for (const Kind kind : {Kind::Works, Kind::Missing, Kind::Refuses}) {
        SCOPED_TRACE(int(kind));
        auto keyring = std::make_unique<FakeKeyring>(kind);
        // Taken before the move, since keyring is null afterwards. The fake itself stays where it
        // is, so the pointer can still look into it while the session store holds it.
        FakeKeyring *inner = keyring.get();
        QStringList told;
        SessionCredentialStore store(std::move(keyring), [&](const QString &n) { told << n; });
        if (kind == Kind::Refuses) {
            EXPECT_THROW(store.fetch(key), Error);
            EXPECT_THROW(store.store(key, QStringLiteral("geheim")), Error);
            EXPECT_FALSE(store.sessionOnly());
            EXPECT_TRUE(told.isEmpty());
            continue;
        }
        EXPECT_EQ(store.fetch(key), std::nullopt);
        store.store(key, QStringLiteral("geheim"));
        store.store(QStringLiteral("/x/zwei.ifs"), QStringLiteral("anders"));
        EXPECT_EQ(store.fetch(key), QStringLiteral("geheim"));
        EXPECT_EQ(store.fetch(QStringLiteral("/x/zwei.ifs")), QStringLiteral("anders"));
        EXPECT_EQ(store.sessionOnly(), kind == Kind::Missing);
        // Five calls have gone through the store by now, and with the keyring missing they may
        // produce one notice between them.
        EXPECT_EQ(told.size(), kind == Kind::Missing ? 1 : 0);
        // With the keyring missing, the hash has no such key and value() gives an empty string,
        // which shows that the secret stayed in the session store.
        EXPECT_EQ(inner->secrets.value(key), kind == Kind::Works ? QStringLiteral("geheim") : QString());
        for (const QString &n : told) {
            EXPECT_TRUE(n.startsWith(QStringLiteral("Passwörter können auf diesem Computer nicht gespeichert werden")));
            EXPECT_FALSE(n.contains(QStringLiteral("service files"))) << "German, not the keyring's English";
        }
    }
    EXPECT_TRUE(SessionCredentialStore::notice(false).contains(QStringLiteral("D-Bus-Sitzung")));
    EXPECT_TRUE(SessionCredentialStore::notice(true).contains(QStringLiteral("Secret Service")));
}
