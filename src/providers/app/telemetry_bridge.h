#pragma once

#include <QObject>
#include <QTimer>

#include <memory>

namespace korvane {

class TelemetryUploadService;

// Carries the telemetry log to the cloud while it lives: every entry from warning up becomes a
// metric in the local table, and a batch of them is uploaded at once and then every minute. One
// bridge at a time: the sink of the last one built is in force, and a bridge that goes takes
// its sink along.
class TelemetryBridge : public QObject
{
    Q_OBJECT
public:
    static constexpr int kUploadIntervalMs = 60 * 1000;

    explicit TelemetryBridge(std::shared_ptr<TelemetryUploadService> uploads);
    ~TelemetryBridge() override;

    bool isUploading() const { return m_timer.isActive(); }
    int uploadIntervalMs() const { return m_timer.interval(); }

private:
    void upload();

    std::shared_ptr<TelemetryUploadService> m_uploads;
    QTimer m_timer;
};

} // namespace korvane
