#pragma once

// The one store of the print tables: printer devices, routes and design profiles, and the life
// of every print job and its attempts. Reads and writes are plain calls on the database; only
// queueing awaits, because a workstation without a printer set up may need the spooler's default
// printer, which is asked for before the job's transaction opens.

#include "domain/printing/printing_models.h"

#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace korvane {

class PrintingRepository
{
public:
    virtual ~PrintingRepository() = default;

    // Devices, enabled first, then by name regardless of ASCII case.
    virtual QList<PrinterDeviceProfile> getDevices() = 0;
    virtual std::optional<PrinterDeviceProfile> getDevice(const QString &id) = 0;
    // Adds the device or replaces the row with its id; no check is made.
    virtual void saveDevice(const PrinterDeviceProfile &device) = 0;
    // Refused while a route uses the device; its jobs stay.
    virtual void deleteDevice(const QString &id) = 0;

    virtual std::optional<PrinterRoute> getRoute(PrintDocumentKind kind) = 0;
    // Refused unless the device is enabled, speaks the kind's language and the profile is of the
    // route's kind.
    virtual void saveRoute(const PrinterRoute &route) = 0;
    // The kind's profiles, the default first, then by name regardless of ASCII case.
    virtual QList<PrintDesignProfile> getDesignProfiles(PrintDocumentKind kind) = 0;
    // Whether some printer can take the kind; true when the check itself fails, so a failing
    // check never blocks printing.
    virtual bool hasUsableDevice(PrintDocumentKind kind) = 0;

    // Stores a job bound to the kind's route (creating route, device and profile on a workstation
    // where nothing is set up). Copies 1 to 20.
    virtual QCoro::Task<PrintJobRecord>
    enqueue(PrintDocumentKind kind, QString payloadJson, int copies) = 0;
    // One job per payload, in order, in one transaction: all are stored or none.
    virtual QCoro::Task<QList<PrintJobRecord>>
    enqueueAll(PrintDocumentKind kind, QList<QString> payloadJsons, int copies) = 0;
    // A test print: one copy on exactly that device, whatever the kind's route says.
    virtual PrintJobRecord
    enqueueForDevice(const QString &deviceId, PrintDocumentKind kind, const QString &payloadJson)
            = 0;
    // Moves the device's next due job to rendering and opens its attempt; nothing when none is due
    // or another claim took it first.
    virtual std::optional<PrintJobRecord> claimNext(const QString &deviceId) = 0;
    virtual void markRendered(const QString &jobId, const QString &checksum) = 0;
    virtual void markDelivered(const QString &jobId, const QString &observationJson) = 0;
    virtual void markDeliveryUncertain(const QString &jobId, const QString &message) = 0;
    virtual void markAttemptFailed(const QString &jobId,
                                   const QString &errorCode,
                                   const QString &errorMessage,
                                   bool retryable)
            = 0;
    // Start-up: jobs left rendering go back to the queue, jobs left sending wait for a person.
    virtual PrintRecoverySummary recoverInterruptedJobs() = 0;
    virtual void requestPhysicalConfirmation(const QString &jobId) = 0;
    virtual void resolvePhysicalConfirmation(const QString &jobId) = 0;
    // A person found that the job awaiting their check did not come out: it goes back to the
    // queue, due at once, with its attempts kept so that the next one has a number of its own.
    virtual void requeueUnprinted(const QString &jobId) = 0;
    virtual std::optional<PrintJobRecord> getJob(const QString &jobId) = 0;
};

} // namespace korvane
