/*
 * Stores secrets in the desktop keyring and reads them back, once through the store itself and
 * once through secret-tool as an independent witness. The two suites need opposite surroundings:
 * Keyring wants a reachable secret service, while NoKeyring fails as soon as storing succeeds, so
 * one run cannot satisfy both.
 */
#include "platform/Error.h"
#include "platform/keychain/KeychainCredentialStore.h"

#include "TestSupport.h"

#include <QProcess>
#include <cstdio>
#include <gtest/gtest.h>

using venalto::Error;
using venalto::KeychainCredentialStore;

namespace {

// What secret-tool finds for the service, attributes and secrets.
QString secretToolSearch()
{
    // If the tool fails, the output lacks the expected texts and the caller's checks fail.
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
    // An unknown key gives no value rather than an error. This needs a keyring that does not
    // already hold the key from an earlier run.
    EXPECT_EQ(store.fetch(key), std::nullopt);

    store.store(key, QStringLiteral("Geh eim!1"));
    store.store(other, QStringLiteral("anderes"));
    EXPECT_EQ(store.fetch(key), QStringLiteral("Geh eim!1"));
    EXPECT_EQ(store.fetch(other), QStringLiteral("anderes"));

    store.store(key, QStringLiteral("neu"));
    EXPECT_EQ(store.fetch(key), QStringLiteral("neu"));
    // An empty secret is still an entry: the comparison below would fail for nullopt.
    store.store(key, QString());
    EXPECT_EQ(store.fetch(key), QString());
}

TEST(Keyring, SecretToolFindsTheEntryUnderTheServiceName)
{
    KeychainCredentialStore store;
    const QString key = QStringLiteral("/srv/venalto/demo.ifs");
    store.store(key, QStringLiteral("pw-für-ftp"));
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
        FAIL() << "stored without a keyring";
    } catch (const Error &e) {
        EXPECT_FALSE(e.message().isEmpty());
        std::printf("keyring refusal: %s\n", qPrintable(e.message()));
        // The message may reach a screen or a log, so it must not carry the password that could
        // not be stored.
        EXPECT_FALSE(e.message().contains(secret)) << e.message().toStdString();
    }
    EXPECT_THROW(store.fetch(QStringLiteral("/x/shop.ifs")), Error);
}
