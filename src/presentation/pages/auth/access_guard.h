#pragma once

#include "domain/models/permission.h"
#include "domain/models/user_role.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QWidget;

namespace korvane {

class Container;
class HostOverlay;

// Stands in front of sensitive actions a screen starts: runs the action for a user who may, and
// otherwise shows the denial dialog naming the action. The action gets the signed-in user's id
// and name; it is started, not awaited.
class AccessGuard
{
public:
    using Action = std::function<void(const QString &userId, const QString &userName)>;

    static void requirePermissionAccess(QWidget *context,
                                        Container &container,
                                        const Action &action,
                                        Permission permission,
                                        const QString &actionLabel,
                                        const std::optional<std::vector<UserRole>> &allowedRoles
                                        = std::nullopt);
    static void requireAdminAccess(QWidget *context,
                                   Container &container,
                                   const Action &action,
                                   const QString &actionLabel);

    // "Yetki Hatası" over the window of `context`, with one "Kapat" button.
    static HostOverlay *showDenialDialog(QWidget *context, const QString &actionLabel);
};

} // namespace korvane
