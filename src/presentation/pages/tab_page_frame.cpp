#include "presentation/pages/tab_page_frame.h"

#include "domain/services/permission_guard.h"
#include "platform/logging/log_categories.h"
#include "presentation/widgets/kit_icon.h"
#include "presentation/widgets/pos_page_layout.h"
#include "providers/auth/auth_providers.h"
#include "providers/sync/sync_providers.h"

#include <QPushButton>
#include <QVBoxLayout>

namespace korvane {

PosPageLayout *TabPageFrame::fill(QWidget *page, const QString &title)
{
    auto *root = new QVBoxLayout(page);
    root->setContentsMargins(0, 0, 0, 0);
    auto *frame = new PosPageLayout(title, page);
    root->addWidget(frame);
    return frame;
}

void TabPageFrame::offerSettings(PosPageLayout *frame, Container &container)
{
    frame->setSettingsAccess([&container] {
        const auto user = container.read(currentUserProvider);
        return PermissionGuard::allowsPermission(user->has_value() ? &**user : nullptr,
                                                 Permission::settingsView);
    });
}

void TabPageFrame::showSyncStatus(PosPageLayout *frame, Container &container)
{
    try {
        frame->showSyncStatus(container.read(syncProvider));
    } catch (const std::exception &error) {
        qCWarning(lcUi).noquote() << "Sync status not shown:" << error.what();
    }
}

QPushButton *
TabPageFrame::roundFloatingButton(const QString &name, const QString &tip, const QString &icon)
{
    auto *button = new QPushButton;
    button->setObjectName(name);
    button->setToolTip(tip);
    button->setIcon(KitIcon::icon(icon, Qt::white, 26));
    button->setIconSize(QSize(26, 26));
    // The theme's button sizes are style sheet rules, which win over a fixed size set in code.
    button->setStyleSheet(QStringLiteral("QPushButton { border-radius: 28px; padding: 0px;"
                                         " min-width: 56px; max-width: 56px;"
                                         " min-height: 56px; max-height: 56px; }"));
    return button;
}

} // namespace korvane
