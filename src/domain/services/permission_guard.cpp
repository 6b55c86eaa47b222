#include "domain/services/permission_guard.h"

#include <algorithm>

namespace korvane {

PermissionDeniedError::PermissionDeniedError(QString actionLabel)
    : AppError(PermissionGuard::denialMessage(actionLabel))
    , m_actionLabel(std::move(actionLabel))
{ }

void PermissionGuard::require(const AuthUser *user,
                              Permission permission,
                              const QString &actionLabel)
{
    if (!allowsPermission(user, permission))
        throw PermissionDeniedError(actionLabel);
}

bool PermissionGuard::allowsPermission(const AuthUser *user,
                                       Permission permission,
                                       const std::optional<std::vector<UserRole>> &allowedRoles)
{
    if (!user)
        return false;
    const UserRole role = user->role();
    const bool permitted = role == UserRole::sysadmin || role == UserRole::owner
            || user->hasPermission(permissionKey(permission));
    const bool roleAllowed = !allowedRoles
            || std::find(allowedRoles->begin(), allowedRoles->end(), role) != allowedRoles->end();
    return permitted && roleAllowed;
}

bool PermissionGuard::allowsAdmin(const AuthUser *user)
{
    if (!user)
        return false;
    const UserRole role = user->role();
    return role == UserRole::admin || role == UserRole::owner || role == UserRole::sysadmin;
}

QString PermissionGuard::denialTitle()
{
    return QStringLiteral("Yetki Hatası");
}

QString PermissionGuard::denialMessage(const QString &actionLabel)
{
    return QStringLiteral("Bu işlem için gerekli yetkiye sahip değilsiniz.\n(İşlem: ") + actionLabel
            + QLatin1Char(')');
}

} // namespace korvane
