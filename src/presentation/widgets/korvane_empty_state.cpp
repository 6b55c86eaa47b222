#include "presentation/widgets/korvane_empty_state.h"

#include "config/theme/app_colors.h"
#include "presentation/widgets/kit_icon.h"
#include "presentation/widgets/kit_text.h"

#include <QLabel>
#include <QVBoxLayout>

namespace korvane {

KorvaneEmptyState::KorvaneEmptyState(const QString &icon,
                                     const QString &title,
                                     const QString &message,
                                     QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("emptyState"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(0);
    layout->addStretch(1);

    auto *disc = new QLabel(this);
    disc->setObjectName(QStringLiteral("emptyStateDisc"));
    disc->setFixedSize(88, 88);
    disc->setAlignment(Qt::AlignCenter);
    disc->setPixmap(KitIcon::pixmap(icon, AppColors::primary, 40, devicePixelRatioF()));
    disc->setStyleSheet(QStringLiteral("background: %1; border-radius: 44px;")
                                .arg(AppColors::primaryContainer.name()));
    layout->addWidget(disc, 0, Qt::AlignHCenter);
    layout->addSpacing(20);

    m_title = KitText::label(title, AppTextStyle::titleLarge, this);
    m_title->setObjectName(QStringLiteral("emptyStateTitle"));
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setWordWrap(true);
    layout->addWidget(m_title);

    m_message = KitText::label(message, AppTextStyle::bodyMedium, this);
    KitText::setColor(m_message, AppColors::muted);
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    m_message->setVisible(!message.isEmpty());
    layout->addSpacing(8);
    layout->addWidget(m_message);

    m_actions = new QVBoxLayout;
    m_actions->setSpacing(8);
    layout->addSpacing(20);
    layout->addLayout(m_actions);
    layout->addStretch(1);
}

QString KorvaneEmptyState::title() const
{
    return m_title->text();
}

void KorvaneEmptyState::setTitle(const QString &title)
{
    m_title->setText(title);
}

QString KorvaneEmptyState::message() const
{
    return m_message->text();
}

void KorvaneEmptyState::addAction(QWidget *action)
{
    m_actions->addWidget(action, 0, Qt::AlignHCenter);
}

} // namespace korvane
