#pragma once

#include "domain/models/auth_user.h"
#include "domain/models/permission.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QWidget;

namespace korvane {

class HostOverlay;

// The guards in front of single sensitive actions: the rule of PermissionGuard decides, an
// admitted user's action runs at once with their id and name, anyone else gets the denial
// dialog ("Yetki Hatası") over `host` naming the action. No PIN or password is asked.
struct PermissionAccess
{
    using Action = std::function<void(const QString &userId, const QString &userName)>;

    // True when the action ran.
    static bool requirePermissionAccess(QWidget *host,
                                        const std::optional<AuthUser> &user,
                                        Permission permission,
                                        const QString &actionLabel,
                                        const Action &action,
                                        const std::optional<std::vector<UserRole>> &allowedRoles
                                        = std::nullopt);
    static bool requireAdminAccess(QWidget *host,
                                   const std::optional<AuthUser> &user,
                                   const QString &actionLabel,
                                   const Action &action);

    // Opens the denial dialog (it deletes itself once closed).
    static HostOverlay *showDenial(QWidget *host, const QString &actionLabel);
};

} // namespace korvane
