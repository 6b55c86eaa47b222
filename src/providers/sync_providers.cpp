/*
 * Registers sync providers with a null engine, a Core Next run that fails when awaited, and outbox
 * flushes that finish without doing anything. The session check and the first-sync service do work
 * through the auth service and the preferences. The first sync asks the engine provider again on
 * each cycle and has to cope with getting none.
 */
#include "providers/sync_providers.h"

#include "platform/errors/app_error.h"
#include "providers/auth_providers.h"
#include "providers/preferences_providers.h"

namespace korvane {

// Yields a null pointer, so whoever reads this provider must test the engine before using it.
const Provider<SyncEngine> syncEngineProvider { "syncEngineProvider", [](Ref &) {
                                                   return std::shared_ptr<SyncEngine>();
                                               } };

const Provider<SyncRun> coreNextSyncExecutorProvider {
    "coreNextSyncExecutorProvider",
    [](Ref &) {
        return std::make_shared<SyncRun>([]() -> QCoro::Task<> {
            throw StateError(
                    QStringLiteral("Core Next senkronizasyonu bu sürümde kullanılamıyor."));
            // Never reached, but it makes the lambda a coroutine: the error is stored in the task
            // and surfaces at co_await, not at the call.
            co_return;
        });
    }
};

const Provider<SyncRun> smsDeliveryReportFlushProvider { "smsDeliveryReportFlushProvider",
                                                         [](Ref &) {
                                                             return std::make_shared<SyncRun>(
                                                                     []() -> QCoro::Task<> {
                                                                         // Needed to make the lambda a coroutine; the caller
                                                                         // gets a task that is already finished.
                                                                         co_return;
                                                                     });
                                                         } };

const Provider<std::function<void()>> whatsappOutboxFlushProvider {
    "whatsappOutboxFlushProvider",
    [](Ref &) {
        return std::make_shared<std::function<void()>>([] {});
    }
};

const Provider<SyncRun> syncSessionCheckProvider {
    "syncSessionCheckProvider",
    [](Ref &ref) {
        std::shared_ptr<AuthService> auth = ref.read(authServiceProvider);
        return std::make_shared<SyncRun>([auth]() -> QCoro::Task<> {
            return auth->checkCurrentUserSessionOnline();
        });
    }
};

const Provider<BootstrapSyncService> bootstrapSyncServiceProvider {
    "bootstrapSyncServiceProvider",
    [](Ref &ref) {
        std::shared_ptr<Preferences> prefs = ref.watch(sharedPreferencesProvider);
        std::optional<QString> companyId;
        if (const std::optional<AuthUser> user = ref.read(authServiceProvider)->getCurrentUser())
            companyId = user->companyId();
        const Ref keep = ref;
        BootstrapSyncService::CycleRunner runCycle = [keep]() -> QCoro::Task<SyncCycleOutcome> {
            std::shared_ptr<SyncEngine> engine = keep.read(syncEngineProvider);
            // Thrown inside the coroutine, so a missing engine reaches the service as a failed
            // cycle when it awaits the task.
            if (!engine)
                throw StateError(SyncNotifier::kServiceNotReadyText);
            co_return co_await engine->sync();
        };
        // The deleter holds prefs, so the Preferences object stays alive until the service is
        // deleted.
        return std::shared_ptr<BootstrapSyncService>(
                new BootstrapSyncService(*prefs, std::move(runCycle), companyId),
                [prefs](BootstrapSyncService *s) { delete s; });
    }
};

const Provider<SyncNotifier> syncProvider { "syncProvider", [](Ref &ref) {
                                               return std::make_shared<SyncNotifier>(ref);
                                           } };

} // namespace korvane
