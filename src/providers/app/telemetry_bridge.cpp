#include "providers/app/telemetry_bridge.h"

#include "infrastructure/cloud/telemetry_upload_service.h"

namespace korvane {
namespace {

// The bridge whose sink is installed; an older one going must not remove a newer one's sink.
TelemetryBridge *s_installed = nullptr;

} // namespace

TelemetryBridge::TelemetryBridge(std::shared_ptr<TelemetryUploadService> uploads)
    : m_uploads(std::move(uploads))
{
    TelemetryUploadService::installWarningSink(m_uploads);
    s_installed = this;
    m_timer.setInterval(kUploadIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &TelemetryBridge::upload);
    m_timer.start();
    upload();
}

TelemetryBridge::~TelemetryBridge()
{
    m_timer.stop();
    if (s_installed != this)
        return;
    s_installed = nullptr;
    TelemetryUploadService::removeWarningSink();
}

void TelemetryBridge::upload()
{
    // Started, not awaited: the upload holds its own references and never fails.
    m_uploads->uploadMetricsBatch();
}

} // namespace korvane
