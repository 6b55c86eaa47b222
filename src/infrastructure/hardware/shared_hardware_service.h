#pragma once

// Printers shared between the company's workstations through the cloud service: each workstation
// publishes its own devices, lists what the others publish, queues print jobs for a printer of
// another workstation, and claims and reports the jobs queued for its own printers.

#include "domain/hardware/hardware_device.h"
#include "platform/async/timer_source.h"
#include "platform/errors/app_error.h"
#include "platform/json/json.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace korvane {

class ApiClient;
class DeviceManager;

// A shared device or job answer that lacks a required key or has it of the wrong type.
class SharedHardwareFormatError : public AppError
{
public:
    using AppError::AppError;
};

// A device one of the company's workstations shares, as the list call answers it.
struct SharedHardwareDevice
{
    // "<owner activation id>:<owner's device id>"; the hardware id of the jobs sent to it.
    QString id {};
    QString name {};
    HardwareDeviceType type = HardwareDeviceType::receiptPrinter;
    // The owner's connection type text ("tcp", "windows", …).
    QString connectionType {};
    Json capabilities = Json::object();
    bool online = false;
    // Published by this workstation itself.
    bool isLocal = false;
    QDateTime lastSeenAt {};

    bool isPrinter() const { return isPrinterType(type); }

    // Throws SharedHardwareFormatError.
    static SharedHardwareDevice fromJson(const Json &json);

    bool operator==(const SharedHardwareDevice &) const = default;
};

// A remote job the server handed to this workstation.
struct ClaimedHardwareJob
{
    QString id {};
    // The owner's activation id, ":" and the local printer's id.
    QString hardwareId {};
    // {bytes_base64, copies} for a print job.
    Json payload = Json::object();

    // Throws SharedHardwareFormatError.
    static ClaimedHardwareJob fromJson(const Json &json);
};

// How the owner's worker claims jobs and reports on them.
class SharedHardwareJobGateway
{
public:
    virtual ~SharedHardwareJobGateway() = default;

    // None when nothing waits (or nobody is signed in).
    virtual QCoro::Task<std::optional<ClaimedHardwareJob>> claim() = 0;
    virtual QCoro::Task<> markExecuting(QString jobId) = 0;
    // `state`: "succeeded", "requires_confirmation", "retry_wait" or "failed".
    virtual QCoro::Task<> reportResult(QString jobId,
                                       QString state,
                                       std::optional<QString> errorCode = std::nullopt,
                                       std::optional<QString> errorMessage = std::nullopt,
                                       Json result = Json::object())
            = 0;
};

// The client of the shared-hardware endpoints. Every call carries the installation's identity,
// computed afresh each time, so signing out silences the calls and signing in resumes them.
class SharedHardwareService
    : public SharedHardwareJobGateway
    , public std::enable_shared_from_this<SharedHardwareService>
{
public:
    static inline const QString kPresencePath
            = QStringLiteral("/api/v4/sync/shared-hardware/presence");
    static inline const QString kListPath = QStringLiteral("/api/v4/sync/shared-hardware/list");
    static inline const QString kJobsPath = QStringLiteral("/api/v4/sync/hardware-jobs");
    static inline const QString kClaimPath = QStringLiteral("/api/v4/sync/hardware-jobs/claim");

    SharedHardwareService(std::shared_ptr<ApiClient> api, std::shared_ptr<DeviceManager> identity);

    // PUT of the enabled devices, in list order; nothing without identity.
    QCoro::Task<> publishPresence(QList<HardwareDevice> devices);
    // The company's shared devices; empty without identity.
    QCoro::Task<QList<SharedHardwareDevice>> list();
    // Queues `bytes` for the shared printer `hardwareId` and answers the remote job's id. The key
    // goes both as the Idempotency-Key header and in the body. Without identity: StateError
    // "Ortak yazıcı için aktif oturum gerekli.".
    QCoro::Task<QString> queuePrint(QString hardwareId,
                                    QString operation,
                                    QByteArray bytes,
                                    int copies,
                                    QString idempotencyKey);

    QCoro::Task<std::optional<ClaimedHardwareJob>> claim() override;
    QCoro::Task<> markExecuting(QString jobId) override;
    QCoro::Task<> reportResult(QString jobId,
                               QString state,
                               std::optional<QString> errorCode = std::nullopt,
                               std::optional<QString> errorMessage = std::nullopt,
                               Json result = Json::object()) override;

    // One presence entry: the device's record with its secret configuration keys removed, then
    // `sharing_scope`, `language` and `capabilities`. Throws SharedHardwareFormatError for a
    // capability setting that is not a number.
    static Json presenceEntry(const HardwareDevice &device);
    // {device_activation_id?, device_id}; nullopt without a live session or a device id.
    std::optional<Json> identity() const;
    // The path of a job's sub-call. A job id that could leave its path segment ("/", "?", "#",
    // "..") is refused with ArgumentError; anything else is percent-encoded.
    static QString jobPath(const QString &jobId, const char *action);

private:
    std::shared_ptr<ApiClient> m_api;
    std::shared_ptr<DeviceManager> m_identity;
};

// Republishes this workstation's devices every minute while it runs.
class SharedHardwarePresenceRuntime
    : public std::enable_shared_from_this<SharedHardwarePresenceRuntime>
{
public:
    static constexpr int kIntervalMs = 60000;
    using Loader = std::function<QCoro::Task<QList<HardwareDevice>>()>;

    // `timers` drives the interval (the event loop's when null).
    SharedHardwarePresenceRuntime(std::shared_ptr<SharedHardwareService> service,
                                  Loader loader,
                                  int intervalMs = kIntervalMs,
                                  TimerSource *timers = nullptr);

    // Publishes now and then every interval; a second call does nothing.
    void start();
    // Publishes the devices not reached through the cloud; never fails. A call while a publish
    // of this runtime runs returns at once.
    QCoro::Task<> publishNow();
    void dispose();

    bool isRunning() const;

private:
    void scheduleNext();

    std::shared_ptr<SharedHardwareService> m_service;
    Loader m_loader;
    int m_intervalMs;
    TimerSource *m_timers;
    std::unique_ptr<TimerSource::Handle> m_timer;
    bool m_publishing = false;
};

} // namespace korvane
