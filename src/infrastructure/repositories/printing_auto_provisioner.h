#pragma once

#include "domain/printing/printing_models.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace korvane {

class DbGateway;

// What a new job of a kind is bound to: the device and design profile, and the stored texts of
// the device's capabilities and the profile's options, copied into the job as they are now.
struct PrintRouteResolution
{
    QString capabilitySnapshotJson;
    QString designSnapshotJson;
    PrinterDeviceProfile device;
    PrintDesignProfile profile;
};

// Finds, and where nothing is set up creates, the route, device and design profile a new job of a
// kind is bound to, so a workstation prints its first receipt without any printer set-up.
// Runs inside the caller's transaction: what it creates or repairs is stored with the job or not
// at all.
class PrintingAutoProvisioner
{
public:
    // Whether resolving the kind would create a device named after the spooler's default printer,
    // which must then be asked for before the job's transaction opens.
    static bool needsDefaultPrinterName(DbGateway &gateway, PrintDocumentKind kind);

    // `defaultPrinterName` is the spooler's default printer, when there is one and it was asked
    // for. Throws PrintingConfigurationException when no route can be had.
    static PrintRouteResolution
    resolveRouteAndProfiles(DbGateway &gateway,
                            PrintDocumentKind kind,
                            const std::optional<QString> &defaultPrinterName = std::nullopt);

    static PrintJobRecord createJobRecord(const QString &capabilitySnapshotJson,
                                          int copies,
                                          const QString &designSnapshotJson,
                                          const PrinterDeviceProfile &device,
                                          const QString &jobId,
                                          PrintDocumentKind kind,
                                          const QDateTime &now,
                                          const QString &payloadJson,
                                          const PrintDesignProfile &profile);

    // Jobs of the kind that wait because no printer was set up are bound to the device, design
    // and snapshots the kind's route gives now, due at once: a receipt kept before the shop set
    // up its printer prints on that printer. Runs inside the caller's transaction.
    static void rebindJobsWaitingForPrinter(DbGateway &gateway, PrintDocumentKind kind);

    // The renderer version of the kind's built-in default profile.
    static QString defaultRendererVersion(PrintDocumentKind kind);
};

} // namespace korvane
