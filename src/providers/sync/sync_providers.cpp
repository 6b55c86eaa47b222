/*
 * Wires the synchronisation together: container entries build the legacy engine, the Core Next
 * run, the outbox flushes, the session check, the first-sync service and the state holder.
 * Builders read their services from the container and return objects or closures holding shared
 * pointers or a copy of the Ref, so work started later still finds what it needs. The state
 * holder's engine and the first-sync cycle come from one builder and differ only in the catalogue
 * resetter.
 */
#include "providers/sync/sync_providers.h"

#include "core_next/infrastructure/database/core_app_database.h"
#include "core_next/infrastructure/sync/core_next_sync_run.h"
#include "infrastructure/notifications/sms_cloud_outbox.h"
#include "platform/errors/app_error.h"
#include "platform/logging/log_categories.h"
#include "providers/app/core_service_providers.h"
#include "providers/app/database_providers.h"
#include "providers/app/network_providers.h"
#include "providers/app/preferences_providers.h"
#include "providers/auth/auth_providers.h"
#include "providers/catalog/dataset_providers.h"
#include "providers/catalog/product_image_providers.h"
#include "providers/notifications/notification_providers.h"

#include <SQLiteCpp/Column.h>
#include <SQLiteCpp/Statement.h>

#include <tuple>

namespace korvane {

namespace {

// The program's cycle over the legacy database; with `catalogueResetter` a pulled catalogue
// reset also unmounts the active market-price dataset.
std::shared_ptr<SyncV4Engine> makeSyncV4Engine(const Ref &ref, bool catalogueResetter)
{
    std::shared_ptr<ApiClient> api = ref.read(apiClientProvider);
    std::shared_ptr<LegacyDatabase> db = ref.read(databaseProvider);
    std::shared_ptr<ProductImagePeerService> peers = ref.read(productImagePeerServiceProvider);
    std::shared_ptr<Preferences> prefs = ref.read(sharedPreferencesProvider);
    // Held weakly, unlike the services above, so a long-lived engine does not keep the auth
    // service alive; the company callback locks it on each call.
    const std::weak_ptr<AuthService> auth = ref.read(authServiceProvider);
    std::function<QCoro::Task<void>()> resetter;
    if (catalogueResetter) {
        const std::weak_ptr<DatasetLoaderService> datasets = ref.read(datasetLoaderServiceProvider);
        resetter = [datasets]() -> QCoro::Task<void> {
            if (const auto loader = datasets.lock())
                loader->unmountActiveVersion();
            // Makes this lambda a coroutine, so a task comes back even when the loader is already
            // gone.
            co_return;
        };
    }
    SyncV4Options options;
    options.preferences = prefs.get();
    // Asked anew on each call, so a change of user needs no new engine; no service or no signed-in
    // user gives an empty id.
    options.companyId = [auth] {
        const auto service = auth.lock();
        const std::optional<AuthUser> user = service ? service->getCurrentUser() : std::nullopt;
        return user ? user->companyId() : QString();
    };
    auto service = std::make_unique<SyncV4Service>(
            *api, *db, peers.get(), std::move(resetter), std::move(options));
    // The service was given bare references and raw pointers, so the engine must own these shared
    // pointers too; otherwise they could dangle once the container released its own.
    auto keepAlive
            = std::make_shared<std::tuple<std::shared_ptr<ApiClient>,
                                          std::shared_ptr<LegacyDatabase>,
                                          std::shared_ptr<ProductImagePeerService>,
                                          std::shared_ptr<Preferences>>>(api, db, peers, prefs);
    return std::make_shared<SyncV4Engine>(std::move(service), std::move(keepAlive));
}

} // namespace

const Provider<SyncEngine> syncEngineProvider { "syncEngineProvider", [](Ref &ref) {
                                                   return std::shared_ptr<SyncEngine>(
                                                           makeSyncV4Engine(ref, true));
                                               } };

// The API client, legacy database and device manager are fixed when the run is built; the base URL
// and device ids are read again on each run.
std::shared_ptr<SyncRun> coreNextSyncRun(Ref &ref,
                                         std::shared_ptr<core_next::CoreAppDatabase> database)
{
    std::shared_ptr<ApiClient> api = ref.read(apiClientProvider);
    std::shared_ptr<LegacyDatabase> legacy = ref.read(databaseProvider);
    std::shared_ptr<DeviceManager> devices = ref.read(deviceManagerProvider);
    return std::make_shared<SyncRun>([api, legacy, devices, database]() -> QCoro::Task<> {
        core_next::CoreNextSyncRunSetup setup;
        setup.apiBase = api->baseUrl();
        setup.deviceActivationId = devices->getDeviceActivationId();
        setup.deviceId = devices->getDeviceId();
        // Without an activation id, or with one of only spaces, the run ends here as a normal
        // completion, before the Core Next database is opened.
        if (setup.deviceActivationId.trimmed().isEmpty())
            co_return;
        setup.accessToken = [api] {
            return api->jwtToken();
        };
        // A 401 renews the session the way the API client's own requests do, so a refused
        // refresh leads the user back to sign-in; a renewed token refused again ends the session.
        auto renewed = std::make_shared<std::optional<QString>>();
        // Writes the cell shared with onTokenRefused only after a successful renewal, so that
        // handler passes on the token last renewed in this run, or none.
        setup.onUnauthorized = [api, renewed]() -> QCoro::Task<bool> {
            QCoro::Task<bool> renewing = api->renewRefusedToken(api->jwtToken());
            const bool ok = co_await renewing;
            if (ok)
                *renewed = api->jwtToken();
            co_return ok;
        };
        setup.onTokenRefused = [api, renewed] {
            api->rejectRenewedToken(*renewed);
        };
        setup.database = database ? database : core_next::CoreAppDatabase::open();
        // Read from the database at each call; 0 when the global row is absent or its cursor is
        // NULL.
        setup.legacyCursor = [legacy]() -> qint64 {
            SQLite::Statement cursor(legacy->getDatabase(),
                                     "SELECT cursor FROM sync_cursor_v4 WHERE key = 'global'");
            return cursor.executeStep() && !cursor.getColumn(0).isNull()
                    ? cursor.getColumn(0).getInt64()
                    : 0;
        };
        QCoro::Task<> running = core_next::runCoreNextSync(std::move(setup));
        co_await running;
    });
}

const Provider<SyncRun> coreNextSyncExecutorProvider { "coreNextSyncExecutorProvider",
                                                       [](Ref &ref) {
                                                           return coreNextSyncRun(ref, nullptr);
                                                       } };

const Provider<SyncRun> smsDeliveryReportFlushProvider {
    "smsDeliveryReportFlushProvider",
    [](Ref &ref) {
        std::shared_ptr<ApiClient> api = ref.read(apiClientProvider);
        // The temporary outbox lives until the whole co_await expression ends, so it survives the
        // suspension.
        return std::make_shared<SyncRun>(
                [api]() -> QCoro::Task<> { co_await SmsCloudOutbox(api).flush(); });
    }
};

const Provider<std::function<void()>> whatsappOutboxFlushProvider {
    "whatsappOutboxFlushProvider",
    [](Ref &ref) {
        // The closure outlives this builder call, so it holds a copy of ref, not the reference;
        // the outbox is looked up at each flush.
        const Ref keep = ref;
        return std::make_shared<std::function<void()>>(
                [keep] { keep.read(whatsappNotificationOutboxProvider)->flush(); });
    }
};

namespace {

// The caller drops this task, so a failure has to end here as a warning. The service is taken by
// value: the coroutine frame then owns it until the flush ends.
QCoro::Task<> syncProvidersFlushSmsQueue(std::shared_ptr<ISmsService> sms)
{
    try {
        co_await sms->flushQueue();
    } catch (...) {
        qCWarning(lcSync).noquote() << "SMS queue flush failed:" << currentErrorText();
    }
}

} // namespace

const Provider<std::function<void()>> smsQueueFlushProvider {
    "smsQueueFlushProvider",
    [](Ref &ref) {
        const Ref keep = ref;
        return std::make_shared<std::function<void()>>(
                [keep] { syncProvidersFlushSmsQueue(keep.read(smsServiceProvider)); });
    }
};

const Provider<SyncRun> syncSessionCheckProvider {
    "syncSessionCheckProvider",
    [](Ref &ref) {
        std::shared_ptr<AuthService> auth = ref.read(authServiceProvider);
        return std::make_shared<SyncRun>(
                [auth]() -> QCoro::Task<> { return auth->checkCurrentUserSessionOnline(); });
    }
};

const Provider<BootstrapSyncService> bootstrapSyncServiceProvider {
    "bootstrapSyncServiceProvider",
    [](Ref &ref) {
        std::shared_ptr<Preferences> prefs = ref.watch(sharedPreferencesProvider);
        // Fixed when the service is built and left absent with nobody signed in, unlike the
        // engine's company callback.
        std::optional<QString> companyId;
        if (const std::optional<AuthUser> user = ref.read(authServiceProvider)->getCurrentUser())
            companyId = user->companyId();
        const Ref keep = ref;
        BootstrapSyncService::CycleRunner runCycle = [keep]() -> QCoro::Task<SyncCycleOutcome> {
            // A cycle of its own, without the catalogue source resetter.
            const std::shared_ptr<SyncV4Engine> engine = makeSyncV4Engine(keep, false);
            // The engine is a local of this coroutine, so it lasts until sync() has finished.
            co_return co_await engine->sync();
        };
        // The deleter's capture keeps the Preferences object alive for the service: the delete
        // runs first, and prefs is released afterwards with the deleter.
        return std::shared_ptr<BootstrapSyncService>(
                new BootstrapSyncService(*prefs, std::move(runCycle), companyId),
                [prefs](BootstrapSyncService *s) { delete s; });
    }
};

const Provider<SyncNotifier> syncProvider { "syncProvider", [](Ref &ref) {
                                               return std::make_shared<SyncNotifier>(ref);
                                           } };

} // namespace korvane
