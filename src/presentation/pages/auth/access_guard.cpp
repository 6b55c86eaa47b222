#include "presentation/pages/auth/access_guard.h"

#include "config/theme/app_colors.h"
#include "domain/services/permission_guard.h"
#include "presentation/pages/auth/auth_dialogs.h"
#include "presentation/widgets/host_overlay.h"
#include "presentation/widgets/kit_text.h"
#include "providers/auth_providers.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>

namespace korvane {

namespace {

void runOrDeny(QWidget *context,
               const std::optional<AuthUser> &user,
               bool allowed,
               const AccessGuard::Action &action,
               const QString &label)
{
    if (allowed && user) {
        if (action)
            action(user->id(), user->name());
        return;
    }
    // A screen that is gone shows nothing.
    if (context && context->isVisible())
        AccessGuard::showDenialDialog(context, label);
}

} // namespace

void AccessGuard::requirePermissionAccess(QWidget *context,
                                          Container &container,
                                          const Action &action,
                                          Permission permission,
                                          const QString &actionLabel,
                                          const std::optional<std::vector<UserRole>> &allowedRoles)
{
    const std::optional<AuthUser> user = *container.read(currentUserProvider);
    const bool allowed
            = PermissionGuard::allowsPermission(user ? &*user : nullptr, permission, allowedRoles);
    runOrDeny(context, user, allowed, action, actionLabel);
}

void AccessGuard::requireAdminAccess(QWidget *context,
                                     Container &container,
                                     const Action &action,
                                     const QString &actionLabel)
{
    const std::optional<AuthUser> user = *container.read(currentUserProvider);
    runOrDeny(context,
              user,
              PermissionGuard::allowsAdmin(user ? &*user : nullptr),
              action,
              actionLabel);
}

HostOverlay *AccessGuard::showDenialDialog(QWidget *context, const QString &actionLabel)
{
    auto *message = KitText::label(PermissionGuard::denialMessage(actionLabel),
                                   AppTypography::make(AppTypography::textFamily(), 14, 400),
                                   AppColors::ink);
    message->setWordWrap(true);
    auto *close = AuthDialogs::textButton(QStringLiteral("Kapat"), AppColors::error);
    QWidget *content = AuthDialogs::frame(QStringLiteral("shield_cross"),
                                          AppColors::error,
                                          PermissionGuard::denialTitle(),
                                          message,
                                          { close });
    content->setObjectName(QStringLiteral("permissionDenialDialog"));
    HostOverlay *dialog = AuthDialogs::open(context, content, QSize(400, 320), 16);
    QObject::connect(close, &QPushButton::clicked, dialog, [dialog] { dialog->accept(); });
    return dialog;
}

} // namespace korvane
