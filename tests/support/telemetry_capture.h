#pragma once

#include "domain/services/telemetry_service.h"

#include <QObject>

#include <vector>

namespace korvane::test {

// Records what a telemetry service logs and what it hands to the crash reporter, for the life of
// the object.
class TelemetryCapture
{
public:
    explicit TelemetryCapture(TelemetryService &service)
        : m_service(service)
    {
        QObject::connect(&service,
                         &TelemetryService::logged,
                         &m_context,
                         [this](const TelemetryEvent &e) { entries.push_back(e); });
        service.setCrashForwarder([this](const CrashReport &report) { crashes.push_back(report); });
    }
    ~TelemetryCapture() { m_service.setCrashForwarder({}); }
    TelemetryCapture(const TelemetryCapture &) = delete;
    TelemetryCapture &operator=(const TelemetryCapture &) = delete;

    // The entries whose event name starts with `prefix`.
    std::vector<TelemetryEvent> named(const QString &prefix) const
    {
        std::vector<TelemetryEvent> found;
        for (const TelemetryEvent &entry : entries) {
            if (entry.event().startsWith(prefix))
                found.push_back(entry);
        }
        return found;
    }

    std::vector<TelemetryEvent> entries;
    std::vector<CrashReport> crashes;

private:
    TelemetryService &m_service;
    QObject m_context;
};

} // namespace korvane::test
