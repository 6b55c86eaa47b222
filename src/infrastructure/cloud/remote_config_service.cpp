#include "infrastructure/cloud/remote_config_service.h"

#include "domain/services/telemetry_service.h"
#include "infrastructure/network/api_client.h"
#include "platform/prefs/preferences.h"

namespace korvane {
namespace {

// A document is stored only when it would be read back as meant: a JSON object whose known
// settings have their types. A proxy's error page or a mistyped switch would otherwise replace
// the last good copy.
std::optional<QString> unusableReason(const QString &body)
{
    const std::optional<Json> document = korvane::json::parse(body.toUtf8());
    if (!document || !document->is_object())
        return QStringLiteral("remote config is not a JSON object");
    const auto flag = document->find("shared_hardware_enabled");
    if (flag != document->end() && !flag->is_null() && !flag->is_boolean())
        return QStringLiteral("shared_hardware_enabled is not a boolean");
    return std::nullopt;
}

QCoro::Task<void> fetchInto(std::shared_ptr<Preferences> preferences,
                            std::shared_ptr<ApiClient> api)
{
    TelemetryService &log = TelemetryService::instance();
    QString failure;
    try {
        QCoro::Task<ApiResponse> fetching = api->get(QStringLiteral("/api/v1/remote-config"));
        const ApiResponse response = co_await fetching;
        if (response.statusCode() != 200)
            co_return;
        if (const std::optional<QString> reason = unusableReason(response.body())) {
            failure = *reason;
        } else {
            preferences->setString(RemoteConfigService::kCachedRemoteConfigKey, response.body());
            log.logEvent(QStringLiteral(
                    "[RemoteConfig] Successfully synced configurations from server."));
            co_return;
        }
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    }
    log.logStructured(QStringLiteral("[RemoteConfig] Sync failed, using cached config. Error: ")
                              + failure,
                      LogLevel::warning);
}

} // namespace

RemoteConfigService::RemoteConfigService(std::shared_ptr<Preferences> preferences,
                                         std::shared_ptr<ApiClient> api)
    : m_preferences(std::move(preferences))
    , m_api(std::move(api))
{ }

QCoro::Task<void> RemoteConfigService::fetchAndActivate()
{
    // The fetch holds its own references, so a discarded one may outlive this service.
    return fetchInto(m_preferences, m_api);
}

bool RemoteConfigService::isSharedHardwareEnabled() const
{
    const Json config = configMap();
    const auto flag = config.find("shared_hardware_enabled");
    // A copy stored by an older version may hold any type there; only an explicit false
    // switches sharing off.
    if (flag == config.end() || !flag->is_boolean())
        return true;
    return flag->get<bool>();
}

Json RemoteConfigService::defaultConfig()
{
    Json config = Json::object();
    config["kill_switch"] = false;
    config["sync_interval_seconds"] = 300;
    config["log_level"] = "info";
    config["telemetry_interval_seconds"] = 600;
    config["enable_payment_retry"] = true;
    config["shared_hardware_enabled"] = true;
    return config;
}

Json RemoteConfigService::configMap() const
{
    const std::optional<QString> cached = m_preferences->getString(kCachedRemoteConfigKey);
    if (!cached || cached->isEmpty())
        return defaultConfig();
    std::optional<Json> document = korvane::json::parse(cached->toUtf8());
    if (!document || !document->is_object())
        return Json::object();
    return std::move(*document);
}

} // namespace korvane
