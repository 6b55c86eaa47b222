/*
 * Decides whether a screen's action may run and either runs it or shows the denial dialog. Both
 * entry points read the signed-in user, ask PermissionGuard for a verdict and pass the two to
 * runOrDeny, so allowed and denied outcomes are handled alike.
 */
#include "presentation/pages/auth/access_guard.h"

#include "domain/services/permission_guard.h"
#include "presentation/widgets/host_overlay.h"
#include "presentation/widgets/permission_denied_dialog.h"
#include "providers/auth/auth_providers.h"

#include <QPointer>

namespace korvane {

namespace {

// Needs a user as well as a positive verdict, because the action is given that user's id and name.
// An empty action is skipped without a denial.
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
    // Copies the user, so the pointer given to the guard and the values given to the action belong
    // to this call.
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
    // Same path as above, with the admin rule in place of a single permission.
    const std::optional<AuthUser> user = *container.read(currentUserProvider);
    runOrDeny(context,
              user,
              PermissionGuard::allowsAdmin(user ? &*user : nullptr),
              action,
              actionLabel);
}

HostOverlay *AccessGuard::showDenialDialog(QWidget *context, const QString &actionLabel)
{
    return PermissionDeniedDialog::open(context, actionLabel);
}

} // namespace korvane
