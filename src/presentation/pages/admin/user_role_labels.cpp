/*
 * Turns a user role into fixed Turkish display text.
 */
#include "presentation/pages/admin/user_role_labels.h"

namespace korvane {

QString userRoleLabel(UserRole role)
{
    switch (role) {
    case UserRole::owner:
        return QStringLiteral("Kurucu/Sahip");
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
    // Reached only by a value outside the six cases; leaving out a default lets compilers warn
    // about an unhandled role.
    return QString();
}

} // namespace korvane
