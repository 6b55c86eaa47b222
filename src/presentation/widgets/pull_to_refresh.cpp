/*
 * Watches a scroll view's viewport and emits pulled() for an upward wheel turn or a downward drag
 * at the top. Only the wheel event that pulls is swallowed; mouse events travel on, so clicks keep
 * working.
 */
#include "presentation/widgets/pull_to_refresh.h"

#include <QAbstractScrollArea>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>

namespace korvane {

PullToRefresh::PullToRefresh(QAbstractScrollArea *view)
    : QObject(view)
    , m_view(view)
{
    view->viewport()->installEventFilter(this);
}

bool PullToRefresh::atTop() const
{
    const QScrollBar *bar = m_view->verticalScrollBar();
    // Content that fits the view has an empty scroll range and so counts as being at the top.
    return bar->value() == bar->minimum();
}

bool PullToRefresh::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Wheel:
        if (static_cast<QWheelEvent *>(event)->angleDelta().y() > 0 && atTop()) {
            Q_EMIT pulled();
            // Swallowed: at the top there is nothing to scroll, and the content must not see it.
            return true;
        }
        break;
    case QEvent::MouseButtonPress: {
        const auto *press = static_cast<QMouseEvent *>(event);
        if (press->button() == Qt::LeftButton && atTop())
            m_pullFrom = press->scenePosition().y();
        break;
    }
    case QEvent::MouseMove: {
        const auto *move = static_cast<QMouseEvent *>(event);
        if (m_pullFrom && (move->buttons() & Qt::LeftButton)
            && move->scenePosition().y() - *m_pullFrom >= kPullDistance) {
            // Cleared before the signal so that one drag pulls once: pressed at y = 100, it fires
            // at 164 and then needs a new press.
            m_pullFrom.reset();
            Q_EMIT pulled();
        }
        break;
    }
    case QEvent::MouseButtonRelease:
        m_pullFrom.reset();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace korvane
