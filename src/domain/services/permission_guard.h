#pragma once

#include "domain/models/auth_user.h"
#include "domain/models/permission.h"

#include <QString>

#include <optional>
#include <vector>

namespace korvane {

// The rule in front of every sensitive action and guarded screen: owners and system
// administrators pass every permission check, everyone else needs the permission's key in their
// own list; an explicit list of allowed roles applies to every role, owners included. Nobody
// signed in passes nothing. The screens show the denial with the texts below.
class PermissionGuard
{
public:
    static bool allowsPermission(const AuthUser *user,
                                 Permission permission,
                                 const std::optional<std::vector<UserRole>> &allowedRoles = {});
    // Admins, owners and system administrators; the key list plays no part.
    static bool allowsAdmin(const AuthUser *user);

    static QString denialTitle();
    // "Bu işlem için gerekli yetkiye sahip değilsiniz.\n(İşlem: " + label + ")".
    static QString denialMessage(const QString &actionLabel);
};

} // namespace korvane
