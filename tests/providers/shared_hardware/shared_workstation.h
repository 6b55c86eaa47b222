/*
 * Sets up a complete workstation for tests and supplies matching printer data. The constructor
 * first brings the local database and preferences to a known state, then builds a provider
 * container whose database, preferences and API client are overridden with the workstation's own
 * objects, and finally waits for the device list to load. Tests act through that container
 * afterwards, so several workstations given one base URL share only what passes through the cloud.
 */
#pragma once

// One workstation of a company against the cloud double: its own database, preference file,
// identity and container, as a separate installation has them.
#include "infrastructure/shared_hardware/shared_hardware_fixture.h"

#include "infrastructure/database/gateway/db_gateway_impl.h"
#include "infrastructure/database/gateway/local_database.h"
#include "providers/app/database_providers.h"
#include "providers/app/network_providers.h"
#include "providers/hardware/hardware_devices_notifier.h"
#include "providers/hardware/hardware_providers.h"
#include "providers/hardware/shared_hardware_providers.h"
#include "providers/printing/printing_providers.h"

namespace korvane::test {

struct Workstation
{
    Workstation(const QString &baseUrl, const QString &token, const char *activationId)
        : station(baseUrl, token, QString::fromUtf8(activationId))
    {
        // Whatever printers and printer settings a new database holds are removed before a
        // provider reads it, so the device list does not start from them.
        gateway.rawUpdate(QStringLiteral("DELETE FROM printer_routes"));
        gateway.rawUpdate(QStringLiteral("DELETE FROM printer_devices"));
        gateway.rawUpdate(QStringLiteral("UPDATE settings SET printer_name = NULL, printer_ip = NULL, "
                                         "label_printer_enabled = 0"));
        // This must be set before the notifier exists, and the first devices() call below creates
        // it.
        station.prefs->setBool(HardwareDevicesNotifier::migratedPreferenceKey(), true);
        // The database is a member, so the container gets a pointer with an empty deleter; an
        // owning one would destroy it a second time.
        box = std::make_unique<Container>(std::vector {
                databaseProvider.overrideWithValue(
                        std::shared_ptr<LegacyDatabase>(&database, [](LegacyDatabase *) {})),
                sharedPreferencesProvider.overrideWithValue(station.prefs),
                apiClientProvider.overrideWithValue(station.api) });
        awaitTask(devices()->loaded());
    }

    std::shared_ptr<HardwareDevicesNotifier> devices() { return box->read(hardwareDevicesProvider); }
    QList<SharedHardwareDevice> shared()
    {
        // The list loads asynchronously. Holding it in a local keeps the same object alive while
        // its loading state is waited out.
        const auto list = box->read(sharedHardwareDevicesProvider);
        waitForState([&] { return !list->state().isLoading(); });
        return list->state().value();
    }

    // A cash sale's receipt of one line, queued as the sale screen queues it.
    PrintJobRecord queueSaleReceipt(const QString &saleId, const QString &product, double price)
    {
        // The sale is fully paid: a price of 25 gives total 25, paid 25 and one line of 1 x 25.
        const SaleEntity sale { .id = saleId, .totalAmount = price, .paidAmount = price };
        const QList<Json> lines { Json { { "product_name", product }, { "quantity", 1 }, { "unit_price", price } } };
        return awaitTask(box->read(printingApplicationServiceProvider)
                                 ->queueSaleReceipt(sale, lines, CustomerEntity { .name = "Genel Müşteri" },
                                                    Settings(QStringLiteral("Korvane Market"),
                                                             QStringLiteral("0454 123 45 67"), {}),
                                                    std::nullopt));
    }

    // Declaration order matters: members are destroyed from the last up, so the container goes
    // before the gateway, database and folder it depends on.
    SharedHardwareStation station;
    TempDir dir;
    LegacyDatabase database { dir.filePath(QStringLiteral("korvane_pos.db")) };
    DbGatewayImpl gateway { database };
    std::unique_ptr<Container> box;
};

// The receipt printer "kasa" at a printer sink on the loopback address.
inline HardwareDevice sinkReceiptPrinter(quint16 port, Json extraConfiguration = Json::object())
{
    HardwareDevice printer;
    printer.id = QStringLiteral("kasa");
    printer.name = QStringLiteral("Kasa Yazıcısı");
    printer.type = HardwareDeviceType::receiptPrinter;
    printer.connectionType = HardwareConnectionType::tcp;
    printer.configuration = Json { { "host", "127.0.0.1" }, { "port", port } };
    // Extra entries are written last and win over the defaults: passing {"port": 9200} replaces
    // the port argument.
    for (const auto &[key, value] : extraConfiguration.items())
        printer.configuration[key] = value;
    return printer;
}

// The cash drawer pulse a cash sale's receipt ends with.
inline QByteArray drawerPulse()
{
    // The length is explicit because the third byte is zero; without it the array would end after
    // two bytes.
    return QByteArray("\x1bp\x00\x19\xfa", 5);
}

} // namespace korvane::test
