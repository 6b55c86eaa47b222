#pragma once

#include "domain/models/user_role.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace korvane {

// Every permission check tests whether a user's key list holds one key (area, colon, action).
// The values are in declaration order.
enum class Permission {
    salesView,
    salesCreate,
    salesEdit,
    salesPrint,
    ordersView,
    ordersCreate,
    ordersEdit,
    ordersDeliver,
    customersView,
    customersCreate,
    customersEdit,
    customersDelete,
    paymentsView,
    paymentsRecord,
    paymentsReverse,
    inventoryView,
    inventoryAdjust,
    inventoryTransfer,
    reportsView,
    reportsFinancial,
    reportsInventory,
    adminSettings,
    adminUsers,
    settingsView,
    settingsPrinter,
    settingsReceipt,
    settingsUsers,
    settingsFinance,
    settingsAudit,
    settingsDatabase,
    settingsRecovery,
};

enum class PermissionCategory {
    sales,
    orders,
    customers,
    payments,
    inventory,
    reports,
    admin,
    settings
};

// Every value, in declaration order.
const std::vector<Permission> &allPermissions();

// The key stored in users' lists and compared by every check ("sales:view").
QString permissionKey(Permission permission);
// The value whose key this is; nullopt for any other text (including "sales:delete", which only
// exists as text in the full default key list).
std::optional<Permission> permissionFromKey(const QString &key);
// "Permission." followed by the value name.
QString toString(Permission permission);
QString permissionDisplayName(Permission permission);
PermissionCategory permissionCategory(Permission permission);

// The default values of a role, used when a stored user has no permission list of its own.
std::vector<Permission> permissionsForRole(UserRole role);
// The keys of the values, in their order.
QStringList permissionKeys(const std::vector<Permission> &permissions);

// The default key list of a role, used when the server sends no permission list and when a role
// is chosen for a new user. It differs from permissionsForRole: no settings keys for any role,
// "sales:delete" for owners and admins, "sales:create" for managers, the cashier list for staff.
QStringList defaultPermissionKeysForRole(UserRole role);

} // namespace korvane
