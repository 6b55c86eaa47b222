/*
 * Runs sync cycles and publishes their course as a SyncState. Construction, app resume, the
 * periodic timer and forceFullSync all lead to triggerSync, which runs Core Next alone, an engine
 * cycle with Core Next ahead of it, or nothing. The syncing status doubles as the guard against
 * overlapping runs: a trigger that meets it sets m_runAgain, which finishCycle reads after an
 * engine cycle. Resets first wait for the active cycle, then set m_suspended to hold triggers off.
 * A coroutine can outlive the notifier, so members are touched after a wait only once a QPointer
 * shows it still exists.
 */
#include "providers/sync/sync_notifier.h"

#include "domain/services/detached_task.h"
#include "domain/services/telemetry_service.h"
#include "domain/utils/flexible_date_time.h"
#include "infrastructure/database/gateway/local_database.h"
#include "infrastructure/migration/cutoff_maintenance_lock.h"
#include "infrastructure/migration/cutoff_maintenance_state.h"
#include "infrastructure/network/api_client.h"
#include "infrastructure/sync_v4/sync_outbox_v4.h"
#include "infrastructure/sync_v4/sync_overlaps_v4.h"
#include "platform/async/async.h"
#include "platform/async/completer.h"
#include "platform/clock/clock.h"
#include "platform/errors/app_error.h"
#include "platform/errors/diagnostics.h"
#include "platform/lifecycle/app_lifecycle.h"
#include "platform/logging/log_categories.h"
#include "providers/app/core_service_providers.h"
#include "providers/app/database_providers.h"
#include "providers/app/network_providers.h"
#include "providers/catalog/product_filter_providers.h"
#include "providers/sales/sales_controller_providers.h"
#include "providers/sync/sync_error_humanizer.h"
#include "providers/sync/sync_providers.h"
#include "providers/sync/sync_refresh_groups.h"

#include <QPointer>
#include <QTimer>
#include <QUuid>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

namespace korvane {

const QString SyncNotifier::kWaitFailedText = QStringLiteral(
        "Senkronizasyon tamamlanamadı. İnternet bağlantısını kontrol edip tekrar deneyin.");
const QString SyncNotifier::kServiceNotReadyText
        = QStringLiteral("Senkronizasyon servisi henüz hazır değil. Lütfen tekrar deneyin.");

namespace {

// Call it from inside a catch block: elsewhere std::current_exception() is null and there is no
// error to record.
void syncNotifierLogWarning(const QString &context)
{
    TelemetryService::instance().logError(ErrorInfo::from(std::current_exception()),
                                          QString(),
                                          context,
                                          LogErrorOptions { .level = LogLevel::warning });
}

// A failed Core Next run goes to the telemetry log with its raw text, class, kind and status;
// the screens get only the humanised text.
SyncFailure syncNotifierLogCoreNextFailure(const std::exception_ptr &error)
{
    const SyncFailure failure = SyncErrorHumanizer::describe(error);
    Json data = Json::object();
    data["context"] = "SyncNotifier.coreNextSync";
    data["error"] = failure.text;
    data["type"] = failure.type;
    data["kind"] = failure.kind == SyncFailureKind::network ? "network"
            : failure.kind == SyncFailureKind::session      ? "session"
                                                            : "other";
    // The key is written either way; a failure without a status gets an empty Json value.
    data["status"] = failure.status ? Json(*failure.status) : Json();
    TelemetryService::instance().logStructured(
            QStringLiteral("core_next_sync_failed"), LogLevel::warning, data);
    return failure;
}

} // namespace

// A field left unset in the change keeps its old value. So update({ .status = SyncStatus::syncing
// }) leaves the counts, the last sync time and even the previous error standing.
SyncState SyncState::copyWith(const SyncStateChange &change) const
{
    SyncState next = *this;
    if (change.status)
        next.status = *change.status;
    if (change.lastSyncedCount)
        next.lastSyncedCount = *change.lastSyncedCount;
    if (change.lastError)
        next.lastError = change.lastError;
    if (change.userFriendlyError)
        next.userFriendlyError = change.userFriendlyError;
    if (change.lastSyncAt)
        next.lastSyncAt = change.lastSyncAt;
    if (change.pendingOutboxCount)
        next.pendingOutboxCount = *change.pendingOutboxCount;
    if (change.unresolvedConflictCount)
        next.unresolvedConflictCount = *change.unresolvedConflictCount;
    if (change.overlapCount)
        next.overlapCount = *change.overlapCount;
    if (change.overlapTexts)
        next.overlapTexts = *change.overlapTexts;
    // Unset means "keep", so emptying the errors needs a flag of its own. It is applied last and
    // therefore also drops an error given in the same change.
    if (change.clearError) {
        next.lastError.reset();
        next.userFriendlyError.reset();
    }
    return next;
}

// QCoro tasks start eagerly, so initAndSync reads providers and may begin a cycle before the
// constructor returns. Members it uses must be initialised by then.
SyncNotifier::SyncNotifier(Ref ref, SyncNotifierOptions options)
    : StateNotifier<SyncState>(SyncState {})
    , m_ref(std::move(ref))
    , m_options(options)
{
    AppLifecycle *lifecycle = m_options.lifecycle ? m_options.lifecycle : &AppLifecycle::instance();
    m_lifecycle = QObject::connect(lifecycle, &AppLifecycle::resumed, this, [this] {
        runDetached(triggerSync(), QStringLiteral("SyncNotifier.triggerSync"));
    });
    runDetached(initAndSync(), QStringLiteral("SyncNotifier.initSync"));
}

SyncNotifier::~SyncNotifier()
{
    dispose();
}

TimerSource &SyncNotifier::timers() const
{
    return m_options.timers ? *m_options.timers : TimerSource::system();
}

// The destructor calls this too, so it may run twice; the second pass changes nothing. The flag is
// for work already under way: a late tick or trigger sees it and returns.
void SyncNotifier::dispose()
{
    QObject::disconnect(m_lifecycle);
    m_tick.reset();
    m_disposed = true;
}

QCoro::Task<> SyncNotifier::initAndSync()
{
    QPointer<SyncNotifier> self(this);
    try {
        m_engine = m_ref.read(syncEngineProvider);
        refreshPendingCount();
        co_await triggerSync();
        if (!self || m_disposed)
            co_return;
        // The first period is counted from the end of the first trigger, not from construction.
        // Suspension may have begun during the wait, so it is tested again here.
        if (!m_tick && !m_suspended)
            scheduleTick();
    } catch (...) {
        syncNotifierLogWarning(QStringLiteral("SyncNotifier.initSync"));
    }
}

void SyncNotifier::scheduleTick()
{
    QPointer<SyncNotifier> self(this);
    m_tick = timers().startSingleShot(kPeriodMs, [self] {
        if (!self || self->m_disposed || self->m_suspended)
            return;
        // The next tick is armed before the cycle starts, so a slow or failing cycle does not hold
        // it up. A tick that lands in a running cycle merely asks for another.
        self->scheduleTick();
        runDetached(self->triggerSync(), QStringLiteral("SyncNotifier.triggerSync"));
    });
}

// Decides whether a cycle may run and which one. Nothing is awaited between the syncing test and
// the update that sets syncing, so two triggers on the same thread cannot both get through; keep
// any new wait out of that stretch.
QCoro::Task<> SyncNotifier::triggerSync()
{
    if (m_suspended || m_disposed)
        co_return;
    std::shared_ptr<LegacyDatabase> db = m_ref.read(databaseProvider);
    // During maintenance the trigger is dropped: neither the state nor m_runAgain changes, so a
    // later trigger has to start the cycle. A database without a lock object goes straight on.
    if (CutoffMaintenanceLock *lock = db->cutoffLock(); lock && !lock->isIdle()) {
        qCInfo(lcSync).noquote() << QStringLiteral("[SyncNotifier] Kesim/bakım kilidi aktif (")
                        + cutoffMaintenancePhaseName(lock->phase())
                        + QStringLiteral("). Senkronizasyon bekletiliyor.");
        co_return;
    }
    // Stays empty when Core Next is switched off or has no executor; the tests below and in
    // runLegacyCycle read an empty run as nothing to do.
    SyncRun coreNextRun;
    if (m_ref.read(coreNextSalesEngineEnabledProvider)->state()) {
        if (auto run = m_ref.read(coreNextSyncExecutorProvider))
            coreNextRun = *run;
    }
    if (!m_engine && !coreNextRun)
        co_return;
    // A flag, not a counter: three triggers during one cycle ask for a single further cycle.
    if (state().status == SyncStatus::syncing) {
        m_runAgain = true;
        co_return;
    }
    if (!m_engine) {
        co_await runCoreNextAlone(std::move(coreNextRun));
        co_return;
    }
    // An invalidated session or a missing activation runs no cycle; saying so keeps the badge
    // from reading "synchronised" while nothing can reach the cloud.
    const bool invalidated = m_ref.read(apiClientProvider)->isSessionInvalidated();
    const bool activated = !m_ref.read(deviceManagerProvider)->getDeviceActivationId().isEmpty();
    // Both lastError texts are phrases that syncHumanizerKindOfText classes as session. When both
    // conditions hold, the invalidated session is the one reported.
    if (invalidated || !activated) {
        update({ .status = SyncStatus::error,
                 .lastError = invalidated ? QStringLiteral("Session expired")
                                          : QStringLiteral("active_device_activation_required"),
                 .userFriendlyError = SyncErrorHumanizer::kSessionText });
        refreshPendingCount();
        co_return;
    }
    // The engine goes over as a shared_ptr copy, so the cycle keeps it alive even if m_engine is
    // reset meanwhile.
    co_await runLegacyCycle(m_engine, std::move(coreNextRun));
}

QCoro::Task<> SyncNotifier::runCoreNextAlone(SyncRun coreNextRun)
{
    QPointer<SyncNotifier> self(this);
    update({ .status = SyncStatus::syncing });
    std::exception_ptr failure;
    try {
        co_await coreNextRun();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // The exception was only stored in the handler, so that a notifier destroyed during the run
    // neither logs nor updates.
    if (failure) {
        const SyncFailure described = syncNotifierLogCoreNextFailure(failure);
        update({ .status = SyncStatus::error,
                 .lastError = described.text,
                 .userFriendlyError = SyncErrorHumanizer::humanize(described) });
    } else {
        // This path takes no count from the run, so lastSyncedCount keeps its earlier value.
        update({ .status = SyncStatus::success,
                 .lastSyncAt = Clock::instance().now(),
                 .clearError = true });
    }
}

// Runs the steps in order: Core Next, the engine, SMS delivery reports, screen refresh, session
// check, outcome, then finishCycle. The published outcome comes from the engine's result or from
// an exception that reaches the outer handler.
QCoro::Task<> SyncNotifier::runLegacyCycle(std::shared_ptr<SyncEngine> engine, SyncRun coreNextRun)
{
    QPointer<SyncNotifier> self(this);
    // Set before the first wait, so a trigger arriving meanwhile only asks for one more cycle.
    update({ .status = SyncStatus::syncing });
    try {
        if (coreNextRun) {
            // A Core Next failure is logged and goes no further: the engine still runs, and its
            // result decides the status.
            try {
                co_await coreNextRun();
            } catch (...) {
                syncNotifierLogCoreNextFailure(std::current_exception());
            }
            if (!self)
                co_return;
        }
        m_ref.read(databaseProvider);
        // A fresh id per engine cycle ties together the telemetry that this method and failCycle
        // write about it. Core Next has already run, so its failure record does not carry the id.
        m_correlationId = QUuid::createUuid().toString(QUuid::WithoutBraces);
        const SyncCycleOutcome result = co_await engine->sync();
        if (!self)
            co_return;
        co_await (*m_ref.read(smsDeliveryReportFlushProvider))();
        if (!self)
            co_return;
        // Tested before success() is looked at, so rows that arrived in a partly failed cycle
        // still refresh their screens. A cycle that pulled and reconciled nothing refreshes none.
        if (result.pulled > 0 || result.reconciled > 0)
            invalidateSyncRefreshGroups(
                    m_ref.container(),
                    syncRefreshGroupsFor(result.changedEntityTypes, result.reconciled));
        // Has its own handler so that a failed check is logged without turning a finished cycle
        // into a failed one.
        try {
            co_await (*m_ref.read(syncSessionCheckProvider))();
        } catch (...) {
            syncNotifierLogWarning(QStringLiteral("SyncNotifier.checkCurrentUserSessionOnline"));
        }
        if (!self)
            co_return;
        if (result.success()) {
            // Without clearError the text of an earlier failure would survive beside the success
            // status, since copyWith keeps unset fields.
            update({ .status = SyncStatus::success,
                     .lastSyncedCount = result.synced,
                     .lastSyncAt = Clock::instance().now(),
                     .clearError = true });
        } else {
            Json data = Json::object();
            Json errors = Json::array();
            for (const QString &e : result.errors)
                errors.push_back(e);
            data["errors"] = errors;
            data["synced"] = result.synced;
            data["failed"] = result.failed;
            TelemetryService::instance().logStructured(
                    QStringLiteral("sync_partial_failure"), LogLevel::error, data, m_correlationId);
            // Telemetry gets the whole error list, the state just the first entry. A failed result
            // with an empty list still needs a lastError, hence the fixed text.
            const QString first = result.errors.isEmpty() ? QStringLiteral("Sync failed")
                                                          : result.errors.first();
            update({ .status = SyncStatus::error,
                     .lastError = first,
                     .userFriendlyError = SyncErrorHumanizer::humanize(first) });
        }
    } catch (...) {
        if (self)
            failCycle(std::current_exception());
    }
    // Reached after success, partial failure and exception alike; the early returns above leave
    // only when the notifier is gone.
    if (self)
        finishCycle();
}

void SyncNotifier::failCycle(const std::exception_ptr &error)
{
    // Runs inside runLegacyCycle's handler: an exception escaping from here would skip
    // finishCycle, and with it the flushes and the requested further cycle.
    try {
        const SyncFailure failure = SyncErrorHumanizer::describe(error);
        Json data = Json::object();
        data["error"] = failure.text;
        // The kind picks the telemetry record: lost sessions and connections become structured
        // warnings, anything else is logged as an error with its ErrorInfo. The state update below
        // is the same for all three.
        switch (failure.kind) {
        case SyncFailureKind::session:
            TelemetryService::instance().logStructured(QStringLiteral("sync_session_expired"),
                                                       LogLevel::warning,
                                                       data,
                                                       m_correlationId);
            break;
        case SyncFailureKind::network:
            TelemetryService::instance().logStructured(QStringLiteral("sync_network_offline"),
                                                       LogLevel::warning,
                                                       data,
                                                       m_correlationId);
            break;
        case SyncFailureKind::other:
            TelemetryService::instance().logError(
                    ErrorInfo::from(error),
                    QString(),
                    QStringLiteral("SyncNotifier.triggerSync"),
                    LogErrorOptions { .correlationId = m_correlationId });
            break;
        }
        update({ .status = SyncStatus::error,
                 .lastError = failure.text,
                 .userFriendlyError = SyncErrorHumanizer::humanize(failure) });
    } catch (...) {
        qCWarning(lcSync).noquote() << "Recording a failed cycle failed:" << currentErrorText();
    }
}

// The two flushes have separate handlers, so a failure in one stops neither the other nor the
// recount and the repeat below.
void SyncNotifier::finishCycle()
{
    try {
        (*m_ref.read(whatsappOutboxFlushProvider))();
    } catch (...) {
        syncNotifierLogWarning(QStringLiteral("SyncNotifier.whatsappFlush"));
    }
    try {
        (*m_ref.read(smsQueueFlushProvider))();
    } catch (...) {
        syncNotifierLogWarning(QStringLiteral("SyncNotifier.smsQueueFlush"));
    }
    refreshPendingCount();
    if (m_runAgain) {
        // Cleared before the new cycle is queued, so that a trigger arriving during that cycle can
        // set it afresh.
        m_runAgain = false;
        QPointer<SyncNotifier> self(this);
        // The zero timer starts the next cycle from the event loop rather than nested inside this
        // one. With this as its context, the timer is dropped if the notifier dies first.
        QTimer::singleShot(0, this, [self] {
            if (self)
                runDetached(self->triggerSync(), QStringLiteral("SyncNotifier.triggerSync"));
        });
    }
}

// Updates the four counts and leaves status and errors alone. If the database or the outbox count
// cannot be read, the old counts all stay.
void SyncNotifier::refreshPendingCount()
{
    try {
        std::shared_ptr<LegacyDatabase> db = m_ref.read(databaseProvider);
        SQLite::Database &handle = db->getDatabase();
        const qint64 pending = SyncOutboxV4::getPendingCount(handle);
        qint64 conflicts = 0;
        // A failed conflict query counts as 0 and does not cost the outbox count already read; the
        // overlaps below likewise fall back to a default Summary.
        try {
            SQLite::Statement q(handle,
                                "SELECT COUNT(*) AS count FROM sync_conflicts_v4 "
                                "WHERE resolved_at IS NULL");
            if (q.executeStep())
                conflicts = q.getColumn(0).getInt64();
        } catch (...) {
            conflicts = 0;
        }
        SyncOverlapsV4::Summary overlaps;
        try {
            overlaps = SyncOverlapsV4::read(handle);
        } catch (...) {
            qCInfo(lcSync).noquote() << "Sync overlaps not read:" << currentErrorText();
        }
        update({ .pendingOutboxCount = pending,
                 .unresolvedConflictCount = conflicts,
                 .overlapCount = overlaps.count,
                 .overlapTexts = overlaps.texts });
    } catch (...) {
        qCInfo(lcSync).noquote() << "Sync counts not read:" << currentErrorText();
    }
}

QCoro::Task<> SyncNotifier::forceFullSync()
{
    std::shared_ptr<LegacyDatabase> db = m_ref.read(databaseProvider);
    // Stands outside the try block below, so whatever assertWritePermitted throws reaches the
    // caller instead of being logged as a warning.
    if (CutoffMaintenanceLock *lock = db->cutoffLock(); lock && !lock->isIdle())
        lock->assertWritePermitted(QStringLiteral("SyncNotifier.forceFullSync"));
    // Drops the stored global cursor ahead of the trigger below, so a cycle started there does not
    // find it. If the delete fails, that is logged and the trigger still follows.
    try {
        db->retryOnLock(
                [&] { db->getDatabase().exec("DELETE FROM sync_cursor_v4 WHERE key = 'global'"); });
    } catch (...) {
        syncNotifierLogWarning(QStringLiteral("SyncNotifier.forceFullSync"));
    }
    setState(SyncState {});
    co_await triggerSync();
}

// Returns at once when no cycle is active. Otherwise any status but syncing ends the wait, error
// included: callers learn that the cycle is over, not that it succeeded.
QCoro::Task<> SyncNotifier::waitForActiveSync()
{
    if (state().status != SyncStatus::syncing)
        co_return;
    QPointer<SyncNotifier> self(this);
    Completer<> idle;
    // The lambda holds its own copy of the completer, tied to the same wait. complete() can be
    // called repeatedly, by later state changes and by the closing call below.
    const QMetaObject::Connection watching
            = QObject::connect(this, &StateNotifierBase::changed, this, [self, idle]() mutable {
                  if (self && self->state().status != SyncStatus::syncing)
                      idle.complete();
              });
    const bool finished = co_await withTimeout(idle.future(), kActiveWaitLimitMs, timers());
    if (self)
        QObject::disconnect(watching);
    // Ends the wait that the time limit left behind.
    idle.complete();
    // A notifier destroyed during the wait throws the same error as a passed time limit.
    if (!finished || !self)
        throw StateError(kWaitFailedText);
}

QCoro::Task<> SyncNotifier::prepareForFactoryReset()
{
    QPointer<SyncNotifier> self(this);
    co_await waitForActiveSync();
    if (!self)
        co_return;
    // After this the notifier starts no more cycles: runReset, which lifts the suspension, refuses
    // to go on without an engine. A repeat already queued by finishCycle returns at the top of
    // triggerSync.
    m_suspended = true;
    m_runAgain = false;
    m_tick.reset();
    m_engine.reset();
    setState(SyncState {});
}

QCoro::Task<> SyncNotifier::resetOperationalData()
{
    return runReset(false);
}

QCoro::Task<> SyncNotifier::resetProductCatalog()
{
    return runReset(true);
}

// Shared body of both resets. It throws when the wait fails, when there is no engine, or when the
// engine's reset fails; success shows as a state with a count of 0.
QCoro::Task<> SyncNotifier::runReset(bool catalogue)
{
    QPointer<SyncNotifier> self(this);
    co_await waitForActiveSync();
    if (!self)
        co_return;
    std::shared_ptr<SyncEngine> engine = m_engine;
    if (!engine)
        throw StateError(kServiceNotReadyText);
    // Triggers during the reset return before they can set m_runAgain, so they are dropped rather
    // than postponed. The syncing status set below makes a second reset wait for this one.
    m_suspended = true;
    SyncState working = state();
    working.status = SyncStatus::syncing;
    working.lastError.reset();
    setState(working);
    std::exception_ptr failure;
    try {
        if (catalogue)
            co_await engine->resetProductCatalog();
        else
            co_await engine->resetOperationalData();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // Lifted for both outcomes before the rethrow below; otherwise a failed reset would leave
    // later triggers blocked.
    m_suspended = false;
    if (failure) {
        update({ .status = SyncStatus::error, .lastError = ErrorInfo::from(failure).text });
        std::rethrow_exception(failure);
    }
    if (catalogue) {
        invalidateSyncRefreshGroups(m_ref.container(), { SyncRefreshGroup::products });
        // The wiped catalogue has no categories left to list or filter by.
        m_ref.read(productCategoriesStateProvider)->setState({});
        for (const Provider<OptionalTextSetting> *filter : { &productCategoryFilterProvider,
                                                             &salesProductCategoryFilterProvider,
                                                             &ordersProductCategoryFilterProvider })
            m_ref.read(*filter)->setState(std::nullopt);
    }
    // Read afresh rather than reusing the working copy, so counts updated while the engine was
    // resetting are kept.
    SyncState done = state();
    done.status = SyncStatus::success;
    done.lastSyncedCount = 0;
    done.lastSyncAt = Clock::instance().now();
    done.lastError.reset();
    setState(done);
}

// An unreadable table looks the same as no conflicts here; readUnresolvedConflicts tells them
// apart by returning nullopt.
QList<SyncConflictRow> SyncNotifier::getUnresolvedConflicts()
{
    return readUnresolvedConflicts().value_or(QList<SyncConflictRow>());
}

// Gives the newest conflicts first and at most 100 of them. With 130 unresolved the list holds
// 100, while unresolvedConflictCount says 130.
std::optional<QList<SyncConflictRow>> SyncNotifier::readUnresolvedConflicts()
{
    QList<SyncConflictRow> rows;
    try {
        SQLite::Database &handle = m_ref.read(databaseProvider)->getDatabase();
        SQLite::Statement q(handle,
                            "SELECT entity_type, entity_id, server_revision, detected_at "
                            "FROM sync_conflicts_v4 WHERE resolved_at IS NULL "
                            "ORDER BY detected_at DESC LIMIT 100");
        // A NULL column becomes a null QString, so a row with gaps is still listed.
        const auto text = [&](int column) {
            return q.getColumn(column).isNull()
                    ? QString()
                    : QString::fromStdString(q.getColumn(column).getString());
        };
        while (q.executeStep())
            rows.push_back({ text(0), text(1), text(2), text(3) });
    } catch (...) {
        qCInfo(lcSync).noquote() << "Sync conflicts not read:" << currentErrorText();
        // Rows read before the error are discarded, so a caller never takes a partial list for the
        // whole.
        return std::nullopt;
    }
    return rows;
}

void SyncNotifier::resolveAllConflicts()
{
    try {
        std::shared_ptr<LegacyDatabase> db = m_ref.read(databaseProvider);
        // Taken outside the retried block, so each attempt stamps the same time.
        const std::string now = toIso8601String(Clock::instance().now()).toStdString();
        db->retryOnLock([&] {
            SQLite::Database &handle = db->getDatabase();
            // Both statements take effect together or not at all: an exception before commit()
            // rolls back when the transaction object is destroyed. It is created inside the lambda
            // so that each retry begins a new one.
            SQLite::Transaction transaction(handle);
            SQLite::Statement resolve(handle,
                                      "UPDATE sync_conflicts_v4 SET resolved_at = ? "
                                      "WHERE resolved_at IS NULL");
            resolve.bind(1, now);
            resolve.exec();
            // Outbox entries in conflict are deleted, not put back for sending.
            handle.exec("DELETE FROM sync_outbox_v4 WHERE state = 'CONFLICT'");
            transaction.commit();
        });
    } catch (...) {
        TelemetryService::instance().logError(ErrorInfo::from(std::current_exception()),
                                              QString(),
                                              QStringLiteral("sync_resolve_conflicts_failed"));
    }
    // Runs after a failure too, so the counts shown come from the tables and not from an assumed
    // success.
    refreshPendingCount();
}

} // namespace korvane
