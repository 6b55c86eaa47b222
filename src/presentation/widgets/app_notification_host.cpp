#include "presentation/widgets/app_notification_host.h"

#include "domain/services/error_boundary.h"
#include "presentation/widgets/kit_motion.h"
#include "presentation/widgets/notification_banner.h"

#include <QEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace korvane {

namespace {

constexpr int kStripMs = 180;
// Held to the middle of the top edge: the screens keep their back arrow and header buttons in
// the corners, and a dialog its close button, all of which stay to be seen and pressed.
constexpr int kStripMaxWidth = 640;

int stripWidth(int hostWidth)
{
    return qMin(hostWidth, kStripMaxWidth);
}

QPointer<AppNotificationHost> &mountedHost()
{
    static QPointer<AppNotificationHost> host;
    return host;
}

// Handed over while no host is mounted, oldest first.
QList<AppNotification> &pending()
{
    static QList<AppNotification> list;
    return list;
}

// Keeps the banner at the strip's top edge and full width while the strip's height animates.
class Strip : public QWidget
{
public:
    explicit Strip(QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("notificationStrip"));
        resize(0, 0);
    }
    QWidget *banner = nullptr;

protected:
    void resizeEvent(QResizeEvent *) override
    {
        if (banner)
            banner->setGeometry(0, 0, width(), bannerHeight(width()));
    }

public:
    int bannerHeight(int width) const
    {
        const int wanted = width > 0 && banner->hasHeightForWidth() ? banner->heightForWidth(width)
                                                                    : banner->sizeHint().height();
        return qMax(banner->minimumHeight(), wanted);
    }
};

} // namespace

AppNotificationHost::AppNotificationHost(QWidget *child, QWidget *parent)
    : QWidget(parent)
    , m_layout(new QVBoxLayout(this))
    , m_strip(new Strip(this))
    , m_banner(new detail::NotificationBanner(m_strip))
    , m_stripAnimation(new QVariantAnimation(this))
    , m_dismissTimer(new QTimer(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    // The strip is no part of the layout: it lies over the screen instead of pushing it down.
    static_cast<Strip *>(m_strip.data())->banner = m_banner;
    setChild(child);

    m_stripAnimation->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_stripAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        placeStrip(v.toInt());
    });
    m_dismissTimer->setSingleShot(true);
    connect(m_dismissTimer, &QTimer::timeout, this, &AppNotificationHost::showNext);
    connect(m_banner,
            &detail::NotificationBanner::closeClicked,
            this,
            &AppNotificationHost::showNext);
    connect(m_banner, &detail::NotificationBanner::actionClicked, this, [this] {
        ErrorBoundary::guard(QStringLiteral("AppNotificationHost.action"),
                             [this] { triggerAction(); });
    });

    if (mountedHost())
        return;
    mountedHost() = this;
    // The pending notifications are taken over as they are, without the duplicate test.
    QList<AppNotification> taken = std::exchange(pending(), {});
    if (taken.isEmpty())
        return;
    m_shown = taken.takeFirst();
    m_waiting = std::move(taken);
    startDismissTimer(*m_shown);
    refresh();
}

AppNotificationHost::~AppNotificationHost()
{
    m_dismissTimer->stop();
    if (mountedHost() == this)
        mountedHost() = nullptr;
    // On the window, the strip is no child of ours.
    if (m_strip && m_strip->parentWidget() != this)
        delete m_strip.data();
}

void AppNotificationHost::show(AppNotification notification)
{
    if (AppNotificationHost *host = mountedHost()) {
        host->accept(std::move(notification));
        return;
    }
    if (pending().size() < kMaxPending)
        pending().append(std::move(notification));
}

AppNotificationHost *AppNotificationHost::mounted()
{
    return mountedHost();
}

int AppNotificationHost::pendingCount()
{
    return int(pending().size());
}

void AppNotificationHost::setChild(QWidget *child)
{
    if (m_child == child)
        return;
    delete m_child;
    m_child = child ? child : new QWidget(this);
    m_layout->addWidget(m_child, 1);
    m_strip->raise();
}

void AppNotificationHost::accept(AppNotification notification)
{
    const QString &text = notification.text;
    if (m_shown && m_shown->text == text)
        return;
    for (const AppNotification &waiting : std::as_const(m_waiting)) {
        if (waiting.text == text)
            return;
    }
    if (!m_shown) {
        m_shown = std::move(notification);
        startDismissTimer(*m_shown);
    } else {
        if (m_waiting.size() >= kMaxWaiting)
            m_waiting.removeFirst();
        m_waiting.append(std::move(notification));
    }
    refresh();
}

void AppNotificationHost::startDismissTimer(const AppNotification &notification)
{
    m_dismissTimer->stop();
    if (notification.duration.count() > 0)
        m_dismissTimer->start(notification.duration);
}

void AppNotificationHost::showNext()
{
    m_dismissTimer->stop();
    if (m_waiting.isEmpty()) {
        m_shown.reset();
    } else {
        m_shown = m_waiting.takeFirst();
        startDismissTimer(*m_shown);
    }
    refresh();
}

void AppNotificationHost::triggerAction()
{
    std::function<void()> handler;
    if (m_shown && m_shown->action)
        handler = m_shown->action->handler;
    try {
        if (handler)
            handler();
    } catch (...) {
        showNext();
        throw;
    }
    showNext();
}

void AppNotificationHost::raiseAboveDialogs()
{
    if (AppNotificationHost *host = mountedHost(); host && host->m_strip)
        host->m_strip->raise();
}

void AppNotificationHost::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Dialogs open over the whole window, above this host: the strip goes on the window itself,
    // so a notice given while one is open is seen above it.
    if (window() != this && m_strip->parentWidget() != window()) {
        m_strip->setParent(window());
        m_strip->show();
        placeStrip(m_strip->height());
    }
}

void AppNotificationHost::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    placeStrip(m_strip->height());
}

void AppNotificationHost::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A wrapped text may need another height at the new width.
    if (m_shown && m_stripAnimation->state() != QAbstractAnimation::Running)
        placeStrip(static_cast<Strip *>(m_strip.data())->bannerHeight(stripWidth(width())));
    else
        placeStrip(m_strip->height());
}

void AppNotificationHost::placeStrip(int height)
{
    const int wide = stripWidth(width());
    const QPoint origin
            = m_strip->parentWidget() == this ? QPoint() : mapTo(m_strip->parentWidget(), QPoint());
    m_strip->setGeometry(origin.x() + (width() - wide) / 2, origin.y(), wide, height);
    m_strip->raise();
}

int AppNotificationHost::stripHeight() const
{
    return m_strip->height();
}

void AppNotificationHost::refresh()
{
    auto *strip = static_cast<Strip *>(m_strip.data());
    int target = 0;
    if (m_shown) {
        m_banner->present(*m_shown, int(m_waiting.size()));
        target = strip->bannerHeight(stripWidth(width()));
        m_banner->setGeometry(0, 0, stripWidth(width()), target);
    }
    if (m_stripAnimation->endValue().toInt() != target
        || m_stripAnimation->state() != QAbstractAnimation::Running) {
        m_stripAnimation->stop();
        m_stripAnimation->setStartValue(m_strip->height());
        m_stripAnimation->setEndValue(target);
        if (m_strip->height() != target) {
            m_stripAnimation->setDuration(KitMotion::duration(kStripMs));
            m_stripAnimation->start();
        }
    }
    Q_EMIT notificationsChanged();
}

} // namespace korvane
