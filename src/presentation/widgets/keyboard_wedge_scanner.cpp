#include "presentation/widgets/keyboard_wedge_scanner.h"

#include "platform/clock/clock.h"

#include <QEvent>
#include <QKeyEvent>
#include <QWidget>
#include <QWindow>

namespace korvane {

KeyboardWedgeScanner::KeyboardWedgeScanner(QWidget *screen,
                                           std::function<bool()> canHandle,
                                           ScanEnter scanEnter)
    : QObject(screen)
    , m_screen(screen)
    , m_canHandle(std::move(canHandle))
    , m_scanEnter(scanEnter)
{
    screen->installEventFilter(this);
    attach();
}

KeyboardWedgeScanner::~KeyboardWedgeScanner()
{
    if (m_window)
        m_window->removeEventFilter(this);
}

void KeyboardWedgeScanner::attach()
{
    QWindow *window = m_screen ? m_screen->window()->windowHandle() : nullptr;
    if (window == m_window)
        return;
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = window;
    m_buffer.clear();
    if (m_window)
        m_window->installEventFilter(this);
}

bool KeyboardWedgeScanner::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_screen) {
        if (event->type() == QEvent::Show || event->type() == QEvent::ParentChange)
            attach();
        return false;
    }
    if (watched != m_window || event->type() != QEvent::KeyPress)
        return false;
    if (!m_canHandle || !m_canHandle()) {
        m_buffer.clear();
        return false;
    }
    const auto &key = static_cast<const QKeyEvent &>(*event);
    if (m_buffer.keyPressed(key, Clock::instance().nowMs()) != BarcodeScanBuffer::Outcome::Scanned)
        return false;
    Q_EMIT scanned(m_buffer.scannedText());
    return m_scanEnter == ScanEnter::consumed;
}

} // namespace korvane
