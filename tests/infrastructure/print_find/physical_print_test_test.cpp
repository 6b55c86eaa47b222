/*
 * Checks the physical test print from dispatch to the user's confirmation, and the sample
 * documents it prints. Service, runtime and coordinator share one repository, so a test can read
 * jobs and devices straight from the database after a step. run() starts a dispatch, then
 * alternates between letting the queue settle and moving the poll clock by one poll, which makes
 * waiting times exact. Delivery goes over real TCP to a sink process or to a scripted transport
 * that fails. Sample payloads and label media come from static functions and are compared without
 * printing.
 */
#include "infrastructure/print_queue/print_store_fixture.h"
#include "infrastructure/print_queue/scripted_printing.h"
#include "infrastructure/printing/physical_print_test_service.h"
#include "infrastructure/printing/print_asset_encoder.h"
#include "infrastructure/printing/printing_renderers.h"
#include "infrastructure/printing/printing_runtime.h"
#include "infrastructure/printing/printing_transports.h"
#include "platform/async/timer_source.h"
#include "platform/errors/type_error.h"
#include "support/await_task.h"
#include "support/printer_sink_process.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace korvane::test {
namespace {

// Comparing dumped text instead of Json values makes key order and the spelling of numbers part of
// the check: 2.0 and 2 differ here.
QString sampleText(const Json &payload)
{
    return QString::fromStdString(json::dump(payload));
}

// The print queue as the program runs it (store, runtime, coordinator, the ESC/POS renderer and
// the raw TCP transport), with the test service's polls on a manual clock. The queue's own ticks
// run on timers nobody moves, so between two polls only what a drain pass did has changed.
class PhysicalPrintTest : public PrintStoreTest
{
protected:
    PhysicalPrintTest()
    {
        // The scripted transport is made for usb and set to fail, so only a device switched to usb
        // meets it; printers on the TCP port go through the real transport.
        scripted->mode = ScriptedTransport::Mode::fail;
        std::vector<std::shared_ptr<PrintRenderer>> renderers { std::make_shared<EscPosReceiptRenderer>() };
        std::vector<std::shared_ptr<PrintTransport>> transports { std::make_shared<TcpPrintTransport>(), scripted };
        coordinator = std::make_shared<PrintQueueCoordinator>(std::move(renderers), store, std::move(transports),
                                                              &queueTimers);
        runtime = std::make_shared<PrintingRuntime>(store, coordinator, &queueTimers);
        service = std::make_shared<PhysicalPrintTestService>(store, runtime, encoder, std::chrono::seconds(30),
                                                             &pollTimers);
    }
    // The runtime is disposed while the timers and the repository it works with still exist, since
    // members are destroyed only after this body.
    ~PhysicalPrintTest() override { runtime->dispose(); }

    // A receipt printer on the raw TCP port.
    PrinterDeviceProfile receiptPrinter(const QString &id, quint16 port)
    {
        PrinterDeviceProfile device = addDevice(id);
        device.transportConfig = Json { { "host", "127.0.0.1" }, { "port", int(port) } };
        repo.saveDevice(device);
        return device;
    }

    // When done is set, exactly one of dispatch and error is filled. When run() gave up waiting,
    // both are empty.
    struct Outcome
    {
        std::optional<PhysicalPrintTestDispatch> dispatch;
        std::exception_ptr error;
        bool done = false;
        // Manual time the test waited for.
        qint64 waitedMs = 0;

        QString message() const
        {
            try {
                if (error)
                    std::rethrow_exception(error);
            } catch (const AppError &failure) {
                return failure.message();
            }
            return {};
        }
    };

    // Runs a test print to its end. The poll clock moves only while the service waits for its
    // next poll and no drain pass is running, so every poll sees the job as the queue left it.
    Outcome run(const QString &deviceId, PrintDocumentKind kind, const std::function<void()> &betweenPolls = {})
    {
        // Shared with the coroutine below, which may still be suspended when the loop gives up and
        // this function returns.
        auto outcome = std::make_shared<Outcome>();
        // The lambda captures nothing and takes what it needs as parameters. Those live in the
        // coroutine frame, while captures would die with the temporary lambda at the first
        // suspension. The returned task is dropped and the coroutine runs on without it.
        [](std::shared_ptr<PhysicalPrintTestService> s, QString id, PrintDocumentKind k,
           std::shared_ptr<Outcome> into) -> QCoro::Task<> {
            try {
                auto testing = s->dispatch(id, k);
                into->dispatch = co_await std::move(testing);
            } catch (...) {
                into->error = std::current_exception();
            }
            into->done = true;
        }(service, deviceId, kind, outcome);
        const qint64 started = pollTimers.elapsedMs();
        for (int step = 0; step < 1000 && !outcome->done; ++step) {
            // A pending poll timer shows that the service is asleep, and the processing flag shows
            // whether the queue is at rest. Moving the clock on the first alone could use up the
            // time limit while a delivery is still under way in real time.
            const bool idle = waitUntil([&] {
                return outcome->done || (pollTimers.pendingCount() > 0 && !runtime->snapshot().processing);
            }, 30000);
            if (!idle || outcome->done)
                break;
            // The hook runs before the clock moves, so what it changes in the database is what the
            // next poll finds.
            if (betweenPolls)
                betweenPolls();
            pollTimers.advanceMs(PhysicalPrintTestService::kPollMs);
        }
        outcome->waitedMs = pollTimers.elapsedMs() - started;
        EXPECT_TRUE(outcome->done) << "the test print did not end";
        return *outcome;
    }

    int jobCount() { return int(gateway.query(QStringLiteral("print_jobs")).size()); }

    // repo belongs to the base fixture, so the deleter does nothing.
    std::shared_ptr<PrintingRepository> store { &repo, [](PrintingRepository *) {} };
    // pollTimers is built on the fixture's clock, queueTimers without it. Both are declared before
    // the objects that hold pointers to them, and so are destroyed after those.
    ManualTimerSource pollTimers { clock };
    ManualTimerSource queueTimers;
    std::shared_ptr<ScriptedTransport> scripted = std::make_shared<ScriptedTransport>(PrinterTransportKind::usb);
    std::shared_ptr<PrintAssetEncoder> encoder = std::make_shared<PrintAssetEncoder>();
    std::shared_ptr<PrintQueueCoordinator> coordinator;
    std::shared_ptr<PrintingRuntime> runtime;
    std::shared_ptr<PhysicalPrintTestService> service;
};

// Follows one receipt the whole way: queued, sent to the sink, left in awaitingUserCheck, then
// confirmed. Only the confirmation writes the last-test fields of the device.
TEST_F(PhysicalPrintTest, ADeliveredSampleWaitsForTheUserWhoseConfirmationRecordsTheTest)
{
    PrinterSinkProcess sink;
    ASSERT_TRUE(sink.isRunning()) << sink.errorString().toStdString();
    const PrinterDeviceProfile before = receiptPrinter(QStringLiteral("counter"), sink.port());

    const Outcome outcome = run(before.id, PrintDocumentKind::receipt);
    ASSERT_TRUE(outcome.dispatch) << outcome.message().toStdString();
    const PhysicalPrintTestDispatch dispatched = *outcome.dispatch;
    EXPECT_EQ(dispatched.deviceId, before.id);
    EXPECT_EQ(dispatched.kind, PrintDocumentKind::receipt);
    const PrintJobRecord job = *repo.getJob(dispatched.jobId);
    EXPECT_EQ(job.state, PrintJobState::awaitingUserCheck);
    EXPECT_EQ(job.deviceId, before.id);
    EXPECT_EQ(job.copies, 1);
    // The sample with the program's own logo, as the queue stored and printed it.
    const auto logo = awaitTask(encoder->loadLogo(std::nullopt));
    ASSERT_TRUE(logo);
    // The payload is built a second time from the same device and logo, so it must not depend on
    // the moment of printing.
    EXPECT_EQ(job.payloadJson, sampleText(PhysicalPrintTestService::payloadFor(PrintDocumentKind::receipt, before, logo)));
    EXPECT_EQ(sink.nextJob(), EscPosReceiptRenderer().render(job).bytes());
    // Delivered is not verified: the device has no test recorded yet.
    EXPECT_EQ(repo.getDevice(before.id), before);

    // A minute passes between printing and confirming, so the time stamps expected below can only
    // be those of the confirmation.
    clock->advanceMs(60000);
    awaitTask(service->confirm(dispatched));
    EXPECT_EQ(jobState(dispatched.jobId), "confirmed");
    // Starting from a copy of the old record shows that confirm changes these four fields and
    // leaves the rest alone.
    PrinterDeviceProfile expected = before;
    expected.updatedAt = clock->now();
    expected.lastTestedAt = clock->now();
    expected.lastTestSucceeded = true;
    expected.lastTestMessage = QStringLiteral("Fiziksel test çıktısı kullanıcı tarafından doğrulandı.");
    EXPECT_EQ(repo.getDevice(before.id), expected);

    // A second confirmation is refused and leaves the record as the first one wrote it.
    clock->advanceMs(60000);
    // The clock has moved another minute, so a second write of either time stamp would show in the
    // comparison with expected.
    EXPECT_THROW(awaitTask(service->confirm(dispatched)), PrintingConfigurationException);
    EXPECT_EQ(jobState(dispatched.jobId), "confirmed");
    EXPECT_EQ(repo.getDevice(before.id), expected);
}

TEST_F(PhysicalPrintTest, ADeliveryTheTransportLeftUncertainFailsTheTestWithTheTransportsMessage)
{
    const QString message = QStringLiteral(
            "Yazıcıya veri gönderildi ancak onay alınamadı. Fiş çıkmış olabilir; yeniden yazdırmadan önce kontrol edin.");
    scripted->failure = std::make_exception_ptr(
            PrintTransportException(QStringLiteral("tcp_delivery_uncertain"), message, true, true));
    PrinterDeviceProfile device = addDevice(QStringLiteral("usb-counter"));
    device.transport = PrinterTransportKind::usb;
    repo.saveDevice(device);

    const Outcome outcome = run(device.id, PrintDocumentKind::receipt);
    EXPECT_FALSE(outcome.dispatch);
    EXPECT_EQ(outcome.message(), message);
    const auto jobs = gateway.query(QStringLiteral("print_jobs"));
    ASSERT_EQ(jobs.size(), 1);
    // A delivered job waits in the same state, so the state alone does not tell success from an
    // uncertain delivery; the caller learns it from the exception.
    EXPECT_EQ(jobs.front().at("state"), "awaitingUserCheck");
    EXPECT_EQ(repo.getDevice(device.id), device);
}

// The sink refuses connections, so the job lands in retryWait, which does not end the wait:
// dispatch keeps polling until its limit and then throws, without withdrawing the job.
TEST_F(PhysicalPrintTest, AJobStillRetryingAtTheDeadlineTimesOutAndStaysQueued)
{
    PrinterSinkProcess refusing({ QStringLiteral("--mode"), QStringLiteral("refuse") });
    ASSERT_TRUE(refusing.isRunning());
    const PrinterDeviceProfile device = receiptPrinter(QStringLiteral("counter"), refusing.port());

    const Outcome outcome = run(device.id, PrintDocumentKind::receipt);
    EXPECT_FALSE(outcome.dispatch);
    EXPECT_EQ(outcome.message(), "Yazıcı test işi zaman aşımına uğradı.");
    try {
        std::rethrow_exception(outcome.error);
    } catch (const PhysicalPrintTestTimeout &timeout) {
        EXPECT_EQ(timeout.duration(), std::chrono::seconds(30));
    } catch (...) {
        ADD_FAILURE() << "not a time-out";
    }
    // run() moves time in steps of kPollMs, so exactly 30000 can come out only while kPollMs
    // divides the limit evenly.
    EXPECT_EQ(outcome.waitedMs, 30000);
    const auto jobs = gateway.query(QStringLiteral("print_jobs"));
    ASSERT_EQ(jobs.size(), 1);
    EXPECT_EQ(jobs.front().at("state"), "retryWait");
    EXPECT_EQ(jobs.front().at("error_code"), "tcp_connect_failed");
}

TEST_F(PhysicalPrintTest, AJobThatVanishesWhileWaitingFailsTheTest)
{
    PrinterSinkProcess refusing({ QStringLiteral("--mode"), QStringLiteral("refuse") });
    ASSERT_TRUE(refusing.isRunning());
    const PrinterDeviceProfile device = receiptPrinter(QStringLiteral("counter"), refusing.port());

    const Outcome outcome = run(device.id, PrintDocumentKind::receipt, [this] {
        // Attempts go first, so that no attempt row is left behind without the job it belongs to.
        gateway.rawUpdate(QStringLiteral("DELETE FROM print_job_attempts"));
        gateway.rawUpdate(QStringLiteral("DELETE FROM print_jobs"));
    });
    EXPECT_EQ(outcome.message(), "Fiziksel test işi kayboldu.");
    EXPECT_EQ(outcome.waitedMs, PhysicalPrintTestService::kPollMs);
}

TEST_F(PhysicalPrintTest, ATestThePrinterCannotTakeIsRefusedWithNothingQueued)
{
    addDevice(QStringLiteral("receipts"));
    addDevice(QStringLiteral("labels"), PrinterLanguage::tspl);
    addDevice(QStringLiteral("switched-off"), PrinterLanguage::escPos, false);
    const QString noPrinter = QStringLiteral("Test edilecek etkin yazıcı bulunamadı.");
    const QString wrongLanguage = QStringLiteral("Test türü seçilen yazıcının diliyle uyumlu değil.");
    const QString noProfile = QStringLiteral("Test için varsayılan tasarım profili bulunamadı.");
    const struct
    {
        const char *device;
        PrintDocumentKind kind;
        QString message;
        // Clears the default mark of the design profiles before the case. Nothing sets it back, so
        // such cases must stay at the end of the table, or the ones after them would run without
        // default profiles as well.
        bool withoutDefaultProfiles;
    } cases[] = {
        { "missing", PrintDocumentKind::receipt, noPrinter, false },
        { "switched-off", PrintDocumentKind::receipt, noPrinter, false },
        { "labels", PrintDocumentKind::receipt, wrongLanguage, false },
        { "receipts", PrintDocumentKind::productLabel, wrongLanguage, false },
        { "receipts", PrintDocumentKind::orderLabel, wrongLanguage, false },
        { "receipts", PrintDocumentKind::receipt, noProfile, true },
        { "labels", PrintDocumentKind::orderLabel, noProfile, true },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.device) + " " + toName(c.kind).toStdString());
        if (c.withoutDefaultProfiles)
            gateway.rawUpdate(QStringLiteral("UPDATE print_design_profiles SET is_default = 0"));
        try {
            awaitTask(service->dispatch(QString::fromLatin1(c.device), c.kind));
            ADD_FAILURE() << "queued";
        } catch (const PrintingConfigurationException &error) {
            EXPECT_EQ(error.message(), c.message);
        }
        EXPECT_EQ(jobCount(), 0);
        // Nothing in the fixture starts the runtime, so a started one would mean that dispatch got
        // past its checks.
        EXPECT_FALSE(runtime->isStarted());
    }
}

TEST_F(PhysicalPrintTest, TheReceiptSampleHoldsTheTestDocumentWithTheLogoOnlyWhenThereIsOne)
{
    const QString withoutLogo = QStringLiteral(
            R"({"business":{"name":"KORVANE OS"},"document":{"number":"FIZIKSEL-TEST","date":"04.08.2026 12:34",)"
            R"("payment":"TEST","customerName":"Çığ ŞĞİÖÜçşı","notes":"Türkçe karakter testi: Ç Ğ İ Ö Ş Ü ç ğ ı ş",)"
            R"("total":299.95,"paid":299.95,"barcode":"1234567890"},)"
            R"("items":[{"name":"Sağ kenar ölçüm ürünü","quantity":1,"unitPrice":299.95}],"currency":"TL"})");
    EXPECT_EQ(sampleText(PhysicalPrintTestService::payloadFor(PrintDocumentKind::receipt, std::nullopt, std::nullopt)),
              withoutLogo);

    const QByteArray logo = PrintAssetEncoder::builtInLogo();
    const Json withLogo = PhysicalPrintTestService::payloadFor(PrintDocumentKind::receipt, std::nullopt, logo);
    const auto raster = PrintAssetEncoder::toEscPosRaster(logo, 320);
    ASSERT_TRUE(raster);
    EXPECT_EQ(withLogo.at("logoEscPosBase64"), raster->toBase64().toStdString());
    Json stripped = withLogo;
    // With the logo key taken out the text must match again, so the logo adds this one key and
    // changes nothing else.
    stripped.erase("logoEscPosBase64");
    EXPECT_EQ(sampleText(stripped), withoutLogo);
}

TEST_F(PhysicalPrintTest, TheLabelSamplesCarryTheMediaOfTheDeviceAndTheProductLabelTheLogoBytes)
{
    // The usual media, 50 by 30 mm with a 2 mm gap at 203 dpi, apply when no device is given. Both
    // label payloads end with these keys.
    const QString media = QStringLiteral(R"("labelWidthMm":50,"labelHeightMm":30,"labelGapMm":2,"labelDpi":203)");
    EXPECT_EQ(sampleText(PhysicalPrintTestService::payloadFor(PrintDocumentKind::productLabel, std::nullopt, std::nullopt)),
              QStringLiteral(R"({"labels":[{"productName":"Ürününüzün adı","weight":1.0,"price":299.95,)"
                             R"("barcode":"1234567890","qrData":"physical-test","timestamp":"2026-08-04T12:34:00.000Z",)"
                             R"("batchNo":null,"brand":null,"unit":"adet","shelfCode":null,"businessName":"KORVANE OS",)"
                             R"("origin":"TÜRKİYE","vat":null,"unitPrice":null}],)")
                      + media + QLatin1Char('}'));
    // The order label never carries the logo.
    const QString orderLabel = QStringLiteral(
            R"({"orderNo":"12345678","customerName":"Örnek Müşteri","productName":"Sipariş ürünü","quantity":2.0,)"
            R"("items":[{"product_name":"Sağ kenar ölçüm ürünü","quantity":2.0,"unit_price":149.975}],)"
            R"("note":"Özenle hazırlayınız","timestamp":"2026-08-04T12:34:00.000Z","totalAmount":299.95,)"
            R"("itemsCount":1,"businessName":null,)") + media + QLatin1Char('}');
    const QByteArray logo = PrintAssetEncoder::builtInLogo();
    EXPECT_EQ(sampleText(PhysicalPrintTestService::payloadFor(PrintDocumentKind::orderLabel, std::nullopt, logo)),
              orderLabel);
    // The product label gets the logo bytes as they are, where the receipt gets them turned into
    // an ESC/POS raster.
    EXPECT_EQ(PhysicalPrintTestService::payloadFor(PrintDocumentKind::productLabel, std::nullopt, logo)
                      .at("logoBytesBase64"),
              logo.toBase64().toStdString());

    // Capabilities first, then the transport configuration, then the usual label.
    const struct
    {
        const char *name;
        Json capabilities;
        Json config;
        // The order is width, height, gap, dpi, printable width, and each value is looked up by
        // itself. A capability mediaWidthMm of 58 beats a configured labelWidthMm of 40, while
        // height, gap and dpi fall back to 30, 2 and 203. A null capability counts as not given,
        // so the last case is 50 wide. Fractions are cut, not rounded: 39.9 becomes 39.
        PhysicalPrintTestMedia expected;
    } cases[] = {
        { "capability over configuration", Json { { "mediaWidthMm", 58 } }, Json { { "labelWidthMm", 40 } },
          { 58, 30, 2, 203, std::nullopt } },
        { "configuration alone", Json::object(), Json { { "labelWidthMm", 40 }, { "labelHeightMm", 25 } },
          { 40, 25, 2, 203, std::nullopt } },
        { "reals are cut", Json { { "mediaHeightMm", 39.9 }, { "gapMm", 3.5 }, { "dpi", 300.0 } }, Json::object(),
          { 50, 39, 3, 300, std::nullopt } },
        { "printable width when known", Json { { "printableWidthDots", 384 }, { "mediaWidthMm", nullptr } },
          Json { { "printableWidthDots", 576 } }, { 50, 30, 2, 203, 384 } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        PrinterDeviceProfile device;
        device.capabilities = c.capabilities;
        device.transportConfig = c.config;
        EXPECT_EQ(PhysicalPrintTestService::mediaOf(device), c.expected);
        const Json order = PhysicalPrintTestService::payloadFor(PrintDocumentKind::orderLabel, device, std::nullopt);
        EXPECT_EQ(order.at("labelWidthMm"), c.expected.labelWidthMm);
        // An unknown printable width leaves the key out instead of writing null.
        EXPECT_EQ(order.contains("printableWidthDots"), c.expected.printableWidthDots.has_value());
    }

    // A value that is not a number fails the test before anything is queued.
    PrinterDeviceProfile label = addDevice(QStringLiteral("labels"), PrinterLanguage::tspl);
    // The text "58" is not read as a number, and unlike null it does not fall back to the next
    // source. The TypeError leaves dispatch before a job is stored.
    label.capabilities = Json { { "mediaWidthMm", "58" } };
    repo.saveDevice(label);
    EXPECT_THROW(awaitTask(service->dispatch(label.id, PrintDocumentKind::productLabel)), TypeError);
    EXPECT_EQ(jobCount(), 0);
}

} // namespace
} // namespace korvane::test
