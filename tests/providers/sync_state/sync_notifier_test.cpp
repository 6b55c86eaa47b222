#include "config/device_manager.h"
#include "core_next/infrastructure/sync/sync_v4_http_client.h"
#include "infrastructure/database/database_fixture.h"
#include "infrastructure/migration/cutoff_maintenance_active_exception.h"
#include "infrastructure/network/api_exception.h"
#include "platform/async/completer.h"
#include "platform/async/timer_source.h"
#include "platform/lifecycle/app_lifecycle.h"
#include "platform/prefs/in_memory_preferences.h"
#include "providers/app/network_providers.h"
#include "providers/app/preferences_providers.h"
#include "providers/app/repository_providers.h"
#include "providers/catalog/product_filter_providers.h"
#include "providers/customers/customer_repository_provider.h"
#include "providers/sales/sales_controller_providers.h"
#include "providers/sync/sync_error_humanizer.h"
#include "providers/sync/sync_providers.h"
#include "support/await_task.h"
#include "support/telemetry_capture.h"

#include <deque>

namespace korvane {
namespace {

using test::awaitTask;

// A cycle whose every run waits until the test ends it with an outcome or an error.
class ScriptedSyncEngine final : public SyncEngine
{
public:
    QCoro::Task<SyncCycleOutcome> sync() override
    {
        Completer<SyncCycleOutcome> run;
        m_runs.push_back(run);
        ++cycles;
        co_return co_await run.future();
    }
    QCoro::Task<> resetOperationalData() override
    {
        ++resets;
        if (resetFailure)
            std::rethrow_exception(resetFailure);
        co_return;
    }
    QCoro::Task<> resetProductCatalog() override
    {
        ++resets;
        co_return;
    }

    bool running() const { return !m_runs.empty(); }
    void finish(SyncCycleOutcome outcome = {})
    {
        Completer<SyncCycleOutcome> run = m_runs.front();
        m_runs.pop_front();
        run.complete(std::move(outcome));
    }
    void fail(std::exception_ptr error)
    {
        Completer<SyncCycleOutcome> run = m_runs.front();
        m_runs.pop_front();
        run.completeError(error);
    }

    int cycles = 0;
    int resets = 0;
    std::exception_ptr resetFailure;

private:
    std::deque<Completer<SyncCycleOutcome>> m_runs;
};

class SyncNotifierTest : public test::LegacyDatabaseTest
{
protected:
    void SetUp() override
    {
        LegacyDatabaseTest::SetUp();
        DeviceManager(*prefs).setDeviceActivationId(QStringLiteral("c-1"), QStringLiteral("act-1"));
    }

    void TearDown() override
    {
        // Cycles still waiting end before the holder goes.
        while (engine->running())
            engine->finish();
        test::processEvents();
        box.reset();
        LegacyDatabaseTest::TearDown();
    }

    // The holder as the program creates it: its start-up run has begun the first cycle.
    SyncNotifier &holder()
    {
        if (!box) {
            std::vector<ProviderOverride> overrides {
                    ownDatabase(),
                    sharedPreferencesProvider.overrideWithValue(prefs),
                    apiClientProvider.overrideWithValue(api),
                    syncEngineProvider.overrideWithValue(legacyEngine ? engine : nullptr),
                    syncSessionCheckProvider.overrideWithValue(std::make_shared<SyncRun>(
                            [this]() -> QCoro::Task<> {
                                ++sessionChecks;
                                co_return;
                            })),
                    allProductsProvider.overrideWithValue(
                            std::make_shared<QList<ProductEntity>>()),
                    customerRepositoryProvider.overrideWithValue(nullptr),
                    syncProvider.overrideWith([this](Ref &ref) {
                        return std::make_shared<SyncNotifier>(
                                ref,
                                SyncNotifierOptions { .timers = &timers, .lifecycle = &lifecycle });
                    }),
            };
            for (ProviderOverride &o : extraOverrides)
                overrides.push_back(std::move(o));
            box = std::make_unique<Container>(std::move(overrides));
            notifier = box->read(syncProvider);
        }
        return *notifier;
    }

    // Ends the start-up run's first cycle.
    void finishFirst(SyncCycleOutcome outcome = {})
    {
        ASSERT_EQ(engine->cycles, 1);
        engine->finish(std::move(outcome));
    }

    void insertOutbox(const char *mutationId, const char *state)
    {
        gateway.rawInsert(QStringLiteral("INSERT INTO sync_outbox_v4 (mutation_id, entity_type, "
                                         "entity_id, operation, payload, state, created_at) "
                                         "VALUES (?, 'customer', 'c-9', 'UPSERT', '{}', ?, "
                                         "'2026-12-15T09:00:00.000')"),
                          { mutationId, state });
    }

    void insertConflict(const char *mutationId, const char *detectedAt)
    {
        gateway.rawInsert(QStringLiteral("INSERT INTO sync_conflicts_v4 (mutation_id, "
                                         "entity_type, entity_id, server_revision, detected_at) "
                                         "VALUES (?, 'customer', 'c-9', 7, ?)"),
                          { mutationId, detectedAt });
    }

    std::shared_ptr<InMemoryPreferences> prefs = std::make_shared<InMemoryPreferences>();
    std::shared_ptr<ApiClient> api
            = std::make_shared<ApiClient>(QStringLiteral("http://127.0.0.1:9/api/v1"));
    std::shared_ptr<ScriptedSyncEngine> engine = std::make_shared<ScriptedSyncEngine>();
    // Without the legacy cycle the holder runs the Core Next run alone.
    bool legacyEngine = true;
    std::vector<ProviderOverride> extraOverrides;
    ManualTimerSource timers;
    AppLifecycle lifecycle;
    int sessionChecks = 0;
    std::unique_ptr<Container> box;
    std::shared_ptr<SyncNotifier> notifier;
};

TEST_F(SyncNotifierTest, TriggersDuringACycleGiveExactlyOneMoreCycle)
{
    SyncNotifier &sync = holder();
    ASSERT_EQ(engine->cycles, 1);
    EXPECT_EQ(sync.state().status, SyncStatus::syncing);
    for (int i = 0; i < 3; ++i)
        awaitTask(sync.triggerSync());
    EXPECT_EQ(engine->cycles, 1);

    engine->finish({ .synced = 4 });
    ASSERT_TRUE(test::waitUntil([&] { return engine->cycles == 2; }));
    EXPECT_EQ(sync.state().status, SyncStatus::syncing);
    engine->finish();
    test::processEvents();
    EXPECT_EQ(engine->cycles, 2);
    EXPECT_EQ(sync.state().status, SyncStatus::success);
    EXPECT_EQ(sessionChecks, 2);
    // The periodic timer came with the first run and asks again after its period.
    EXPECT_TRUE(sync.hasTimer());
    timers.advanceMs(SyncNotifier::kPeriodMs);
    EXPECT_EQ(engine->cycles, 3);
}

TEST_F(SyncNotifierTest, PublishesEachOutcomeWithItsUserText)
{
    test::TelemetryCapture telemetry(TelemetryService::instance());
    SyncNotifier &sync = holder();
    const QString conflicts
            = QStringLiteral("3 kayıt başka bir aygıttaki daha yeni değişiklikle çakıştı.");
    const struct
    {
        std::optional<SyncCycleOutcome> outcome;
        std::exception_ptr error;
        SyncStatus status;
        QString lastError;
        QString shown;
        const char *event;
    } cases[] = {
        { SyncCycleOutcome { .synced = 4 }, nullptr, SyncStatus::success, {}, {}, nullptr },
        { SyncCycleOutcome { .failed = 3, .errors = { conflicts } }, nullptr, SyncStatus::error,
          conflicts, conflicts, "sync_partial_failure" },
        { SyncCycleOutcome { .failed = 2 }, nullptr, SyncStatus::error,
          QStringLiteral("Sync failed"), QStringLiteral("Sync failed"), "sync_partial_failure" },
        { std::nullopt,
          std::make_exception_ptr(std::runtime_error("ClientException: Failed host lookup: 'x'")),
          SyncStatus::error, QStringLiteral("ClientException: Failed host lookup: 'x'"),
          SyncErrorHumanizer::kNetworkText, "sync_network_offline" },
        { std::nullopt, std::make_exception_ptr(ApiException::sessionExpired()),
          SyncStatus::error, QStringLiteral("ApiException: Session expired (Status: 401)"),
          SyncErrorHumanizer::kSessionText, "sync_session_expired" },
        { std::nullopt, std::make_exception_ptr(std::runtime_error("")), SyncStatus::error, {},
          SyncErrorHumanizer::kUnknownText, nullptr },
    };
    finishFirst();
    for (const auto &c : cases) {
        telemetry.entries.clear();
        QCoro::Task<> cycle = sync.triggerSync();
        ASSERT_TRUE(engine->running());
        if (c.outcome)
            engine->finish(*c.outcome);
        else
            engine->fail(c.error);
        awaitTask(std::move(cycle));
        const SyncState &s = sync.state();
        EXPECT_EQ(s.status, c.status) << c.shown.toStdString();
        EXPECT_EQ(s.lastError.value_or(QString()), c.lastError);
        EXPECT_EQ(s.userFriendlyError.value_or(QString()), c.shown);
        if (c.status == SyncStatus::success) {
            EXPECT_EQ(s.lastSyncedCount, 4);
            EXPECT_TRUE(s.lastSyncAt.has_value());
        }
        if (c.event) {
            EXPECT_EQ(telemetry.named(QString::fromLatin1(c.event)).size(), 1u) << c.event;
        }
    }
}

TEST_F(SyncNotifierTest, RefreshesOnlyTheGroupsWhoseDataCame)
{
    SyncNotifier &sync = holder();
    QStringList told;
    QObject context;
    box->read(allProductsProvider);
    box->listen(allProductsProvider, &context, [&] { told << QStringLiteral("products"); });
    box->read(customerRepositoryProvider);
    box->listen(customerRepositoryProvider, &context, [&] { told << QStringLiteral("customers"); });

    finishFirst({ .synced = 4 });
    EXPECT_TRUE(told.isEmpty()) << "nothing pulled, nothing refreshed";

    QCoro::Task<> cycle = sync.triggerSync();
    engine->finish({ .pulled = 2, .changedEntityTypes = { QStringLiteral("customer") } });
    awaitTask(std::move(cycle));
    EXPECT_EQ(told, QStringList { QStringLiteral("customers") });
}

TEST_F(SyncNotifierTest, NoSessionOrNoActivationIsAnErrorNeverSynchronised)
{
    insertOutbox("m-1", "PENDING");
    DeviceManager(*prefs).setDeviceActivationId(QStringLiteral("c-1"), QString());
    SyncNotifier &sync = holder();
    EXPECT_EQ(engine->cycles, 0);
    EXPECT_EQ(sync.state().status, SyncStatus::error);
    EXPECT_EQ(sync.state().userFriendlyError, SyncErrorHumanizer::kSessionText);
    EXPECT_EQ(sync.state().pendingOutboxCount, 1);
}

TEST_F(SyncNotifierTest, AFailedCoreNextRunShowsItsTurkishTextAndLogsTheRawOne)
{
    test::TelemetryCapture telemetry(TelemetryService::instance());
    std::exception_ptr failure;
    int runs = 0;
    legacyEngine = false;
    extraOverrides = {
        coreNextSalesEngineEnabledProvider.overrideWith(
                [](Ref &) { return std::make_shared<StateNotifier<bool>>(true); }),
        coreNextSyncExecutorProvider.overrideWithValue(std::make_shared<SyncRun>(
                [&runs, &failure]() -> QCoro::Task<> {
                    ++runs;
                    if (failure)
                        std::rethrow_exception(failure);
                    co_return;
                })),
    };
    SyncNotifier &sync = holder();
    ASSERT_TRUE(test::waitUntil([&] { return runs == 1 && sync.state().status == SyncStatus::success; }));

    using namespace core_next;
    const QString bad = QStringLiteral("SyncBadRequestException: bozuk istek (status: 400)");
    const struct
    {
        std::exception_ptr error;
        QString shown;
        const char *type;
        const char *kind;
        std::optional<int> status;
    } cases[] = {
        { std::make_exception_ptr(SyncUnauthorizedException(QStringLiteral("INVALID_TOKEN"), 401)),
          SyncErrorHumanizer::kSessionText, "SyncUnauthorizedException", "session", 401 },
        { std::make_exception_ptr(SyncForbiddenException(QStringLiteral("HTTP 403"), 403)),
          SyncErrorHumanizer::kSessionText, "SyncForbiddenException", "session", 403 },
        { std::make_exception_ptr(SyncTimeoutException(QStringLiteral("Sunucu bağlantısı zaman aşımına uğradı."))),
          SyncErrorHumanizer::kNetworkText, "SyncTimeoutException", "network", std::nullopt },
        { std::make_exception_ptr(SyncServerException(QStringLiteral("HTTP 500"), 500)),
          SyncErrorHumanizer::kNetworkText, "SyncServerException", "network", 500 },
        { std::make_exception_ptr(SyncNetworkException(QStringLiteral("Ağ bağlantı hatası: Connection closed"))),
          SyncErrorHumanizer::kNetworkText, "SyncNetworkException", "network", std::nullopt },
        // A 404 is no outage; what the holder cannot name it shows as it came.
        { std::make_exception_ptr(SyncServerException(QStringLiteral("HTTP 404"), 404)),
          QStringLiteral("SyncServerException: HTTP 404 (status: 404)"), "SyncServerException", "other", 404 },
        { std::make_exception_ptr(SyncBadRequestException(QStringLiteral("bozuk istek"), 400)), bad,
          "SyncBadRequestException", "other", 400 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.type);
        telemetry.entries.clear();
        failure = c.error;
        awaitTask(sync.triggerSync());
        const QString raw = ErrorInfo::from(c.error).text;
        EXPECT_EQ(sync.state().status, SyncStatus::error);
        EXPECT_EQ(sync.state().lastError.value_or(QString()), raw);
        EXPECT_EQ(sync.state().userFriendlyError.value_or(QString()), c.shown);
        const auto logged = telemetry.named(QStringLiteral("core_next_sync_failed"));
        ASSERT_EQ(logged.size(), 1u);
        const Json data = logged.front().data();
        EXPECT_EQ(data["error"], Json(raw));
        EXPECT_EQ(data["type"], c.type);
        EXPECT_EQ(data["kind"], c.kind);
        EXPECT_EQ(data["status"], c.status ? Json(*c.status) : Json());
        EXPECT_EQ(data["context"], "SyncNotifier.coreNextSync");
    }
    failure = nullptr;
    awaitTask(sync.triggerSync());
    EXPECT_EQ(sync.state().status, SyncStatus::success);
    EXPECT_FALSE(sync.state().userFriendlyError.has_value());
}

TEST_F(SyncNotifierTest, TheCutoffLockHoldsCyclesAndRefusesAFullSync)
{
    SyncNotifier &sync = holder();
    finishFirst();
    installLock(R"({"phase":"locked"})");
    const SyncState before = sync.state();
    awaitTask(sync.triggerSync());
    EXPECT_EQ(engine->cycles, 1);
    EXPECT_EQ(sync.state(), before);
    EXPECT_THROW(awaitTask(sync.forceFullSync()), CutoffMaintenanceActiveException);
    EXPECT_EQ(engine->cycles, 1);
}

TEST_F(SyncNotifierTest, FullSyncForgetsTheCursorAndRunsACycle)
{
    gateway.rawInsert(QStringLiteral("INSERT INTO sync_cursor_v4 (key, cursor) VALUES ('global', 5120)"));
    SyncNotifier &sync = holder();
    finishFirst();
    QCoro::Task<> full = sync.forceFullSync();
    EXPECT_EQ(count(QStringLiteral("sync_cursor_v4")), 0);
    EXPECT_EQ(engine->cycles, 2);
    engine->finish();
    awaitTask(std::move(full));
    EXPECT_EQ(sync.state().status, SyncStatus::success);
}

TEST_F(SyncNotifierTest, ReturningToTheForegroundStartsACyclePausingDoesNot)
{
    holder();
    finishFirst();
    lifecycle.handleApplicationState(Qt::ApplicationActive);
    lifecycle.handleApplicationState(Qt::ApplicationSuspended);
    test::processEvents();
    EXPECT_EQ(engine->cycles, 1);
    lifecycle.handleApplicationState(Qt::ApplicationActive);
    test::processEvents();
    EXPECT_EQ(engine->cycles, 2);
}

TEST_F(SyncNotifierTest, FactoryResetPreparationWaitsForTheCycleAndStopsForGood)
{
    SyncNotifier &sync = holder();
    ASSERT_TRUE(engine->running());
    QCoro::Task<> preparing = sync.prepareForFactoryReset();
    EXPECT_FALSE(sync.isSuspended());
    engine->finish();
    awaitTask(std::move(preparing));
    EXPECT_TRUE(sync.isSuspended());
    EXPECT_FALSE(sync.hasTimer());
    EXPECT_EQ(sync.state(), SyncState {});
    awaitTask(sync.triggerSync());
    timers.advanceMs(SyncNotifier::kPeriodMs * 2);
    EXPECT_EQ(engine->cycles, 1);
    EXPECT_THROW(awaitTask(sync.resetOperationalData()), StateError);
}

TEST_F(SyncNotifierTest, AResetGivesUpAfterThirtySecondsOfARunningCycle)
{
    SyncNotifier &sync = holder();
    QCoro::Task<> reset = sync.resetOperationalData();
    timers.advanceMs(SyncNotifier::kActiveWaitLimitMs);
    try {
        awaitTask(std::move(reset));
        FAIL() << "the reset went ahead";
    } catch (const StateError &e) {
        EXPECT_EQ(e.message(), SyncNotifier::kWaitFailedText);
    }
    EXPECT_EQ(engine->resets, 0);
    EXPECT_EQ(sync.state().status, SyncStatus::syncing);
    EXPECT_FALSE(sync.isSuspended());

    finishFirst();
    box->read(productCategoryFilterProvider)->setState(QStringLiteral("Süt"));
    box->read(productCategoriesStateProvider)->setState({ QStringLiteral("Süt") });
    awaitTask(sync.resetProductCatalog());
    EXPECT_EQ(box->read(productCategoryFilterProvider)->state(), std::nullopt);
    EXPECT_TRUE(box->read(productCategoriesStateProvider)->state().isEmpty());
    EXPECT_EQ(engine->resets, 1);
    EXPECT_EQ(sync.state().status, SyncStatus::success);
    EXPECT_FALSE(sync.isSuspended());

    // A refused reset reaches the caller and leaves the holder running.
    engine->resetFailure = std::make_exception_ptr(StateError(QStringLiteral("Sunucu reddetti.")));
    EXPECT_THROW(awaitTask(sync.resetOperationalData()), StateError);
    EXPECT_EQ(sync.state().status, SyncStatus::error);
    EXPECT_EQ(sync.state().lastError, QStringLiteral("Sunucu reddetti."));
    EXPECT_FALSE(sync.isSuspended());
}

TEST_F(SyncNotifierTest, ResolvingConflictsGivesTheRefusedChangesUp)
{
    insertConflict("m-1", "2026-12-15T09:00:00.000");
    insertConflict("m-2", "2026-12-15T10:00:00.000");
    insertOutbox("m-1", "CONFLICT");
    insertOutbox("m-3", "PENDING");
    SyncNotifier &sync = holder();
    finishFirst();
    EXPECT_EQ(sync.state().unresolvedConflictCount, 2);
    const QList<SyncConflictRow> open = sync.getUnresolvedConflicts();
    ASSERT_EQ(open.size(), 2);
    EXPECT_EQ(open[0].detectedAt, QStringLiteral("2026-12-15T10:00:00.000"));
    EXPECT_EQ(open[0].serverRevision, QStringLiteral("7"));

    sync.resolveAllConflicts();
    EXPECT_EQ(sync.state().unresolvedConflictCount, 0);
    EXPECT_EQ(sync.state().pendingOutboxCount, 1);
    EXPECT_EQ(count(QStringLiteral("sync_outbox_v4")), 1);
    EXPECT_EQ(gateway.rawQuery(QStringLiteral("SELECT COUNT(*) AS n FROM sync_conflicts_v4 "
                                              "WHERE resolved_at IS NOT NULL"))
                      .at(0)["n"]
                      .get<qint64>(),
              2);
    EXPECT_TRUE(sync.getUnresolvedConflicts().isEmpty());
}

} // namespace
} // namespace korvane
