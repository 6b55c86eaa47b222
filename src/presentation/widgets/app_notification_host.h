#pragma once

#include "presentation/widgets/app_notification.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <optional>

class QTimer;
class QVariantAnimation;
class QVBoxLayout;

namespace korvane {

namespace detail {
class NotificationBanner;
}

// The one place where short messages appear: a strip laid over the top of the window. It never
// takes room from the screen under it, which keeps its place, so a tap meant for a control lands
// on that control whether or not a notification is up. It shows one notification at a time with at most four waiting (a fifth
// pushes out the oldest waiting one), drops a notification whose text equals the shown or a
// waiting one, and closes each after its duration.
//
// show() may be called at any time, also before a host exists: up to four notifications are
// then kept (later ones are dropped) and the first host to be created takes them over in order.
// Only one host is mounted at a time; a second one created meanwhile stays empty.
class AppNotificationHost : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kMaxPending = 4;
    static constexpr int kMaxWaiting = 4;

    explicit AppNotificationHost(QWidget *child = nullptr, QWidget *parent = nullptr);
    ~AppNotificationHost() override;

    // Hands a notification to the mounted host, or keeps it until one is mounted. Never fails.
    static void show(AppNotification notification);
    using QWidget::show;

    static AppNotificationHost *mounted();
    // The number of notifications kept while no host is mounted.
    static int pendingCount();

    QWidget *child() const { return m_child; }
    // Replaces the screen under the strip; the previous one is deleted.
    void setChild(QWidget *child);

    const std::optional<AppNotification> &shown() const { return m_shown; }
    const QList<AppNotification> &waiting() const { return m_waiting; }

    // Closes the shown notification and brings the oldest waiting one with its full duration.
    void showNext();
    // Runs the shown notification's action and then brings the next, also when the handler
    // throws; the handler's exception then reaches the caller.
    void triggerAction();

    // The strip's height now (it animates to the banner's height or to 0).
    int stripHeight() const;
    // Puts the strip back above a dialog that has just opened over the window.
    static void raiseAboveDialogs();

Q_SIGNALS:
    // The shown notification or the waiting queue changed.
    void notificationsChanged();

protected:
    void showEvent(QShowEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void accept(AppNotification notification);
    void startDismissTimer(const AppNotification &notification);
    void refresh();
    // The strip at the middle of the top edge, `height` tall, above the screen and its dialogs.
    void placeStrip(int height);

    QVBoxLayout *m_layout = nullptr;
    QPointer<QWidget> m_strip;
    detail::NotificationBanner *m_banner = nullptr;
    QWidget *m_child = nullptr;
    QVariantAnimation *m_stripAnimation = nullptr;
    QTimer *m_dismissTimer = nullptr;
    std::optional<AppNotification> m_shown;
    QList<AppNotification> m_waiting;
};

} // namespace korvane
