/*
 * Reads and writes secrets in the system's credential store through QtKeychain, turning its
 * signal-driven jobs into coroutines with a time limit. Both operations build a job, hand it to
 * one shared runner and translate the outcome: a timeout or a store error becomes
 * SecretStoreUnavailable. Without QtKeychain in the build, both operations throw and no default
 * store is created.
 */
#include "infrastructure/security/keychain_secret_store.h"

#include "config/app_info.h"
#include "platform/async/async.h"
#include "platform/async/completer.h"

#ifdef KORVANE_HAVE_QTKEYCHAIN
#include <qt6keychain/keychain.h>
#endif

namespace korvane {

#ifdef KORVANE_HAVE_QTKEYCHAIN
namespace {

// A copy of what the job reported, needed because the job deletes itself after finishing and
// cannot be asked later.
struct JobOutcome
{
    QKeychain::Error error = QKeychain::NoError;
    QString errorText;
    QByteArray data;
};

// Runs a job to its end (the job deletes itself afterwards); nullopt when it did not finish in
// time.
QCoro::Task<std::optional<JobOutcome>> run(QKeychain::Job *job,
                                           std::function<QByteArray(QKeychain::Job *)> data)
{
    Completer<JobOutcome> done;
    // Connected before the start so that the finish cannot be missed. The handler owns its copies,
    // so a job that ends after the timeout does not touch this coroutine's locals.
    QObject::connect(job,
                     &QKeychain::Job::finished,
                     job,
                     [done, data = std::move(data)](QKeychain::Job *finished) mutable {
                         JobOutcome outcome;
                         outcome.error = finished->error();
                         outcome.errorText = finished->errorString();
                         // The reader runs on success alone, while the job still exists; a write
                         // passes an empty function.
                         if (outcome.error == QKeychain::NoError && data)
                             outcome.data = data(finished);
                         done.complete(std::move(outcome));
                     });
    job->setAutoDelete(true);
    // Without a usable credential store the job must fail rather than keep the secret in plain
    // text.
    job->setInsecureFallback(false);
    job->start();
    QCoro::Task<JobOutcome> waiting = done.future();
    QCoro::Task<std::optional<JobOutcome>> limited
            = withTimeout(std::move(waiting), KeychainSecretStore::kTimeoutMs);
    std::optional<JobOutcome> outcome = co_await limited;
    co_return outcome;
}

} // namespace
#endif

KeychainSecretStore::KeychainSecretStore(QString service)
    : m_service(std::move(service))
{ }

QCoro::Task<std::optional<QByteArray>> KeychainSecretStore::read(QString key)
{
#ifdef KORVANE_HAVE_QTKEYCHAIN
    auto *job = new QKeychain::ReadPasswordJob(m_service);
    job->setKey(key);
    std::function<QByteArray(QKeychain::Job *)> data = [](QKeychain::Job *finished) {
        return static_cast<QKeychain::ReadPasswordJob *>(finished)->binaryData();
    };
    QCoro::Task<std::optional<JobOutcome>> running = run(job, std::move(data));
    const std::optional<JobOutcome> outcome = co_await running;
    if (!outcome)
        throw SecretStoreUnavailable(QStringLiteral("the credential store did not answer"));
    // Tested before the general error: an absent entry is a normal answer, distinct from a store
    // that failed.
    if (outcome->error == QKeychain::EntryNotFound)
        co_return std::nullopt;
    if (outcome->error != QKeychain::NoError)
        throw SecretStoreUnavailable(outcome->errorText);
    co_return outcome->data;
#else
    Q_UNUSED(key);
    throw SecretStoreUnavailable(QStringLiteral("built without a credential store"));
#endif
}

QCoro::Task<void> KeychainSecretStore::write(QString key, QByteArray secret)
{
#ifdef KORVANE_HAVE_QTKEYCHAIN
    auto *job = new QKeychain::WritePasswordJob(m_service);
    job->setKey(key);
    job->setBinaryData(secret);
    QCoro::Task<std::optional<JobOutcome>> running = run(job, {});
    const std::optional<JobOutcome> outcome = co_await running;
    // A timeout does not prove that nothing was stored, since the job is not cancelled here and
    // may still finish.
    if (!outcome)
        throw SecretStoreUnavailable(QStringLiteral("the credential store did not answer"));
    if (outcome->error != QKeychain::NoError)
        throw SecretStoreUnavailable(outcome->errorText);
#else
    Q_UNUSED(key);
    Q_UNUSED(secret);
    throw SecretStoreUnavailable(QStringLiteral("built without a credential store"));
#endif
}

// Callers must be ready for a null pointer, which is the result in a build without QtKeychain.
std::shared_ptr<SecretStore> KeychainSecretStore::createDefault()
{
#ifdef KORVANE_HAVE_QTKEYCHAIN
    return std::make_shared<KeychainSecretStore>(AppInfo::applicationName());
#else
    return nullptr;
#endif
}

} // namespace korvane
