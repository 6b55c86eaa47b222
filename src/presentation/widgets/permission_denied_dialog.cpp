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
    text->setObjectName(QStringLiteral("denialMessage"));
    text->setWordWrap(true);
    column->addWidget(text);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *close = new QPushButton(QStringLiteral("Kapat"), this);
    close->setObjectName(QStringLiteral("Kapat"));
    close->setProperty("kind", QStringLiteral("text"));
    buttons->addWidget(close);
    column->addLayout(buttons);
    connect(close, &QPushButton::clicked, this, [this] {
        if (HostOverlay *overlay = HostOverlay::containing(this))
            overlay->accept();
    });
}

OverlayDialog *PermissionDeniedDialog::make(QWidget *host, const QString &actionLabel)
{
    auto *content = new PermissionDeniedDialog(actionLabel);
    OverlayDialogOptions options;
    options.maxCardSize = OverlayDialog::fittedCardSize(content, 420);
    auto *dialog = new OverlayDialog(host, content, options);
    dialog->setObjectName(QStringLiteral("permissionDenialDialog"));
    return dialog;
}

HostOverlay *PermissionDeniedDialog::open(QWidget *host, const QString &actionLabel)
{
    OverlayDialog *dialog = make(host, actionLabel);
    dialog->open();
    return dialog;
}

QCoro::Task<> PermissionDeniedDialog::show(QWidget *host, QString actionLabel)
{
    HostOverlay *dialog = make(host, actionLabel);
    co_await openOverlay(dialog);
}

bool PermissionDeniedDialog::openFor(QWidget *host, const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const PermissionDeniedError &refusal) {
        if (host)
            open(host, refusal.actionLabel());
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace korvane
