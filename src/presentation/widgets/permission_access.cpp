#include "presentation/widgets/permission_access.h"

#include "domain/services/permission_guard.h"
#include "presentation/widgets/permission_denied_dialog.h"

namespace korvane {

namespace {

bool runOrDeny(bool admitted,
               QWidget *host,
               const std::optional<AuthUser> &user,
               const QString &actionLabel,
               const PermissionAccess::Action &action)
{
    if (!admitted) {
        if (host)
            PermissionAccess::showDenial(host, actionLabel);
        return false;
    }
    action(user->id(), user->name());
    return true;
}

} // namespace

bool PermissionAccess::requirePermissionAccess(
        QWidget *host,
        const std::optional<AuthUser> &user,
        Permission permission,
        const QString &actionLabel,
        const Action &action,
        const std::optional<std::vector<UserRole>> &allowedRoles)
{
    const bool admitted
            = PermissionGuard::allowsPermission(user ? &*user : nullptr, permission, allowedRoles);
    return runOrDeny(admitted, host, user, actionLabel, action);
}

bool PermissionAccess::requireAdminAccess(QWidget *host,
                                          const std::optional<AuthUser> &user,
                                          const QString &actionLabel,
                                          const Action &action)
{
    return runOrDeny(
            PermissionGuard::allowsAdmin(user ? &*user : nullptr), host, user, actionLabel, action);
}

HostOverlay *PermissionAccess::showDenial(QWidget *host, const QString &actionLabel)
{
    return PermissionDeniedDialog::open(host, actionLabel);
}

} // namespace korvane
