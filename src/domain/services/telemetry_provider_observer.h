#pragma once

#include "platform/container/provider_observer.h"

#include <QString>

#include <exception>

namespace korvane {

class TelemetryService;

// Watches the application container and logs every provider that fails (a factory, listener or
// dispose callback that threw) and every provider whose value turns into a new error state.
class TelemetryProviderObserver : public ProviderObserver
{
public:
    static inline const QString kFailedPrefix = QStringLiteral("provider_failed:");
    static inline const QString kErrorStatePrefix = QStringLiteral("provider_error_state:");

    explicit TelemetryProviderObserver(TelemetryService &telemetry);

    void updated(const QString &provider,
                 const ProviderValue &previous,
                 const ProviderValue &next) override;
    void failed(const QString &provider, const std::exception_ptr &error) override;

private:
    TelemetryService &m_telemetry;
};

} // namespace korvane
