/*
 * Sends sale receipts through the print queue to sink processes that stand in for printers, and
 * checks the stored job, the bytes that arrived and the notice the cashier sees. The fixture joins
 * these: its container queues and sends over the test database, a subscription turns coordinator
 * events into notices, and helpers read the job back from the repository. A test sets the printer
 * address or route before it queues a sale, because the queueing itself sends. The cases cover
 * direct delivery, the spooler, a job cut short, a refusing printer and a program killed while
 * sending.
 */
#include "print_e2e_support.h"

#include "config/id_shortener.h"
#include "infrastructure/bootstrap/startup_diagnostics.h"
#include "infrastructure/print_queue/print_store_fixture.h"
#include "infrastructure/printing/printing_renderers.h"
#include "platform/async/timer_source.h"
#include "presentation/pages/shell/print_queue_notices.h"
#include "presentation/widgets/app_notification_host.h"
#include "presentation/widgets/confirm_dialog.h"
#include "providers/printing/printing_providers.h"
#include "support/await_task.h"
#include "support/captured_log.h"
#include "support/child_process.h"
#include "support/private_cupsd.h"

#include <QCryptographicHash>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace korvane::test {
namespace {

// The print queue as the program's container builds it over this test's database, with the
// print notices shown over a screen as the shell shows them.
class PrintQueueE2eTest : public PrintStoreTest
{
protected:
    PrintQueueE2eTest()
    {
        screen->setAlignment(Qt::AlignCenter);
        // An event that yields no notice is dropped here. The first callback only counts how often
        // the notice asks to open the queue screen, and the second argument supplies the action
        // that asks about a print.
        m_notices = box.read(printQueueCoordinatorProvider)
                            ->listen([this](const PrintCoordinatorEvent &event) {
                                if (auto notice = printQueueNotice(
                                            event, [this] { ++opened; }, printCheckAction(screen, box)))
                                    AppNotificationHost::show(*notice);
                            });
    }

    void pointSettingsAt(quint16 port)
    {
        // There is no WHERE clause, so every settings row gets the address. The port is widened to
        // int before it is bound.
        gateway.rawUpdate(QStringLiteral("UPDATE settings SET printer_ip = '127.0.0.1', "
                                         "printer_port = ?"),
                          { int(port) });
    }

    // The seeded profiles leave the QR code out; the shop turned it on.
    void showQrCodeOnReceipts()
    {
        // json('true') makes SQLite store a JSON boolean; the plain text 'true' would be stored as
        // a string.
        gateway.rawUpdate(QStringLiteral(
                "UPDATE print_design_profiles SET definition_json = "
                "json_set(definition_json, '$.showQrCode', json('true')) "
                "WHERE id = 'receipt-default-v1'"));
    }

    // A receipt printer of the shop's own on the sink, printing `copies` copies of each receipt.
    void routeReceiptsToSink(quint16 port, int copies)
    {
        // The device is saved with its address before the receipt kind is routed to it, so the
        // route never points at a device without a host and port.
        PrinterDeviceProfile device = addDevice(QStringLiteral("counter"));
        device.transportConfig
                = Json { { "host", "127.0.0.1" }, { "port", int(port) }, { "copies", copies } };
        repo.saveDevice(device);
        routeTo(PrintDocumentKind::receipt, device.id, QStringLiteral("receipt-default-v1"));
    }

    // A sale of `lineCount` lines of two 500 g bags each.
    PrintJobRecord queueSale(const QString &id, double total, int lineCount = 1)
    {
        // Paid in full, as both amounts equal the total. The unit price is worked back so that the
        // lines add up to it: for 90.5 and one line it is 90.5 / 1 / 2 = 45.25, and two bags make
        // 90.5 again.
        const SaleEntity sale { .id = id, .totalAmount = total, .paidAmount = total };
        QList<Json> lines;
        for (int i = 0; i < lineCount; ++i)
            lines.append(Json { { "product_name", "Fındık İçi 500g" },
                                { "quantity", 2 },
                                { "unit_price", total / lineCount / 2 } });
        return awaitTask(box.read(printingApplicationServiceProvider)
                                 ->queueSaleReceipt(sale,
                                                    lines,
                                                    CustomerEntity { .name = "Genel Müşteri" },
                                                    Settings(QStringLiteral("Korvane Market"),
                                                             QStringLiteral("0454 123 45 67"),
                                                             {}),
                                                    std::nullopt));
    }

    // The result is dereferenced unchecked, so the id must belong to a stored job.
    PrintJobRecord job(const QString &id) { return *repo.getJob(id); }

    // Reads the job from the repository on each check, so it sees the stored state and not an old
    // copy. It returns false when the time runs out.
    bool reaches(const QString &id, PrintJobState state, int timeoutMs = 20000)
    {
        return waitUntil([&] { return job(id).state == state; }, timeoutMs);
    }

    // Renders the stored job again in the test, which gives the bytes a complete copy should have
    // on the wire.
    QByteArray rendered(const QString &id) { return EscPosReceiptRenderer().render(job(id)).bytes(); }

    // The question "Doğrula" opened over the screen, once it is open.
    ConfirmDialog *printCheck()
    {
        // Dialogs that are already closing are passed over. The answer is null when none opens
        // before the wait ends, so callers check it.
        ConfirmDialog *open = nullptr;
        waitUntil([&] {
            for (auto *dialog : screen->findChildren<ConfirmDialog *>(QStringLiteral("printCheckDialog")))
                if (!dialog->isFinishing())
                    open = dialog;
            return open != nullptr;
        });
        return open;
    }

    // Declared first because the constructor body reads from it and the actions of the notices use
    // it; members are built in this order and destroyed in reverse.
    Container box { { ownDatabase() } };
    QLabel *screen = new QLabel(QStringLiteral("Satış ekranı"));
    AppNotificationHost host { screen };
    // Stays at zero unless the notice's action runs the open callback, which shows whether a tap
    // asked the question or left for the other screen.
    int opened = 0;

private:
    // Declared last, so it is destroyed first, before the host, the counter and the container that
    // its callback uses.
    PrintSubscription m_notices;
};

// Only the address in the settings is given, with no device added by hand: the job must come out
// on a device with the id auto-device-receipt.
TEST_F(PrintQueueE2eTest, AFreshWorkstationPrintsTheSaleReceiptAtOnceOnThePrinterItsSettingsName)
{
    PrinterSinkProcess sink;
    ASSERT_TRUE(sink.isRunning()) << sink.errorString().toStdString();
    pointSettingsAt(sink.port());
    // Must come before the sale is queued, as the receipt is sent at once and would go out without
    // the code.
    showQrCodeOnReceipts();
    const QString saleId = QStringLiteral("5f0c2a9e-1b7d-4c3e-9a61-2d8e4f7b0c15");

    const PrintJobRecord queued = queueSale(saleId, 90.5);
    EXPECT_EQ(queued.deviceId, "auto-device-receipt");
    // Nothing drives the clock or the tick: the queueing itself sends.
    ASSERT_TRUE(reaches(queued.id, PrintJobState::delivered))
            << job(queued.id).errorMessage.value_or(QString()).toStdString();
    const QByteArray bytes = sink.nextJob();
    // Ties the bytes on the wire to the checksum stored with the job. A job without a checksum
    // gives an empty text, which matches no hash.
    EXPECT_EQ(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex(),
              job(queued.id).renderedChecksum.value_or(QString()).toLatin1());

    // Taken from the job's own snapshot, so the picture gets the width the receipt was made for:
    // 58 mm is drawn 384 dots wide, any other width 576.
    const int paperMm = json::parse(queued.capabilitySnapshotJson.toStdString())
                                ->value("paperWidthMm", 58);
    const QString transcript = printE2ePicture(bytes, QStringLiteral("print_e2e_sale_at_sink"), paperMm);
    // The seeded profile prints the built-in logo, the shop's name under it, and folds Turkish letters.
    EXPECT_TRUE(transcript.startsWith(QStringLiteral("[INIT]\n[DRAWER pin2 25/250]\n[RASTER ")))
            << transcript.toStdString();
    EXPECT_TRUE(transcript.contains(QStringLiteral("L|Findik Ici 500g\n")));
    EXPECT_TRUE(transcript.contains(QStringLiteral("R B|GENEL TOPLAM            90.50 TL\n")));
    // The barcode under it carries the receipt number the screens show.
    EXPECT_EQ(printE2eScan(QStringLiteral("print_e2e_sale_at_sink")),
              QStringLiteral("sale|%1|90.5\n%2").arg(saleId, IdShortener::toShortId(saleId)));
}

TEST_F(PrintQueueE2eTest, WithoutAnAddressTheReceiptGoesThroughTheDefaultSpoolerQueue)
{
    PrinterSinkProcess sink;
    ASSERT_TRUE(sink.isRunning()) << sink.errorString().toStdString();
    // The spooler path needs a real cupsd, so a machine without one skips the test instead of
    // failing it.
    if (!QFile::exists(QStringLiteral("/usr/sbin/cupsd")))
        GTEST_SKIP() << "cupsd is not installed (package cups)";
    // The private server is given the sink's port, so what the program hands to the spooler ends
    // up in the same sink as a direct send would.
    PrivateCupsd cupsd(sink.port());
    if (!cupsd.isReady())
        GTEST_SKIP() << "a private cupsd could not be started: " << cupsd.errorString().toStdString();

    const PrintJobRecord queued = queueSale(QStringLiteral("s-spool"), 40);
    const auto device = repo.getDevice(queued.deviceId);
    ASSERT_TRUE(device.has_value());
    // The transport is called windowsSpooler, yet it is also the one used here with CUPS.
    EXPECT_EQ(device->transport, PrinterTransportKind::windowsSpooler);
    // The wait is longer than the usual 20 seconds because the spooler stands between the program
    // and the sink.
    ASSERT_TRUE(reaches(queued.id, PrintJobState::delivered, 60000))
            << job(queued.id).errorMessage.value_or(QString()).toStdString();
    EXPECT_EQ(QCryptographicHash::hash(sink.nextJob(60000), QCryptographicHash::Sha256).toHex(),
              job(queued.id).renderedChecksum.value_or(QString()).toLatin1());
}

TEST_F(PrintQueueE2eTest, AReceiptThePrinterDropsPartWayIsCheckedByTheCashierAndPrintedAgain)
{
    // An everyday receipt, taken whole by the system before the printer gives up part-way: the
    // reset that answers the end of the job is all that tells it was not printed. The printer
    // fails the first job only: put right, it takes the same receipt whole.
    constexpr int kDroppedAfter = 300;
    PrinterSinkProcess printer({ QStringLiteral("--mode"),
                                 QStringLiteral("close-after"),
                                 QStringLiteral("--bytes"),
                                 QString::number(kDroppedAfter),
                                 QStringLiteral("--drops"),
                                 QStringLiteral("1") });
    ASSERT_TRUE(printer.isRunning()) << printer.errorString().toStdString();
    // One copy, so that the bytes expected below are a single rendering of the receipt.
    routeReceiptsToSink(printer.port(), 1);

    const PrintJobRecord queued = queueSale(QStringLiteral("s-drop"), 90.5);
    ASSERT_TRUE(reaches(queued.id, PrintJobState::awaitingUserCheck))
            << toName(job(queued.id).state).toStdString();
    const QByteArray copy = rendered(queued.id);
    // If the receipt were no longer than 300 bytes, the drop would not fall inside it and the test
    // would prove nothing.
    ASSERT_GT(copy.size(), kDroppedAfter);
    EXPECT_EQ(printer.nextJob(), copy.left(kDroppedAfter));
    EXPECT_EQ(job(queued.id).attemptCount, 1) << "never sent again by itself";

    // The notice is put up from a coordinator event, so pending events are run before the host is
    // looked at.
    processEvents();
    ASSERT_TRUE(host.shown().has_value());
    EXPECT_EQ(host.shown()->text, job(queued.id).errorMessage.value_or(QString()));
    EXPECT_EQ(host.shown()->backgroundColor, QColor(0xE6, 0x51, 0x00));
    ASSERT_TRUE(host.shown()->action.has_value());
    EXPECT_EQ(host.shown()->action->label, "Doğrula");
    grabToPng(&host, QSize(1366, 768), QStringLiteral("print_e2e_notice_uncertain_1366"));

    // "Doğrula" asks about this very job instead of opening the hardware screen.
    host.triggerAction();
    ConfirmDialog *question = printCheck();
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->confirmButton()->text(), "Yazdırıldı");
    EXPECT_EQ(question->cancelButton()->text(), "Yazdırılmadı");
    EXPECT_EQ(opened, 0);

    // The cashier finds the paper cut short and says so: the receipt prints again, whole.
    QTest::mouseClick(question->cancelButton(), Qt::LeftButton);
    ASSERT_TRUE(reaches(queued.id, PrintJobState::delivered))
            << toName(job(queued.id).state).toStdString();
    // The second attempt belongs to the same job, so its count goes from 1 to 2 and no new job is
    // made.
    EXPECT_EQ(job(queued.id).attemptCount, 2);
    EXPECT_EQ(printer.nextJob(), copy);
}

TEST_F(PrintQueueE2eTest, ARefusingPrinterIsRetriedAfter2_4_8_16SecondsAndThenFails)
{
    PrinterSinkProcess sink({ QStringLiteral("--mode"), QStringLiteral("refuse") });
    ASSERT_TRUE(sink.isRunning()) << sink.errorString().toStdString();
    pointSettingsAt(sink.port());
    // Held so the test can run the queue by hand with processNow() after it moves the clock.
    const auto runtime = box.read(printingRuntimeProvider);

    const PrintJobRecord queued = queueSale(QStringLiteral("s-refused"), 25);
    // Both parts are needed: the count alone could be seen before the job has been put into its
    // waiting state.
    ASSERT_TRUE(waitUntil([&] { return job(queued.id).attemptCount == 1
                                    && job(queued.id).state == PrintJobState::retryWait; }));
    int attempts = 1;
    // Each round steps to one millisecond before the due time and then onto it. For the first
    // delay, 1999 ms leave the count at 1 and one more brings it to 2. With the attempt made at
    // queueing, the four delays give five attempts in all.
    for (const int delaySeconds : { 2, 4, 8, 16 }) {
        SCOPED_TRACE(delaySeconds);
        ASSERT_EQ(job(queued.id).nextAttemptAt, clock->now().addSecs(delaySeconds));
        clock->advanceMs(delaySeconds * 1000 - 1);
        awaitTask(runtime->processNow());
        EXPECT_EQ(job(queued.id).attemptCount, attempts) << "not due yet";
        clock->advanceMs(1);
        // The due time itself counts as due: the job is sent at exactly nextAttemptAt, not a
        // moment later.
        awaitTask(runtime->processNow());
        ASSERT_TRUE(waitUntil([&] { return job(queued.id).attemptCount == attempts + 1; }));
        ++attempts;
    }
    // After the fifth attempt there is no delay left, so the job ends as failed instead of waiting
    // again.
    ASSERT_TRUE(reaches(queued.id, PrintJobState::failed)) << toName(job(queued.id).state).toStdString();
    processEvents();

    ASSERT_TRUE(host.shown().has_value());
    EXPECT_EQ(host.shown()->text,
              QStringLiteral("Yazıcı Hatası: ") + job(queued.id).errorMessage.value_or(QString()));
    EXPECT_EQ(host.shown()->backgroundColor, QColor(0xB7, 0x1C, 0x1C));
    EXPECT_EQ(host.shown()->action->label, "Kuyruk");
    EXPECT_TRUE(host.waiting().isEmpty()) << "the retries before it showed nothing";
    grabToPng(&host, QSize(1366, 768), QStringLiteral("print_e2e_notice_failed_1366"));
}

TEST_F(PrintQueueE2eTest, AProgramKilledWhileSendingLeavesTheReceiptForTheCashierToCheck)
{
    PrinterSinkProcess sink({ QStringLiteral("--mode"), QStringLiteral("stop-reading") });
    ASSERT_TRUE(sink.isRunning()) << sink.errorString().toStdString();
    // A separate process does the sending, because a kill has to end a whole program. It opens the
    // same database file, so the half-done job is still there afterwards.
    QProcess driver;
    // Passes the driver's error output through to the test's own, where it explains a driver that
    // fails early.
    driver.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    driver.start(QStringLiteral(KORVANE_PRINT_SEND_DRIVER_PATH),
                 { database.path(), QString::number(sink.port()) });
    ASSERT_TRUE(driver.waitForStarted(10000));
    // The driver renders a receipt larger than the socket buffers first; under the sanitisers
    // that takes a while, and the line comes the moment its connection is accepted.
    ASSERT_EQ(sink.readLine(180000).toStdString(), "stalled job-0001");
    // The sink has accepted the connection and stopped reading, so the send is stuck at this
    // moment. The kill gives the driver no chance to record an outcome.
    driver.kill();
    ASSERT_TRUE(driver.waitForFinished(10000));
    // The row is read directly, before this process starts its own printing runtime, since
    // recovery changes the state.
    const auto rows = gateway.rawQuery(QStringLiteral("SELECT id, state FROM print_jobs"));
    ASSERT_EQ(rows.size(), 1u);
    ASSERT_EQ(rows.at(0)["state"], "sending") << "killed in the middle of the send";

    // Captures the log from before the start-up steps, as the recovery line is written while they
    // run.
    CapturedLog log;
    StartupDiagnostics::Services services;
    const auto runtime = box.read(printingRuntimeProvider);
    // The fixture's container plays the restarted program. Only the printing start is supplied,
    // and the manual timers keep time from passing by itself.
    services.startPrintingRuntime = [runtime] { return runtime->start(); };
    ManualTimerSource timers;
    awaitTask(StartupDiagnostics::run(StartupDiagnostics::standardSteps(services, timers)), 20000);
    EXPECT_EQ(CapturedLog::startingWith(QStringLiteral("Print recovery")),
              QStringList { "Print recovery: 0 safely requeued, 1 awaiting user confirmation." });
    const PrintJobRecord recovered = job(QString::fromStdString(rows.at(0)["id"].get<std::string>()));
    // A job found in the sending state may or may not be on paper, so it is neither requeued nor
    // failed: a person has to say.
    EXPECT_EQ(recovered.state, PrintJobState::awaitingUserCheck);
    EXPECT_EQ(recovered.errorCode, "delivery_unknown_after_restart");
    EXPECT_TRUE(sink.readLine(200).isEmpty()) << "nothing is sent again";
}

} // namespace
} // namespace korvane::test
