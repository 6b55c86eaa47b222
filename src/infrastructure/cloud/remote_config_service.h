#pragma once

#include "platform/json/json.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <memory>

namespace korvane {

class ApiClient;
class Preferences;

// The small configuration document the cloud service hands out, kept as the last good copy in
// the preference store so every question is answered at once and offline. Nothing is held in
// memory: each question reads the stored copy again, so a fetch counts from the next question.
class RemoteConfigService
{
public:
    static inline const QString kCachedRemoteConfigKey = QStringLiteral("cached_remote_config");

    RemoteConfigService(std::shared_ptr<Preferences> preferences, std::shared_ptr<ApiClient> api);

    // Fetches the document and, when it is a usable one, stores it. Never fails: a failed
    // fetch is logged and the stored copy (or the built-in defaults) stays in force.
    QCoro::Task<void> fetchAndActivate();

    // Whether printers may be shared with the company's other workstations; true unless the
    // document says false.
    bool isSharedHardwareEnabled() const;

    // The built-in document used before anything has been fetched.
    static Json defaultConfig();

private:
    Json configMap() const;

    std::shared_ptr<Preferences> m_preferences;
    std::shared_ptr<ApiClient> m_api;
};

} // namespace korvane
