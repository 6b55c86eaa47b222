#pragma once

#include <QObject>

#include <memory>

class QWidget;

namespace korvane {

class IScannerService;
class KeyboardWedgeScanner;

// Hands every complete keyboard-wedge scan that reaches the window of `screen` to the scanner
// service, by the same timing rule the pages use, so the service's listeners (the scanner check
// of the device screens) hear real scans. It only observes: every key, the scan's Enter included,
// goes on to the focused widget and to the page's own capture.
class ScannerStreamPublisher : public QObject
{
    Q_OBJECT
public:
    ScannerStreamPublisher(QWidget *screen, std::shared_ptr<IScannerService> service);

    KeyboardWedgeScanner *capture() const { return m_capture; }

private:
    std::shared_ptr<IScannerService> m_service;
    KeyboardWedgeScanner *m_capture = nullptr;
};

} // namespace korvane
