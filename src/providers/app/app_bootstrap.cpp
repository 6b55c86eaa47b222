#include "providers/app/app_bootstrap.h"

#include "config/device_manager.h"
#include "config/environment_config.h"
#include "core_next/infrastructure/database/core_app_database.h"
#include "core_next/infrastructure/migration/migration_bridge_engine.h"
#include "core_next/infrastructure/migration/migration_completion_step.h"
#include "core_next/infrastructure/routing/pilot_cutover_gate.h"
#include "domain/services/detached_task.h"
#include "domain/services/error_boundary.h"
#include "domain/services/password_hash_service_impl.h"
#include "domain/services/telemetry_provider_observer.h"
#include "domain/services/telemetry_service.h"
#include "domain/services/tenant_identity_resolver.h"
#include "infrastructure/auth/auth_service.h"
#include "infrastructure/auth/device_activation_service.h"
#include "infrastructure/backup/backup_service.h"
#include "infrastructure/database/file/crash_recovery_manager.h"
#include "infrastructure/database/file/database_manager.h"
#include "infrastructure/database/gateway/db_gateway_impl.h"
#include "infrastructure/migration/cutoff_maintenance_lock.h"
#include "infrastructure/network/trusted_ca_http_overrides.h"
#include "infrastructure/notifications/sms_log_repository.h"
#include "infrastructure/repositories/sqlite_settings_repository.h"
#include "infrastructure/repositories/sqlite_user_repository.h"
#include "infrastructure/security/keychain_secret_store.h"
#include "infrastructure/security/sms_api_key_vault.h"
#include "platform/async/async.h"
#include "platform/async/timer_source.h"
#include "platform/clock/clock.h"
#include "platform/crash/crash_reporter.h"
#include "platform/json/json.h"
#include "platform/lifecycle/session_lock.h"
#include "platform/logging/log_categories.h"
#include "platform/paths/app_paths.h"
#include "platform/prefs/json_file_preferences.h"
#include "providers/app/app_restart_providers.h"
#include "providers/app/core_next_migration_providers.h"
#include "providers/app/core_next_routing_overrides.h"
#include "providers/app/core_service_providers.h"
#include "providers/app/repository_providers.h"
#include "providers/auth/auth_providers.h"
#include "providers/catalog/dataset_providers.h"
#include "providers/customers/customer_repository_provider.h"
#include "providers/hardware/hardware_providers.h"
#include "providers/hardware/shared_hardware_providers.h"
#include "providers/notifications/notification_providers.h"
#include "providers/printing/printing_providers.h"
#include "providers/settings/settings_providers.h"

#include <QDebug>
#include <QPointer>

#include <mutex>

namespace korvane {
namespace {

void print(const QString &line)
{
    qCInfo(lcStartup).noquote() << line;
}

QString bootstrapErrorText(const std::exception &error)
{
    return QString::fromUtf8(error.what());
}

// A running instance keeps this one from starting; a lock left by a run that ended abnormally
// is taken over, and the crash recovery of the start-up checks sees the same answer.
void takeSessionLock()
{
    const std::shared_ptr<SessionLock> lock
            = SessionLock::forPath(CrashRecoveryManager::defaultMarkerPath());
    const SessionLock::Outcome outcome = lock->acquire();
    if (outcome.state == SessionLock::State::HeldElsewhere)
        throw AnotherInstanceRunningError(outcome.detail);
    if (outcome.state == SessionLock::State::Failed)
        print(QStringLiteral("[AppBootstrap] Session lock unavailable: ") + outcome.detail);
}

void installTrustStore()
{
    try {
        if (!TrustedCaHttpOverrides::installFromFile(AppBootstrap::kTrustedRootResource))
            print(QStringLiteral("Trusted CA initialization failed: ")
                  + AppBootstrap::kTrustedRootResource + QStringLiteral(" is not packaged"));
    } catch (const std::exception &error) {
        print(QStringLiteral("Trusted CA initialization failed: ") + bootstrapErrorText(error));
    }
}

void restoreCutoffLock(Preferences &prefs)
{
    try {
        auto lock = std::make_shared<CutoffMaintenanceLock>(
                std::make_shared<SharedPreferencesMaintenanceStorage>(
                        SharedPreferencesMaintenanceStorage::withInstance(prefs)));
        lock->initializeFromStorage();
        DatabaseManager::instance().database().setCutoffLock(std::move(lock));
    } catch (const std::exception &error) {
        print(QStringLiteral("[Bootstrap] Cutoff lock initialization fallback: ")
              + bootstrapErrorText(error));
        DatabaseManager::instance().database().setCutoffLock(
                std::make_shared<CutoffMaintenanceLock>(
                        std::make_shared<SharedPreferencesMaintenanceStorage>(
                                SharedPreferencesMaintenanceStorage::withInstance(prefs))));
    }
}

// The sign-in service the first screen needs, with its tokens sealed by the credential store.
std::shared_ptr<AuthService> makeAuthService(std::shared_ptr<IUserRepository> users,
                                             std::shared_ptr<ApiClient> api)
{
    AuthService::Options options;
    options.secretStore = KeychainSecretStore::createDefault();
    return std::make_shared<AuthService>(std::move(users),
                                         std::make_shared<PasswordHashServiceImpl>(),
                                         std::move(api),
                                         std::move(options));
}

QCoro::Task<> moveSmsApiKeyOnce(std::shared_ptr<SmsApiKeyVault> vault)
{
    auto moving = vault->moveKeyInTheClear();
    co_await moving;
}

QString companyRecordText(const Json &record, const char *key)
{
    if (!record.contains(key) || record[key].is_null())
        return {};
    const Json &value = record[key];
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>()).trimmed();
    return QString::fromStdString(value.dump()).trimmed();
}

// Takes the cloud's company record into the settings of a shop that has not made the profile
// its own: local changes not yet pushed and a customised business name both win.
void takeOverCompanyRecord(Preferences &prefs, ISettingsRepository &settings, const Json &record)
{
    if (prefs.getBool(QStringLiteral("sync_v4_company_dirty")).value_or(false)) {
        print(QStringLiteral("[Auth] Local company changes are dirty; preserving local profile."));
        return;
    }
    const Settings stored = settings.getSettings();
    const QString korvane = QStringLiteral("Korvane OS");
    if (!stored.businessName.isEmpty() && stored.businessName != korvane) {
        print(QStringLiteral("[Auth] Local business profile is customized (") + stored.businessName
              + QStringLiteral("); keeping it."));
        return;
    }
    const QString name = companyRecordText(record, "name");
    if (name.isEmpty() || name == korvane)
        return;
    const auto orStored = [&](const char *key, const QString &current) {
        const QString value = companyRecordText(record, key);
        return value.isEmpty() ? current : value;
    };
    const QString taxNumber = companyRecordText(record, "tax_number");
    const QString email = companyRecordText(record, "email");
    settings.updateSettings(stored.copyWith({
            .businessName = name,
            .businessPhone = orStored("phone", stored.businessPhone),
            .businessAddress = orStored("address", stored.businessAddress),
            .businessTaxId
            = taxNumber.isEmpty() ? stored.businessTaxId : std::optional<QString>(taxNumber),
            .ownerName = orStored("owner_name", stored.ownerName),
            .businessEmail = email.isEmpty() ? stored.businessEmail : std::optional<QString>(email),
            .businessCity = orStored("city", stored.businessCity),
            .businessDistrict = orStored("district", stored.businessDistrict),
    }));
}

bool holdsAccessToken(const ApiClient &api)
{
    const std::optional<QString> token = api.jwtToken();
    return token && !token->isEmpty();
}

void sessionCheckNote(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception &error) {
        print(QStringLiteral("Startup session bootstrap note: ") + bootstrapErrorText(error));
    } catch (...) {
        print(QStringLiteral("Startup session bootstrap note: unknown error"));
    }
}

Container &need(const QPointer<Container> &container)
{
    if (!container)
        throw StateError(QStringLiteral("The application container is gone"));
    return *container;
}

// A synchronous read as a task, so it takes its place among the timed steps; it runs when the
// task is awaited.
template<typename Fn>
auto readLater(Fn fn) -> QCoro::Task<std::invoke_result_t<Fn>>
{
    if constexpr (std::is_void_v<std::invoke_result_t<Fn>>) {
        fn();
        co_return;
    } else {
        co_return fn();
    }
}

// The service is kept alive by the coroutine until the repair (and the user's answer) ends.
QCoro::Task<bool> attemptRepair(QPointer<Container> container)
{
    std::shared_ptr<IntegrityCheckService> service
            = need(container).read(integrityCheckServiceProvider);
    auto repairing = service->attemptDatabaseRepair();
    co_return co_await repairing;
}

QCoro::Task<> awaitDeviceRegistry(std::shared_ptr<HardwareDevicesNotifier> devices)
{
    auto loading = devices->loaded();
    co_await loading;
}

QCoro::Task<PrintRecoverySummary> startPrintingRuntime(std::shared_ptr<PrintingRuntime> runtime)
{
    auto starting = runtime->start();
    co_return co_await starting;
}

QCoro::Task<> fetchRemoteConfig(std::shared_ptr<RemoteConfigService> service)
{
    auto fetching = service->fetchAndActivate();
    co_await fetching;
}

// A presence that cannot be published now is not a reason to leave the worker stopped: the
// publisher tries again every minute.
QCoro::Task<> startSharedHardware(QPointer<Container> c, TimerSource *timers)
{
    QList<HardwareDevice> devices;
    {
        auto loading = withTimeout(need(c).read(hardwareDevicesProvider)->loaded(),
                                   StartupDiagnostics::kDeviceRegistryLimitMs,
                                   *timers);
        if (std::optional<QList<HardwareDevice>> loaded = co_await loading)
            devices = std::move(*loaded);
    }
    if (!need(c).read(remoteConfigServiceProvider)->isSharedHardwareEnabled())
        co_return;
    QList<HardwareDevice> local;
    for (const HardwareDevice &device : devices) {
        if (device.connectionType != HardwareConnectionType::cloud)
            local.append(device);
    }
    QString deferred;
    try {
        auto publishing = withTimeout(
                need(c).read(sharedHardwareServiceProvider)->publishPresence(std::move(local)),
                StartupDiagnostics::kDeviceRegistryLimitMs,
                *timers);
        if (!co_await publishing)
            deferred = StartupStepTimeout(StartupDiagnostics::kDeviceRegistryLimitMs).message();
    } catch (const std::exception &error) {
        deferred = bootstrapErrorText(error);
    }
    if (!deferred.isEmpty())
        print(QStringLiteral("Initial presence publish deferred: ") + deferred);
    need(c).read(sharedHardwareWorkerProvider)->start();
    need(c).read(sharedHardwarePresenceRuntimeProvider)->start();
}

// The move to Core Next as the start-up consults it before the program's container exists.
core_next::CoreNextBootstrapCoordinator startupCopy(Preferences &prefs)
{
    core_next::CoreNextBootstrapCoordinator::Dependencies deps;
    deps.legacy = &DatabaseManager::instance().database();
    deps.prefs = &prefs;
    return core_next::CoreNextBootstrapCoordinator(std::move(deps));
}

void copyAgainAtThisStart(core_next::CoreNextBootstrapCoordinator &copy, const QString &note)
{
    copy.markCopyDue(note);
    print(QStringLiteral("[AppBootstrap] ⚠️ ") + note);
}

// The tenant of the shop's name as the legacy file holds it now (the one a copy made now would
// be kept under); none when the name cannot be read.
std::optional<QString> tenantOfTheShopsName()
{
    try {
        // The program's own connection: the legacy file is open already, and an ordinary
        // signed-in shop comes here at every start.
        return core_next::migration::tenantIdForBusinessName(
                core_next::migration::legacyBusinessIdentity(
                        DatabaseManager::instance().database().getDatabase())
                        .name);
    } catch (const std::exception &error) {
        print(QStringLiteral("[AppBootstrap] ⚠️ İşletme adı okunamadı: ")
              + QString::fromUtf8(error.what()));
        return std::nullopt;
    }
}

// What the cut-over gate is asked for: the installation's stored company (the one kept with its
// activation id, which outlives a sign-out and works offline), none before the first sign-in.
// With KORVANE_CORE_NEXT_PILOT that company is on the pilot allow-list: it is asked for as the
// tenant its shop's name gives.
std::optional<QString> cutOverTenant(Preferences &prefs)
{
    const QString company = DeviceManager(prefs).deviceActivationCompanyId();
    if (company.isEmpty())
        return std::nullopt;
    if (EnvironmentConfig::current().coreNextPilot) {
        if (std::optional<QString> tenant = tenantOfTheShopsName())
            return tenant;
    }
    return company;
}

// Makes the move due again when the Core Next copy carries another tenant than the one the
// shop's name now gives and that tenant is the one the gate asks for. Every shop is copied at
// its first start, before it has signed in and been named, so an allowed shop's first copy
// carries a nameless shop's tenant and the gate would refuse it at every later start. An
// ordinary shop's name gives no tenant its company maps onto, so it is left as it is.
void redoCopyMadeUnderAnOlderName(Preferences &prefs, const std::optional<QString> &requested)
{
    core_next::CoreNextBootstrapCoordinator copy = startupCopy(prefs);
    if (!requested || copy.getPersistentState() != core_next::CoreNextMigrationState::completed)
        return;
    const std::optional<QString> tenant = tenantOfTheShopsName();
    if (!tenant || !TenantIdentityResolver::matches(requested, *tenant))
        return;
    copyAgainAtThisStart(
            copy,
            QStringLiteral("Core Next kopyası işletmenin şimdiki adından önce alınmış; "
                           "aktarım yeniden yapılacak."));
}

// Which core serves the counter in this run. A copy the legacy file has moved away from since it
// was proven, or one made by older rules of the copy, is never switched to while Core Next has
// nothing of its own: the migration becomes due again and this run stays on the legacy file
// until the fresh copy is proven.
std::vector<ProviderOverride> cutOverOverrides(Preferences &prefs)
{
    static std::once_flag generatorInstalled;
    std::call_once(generatorInstalled,
                   [] { CoreNextRoutingOverrides::installRuntimeOverrideGenerator(); });
    const std::optional<QString> requested = cutOverTenant(prefs);
    core_next::PilotGateResult gate = core_next::PilotCutoverGate::evaluate(prefs, requested);
    print(core_next::PilotCutoverGate::logLine(gate));
    if (gate.stopsStartup)
        throw CoreNextCutOverStopped(gate.stopReason, gate.errorReference);
    if (!gate.isPilotActive) {
        if (gate.status == core_next::PilotGateStatus::blockedTenantMismatch
            && !gate.coreNextHoldsOwnRecords)
            redoCopyMadeUnderAnOlderName(prefs, requested);
        return {};
    }
    if (!gate.coreNextHoldsOwnRecords) {
        core_next::CoreNextBootstrapCoordinator copy = startupCopy(prefs);
        if (copy.getPersistentState() == core_next::CoreNextMigrationState::completed) {
            if (!copy.isCopyByCurrentRules()) {
                copyAgainAtThisStart(copy,
                                     QStringLiteral("Core Next kopyası aktarımın eski kurallarıyla "
                                                    "alınmış; aktarım yeniden yapılacak."));
                return {};
            }
            if (!copy.isCopyCurrent()) {
                copyAgainAtThisStart(copy,
                                     QStringLiteral("Core Next kopyası alındıktan sonra legacy "
                                                    "veritabanında değişiklik yapılmış; aktarım "
                                                    "yeniden yapılacak."));
                return {};
            }
        }
    }
    return std::move(gate.overrides);
}

// The move to Core Next when it is due. A copy that completed now is switched to in this same
// start: the entry builds its container again, the cut-over gate sees the completed copy, and
// nothing is written to the legacy file between the copy and the switch.
QCoro::Task<> coordinateCoreNextMigration(QPointer<Container> c)
{
    using core_next::CoreNextMigrationState;
    const std::shared_ptr<core_next::CoreNextBootstrapCoordinator> coordinator
            = need(c).read(coreNextBootstrapCoordinatorProvider);
    const CoreNextMigrationState state = coordinator->getPersistentState();
    if (state == CoreNextMigrationState::failedBlocked) {
        print(QStringLiteral("[AppBootstrap] ⚠️ Core Next migration kalıcı blokaj durumunda. "
                             "Legacy akış korunuyor."));
        co_return;
    }
    if (state == CoreNextMigrationState::completed)
        co_return;
    print(QStringLiteral("[AppBootstrap] 🚀 Core Next migration runner aktif. Koordinasyon "
                         "başlatılıyor..."));
    const auto progress = need(c).read(coreNextMigrationProgressProvider);
    const std::shared_ptr<Preferences> prefs = need(c).read(sharedPreferencesProvider);
    const std::shared_ptr<AppRestart> restart = need(c).read(appRestartProvider);
    auto coordinating = coordinator->coordinate(
            [progress](const core_next::MigrationProgress &p) { progress->setState(p); });
    const core_next::BootstrapCoordinatorResult result = co_await coordinating;
    progress->setState(std::nullopt);
    if (!result.isSuccess) {
        print(QStringLiteral("[AppBootstrap] ⚠️ Core Next koordinasyonu başarısız: ")
              + result.error.value_or(QString()) + QStringLiteral(". Legacy akış korunuyor."));
        co_return;
    }
    prefs->setBool(QStringLiteral("core_next_pilot_enabled"), true);
    prefs->setBool(QStringLiteral("core_next_sales_engine_enabled"), true);
    print(QStringLiteral("[AppBootstrap] 🎉 Core Next migration ve mutabakat başarıyla "
                         "tamamlandı, pilot aktif edildi."));
    if (result.skipped)
        co_return;
    // Only a shop the gate would now put on Core Next needs the program built again; every
    // other shop keeps selling on the legacy file as it is.
    const core_next::PilotGateResult gate
            = core_next::PilotCutoverGate::evaluate(*prefs, cutOverTenant(*prefs));
    if (gate.isPilotActive || gate.stopsStartup)
        restart->restart();
}

} // namespace

AnotherInstanceRunningError::AnotherInstanceRunningError(QString holder)
    : AppError(QStringLiteral("Another instance holds the session lock: ") + holder)
    , m_holder(std::move(holder))
{ }

QCoro::Task<BootstrapResult> AppBootstrap::initPreApp()
{
    takeSessionLock();
    // A restore cut short between moving a live database aside and moving its copy in leaves
    // the file only under its ".bak" name: put it back before anything opens the databases.
    BackupService::recoverInterruptedRestore(DatabaseManager::instance().getLegacyDatabasePath());
    BackupService::recoverInterruptedRestore(core_next::CoreAppDatabase::defaultPath());
    installTrustStore();
    TelemetryService::instance().configure(AppPaths::documents());
    ErrorBoundary::install();

    auto prefs = std::make_shared<JsonFilePreferences>();
    Preferences::setInstance(prefs);
    restoreCutoffLock(*prefs);

    auto gateway = std::make_shared<DbGatewayImpl>(DatabaseManager::instance().database());
    auto users = std::make_shared<SqliteUserRepository>(gateway);
    auto api = std::make_shared<ApiClient>(EnvironmentConfig::current().apiBaseUrl);
    try {
        CrashReporter::instance().setTag(QStringLiteral("device_id"),
                                         DeviceManager(*prefs).getDeviceId());
    } catch (...) {
        // The tag is a convenience; the start goes on without it.
        qCInfo(lcStartup).noquote() << "Crash report tag not set:" << currentErrorText();
    }

    // Restores the stored sign-in (its failure fails the start) and, with a token, checks the
    // session online; an unreachable service only leaves a note.
    const std::shared_ptr<AuthService> auth = makeAuthService(users, api);
    auto companySettings = std::make_shared<SqliteSettingsRepository>(gateway);
    auth->setCompanyProfileHook([prefs, companySettings](Json record) -> QCoro::Task<void> {
        takeOverCompanyRecord(*prefs, *companySettings, record);
        co_return;
    });
    auth->setSignedInOnlineHook(DeviceActivationService::signInStep(api, prefs));
    auto initializing = auth->initialize();
    co_await initializing;
    if (holdsAccessToken(*api)) {
        std::exception_ptr failure;
        try {
            auto checking = auth->checkCurrentUserSessionOnline();
            co_await checking;
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure)
            sessionCheckNote(failure);
        auto fetching = auth->fetchCompanyProfile();
        co_await fetching;
    }
    AppBootstrap::clearAdminPinOnFirstRun(*gateway, *users);
    // An SMS key an older version left in the settings row leaves it for the credential store
    // now, not only when the SMS sender first asks for it.
    runDetached(moveSmsApiKeyOnce(std::make_shared<SmsApiKeyVault>(
                        gateway, KeychainSecretStore::createDefault())),
                QStringLiteral("AppBootstrap.smsApiKey"));

    // The selected market-price dataset, mounted once for every reader of the catalogue; it
    // keeps the preference store it reads alive.
    const std::shared_ptr<DatasetLoaderService> datasets(
            new DatasetLoaderService(*prefs), [prefs](DatasetLoaderService *d) { delete d; });
    datasets->init();

    std::vector<ProviderOverride> cutOver = cutOverOverrides(*prefs);

    BootstrapResult result;
    result.overrides.push_back(authServiceProvider.overrideWithValue(auth));
    result.overrides.push_back(apiClientProvider.overrideWithValue(api));
    result.overrides.push_back(sharedPreferencesProvider.overrideWithValue(prefs));
    result.overrides.push_back(datasetLoaderServiceProvider.overrideWithValue(datasets));
    result.overrides.push_back(coreNextMigrationRunnerProvider.overrideWithValue(
            std::make_shared<core_next::MigrationRunner>(core_next::makeMigrationRunner())));
    std::move(cutOver.begin(), cutOver.end(), std::back_inserter(result.overrides));
    result.observers.push_back(
            std::make_shared<TelemetryProviderObserver>(TelemetryService::instance()));
    co_return result;
}

StartupDiagnostics::Services AppBootstrap::diagnosticsServices(Container &container)
{
    const QPointer<Container> c = &container;
    StartupDiagnostics::Services s;
    s.runIntegrityDiagnostics = [c] {
        return readLater(
                [c] { return need(c).read(integrityCheckServiceProvider)->runDiagnostics(); });
    };
    s.attemptDatabaseRepair = [c] {
        return attemptRepair(c);
    };
    s.coordinateCoreNextMigration = [c] {
        return coordinateCoreNextMigration(c);
    };
    s.rollbackState = [c] {
        return need(c)
                .read(sharedPreferencesProvider)
                ->getString(StartupDiagnostics::kRollbackStateKey);
    };
    s.checkForCrashOnStartup = [c] {
        return readLater([c] {
            return need(c).read(crashRecoveryManagerProvider)->checkForCrashOnStartup();
        });
    };
    s.recoverInterruptedSyncJobs = [c] {
        return readLater([c] {
            return need(c).read(crashRecoveryManagerProvider)->recoverInterruptedSyncJobs();
        });
    };
    s.resetStuckSmsJobs = [c] {
        return readLater([c] {
            if (const auto logs = std::dynamic_pointer_cast<SmsLogRepository>(
                        need(c).read(smsLogRepositoryProvider)))
                logs->resetStuckJobs();
        });
    };
    s.loadDeviceRegistry = [c] {
        return awaitDeviceRegistry(need(c).read(hardwareDevicesProvider));
    };
    s.startPrintingRuntime = [c] {
        return startPrintingRuntime(need(c).read(printingRuntimeProvider));
    };
    s.fetchRemoteConfig = [c] {
        return fetchRemoteConfig(need(c).read(remoteConfigServiceProvider));
    };
    s.startSharedHardware = [c](TimerSource &timers) {
        return startSharedHardware(c, &timers);
    };
    s.warmUps.push_back(
            { QStringLiteral("settings"),
              QStringLiteral("Settings pre-warm warning at startup: "),
              { [c] { return readLater([c] { need(c).read(settingsRepositoryProvider); }); },
                [c] {
                    return readLater([c] { need(c).read(settingsProvider); });
                } } });
    s.warmUps.push_back(
            { QStringLiteral("products"),
              QStringLiteral("Product pre-warm warning at startup: "),
              { [c] { return readLater([c] { need(c).read(productRepositoryProvider); }); },
                [c] {
                    return readLater([c] {
                        need(c).read(productRepositoryProvider)->getInventorySummary();
                    });
                },
                [c] {
                    return readLater(
                            [c] { need(c).read(productRepositoryProvider)->getCategories(); });
                } } });
    s.warmUps.push_back(
            { QStringLiteral("customers"),
              QStringLiteral("Customer pre-warm warning at startup: "),
              { [c] { return readLater([c] { need(c).read(customerRepositoryProvider); }); },
                [c] {
                    return readLater([c] { need(c).read(customerRepositoryProvider)->count(); });
                } } });
    return s;
}

QCoro::Task<StartupDiagnosticsResult> AppBootstrap::runStartupDiagnostics(Container &container,
                                                                          TimerSource &timers)
{
    return StartupDiagnostics::run(
            StartupDiagnostics::standardSteps(diagnosticsServices(container), timers));
}

QCoro::Task<StartupDiagnosticsResult> AppBootstrap::runStartupDiagnostics(Container &container)
{
    return runStartupDiagnostics(container, TimerSource::system());
}

void AppBootstrap::clearAdminPinOnFirstRun(DbGateway &gateway, IUserRepository &users)
{
    try {
        if (users.count() > 0)
            return;
        gateway.rawUpdate(
                QStringLiteral("UPDATE settings SET admin_pin_code = NULL, updated_at = ?"),
                { json::nowIso8601() });
    } catch (const std::exception &error) {
        print(QStringLiteral("Failed to check or reset onboarding status: ")
              + bootstrapErrorText(error));
    }
}

} // namespace korvane
