#include "print_store_fixture.h"
#include "scripted_printing.h"

#include "domain/printing/print_queue_coordinator.h"
#include "fixtures/legacy_fixture.h"
#include "platform/async/timer_source.h"
#include "support/coro_test_support.h"

#include <QCryptographicHash>

namespace korvane {
namespace {

using Mode = test::ScriptedTransport::Mode;

class PrintQueueCoordinatorTest : public test::PrintStoreTest
{
public:
    void SetUp() override
    {
        job = queueJob(addDevice(QStringLiteral("kasa")).id);
        subscription = coordinator.listen(
                [this](const PrintCoordinatorEvent &event) { events.push_back(event); });
    }
    void TearDown() override
    {
        transport->releaseAll();
        test::PrintStoreTest::TearDown();
    }

    bool process()
    {
        const auto outcome = test::start(coordinator.processNext(QStringLiteral("kasa")));
        EXPECT_TRUE(outcome->done);
        if (outcome->error)
            std::rethrow_exception(outcome->error);
        test::processEvents();
        return outcome->value.value_or(false);
    }

    std::vector<std::string> eventTypes()
    {
        std::vector<std::string> types;
        for (const auto &event : events)
            types.push_back(toName(event.type).toStdString());
        return types;
    }

    std::string attemptOutcomes()
    {
        return test::valueOf(
                gateway.connection(),
                "SELECT group_concat(outcome, ',') FROM print_job_attempts WHERE job_id = '"
                        + job.id.toStdString() + "'");
    }

    ManualTimerSource timers { clock };
    std::shared_ptr<test::ScriptedRenderer> renderer = std::make_shared<test::ScriptedRenderer>();
    std::shared_ptr<test::ScriptedTransport> transport
            = std::make_shared<test::ScriptedTransport>();
    PrintQueueCoordinator coordinator {
        { renderer }, std::shared_ptr<PrintingRepository>(shared, &repo), { transport }, &timers
    };
    PrintJobRecord job;
    std::vector<PrintCoordinatorEvent> events;
    PrintSubscription subscription;
};

TEST_F(PrintQueueCoordinatorTest, DeliveredJobStoresTheChecksumOfTheBytesSentAndItsObservation)
{
    EXPECT_TRUE(process());
    const PrintJobRecord after = *repo.getJob(job.id);
    EXPECT_EQ(after.state, PrintJobState::delivered);
    ASSERT_EQ(transport->sent.size(), 1u);
    EXPECT_EQ(after.renderedChecksum,
              QString::fromLatin1(
                      QCryptographicHash::hash(QByteArray("{}"), QCryptographicHash::Sha256)
                              .toHex()));
    EXPECT_TRUE(after.deliveryObservationJson->startsWith(R"({"transport":"tcp","acceptedAt":")"));
    EXPECT_EQ(eventTypes(), (std::vector<std::string> { "claimed", "rendered", "delivered" }));
    EXPECT_EQ(events.back().message, "İş yazıcıya teslim edildi.");
    EXPECT_EQ(attemptOutcomes(), "delivered");
    // Nothing is due any more.
    EXPECT_FALSE(process());
}

TEST_F(PrintQueueCoordinatorTest, FailuresAreClassifiedByTypeAndFlagsNotByText)
{
    struct Case
    {
        const char *name;
        std::function<void(PrintQueueCoordinatorTest &)> script;
        const char *state;
        const char *code;
        QString message;
        const char *event;
        const char *outcome;
    };
    const auto renderFailure = [](const char *text) {
        return [text](PrintQueueCoordinatorTest &t) {
            t.renderer->failure = std::make_exception_ptr(AppError(QString::fromUtf8(text)));
        };
    };
    const auto sendFailure = [](PrintTransportException error) {
        return [error](PrintQueueCoordinatorTest &t) {
            t.transport->mode = Mode::fail;
            t.transport->failure = std::make_exception_ptr(error);
        };
    };
    const Case cases[] = {
        { "unknown renderer version",
          [](PrintQueueCoordinatorTest &t) {
              t.shared->execute(QStringLiteral("UPDATE print_jobs SET renderer_version = 'x-v9'"));
          },
          "failed",
          "renderer_not_found",
          QStringLiteral("x-v9 renderer bulunamadı."),
          "failed",
          "failed" },
        { "no transport for the kind",
          [](PrintQueueCoordinatorTest &t) {
              t.shared->execute(QStringLiteral(
                      "UPDATE print_jobs SET transport_snapshot_json = '{\"kind\":\"usb\"}'"));
          },
          "failed",
          "transport_not_found",
          QStringLiteral("usb transport bulunamadı."),
          "failed",
          "failed" },
        { "unreadable snapshot",
          [](PrintQueueCoordinatorTest &t) {
              t.shared->execute(QStringLiteral(
                      "UPDATE print_jobs SET transport_snapshot_json = '{\"kind\":\"serial\"}'"));
          },
          "failed",
          "render_failed",
          {},
          "failed",
          "failed" },
        { "render error",
          renderFailure("Geçersiz fiş verisi"),
          "failed",
          "render_failed",
          QStringLiteral("Geçersiz fiş verisi"),
          "failed",
          "failed" },
        { "network words in a render error's data",
          renderFailure("Ürün \"network down\" etikete sığmadı: connection refused"),
          "failed",
          "render_failed",
          QStringLiteral("Ürün \"network down\" etikete sığmadı: connection refused"),
          "failed",
          "failed" },
        { "retryable transport failure",
          sendFailure(PrintTransportException(QStringLiteral("tcp_connect_failed"),
                                              QStringLiteral("Yazıcıya bağlanılamadı."),
                                              true)),
          "retryWait",
          "tcp_connect_failed",
          QStringLiteral("Yazıcıya bağlanılamadı."),
          "retryScheduled",
          "retryWait" },
        { "final transport failure",
          sendFailure(PrintTransportException(QStringLiteral("invalid_port"),
                                              QStringLiteral("Port geçersiz."))),
          "failed",
          "invalid_port",
          QStringLiteral("Port geçersiz."),
          "failed",
          "failed" },
        { "uncertain delivery",
          sendFailure(PrintTransportException(QStringLiteral("tcp_delivery_uncertain"),
                                              QStringLiteral("Yarım kaldı."),
                                              true,
                                              true)),
          "awaitingUserCheck",
          "delivery_uncertain",
          QStringLiteral("Yarım kaldı."),
          "awaitingUserCheck",
          "deliveryUncertain" },
    };
    for (const Case &c : cases) {
        job = queueJob(QStringLiteral("kasa"));
        gateway.rawUpdate(QStringLiteral("UPDATE print_jobs SET state = 'delivered' WHERE id != ?"),
                          { job.id });
        renderer->failure = nullptr;
        transport->mode = Mode::accept;
        events.clear();
        c.script(*this);
        EXPECT_TRUE(process()) << c.name;
        const PrintJobRecord after = *repo.getJob(job.id);
        EXPECT_EQ(toName(after.state), QString::fromLatin1(c.state)) << c.name;
        EXPECT_EQ(after.errorCode, QString::fromLatin1(c.code)) << c.name;
        if (!c.message.isNull()) {
            EXPECT_EQ(after.errorMessage, c.message) << c.name;
        }
        ASSERT_FALSE(events.empty()) << c.name;
        EXPECT_EQ(toName(events.back().type), QString::fromLatin1(c.event)) << c.name;
        EXPECT_EQ(attemptOutcomes(), c.outcome) << c.name;
    }
}

TEST_F(PrintQueueCoordinatorTest, RendererNotFoundAnnouncesItsOwnMessage)
{
    gateway.execute(QStringLiteral("UPDATE print_jobs SET renderer_version = 'x-v9'"));
    process();
    EXPECT_EQ(events.back().message, "Renderer bulunamadı.");
    EXPECT_TRUE(transport->sent.empty());
}

TEST_F(PrintQueueCoordinatorTest, FifthRetryableFailureEndsTheJobAndIsAnnouncedFailed)
{
    transport->mode = Mode::fail;
    transport->failure = std::make_exception_ptr(PrintTransportException(
            QStringLiteral("tcp_connect_failed"), QStringLiteral("Bağlanılamadı."), true));
    for (int attempt = 1; attempt <= 5; ++attempt) {
        EXPECT_TRUE(process()) << attempt;
        EXPECT_EQ(toName(events.back().type), attempt < 5 ? "retryScheduled" : "failed") << attempt;
        clock->advanceMs(20000);
    }
    EXPECT_EQ(jobState(job.id), "failed");
    EXPECT_EQ(transport->sent.size(), 5u);
}

TEST_F(PrintQueueCoordinatorTest, SlowSendIsRetriedOnlyWhenNothingWasHandedOver)
{
    struct Case
    {
        Mode mode;
        const char *state;
        const char *event;
    };
    const Case cases[] = {
        { Mode::waitBeforeHandOver, "retryWait", "retryScheduled" },
        { Mode::waitAfterHandOver, "awaitingUserCheck", "awaitingUserCheck" },
    };
    for (const Case &c : cases) {
        job = queueJob(QStringLiteral("kasa"));
        gateway.rawUpdate(QStringLiteral("UPDATE print_jobs SET state = 'delivered' WHERE id != ?"),
                          { job.id });
        transport->mode = c.mode;
        events.clear();
        const auto outcome = test::start(coordinator.processNext(QStringLiteral("kasa")));
        EXPECT_FALSE(outcome->done);
        // A second call for the device while the first runs claims nothing.
        const auto second = test::start(coordinator.processNext(QStringLiteral("kasa")));
        ASSERT_TRUE(second->done);
        EXPECT_FALSE(*second->value);
        timers.advanceMs(PrintQueueCoordinator::kSendLimitMs - 1);
        EXPECT_FALSE(outcome->done);
        timers.advanceMs(1);
        ASSERT_TRUE(outcome->done);
        EXPECT_TRUE(*outcome->value);
        test::processEvents();
        const PrintJobRecord after = *repo.getJob(job.id);
        EXPECT_EQ(toName(after.state), QString::fromLatin1(c.state));
        EXPECT_EQ(after.errorMessage,
                  QStringLiteral("Yazıcı yanıt vermedi (15 saniye zaman aşımı)."));
        EXPECT_EQ(toName(events.back().type), QString::fromLatin1(c.event));
        // The late end of the send changes nothing.
        transport->releaseAll();
        test::processEvents();
        EXPECT_EQ(toName(repo.getJob(job.id)->state), QString::fromLatin1(c.state));
    }
}

TEST_F(PrintQueueCoordinatorTest, DisposedCoordinatorClaimsAndAnnouncesNothing)
{
    coordinator.dispose();
    EXPECT_FALSE(process());
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(jobState(job.id), "queued");
}

// The owner (the application's container) takes the store with it; an attempt that was waiting on
// the printer must not write once it resumes, whichever way its send ends.
TEST_F(PrintQueueCoordinatorTest, CoordinatorDestroyedDuringASendLeavesTheJobForRecovery)
{
    struct Case
    {
        const char *name;
        std::function<void(PrintQueueCoordinatorTest &)> endSend;
    };
    const Case cases[] = {
        { "the printer answers", [](PrintQueueCoordinatorTest &t) { t.transport->releaseAll(); } },
        { "the send limit passes",
          [](PrintQueueCoordinatorTest &t) {
              t.timers.advanceMs(PrintQueueCoordinator::kSendLimitMs);
          } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        job = queueJob(QStringLiteral("kasa"));
        gateway.rawUpdate(QStringLiteral("UPDATE print_jobs SET state = 'delivered' WHERE id != ?"),
                          { job.id });
        transport->mode = Mode::waitBeforeHandOver;
        auto owned = std::make_unique<PrintQueueCoordinator>(
                std::vector<std::shared_ptr<PrintRenderer>> { renderer },
                std::shared_ptr<PrintingRepository>(shared, &repo),
                std::vector<std::shared_ptr<PrintTransport>> { transport },
                &timers);
        const auto outcome = test::start(owned->processNext(QStringLiteral("kasa")));
        ASSERT_FALSE(outcome->done);
        EXPECT_EQ(jobState(job.id), "sending");
        owned.reset();
        c.endSend(*this);
        ASSERT_TRUE(outcome->done);
        EXPECT_FALSE(outcome->error);
        test::processEvents();
        EXPECT_EQ(jobState(job.id), "sending");
        EXPECT_EQ(repo.recoverInterruptedJobs(), (PrintRecoverySummary { 0, 1 }));
        transport->releaseAll();
    }
}

} // namespace
} // namespace korvane
