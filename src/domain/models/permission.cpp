#include "domain/models/permission.h"

#include <array>

namespace korvane {
namespace {

struct PermissionInfo
{
    Permission value;
    const char *name;
    const char *key;
    const char *displayName;
    PermissionCategory category;
};

using enum Permission;
using C = PermissionCategory;

// In declaration order; the value's index is its position.
constexpr std::array<PermissionInfo, 31> kPermissions { {
        { salesView, "salesView", "sales:view", "Satışları Görüntüle", C::sales },
        { salesCreate, "salesCreate", "sales:create", "Satış Yap", C::sales },
        { salesEdit, "salesEdit", "sales:edit", "Satış Düzenle", C::sales },
        { salesPrint, "salesPrint", "sales:print", "Fiş Yazdır", C::sales },
        { ordersView, "ordersView", "orders:view", "Siparişleri Görüntüle", C::orders },
        { ordersCreate, "ordersCreate", "orders:create", "Sipariş Oluştur", C::orders },
        { ordersEdit, "ordersEdit", "orders:edit", "Sipariş Düzenle", C::orders },
        { ordersDeliver, "ordersDeliver", "orders:deliver", "Sipariş Teslim Et", C::orders },
        { customersView, "customersView", "customers:view", "Müşterileri Görüntüle", C::customers },
        { customersCreate, "customersCreate", "customers:create", "Müşteri Ekle", C::customers },
        { customersEdit, "customersEdit", "customers:edit", "Müşteri Düzenle", C::customers },
        { customersDelete, "customersDelete", "customers:delete", "Müşteri Sil", C::customers },
        { paymentsView, "paymentsView", "payments:view", "Ödemeleri Görüntüle", C::payments },
        { paymentsRecord, "paymentsRecord", "payments:record", "Tahsilat Al", C::payments },
        { paymentsReverse, "paymentsReverse", "payments:reverse", "Ödeme İptal Et", C::payments },
        { inventoryView, "inventoryView", "inventory:view", "Stoku Görüntüle", C::inventory },
        { inventoryAdjust, "inventoryAdjust", "inventory:adjust", "Stok Düzelt", C::inventory },
        { inventoryTransfer,
          "inventoryTransfer",
          "inventory:transfer",
          "Stok Transferi",
          C::inventory },
        { reportsView, "reportsView", "reports:view", "Raporları Görüntüle", C::reports },
        { reportsFinancial,
          "reportsFinancial",
          "reports:financial",
          "Finansal Raporlar",
          C::reports },
        { reportsInventory, "reportsInventory", "reports:inventory", "Stok Raporları", C::reports },
        { adminSettings, "adminSettings", "admin:settings", "Yönetim Ayarları", C::admin },
        { adminUsers, "adminUsers", "admin:users", "Kullanıcı Yönetimi", C::admin },
        { settingsView, "settingsView", "settings:view", "Ayarları Görüntüle", C::settings },
        { settingsPrinter, "settingsPrinter", "settings:printer", "Yazıcı Ayarları", C::settings },
        { settingsReceipt, "settingsReceipt", "settings:receipt", "Fiş Ayarları", C::settings },
        { settingsUsers, "settingsUsers", "settings:users", "Kullanıcı Ayarları", C::settings },
        { settingsFinance, "settingsFinance", "settings:finance", "Finans Ayarları", C::settings },
        { settingsAudit, "settingsAudit", "settings:audit", "Denetim Kayıtları", C::settings },
        { settingsDatabase,
          "settingsDatabase",
          "settings:database",
          "Veritabanı Ayarları",
          C::settings },
        { settingsRecovery,
          "settingsRecovery",
          "settings:recovery",
          "Kurtarma ve Sıfırlama",
          C::settings },
} };

constexpr bool declaredInOrder()
{
    for (std::size_t i = 0; i < kPermissions.size(); ++i) {
        if (static_cast<std::size_t>(kPermissions[i].value) != i)
            return false;
    }
    return true;
}
static_assert(declaredInOrder(), "the table is indexed by the value");

const PermissionInfo &info(Permission permission)
{
    return kPermissions[static_cast<std::size_t>(permission)];
}

QStringList keyList(std::initializer_list<const char *> keys)
{
    QStringList list;
    list.reserve(qsizetype(keys.size()));
    for (const char *key : keys)
        list.append(QString::fromLatin1(key));
    return list;
}

} // namespace

const std::vector<Permission> &allPermissions()
{
    static const std::vector<Permission> all = [] {
        std::vector<Permission> values;
        for (const PermissionInfo &p : kPermissions)
            values.push_back(p.value);
        return values;
    }();
    return all;
}

QString permissionKey(Permission permission)
{
    return QString::fromLatin1(info(permission).key);
}

std::optional<Permission> permissionFromKey(const QString &key)
{
    for (const PermissionInfo &p : kPermissions) {
        if (key == QLatin1String(p.key))
            return p.value;
    }
    return std::nullopt;
}

QString toString(Permission permission)
{
    return QStringLiteral("Permission.") + QString::fromLatin1(info(permission).name);
}

QString permissionDisplayName(Permission permission)
{
    return QString::fromUtf8(info(permission).displayName);
}

PermissionCategory permissionCategory(Permission permission)
{
    return info(permission).category;
}

std::vector<Permission> permissionsForRole(UserRole role)
{
    switch (role) {
    case UserRole::owner:
    case UserRole::admin:
        return allPermissions();
    case UserRole::sysadmin:
        return { adminSettings, adminUsers, reportsView, settingsView };
    case UserRole::manager:
        return { salesView,        salesPrint,        ordersView,     ordersCreate,
                 ordersEdit,       ordersDeliver,     customersView,  customersCreate,
                 customersEdit,    paymentsView,      paymentsRecord, inventoryView,
                 inventoryAdjust,  inventoryTransfer, reportsView,    reportsFinancial,
                 reportsInventory, settingsView,      settingsPrinter };
    case UserRole::cashier:
        return { salesView,      salesCreate,  salesPrint,     customersView,
                 paymentsRecord, settingsView, settingsPrinter };
    case UserRole::staff:
        return { salesView, salesCreate, customersView, settingsView, settingsPrinter };
    }
    return {};
}

QStringList permissionKeys(const std::vector<Permission> &permissions)
{
    QStringList keys;
    keys.reserve(qsizetype(permissions.size()));
    for (const Permission p : permissions)
        keys.append(permissionKey(p));
    return keys;
}

QStringList defaultPermissionKeysForRole(UserRole role)
{
    switch (role) {
    case UserRole::owner:
    case UserRole::admin:
        return keyList({ "sales:view",         "sales:create",     "sales:edit",
                         "sales:delete",       "sales:print",      "orders:view",
                         "orders:create",      "orders:edit",      "orders:deliver",
                         "customers:view",     "customers:create", "customers:edit",
                         "customers:delete",   "payments:view",    "payments:record",
                         "payments:reverse",   "inventory:view",   "inventory:adjust",
                         "inventory:transfer", "reports:view",     "reports:financial",
                         "reports:inventory",  "admin:settings",   "admin:users" });
    case UserRole::sysadmin:
        return keyList({ "admin:settings", "admin:users", "reports:view", "settings:view" });
    case UserRole::manager:
        return keyList({ "sales:view",
                         "sales:create",
                         "sales:print",
                         "orders:view",
                         "orders:create",
                         "orders:edit",
                         "orders:deliver",
                         "customers:view",
                         "customers:create",
                         "customers:edit",
                         "payments:view",
                         "payments:record",
                         "inventory:view",
                         "inventory:adjust",
                         "inventory:transfer",
                         "reports:view",
                         "reports:financial",
                         "reports:inventory" });
    case UserRole::cashier:
    case UserRole::staff:
        return keyList({ "sales:view",
                         "sales:create",
                         "sales:print",
                         "payments:record",
                         "customers:view" });
    }
    return {};
}

} // namespace korvane
