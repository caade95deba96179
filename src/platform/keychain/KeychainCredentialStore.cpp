#include "platform/keychain/KeychainCredentialStore.h"

#include "platform/Error.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <qt6keychain/keychain.h>

namespace venalto {
namespace {

// QtKeychain reports through a signal, and the commands block, so wait here
// for the job's end. The store is used on the application's own thread only:
// the upload's worker thread gets the password with the settings read before
// it starts and never reaches the keyring.
void runJob(QKeychain::Job &job)
{
    Q_ASSERT_X(QThread::currentThread() == QCoreApplication::instance()->thread(), "KeychainCredentialStore",
               "used off the application's thread");
    job.setAutoDelete(false);
    job.setInsecureFallback(false);
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    job.start();
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

[[noreturn]] void fail(const QKeychain::Job &job)
{
    const QString detail = job.errorString();
    const QString message =
        detail.isEmpty()
            ? QStringLiteral("Der Schlüsselbund hat den Zugriff verweigert (Fehler %1).").arg(int(job.error()))
            : QStringLiteral("Schlüsselbund: %1").arg(detail);
    // A refusal by the trader is one; anything else means no keyring answers.
    if (job.error() == QKeychain::AccessDenied)
        throw Error(message);
    throw CredentialStoreUnavailable(message);
}

} // namespace

void KeychainCredentialStore::store(const QString &key, const QString &secret)
{
    QKeychain::WritePasswordJob job(kService);
    job.setKey(key);
    job.setTextData(secret);
    runJob(job);
    if (job.error() != QKeychain::NoError)
        fail(job);
}

std::optional<QString> KeychainCredentialStore::fetch(const QString &key)
{
    QKeychain::ReadPasswordJob job(kService);
    job.setKey(key);
    runJob(job);
    if (job.error() == QKeychain::EntryNotFound)
        return std::nullopt;
    if (job.error() != QKeychain::NoError)
        fail(job);
    return job.textData();
}

} // namespace venalto
