#pragma once

// The roles of the Core Next use cases, the permissions they check before any database work and
// the fixed table between them.

#include "platform/errors/app_error.h"

#include <QString>

#include <string>

namespace korvane::core_next {

enum class AppRole { sysadmin, admin, owner, manager, cashier, staff };
enum class AppPermission {
    createSale,
    applyDiscount,
    cancelSale,
    refund,
    creditSale,
    collectDebt,
    stockAdjustment,
    userAndDeviceSettings,
};

QString nameOf(AppRole role);
QString nameOf(AppPermission permission);
// "AppRole.cashier", "AppPermission.refund".
QString textOf(AppRole role);
QString textOf(AppPermission permission);

class AuthorizationException : public AppError
{
public:
    AuthorizationException(const QString &message, AppPermission permission, AppRole role);

    // message() is the Turkish text the screens show; what() is the text form
    // "AuthorizationException: " + message.
    const char *what() const noexcept override { return m_textForm.c_str(); }
    AppPermission permission() const { return m_permission; }
    AppRole role() const { return m_role; }

private:
    std::string m_textForm;
    AppPermission m_permission;
    AppRole m_role;
};

struct RbacPolicy
{
    static bool hasPermission(AppRole role, AppPermission permission);
};

struct ActorContext
{
    // Written as `created_by` of the stock movements.
    QString actorName;
    AppRole role = AppRole::staff;

    bool hasPermission(AppPermission permission) const;
    // Throws AuthorizationException naming `action`, the permission and the role.
    void requirePermission(AppPermission permission, const QString &action) const;
};

} // namespace korvane::core_next
