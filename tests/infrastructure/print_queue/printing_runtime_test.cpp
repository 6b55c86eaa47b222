#include "print_store_fixture.h"
#include "scripted_printing.h"

#include "domain/printing/print_queue_coordinator.h"
#include "infrastructure/printing/printing_runtime.h"
#include "platform/async/timer_source.h"
#include "support/coro_test_support.h"

namespace korvane {
namespace {

using Mode = test::ScriptedTransport::Mode;

class PrintingRuntimeTest : public test::PrintStoreTest
{
protected:
    void SetUp() override
    {
        addDevice(QStringLiteral("kasa"));
        routeTo(PrintDocumentKind::receipt,
                QStringLiteral("kasa"),
                QStringLiteral("receipt-default-v1"));
    }
    void TearDown() override
    {
        runtime.dispose();
        transport->releaseAll();
        test::PrintStoreTest::TearDown();
    }

    void queue(int jobs, const QString &device = QStringLiteral("kasa"))
    {
        for (int i = 0; i < jobs; ++i)
            repo.enqueueForDevice(device, PrintDocumentKind::receipt, QStringLiteral("{}"));
    }

    qint64 jobsIn(const char *state)
    {
        return gateway
                .rawQuery(QStringLiteral("SELECT COUNT(*) AS n FROM print_jobs WHERE state = ?"),
                          { QString::fromLatin1(state) })
                .at(0)["n"]
                .get<qint64>();
    }

    PrintRecoverySummary start()
    {
        const auto outcome = test::start(runtime.start());
        EXPECT_TRUE(test::finish(outcome));
        if (outcome->error)
            std::rethrow_exception(outcome->error);
        return outcome->value.value_or(PrintRecoverySummary {});
    }

    QString startFailure()
    {
        try {
            start();
        } catch (const std::exception &error) {
            return QString::fromUtf8(error.what());
        }
        return QStringLiteral("<started>");
    }

    ManualTimerSource timers { clock };
    std::shared_ptr<test::ScriptedRenderer> renderer = std::make_shared<test::ScriptedRenderer>();
    std::shared_ptr<test::ScriptedTransport> transport
            = std::make_shared<test::ScriptedTransport>();
    std::shared_ptr<PrintingRepository> store { shared, &repo };
    std::shared_ptr<PrintQueueCoordinator> coordinator = std::make_shared<PrintQueueCoordinator>(
            std::vector<std::shared_ptr<PrintRenderer>> { renderer },
            store,
            std::vector<std::shared_ptr<PrintTransport>> { transport },
            &timers);
    PrintingRuntime runtime { store, coordinator, &timers };
};

TEST_F(PrintingRuntimeTest, PassTakesTwentyJobsPerDeviceAndTheNextTickTheRest)
{
    queue(25);
    start();
    EXPECT_TRUE(runtime.isStarted());
    EXPECT_EQ(jobsIn("delivered"), 20);
    EXPECT_EQ(jobsIn("queued"), 5);
    timers.advanceMs(PrintingRuntime::kTickMs - 1);
    EXPECT_EQ(jobsIn("queued"), 5);
    timers.advanceMs(1);
    EXPECT_EQ(jobsIn("delivered"), 25);
    EXPECT_FALSE(runtime.snapshot().processing);
}

TEST_F(PrintingRuntimeTest, RequestsDuringAPassRunItOnceMore)
{
    start();
    queue(1);
    transport->mode = Mode::waitBeforeHandOver;
    const auto pass = test::start(runtime.processNow());
    EXPECT_FALSE(pass->done);
    EXPECT_TRUE(runtime.snapshot().processing);
    int passesBegun = 0;
    const auto watching = runtime.listen([&](const PrintingRuntimeSnapshot &snapshot) {
        passesBegun += snapshot.processing ? 1 : 0;
    });
    // Both requests complete at once; a device added meanwhile is drained by the repeat.
    for (int request = 0; request < 2; ++request)
        EXPECT_TRUE(test::start(runtime.processNow())->done);
    addDevice(QStringLiteral("mutfak"));
    transport->mode = Mode::accept;
    queue(1, QStringLiteral("mutfak"));
    transport->releaseAll();
    ASSERT_TRUE(test::finish(pass));
    test::processEvents();
    EXPECT_EQ(jobsIn("delivered"), 2);
    EXPECT_EQ(passesBegun, 0);
    EXPECT_FALSE(runtime.snapshot().processing);
}

TEST_F(PrintingRuntimeTest, PassRunningWhenDisposedEndsWithoutTouchingTheStoreAgain)
{
    start();
    queue(2);
    transport->mode = Mode::waitBeforeHandOver;
    const auto pass = test::start(runtime.processNow());
    ASSERT_FALSE(pass->done);
    EXPECT_TRUE(test::start(runtime.processNow())->done); // asks for one more pass
    runtime.dispose();
    transport->mode = Mode::accept;
    transport->releaseAll();
    ASSERT_TRUE(test::finish(pass));
    // The job in hand ends; the device's next job and the repeat pass are not begun.
    EXPECT_EQ(jobsIn("delivered"), 1);
    EXPECT_EQ(jobsIn("queued"), 1);
    EXPECT_TRUE(test::start(runtime.processNow())->done);
    EXPECT_EQ(jobsIn("queued"), 1);
}

TEST_F(PrintingRuntimeTest, DisabledDevicesAreNotDrained)
{
    addDevice(QStringLiteral("kapali"));
    queue(1, QStringLiteral("kapali"));
    gateway.execute(QStringLiteral("UPDATE printer_devices SET enabled = 0 WHERE id = 'kapali'"));
    queue(1);
    start();
    EXPECT_EQ(jobsIn("delivered"), 1);
    EXPECT_EQ(jobsIn("queued"), 1);
}

TEST_F(PrintingRuntimeTest, HungJobCostsItsDeviceTwentySecondsAndBlocksItUntilItEnds)
{
    // The coordinator's own send limit never passes here, so the job outlives the pass's limit.
    ManualTimerSource sendTimers;
    auto slowCoordinator = std::make_shared<PrintQueueCoordinator>(
            std::vector<std::shared_ptr<PrintRenderer>> { renderer },
            store,
            std::vector<std::shared_ptr<PrintTransport>> { transport },
            &sendTimers);
    PrintingRuntime slowRuntime(store, slowCoordinator, &timers);
    transport->mode = Mode::waitAfterHandOver;
    queue(2);

    const auto started = test::start(slowRuntime.start());
    timers.advanceMs(PrintingRuntime::kJobLimitMs - 1);
    EXPECT_FALSE(started->done);
    timers.advanceMs(1);
    ASSERT_TRUE(test::finish(started));
    EXPECT_EQ(jobsIn("sending"), 1);
    EXPECT_EQ(jobsIn("queued"), 1);
    // The next tick finds the device still running its first job and leaves the second.
    timers.advanceMs(PrintingRuntime::kTickMs);
    EXPECT_EQ(jobsIn("queued"), 1);
    EXPECT_EQ(transport->waitingCount(), 1);

    transport->mode = Mode::accept;
    transport->releaseAll();
    timers.advanceMs(PrintingRuntime::kTickMs);
    EXPECT_EQ(jobsIn("delivered"), 2);
    slowRuntime.dispose();
}

TEST_F(PrintingRuntimeTest, SecondStartAnswersTheFirstSummaryWithoutRecoveringAgain)
{
    queue(2);
    repo.claimNext(QStringLiteral("kasa"));
    const auto sending = repo.claimNext(QStringLiteral("kasa"));
    repo.markRendered(sending->id, QStringLiteral("ab"));
    EXPECT_EQ(start(), (PrintRecoverySummary { 1, 1 }));

    queue(1);
    const auto interrupted = repo.claimNext(QStringLiteral("kasa"));
    EXPECT_EQ(start(), (PrintRecoverySummary { 1, 1 }));
    EXPECT_EQ(jobState(interrupted->id), "rendering");

    runtime.stop();
    EXPECT_FALSE(runtime.isStarted());
    EXPECT_EQ(start(), (PrintRecoverySummary { 1, 0 }));
}

TEST_F(PrintingRuntimeTest, StartRepointsRoutesToAProfileARendererSupports)
{
    addProfile(QStringLiteral("eski"), QStringLiteral("Eski"), QStringLiteral("escpos-v0"));
    const QDateTime routedAt = clock->now();
    routeTo(PrintDocumentKind::receipt, QStringLiteral("kasa"), QStringLiteral("eski"));
    clock->advanceMs(60000);
    start();
    const auto route = repo.getRoute(PrintDocumentKind::receipt);
    EXPECT_EQ(route->designProfileId, "receipt-default-v1");
    EXPECT_EQ(route->deviceId, "kasa");
    EXPECT_EQ(route->updatedAt, routedAt);
}

TEST_F(PrintingRuntimeTest, RouteThatCannotBeRepointedIsSkippedAndOthersStillPrint)
{
    addProfile(QStringLiteral("eski"), QStringLiteral("Eski"), QStringLiteral("escpos-v0"));
    routeTo(PrintDocumentKind::receipt, QStringLiteral("kasa"), QStringLiteral("eski"));
    gateway.execute(QStringLiteral("UPDATE printer_devices SET enabled = 0 WHERE id = 'kasa'"));
    addDevice(QStringLiteral("yedek"));
    queue(1, QStringLiteral("yedek"));

    start();
    EXPECT_TRUE(runtime.isStarted());
    EXPECT_EQ(repo.getRoute(PrintDocumentKind::receipt)->designProfileId, "eski");
    EXPECT_EQ(runtime.snapshot().lastError, "Rota için etkin bir yazıcı seçilmelidir.");
    EXPECT_EQ(jobsIn("delivered"), 1);
}

TEST_F(PrintingRuntimeTest, StartFailsWhenARouteKindHasNoUsableProfile)
{
    struct Case
    {
        const char *setUp;
        QString message;
    };
    const Case cases[] = {
        { "UPDATE print_design_profiles SET kind = 'orderLabel', is_default = 0 "
          "WHERE kind = 'receipt'",
          QStringLiteral("receipt rotasının tasarım profili bulunamadı.") },
        { "UPDATE print_design_profiles SET renderer_version = 'escpos-v0' WHERE kind = 'receipt'",
          QStringLiteral("receipt rotası için escpos-v0 renderer kayıtlı değil.") },
    };
    for (const Case &c : cases) {
        gateway.execute(QStringLiteral("UPDATE print_design_profiles SET kind = 'receipt', "
                                       "is_default = 1, renderer_version = 'escpos-v1' "
                                       "WHERE id = 'receipt-default-v1'"));
        gateway.execute(QString::fromLatin1(c.setUp));
        EXPECT_EQ(startFailure(), c.message);
        EXPECT_FALSE(runtime.isStarted());
        EXPECT_EQ(runtime.snapshot().lastError, c.message);
        // No tick was left behind.
        EXPECT_EQ(timers.pendingCount(), 0);
    }
}

TEST_F(PrintingRuntimeTest, CoordinatorEventsReachTheSnapshot)
{
    queue(1);
    start();
    test::processEvents();
    ASSERT_TRUE(runtime.snapshot().lastEvent.has_value());
    EXPECT_EQ(runtime.snapshot().lastEvent->type, PrintCoordinatorEventType::delivered);
    runtime.stop();
    EXPECT_EQ(timers.pendingCount(), 0);
}

} // namespace
} // namespace korvane
