#pragma once

#include "infrastructure/database/database_fixture.h"
#include "infrastructure/repositories/sqlite_printing_repository.h"
#include "platform/clock/clock.h"

#include <memory>

namespace korvane::test {

// A fresh legacy database (print tables with their seeded design profiles, one settings row)
// on a manual clock, with the print store over it.
class PrintStoreTest : public LegacyDatabaseTest
{
public:
    PrintStoreTest()
    {
        // No printer is set up on a new database; tests name one where they need it.
        gateway.rawUpdate(
                QStringLiteral("UPDATE settings SET printer_name = NULL, printer_ip = NULL, "
                               "label_printer_name = NULL, label_printer_ip = NULL, "
                               "label_printer_enabled = 0"));
    }

    PrinterDeviceProfile addDevice(const QString &id,
                                   PrinterLanguage language = PrinterLanguage::escPos,
                                   bool enabled = true,
                                   const QString &name = {})
    {
        PrinterDeviceProfile device;
        device.id = id;
        device.name = name.isEmpty() ? id : name;
        device.language = language;
        device.transport = PrinterTransportKind::tcp;
        device.transportConfig = Json { { "host", "127.0.0.1" }, { "port", 9100 } };
        device.enabled = enabled;
        device.createdAt = clock->now();
        device.updatedAt = clock->now();
        repo.saveDevice(device);
        return device;
    }

    // A design profile that is not the kind's default.
    void addProfile(const QString &id,
                    const QString &name,
                    const QString &rendererVersion = QStringLiteral("escpos-v1"),
                    PrintDocumentKind kind = PrintDocumentKind::receipt)
    {
        const PrintDesignProfile profile {
            id, name, kind, 1, rendererVersion, Json::object(), false, clock->now(), clock->now()
        };
        gateway.insert(QStringLiteral("print_design_profiles"), profile.toMap());
    }

    void routeTo(PrintDocumentKind kind, const QString &deviceId, const QString &profileId)
    {
        repo.saveRoute(PrinterRoute { kind, deviceId, profileId, clock->now() });
    }

    // A queued receipt job on the device, as the store's own enqueue would write it.
    PrintJobRecord queueJob(const QString &deviceId)
    {
        routeTo(PrintDocumentKind::receipt, deviceId, QStringLiteral("receipt-default-v1"));
        return repo.enqueueForDevice(deviceId, PrintDocumentKind::receipt, QStringLiteral("{}"));
    }

    QString jobState(const QString &id) { return toName(repo.getJob(id)->state); }

    std::shared_ptr<ManualClock> clock
            = std::make_shared<ManualClock>(QDateTime(QDate(2026, 12, 15), QTime(10, 0)));
    ScopedClock scopedClock { clock };
    std::shared_ptr<DbGateway> shared = std::make_shared<DbGatewayImpl>(database);
    SqlitePrintingRepository repo { shared };
};

} // namespace korvane::test
