#pragma once

#include "domain/services/i_scanner_service.h"

#include <QList>
#include <QObject>
#include <QPointer>

namespace korvane {

// The one scanner service of the application. It captures no keys itself: the window's
// keyboard-wedge capture adds each complete code.
class UnifiedScannerService final
    : public QObject
    , public IScannerService
{
    Q_OBJECT
public:
    explicit UnifiedScannerService(QObject *parent = nullptr);

    ScannerMode mode() const override { return m_mode; }
    bool isInitialized() const override { return m_initialized; }
    QCoro::Task<ScannerMode> initialize() override;
    void listen(QObject *context, std::function<void(const ScanEvent &)> listener) override;
    void addScan(ScanEvent event) override;

private:
    struct Listener
    {
        QPointer<QObject> context;
        std::function<void(const ScanEvent &)> callback;
    };

    ScannerMode m_mode = ScannerMode::none;
    bool m_initialized = false;
    QList<Listener> m_listeners;
};

} // namespace korvane
