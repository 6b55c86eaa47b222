#include "infrastructure/print_queue/print_store_fixture.h"
#include "providers/printing/printing_providers.h"
#include "support/await_task.h"
#include "support/printer_sink_process.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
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

    // Keeps a job the sink stored as a file the decoder reads.
    static QString printTestStored(const QTemporaryDir &folder, const QString &name, const QByteArray &bytes)
    {
        const QString path = folder.filePath(name);
        QFile file(path);
        EXPECT_TRUE(!bytes.isEmpty() && file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size())
                << name.toStdString();
        return path;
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
    QTemporaryDir folder;

    const auto receipt = awaitTask(service->dispatch(counter.id, PrintDocumentKind::receipt), 60000);
    EXPECT_EQ(jobState(receipt.jobId), "awaitingUserCheck");
    const QString receiptInput = printTestStored(folder, QStringLiteral("receipt.bin"), receiptSink.nextJob());
    // A printer set up without its paper width prints 58 mm paper: 384 dots.
    const QString transcript
            = PrinterSinkProcess::decode(receiptInput, folder.filePath(QStringLiteral("receipt.png")), 384);
    EXPECT_TRUE(transcript.contains(QStringLiteral("FIZIKSEL-TEST"))) << transcript.toStdString();
    EXPECT_TRUE(transcript.contains(QStringLiteral("Sag kenar olcum urunu"))) << transcript.toStdString();
    clock->advanceMs(5000);
    awaitTask(service->confirm(receipt));
    expectVerified(counter, receipt);

    // The label sample goes through the queue's TSPL renderer to the label printer alone.
    const auto label = awaitTask(service->dispatch(labels.id, PrintDocumentKind::productLabel), 60000);
    EXPECT_EQ(jobState(label.jobId), "awaitingUserCheck");
    const QString labelInput = printTestStored(folder, QStringLiteral("label.tspl"), labelSink.nextJob());
    const QString prefix = folder.filePath(QStringLiteral("label"));
    const QStringList commands = PrinterSinkProcess::decodeTspl(labelInput, prefix, 203)
                                         .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // One 50 × 30 mm label drawn as one picture, the usual media of a printer set up without its
    // own.
    EXPECT_EQ(commands,
              (QStringList { QStringLiteral("SIZE 50 mm x 30 mm (400x240 dots)"), QStringLiteral("GAP 2 mm,0 mm"),
                             QStringLiteral("DENSITY 8"), QStringLiteral("DIRECTION 0"),
                             QStringLiteral("REFERENCE 0,0"), QStringLiteral("CLS"),
                             QStringLiteral("[BITMAP 384x240 at 0,0]"), QStringLiteral("[PRINT 1,1]") }))
            << commands.join(u'|').toStdString();
    const QString picture = prefix + QStringLiteral("-1.png");
    EXPECT_TRUE(QFile::exists(picture));
    EXPECT_FALSE(QFile::exists(prefix + QStringLiteral("-2.png")));
    if (QStandardPaths::findExecutable(QStringLiteral("zbarimg")).isEmpty()) {
        ADD_FAILURE() << "zbarimg is not installed (package zbar-tools): the label's barcode went unread";
    } else {
        QProcess zbar;
        zbar.start(QStringLiteral("zbarimg"), { QStringLiteral("--quiet"), picture });
        ASSERT_TRUE(zbar.waitForFinished(30000));
        EXPECT_EQ(QString::fromUtf8(zbar.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts),
                  QStringList { QStringLiteral("CODE-128:1234567890") });
    }
    clock->advanceMs(5000);
    awaitTask(service->confirm(label));
    expectVerified(labels, label);
}

} // namespace
} // namespace korvane::test
