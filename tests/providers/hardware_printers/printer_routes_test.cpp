/*
 * Runs the device list against a real database and checks what saving, activating and loading
 * printers leaves in the print queue. The fixture starts the list once, then a test changes it
 * through save() or activate() and reads the result back twice: from the list and from the
 * printing repository. Routes tie the two together, because the kinds listed under "activeFor" are
 * read from them and not from the stored printer. The last test builds its own container over an
 * upgraded shop file instead of using the fixture.
 */
#include "providers/hardware_registry/hardware_registry_fixture.h"

#include "infrastructure/repositories/shared_preferences_hardware_device_repository.h"
#include "platform/clock/clock.h"
#include "platform/errors/app_error.h"
#include "fixtures/legacy_fixture.h"

#include <QTimeZone>

namespace korvane {
namespace {

using test::awaitTask;

// The registry's printers on a real database and preference file, after the first load of a
// workstation that has already imported its older settings.
class PrinterRoutesTest : public test::HardwareRegistryTest
{
protected:
    void SetUp() override
    {
        // Must be set before start(), because the first load decides whether to import the older
        // settings.
        prefs->setBool(HardwareDevicesNotifier::migratedPreferenceKey(), true);
        devices = start();
    }

    static HardwareDevice labelPrinter(const char *id, bool enabled = true)
    {
        // No media size, resolution or language is given, so whatever a test finds for those was
        // filled in by the save.
        HardwareDevice d = device(id, HardwareDeviceType::labelPrinter, HardwareConnectionType::tcp,
                                  Json { { "host", "10.0.0.7" }, { "port", 9101 } });
        d.enabled = enabled;
        return d;
    }
    // Leaves the kind with only the given profiles, none of them its default.
    void designProfiles(const char *kind, const QStringList &names)
    {
        // Rows already there would compete with the given names, above all one marked as default,
        // so the kind is emptied first. An empty name list therefore leaves the kind with no
        // design at all.
        gateway.rawUpdate(QStringLiteral("DELETE FROM print_design_profiles WHERE kind = ?"),
                          SqlArgs { Json(kind) });
        for (const QString &name : names) {
            // The id is built from the name alone, "a5" giving "design-a5", so a test can tell
            // from a route which profile was picked. The same name under two kinds would give the
            // same id twice.
            gateway.rawUpdate(
                    QStringLiteral("INSERT INTO print_design_profiles (id, name, kind, "
                                   "schema_version, renderer_version, definition_json, is_default, "
                                   "created_at, updated_at) VALUES (?, ?, ?, 1, 'v1', '{}', 0, "
                                   "'2026-12-01T10:00:00.000', '2026-12-01T10:00:00.000')"),
                    SqlArgs { Json(QString(QStringLiteral("design-") + name).toStdString()),
                              Json(name.toStdString()), Json(kind) });
        }
    }
    std::optional<QString> routedDesign(PrintDocumentKind kind)
    {
        // A kind without a route gives nullopt, which compares unequal to any id, so a missing
        // route shows up as a failed check and not as a crash.
        const auto route = printing()->getRoute(kind);
        return route ? std::optional(route->designProfileId) : std::nullopt;
    }
    void expectRefused(QCoro::Task<> task, const char *message)
    {
        // An exception thrown inside the task comes out where it is awaited, so the await has to
        // stand inside the try. The message is compared byte for byte, and a task that finishes
        // normally is recorded as a failure without ending the test.
        try {
            awaitTask(std::move(task));
            ADD_FAILURE() << "not refused: " << message;
        } catch (const std::exception &error) {
            EXPECT_STREQ(error.what(), message);
        }
    }

    // Time stands still at this moment until a test advances it, which lets stored times be
    // compared for equality. It has to be declared before scopedClock, whose initializer uses it.
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(
            QDateTime(QDate(2026, 12, 15), QTime(10, 0), QTimeZone::utc()));
    ScopedClock scopedClock { clock };
    std::shared_ptr<HardwareDevicesNotifier> devices;
};

// A save followed by a listing is not an exact round trip: connection type and status come back as
// the nearest value the print queue keeps. The test pins down which values change and which
// survive.
TEST_F(PrinterRoutesTest, AStoredPrinterIsListedBackAsTheTablesCarryIt)
{
    // Five minutes before the clock's time, 09:55, so a test time replaced by the time of saving
    // would be noticed.
    const QDateTime tested = clock->now().addSecs(-300);
    HardwareDevice offline = device("kasa", HardwareDeviceType::receiptPrinter,
                                    HardwareConnectionType::bluetooth,
                                    Json { { "printerName", "BT-58" }, { "paperWidth", 80 },
                                           { "activeFor", Json::array({ "receipt" }) } });
    offline.status = HardwareDeviceStatus::offline;
    offline.lastMessage = QStringLiteral("eski not");
    offline.lastError = QStringLiteral("Yazıcıya ulaşılamadı");
    offline.lastTestedAt = tested;
    awaitTask(devices->save(offline));

    const HardwareDevice listedBack = listedDevice(QStringLiteral("kasa"));
    // Bluetooth is listed back as a system printer, and the offline status below as an error.
    EXPECT_EQ(listedBack.connectionType, HardwareConnectionType::windows);
    EXPECT_EQ(listedBack.status, HardwareDeviceStatus::error);
    EXPECT_EQ(listedBack.lastError, "Yazıcıya ulaşılamadı");
    // With an error present the message is not listed; the loop further down shows it again once
    // the error is cleared.
    EXPECT_EQ(listedBack.lastMessage, std::nullopt);
    EXPECT_EQ(listedBack.lastTestedAt, tested);
    EXPECT_EQ(listedBack.configuration["printerName"], "BT-58");
    EXPECT_EQ(listedBack.configuration["paperWidth"], 80);
    EXPECT_EQ(listedBack.configuration["activeFor"], Json::array({ "receipt" }));
    // The route holds the kinds; the stored settings never do.
    const auto stored = printing()->getDevice(QStringLiteral("kasa"));
    ASSERT_TRUE(stored);
    EXPECT_FALSE(stored->transportConfig.contains("activeFor"));
    // The saved configuration gave only a paper width of 80; the width in dots was added to the
    // capabilities by the save.
    EXPECT_EQ(stored->capabilities["printableWidthDots"], 576);
    EXPECT_EQ(stored->createdAt, clock->now());

    for (const HardwareDeviceStatus status :
         { HardwareDeviceStatus::testing, HardwareDeviceStatus::unverified }) {
        // clearLastError removes the error left by the first save, since with it in place the
        // message would stay hidden. Both statuses must come back as unverified, so a test that
        // was still running when the printer was saved is not listed as running.
        HardwareDevice pending = listedBack.copyWith(
                { .status = status, .lastMessage = QStringLiteral("Deneniyor"), .clearLastError = true });
        awaitTask(devices->save(pending));
        const HardwareDevice again = listedDevice(QStringLiteral("kasa"));
        EXPECT_EQ(again.status, HardwareDeviceStatus::unverified) << toName(status).toStdString();
        EXPECT_EQ(again.lastMessage, "Deneniyor");
        EXPECT_EQ(again.lastError, std::nullopt);
    }
}

TEST_F(PrinterRoutesTest, ALabelPrinterKeepsItsMediaAndASharedPrinterItsOwnerAcrossASave)
{
    HardwareDevice label = labelPrinter("etiket");
    label.configuration["copies"] = 2;
    awaitTask(devices->save(label));
    const HardwareDevice listedLabel = listedDevice(QStringLiteral("etiket"));
    // Computed from the filled-in media below: 50 × 203 / 25.4 = 399.6, rounded to 400 dots.
    EXPECT_EQ(listedLabel.configuration["printableWidthDots"], 400);
    EXPECT_EQ(listedLabel.configuration["labelWidthMm"], 50);
    EXPECT_EQ(listedLabel.configuration["dpi"], 203);
    EXPECT_EQ(listedLabel.configuration["copies"], 2);
    EXPECT_EQ(listedLabel.configuration["language"], "tspl");
    // No route existed for either label kind, so the save gave this printer both.
    EXPECT_EQ(listedLabel.configuration["activeFor"], Json::array({ "productLabel", "orderLabel" }));
    // Saving the listed form again changes nothing it carries (the key order may move).
    awaitTask(devices->save(listedLabel));
    // Plain nlohmann::json keeps object keys sorted, so parsing both dumps into it compares the
    // contents whatever order the keys were written in.
    EXPECT_EQ(nlohmann::json::parse(listedDevice(QStringLiteral("etiket")).configuration.dump()),
              nlohmann::json::parse(listedLabel.configuration.dump()));

    // Saved without any configuration: the hardware id expected below is the part of the device id
    // after "shared:".
    awaitTask(devices->save(device("shared:hw-42", HardwareDeviceType::receiptPrinter,
                                   HardwareConnectionType::cloud)));
    const HardwareDevice shared = listedDevice(QStringLiteral("shared:hw-42"));
    EXPECT_EQ(shared.connectionType, HardwareConnectionType::cloud);
    EXPECT_EQ(shared.configuration["hardwareId"], "hw-42");
    // The second save starts from the listed form, so it shows that the owner's id and the route
    // survive being read and written back.
    awaitTask(devices->save(shared));
    EXPECT_EQ(printing()->getDevice(QStringLiteral("shared:hw-42"))->transportConfig["hardwareId"],
              "hw-42");
    EXPECT_EQ(routedTo(PrintDocumentKind::receipt), "shared:hw-42");
}

TEST_F(PrinterRoutesTest, SaveAndActivateRouteEveryKindOfTheLabelPrinter)
{
    awaitTask(devices->save(labelPrinter("first")));
    EXPECT_EQ(routedTo(PrintDocumentKind::productLabel), "first");
    EXPECT_EQ(routedTo(PrintDocumentKind::orderLabel), "first");
    // A label printer takes the two label kinds and leaves receipts alone.
    EXPECT_EQ(routedTo(PrintDocumentKind::receipt), std::nullopt);

    // A disabled one is stored and leaves the routes of its kinds where they are.
    awaitTask(devices->save(labelPrinter("second", false)));
    EXPECT_TRUE(printing()->getDevice(QStringLiteral("second")));
    EXPECT_EQ(routedTo(PrintDocumentKind::productLabel), "first");
    EXPECT_EQ(routedTo(PrintDocumentKind::orderLabel), "first");

    // Activation enables it and takes both kinds.
    clock->advanceMs(60 * 1000);
    awaitTask(devices->activate(listedDevice(QStringLiteral("second"))));
    EXPECT_TRUE(printing()->getDevice(QStringLiteral("second"))->enabled);
    EXPECT_EQ(routedTo(PrintDocumentKind::productLabel), "second");
    EXPECT_EQ(routedTo(PrintDocumentKind::orderLabel), "second");
    EXPECT_EQ(printing()->getRoute(PrintDocumentKind::orderLabel)->updatedAt, clock->now());
    // It is still stored but holds no route any more, and so its list of kinds is empty and not
    // absent.
    EXPECT_EQ(listedDevice(QStringLiteral("first")).configuration["activeFor"], Json::array());
}

TEST_F(PrinterRoutesTest, RoutesTakeTheDefaultDesignOrElseTheFirstByName)
{
    // The seeded profiles come with the default in front, and the two asserts stop the test if
    // that no longer holds, as the check below relies on it.
    const auto seeded = printing()->getDesignProfiles(PrintDocumentKind::receipt);
    ASSERT_FALSE(seeded.isEmpty());
    ASSERT_TRUE(seeded.first().isDefault);
    awaitTask(devices->save(receiptPrinter("kasa")));
    EXPECT_EQ(routedDesign(PrintDocumentKind::receipt), seeded.first().id);

    // None of the three is a default, so the name decides. Letter case is ignored: a5, Büyük, raf.
    // An ordering by character code would put the capital B first and pick "design-Büyük".
    designProfiles("productLabel", { QStringLiteral("raf"), QStringLiteral("Büyük"), QStringLiteral("a5") });
    awaitTask(devices->save(labelPrinter("etiket")));
    EXPECT_EQ(routedDesign(PrintDocumentKind::productLabel), "design-a5");
}

TEST_F(PrinterRoutesTest, AMissingDesignFailsTheRouteButKeepsThePrinter)
{
    designProfiles("orderLabel", {});
    // The printer is stored before its routes are written, so the refusal does not undo the save.
    expectRefused(devices->save(labelPrinter("etiket")),
                  "orderLabel için tasarım profili bulunamadı.");
    EXPECT_TRUE(printing()->getDevice(QStringLiteral("etiket")));
    // The kinds go in order: the product label was routed before the order label failed.
    EXPECT_EQ(routedTo(PrintDocumentKind::productLabel), "etiket");
    EXPECT_EQ(routedTo(PrintDocumentKind::orderLabel), std::nullopt);

    // Activation stops at the first kind without a design and writes no route.
    gateway.rawUpdate(QStringLiteral("DELETE FROM printer_routes"));
    // The order label still has no design from the start of the test, so both kinds would fail
    // now; the message naming the product label shows which is tried first.
    designProfiles("productLabel", {});
    expectRefused(devices->activate(labelPrinter("diger", false)),
                  "productLabel için tasarım profili bulunamadı.");
    // It was passed in disabled and had never been saved, so activation stores it as enabled
    // before it looks for designs.
    EXPECT_TRUE(printing()->getDevice(QStringLiteral("diger"))->enabled);
    EXPECT_EQ(routedTo(PrintDocumentKind::productLabel), std::nullopt);
    EXPECT_EQ(routedTo(PrintDocumentKind::orderLabel), std::nullopt);
}

TEST_F(PrinterRoutesTest, ADisabledPrinterWithoutARouteIsStoredAndItsRouteRefused)
{
    // Unlike a disabled printer saved while another holds the route, this one meets a kind with no
    // route. The save then tries to route it, and a route needs an enabled printer.
    expectRefused(devices->save(receiptPrinter("kapali", false)),
                  "Rota için etkin bir yazıcı seçilmelidir.");
    EXPECT_TRUE(printing()->getDevice(QStringLiteral("kapali")));
    EXPECT_EQ(routedTo(PrintDocumentKind::receipt), std::nullopt);
}

TEST_F(PrinterRoutesTest, AMovedPrinterDoesNotTakeARouteThatNamesAnotherPrinter)
{
    awaitTask(devices->save(receiptPrinter("kasa")));
    // A printer left in the older registry moves into the print queue at the next start and
    // gets only the routes still missing.
    const Json old = Json::array({ receiptPrinter("eski-kasa").toJson(),
                                   labelPrinter("eski-etiket").toJson() });
    // Written straight into the preferences, because save() would put these printers in the print
    // queue and leave nothing to move.
    prefs->setString(SharedPreferencesHardwareDeviceRepository::registryKey(),
                     QString::fromStdString(old.dump()));
    // Replaces the container, so the checks below read the new one. The devices member still
    // points at the list of the first start and must not be used for them.
    start();
    EXPECT_TRUE(printing()->getDevice(QStringLiteral("eski-kasa")));
    EXPECT_EQ(routedTo(PrintDocumentKind::receipt), "kasa");
    EXPECT_EQ(routedTo(PrintDocumentKind::productLabel), "eski-etiket");
    EXPECT_EQ(routedTo(PrintDocumentKind::orderLabel), "eski-etiket");
}

// A shop file written by an older version: its upgrade moved the printers of the settings row
// into the print queue, and the registry lists them from there.
TEST(UpgradedShopPrintersTest, PrintersMovedByTheUpgradeAreListedAsRegistryPrinters)
{
    // Declared first so that it is destroyed last, after the database and the preferences that
    // live in it.
    test::TempDir dir;
    const QString file = dir.filePath(QStringLiteral("korvane_pos.db"));
    test::writeLegacyFixture(file, 46);
    auto database = std::make_shared<LegacyDatabase>(file);
    auto prefs = std::make_shared<JsonFilePreferences>(dir.filePath(QStringLiteral("prefs.json")));
    // Built by hand because the fixture class deletes the stored printers, and those are what this
    // test is about.
    Container box(std::vector {
            databaseProvider.overrideWithValue(database),
            sharedPreferencesProvider.overrideWithValue(prefs),
            apiClientProvider.overrideWithValue(
                    std::make_shared<ApiClient>(QStringLiteral("http://127.0.0.1:9/api/v1"))) });
    auto devices = box.read(hardwareDevicesProvider);
    const QList<HardwareDevice> listed = awaitTask(devices->loaded());

    QStringList ids;
    for (const HardwareDevice &device : listed)
        ids << device.id;
    // The loop below skips ids it does not know, so without these two asserts a missing printer
    // would pass unnoticed.
    ASSERT_TRUE(ids.contains(QStringLiteral("receipt-printer-primary"))) << ids.join(',').toStdString();
    ASSERT_TRUE(ids.contains(QStringLiteral("label-printer-primary"))) << ids.join(',').toStdString();
    std::optional<HardwareDevice> label;
    for (const HardwareDevice &device : listed) {
        if (device.id == QLatin1String("receipt-printer-primary")) {
            EXPECT_EQ(device.type, HardwareDeviceType::receiptPrinter);
            EXPECT_EQ(device.connectionType, HardwareConnectionType::tcp);
            EXPECT_EQ(device.configuration["host"], "192.168.1.50");
            EXPECT_EQ(device.configuration["paperWidth"], 80);
            EXPECT_EQ(device.configuration["activeFor"], Json::array({ "receipt" }));
            EXPECT_EQ(device.status, HardwareDeviceStatus::unverified);
        } else if (device.id == QLatin1String("label-printer-primary")) {
            // Copied out of the loop so that the very record that was listed can be saved back
            // afterwards.
            label = device;
            EXPECT_EQ(device.type, HardwareDeviceType::labelPrinter);
            EXPECT_EQ(device.connectionType, HardwareConnectionType::tcp);
            EXPECT_EQ(device.configuration["language"], "tspl");
            EXPECT_EQ(device.configuration["labelWidthMm"], 60);
            EXPECT_EQ(device.configuration["activeFor"],
                      Json::array({ "productLabel", "orderLabel" }));
            // The upgrade stored no printable width: the key comes back without a value.
            EXPECT_TRUE(device.configuration["printableWidthDots"].is_null());
        }
    }
    ASSERT_TRUE(label.has_value());
    // Saved back unchanged, the width is computed from the moved media: 60 × 203 / 25.4 = 479.53.
    awaitTask(devices->save(*label));
    const auto stored = box.read(printingRepositoryProvider)->getDevice(label->id);
    // Rounded to the nearest dot; cutting off the fraction would give 479.
    EXPECT_EQ(stored->capabilities["printableWidthDots"], 480);
    EXPECT_EQ(stored->capabilities["mediaWidthMm"], 60);
    EXPECT_EQ(stored->transportConfig["host"], "10.0.0.7");
    // The printers already in the print queue mean the older settings are not imported again.
    EXPECT_FALSE(prefs->getBool(HardwareDevicesNotifier::migratedPreferenceKey()).value_or(false));
}

} // namespace
} // namespace korvane
