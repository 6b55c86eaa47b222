#include "infrastructure/print_queue/print_store_fixture.h"
#include "providers/printing_providers.h"
#include "support/await_task.h"
#include "support/printer_sink_process.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace korvane::test {
namespace {

// The device registry's road: a receipt printer and a label printer of the shop, each a stand-in
// printer of its own, are test-printed through the program's own providers, confirmed by the
// user and read back with their last-test fields.
class PrintTestE2eTest : public PrintStoreTest
{
protected:
    PrinterDeviceProfile printerOn(const QString &id, PrinterLanguage language, quint16 port)
    {
        PrinterDeviceProfile device = addDevice(id, language);
        device.transportConfig = Json { { "host", "127.0.0.1" }, { "port", int(port) } };
        repo.saveDevice(device);
        return device;
    }

    void expectVerified(const PrinterDeviceProfile &before, const PhysicalPrintTestDispatch &dispatched)
    {
        const auto readBack = box.read(printingRepositoryProvider)->getDevice(before.id);
        ASSERT_TRUE(readBack);
        EXPECT_EQ(readBack->lastTestedAt, clock->now());
        EXPECT_EQ(readBack->lastTestSucceeded, true);
        EXPECT_EQ(readBack->lastTestMessage, "Fiziksel test çıktısı kullanıcı tarafından doğrulandı.");
        EXPECT_EQ(readBack->transportConfig, before.transportConfig);
        EXPECT_EQ(jobState(dispatched.jobId), "confirmed");
    }

    Container box { { ownDatabase() } };
};

TEST_F(PrintTestE2eTest, AReceiptPrinterAndALabelPrinterAreEachTestPrintedConfirmedAndReadBack)
{
    PrinterSinkProcess receiptSink;
    PrinterSinkProcess labelSink;
    ASSERT_TRUE(receiptSink.isRunning() && labelSink.isRunning());
    const PrinterDeviceProfile counter = printerOn(QStringLiteral("counter"), PrinterLanguage::escPos, receiptSink.port());
    const PrinterDeviceProfile labels = printerOn(QStringLiteral("labels"), PrinterLanguage::tspl, labelSink.port());
    const auto service = box.read(physicalPrintTestServiceProvider);

    const auto receipt = awaitTask(service->dispatch(counter.id, PrintDocumentKind::receipt), 60000);
    EXPECT_EQ(jobState(receipt.jobId), "awaitingUserCheck");
    const QByteArray paper = receiptSink.nextJob();
    QTemporaryDir folder;
    const QString input = folder.filePath(QStringLiteral("receipt.bin"));
    QFile file(input);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(paper) == paper.size());
    file.close();
    // A printer set up without its paper width prints 58 mm paper: 384 dots.
    const QString transcript
            = PrinterSinkProcess::decode(input, folder.filePath(QStringLiteral("receipt.png")), 384);
    EXPECT_TRUE(transcript.contains(QStringLiteral("FIZIKSEL-TEST"))) << transcript.toStdString();
    EXPECT_TRUE(transcript.contains(QStringLiteral("Sag kenar olcum urunu"))) << transcript.toStdString();
    clock->advanceMs(5000);
    awaitTask(service->confirm(receipt));
    expectVerified(counter, receipt);

    const QString labelRenderer = repo.getDesignProfiles(PrintDocumentKind::productLabel).first().rendererVersion;
    if (box.read(printQueueCoordinatorProvider)->supportsRenderer(PrintDocumentKind::productLabel, labelRenderer)) {
        const auto label = awaitTask(service->dispatch(labels.id, PrintDocumentKind::productLabel), 60000);
        const QByteArray tspl = labelSink.nextJob();
        EXPECT_TRUE(tspl.contains("SIZE 50 mm")) << tspl.left(200).toStdString();
        EXPECT_TRUE(tspl.contains("PRINT")) << tspl.left(200).toStdString();
        clock->advanceMs(5000);
        awaitTask(service->confirm(label));
        expectVerified(labels, label);
        return;
    }
    // Without a label renderer in the queue the sample is queued for exactly this printer and
    // fails there; nothing reaches the label printer and no test is recorded.
    try {
        awaitTask(service->dispatch(labels.id, PrintDocumentKind::productLabel), 60000);
        ADD_FAILURE() << "delivered without a label renderer";
    } catch (const StateError &error) {
        EXPECT_EQ(error.message(), labelRenderer + QStringLiteral(" renderer bulunamadı."));
    }
    const auto jobs = gateway.query(QStringLiteral("print_jobs"), { .where = QStringLiteral("device_id = ?"),
                                                                    .whereArgs = { labels.id } });
    ASSERT_EQ(jobs.size(), 1);
    EXPECT_EQ(jobs.front().at("kind"), "productLabel");
    EXPECT_EQ(jobs.front().at("error_code"), "renderer_not_found");
    EXPECT_EQ(jobs.front().at("payload_json"),
              (json::dump(PhysicalPrintTestService::payloadFor(
                      PrintDocumentKind::productLabel, labels, PrintAssetEncoder::builtInLogo()))));
    EXPECT_EQ(box.read(printingRepositoryProvider)->getDevice(labels.id), labels);
    EXPECT_TRUE(labelSink.readLine(200).isEmpty());
}

} // namespace
} // namespace korvane::test
