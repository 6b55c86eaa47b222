#include "infrastructure/hazelnut/hazelnut_receipt_service.h"
#include "infrastructure/printing/direct/printer_service.h"
#include "support/printer_sink_process.h"
#include "support/test_support.h"
#include "support/widget_screenshot.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace korvane {
namespace {

// The symbols zbarimg reads in a picture, one a line.
QStringList hazelnutScan(const QString &picture)
{
    QProcess zbar;
    zbar.start(QStringLiteral("zbarimg"), { QStringLiteral("--raw"), QStringLiteral("-q"), picture });
    if (!zbar.waitForFinished(30000))
        return {};
    return QString::fromUtf8(zbar.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

QString hazelnutSaveJob(const QByteArray &bytes, const QString &name)
{
    const QString path = QDir(test::screenshotDir()).filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return {};
    return path;
}

class HazelnutSackLabelsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (QStandardPaths::findExecutable(QStringLiteral("zbarimg")).isEmpty())
            GTEST_FAIL() << "zbarimg is not installed (package zbar-tools)";
        ASSERT_TRUE(sink.isRunning()) << sink.errorString();
        escrow.id = "3f2a9c1e-0000-4000-8000-000000000001";
        escrow.customerId = "c1";
        escrow.warehouseId = "wh-main";
        escrow.grossKg = 1020;
        escrow.sackCount = 3;
        escrow.tareKg = 20;
        escrow.netKg = 1000;
        escrow.rendiment = 52.5;
        escrow.createdAt = QDateTime(QDate(2026, 9, 1), QTime(8, 15));
        customer.id = "c1";
        customer.name = "ALİ YILMAZ";
    }

    void print(const Settings &settings, std::optional<int> count = std::nullopt)
    {
        const auto run = [](PrinterService *printer, CustomerEntity customer,
                            CustomerHazelnutEscrowEntity escrow, std::optional<int> count,
                            Settings settings) -> QCoro::Task<QString> {
            try {
                auto task = HazelnutReceiptService::printSackLabels(*printer, customer, escrow,
                                                                    count, settings);
                co_await task;
            } catch (const std::exception &e) {
                co_return QString::fromUtf8(e.what());
            }
            co_return QString();
        };
        EXPECT_EQ(QCoro::waitFor(run(&printer, customer, escrow, count, settings)), QString());
    }

    test::PrinterSinkProcess sink;
    PrinterService printer;
    CustomerHazelnutEscrowEntity escrow;
    CustomerEntity customer;
};

TEST_F(HazelnutSackLabelsTest, TicketsGoToTheReceiptPrinterWhenNoLabelPrinterIsSet)
{
    const Settings settings = Settings(QStringLiteral("Korvane Fındık"), QString(), QString())
                                      .copyWith({ .printerIp = QStringLiteral("127.0.0.1"),
                                                  .printerPort = int(sink.port()),
                                                  .labelPrinterName = QStringLiteral("network") });
    print(settings, 2);
    const QByteArray bytes = sink.nextJob();
    ASSERT_FALSE(bytes.isEmpty());
    const QString input = hazelnutSaveJob(bytes, QStringLiteral("hazelnut-sack-tickets.bin"));
    const QString picture = QDir(test::screenshotDir()).filePath(QStringLiteral("hazelnut-sack-tickets.png"));
    const QString transcript = test::PrinterSinkProcess::decode(input, picture);
    EXPECT_TRUE(transcript.contains(QStringLiteral("2 / 2"))) << transcript.toStdString();
    QStringList symbols = hazelnutScan(picture);
    symbols.sort(); // zbarimg reports in no fixed order
    EXPECT_EQ(symbols, QStringList({ "3F2A9C1E-1", "3F2A9C1E-2" }));
}

TEST_F(HazelnutSackLabelsTest, TsplLabelsAreSentTogetherOnePerSack)
{
    const Settings settings = Settings(QStringLiteral("Korvane Fındık"), QString(), QString())
                                      .copyWith({ .printerIp = QStringLiteral("127.0.0.9"),
                                                  .labelPrinterIp = QStringLiteral("127.0.0.1"),
                                                  .labelPrinterPort = int(sink.port()),
                                                  .labelWidthMm = 0,
                                                  .labelHeightMm = 0 });
    escrow.receiptNo = "EM-40000123";
    print(settings);
    const QByteArray bytes = sink.nextJob();
    ASSERT_FALSE(bytes.isEmpty());
    EXPECT_EQ(bytes.count("PRINT"), 3) << "one label per sack, all in one job";
    const QString input = hazelnutSaveJob(bytes, QStringLiteral("hazelnut-sack-labels.tspl"));
    const QString prefix = QDir(test::screenshotDir()).filePath(QStringLiteral("hazelnut-sack-label"));
    ASSERT_FALSE(test::PrinterSinkProcess::decodeTspl(input, prefix, 203).isEmpty());
    for (int i = 1; i <= 3; ++i) {
        const QStringList symbols = hazelnutScan(prefix + QStringLiteral("-%1.png").arg(i));
        EXPECT_FALSE(symbols.isEmpty()) << "label " << i;
        EXPECT_TRUE(symbols.join(u'|').contains(QStringLiteral("EM-40000123")))
                << symbols.join(u'|').toStdString();
    }

    print(settings, 0);
    EXPECT_EQ(QDir(sink.jobFolder()).entryList(QDir::Files).size(), 1) << "no sacks, no label";
}

} // namespace
} // namespace korvane
