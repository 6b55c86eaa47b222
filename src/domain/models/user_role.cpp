/*
 * Turns roles into stored names and Turkish labels, and text back into roles. Reading compares
 * against userRoleName's own output, so changing a string there also changes what is recognised:
 * rows holding the old name would then read as cashier through userRoleFromText.
 */
#include "domain/models/user_role.h"

namespace korvane {

QString userRoleName(UserRole role)
{
    switch (role) {
    case UserRole::owner:
        return QStringLiteral("owner");
    case UserRole::admin:
        return QStringLiteral("admin");
    case UserRole::sysadmin:
        return QStringLiteral("sysadmin");
    case UserRole::manager:
        return QStringLiteral("manager");
    case UserRole::cashier:
        return QStringLiteral("cashier");
    case UserRole::staff:
        return QStringLiteral("staff");
    }
    return QStringLiteral("cashier");
}

QString toString(UserRole role)
{
    return QStringLiteral("UserRole.") + userRoleName(role);
}

QString userRoleDisplayName(UserRole role)
{
    switch (role) {
    case UserRole::owner:
        return QStringLiteral("İşletme Sahibi");
    case UserRole::admin:
        return QStringLiteral("Yönetici");
    case UserRole::sysadmin:
        return QStringLiteral("Sistem Yöneticisi");
    case UserRole::manager:
        return QStringLiteral("Müdür");
    case UserRole::cashier:
        return QStringLiteral("Kasiyer");
    case UserRole::staff:
        return QStringLiteral("Personel");
    }
    return QString();
}

std::optional<UserRole> userRoleFromName(const QString &name)
{
    // A role left out of kAllUserRoles would still be written by name but not read back.
    for (const UserRole role : kAllUserRoles) {
        if (userRoleName(role) == name)
            return role;
    }
    return std::nullopt;
}

UserRole userRoleFromText(const QString &text)
{
    // QString::toLower ignores the system locale, so "ADMIN" matches under Turkish settings too.
    // Spaces stay: " admin" gives cashier.
    return userRoleFromName(text.toLower()).value_or(UserRole::cashier);
}

} // namespace korvane
