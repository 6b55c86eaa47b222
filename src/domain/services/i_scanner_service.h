#pragma once

#include <QCoro/QCoroTask>

#include <QDateTime>
#include <QObject>
#include <QString>

#include <functional>

namespace korvane {

enum class ScannerMode { none, usbKeyboard };

// One scanned barcode.
struct ScanEvent
{
    QString code;
    QDateTime scannedAt;
};

// The application's barcode scanner: its mode and a stream of scans that every listener sees.
// Scans are delivered on the event loop after the call that added them returns, so a listener
// that subscribes later misses earlier scans.
class IScannerService
{
public:
    virtual ~IScannerService() = default;

    virtual ScannerMode mode() const = 0;
    virtual bool isInitialized() const = 0;
    // The first call turns the service to usbKeyboard; later calls only answer the mode.
    virtual QCoro::Task<ScannerMode> initialize() = 0;

    // Calls `listener` for every later scan while `context` lives.
    virtual void listen(QObject *context, std::function<void(const ScanEvent &)> listener) = 0;
    // Hands a complete code to every listener.
    virtual void addScan(ScanEvent event) = 0;
};

} // namespace korvane
