#pragma once

// One workstation of a shop over its own KORVANE_HOME (database, preferences, device id,
// activation): the program's sign-in and the program's sync state holder running real cycles
// against the cloud, in a container the caller adds its own overrides to. Its timers are manual:
// cycles run only when asked. The driver process of the sync tests is one; a screen test holds
// one in its own process beside a driver.

#include "config/device_manager.h"
#include "core_next/infrastructure/database/core_app_database.h"
#include "domain/services/password_hash_service_impl.h"
#include "infrastructure/auth/auth_service.h"
#include "infrastructure/auth/device_activation_service.h"
#include "infrastructure/database/gateway/db_gateway_impl.h"
#include "infrastructure/database/gateway/local_database.h"
#include "infrastructure/network/api_client.h"
#include "infrastructure/repositories/sqlite_user_repository.h"
#include "infrastructure/sync_v4/sync_engine.h"
#include "platform/async/timer_source.h"
#include "platform/lifecycle/app_lifecycle.h"
#include "platform/paths/app_paths.h"
#include "platform/prefs/json_file_preferences.h"
#include "providers/app/core_next_routing_overrides.h"
#include "providers/app/database_providers.h"
#include "providers/app/network_providers.h"
#include "providers/app/preferences_providers.h"
#include "providers/auth/auth_providers.h"
#include "providers/sync/sync_providers.h"
#include "providers/sync/sync_trigger_providers.h"
#include "support/await_task.h"

#include <QDir>
#include <QEventLoop>
#include <QTimer>

#include <stdexcept>

namespace korvane::test {

class SyncWorkstation
{
public:
    SyncWorkstation(QString baseUrl, bool coreNext, std::vector<ProviderOverride> extra = {})
        : m_prefs(std::make_shared<JsonFilePreferences>())
        , m_database(std::make_shared<LegacyDatabase>(
                  QDir(AppPaths::applicationSupport()).filePath(QStringLiteral("korvane_pos.db"))))
        , m_api(std::make_shared<ApiClient>(std::move(baseUrl), shortLimits()))
        , m_gateway(std::make_shared<DbGatewayImpl>(*m_database))
    {
        Preferences::setInstance(m_prefs);
        // The program's sign-in, over this workstation's own user table and token store.
        m_auth = std::make_shared<AuthService>(std::make_shared<SqliteUserRepository>(m_gateway),
                                               std::make_shared<PasswordHashServiceImpl>(),
                                               m_api);
        test::awaitTask(m_auth->initialize(), 10000);
        m_auth->setSignedInOnlineHook(DeviceActivationService::signInStep(m_api, m_prefs));
        std::vector<ProviderOverride> overrides {
                databaseProvider.overrideWithValue(m_database),
                apiClientProvider.overrideWithValue(m_api),
                sharedPreferencesProvider.overrideWithValue(m_prefs),
                authServiceProvider.overrideWithValue(m_auth),
                syncEngineProvider.overrideWith([this](Ref &) { return engine(); }),
                // The session check signs nobody out here: the test's sessions stay valid.
                syncSessionCheckProvider.overrideWithValue(
                        std::make_shared<SyncRun>([]() -> QCoro::Task<> { co_return; })),
                syncProvider.overrideWith([this](Ref &ref) {
                    return std::make_shared<SyncNotifier>(
                            ref,
                            SyncNotifierOptions { .timers = &m_timers, .lifecycle = &m_lifecycle });
                }),
        };
        // Money is moved for the user signed in through the service above, on either core.
        overrides.push_back(currentUserProvider.overrideWith([this](Ref &) {
            return std::make_shared<std::optional<AuthUser>>(m_auth->getCurrentUser());
        }));
        if (coreNext) {
            m_core = core_next::CoreAppDatabase::open(QDir(AppPaths::applicationSupport())
                                                              .filePath(QStringLiteral(
                                                                      "korvane_core_v2.db")));
            for (ProviderOverride &override :
                 CoreNextRoutingOverrides::createRepositoryOverrides(m_core, true))
                overrides.push_back(std::move(override));
            // The counter asks for a cycle after each write; here cycles run only when asked.
            overrides.push_back(
                    syncTriggerProvider.overrideWithValue(std::make_shared<SyncTrigger>([] { })));
        }
        for (ProviderOverride &override : extra)
            overrides.push_back(std::move(override));
        m_box = std::make_unique<Container>(std::move(overrides));
    }

    ~SyncWorkstation()
    {
        if (m_sync)
            m_sync->dispose();
        m_sync.reset();
        m_box.reset();
        m_auth.reset();
    }

    SyncWorkstation(const SyncWorkstation &) = delete;
    SyncWorkstation &operator=(const SyncWorkstation &) = delete;

    Container &box() { return *m_box; }
    TimerSource &timers() { return m_timers; }

    // Signs in (which asks for the installation's activation on the way) and starts the sync
    // holder; returns this installation's device id once the holder's first cycle has ended.
    QString signIn(const QString &email, const QString &password)
    {
        const AuthUser user = test::awaitTask(m_auth->login(email, password), 20000);
        if (!startHolder(user.companyId()))
            throw std::runtime_error("signed in without an activation");
        return DeviceManager(*m_prefs).getDeviceId();
    }

    // What the program does at start over a home it has used before: the stored sign-in and its
    // token, restored by the sign-in service, start the sync holder without asking anyone.
    // Empty when no session (or no activation for its company) is stored.
    QString resume()
    {
        const std::optional<AuthUser> user = m_auth->getCurrentUser();
        if (!user || !m_auth->getJwtToken() || !startHolder(user->companyId()))
            return {};
        return DeviceManager(*m_prefs).getDeviceId();
    }

    // One cycle through the holder, its end included.
    const SyncState &sync()
    {
        if (!m_sync)
            throw std::runtime_error("not signed in");
        test::awaitTask(m_sync->triggerSync(), 60000);
        waitSettled();
        m_sync->refreshPendingCount();
        return m_sync->state();
    }

    // Bounded: a cycle ends within the client's limits times the requests it makes.
    void waitSettled()
    {
        for (int turn = 0; turn < 3000 && m_sync->state().status == SyncStatus::syncing; ++turn) {
            QEventLoop loop;
            QTimer::singleShot(20, &loop, &QEventLoop::quit);
            loop.exec();
        }
    }

protected:
    bool startHolder(const QString &companyId)
    {
        m_companyId = companyId;
        if (DeviceManager(*m_prefs).deviceActivationCompanyId() != m_companyId)
            return false;
        QDir(AppPaths::applicationSupport()).mkpath(QStringLiteral("product_images"));
        m_sync = m_box->read(syncProvider);
        waitSettled();
        return true;
    }

    static ApiClientOptions shortLimits()
    {
        ApiClientOptions options;
        // A stalled body costs a second and a half; a head may take longer on a loaded machine.
        options.answerTimeout = std::chrono::milliseconds(5000);
        options.bodyInactivityTimeout = std::chrono::milliseconds(1500);
        options.jsonAnswers.deadline = std::chrono::seconds(10);
        return options;
    }

    std::shared_ptr<SyncEngine> engine()
    {
        SyncV4Options options;
        options.preferences = m_prefs.get();
        options.companyId = [this] {
            return m_companyId;
        };
        options.supportDirectory = AppPaths::applicationSupport();
        options.timers = &m_timers;
        return std::make_shared<SyncV4Engine>(
                std::make_unique<SyncV4Service>(*m_api,
                                                *m_database,
                                                nullptr,
                                                std::function<QCoro::Task<void>()>(),
                                                options),
                nullptr);
    }

    std::shared_ptr<JsonFilePreferences> m_prefs;
    std::shared_ptr<LegacyDatabase> m_database;
    std::shared_ptr<ApiClient> m_api;
    std::shared_ptr<DbGateway> m_gateway;
    std::shared_ptr<AuthService> m_auth;
    ManualTimerSource m_timers;
    AppLifecycle m_lifecycle;
    std::unique_ptr<Container> m_box;
    std::shared_ptr<SyncNotifier> m_sync;
    QString m_companyId;
    std::shared_ptr<core_next::CoreAppDatabase> m_core;
};

} // namespace korvane::test
