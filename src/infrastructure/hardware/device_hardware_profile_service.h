#pragma once

#include "domain/hardware/hardware_device.h"

#include <QCoro/QCoroTask>

#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace korvane {

class ApiClient;
class DeviceManager;

// Keeps a copy of the workstation's device registry on the company's cloud service, so a
// reinstalled workstation gets its devices back. Secret settings never leave the workstation.
// Nothing is sent without the installation's activation id, its device id and a signed-in
// session; no call catches errors (the registry decides what a failure means).
class DeviceHardwareProfileService
    : public std::enable_shared_from_this<DeviceHardwareProfileService>
{
public:
    DeviceHardwareProfileService(std::shared_ptr<ApiClient> api,
                                 std::shared_ptr<DeviceManager> identity);

    static inline const QString kBackupPath
            = QStringLiteral("/api/v4/sync/device-hardware-profile");
    static inline const QString kRestorePath
            = QStringLiteral("/api/v4/sync/device-hardware-profile/restore");

    // PUT of the devices in list order, as safe records. Parameters by value: the call outlives
    // the caller's frame.
    QCoro::Task<> backup(QList<HardwareDevice> devices);
    // The stored devices; an empty list without identity or when the answer holds no list.
    // Items that are not objects are skipped; an object that does not read fails the call.
    QCoro::Task<QList<HardwareDevice>> restore();

    // The device's JSON with the configuration's secret top-level keys removed (compared without
    // case): password, secret, apikey, api_key, pin, token.
    static Json safeJson(const HardwareDevice &device);

private:
    // {device_activation_id, device_id}; nullopt when either is empty or nobody is signed in.
    std::optional<Json> identity() const;

    std::shared_ptr<ApiClient> m_api;
    std::shared_ptr<DeviceManager> m_identity;
};

} // namespace korvane
