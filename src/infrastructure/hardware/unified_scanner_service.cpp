#include "infrastructure/hardware/unified_scanner_service.h"

#include <QTimer>

namespace korvane {

UnifiedScannerService::UnifiedScannerService(QObject *parent)
    : QObject(parent)
{ }

QCoro::Task<ScannerMode> UnifiedScannerService::initialize()
{
    if (!m_initialized) {
        m_initialized = true;
        m_mode = ScannerMode::usbKeyboard;
    }
    co_return m_mode;
}

void UnifiedScannerService::listen(QObject *context,
                                   std::function<void(const ScanEvent &)> listener)
{
    m_listeners.append({ context, std::move(listener) });
}

void UnifiedScannerService::addScan(ScanEvent event)
{
    m_listeners.removeIf([](const Listener &listener) { return !listener.context; });
    // The listeners of this moment hear the scan on the next turn of the event loop; one that
    // subscribes in between does not.
    QTimer::singleShot(0, this, [listeners = m_listeners, event = std::move(event)] {
        for (const Listener &listener : listeners) {
            if (listener.context)
                listener.callback(event);
        }
    });
}

} // namespace korvane
