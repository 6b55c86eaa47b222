#include "presentation/widgets/permission_denied_dialog.h"

#include "config/theme/app_colors.h"
#include "domain/services/permission_guard.h"
#include "presentation/widgets/kit_icon.h"
#include "presentation/widgets/kit_text.h"
#include "presentation/widgets/overlay_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace korvane {

PermissionDeniedDialog::PermissionDeniedDialog(const QString &actionLabel, QWidget *parent)
    : QWidget(parent)
    , m_message(PermissionGuard::denialMessage(actionLabel))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 16);
    column->setSpacing(14);
    auto *title = new QHBoxLayout;
    title->setSpacing(10);
    auto *icon = new QLabel(this);
    icon->setPixmap(
            KitIcon::pixmap(QStringLiteral("shield"), AppColors::error, 26, devicePixelRatioF()));
    title->addWidget(icon);
    title->addWidget(
            KitText::label(PermissionGuard::denialTitle(), AppTextStyle::titleLarge, this));
    title->addStretch(1);
    column->addLayout(title);
    QLabel *text = KitText::label(m_message, AppTextStyle::bodyMedium, this);
    text->setWordWrap(true);
    column->addWidget(text);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *close = new QPushButton(QStringLiteral("Kapat"), this);
    close->setProperty("kind", QStringLiteral("text"));
    buttons->addWidget(close);
    column->addLayout(buttons);
    connect(close, &QPushButton::clicked, this, [this] {
        if (HostOverlay *overlay = HostOverlay::containing(this))
            overlay->accept();
    });
}

QCoro::Task<> PermissionDeniedDialog::show(QWidget *host, QString actionLabel)
{
    auto *content = new PermissionDeniedDialog(actionLabel);
    OverlayDialogOptions options;
    options.maxCardSize = OverlayDialog::fittedCardSize(content, 420);
    co_await OverlayDialog::show(host, content, options);
}

} // namespace korvane
