#include "presentation/widgets/notification_banner.h"

#include "config/theme/app_colors.h"
#include "presentation/widgets/kit_icon.h"
#include "presentation/widgets/kit_motion.h"
#include "presentation/widgets/kit_text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVariantAnimation>

namespace korvane::detail {

namespace {

constexpr int kColourMs = 200;
constexpr int kIconSize = 18;
} // namespace

NotificationBanner::NotificationBanner(QWidget *parent)
    : QWidget(parent)
    , m_icon(new QLabel(this))
    , m_text(KitText::label(QString(),
                            KitText::font(AppTextStyle::bodyMedium, QFont::DemiBold),
                            AppColors::onInverseSurface,
                            this))
    , m_action(new QPushButton(this))
    , m_waiting(KitText::label(QString(),
                               AppTypography::font(AppTextStyle::labelSmall),
                               AppColors::onInverseSurface,
                               this))
    , m_close(new QToolButton(this))
    , m_colour(new QVariantAnimation(this))
    , m_background(AppColors::inverseSurface)
    , m_foreground(AppColors::onInverseSurface)
{
    setObjectName(QStringLiteral("notificationBanner"));
    setMinimumHeight(56);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 6, 8, 6);
    row->setSpacing(0);
    m_icon->setFixedSize(kIconSize, kIconSize);
    row->addWidget(m_icon);
    row->addSpacing(8);
    m_text->setWordWrap(true);
    m_text->setObjectName(QStringLiteral("notificationText"));
    row->addWidget(m_text, 1);
    m_action->setProperty("kind", QStringLiteral("text"));
    m_action->setCursor(Qt::PointingHandCursor);
    row->addWidget(m_action);
    row->addSpacing(4);
    m_waiting->setObjectName(QStringLiteral("notificationWaiting"));
    row->addWidget(m_waiting);
    m_close->setToolTip(QStringLiteral("Bildirimi kapat"));
    m_close->setIconSize(QSize(kIconSize, kIconSize));
    m_close->setCursor(Qt::PointingHandCursor);
    row->addWidget(m_close);

    connect(m_colour, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_background = v.value<QColor>();
        update();
    });
    connect(m_close, &QToolButton::clicked, this, &NotificationBanner::closeClicked);
    connect(m_action, &QPushButton::clicked, this, &NotificationBanner::actionClicked);
}

void NotificationBanner::present(const AppNotification &notification, int waitingCount)
{
    const bool coloured = notification.backgroundColor.has_value();
    const QColor background = coloured ? *notification.backgroundColor : AppColors::inverseSurface;
    setForeground(coloured ? QColor(Qt::white) : AppColors::onInverseSurface);

    if (background != m_background) {
        m_colour->stop();
        m_colour->setStartValue(m_background);
        m_colour->setEndValue(background);
        m_colour->setDuration(KitMotion::duration(kColourMs));
        if (isVisible())
            m_colour->start();
        else
            m_background = background;
    }

    m_text->setText(notification.text);
    const bool hasIcon = !notification.icon.isNull();
    m_icon->setVisible(hasIcon);
    if (hasIcon)
        m_icon->setPixmap(notification.icon.pixmap(kIconSize, kIconSize));

    m_action->setVisible(notification.action.has_value());
    if (notification.action) {
        m_action->setText(notification.action->label);
        const QColor colour = notification.action->textColor.value_or(AppColors::snackBarAction);
        m_action->setStyleSheet(
                QStringLiteral("QPushButton { color: %1; }").arg(colour.name(QColor::HexRgb)));
    }

    m_waiting->setVisible(waitingCount > 0);
    m_waiting->setText(QStringLiteral("+") + QString::number(waitingCount));
}

QString NotificationBanner::text() const
{
    return m_text->text();
}

QString NotificationBanner::waitingText() const
{
    return m_waiting->isVisibleTo(this) ? m_waiting->text() : QString();
}

void NotificationBanner::setForeground(const QColor &color)
{
    m_foreground = color;
    KitText::setColor(m_text, color);
    KitText::setColor(m_waiting, AppColors::withOpacity(color, 0.8));
    m_close->setIcon(KitIcon::icon(QStringLiteral("close"), color, kIconSize));
}

void NotificationBanner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), m_background);
    // The strip's elevation, as a soft edge against the screen below.
    QLinearGradient shade(0, height() - 3, 0, height());
    shade.setColorAt(0, QColor(0, 0, 0, 0));
    shade.setColorAt(1, QColor(0, 0, 0, 40));
    painter.fillRect(QRect(0, height() - 3, width(), 3), shade);
}

} // namespace korvane::detail
