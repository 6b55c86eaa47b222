#pragma once

#include "infrastructure/sync_v4/bootstrap_sync_service.h"
#include "infrastructure/sync_v4/sync_engine.h"
#include "platform/container/container.h"
#include "providers/sync/sync_notifier.h"

#include <QCoro/QCoroTask>

#include <functional>

namespace korvane {

namespace core_next {
class CoreAppDatabase;
}

using SyncRun = std::function<QCoro::Task<>()>;

// The legacy cycle the state holder runs; none until the installation can build one.
extern const Provider<SyncEngine> syncEngineProvider;

// The Core Next sync run, over the process's one Core Next connection. Asked for only while the
// Core Next sales engine is on.
extern const Provider<SyncRun> coreNextSyncExecutorProvider;
// The Core Next sync run over `database` (null: the process's one Core Next connection), with
// the API client, the legacy cursor and the device ids of `ref`'s container.
std::shared_ptr<SyncRun> coreNextSyncRun(Ref &ref,
                                         std::shared_ptr<core_next::CoreAppDatabase> database);

// The SMS delivery-report outbox flush, awaited after a completed cycle, and the WhatsApp outbox
// flush, started after every cycle.
extern const Provider<SyncRun> smsDeliveryReportFlushProvider;
extern const Provider<std::function<void()>> whatsappOutboxFlushProvider;
// Starts sending the queue of unsent SMS, without waiting for it: at start and after every
// cycle, so messages a missing modem or signal held back go out once the modem answers again.
extern const Provider<std::function<void()>> smsQueueFlushProvider;

// The signed-in user's online check after a cycle.
extern const Provider<SyncRun> syncSessionCheckProvider;

// The first synchronisation, for the onboarding's first-sync step.
extern const Provider<BootstrapSyncService> bootstrapSyncServiceProvider;

// The application's sync state; creating it starts the first cycle and the periodic timer.
extern const Provider<SyncNotifier> syncProvider;

} // namespace korvane
