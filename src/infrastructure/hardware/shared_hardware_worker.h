#pragma once

// Prints, on this workstation's own printers, the jobs that the company's other workstations
// queued for them, and tells the server how each one ended.

#include "domain/printing/printing_engine.h"
#include "domain/printing/printing_models.h"
#include "infrastructure/hardware/shared_hardware_service.h"
#include "platform/async/timer_source.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace korvane {

class SharedHardwareWorker : public std::enable_shared_from_this<SharedHardwareWorker>
{
public:
    static constexpr int kPollMs = 3000;
    static constexpr int kJobsPerPass = 10;
    static constexpr int kClaimLimitMs = 8000;
    static constexpr int kExecuteLimitMs = 15000;
    static constexpr qsizetype kMaxPayloadBytes = 384000;
    static constexpr int kMaxCopies = 20;

    using DeviceLookup
            = std::function<std::optional<PrinterDeviceProfile>(const QString &printerId)>;
    using OwnerId = std::function<QString()>;
    using Record = std::function<void(const QString &event, const Json &fields)>;

    // `timers` drives the poll and the time limits (the event loop's when null).
    SharedHardwareWorker(std::shared_ptr<SharedHardwareJobGateway> gateway,
                         DeviceLookup lookup,
                         OwnerId ownerId,
                         std::vector<std::shared_ptr<PrintTransport>> transports,
                         Record record,
                         int pollMs = kPollMs,
                         TimerSource *timers = nullptr);

    // Runs a pass now and then every poll interval; a second call does nothing.
    void start();
    // One pass of at most ten jobs; never fails. A call while a pass runs returns at once.
    QCoro::Task<> processNow();
    void dispose();

    bool isRunning() const { return m_timer != nullptr; }
    bool isProcessing() const { return m_processing; }

    // Drops the drawer-kick commands (ESC p, DLE DC4) from ESC/POS bytes, stepping over the data
    // of the raster and barcode commands so that image bytes are never taken for commands.
    static QByteArray withoutDrawerKicks(const QByteArray &escPos);

private:
    void scheduleNext();
    QCoro::Task<> execute(ClaimedHardwareJob job);
    QCoro::Task<PrintTransportObservation> printJob(const ClaimedHardwareJob &job);
    QCoro::Task<> reportFailure(ClaimedHardwareJob job, std::exception_ptr error);

    std::shared_ptr<SharedHardwareJobGateway> m_gateway;
    DeviceLookup m_lookup;
    OwnerId m_ownerId;
    std::vector<std::shared_ptr<PrintTransport>> m_transports;
    Record m_record;
    int m_pollMs;
    TimerSource *m_timers;
    std::unique_ptr<TimerSource::Handle> m_timer;
    bool m_processing = false;
};

} // namespace korvane
