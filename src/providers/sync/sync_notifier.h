#pragma once

#include "infrastructure/sync_v4/sync_engine.h"
#include "platform/async/timer_source.h"
#include "platform/container/container.h"
#include "platform/container/state_notifier.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace korvane {

class AppLifecycle;

enum class SyncStatus { idle, syncing, success, error };

// What changes in a SyncState: absent fields keep their value; clearError drops both error
// texts whatever else is given.
struct SyncStateChange
{
    std::optional<SyncStatus> status;
    std::optional<int> lastSyncedCount;
    std::optional<QString> lastError;
    std::optional<QString> userFriendlyError;
    std::optional<QDateTime> lastSyncAt;
    std::optional<qint64> pendingOutboxCount;
    std::optional<qint64> unresolvedConflictCount;
    std::optional<qint64> overlapCount;
    std::optional<QStringList> overlapTexts;
    bool clearError = false;
};

struct SyncState
{
    SyncStatus status = SyncStatus::idle;
    int lastSyncedCount = 0;
    std::optional<QString> lastError;
    std::optional<QString> userFriendlyError;
    std::optional<QDateTime> lastSyncAt;
    qint64 pendingOutboxCount = 0;
    qint64 unresolvedConflictCount = 0;
    // Pulled returns and payments kept although another workstation had taken the same goods or
    // money back first, and the texts of the newest of them (each names the sale and the amount).
    qint64 overlapCount = 0;
    QStringList overlapTexts;

    SyncState copyWith(const SyncStateChange &change) const;
    bool operator==(const SyncState &) const = default;
};

// An open conflict as the conflict sheet lists it; empty texts stand for missing values.
struct SyncConflictRow
{
    QString entityType;
    QString entityId;
    QString serverRevision;
    QString detectedAt;
};

struct SyncNotifierOptions
{
    // Where the periodic timer and the wait for a running cycle get their time; the event
    // loop's unless given.
    TimerSource *timers = nullptr;
    // Whose return to the foreground starts a cycle; the process-wide one unless given.
    AppLifecycle *lifecycle = nullptr;
};

// The one holder of the synchronisation state and the one way to start a cycle. One cycle runs
// at a time; any number of requests during a cycle give exactly one further cycle. A failed
// cycle never throws to the caller: it ends in the error state with the raw text and the text
// users see. Resets and the factory-reset preparation block cycles while they work.
class SyncNotifier : public StateNotifier<SyncState>
{
public:
    static constexpr int kPeriodMs = 15000;
    static constexpr int kActiveWaitLimitMs = 30000;
    static const QString kWaitFailedText;
    static const QString kServiceNotReadyText;

    explicit SyncNotifier(Ref ref, SyncNotifierOptions options = {});
    ~SyncNotifier() override;

    QCoro::Task<> triggerSync();
    // Re-reads the pending, conflict and overlap counts; never throws.
    void refreshPendingCount();
    // Forgets the pull cursor and runs a cycle (which then downloads everything); throws the
    // cut-off lock's refusal.
    QCoro::Task<> forceFullSync();
    // Waits for a running cycle and stops this holder for good.
    QCoro::Task<> prepareForFactoryReset();
    QCoro::Task<> resetOperationalData();
    QCoro::Task<> resetProductCatalog();
    // Newest first, at most 100; empty on any error.
    QList<SyncConflictRow> getUnresolvedConflicts();
    // The same, with none when the read failed (the conflict sheet says so).
    std::optional<QList<SyncConflictRow>> readUnresolvedConflicts();
    // Acknowledges every open conflict and gives up the local changes the server refused for
    // them; never throws.
    void resolveAllConflicts();
    void dispose();

    bool isSuspended() const { return m_suspended; }
    bool hasTimer() const { return m_tick != nullptr; }
    // The correlation id of the last legacy cycle's telemetry.
    QString correlationId() const { return m_correlationId; }

private:
    QCoro::Task<> initAndSync();
    QCoro::Task<> runLegacyCycle(std::shared_ptr<SyncEngine> engine,
                                 std::function<QCoro::Task<>()> coreNextRun);
    QCoro::Task<> runCoreNextAlone(std::function<QCoro::Task<>()> coreNextRun);
    QCoro::Task<> waitForActiveSync();
    QCoro::Task<> runReset(bool catalogue);
    void finishCycle();
    void failCycle(const std::exception_ptr &error);
    void scheduleTick();
    void update(const SyncStateChange &change) { setState(state().copyWith(change)); }
    TimerSource &timers() const;

    Ref m_ref;
    SyncNotifierOptions m_options;
    std::shared_ptr<SyncEngine> m_engine;
    QString m_correlationId;
    std::unique_ptr<TimerSource::Handle> m_tick;
    QMetaObject::Connection m_lifecycle;
    bool m_runAgain = false;
    bool m_suspended = false;
    bool m_disposed = false;
};

} // namespace korvane
