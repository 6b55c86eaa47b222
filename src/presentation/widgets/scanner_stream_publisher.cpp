/*
 * Captures keyboard scans on a screen and passes each code, stamped with the clock's current time,
 * to the shared scanner service. The screen is the publisher's QObject parent, so the publisher is
 * destroyed with it.
 */
#include "presentation/widgets/scanner_stream_publisher.h"

#include "domain/services/i_scanner_service.h"
#include "platform/clock/clock.h"
#include "presentation/widgets/keyboard_wedge_scanner.h"

#include <QWidget>

namespace korvane {

ScannerStreamPublisher::ScannerStreamPublisher(QWidget *screen,
                                               std::shared_ptr<IScannerService> service)
    : QObject(screen)
    , m_service(std::move(service))
    , m_capture(new KeyboardWedgeScanner(
              screen, [] { return true; }, KeyboardWedgeScanner::ScanEnter::passes))
{
    connect(m_capture, &KeyboardWedgeScanner::scanned, this, [this](const QString &code) {
        m_service->addScan({ code, Clock::instance().now() });
    });
}

} // namespace korvane
