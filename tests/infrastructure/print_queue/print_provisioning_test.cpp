#include "print_store_fixture.h"

#include "fixtures/legacy_fixture.h"
#include "infrastructure/repositories/printing_auto_provisioner.h"
#include "support/await_task.h"

namespace korvane {
namespace {

using test::PrintStoreTest;

class PrintProvisioningTest : public PrintStoreTest
{
protected:
    void settings(const char *assignments)
    {
        gateway.execute(QStringLiteral("UPDATE settings SET ") + QLatin1String(assignments));
    }

    PrintJobRecord enqueue(PrintDocumentKind kind = PrintDocumentKind::receipt)
    {
        return test::awaitTask(repo.enqueue(kind, QStringLiteral(R"({"n":1})"), 1));
    }

    QString enqueueFailure(PrintDocumentKind kind = PrintDocumentKind::receipt)
    {
        try {
            enqueue(kind);
        } catch (const PrintingConfigurationException &error) {
            return error.message();
        }
        return QStringLiteral("<queued>");
    }

    Json snapshotConfig(const PrintJobRecord &job)
    {
        return json::parse(job.transportSnapshotJson.toUtf8())->at("config");
    }
};

TEST_F(PrintProvisioningTest, FirstReceiptOnAnUnconfiguredWorkstationMakesDeviceAndRoute)
{
    settings("printer_ip = ' 10.0.0.7 ', printer_name = 'POS-80'");
    const PrintJobRecord job = enqueue();

    const auto device = repo.getDevice(QStringLiteral("auto-device-receipt"));
    ASSERT_TRUE(device.has_value());
    EXPECT_EQ(device->transport, PrinterTransportKind::tcp);
    EXPECT_EQ(device->language, PrinterLanguage::escPos);
    EXPECT_EQ(device->name, "POS-80");
    EXPECT_EQ(json::dump(device->transportConfig),
              R"({"host":"10.0.0.7","port":9100,"printerName":"POS-80"})");
    const auto route = repo.getRoute(PrintDocumentKind::receipt);
    ASSERT_TRUE(route.has_value());
    EXPECT_EQ(route->deviceId, "auto-device-receipt");
    EXPECT_EQ(route->designProfileId, "receipt-default-v1");

    EXPECT_EQ(job.transportSnapshotJson,
              QStringLiteral(R"({"kind":"tcp","config":{"host":"10.0.0.7","port":9100,)"
                             R"("printerName":"POS-80","jobId":")")
                      + job.id
                      + QStringLiteral(
                              R"(","deviceId":"auto-device-receipt","documentKind":"receipt"}})"));
    // The drawer switch starts as the settings row has it (on by default).
    EXPECT_EQ(job.capabilitySnapshotJson, R"({"cashDrawer":true})");
    // The design snapshot is the profile's stored text, byte for byte.
    EXPECT_EQ(job.designSnapshotJson,
              QString::fromStdString(
                      test::valueOf(gateway.connection(),
                                    "SELECT definition_json FROM print_design_profiles "
                                    "WHERE id = 'receipt-default-v1'")));
    EXPECT_EQ(job.rendererVersion, "escpos-v1");

    // The second job reuses what the first made.
    enqueue();
    EXPECT_EQ(count(QStringLiteral("printer_devices")), 1);
    EXPECT_EQ(count(QStringLiteral("printer_routes")), 1);
}

TEST_F(PrintProvisioningTest, WithoutAnAddressTheSpoolerDefaultPrinterIsNamed)
{
    int asked = 0;
    SqlitePrintingRepository withSpooler(shared, [&asked]() -> QCoro::Task<std::optional<QString>> {
        ++asked;
        co_return QStringLiteral("HP Kasa");
    });
    test::awaitTask(withSpooler.enqueue(PrintDocumentKind::receipt, QStringLiteral("{}"), 1));
    const auto device = repo.getDevice(QStringLiteral("auto-device-receipt"));
    EXPECT_EQ(device->transport, PrinterTransportKind::windowsSpooler);
    EXPECT_EQ(json::dump(device->transportConfig), R"({"printerName":"HP Kasa"})");
    // Once a route exists the spooler is not asked again.
    test::awaitTask(withSpooler.enqueue(PrintDocumentKind::receipt, QStringLiteral("{}"), 1));
    EXPECT_EQ(asked, 1);

    gateway.execute(QStringLiteral("DELETE FROM printer_routes"));
    gateway.execute(QStringLiteral("DELETE FROM printer_devices"));
    enqueue();
    EXPECT_EQ(repo.getDevice(QStringLiteral("auto-device-receipt"))->name,
              QStringLiteral("Varsayılan Windows Yazıcısı"));
}

TEST_F(PrintProvisioningTest, LabelKindsUseTheLabelPrinterOnlyWhenItIsSwitchedOn)
{
    settings("printer_ip = '10.0.0.7', label_printer_ip = '10.0.0.9', label_printer_enabled = 0");
    EXPECT_EQ(enqueueFailure(PrintDocumentKind::productLabel),
              "productLabel için yazıcı rotası tanımlanmamış.");
    EXPECT_EQ(count(QStringLiteral("printer_devices")), 0);
    EXPECT_EQ(count(QStringLiteral("print_jobs")), 0);

    settings("label_printer_enabled = 1, label_printer_port = 9101, label_printer_name = 'TSC'");
    const PrintJobRecord job = enqueue(PrintDocumentKind::orderLabel);
    const auto device = repo.getDevice(QStringLiteral("auto-device-orderLabel"));
    ASSERT_TRUE(device.has_value());
    EXPECT_EQ(device->language, PrinterLanguage::tspl);
    EXPECT_EQ(json::dump(device->transportConfig),
              R"({"host":"10.0.0.9","port":9101,"printerName":"TSC"})");
    EXPECT_EQ(job.rendererVersion, "tspl-order-v1");
    // The other label kind finds the label printer that now exists.
    EXPECT_EQ(enqueue(PrintDocumentKind::productLabel).deviceId, "auto-device-orderLabel");
}

TEST_F(PrintProvisioningTest, RouteToAnUnusableDeviceIsRepointedOrRefused)
{
    addDevice(QStringLiteral("kasa"));
    routeTo(PrintDocumentKind::receipt,
            QStringLiteral("kasa"),
            QStringLiteral("receipt-default-v1"));
    // Edited to the other language since the route was made.
    gateway.execute(
            QStringLiteral("UPDATE printer_devices SET language = 'tspl' WHERE id = 'kasa'"));
    EXPECT_EQ(enqueueFailure(), "Yazdırma rotasındaki cihaz bulunamadı veya devre dışı.");
    EXPECT_EQ(repo.getRoute(PrintDocumentKind::receipt)->deviceId, "kasa");
    EXPECT_EQ(count(QStringLiteral("print_jobs")), 0);

    addDevice(QStringLiteral("yedek"));
    clock->advanceMs(5000);
    const PrintJobRecord job = enqueue();
    EXPECT_EQ(job.deviceId, "yedek");
    const auto route = repo.getRoute(PrintDocumentKind::receipt);
    EXPECT_EQ(route->deviceId, "yedek");
    EXPECT_EQ(route->updatedAt, clock->now());

    // A disabled route device is treated the same way.
    gateway.execute(QStringLiteral("UPDATE printer_devices SET enabled = 0 WHERE id = 'yedek'"));
    EXPECT_EQ(enqueueFailure(), "Yazdırma rotasındaki cihaz bulunamadı veya devre dışı.");
}

TEST_F(PrintProvisioningTest, MissingProfilesAreReplacedByTheDefaultOrCreated)
{
    addDevice(QStringLiteral("kasa"));
    addProfile(QStringLiteral("alt"), QStringLiteral("Alt"));
    routeTo(PrintDocumentKind::receipt, QStringLiteral("kasa"), QStringLiteral("alt"));
    // The route's profile now belongs to another kind.
    gateway.execute(QStringLiteral("UPDATE print_design_profiles SET kind = 'orderLabel' "
                                   "WHERE id = 'alt'"));
    EXPECT_EQ(enqueue().designProfileId, "receipt-default-v1");
    EXPECT_EQ(repo.getRoute(PrintDocumentKind::receipt)->designProfileId, "receipt-default-v1");

    gateway.execute(QStringLiteral("DELETE FROM printer_routes"));
    gateway.execute(QStringLiteral("DELETE FROM print_design_profiles"));
    const PrintJobRecord job = enqueue();
    const auto profiles = repo.getDesignProfiles(PrintDocumentKind::receipt);
    ASSERT_EQ(profiles.size(), 1);
    EXPECT_EQ(profiles[0].id, "default-receipt-profile");
    EXPECT_EQ(profiles[0].name, "Standart receipt");
    EXPECT_EQ(profiles[0].rendererVersion, "escpos-v1");
    EXPECT_TRUE(profiles[0].isDefault);
    EXPECT_EQ(job.designSnapshotJson, "{}");

    // A route whose profile is of another kind, with no default left, is refused.
    gateway.execute(QStringLiteral("UPDATE print_design_profiles SET kind = 'productLabel'"));
    EXPECT_EQ(enqueueFailure(), "Yazdırma rotasındaki tasarım profili bulunamadı.");
}

TEST_F(PrintProvisioningTest, WhatProvisioningMadeIsUndoneWhenTheJobIsNotStored)
{
    settings("printer_ip = '10.0.0.7'");
    gateway.execute(QStringLiteral("CREATE TRIGGER refuse_jobs BEFORE INSERT ON print_jobs "
                                   "BEGIN SELECT RAISE(ABORT, 'disk full'); END"));
    EXPECT_THROW(enqueue(), std::exception);
    EXPECT_EQ(count(QStringLiteral("printer_devices")), 0);
    EXPECT_EQ(count(QStringLiteral("printer_routes")), 0);
    gateway.execute(QStringLiteral("DROP TRIGGER refuse_jobs"));

    // A device that cannot be made ends in the missing-route message, with nothing stored.
    gateway.execute(QStringLiteral("CREATE TRIGGER refuse_devices BEFORE INSERT ON printer_devices "
                                   "BEGIN SELECT RAISE(ABORT, 'disk full'); END"));
    EXPECT_EQ(enqueueFailure(), "receipt için yazıcı rotası tanımlanmamış.");
    EXPECT_EQ(count(QStringLiteral("print_jobs")), 0);
}

TEST_F(PrintProvisioningTest, TransportSnapshotAddsOnlyMissingEntries)
{
    PrinterDeviceProfile device;
    device.id = QStringLiteral("shared:hw-42");
    device.transport = PrinterTransportKind::cloudRelay;
    device.transportConfig = Json { { "jobId", "kept" }, { "copies", 2 } };
    PrintDesignProfile profile;
    profile.id = QStringLiteral("p");
    profile.rendererVersion = QStringLiteral("escpos-v1");
    const QDateTime now = clock->now();
    const PrintJobRecord job
            = PrintingAutoProvisioner::createJobRecord(QStringLiteral(R"({"paperWidthMm":80})"),
                                                       3,
                                                       QStringLiteral(R"({ "a" : 1 })"),
                                                       device,
                                                       QStringLiteral("job-1"),
                                                       PrintDocumentKind::receipt,
                                                       now,
                                                       QStringLiteral("{}"),
                                                       profile);
    EXPECT_EQ(job.transportSnapshotJson,
              R"({"kind":"cloudRelay","config":{"jobId":"kept","copies":2,)"
              R"("deviceId":"shared:hw-42","documentKind":"receipt","hardwareId":"hw-42"}})");
    EXPECT_EQ(job.designSnapshotJson, R"({ "a" : 1 })");
    EXPECT_EQ(job.copies, 3);
    EXPECT_EQ(job.state, PrintJobState::queued);
    EXPECT_EQ(job.createdAt, now);
    EXPECT_EQ(job.updatedAt, now);
    EXPECT_FALSE(job.errorCode || job.nextAttemptAt || job.renderedChecksum);
}

// Files written as older versions of the program left them, then opened by this one.
class PrintProvisioningUpgradeTest : public ::testing::Test
{
protected:
    std::shared_ptr<ManualClock> clock
            = std::make_shared<ManualClock>(QDateTime(QDate(2026, 12, 15), QTime(10, 0)));
    ScopedClock scopedClock { clock };
    test::TempDir dir;
    QString file = dir.filePath(QStringLiteral("korvane_pos.db"));
};

TEST_F(PrintProvisioningUpgradeTest, UpgradedShopPrintsOnItsMovedPrinterAndKeepsOldJobs)
{
    test::writeLegacyFixture(file, 46);
    LegacyDatabase database(file);
    auto gateway = std::make_shared<DbGatewayImpl>(database);
    SqlitePrintingRepository repo(gateway);

    // Every moved row reads back through the records.
    for (const auto &device : repo.getDevices())
        EXPECT_TRUE(device.enabled) << device.id;
    const PrintJobRecord job
            = test::awaitTask(repo.enqueue(PrintDocumentKind::receipt, QStringLiteral("{}"), 1));
    EXPECT_EQ(job.deviceId, "receipt-printer-primary");
    EXPECT_EQ(job.designProfileId, "receipt-default-v1");
    // The moved job is older and untried, so it is claimed first.
    const auto claimed = repo.claimNext(QStringLiteral("receipt-printer-primary"));
    ASSERT_TRUE(claimed.has_value());
    EXPECT_EQ(claimed->id, "legacy-pq-1");
    EXPECT_EQ(claimed->rendererVersion, "legacy-raw-v1");
}

} // namespace
} // namespace korvane
