// Two workstations of one company against one cloud double, each with its own database,
// preference file and container: A shares its receipt printer (a printer sink), B takes it into
// use and prints a sale receipt on it.
#include "providers/shared_hardware/shared_workstation.h"

#include "infrastructure/bootstrap/startup_diagnostics.h"
#include "infrastructure/cloud/remote_config_service.h"
#include "providers/app/app_bootstrap.h"
#include "providers/app/core_service_providers.h"
#include "providers/hardware/hardware_devices_notifier.h"
#include "providers/hardware/hardware_providers.h"
#include "providers/hardware/shared_hardware_providers.h"
#include "providers/printing/printing_providers.h"
#include "providers/sync/realtime_providers.h"
#include "support/captured_log.h"
#include "support/printer_sink_process.h"

namespace korvane {
namespace {

using test::awaitTask;
using test::Workstation;

// Gives each test two workstations that meet only through the cloud double: a owns the printer,
// backed by the sink process, and b uses it from afar.
class SharedPrinterTest : public test::SharedHardwareCloudTest
{
protected:
    void SetUp() override
    {
        // The base class must run first, as the cloud address and the token used below come from
        // it.
        SharedHardwareCloudTest::SetUp();
        ASSERT_TRUE(sink.isRunning()) << sink.errorString().toStdString();
        a = std::make_unique<Workstation>(cloud.baseUrl(), token, "act-A");
        b = std::make_unique<Workstation>(cloud.baseUrl(), token, "act-B");
    }

    // Its drawer switch on, so the receipt asks for the pulse the owner then holds back.
    HardwareDevice sinkPrinter()
    {
        // The password is there to show that publishing leaves it out of what the cloud receives.
        return test::sinkReceiptPrinter(sink.port(),
                                        Json { { "password", "gizli" }, { "openDrawer", true } });
    }

    // Builds an offer by hand, in the form the cloud lists it, so the rules for taking a printer
    // into use can be tested without the owner publishing anything. The id joins the owner's
    // activation and its device id: "act-A" and "kasa".
    static SharedHardwareDevice offered(HardwareDeviceType type, bool online)
    {
        SharedHardwareDevice device;
        device.id = QStringLiteral("act-A:kasa");
        device.name = QStringLiteral("Kasa Yazıcısı");
        device.type = type;
        device.connectionType = QStringLiteral("tcp");
        device.online = online;
        device.lastSeenAt = QDateTime::currentDateTimeUtc();
        return device;
    }

    // Declared before the workstations and so destroyed after them, which keeps the sink up while
    // they shut down.
    test::PrinterSinkProcess sink;
    std::unique_ptr<Workstation> a;
    std::unique_ptr<Workstation> b;
};

TEST_F(SharedPrinterTest, OnlyAPrinterWhoseOwnerIsOnlineIsTakenIntoUse)
{
    // Expects a StateError with exactly this message. If the call returns normally, the test is
    // marked as failed instead of passing unnoticed.
    const auto refused = [&](const SharedHardwareDevice &device, const char *message) {
        try {
            awaitTask(b->devices()->activateSharedPrinter(device));
            ADD_FAILURE() << "taken into use: " << message;
        } catch (const StateError &error) {
            EXPECT_EQ(error.message(), QString::fromUtf8(message));
        }
    };
    // The right type but offline, while the next offer is online but of the wrong type, so each
    // refusal has a single cause.
    refused(offered(HardwareDeviceType::receiptPrinter, false),
            "Ortak yazıcının sahibi olan cihaz çevrimdışı.");
    refused(offered(HardwareDeviceType::scale, true), "Bu ortak donanım henüz uzaktan kullanılamaz.");
    // A refused offer must leave no half-registered printer behind.
    EXPECT_TRUE(b->box->read(printingRepositoryProvider)->getDevices().isEmpty());

    awaitTask(b->devices()->activateSharedPrinter(offered(HardwareDeviceType::labelPrinter, true)));
    const auto printing = b->box->read(printingRepositoryProvider);
    // The local id is "shared:" followed by the offered id, which keeps it apart from the
    // workstation's own devices.
    const auto stored = printing->getDevice(QStringLiteral("shared:act-A:kasa"));
    ASSERT_TRUE(stored);
    // Printing goes through the relay although the owner reaches the printer over TCP; that
    // connection is kept only as ownerConnection in the config.
    EXPECT_EQ(stored->transport, PrinterTransportKind::cloudRelay);
    EXPECT_EQ(stored->language, PrinterLanguage::tspl);
    EXPECT_EQ(stored->transportConfig,
              Json::parse(R"({"hardwareId":"act-A:kasa","ownerConnection":"tcp"})"));
    // The offer named no capabilities, so these values are filled in for a label printer. At 203
    // dpi, 384 dots are about 48 mm, which fits the 50 mm medium.
    EXPECT_EQ(stored->capabilities,
              Json::parse(R"({"dpi":203,"mediaWidthMm":50,"mediaHeightMm":30,"gapMm":2,"printableWidthDots":384})"));
    EXPECT_EQ(stored->lastTestSucceeded, true);
    EXPECT_EQ(stored->lastTestMessage, "Sahip cihaz üzerinden ortak kullanılıyor.");
    // Taking a label printer into use also makes it the route for both kinds of label, with no
    // further step.
    for (const PrintDocumentKind kind : { PrintDocumentKind::productLabel, PrintDocumentKind::orderLabel })
        EXPECT_EQ(printing->getRoute(kind)->deviceId, "shared:act-A:kasa");
    EXPECT_EQ(b->devices()->state().value().first().connectionType, HardwareConnectionType::cloud);
    // A shared printer is this workstation's only through the relay: it is not published again.
    EXPECT_TRUE(bodyOf(received(SharedHardwareService::kPresencePath).last())["hardware"].empty());
}

TEST_F(SharedPrinterTest, ASaleReceiptOfOneWorkstationPrintsOnTheOthersPrinter)
{
    EXPECT_TRUE(a->shared().isEmpty());
    // Saving is what publishes the device; nothing else in this test sends A's presence.
    awaitTask(a->devices()->save(sinkPrinter()));

    // Every registry change publishes the workstation's devices, without their secrets, and
    // refreshes its list of shared printers.
    const Json presence = bodyOf(received(SharedHardwareService::kPresencePath).last());
    EXPECT_EQ(presence["device_activation_id"], "act-A");
    ASSERT_EQ(presence["hardware"].size(), 1u);
    EXPECT_FALSE(presence["hardware"][0]["configuration"].contains("password"));
    // The owner sees its own printer in the shared list too, told apart by isLocal; B sees the
    // same device with isLocal false.
    const QList<SharedHardwareDevice> own = a->shared();
    ASSERT_EQ(own.size(), 1);
    EXPECT_TRUE(own[0].isLocal);

    const QList<SharedHardwareDevice> offers = b->shared();
    ASSERT_EQ(offers.size(), 1);
    EXPECT_EQ(offers[0].id, "act-A:kasa");
    EXPECT_FALSE(offers[0].isLocal);
    // Asserted, since activation refuses a printer whose owner is offline and the rest of the test
    // would then mean nothing.
    ASSERT_TRUE(offers[0].online);
    awaitTask(b->devices()->activateSharedPrinter(offers[0]));
    EXPECT_EQ(b->box->read(printingRepositoryProvider)->getRoute(PrintDocumentKind::receipt)->deviceId,
              "shared:act-A:kasa");

    const PrintJobRecord queued = b->queueSaleReceipt(QStringLiteral("sale-1"), QStringLiteral("Fındık İçi 500g"), 84.5);
    // Queueing returns before the job has reached the cloud, so the test waits for it to appear
    // there.
    test::waitForState([&] { return !jobs().isEmpty(); });
    const Json remote = jobs().first();
    EXPECT_EQ(remote["hardware_id"], "act-A:kasa");
    EXPECT_EQ(remote["operation"], "printReceipt");
    // The remote job carries the local job's id as its key, which ties the two together and lets a
    // repeated submission be recognised.
    EXPECT_EQ(remote["idempotency_key"].get<QString>(), queued.id);
    // B renders the receipt and sends the finished printer bytes as base64, so A needs no sale
    // data to print it.
    const QByteArray sent
            = QByteArray::fromBase64(remote["payload"]["bytes_base64"].get<QString>().toLatin1());
    ASSERT_FALSE(sent.isEmpty());

    // Runs A's worker once by hand, so the test does not depend on the worker's own schedule.
    awaitTask(a->box->read(sharedHardwareWorkerProvider)->processNow(), 15000);
    // Byte for byte, but for the cash sale's drawer pulse: A's drawer is not B's till.
    const QByteArray pulse = test::drawerPulse();
    // Makes sure the pulse was in what B sent. Without this check the comparison below would also
    // pass for a receipt that never asked for the drawer.
    ASSERT_TRUE(sent.contains(pulse));
    QByteArray expected = sent;
    expected.replace(pulse, QByteArray());
    // Compared as hex text, so a mismatch shows readable bytes.
    EXPECT_EQ(sink.nextJob().toHex(' ').toStdString(), expected.toHex(' ').toStdString());
    // The owner reports the outcome back to the cloud, along with the transport it really printed
    // over.
    EXPECT_EQ(jobs().first()["state"], "succeeded");
    EXPECT_EQ(jobs().first()["result"]["transport"], "tcp");

    controlCall("hardware/offline", Json { { "activation_id", "act-A" } });
    // B holds its list of shared devices in a provider, so the change in the cloud shows only
    // after that has been invalidated and read again.
    b->box->invalidate(sharedHardwareDevicesProvider);
    EXPECT_FALSE(b->shared().first().online);
}

TEST_F(SharedPrinterTest, SigningInStartsTheWorkerAndThePresencePublisher)
{
    // Reading the two providers builds the services without starting them; they start when the
    // start provider's function is called.
    const auto worker = a->box->read(sharedHardwareWorkerProvider);
    const auto presence = a->box->read(sharedHardwarePresenceRuntimeProvider);
    EXPECT_FALSE(worker->isRunning());
    EXPECT_FALSE(presence->isRunning());
    (*a->box->read(sharedHardwareStartProvider))();
    EXPECT_TRUE(worker->isRunning());
    EXPECT_TRUE(presence->isRunning());
    // The running publisher sends a first presence by itself, with no device change to prompt it.
    test::waitForState([&] { return !received(SharedHardwareService::kPresencePath).isEmpty(); });
    // The test's own pointer keeps the worker object alive, so it can still be asked whether
    // disposal stopped it.
    a->box->invalidate(sharedHardwareWorkerProvider);
    EXPECT_FALSE(worker->isRunning()) << "disposed with its provider";
}

TEST_F(SharedPrinterTest, StartUpPublishesOnceAndStartsTheSharedServicesWhenSharingIsOn)
{
    awaitTask(a->devices()->save(sinkPrinter()));
    // Taken after the save, which publishes too, so the comparisons below count only what start-up
    // adds.
    const qsizetype published = received(SharedHardwareService::kPresencePath).size();
    const auto worker = a->box->read(sharedHardwareWorkerProvider);
    const auto presence = a->box->read(sharedHardwarePresenceRuntimeProvider);
    ManualTimerSource timers;

    // Sharing switched off by the remote configuration: nothing is published or started.
    a->station.prefs->setString(RemoteConfigService::kCachedRemoteConfigKey,
                                QStringLiteral(R"({"shared_hardware_enabled":false})"));
    // The services are obtained again for each start, after the cached configuration has been
    // changed, so each run goes by the switch just stored.
    awaitTask(AppBootstrap::diagnosticsServices(*a->box).startSharedHardware(timers));
    EXPECT_EQ(received(SharedHardwareService::kPresencePath).size(), published);
    EXPECT_FALSE(worker->isRunning());

    // Switched on, with the cloud refusing the first publish: the refusal is logged and the
    // worker and the publisher start all the same.
    a->station.prefs->setString(RemoteConfigService::kCachedRemoteConfigKey,
                                QStringLiteral(R"({"shared_hardware_enabled":true})"));
    // The count of 1 limits the refusal to the first PUT; the publisher's own request after it
    // goes through.
    controlCall("script", Json { { "path", SharedHardwareService::kPresencePath }, { "method", "PUT" },
                                 { "status", 500 }, { "count", 1 } });
    test::CapturedLog log;
    awaitTask(AppBootstrap::diagnosticsServices(*a->box).startSharedHardware(timers));
    EXPECT_EQ(test::CapturedLog::startingWith(QStringLiteral("Initial presence publish deferred: ")).size(), 1);
    EXPECT_TRUE(worker->isRunning());
    EXPECT_TRUE(presence->isRunning());
    // Two more requests than before: the refused one from start-up, which the cloud double records
    // as well, and the first one from the publisher.
    test::waitForState(
            [&] { return received(SharedHardwareService::kPresencePath).size() == published + 2; });
    // The owner publishes its plain device id; the "act-A:" in front appears in the list the cloud
    // offers.
    EXPECT_EQ(bodyOf(received(SharedHardwareService::kPresencePath).last())["hardware"][0]["id"], "kasa");
}

} // namespace
} // namespace korvane
