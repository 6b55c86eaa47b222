#pragma once

#include "platform/container/container.h"
#include "infrastructure/services/bootstrap_sync_service.h"
#include "infrastructure/services/sync_engine.h"
#include "providers/sync_notifier.h"

#include <QCoro/QCoroTask>

#include <functional>

namespace korvane {

using SyncRun = std::function<QCoro::Task<>()>;

// The legacy cycle the state holder runs; none until the installation can build one.
extern const Provider<SyncEngine> syncEngineProvider;

// The Core Next sync run. Asked for only while the Core Next sales engine is on; until the Core
// Next synchronisation exists the run refuses instead of pretending to have synced.
extern const Provider<SyncRun> coreNextSyncExecutorProvider;

// The SMS delivery-report outbox flush, awaited after a completed cycle, and the WhatsApp outbox
// flush, started after every cycle.
extern const Provider<SyncRun> smsDeliveryReportFlushProvider;
extern const Provider<std::function<void()>> whatsappOutboxFlushProvider;

// The signed-in user's online check after a cycle.
extern const Provider<SyncRun> syncSessionCheckProvider;

// The first synchronisation, for the onboarding's first-sync step.
extern const Provider<BootstrapSyncService> bootstrapSyncServiceProvider;

// The application's sync state; creating it starts the first cycle and the periodic timer.
extern const Provider<SyncNotifier> syncProvider;

} // namespace korvane
