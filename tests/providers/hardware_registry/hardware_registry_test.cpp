/*
 * Checks how the device list is filled at the first start and how later changes spread to the
 * older settings and the print queue. The import tests prepare the settings row, the preferences
 * or an old registry before they call start(), since the first load decides once what to bring
 * over. The change tests begin with an empty list whose import is already done, and work through
 * save(), activate() and remove(). Printers end up in the print queue and other devices in the
 * registry text, so results are read from both places.
 */
#include "providers/hardware_registry/hardware_registry_fixture.h"

#include "platform/errors/app_error.h"

namespace korvane {
namespace {

using test::awaitTask;

// Does not start the list by itself, because each test has to put its older settings in place
// first.
class HardwareRegistryImportTest : public test::HardwareRegistryTest
{
protected:
    void legacySettings()
    {
        // The receipt printer has a name but no address and the label printer an address but no
        // name, so the import has to fill in a different part for each.
        gateway.rawUpdate(QStringLiteral(
                "UPDATE settings SET printer_name = 'Kasa', printer_ip = NULL, paper_width = 80, "
                "label_printer_enabled = 1, label_printer_ip = '10.0.0.8', "
                "label_width_mm = 50, label_dpi = 203"));
        HardwareConfig config;
        config.scaleHost = QStringLiteral("10.0.0.5");
        config.posConnection = QStringLiteral("serial");
        config.posSerialPort = QStringLiteral("/dev/ttyUSB0");
        saveHardwareConfig(*prefs, config);
    }
};

TEST_F(HardwareRegistryImportTest, FirstStartImportsTheLegacySettingsOnce)
{
    legacySettings();
    start();
    // Printers come before the devices of the registry.
    EXPECT_EQ(listedIds(),
              (QStringList { "label-printer-primary", "receipt-printer-primary", "scale-primary",
                             "payment-terminal-primary" }));
    EXPECT_EQ(prefs->getBool(HardwareDevicesNotifier::migratedPreferenceKey()), true);

    const HardwareDevice receipt = listedDevice(QStringLiteral("receipt-printer-primary"));
    EXPECT_EQ(receipt.name, "Kasa");
    // A name without an address makes it a system printer.
    EXPECT_EQ(receipt.connectionType, HardwareConnectionType::windows);
    EXPECT_EQ(receipt.configuration["activeFor"], Json::array({ "receipt" }));
    EXPECT_EQ(receipt.configuration["paperWidth"], 80);
    const HardwareDevice label = listedDevice(QStringLiteral("label-printer-primary"));
    // The settings gave no name, so the import supplies one.
    EXPECT_EQ(label.name, "Etiket Yazıcısı");
    EXPECT_EQ(label.connectionType, HardwareConnectionType::tcp);
    // From the imported media: 50 × 203 / 25.4 = 399.6, rounded to 400.
    EXPECT_EQ(label.configuration["printableWidthDots"], 400);
    EXPECT_EQ(label.configuration["activeFor"], Json::array({ "productLabel", "orderLabel" }));
    const HardwareDevice terminal = listedDevice(QStringLiteral("payment-terminal-primary"));
    EXPECT_EQ(terminal.connectionType, HardwareConnectionType::serial);
    EXPECT_EQ(terminal.configuration["serialPort"], "/dev/ttyUSB0");
    EXPECT_EQ(terminal.status, HardwareDeviceStatus::unverified);
    // Printers live in the print queue only.
    EXPECT_FALSE(registryText().contains(QStringLiteral("Printer")));

    // A second start lists the same devices and imports nothing again, even with the printer
    // fields of the settings row changed meanwhile.
    const QString stored = registryText();
    // An address would turn the receipt printer into a TCP one if the import ran again, so the
    // unchanged connection type at the end proves that it did not.
    gateway.rawUpdate(QStringLiteral("UPDATE settings SET printer_ip = '10.0.0.99'"));
    start();
    EXPECT_EQ(listedIds().size(), 4);
    EXPECT_EQ(registryText(), stored);
    EXPECT_EQ(listedDevice(QStringLiteral("receipt-printer-primary")).connectionType,
              HardwareConnectionType::windows);
}

TEST_F(HardwareRegistryImportTest, NothingIsImportedOnceTheFlagIsSet)
{
    legacySettings();
    prefs->setBool(HardwareDevicesNotifier::migratedPreferenceKey(), true);
    start();
    EXPECT_TRUE(listed().isEmpty());
    EXPECT_TRUE(printing()->getDevices().isEmpty());
}

TEST_F(HardwareRegistryImportTest, APrinterAlreadyInThePrintQueueMeansNoImport)
{
    legacySettings();
    auto seeded = start();
    // Removed so that a second import would be noticed: it would bring the scale back from the
    // settings.
    awaitTask(seeded->remove(listedDevice(QStringLiteral("scale-primary"))));
    // With the flag gone, the printers still in the print queue are what holds the import back.
    prefs->remove(HardwareDevicesNotifier::migratedPreferenceKey());
    start();
    EXPECT_FALSE(listedIds().contains(QStringLiteral("scale-primary")));
    // The optional is empty: a start that skips the import for this reason does not set the flag
    // either.
    EXPECT_FALSE(prefs->getBool(HardwareDevicesNotifier::migratedPreferenceKey()));
}

TEST_F(HardwareRegistryImportTest, LegacyReceiptPrinterConnectionFollowsItsNameAndAddress)
{
    struct Case
    {
        const char *name;
        const char *ip;
        const char *listedName;
        HardwareConnectionType connection;
    };
    // An address decides for TCP and the missing name is filled in; without one, the name alone
    // decides the connection.
    const Case cases[] = {
        { nullptr, "10.0.0.7", "Fiş Yazıcısı", HardwareConnectionType::tcp },
        { "sunmi", nullptr, "sunmi", HardwareConnectionType::embedded },
        // Imported as Bluetooth, which the print queue prints through the system spooler.
        { "AA:BB:CC", nullptr, "AA:BB:CC", HardwareConnectionType::windows },
        { "EPSON TM", nullptr, "EPSON TM", HardwareConnectionType::windows },
    };
    for (const Case &c : cases) {
        // Each round needs an empty print queue and no import flag, or the import would be skipped
        // and the previous printer checked again.
        gateway.rawUpdate(QStringLiteral("DELETE FROM printer_routes"));
        gateway.rawUpdate(QStringLiteral("DELETE FROM printer_devices"));
        prefs->clear();
        // A null pointer is bound as SQL NULL, which is how the settings row says that the field
        // is not set.
        gateway.rawUpdate(QStringLiteral("UPDATE settings SET printer_name = ?, printer_ip = ?"),
                          { c.name ? Json(c.name) : Json(nullptr), c.ip ? Json(c.ip) : Json(nullptr) });
        start();
        // One device exactly: the fixture switched the label printer off, and the cleared
        // preferences name no scale or terminal.
        ASSERT_EQ(listed().size(), 1) << c.listedName;
        EXPECT_EQ(listed().at(0).name, QString::fromUtf8(c.listedName));
        EXPECT_EQ(listed().at(0).connectionType, c.connection) << c.listedName;
    }
}

TEST_F(HardwareRegistryImportTest, PrinterRecordsOfTheOlderRegistryMoveIntoThePrintQueue)
{
    // One printer and one scale, to show that the move picks by type: the printer leaves the
    // registry text and takes the free receipt route, while the scale stays.
    const Json old = Json::array({ receiptPrinter("old-receipt").toJson(),
                                   scale("scale-1", "10.0.0.5").toJson() });
    prefs->setString(SharedPreferencesHardwareDeviceRepository::registryKey(),
                     QString::fromStdString(old.dump()));
    start();
    EXPECT_EQ(listedIds(), (QStringList { "old-receipt", "scale-1" }));
    EXPECT_EQ(routedTo(PrintDocumentKind::receipt), "old-receipt");
    EXPECT_FALSE(registryText().contains(QStringLiteral("old-receipt")));
    EXPECT_TRUE(printing()->getDevice(QStringLiteral("old-receipt")));
}

class HardwareRegistryChangeTest : public test::HardwareRegistryTest
{
protected:
    void SetUp() override
    {
        prefs->setBool(HardwareDevicesNotifier::migratedPreferenceKey(), true);
        devices = start();
    }
    bool isActive(const QString &id)
    {
        // A device without the key counts as active.
        return hardwareConfigBool(listedDevice(id).configuration, "isActive", true);
    }
    std::shared_ptr<HardwareDevicesNotifier> devices;
};

TEST_F(HardwareRegistryChangeTest, OnlyTheActiveScaleOfItsTypeIsWrittenToTheLegacySettings)
{
    awaitTask(devices->save(scale("scale-a", "10.0.0.1")));
    EXPECT_TRUE(isActive("scale-a"));
    EXPECT_EQ(legacy().scaleHost, "10.0.0.1");

    awaitTask(devices->save(scale("scale-b", "10.0.0.2")));
    // The first scale holds the place, so the new one is stored as inactive and the older settings
    // do not change.
    EXPECT_FALSE(isActive("scale-b"));
    EXPECT_EQ(legacy().scaleHost, "10.0.0.1");
    // Saving the active one again keeps it active and rewrites the settings.
    awaitTask(devices->save(scale("scale-a", "10.0.0.11")));
    EXPECT_TRUE(isActive("scale-a"));
    EXPECT_EQ(legacy().scaleHost, "10.0.0.11");

    awaitTask(devices->activate(listedDevice(QStringLiteral("scale-b"))));
    EXPECT_FALSE(isActive("scale-a"));
    EXPECT_TRUE(isActive("scale-b"));
    EXPECT_EQ(legacy().scaleHost, "10.0.0.2");

    // Removing the active one hands its place to the other; removing the last clears the address
    // and keeps the framing.
    awaitTask(devices->remove(listedDevice(QStringLiteral("scale-b"))));
    EXPECT_TRUE(isActive("scale-a"));
    EXPECT_EQ(legacy().scaleHost, "10.0.0.11");
    awaitTask(devices->remove(listedDevice(QStringLiteral("scale-a"))));
    EXPECT_TRUE(listed().isEmpty());
    EXPECT_FALSE(legacy().hasScale());
    EXPECT_EQ(legacy().scalePort, 4001);
}

TEST_F(HardwareRegistryChangeTest, RemovingTheOnlyTerminalClearsItsLegacyAddress)
{
    awaitTask(devices->save(device("pos", HardwareDeviceType::paymentTerminal,
                                   HardwareConnectionType::tcp,
                                   Json { { "host", "10.0.0.3" }, { "port", 5000 } })));
    EXPECT_TRUE(legacy().hasPosBridge());
    // The saved configuration names no vendor, so this value was filled in.
    EXPECT_EQ(legacy().posVendor, "pax");
    awaitTask(devices->remove(listedDevice(QStringLiteral("pos"))));
    EXPECT_FALSE(legacy().hasPosBridge());
    // Just the address is cleared; the port stays for the next terminal.
    EXPECT_EQ(legacy().posPort, 5000);
}

TEST_F(HardwareRegistryChangeTest, SavedPrintersTakeRoutesOnlyWhenEnabled)
{
    awaitTask(devices->save(receiptPrinter("first")));
    EXPECT_EQ(routedTo(PrintDocumentKind::receipt), "first");
    awaitTask(devices->save(receiptPrinter("second", false)));
    EXPECT_EQ(routedTo(PrintDocumentKind::receipt), "first");
    // The same id again, now enabled: this replaces the stored printer and, unlike the disabled
    // save, takes the route from "first".
    awaitTask(devices->save(receiptPrinter("second")));
    EXPECT_EQ(routedTo(PrintDocumentKind::receipt), "second");
    EXPECT_EQ(listedDevice(QStringLiteral("second")).configuration["activeFor"],
              Json::array({ "receipt" }));
    // The kinds are read from the routes, so "first" lost its kind without being saved again.
    EXPECT_EQ(listedDevice(QStringLiteral("first")).configuration["activeFor"], Json::array());

    awaitTask(devices->activate(listedDevice(QStringLiteral("first"))));
    EXPECT_EQ(routedTo(PrintDocumentKind::receipt), "first");
}

TEST_F(HardwareRegistryChangeTest, RemovingARoutedPrinterMovesTheRouteOrIsRefused)
{
    // Saving "beta" took the route from "zeta", so "zeta" is activated to hold it again. "alpha"
    // would come first by name but is disabled, and must be passed over when the route moves.
    awaitTask(devices->save(receiptPrinter("zeta")));
    awaitTask(devices->save(receiptPrinter("alpha", false)));
    awaitTask(devices->save(receiptPrinter("beta")));
    awaitTask(devices->activate(listedDevice(QStringLiteral("zeta"))));

    // The first enabled printer of the same language by name takes the route.
    awaitTask(devices->remove(listedDevice(QStringLiteral("zeta"))));
    EXPECT_EQ(routedTo(PrintDocumentKind::receipt), "beta");
    EXPECT_FALSE(printing()->getDevice(QStringLiteral("zeta")));

    // "beta" is the only enabled one left: its removal is refused and the list stays.
    const QStringList before = listedIds();
    // "alpha" is still stored but disabled, so it cannot take the route and the removal has
    // nowhere to move it.
    try {
        awaitTask(devices->remove(listedDevice(QStringLiteral("beta"))));
        ADD_FAILURE() << "removal of the routed printer was not refused";
    } catch (const std::exception &error) {
        EXPECT_STREQ(error.what(), "Aktif bir yazdırma rotasında kullanılan cihaz silinemez.");
    }
    EXPECT_EQ(listedIds(), before);
    EXPECT_EQ(routedTo(PrintDocumentKind::receipt), "beta");
}

TEST_F(HardwareRegistryChangeTest, ACorruptRegistryFailsTheChangeAndKeepsTheList)
{
    awaitTask(devices->save(scale("scale-a", "10.0.0.1")));
    const QStringList before = listedIds();
    // Broken behind the back of the running list, which still holds the scale it loaded.
    prefs->setString(SharedPreferencesHardwareDeviceRepository::registryKey(),
                     QStringLiteral("{not json"));
    // The change reads the stored registry before it writes, so the bad text stops it there.
    EXPECT_THROW(awaitTask(devices->save(scale("scale-b", "10.0.0.2"))), HardwareDeviceFormatError);
    EXPECT_EQ(listedIds(), before);
    // The text is left as it was and not replaced by a registry holding just the new scale.
    EXPECT_EQ(registryText(), QStringLiteral("{not json"));
}

} // namespace
} // namespace korvane
