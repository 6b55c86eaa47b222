#pragma once

// Prints a fixed sample on one chosen printer through the ordinary print queue, waits until the
// queue reports it delivered and then leaves the job waiting for the user to say whether the
// paper came out right. Delivery alone never verifies a printer: only the user's confirmation
// records a successful test on it.

#include "domain/printing/printing_models.h"
#include "platform/errors/app_error.h"
#include "platform/json/json.h"

#include <QByteArray>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>
#include <optional>

namespace korvane {

class PrintAssetEncoder;
class PrintingRepository;
class PrintingRuntime;
class TimerSource;

struct PhysicalPrintTestDispatch
{
    QString jobId;
    QString deviceId;
    PrintDocumentKind kind = PrintDocumentKind::receipt;

    bool operator==(const PhysicalPrintTestDispatch &) const = default;
};

// The sample did not reach the printer in time; its job stays where it is.
class PhysicalPrintTestTimeout : public AppError
{
public:
    PhysicalPrintTestTimeout(QString message, std::chrono::milliseconds duration)
        : AppError(std::move(message))
        , m_duration(duration)
    { }

    std::chrono::milliseconds duration() const { return m_duration; }

private:
    std::chrono::milliseconds m_duration;
};

// The label media a test prints on, from the device's capabilities, then its transport
// configuration, then the usual 50 × 30 mm label.
struct PhysicalPrintTestMedia
{
    int labelWidthMm = 50;
    int labelHeightMm = 30;
    int labelGapMm = 2;
    int labelDpi = 203;
    std::optional<int> printableWidthDots;

    bool operator==(const PhysicalPrintTestMedia &) const = default;
};

class PhysicalPrintTestService : public std::enable_shared_from_this<PhysicalPrintTestService>
{
public:
    static constexpr int kPollMs = 100;
    static constexpr int kReceiptLogoWidthDots = 320;

    // `timers` paces the polls (the event loop's unless given); the deadline is read from the
    // program clock.
    PhysicalPrintTestService(std::shared_ptr<PrintingRepository> repository,
                             std::shared_ptr<PrintingRuntime> runtime,
                             std::shared_ptr<PrintAssetEncoder> encoder,
                             std::chrono::milliseconds deliveryWait = std::chrono::seconds(30),
                             TimerSource *timers = nullptr);

    // Queues the sample for exactly this device and waits until it is delivered, then hands
    // the job to the user's check. Fails with the queue's configuration error, with the job's
    // own error when it failed or its delivery is uncertain, or with PhysicalPrintTestTimeout.
    QCoro::Task<PhysicalPrintTestDispatch> dispatch(QString deviceId, PrintDocumentKind kind);
    // The user saw the paper: closes the job and records the successful test on the device.
    // Fails, changing nothing, unless the job is waiting for that check.
    QCoro::Task<> confirm(PhysicalPrintTestDispatch dispatch);

    // A TypeError when a media value in the device's maps is not a number.
    static PhysicalPrintTestMedia mediaOf(const std::optional<PrinterDeviceProfile> &device);
    // The sample for the kind; the logo goes on the receipt as a raster and on the product
    // label as its bytes, never on the order label.
    static Json payloadFor(PrintDocumentKind kind,
                           const std::optional<PrinterDeviceProfile> &device,
                           const std::optional<QByteArray> &logo);
    static Json receiptPayload(const std::optional<QByteArray> &logoRaster);
    static Json labelPayload(const std::optional<QByteArray> &logo, const PhysicalPrintTestMedia &media);
    static Json orderLabelPayload(const PhysicalPrintTestMedia &media);

private:
    QCoro::Task<> pause();

    std::shared_ptr<PrintingRepository> m_repository;
    std::shared_ptr<PrintingRuntime> m_runtime;
    std::shared_ptr<PrintAssetEncoder> m_encoder;
    std::chrono::milliseconds m_deliveryWait;
    TimerSource *m_timers;
};

} // namespace korvane
