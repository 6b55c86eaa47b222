/*
 * Runs the device checks of HardwareDevicesNotifier against live local peers: a print sink,
 * simulated scales and card terminals, and ports where nothing listens. The print queue list and
 * the timers are set by hand, so no installed printer and no real waiting for the scanner is
 * needed. A check through verify only returns a result, while test, confirmPhysicalPrintTest and
 * refreshConnections also change the status of the listed device. In each test open() builds the
 * container and waits for the device list before anything is checked.
 */
#include "providers/hardware_registry/hardware_registry_fixture.h"

#include "domain/scale_adapters/scale_sim_process.h"
#include "domain/services/i_scanner_service.h"
#include "hardware/card_terminal/terminal_sim_process.h"
#include "providers/hardware/hardware_probe_providers.h"
#include "providers/hardware/scanner_providers.h"
#include "support/printer_sink_process.h"

#include <QTcpServer>

namespace korvane {
namespace {

using test::awaitTask;

// Binding to port 0 lets the system choose a free port; closing the server again leaves a number
// nobody listens on, so a connection to it is refused at once instead of running into a timeout.
int probeClosedPort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    const int port = server.serverPort();
    server.close();
    return port;
}

// One workstation's registry with the print queues, the timers and the scanner of the checks
// under the test's hand.
class DeviceProbeTest : public test::HardwareRegistryTest
{
protected:
    // The flag has to be set before open() hands prefs to the container, so that loading the
    // devices already finds the migration marked as done.
    DeviceProbeTest() { prefs->setBool(HardwareDevicesNotifier::migratedPreferenceKey(), true); }

    std::shared_ptr<HardwareDevicesNotifier> open()
    {
        // The timer source is a member of the fixture, so the shared pointer gets a deleter that
        // does nothing. The queue callback captures this and reads the member when called, so a
        // test can change queues after open() and the next check sees it.
        box = std::make_unique<Container>(std::vector {
                ownDatabase(), sharedPreferencesProvider.overrideWithValue(prefs),
                apiClientProvider.overrideWithValue(api),
                hardwareProbeTimersProvider.overrideWithValue(
                        std::shared_ptr<TimerSource>(&timers, [](TimerSource *) { })),
                hardwarePrintQueuesProvider.overrideWithValue(
                        std::make_shared<HardwarePrintQueues>([this] { return queues; })) });
        auto devices = box->read(hardwareDevicesProvider);
        // Without this wait a test could save or look up devices while the list is still loading.
        awaitTask(devices->loaded());
        return devices;
    }

    // The fixed id is enough here because these devices go straight to verify and are never saved.
    static HardwareDevice printer(HardwareDeviceType type, HardwareConnectionType connection, Json config)
    {
        return device("p", type, connection, std::move(config));
    }

    // Time stands still for the checks until a test calls advanceMs.
    ManualTimerSource timers;
    QStringList queues;
    test::PrinterSinkProcess sink;
};

TEST_F(DeviceProbeTest, EachDeviceIsCheckedAsItIsConnected)
{
    ASSERT_TRUE(sink.isRunning());
    queues = { QStringLiteral("Kasa"), QStringLiteral("Etiket") };
    // The simulator has to run before the table is built, since the scale row takes its port from
    // it. The same holds for the two terminals.
    test::ScaleSimProcess scaleSim(QStringLiteral("tcp"), QStringLiteral("line ST,GS,+0001.250kg\n"));
    Json ready = Json::object();
    ready["capabilities"] = Json::array({ *json::parse(
            R"({"reply":{"vendor":"Ingenico","model":"Move5000","paired":true,"saleSupported":true}})") });
    test::TerminalSimProcess readyTerminal(QStringLiteral("bridge"), ready);
    // Differs from the first terminal's reply only in paired, so the opposite outcomes of the two
    // terminal rows come from that field alone.
    Json unpaired = Json::object();
    unpaired["capabilities"] = Json::array({ *json::parse(
            R"({"reply":{"vendor":"Ingenico","model":"Move5000","paired":false,"saleSupported":true}})") });
    test::TerminalSimProcess unpairedTerminal(QStringLiteral("bridge"), unpaired);
    const auto devices = open();

    using T = HardwareDeviceType;
    using C = HardwareConnectionType;
    struct Case
    {
        // Exactly one of message and error is set in each row, and the null one decides which
        // branch of the loop checks the result.
        const char *name;
        HardwareDevice device;
        const char *message; // success text, or null for a failure
        const char *error; // the failure's text (a prefix when it ends in "*")
    };
    // One closed port serves both the refused printer and the unreachable scale.
    const int closed = probeClosedPort();
    // The host with spaces around it must be trimmed to connect, and a host of spaces only counts
    // as empty. The queue "etiket" finds "Etiket", so case is ignored. A Bluetooth printer is
    // looked up among the print queues like a Windows one. The default printer's display name
    // passes although no queue bears it, while the capitalised text is treated as an ordinary
    // queue name and the error lists the queues that exist.
    const std::vector<Case> cases = {
        { "tcp printer", printer(T::receiptPrinter, C::tcp, Json { { "host", " 127.0.0.1 " }, { "port", sink.port() } }),
          "Fiş yazıcısı erişilebilir; fiziksel çıktı testi bekleniyor", nullptr },
        { "no host", printer(T::receiptPrinter, C::tcp, Json { { "host", "  " } }), nullptr,
          "Yazıcı IP adresi boş." },
        { "refused", printer(T::receiptPrinter, C::tcp, Json { { "host", "127.0.0.1" }, { "port", closed } }),
          nullptr, "Connection refused" },
        { "default queue", printer(T::receiptPrinter, C::windows, Json { { "printerName", "Varsayılan Windows Yazıcısı" } }),
          "Fiş yazıcısı erişilebilir; fiziksel çıktı testi bekleniyor", nullptr },
        { "queue by name", printer(T::labelPrinter, C::bluetooth, Json { { "printerName", "etiket" } }),
          "Etiket yazıcısı erişilebilir; fiziksel ölçü testi bekleniyor", nullptr },
        { "turkish capitals", printer(T::receiptPrinter, C::windows, Json { { "printerName", "VARSAYILAN YAZICI" } }),
          nullptr, "\"VARSAYILAN YAZICI\" Windows yazıcı listesinde bulunamadı. Mevcut yazıcılar: Kasa, Etiket" },
        { "no name", printer(T::receiptPrinter, C::windows, Json::object()), nullptr,
          "Windows yazıcı adı boş bırakılamaz." },
        { "serial printer", printer(T::receiptPrinter, C::serial, Json::object()), nullptr,
          "Bu bağlantı türü yazıcı için desteklenmiyor." },
        { "shared printer", printer(T::receiptPrinter, C::cloud, Json::object()), nullptr,
          "Ortak yazıcı sahibi cihaz üzerinden test edilmelidir." },
        { "built-in printer", printer(T::receiptPrinter, C::embedded, Json::object()), nullptr,
          "Gömülü yazıcı bulunamadı." },
        { "scale", device("t", T::scale, C::tcp, Json { { "host", "127.0.0.1" }, { "port", scaleSim.port() } }),
          "Terazi bağlantısı hazır", nullptr },
        { "scale away", device("t", T::scale, C::tcp, Json { { "host", "127.0.0.1" }, { "port", closed } }),
          nullptr, "SCALE_CONNECT_FAILED*" },
        { "terminal", device("pos", T::paymentTerminal, C::tcp, Json { { "host", "127.0.0.1" }, { "port", readyTerminal.port() } }),
          "Ingenico Move5000 satışa hazır", nullptr },
        { "unpaired terminal", device("pos", T::paymentTerminal, C::tcp, Json { { "host", "127.0.0.1" }, { "port", unpairedTerminal.port() } }),
          nullptr, "Terminal yanıt verdi ancak satışa hazır değil." },
    };
    for (const Case &c : cases) {
        const HardwareTestResult result = awaitTask(devices->verify(c.device), 15000);
        EXPECT_EQ(result.success, c.message != nullptr) << c.name;
        // Even a printer that passes asks for no confirmation here, because verify prints nothing;
        // only test does.
        EXPECT_FALSE(result.needsPhysicalConfirmation) << c.name;
        EXPECT_TRUE(result.testedAt.isValid()) << c.name;
        if (c.message) {
            EXPECT_EQ(result.message, QString::fromUtf8(c.message)) << c.name;
            EXPECT_FALSE(result.error) << c.name;
            continue;
        }
        // Each failure carries the same general message; the cause is in error.
        EXPECT_EQ(result.message, "Cihaz doğrulanamadı") << c.name;
        // A trailing star asks for a prefix match: "SCALE_CONNECT_FAILED*" loses its last
        // character and the error must start with the rest. The refusal text comes from the
        // network layer, so it is only searched for inside the error. Other texts must match
        // exactly.
        const QString expected = QString::fromUtf8(c.error);
        if (expected.endsWith(QLatin1Char('*')))
            EXPECT_TRUE(result.error.value_or(QString()).startsWith(expected.chopped(1))) << c.name << *result.error;
        else if (expected == QLatin1String("Connection refused"))
            EXPECT_TRUE(result.error.value_or(QString()).contains(expected)) << c.name << *result.error;
        else
            EXPECT_EQ(result.error, expected) << c.name;
    }
    // The open notifier sees the emptied list through the callback. With no queues at all the
    // error points to the spooler service instead of saying that the name was not found, even for
    // the default printer.
    queues.clear();
    const HardwareTestResult noSpooler = awaitTask(devices->verify(
            printer(T::receiptPrinter, C::windows, Json { { "printerName", "default" } })));
    EXPECT_EQ(noSpooler.error, "Windows yazıcı listesi okunamadı. Yazıcı sürücüsünü ve Print "
                               "Spooler hizmetini kontrol edin.");
    EXPECT_TRUE(registryText().isEmpty()) << "a check stores nothing";
}

TEST_F(DeviceProbeTest, AScannerPassesOnItsFirstScanWithinTenSeconds)
{
    const auto devices = open();
    const HardwareDevice scanner = device("okuyucu", HardwareDeviceType::barcodeScanner,
                                          HardwareConnectionType::keyboard);
    // The check is started and left pending, so that the scan arrives while it is waiting. The
    // task is then moved into awaitTask, which finishes it.
    auto waiting = devices->verify(scanner);
    box->read(scannerServiceProvider)->addScan(ScanEvent { QStringLiteral("8690000000012"), QDateTime::currentDateTime() });
    const HardwareTestResult scanned = awaitTask(std::move(waiting));
    EXPECT_EQ(scanned.message, "Barkod okundu: 8690000000012");

    // The scan that satisfied the first check must not satisfy this one: with no new scan, only
    // the timeout can end it.
    auto silent = devices->verify(scanner);
    // Moves the manual clock by the full ten seconds that the error text names, so the test itself
    // does not wait.
    timers.advanceMs(10000);
    const HardwareTestResult timedOut = awaitTask(std::move(silent));
    EXPECT_FALSE(timedOut.success);
    EXPECT_EQ(timedOut.error, "10 sn içinde barkod okunmadı.");
}

TEST_F(DeviceProbeTest, TestsStoreTheirOutcomeAndNeverPromoteAnUnverifiedPrinter)
{
    ASSERT_TRUE(sink.isRunning());
    const auto devices = open();
    // Both receipt printers point at the same sink, so what sets them apart later is only that one
    // was tested and confirmed and the other was not.
    const Json atSink { { "host", "127.0.0.1" }, { "port", sink.port() } };
    HardwareDevice kasa = device("kasa", HardwareDeviceType::receiptPrinter, HardwareConnectionType::tcp, atSink);
    HardwareDevice eski = device("eski", HardwareDeviceType::receiptPrinter, HardwareConnectionType::tcp, atSink);
    HardwareDevice etiket = device("etiket", HardwareDeviceType::labelPrinter, HardwareConnectionType::tcp,
                                   Json { { "host", "127.0.0.1" }, { "port", probeClosedPort() } });
    HardwareDevice terazi = device("terazi", HardwareDeviceType::scale, HardwareConnectionType::tcp,
                                   Json { { "host", "127.0.0.1" }, { "port", probeClosedPort() } });
    // The devices must be stored first, since each test below starts from listedDevice and checks
    // the stored status afterwards.
    for (const HardwareDevice &d : { kasa, eski, etiket, terazi })
        awaitTask(devices->save(d));

    // A label printer asked for a receipt sample: stored as failed, nothing printed.
    const HardwareTestResult wrongKind = awaitTask(devices->test(listedDevice("etiket"), PrintDocumentKind::receipt));
    EXPECT_FALSE(wrongKind.success);
    // The printer's port is closed as well, yet the error names the wrong kind, so the kind is
    // checked before a connection is reported as failed.
    EXPECT_EQ(wrongKind.error, "Etiket türü geçersiz.");
    EXPECT_EQ(listedDevice("etiket").status, HardwareDeviceStatus::error);
    EXPECT_EQ(listedDevice("etiket").lastError, "Etiket türü geçersiz.");

    const HardwareTestResult scale = awaitTask(devices->test(listedDevice("terazi")));
    EXPECT_FALSE(scale.success);
    EXPECT_EQ(listedDevice("terazi").status, HardwareDeviceStatus::error);

    // A result that failed cannot be confirmed; the call must throw, and the line after it is
    // reached only if it did not.
    try {
        awaitTask(devices->confirmPhysicalPrintTest(wrongKind));
        ADD_FAILURE() << "confirmed a failed test";
    } catch (const StateError &error) {
        EXPECT_EQ(error.message(), "Fiziksel doğrulama bilgisi eksik.");
    }

    // The sample reaches the paper; the printer waits for someone to look at it.
    const HardwareTestResult printed = awaitTask(devices->test(listedDevice("kasa")), 40000);
    // Stops the test here on failure, because the confirmation and the refresh below depend on
    // this result.
    ASSERT_TRUE(printed.success) << printed.error.value_or(QString()).toStdString();
    EXPECT_TRUE(printed.needsPhysicalConfirmation);
    EXPECT_EQ(printed.deviceId, "kasa");
    EXPECT_EQ(printed.printKind, "receipt");
    // The job is read from the sink itself, which shows that bytes arrived and not merely that the
    // connection opened.
    EXPECT_FALSE(sink.nextJob().isEmpty());
    EXPECT_EQ(listedDevice("kasa").status, HardwareDeviceStatus::unverified);
    EXPECT_EQ(listedDevice("kasa").lastMessage, "Fiziksel çıktı doğrulaması bekleniyor.");
    // The result goes back unchanged: its deviceId and printKind, checked above, tell which device
    // and which sample were looked at. Only this step lifts the printer from unverified to ready.
    awaitTask(devices->confirmPhysicalPrintTest(printed));
    EXPECT_EQ(listedDevice("kasa").status, HardwareDeviceStatus::ready);

    // Checking every device: a ready printer that answers stays ready, a reachable printer that
    // was never confirmed stays unverified, an unreachable one is listed in error.
    awaitTask(devices->refreshConnections(), 20000);
    EXPECT_EQ(listedDevice("kasa").status, HardwareDeviceStatus::ready);
    EXPECT_EQ(listedDevice("eski").status, HardwareDeviceStatus::unverified);
    EXPECT_EQ(listedDevice("eski").lastMessage, "Bağlantı erişilebilir. Fiziksel çıktı doğrulaması korunuyor.");
    EXPECT_EQ(listedDevice("etiket").status, HardwareDeviceStatus::error);
    // The scale was in error after its own test and becomes offline through the refresh, while the
    // unreachable label printer stays in error, so the refresh treats the two types differently.
    EXPECT_EQ(listedDevice("terazi").status, HardwareDeviceStatus::offline);
}

} // namespace
} // namespace korvane
