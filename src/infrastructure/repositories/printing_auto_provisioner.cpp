#include "infrastructure/repositories/printing_auto_provisioner.h"

#include "infrastructure/database/gateway/database_exceptions.h"
#include "infrastructure/database/gateway/db_gateway.h"
#include "infrastructure/repositories/printing_queries.h"
#include "platform/clock/clock.h"
#include "platform/logging/log_categories.h"

namespace korvane {
namespace {

namespace q = printing_queries;

// The printer columns a kind's automatic device is built from. Labels take the label printer's
// own columns, and only while the label printer is switched on: a label kind must never fall
// back to the receipt printer, which would take TSPL bytes as text and report them delivered.
struct ProvisioningColumns
{
    const char *name;
    const char *ip;
    const char *port;
};

std::optional<ProvisioningColumns> provisioningColumns(PrintDocumentKind kind, const Json &settings)
{
    if (kind == PrintDocumentKind::receipt)
        return ProvisioningColumns { "printer_name", "printer_ip", "printer_port" };
    const auto enabled = settings.find("label_printer_enabled");
    if (enabled == settings.end() || !enabled->is_number_integer() || enabled->get<qint64>() != 1)
        return std::nullopt;
    const QString name = q::trimmedSettingsText(settings, "label_printer_name").value_or(QString());
    const QString ip = q::trimmedSettingsText(settings, "label_printer_ip").value_or(QString());
    if (name.isEmpty() && ip.isEmpty())
        return std::nullopt;
    return ProvisioningColumns { "label_printer_name", "label_printer_ip", "label_printer_port" };
}

int provisioningPort(const Json &settings, const char *column)
{
    const auto it = settings.find(column);
    if (it == settings.end() || !it->is_number())
        return 9100;
    return it->is_number_integer() ? int(it->get<qint64>()) : int(it->get<double>());
}

std::optional<PrinterDeviceProfile>
provisionerAutomaticDevice(PrintDocumentKind kind,
                           const Json &settings,
                           const std::optional<QString> &defaultPrinter,
                           const QDateTime &now)
{
    const auto columns = provisioningColumns(kind, settings);
    if (!columns)
        return std::nullopt;
    QString printerName;
    if (const auto stored = q::trimmedSettingsText(settings, columns->name))
        printerName = *stored;
    else if (defaultPrinter && !defaultPrinter->isEmpty())
        printerName = *defaultPrinter;
    else
        printerName = QStringLiteral("Varsayılan Windows Yazıcısı");

    PrinterDeviceProfile device;
    device.id = QStringLiteral("auto-device-") + toName(kind);
    device.name = printerName;
    device.language = requiredLanguage(kind);
    const QString host = q::trimmedSettingsText(settings, columns->ip).value_or(QString());
    Json config = Json::object();
    if (!host.isEmpty()) {
        device.transport = PrinterTransportKind::tcp;
        config["host"] = host;
        config["port"] = provisioningPort(settings, columns->port);
    } else {
        device.transport = PrinterTransportKind::windowsSpooler;
    }
    config["printerName"] = printerName;
    device.transportConfig = std::move(config);
    if (kind == PrintDocumentKind::receipt) {
        // The device's own drawer switch decides the pulse; a printer made from the settings starts
        // with the switch as they had it (on unless turned off), so the drawer opens as before.
        const auto drawer = settings.find("open_cash_drawer");
        device.capabilities["cashDrawer"]
                = drawer == settings.end() || !drawer->is_number() || drawer->get<double>() != 0;
    }
    device.enabled = true;
    device.createdAt = now;
    device.updatedAt = now;
    return device;
}

PrintDesignProfile provisionerAutomaticProfile(PrintDocumentKind kind, const QDateTime &now)
{
    PrintDesignProfile profile;
    profile.id = QStringLiteral("default-") + toName(kind) + QStringLiteral("-profile");
    profile.name = QStringLiteral("Standart ") + toName(kind);
    profile.kind = kind;
    profile.schemaVersion = 1;
    profile.rendererVersion = PrintingAutoProvisioner::defaultRendererVersion(kind);
    profile.isDefault = true;
    profile.createdAt = now;
    profile.updatedAt = now;
    return profile;
}

// The device to provision with: an enabled one of the language, or one made from the settings.
// Making it may fail (a settings row it cannot read); then there is simply no device, and the
// caller reports the missing route.
std::optional<Json> provisioningDevice(DbGateway &gateway,
                                       PrintDocumentKind kind,
                                       const std::optional<QString> &defaultPrinter,
                                       const QDateTime &now)
{
    if (auto existing = q::enabledDeviceRowOfLanguage(gateway, requiredLanguage(kind)))
        return existing;
    try {
        return gateway.transaction([&]() -> std::optional<Json> {
            const auto device = provisionerAutomaticDevice(
                    kind, q::settingsRow(gateway).value_or(Json::object()), defaultPrinter, now);
            if (!device)
                return std::nullopt;
            const Json row = device->toMap();
            gateway.insert(QStringLiteral("printer_devices"), row, ConflictAlgorithm::replace);
            return row;
        });
    } catch (const DatabaseLockedException &) {
        throw; // the whole job transaction is retried
    } catch (const std::exception &error) {
        qCWarning(lcPrint) << "Automatic printer device not created:" << error.what();
        return std::nullopt;
    }
}

void savePrintingRoute(DbGateway &gateway, const PrinterRoute &route)
{
    gateway.insert(QStringLiteral("printer_routes"), route.toMap(), ConflictAlgorithm::replace);
}

} // namespace

QString PrintingAutoProvisioner::defaultRendererVersion(PrintDocumentKind kind)
{
    switch (kind) {
    case PrintDocumentKind::receipt:
        return QStringLiteral("escpos-v1");
    case PrintDocumentKind::productLabel:
        return QStringLiteral("tspl-product-v1");
    case PrintDocumentKind::orderLabel:
        return QStringLiteral("tspl-order-v1");
    }
    return {};
}

bool PrintingAutoProvisioner::needsDefaultPrinterName(DbGateway &gateway, PrintDocumentKind kind)
{
    if (q::routeRow(gateway, kind)
        || q::enabledDeviceRowOfLanguage(gateway, requiredLanguage(kind)))
        return false;
    const Json settings = q::settingsRow(gateway).value_or(Json::object());
    const auto columns = provisioningColumns(kind, settings);
    return columns && !q::trimmedSettingsText(settings, columns->name);
}

PrintRouteResolution
PrintingAutoProvisioner::resolveRouteAndProfiles(DbGateway &gateway,
                                                 PrintDocumentKind kind,
                                                 const std::optional<QString> &defaultPrinterName)
{
    const QDateTime now = Clock::instance().now();
    const PrinterLanguage language = requiredLanguage(kind);
    std::optional<PrinterRoute> route;
    if (const auto row = q::routeRow(gateway, kind))
        route = PrinterRoute::fromMap(*row);

    if (!route) {
        if (const auto device = provisioningDevice(gateway, kind, defaultPrinterName, now)) {
            std::optional<Json> profileRow = q::defaultProfileRow(gateway, kind);
            if (!profileRow) {
                profileRow = provisionerAutomaticProfile(kind, now).toMap();
                gateway.insert(QStringLiteral("print_design_profiles"),
                               *profileRow,
                               ConflictAlgorithm::replace);
            }
            route = PrinterRoute {
                kind, device->at("id").get<QString>(), profileRow->at("id").get<QString>(), now
            };
            savePrintingRoute(gateway, *route);
        }
    }
    if (!route)
        throw PrintingConfigurationException(
                toName(kind) + QStringLiteral(" için yazıcı rotası tanımlanmamış."));

    // A device edited to the other language since the route was made must not get the job: TSPL
    // sent to a receipt printer (or the reverse) prints garbage and is recorded delivered.
    std::optional<Json> deviceRow = q::enabledDeviceRow(gateway, route->deviceId);
    if (deviceRow && PrinterDeviceProfile::fromMap(*deviceRow).language != language)
        deviceRow.reset();
    if (!deviceRow) {
        deviceRow = q::enabledDeviceRowOfLanguage(gateway, language);
        if (!deviceRow)
            throw PrintingConfigurationException(
                    QStringLiteral("Yazdırma rotasındaki cihaz bulunamadı veya devre dışı."));
        route = route->copyWith(deviceRow->at("id").get<QString>(), std::nullopt, now);
        savePrintingRoute(gateway, *route);
    }

    std::optional<Json> profileRow = q::profileRowOfKind(gateway, route->designProfileId, kind);
    if (!profileRow) {
        profileRow = q::defaultProfileRow(gateway, kind);
        if (!profileRow)
            throw PrintingConfigurationException(
                    QStringLiteral("Yazdırma rotasındaki tasarım profili bulunamadı."));
        route = route->copyWith(std::nullopt, profileRow->at("id").get<QString>(), now);
        savePrintingRoute(gateway, *route);
    }

    return PrintRouteResolution {
        deviceRow->at("capabilities_json").get<QString>(),
        profileRow->at("definition_json").get<QString>(),
        PrinterDeviceProfile::fromMap(*deviceRow),
        PrintDesignProfile::fromMap(*profileRow),
    };
}

PrintJobRecord PrintingAutoProvisioner::createJobRecord(const QString &capabilitySnapshotJson,
                                                        int copies,
                                                        const QString &designSnapshotJson,
                                                        const PrinterDeviceProfile &device,
                                                        const QString &jobId,
                                                        PrintDocumentKind kind,
                                                        const QDateTime &now,
                                                        const QString &payloadJson,
                                                        const PrintDesignProfile &profile)
{
    Json config = device.transportConfig.is_object() ? device.transportConfig : Json::object();
    const auto addMissing = [&config](const char *key, const QString &value) {
        if (!config.contains(key))
            config[key] = value;
    };
    addMissing("jobId", jobId);
    addMissing("deviceId", device.id);
    addMissing("documentKind", toName(kind));
    const QString sharedPrefix = QStringLiteral("shared:");
    if (device.id.startsWith(sharedPrefix))
        addMissing("hardwareId", device.id.mid(sharedPrefix.size()));
    Json snapshot = Json::object();
    snapshot["kind"] = toName(device.transport);
    snapshot["config"] = std::move(config);

    PrintJobRecord job;
    job.id = jobId;
    job.kind = kind;
    job.payloadJson = payloadJson;
    job.copies = copies;
    job.designProfileId = profile.id;
    job.designSnapshotJson = designSnapshotJson;
    job.deviceId = device.id;
    job.transportSnapshotJson = QString::fromStdString(json::dump(snapshot));
    job.capabilitySnapshotJson = capabilitySnapshotJson;
    job.rendererVersion = profile.rendererVersion;
    job.state = PrintJobState::queued;
    job.attemptCount = 0;
    job.createdAt = now;
    job.updatedAt = now;
    return job;
}

void PrintingAutoProvisioner::rebindJobsWaitingForPrinter(DbGateway &gateway,
                                                          PrintDocumentKind kind)
{
    const Rows waiting = gateway.rawQuery(
            QStringLiteral("SELECT * FROM print_jobs WHERE kind = ? AND error_code = ? "
                           "AND state IN ('queued', 'retryWait')"),
            { toName(kind), kPrinterNotSetUpCode });
    if (waiting.empty())
        return;
    const PrintRouteResolution resolved = resolveRouteAndProfiles(gateway, kind);
    const QString now = printTimeText(Clock::instance().now());
    for (const Json &row : waiting) {
        const PrintJobRecord kept = PrintJobRecord::fromMap(row);
        if (kept.deviceId == resolved.device.id)
            continue;
        const PrintJobRecord bound = createJobRecord(resolved.capabilitySnapshotJson,
                                                     kept.copies,
                                                     resolved.designSnapshotJson,
                                                     resolved.device,
                                                     kept.id,
                                                     kind,
                                                     kept.createdAt,
                                                     kept.payloadJson,
                                                     resolved.profile);
        gateway.rawUpdate(
                QStringLiteral("UPDATE print_jobs SET device_id = ?, design_profile_id = ?, "
                               "design_snapshot_json = ?, transport_snapshot_json = ?, "
                               "capability_snapshot_json = ?, renderer_version = ?, "
                               "state = 'queued', next_attempt_at = NULL, updated_at = ? "
                               "WHERE id = ?"),
                { bound.deviceId,
                  bound.designProfileId,
                  bound.designSnapshotJson,
                  bound.transportSnapshotJson,
                  bound.capabilitySnapshotJson,
                  bound.rendererVersion,
                  now,
                  kept.id });
    }
}

} // namespace korvane
