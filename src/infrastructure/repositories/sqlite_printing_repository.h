#pragma once

#include "domain/printing/printing_repository.h"
#include "infrastructure/database/gateway/sql_value.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace korvane {

class DbGateway;

// The spooler's default printer, asked for only when a workstation without any printer set up
// queues its first job; nothing when the spooler has none.
using DefaultPrinterLookup = std::function<QCoro::Task<std::optional<QString>>()>;

// The print tables through the database gateway. Every change of a job's state is a guarded
// update that must find the job in the state it expects, so the table decides who moves a job.
class SqlitePrintingRepository final : public PrintingRepository
{
public:
    explicit SqlitePrintingRepository(std::shared_ptr<DbGateway> gateway,
                                      DefaultPrinterLookup defaultPrinter = {});

    static constexpr int kMaxAttempts = 5;
    // How often a job kept for want of any printer looks again whether one is set up.
    static constexpr int kPrinterWaitSeconds = 30;
    static constexpr int kMinCopies = 1;
    static constexpr int kMaxCopies = 20;

    QList<PrinterDeviceProfile> getDevices() override;
    std::optional<PrinterDeviceProfile> getDevice(const QString &id) override;
    void saveDevice(const PrinterDeviceProfile &device) override;
    void deleteDevice(const QString &id) override;
    std::optional<PrinterRoute> getRoute(PrintDocumentKind kind) override;
    void saveRoute(const PrinterRoute &route) override;
    QList<PrintDesignProfile> getDesignProfiles(PrintDocumentKind kind) override;
    bool hasUsableDevice(PrintDocumentKind kind) override;

    QCoro::Task<PrintJobRecord>
    enqueue(PrintDocumentKind kind, QString payloadJson, int copies) override;
    QCoro::Task<QList<PrintJobRecord>>
    enqueueAll(PrintDocumentKind kind, QList<QString> payloadJsons, int copies) override;
    PrintJobRecord enqueueForDevice(const QString &deviceId,
                                    PrintDocumentKind kind,
                                    const QString &payloadJson) override;
    std::optional<PrintJobRecord> claimNext(const QString &deviceId) override;
    void markRendered(const QString &jobId, const QString &checksum) override;
    void markDelivered(const QString &jobId, const QString &observationJson) override;
    void markDeliveryUncertain(const QString &jobId, const QString &message) override;
    void markAttemptFailed(const QString &jobId,
                           const QString &errorCode,
                           const QString &errorMessage,
                           bool retryable) override;
    PrintRecoverySummary recoverInterruptedJobs() override;
    void requestPhysicalConfirmation(const QString &jobId) override;
    void resolvePhysicalConfirmation(const QString &jobId) override;
    void requeueUnprinted(const QString &jobId) override;
    std::optional<PrintJobRecord> getJob(const QString &jobId) override;

    // Seconds before the retry of a job whose attempt `attemptCount` just failed.
    static int retryDelaySeconds(int attemptCount);

private:
    // One guarded state change: the update must have changed exactly one row.
    static void requireTransition(int changed,
                                  const QString &jobId,
                                  PrintJobState expected,
                                  PrintJobState next);
    // Moves the job from `expected` to `next`, setting `setColumns` to `values` and stamping it.
    void guardedUpdate(const QString &jobId,
                       PrintJobState expected,
                       PrintJobState next,
                       const QString &setColumns,
                       SqlArgs values,
                       const QString &now);
    void closeOpenAttempts(const QString &jobId,
                           const QString &now,
                           const QString &outcome,
                           const Json &errorCode,
                           const Json &errorMessage);

    std::shared_ptr<DbGateway> m_gateway;
    DefaultPrinterLookup m_defaultPrinter;
};

} // namespace korvane
