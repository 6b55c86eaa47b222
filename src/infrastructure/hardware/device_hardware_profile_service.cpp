/*
 * Sends the workstation's device list to the cloud service and reads it back. Both calls first ask
 * identity() for the request body and send nothing when there is none; backup() then adds the
 * devices, each passed through safeJson(), while restore() turns the answer's records back into
 * devices.
 */
#include "infrastructure/hardware/device_hardware_profile_service.h"

#include "config/device_manager.h"
#include "infrastructure/network/api_client.h"

#include <array>

namespace korvane {

namespace {

bool isSecretConfigurationKey(const std::string &key)
{
    static const std::array<QString, 6> secretKeys {
        QStringLiteral("password"), QStringLiteral("secret"), QStringLiteral("apikey"),
        QStringLiteral("api_key"),  QStringLiteral("pin"),    QStringLiteral("token"),
    };
    // The whole name must match after lowering: "ApiKey" is secret, "apiKeyHint" is not.
    const QString lowered = QString::fromStdString(key).toLower();
    return std::find(secretKeys.begin(), secretKeys.end(), lowered) != secretKeys.end();
}

} // namespace

DeviceHardwareProfileService::DeviceHardwareProfileService(std::shared_ptr<ApiClient> api,
                                                           std::shared_ptr<DeviceManager> identity)
    : m_api(std::move(api))
    , m_identity(std::move(identity))
{ }

Json DeviceHardwareProfileService::safeJson(const HardwareDevice &device)
{
    Json json = device.toJson();
    // The kept entries go into a fresh object, because erasing keys from the old one would disturb
    // the loop running over it.
    Json safe = Json::object();
    for (const auto &[key, value] : json["configuration"].items()) {
        if (!isSecretConfigurationKey(key))
            safe[key] = value;
    }
    json["configuration"] = std::move(safe);
    return json;
}

std::optional<Json> DeviceHardwareProfileService::identity() const
{
    const QString activationId = m_identity->getDeviceActivationId();
    const QString deviceId = m_identity->getDeviceId();
    const auto token = m_api->jwtToken();
    // An empty activation id also stops the call here, whereas the shared-hardware requests go out
    // without one.
    if (activationId.isEmpty() || deviceId.isEmpty() || !token || token->isEmpty())
        return std::nullopt;
    Json body = Json::object();
    body["device_activation_id"] = activationId;
    body["device_id"] = deviceId;
    return body;
}

QCoro::Task<> DeviceHardwareProfileService::backup(QList<HardwareDevice> devices)
{
    // Holds the service until the request ends, even if the caller drops its last reference
    // meanwhile; the service must therefore be owned by a shared_ptr.
    const auto keepAlive = shared_from_this();
    std::optional<Json> body = identity();
    if (!body)
        co_return;
    Json profile = Json::array();
    for (const HardwareDevice &device : devices)
        profile.push_back(safeJson(device));
    (*body)["profile"] = std::move(profile);
    auto sending = m_api->put(kBackupPath, std::move(*body));
    co_await sending;
}

QCoro::Task<QList<HardwareDevice>> DeviceHardwareProfileService::restore()
{
    const auto keepAlive = shared_from_this();
    std::optional<Json> body = identity();
    if (!body)
        co_return QList<HardwareDevice> {};
    auto sending = m_api->post(kRestorePath, std::move(*body));
    const ApiResponse response = co_await sending;
    const Json answer = response.json();
    QList<HardwareDevice> devices;
    // The order matters: the key may be read only once it is known to exist.
    if (!answer.is_object() || !answer.contains("profile") || !answer["profile"].is_array())
        co_return devices;
    for (const Json &item : answer["profile"]) {
        if (item.is_object())
            devices.append(HardwareDevice::fromJson(item));
    }
    co_return devices;
}

} // namespace korvane
