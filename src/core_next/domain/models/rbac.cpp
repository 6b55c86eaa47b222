#include "core_next/domain/models/rbac.h"

#include <array>
#include <initializer_list>

namespace korvane::core_next {
namespace {

const std::array<const char *, 6> kRoleNames { "sysadmin", "admin",   "owner",
                                               "manager",  "cashier", "staff" };
const std::array<const char *, 8> kPermissionNames {
    "createSale",  "applyDiscount", "cancelSale",      "refund",
    "creditSale",  "collectDebt",   "stockAdjustment", "userAndDeviceSettings",
};

bool rbacGrants(std::initializer_list<AppPermission> granted, AppPermission permission)
{
    for (AppPermission p : granted)
        if (p == permission)
            return true;
    return false;
}

} // namespace

QString nameOf(AppRole role)
{
    return QString::fromLatin1(kRoleNames[static_cast<size_t>(role)]);
}
QString nameOf(AppPermission permission)
{
    return QString::fromLatin1(kPermissionNames[static_cast<size_t>(permission)]);
}
QString textOf(AppRole role)
{
    return QStringLiteral("AppRole.") + nameOf(role);
}
QString textOf(AppPermission permission)
{
    return QStringLiteral("AppPermission.") + nameOf(permission);
}

AuthorizationException::AuthorizationException(const QString &message,
                                               AppPermission permission,
                                               AppRole role)
    : AppError(message)
    , m_textForm(QString(QStringLiteral("AuthorizationException: ") + message).toStdString())
    , m_permission(permission)
    , m_role(role)
{ }

bool RbacPolicy::hasPermission(AppRole role, AppPermission permission)
{
    using P = AppPermission;
    switch (role) {
    case AppRole::sysadmin:
    case AppRole::admin:
    case AppRole::owner:
        return true;
    case AppRole::manager:
        return permission != P::userAndDeviceSettings;
    case AppRole::cashier:
        return rbacGrants({ P::createSale, P::creditSale, P::collectDebt }, permission);
    case AppRole::staff:
        return permission == P::createSale;
    }
    return false;
}

bool ActorContext::hasPermission(AppPermission permission) const
{
    return RbacPolicy::hasPermission(role, permission);
}

void ActorContext::requirePermission(AppPermission permission, const QString &action) const
{
    if (hasPermission(permission))
        return;
    throw AuthorizationException(QStringLiteral("Yetkisiz işlem: ") + action
                                         + QStringLiteral(". Gerekli izin: ") + nameOf(permission)
                                         + QStringLiteral(", Kullanıcı rolü: ") + nameOf(role),
                                 permission, role);
}

} // namespace korvane::core_next
