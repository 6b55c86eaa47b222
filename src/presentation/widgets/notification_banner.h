#pragma once

#include "presentation/widgets/app_notification.h"

#include <QWidget>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QToolButton;
class QVariantAnimation;

namespace korvane::detail {

// The banner of the shown notification: its content, the action, "+N" for the waiting ones and
// a close button. The host owns it and decides what it shows.
class NotificationBanner : public QWidget
{
    Q_OBJECT
public:
    explicit NotificationBanner(QWidget *parent = nullptr);

    void present(const AppNotification &notification, int waitingCount);

    QString text() const;
    QString waitingText() const;
    QPushButton *actionButton() const { return m_action; }
    QToolButton *closeButton() const { return m_close; }

Q_SIGNALS:
    void closeClicked();
    void actionClicked();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void setForeground(const QColor &color);

    QLabel *m_icon = nullptr;
    QLabel *m_text = nullptr;
    QPushButton *m_action = nullptr;
    QLabel *m_waiting = nullptr;
    QToolButton *m_close = nullptr;
    QVariantAnimation *m_colour = nullptr;
    QColor m_background;
    QColor m_foreground;
};

} // namespace korvane::detail
