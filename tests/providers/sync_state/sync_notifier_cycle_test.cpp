/*
 * Runs the synchronisation state holder with a real engine and service against the local cloud
 * double, and checks the state it publishes. A test first fills the outbox and arranges any
 * failure, then calls holder(), which builds the container and thereby starts the first cycle. It
 * waits until the status leaves syncing, and only then reads the counts, the error text and the
 * requests the cloud received.
 */
#include "infrastructure/sync_cycle/sync_cycle_fixture.h"
#include "infrastructure/sync_v4/sync_engine.h"
#include "platform/lifecycle/app_lifecycle.h"
#include "providers/app/network_providers.h"
#include "providers/app/preferences_providers.h"
#include "providers/sync/sync_error_humanizer.h"
#include "providers/sync/sync_providers.h"

namespace korvane {
namespace {

using test::awaitTask;

// The state holder running the real cycle against the loopback cloud.
class SyncNotifierCycleTest : public test::SyncCycleTest
{
protected:
    // The container goes first because its providers point at objects of the base fixture.
    void TearDown() override
    {
        box.reset();
        SyncCycleTest::TearDown();
    }

    // Reading the provider creates the notifier, which begins a cycle without being asked. Outbox
    // entries, scripted answers and stored activations must therefore be in place before this
    // call. The returned reference stays valid as long as the notifier member holds the object.
    SyncNotifier &holder()
    {
        SyncV4Options options;
        options.preferences = &prefs;
        // Looked up at each call through the fixture, so the service sees the value current at
        // that moment.
        options.companyId = [this] { return companyId; };
        options.supportDirectory = support.path();
        options.timers = &timers;
        auto engine = std::make_shared<SyncV4Engine>(
                std::make_unique<SyncV4Service>(api, database, nullptr,
                                                std::function<QCoro::Task<void>()>(), options),
                nullptr);
        // Wraps a fixture member in a shared_ptr that deletes nothing, because the fixture keeps
        // ownership.
        const auto unowned = [](auto *p) {
            using T = std::remove_pointer_t<decltype(p)>;
            return std::shared_ptr<T>(p, [](T *) {});
        };
        // The preferences are cast to their base class so that the deduced pointer type fits the
        // provider. The session check is replaced by a task that finishes at once, leaving the
        // cycle itself as the thing under test.
        box = std::make_unique<Container>(std::vector<ProviderOverride> {
                ownDatabase(),
                apiClientProvider.overrideWithValue(unowned(&api)),
                sharedPreferencesProvider.overrideWithValue(
                        unowned(static_cast<Preferences *>(&prefs))),
                syncEngineProvider.overrideWithValue(engine),
                syncSessionCheckProvider.overrideWithValue(
                        std::make_shared<SyncRun>([]() -> QCoro::Task<> { co_return; })),
                syncProvider.overrideWith([this](Ref &ref) {
                    return std::make_shared<SyncNotifier>(
                            ref, SyncNotifierOptions { .timers = &timers, .lifecycle = &lifecycle });
                }),
        });
        notifier = box->read(syncProvider);
        return *notifier;
    }

    // True after a failure as well as a success, so callers still have to check which status they
    // got.
    bool settled() { return notifier->state().status != SyncStatus::syncing; }

    // Declared ahead of the container and the notifier, which is given its address, so it is
    // destroyed after them.
    AppLifecycle lifecycle;
    std::unique_ptr<Container> box;
    std::shared_ptr<SyncNotifier> notifier;
};

TEST_F(SyncNotifierCycleTest, ACycleSendsTheOutboxAndEndsSynchronised)
{
    enqueue(QStringLiteral("customer"), QStringLiteral("c-1"));
    enqueue(QStringLiteral("customer"), QStringLiteral("c-2"));
    SyncNotifier &sync = holder();
    // The count is already there when holder() returns, before the cycle has emptied the outbox.
    EXPECT_EQ(sync.state().pendingOutboxCount, 2);
    ASSERT_TRUE(test::waitUntil([&] { return settled(); }, 20000));
    EXPECT_EQ(sync.state().status, SyncStatus::success) << sync.state().lastError.value_or("").toStdString();
    EXPECT_EQ(sync.state().lastSyncedCount, 2);
    EXPECT_EQ(sync.state().pendingOutboxCount, 0);
    EXPECT_FALSE(sync.state().userFriendlyError.has_value());
    // Both entries travel in a single push request rather than one each.
    EXPECT_EQ(received("/api/v4/sync/push").size(), 1u);
}

TEST_F(SyncNotifierCycleTest, AServerFailureKeepsTheOutboxAndSaysTheServerIsOutOfReach)
{
    enqueue(QStringLiteral("customer"), QStringLiteral("c-1"));
    Json args = Json::object();
    args["path"] = "/api/v4/sync/push";
    args["status"] = 503;
    // Scripted before holder(), because the cycle that has to meet the 503 starts there.
    control("script", args);
    SyncNotifier &sync = holder();
    ASSERT_TRUE(test::waitUntil([&] { return settled(); }, 20000));
    EXPECT_EQ(sync.state().status, SyncStatus::error);
    EXPECT_EQ(sync.state().userFriendlyError, SyncErrorHumanizer::kNetworkText)
            << sync.state().lastError.value_or("").toStdString();
    // The refused entry must stay queued, otherwise the change would be lost.
    EXPECT_EQ(sync.state().pendingOutboxCount, 1);

    // The next cycle gets through and clears the error.
    QCoro::Task<> again = sync.triggerSync();
    // The script is not withdrawn, so this relies on the 503 no longer applying to the second
    // cycle.
    awaitTask(std::move(again), 20000);
    EXPECT_EQ(sync.state().status, SyncStatus::success);
    EXPECT_EQ(sync.state().pendingOutboxCount, 0);
}

TEST_F(SyncNotifierCycleTest, AnActivationOfAnotherCompanyRunsNoCycleAndAsksForASignIn)
{
    // The stored activation names a company other than the fixture's own, and it must be there
    // before the first cycle looks for one.
    DeviceManager(prefs).setDeviceActivationId(QStringLiteral("another-company"),
                                               QStringLiteral("act-other"));
    enqueue(QStringLiteral("customer"), QStringLiteral("c-1"));
    SyncNotifier &sync = holder();
    ASSERT_TRUE(test::waitUntil([&] { return settled(); }, 20000));
    EXPECT_EQ(sync.state().status, SyncStatus::error);
    EXPECT_EQ(sync.state().userFriendlyError, SyncErrorHumanizer::kSessionText)
            << sync.state().lastError.value_or("").toStdString();
    // An empty push list together with an unchanged count of 1 shows that the cycle stopped before
    // sending anything, so no record reached the cloud under the wrong activation.
    EXPECT_TRUE(received("/api/v4/sync/push").empty());
    EXPECT_EQ(sync.state().pendingOutboxCount, 1);
}

} // namespace
} // namespace korvane
