#pragma once

#include "presentation/widgets/barcode_scan_buffer.h"

#include <QObject>
#include <QPointer>
#include <QWindow>

#include <functional>

class QKeyEvent;
class QWidget;

namespace korvane {

// Listens for keyboard-wedge scans while `screen` is on display. The keys are taken on the
// screen's QWindow, which sees every key once before it reaches the focused widget (an
// application-wide filter would see it once per parent), through one filter per window that
// hands every key to every scanner of that window: a capture that consumes a scan's Enter must
// not hide the scan from another one (the scanner stream's observer, a page built earlier).
// It moves with the screen when the screen is shown in another window. Characters always pass
// on; only the Enter that ends a scan is consumed. Keys are timed by the moment the window
// system stamped them, so a scan typed while the program was busy is still one burst.
// `canHandle` decides whether a scan is taken now (for example: the screen's tab is the one
// shown and no dialog is on top); while it answers false every key passes untouched. An observer
// (`ScanEnter::passes`) only reports scans and lets their Enter pass on too.
class KeyboardWedgeScanner : public QObject
{
    Q_OBJECT
public:
    enum class ScanEnter { consumed, passes };

    KeyboardWedgeScanner(QWidget *screen,
                         std::function<bool()> canHandle,
                         ScanEnter scanEnter = ScanEnter::consumed);
    ~KeyboardWedgeScanner() override;

    QWindow *window() const { return m_window; }

Q_SIGNALS:
    void scanned(const QString &code);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    class WindowKeys;

    void attach();
    // One key press of the window; true when it is the Enter of a scan this scanner consumes.
    bool takeKey(const QKeyEvent &key);

    QPointer<QWidget> m_screen;
    QPointer<QWindow> m_window;
    std::function<bool()> m_canHandle;
    ScanEnter m_scanEnter;
    BarcodeScanBuffer m_buffer;
};

} // namespace korvane
