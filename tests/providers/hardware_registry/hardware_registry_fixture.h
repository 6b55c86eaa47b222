/*
 * Gives the device list tests one workstation they can set up, start and start again. Tests write
 * to the database or the preferences first, then call start(), which builds a container over both
 * and waits for the first load. The reading helpers go through the current container, so after a
 * second start() they show what the new one loaded. The static builders make plain devices that
 * differ only in what a test cares about.
 */
#pragma once

#include "config/device_manager.h"
#include "domain/printing/printing_repository.h"
#include "infrastructure/database/database_fixture.h"
#include "infrastructure/network/api_client.h"
#include "infrastructure/repositories/shared_preferences_hardware_device_repository.h"
#include "platform/prefs/json_file_preferences.h"
#include "providers/app/network_providers.h"
#include "providers/hardware/hardware_providers.h"
#include "providers/printing/printing_providers.h"
#include "support/await_task.h"

#include <memory>

namespace korvane::test {

// One workstation: a real legacy database with no printer set up, a preference file of its own
// and the device list over both, built in a fresh container by start().
class HardwareRegistryTest : public LegacyDatabaseTest
{
protected:
    HardwareRegistryTest()
    {
        // Printers left in the tables or in the settings row would be listed or imported at the
        // first load, so each test begins with neither.
        gateway.rawUpdate(QStringLiteral("DELETE FROM printer_routes"));
        gateway.rawUpdate(QStringLiteral("DELETE FROM printer_devices"));
        gateway.rawUpdate(
                QStringLiteral("UPDATE settings SET printer_name = NULL, printer_ip = NULL, "
                               "label_printer_name = NULL, label_printer_ip = NULL, "
                               "label_printer_enabled = 0"));
    }

    // A new container over the same files, as at a new start of the program.
    std::shared_ptr<HardwareDevicesNotifier> start()
    {
        // The preferences and the client are taken as they are now, so a test that replaces the
        // client must do it before this call. A list returned by an earlier start() keeps
        // belonging to the old container.
        box = std::make_unique<Container>(
                std::vector { ownDatabase(), sharedPreferencesProvider.overrideWithValue(prefs),
                              apiClientProvider.overrideWithValue(api) });
        auto devices = box->read(hardwareDevicesProvider);
        awaitTask(devices->loaded());
        return devices;
    }

    // Needs a finished load, which start() waits for.
    QList<HardwareDevice> listed() { return box->read(hardwareDevicesProvider)->state().value(); }
    QStringList listedIds()
    {
        QStringList ids;
        for (const HardwareDevice &device : listed())
            ids << device.id;
        return ids;
    }
    HardwareDevice listedDevice(const QString &id)
    {
        for (const HardwareDevice &device : listed()) {
            if (device.id == id)
                return device;
        }
        // Records the failure and hands back an empty device, so the caller goes on and its own
        // checks fail too.
        ADD_FAILURE() << "not listed: " << id.toStdString();
        return {};
    }
    std::shared_ptr<PrintingRepository> printing() { return box->read(printingRepositoryProvider); }
    std::optional<QString> routedTo(PrintDocumentKind kind)
    {
        const auto route = printing()->getRoute(kind);
        return route ? std::optional(route->deviceId) : std::nullopt;
    }
    // Read from the preferences at each call, so it shows the latest save.
    HardwareConfig legacy() { return HardwareConfig::read(*prefs); }
    QString registryText()
    {
        // A registry that was never written gives an empty string.
        return prefs->getString(SharedPreferencesHardwareDeviceRepository::registryKey())
                .value_or(QString());
    }

    static HardwareDevice device(const char *id, HardwareDeviceType type,
                                 HardwareConnectionType connection, Json configuration = Json::object())
    {
        HardwareDevice d;
        d.id = QString::fromUtf8(id);
        // The name equals the id, so where printers are chosen by name a test can foresee the
        // result from the ids.
        d.name = QString::fromUtf8(id);
        d.type = type;
        d.connectionType = connection;
        d.configuration = std::move(configuration);
        return d;
    }
    static HardwareDevice scale(const char *id, const char *host)
    {
        return device(id, HardwareDeviceType::scale, HardwareConnectionType::tcp,
                      Json { { "host", host }, { "port", 4001 } });
    }
    static HardwareDevice receiptPrinter(const char *id, bool enabled = true)
    {
        HardwareDevice d = device(id, HardwareDeviceType::receiptPrinter, HardwareConnectionType::tcp,
                                  Json { { "host", "127.0.0.1" }, { "port", 9100 } });
        d.enabled = enabled;
        return d;
    }

    // Declared before the preferences, which need its path and must be gone before the directory
    // is.
    TempDir prefsDir;
    std::shared_ptr<JsonFilePreferences> prefs
            = std::make_shared<JsonFilePreferences>(prefsDir.filePath("prefs.json"));
    // A loopback address with no service expected behind it; tests that need a cloud put their own
    // client here.
    std::shared_ptr<ApiClient> api = std::make_shared<ApiClient>(QStringLiteral("http://127.0.0.1:9/api/v1"));
    // Declared last, so it is destroyed before the preferences and the client it was given.
    std::unique_ptr<Container> box;
};

} // namespace korvane::test
