#include "presentation/widgets/keyboard_wedge_scanner.h"

#include "platform/clock/clock.h"

#include <QEvent>
#include <QKeyEvent>
#include <QWidget>
#include <QWindow>

namespace korvane {

// The one key filter of a window. A QWindow's filters run newest first and the first that
// consumes stops the others, so scanners filtering on their own would each see a scan only
// while no scanner installed after them took its Enter.
class KeyboardWedgeScanner::WindowKeys final : public QObject
{
public:
    static WindowKeys *of(QWindow *window)
    {
        auto *keys = window->findChild<WindowKeys *>(QString(), Qt::FindDirectChildrenOnly);
        if (!keys) {
            keys = new WindowKeys(window);
            window->installEventFilter(keys);
        }
        return keys;
    }

    void add(KeyboardWedgeScanner *scanner)
    {
        m_scanners.removeAll(nullptr);
        if (!m_scanners.contains(scanner))
            m_scanners.append(scanner);
    }
    void remove(KeyboardWedgeScanner *scanner) { m_scanners.removeAll(scanner); }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto &key = static_cast<const QKeyEvent &>(*event);
        bool consumed = false;
        // A copy: a scan's handler may create or delete scanners.
        const QList<QPointer<KeyboardWedgeScanner>> scanners = m_scanners;
        for (const QPointer<KeyboardWedgeScanner> &scanner : scanners) {
            if (scanner && scanner->takeKey(key))
                consumed = true;
        }
        return consumed;
    }

private:
    explicit WindowKeys(QWindow *window)
        : QObject(window)
    { }

    QList<QPointer<KeyboardWedgeScanner>> m_scanners;
};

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
        WindowKeys::of(m_window)->remove(this);
}

void KeyboardWedgeScanner::attach()
{
    QWindow *window = m_screen ? m_screen->window()->windowHandle() : nullptr;
    if (window == m_window)
        return;
    if (m_window)
        WindowKeys::of(m_window)->remove(this);
    m_window = window;
    m_buffer.clear();
    if (m_window)
        WindowKeys::of(m_window)->add(this);
}

bool KeyboardWedgeScanner::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_screen) {
        if (event->type() == QEvent::Show || event->type() == QEvent::ParentChange)
            attach();
        return false;
    }
    return false;
}

bool KeyboardWedgeScanner::takeKey(const QKeyEvent &key)
{
    if (!m_canHandle || !m_canHandle()) {
        m_buffer.clear();
        return false;
    }
    // The window system's stamp is when the key was typed; the program may handle a burst of
    // queued keys long after, and its own clock would then see gaps the scanner never made.
    // Keys made up by the program itself carry no stamp and are timed by the clock.
    const qint64 at = key.timestamp() != 0 ? qint64(key.timestamp()) : Clock::instance().nowMs();
    if (m_buffer.keyPressed(key, at) != BarcodeScanBuffer::Outcome::Scanned)
        return false;
    Q_EMIT scanned(m_buffer.scannedText());
    return m_scanEnter == ScanEnter::consumed;
}

} // namespace korvane
