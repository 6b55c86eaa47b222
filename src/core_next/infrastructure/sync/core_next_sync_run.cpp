/*
 * Runs one sync from start to end: it builds the client over the server address, carries over the
 * legacy cursor if needed, pushes the outbox and then pulls. The order matters, because the cursor
 * has to be stored before the pull begins. A push error reported in the result is only logged and
 * the pull still runs, while a failed pull ends the run with an exception.
 */
#include "core_next/infrastructure/sync/core_next_sync_run.h"

#include "core_next/infrastructure/database/core_app_database.h"
#include "core_next/infrastructure/sync/sync_v4_outbox_processor.h"
#include "core_next/infrastructure/sync/sync_v4_pull.h"
#include "platform/clock/clock.h"
#include "platform/logging/log_categories.h"

#include <QDebug>

namespace korvane::core_next {

// "…/api/v1//" first loses both slashes, then its last 7 characters, and gets the sync path in
// their place. Applied to its own result it changes nothing, as that ending is kept. The endings
// are compared with case.
QString coreNextSyncBaseAddress(QString apiBase)
{
    while (apiBase.endsWith(u'/'))
        apiBase.chop(1);
    const QString v1 = QStringLiteral("/api/v1");
    const QString sync = QStringLiteral("/api/v4/sync");
    if (apiBase.endsWith(v1))
        return apiBase.left(apiBase.size() - v1.size()) + sync;
    if (apiBase.endsWith(sync))
        return apiBase;
    return apiBase + sync;
}

// The setup is taken by value, so it lives in the coroutine's frame across the suspensions.
QCoro::Task<> runCoreNextSync(CoreNextSyncRunSetup setup)
{
    const QString activation = setup.deviceActivationId.trimmed();
    if (activation.isEmpty())
        co_return;
    auto client = std::make_shared<SyncV4HttpClient>(coreNextSyncBaseAddress(setup.apiBase), activation,
                                                     setup.deviceId, setup.accessToken,
                                                     setup.onUnauthorized, setup.timeout);
    SyncV4OutboxProcessor outbox(setup.database, client);
    auto ingestion = std::make_shared<SyncV4PullIngestionService>(setup.database, setup.deviceId);

    // The first Core Next pull starts where the legacy pull stood.
    try {
        // The legacy cursor is asked for only while the saved one is 0, so later runs do not set a
        // cursor back. A legacy value of 0 or less writes nothing, and an error here is logged
        // without stopping the run.
        if (ingestion->getSavedCursor() == 0 && setup.legacyCursor) {
            const qint64 legacy = setup.legacyCursor();
            if (legacy > 0)
                setup.database->executor().rawInsert(
                        QStringLiteral("INSERT OR REPLACE INTO app_settings (key, value, updated_at) "
                                       "VALUES (?, ?, ?)"),
                        { SyncV4PullIngestionService::kCursorKey, QString::number(legacy),
                          Clock::instance().nowMs() });
        }
    } catch (const std::exception &e) {
        qWarning().noquote() << "[SyncProvider] Legacy sync cursor carryover error:" << e.what();
    }

    SyncV4PullWorker worker(client, ingestion, 200, 3, setup.retryPause);
    QCoro::Task<OutboxProcessResult> pushing = outbox.processOutbox();
    const OutboxProcessResult pushed = co_await pushing;
    if (pushed.error)
        qCWarning(lcSync).noquote() << "[CoreNextSync] push failed:" << *pushed.error;
    QCoro::Task<PullWorkerResult> pulling = worker.pullAll();
    const PullWorkerResult pulled = co_await pulling;
    if (pulled.success)
        co_return;
    // A failed pull may come without a stored exception; the general SyncException below covers
    // that case.
    const std::exception_ptr failure = pulled.failedBatch ? pulled.failedBatch->failure : nullptr;
    if (!failure)
        throw SyncException(QStringLiteral("Core Next verileri sunucudan alınamadı."));
    // Rethrown to sort it by type: only a 401 is handled here, and other failures leave through
    // this line unchanged.
    try {
        std::rethrow_exception(failure);
    } catch (const SyncUnauthorizedException &) {
        // The client has already asked the hook once; the session cannot be used any more.
        if (pulled.failedBatch->permanent && setup.onTokenRefused)
            setup.onTokenRefused();
        throw;
    }
}

} // namespace korvane::core_next
