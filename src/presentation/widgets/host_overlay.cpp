#include "presentation/widgets/host_overlay.h"

#include "presentation/widgets/app_notification_host.h"

#include "platform/async/completer.h"
#include "presentation/widgets/kit_motion.h"

#include <QApplication>
#include <QChildEvent>
#include <QCoreApplication>
#include <QHideEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QShowEvent>
#include <QVariantAnimation>

namespace korvane {

HostOverlay::HostOverlay(QWidget *host, int openMs, int closeMs)
    : QWidget(host)
    , m_animation(new QVariantAnimation(this))
    , m_openMs(openMs)
    , m_closeMs(closeMs)
{
    Q_ASSERT(host);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::StrongFocus);
    host->installEventFilter(this);
    hide();
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_progress = v.toDouble();
        layoutContent();
        update();
    });
    connect(m_animation, &QVariantAnimation::finished, this, [this] {
        if (m_finishing)
            emitFinished(m_result);
    });
}

namespace {

// Every overlay that may be shown: the counter asks on each key a scanner types whether one
// covers its window, which would otherwise search all of the window's children. A spontaneous
// hide (the window minimised) leaves the overlay visible, so only a real one takes it out.
QList<const HostOverlay *> &shownOverlays()
{
    static QList<const HostOverlay *> shown;
    return shown;
}

} // namespace

HostOverlay::~HostOverlay()
{
    shownOverlays().removeOne(this);
    if (!m_finished) {
        m_finished = true;
        Q_EMIT finished(Rejected);
    }
}

void HostOverlay::open()
{
    QWidget *host = parentWidget();
    setGeometry(host->rect());
    // Placed before it shows, the content is laid out once at its own size, not first at
    // whatever size its widgets had while hidden.
    layoutContent();
    raise();
    show();
    AppNotificationHost::raiseAboveDialogs();
    setFocus(Qt::PopupFocusReason);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    m_animation->setDuration(KitMotion::duration(m_openMs));
    m_animation->setEasingCurve(QEasingCurve::OutCubic);
    m_animation->start();
    layoutContent();
}

void HostOverlay::done(int result)
{
    if (m_finishing)
        return;
    m_finishing = true;
    m_result = result;
    m_animation->stop();
    m_animation->setStartValue(m_progress);
    m_animation->setEndValue(0.0);
    m_animation->setDuration(int(KitMotion::duration(m_closeMs) * m_progress));
    m_animation->setEasingCurve(QEasingCurve::InCubic);
    if (!isVisible() || m_animation->duration() == 0) {
        emitFinished(result);
        return;
    }
    m_animation->start();
}

void HostOverlay::setScrimOpacity(qreal opacity)
{
    m_scrimOpacity = opacity;
    update();
}

void HostOverlay::emitFinished(int result)
{
    if (m_finished)
        return;
    m_finished = true;
    m_finishing = true;
    hide();
    Q_EMIT finished(result);
    deleteLater();
}

void HostOverlay::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, int(255 * m_scrimOpacity * m_progress)));
}

void HostOverlay::mousePressEvent(QMouseEvent *event)
{
    // Taps on the content never reach here; the scrim swallows every other press so the screen
    // below stays untouched.
    m_pressOnScrim = isOnScrim(event->position().toPoint());
    event->accept();
}

void HostOverlay::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    if (m_pressOnScrim && m_dismissible && isOnScrim(event->position().toPoint()))
        reject();
    m_pressOnScrim = false;
}

void HostOverlay::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        if (m_dismissible)
            reject();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool HostOverlay::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        layoutContent();
    }
    // A screen that rebuilds its parts while the overlay is open would stack them above it: they
    // go below it once built (an overlay opened over this one stays on top).
    if (watched == parentWidget() && event->type() == QEvent::ChildAdded && isVisible()
        && static_cast<QChildEvent *>(event)->child()->isWidgetType()) {
        QPointer<QWidget> added = static_cast<QWidget *>(static_cast<QChildEvent *>(event)->child());
        QMetaObject::invokeMethod(
                this,
                [this, added] {
                    if (!added || qobject_cast<HostOverlay *>(added)
                        || added->parentWidget() != parentWidget())
                        return;
                    const QObjectList &siblings = parentWidget()->children();
                    if (siblings.indexOf(added) > siblings.indexOf(this))
                        added->stackUnder(this);
                },
                Qt::QueuedConnection);
    }
    return QWidget::eventFilter(watched, event);
}

HostOverlay *HostOverlay::containing(QWidget *widget)
{
    for (QWidget *w = widget; w; w = w->parentWidget()) {
        if (auto *overlay = qobject_cast<HostOverlay *>(w))
            return overlay;
    }
    return nullptr;
}

bool HostOverlay::coversWindowOf(const QWidget *widget)
{
    if (QApplication::activeModalWidget())
        return true;
    const QWidget *window = widget ? widget->window() : nullptr;
    if (!window)
        return false;
    for (const HostOverlay *overlay : std::as_const(shownOverlays())) {
        if (!overlay->isVisible())
            continue;
        // Any descendant of the window's object tree, as a search of its children finds it.
        for (const QObject *above = overlay->parent(); above; above = above->parent()) {
            if (above == window)
                return true;
        }
    }
    return false;
}

void HostOverlay::showEvent(QShowEvent *event)
{
    if (!shownOverlays().contains(this))
        shownOverlays().append(this);
    QWidget::showEvent(event);
}

void HostOverlay::hideEvent(QHideEvent *event)
{
    if (!event->spontaneous())
        shownOverlays().removeOne(this);
    QWidget::hideEvent(event);
}

QCoro::Task<int> openOverlay(HostOverlay *overlay)
{
    Completer<int> done;
    // Queued, so the awaiting code resumes after the overlay's own code has returned; the
    // application is the context because the overlay may be finishing in its destructor.
    QObject::connect(
            overlay,
            &HostOverlay::finished,
            QCoreApplication::instance(),
            [done](int result) mutable { done.complete(result); },
            Qt::QueuedConnection);
    overlay->open();
    co_return co_await done.future();
}

} // namespace korvane
