/*
 * Sends raw jobs through a real CUPS daemon to a process that plays the printer, and compares the
 * bytes that come out. A send passes through the transport to the bridge, from there to the system
 * spooler, and over the daemon's queue to the sink. The sink must run before the daemon, which is
 * given its port. Where cupsd is absent or will not start, the tests are skipped.
 */
#include "infrastructure/printing/direct/native_printer_bridge.h"
#include "infrastructure/printing/printing_transports.h"

#include "support/await_task.h"
#include "support/printer_sink_process.h"
#include "support/private_cupsd.h"

#include <QFile>

#include <gtest/gtest.h>

namespace korvane::test {
namespace {

class CupsSpoolerTest : public ::testing::Test
{
protected:
    // A sink that does not run is a failure, as it is part of the test itself, while a cupsd that
    // is absent or not ready depends on the machine and skips the test.
    void SetUp() override
    {
        ASSERT_TRUE(m_sink.isRunning()) << m_sink.errorString().toStdString();
        if (!QFile::exists(QStringLiteral("/usr/sbin/cupsd")))
            GTEST_SKIP() << "cupsd is not installed (package cups)";
        m_cupsd = std::make_unique<PrivateCupsd>(m_sink.port());
        if (!m_cupsd->isReady())
            GTEST_SKIP() << "a private cupsd could not be started: " << m_cupsd->errorString().toStdString();
        m_bridge = std::make_shared<NativePrinterBridge>(makeSystemPrintSpooler());
    }

    WindowsSpoolerPrintTransport transport()
    {
        // A local copy of the shared pointer goes into the closure, so the transport keeps the
        // bridge alive by itself.
        auto bridge = m_bridge;
        return WindowsSpoolerPrintTransport([bridge](QString name, QByteArray bytes) {
            return bridge->printRaw(std::move(name), std::move(bytes));
        });
    }

    static Json printerConfig(const QString &name)
    {
        Json config = Json::object();
        config["printerName"] = name;
        return config;
    }

    // Declared before the daemon and so destroyed after it: the printer's port stays open for as
    // long as the daemon may use it.
    PrinterSinkProcess m_sink;
    std::unique_ptr<PrivateCupsd> m_cupsd;
    std::shared_ptr<NativePrinterBridge> m_bridge;
};

TEST_F(CupsSpoolerTest, RawJobsReachThePrinterUnchangedThroughTheDefaultQueue)
{
    EXPECT_EQ(m_bridge->getDefaultWindowsPrinter(), PrivateCupsd::queue());
    EXPECT_TRUE(m_bridge->getWindowsPrinters().contains(PrivateCupsd::queue()));
    // The length is given because the data contains a zero byte, where a plain C string would end.
    // That byte and the ones above 0x7f would show any text conversion on the way.
    const QByteArray receipt("\x1b@\x1bt\x0d\x9e\x69\x9f\x6cKORVANE\n\x00\xff\x1dV\x41\x08", 22);
    auto spooler = transport();
    const auto observation = awaitTask(spooler.send(receipt, printerConfig(QStringLiteral("Default Printer")), 2, nullptr), 60000);
    // The alias stays as configured although the job went to the default queue. The count is 2 ×
    // 22 = 44.
    EXPECT_EQ(observation.details.dump(), R"({"printerName":"Default Printer","bytesAccepted":44,"copies":2})");
    // One spool job per copy, each its own connection to the printer.
    EXPECT_EQ(m_sink.nextJob(60000), receipt);
    EXPECT_EQ(m_sink.nextJob(60000), receipt);
}

TEST_F(CupsSpoolerTest, TwoSendsIssuedTogetherArriveInTheirOrder)
{
    auto spooler = transport();
    // Both sends are created before either is awaited, so their order has to come from the
    // transport's turns and not from the test.
    auto first = spooler.send("first job\n", printerConfig(PrivateCupsd::queue()), 1, nullptr);
    auto second = spooler.send("second job\n", printerConfig(PrivateCupsd::queue()), 1, nullptr);
    awaitTask(std::move(first), 60000);
    awaitTask(std::move(second), 60000);
    EXPECT_EQ(m_sink.nextJob(60000), QByteArray("first job\n"));
    EXPECT_EQ(m_sink.nextJob(60000), QByteArray("second job\n"));
}

TEST_F(CupsSpoolerTest, QueueThatRejectsJobsIsRefusedWithoutPrinting)
{
    // From here the queue turns new jobs away while the daemon keeps running, so the refusal comes
    // from CUPS itself.
    m_cupsd->run(QStringLiteral("/usr/sbin/cupsreject"), { PrivateCupsd::queue() });
    auto spooler = transport();
    try {
        awaitTask(spooler.send("never\n", printerConfig(PrivateCupsd::queue()), 1, nullptr), 60000);
        ADD_FAILURE() << "a rejecting queue took the job";
    } catch (const PrintTransportException &error) {
        EXPECT_EQ(error.errorCode().toStdString(), "native_spool_rejected");
        // No copy was taken, so trying again later cannot print twice.
        EXPECT_FALSE(error.deliveryUncertain());
    }
    // Waits a moment for output, since a job that slipped through would reach the sink with some
    // delay.
    EXPECT_TRUE(m_sink.readLine(500).isEmpty());
}

} // namespace
} // namespace korvane::test
