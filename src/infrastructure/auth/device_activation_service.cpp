/*
 * Fetches an activation id for a company over HTTP and keeps it in the device settings, so the
 * request is made only when nothing is stored for that company. The callback from signInStep
 * builds a DeviceManager over the shared preferences for each run and awaits the same lookup, so a
 * failure reaches whoever awaits it.
 */
#include "infrastructure/auth/device_activation_service.h"

#include "config/device_manager.h"
#include "domain/models/auth_user.h"
#include "infrastructure/network/api_client.h"
#include "infrastructure/network/api_exception.h"
#include "platform/json/json.h"
#include "platform/prefs/preferences.h"

namespace korvane::DeviceActivationService {

QCoro::Task<QString> ensureActivation(ApiClient &api, DeviceManager &devices, QString companyId)
{
    const QString stored = devices.getDeviceActivationId();
    if (!stored.isEmpty() && devices.deviceActivationCompanyId() == companyId)
        co_return stored;
    if (!stored.isEmpty())
        devices.setDeviceActivationId(companyId, QString());
    Json body = Json::object();
    body["device_id"] = devices.getDeviceId();
    const ApiResponse answer = co_await api.post(QString::fromLatin1(kPath), body);
    const Json data = answer.json();
    QString issued;
    // The type is tested before the value is read, so a number or null under the key leaves issued
    // empty, as does a string of blanks once trimmed. Both then throw below, and nothing is
    // stored.
    if (data.is_object() && data.contains("device_activation_id")
        && data["device_activation_id"].is_string())
        issued = data["device_activation_id"].get<QString>().trimmed();
    if (issued.isEmpty())
        throw ApiException(QStringLiteral("Cihaz etkinleştirme yanıtında kimlik yok."),
                           answer.statusCode(),
                           answer.body());
    devices.setDeviceActivationId(companyId, issued);
    co_return issued;
}

std::function<QCoro::Task<void>(AuthUser)> signInStep(std::shared_ptr<ApiClient> api,
                                                      std::shared_ptr<Preferences> prefs)
{
    // The captures live in the function object, not in the coroutine frame, so that object must
    // outlive a task it started.
    return [api, prefs](AuthUser user) -> QCoro::Task<void> {
        DeviceManager devices(*prefs);
        co_await ensureActivation(*api, devices, user.companyId());
    };
}

} // namespace korvane::DeviceActivationService
