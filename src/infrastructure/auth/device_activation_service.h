#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <memory>

namespace korvane {

class ApiClient;
class AuthUser;
class DeviceManager;
class Preferences;

// The installation's activation with the cloud, asked for after an online sign-in. An activation
// belongs to one company: signing in to another forgets the stored one and asks again, so a
// failed request leaves none (and no cycle runs) rather than another company's.
namespace DeviceActivationService {

inline constexpr const char *kPath = "/api/v4/sync/device-activation";

// The stored activation id for `companyId`, asked for and stored when there is none for it.
// Throws the request's failure, or ApiException for an answer without an id.
QCoro::Task<QString> ensureActivation(ApiClient &api, DeviceManager &devices, QString companyId);

// What the sign-in runs after an online sign-in: the activation for the signed-in company.
std::function<QCoro::Task<void>(AuthUser)> signInStep(std::shared_ptr<ApiClient> api,
                                                      std::shared_ptr<Preferences> prefs);

} // namespace DeviceActivationService

} // namespace korvane
