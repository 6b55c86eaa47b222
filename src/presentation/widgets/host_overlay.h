#pragma once

#include <QCoro/QCoroTask>
#include <QWidget>

class QVariantAnimation;

namespace korvane {

// What modal bottom sheets and overlay dialogs share: a layer that covers its host (normally the
// window's central widget) and follows its size, dims it with a scrim, takes the keyboard focus,
// closes on Escape and deletes itself after it finished. Closing runs the closing animation and
// then emits finished(result) once; an overlay destroyed with its host finishes as rejected, so
// nobody awaits it for ever.
class HostOverlay : public QWidget
{
    Q_OBJECT
public:
    enum Result { Rejected = 0, Accepted = 1 };

    ~HostOverlay() override;

    // Shows the overlay over its host with the opening animation.
    void open();
    // Closes with `result`; later calls change nothing.
    void done(int result);
    void accept() { done(Accepted); }
    void reject() { done(Rejected); }
    bool isFinishing() const { return m_finishing; }

    // Whether Escape and a tap on the scrim close the overlay (as rejected).
    void setDismissible(bool dismissible) { m_dismissible = dismissible; }
    bool isDismissible() const { return m_dismissible; }

    // The scrim's black at full opening.
    void setScrimOpacity(qreal opacity);
    qreal scrimOpacity() const { return m_scrimOpacity; }

    // The overlay `widget` is shown in (the widget itself or a parent), or none; content widgets
    // use it to close the overlay they sit in.
    static HostOverlay *containing(QWidget *widget);
    // Whether a modal window or an overlay shown in `widget`'s window has the user's attention,
    // so a screen under it must not take input such as scans.
    static bool coversWindowOf(const QWidget *widget);

    // 0 closed … 1 open, as the animation runs.
    qreal progress() const { return m_progress; }

Q_SIGNALS:
    void finished(int result);

protected:
    HostOverlay(QWidget *host, int openMs, int closeMs);

    // Places the content for the host's current size and the animation's progress.
    virtual void layoutContent() = 0;
    // True when a press at `pos` (overlay coordinates) lies on the scrim, outside the content.
    virtual bool isOnScrim(const QPoint &pos) const = 0;

    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void emitFinished(int result);

    QVariantAnimation *m_animation = nullptr;
    int m_openMs;
    int m_closeMs;
    qreal m_progress = 0.0;
    qreal m_scrimOpacity = 0.54;
    bool m_dismissible = true;
    bool m_finishing = false;
    bool m_finished = false;
    bool m_pressOnScrim = false;
    int m_result = Rejected;
};

// Opens `overlay` and finishes with its result once it has closed.
QCoro::Task<int> openOverlay(HostOverlay *overlay);

} // namespace korvane
