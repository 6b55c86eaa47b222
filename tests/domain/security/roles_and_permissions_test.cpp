/*
 * Pins the permission keys, the default permissions of each role, how users are stored and
 * restored, and the guard that decides on access. Two separate default tables exist, one of
 * Permission values and one of key strings, and they are compared with fixed lists so that neither
 * drifts unnoticed. A user carries a role and a list of key strings; PermissionGuard combines both
 * with an optional list of allowed roles. Restoring a user falls back to the cashier role when the
 * stored one is missing or not an exact name.
 */
#include "domain/models/auth_user.h"
#include "domain/models/permission.h"
#include "domain/services/permission_guard.h"
#include "platform/errors/format_error.h"
#include "platform/errors/type_error.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QSet>

namespace korvane {
namespace {

// Only role and permissions vary, so two users from this helper differ in nothing else. Designated
// initialisers must follow the declaration order of the fields.
AuthUser user(UserRole role, QStringList permissions = {})
{
    return AuthUser({ .id = QStringLiteral("u1"),
                      .companyId = QStringLiteral("comp-1"),
                      .name = QStringLiteral("Ayşe"),
                      .email = QStringLiteral("ayse@example.com"),
                      .username = QStringLiteral("ayse"),
                      .role = role,
                      .permissions = std::move(permissions),
                      .createdAt = QDateTime(QDate(2026, 1, 5), QTime(9, 30), Qt::UTC) });
}

TEST(PermissionTest, KeysAreUniqueAreaColonActionInDeclarationOrder)
{
    const auto &all = allPermissions();
    // A new permission changes this count. It must be an ASSERT because front() and back() below
    // need a list that is not empty.
    ASSERT_EQ(all.size(), 31u);
    QSet<QString> seen;
    for (const Permission p : all) {
        const QString key = permissionKey(p);
        EXPECT_EQ(key.count(QLatin1Char(':')), 1) << key;
        EXPECT_FALSE(seen.contains(key)) << key;
        seen.insert(key);
        // Together with the uniqueness check this shows that key and value map to each other in
        // both directions.
        EXPECT_EQ(permissionFromKey(key), p);
    }
    // First and last entry pin the ends of the declaration order.
    EXPECT_EQ(permissionKey(all.front()), QStringLiteral("sales:view"));
    EXPECT_EQ(permissionKey(all.back()), QStringLiteral("settings:recovery"));
    EXPECT_EQ(toString(Permission::settingsAudit), QStringLiteral("Permission.settingsAudit"));
    EXPECT_EQ(toString(UserRole::owner), QStringLiteral("UserRole.owner"));
    // No Permission value has this key, although the key-string table for owner and admin contains
    // it.
    EXPECT_FALSE(permissionFromKey(QStringLiteral("sales:delete")));
}

// The two default tables differ on purpose; both are pinned here in full.
TEST(PermissionTest, DefaultTablesPerRole)
{
    EXPECT_EQ(permissionKeys(permissionsForRole(UserRole::owner)),
              permissionKeys(allPermissions()));
    EXPECT_EQ(permissionsForRole(UserRole::admin), allPermissions());
    EXPECT_EQ(permissionKeys(permissionsForRole(UserRole::sysadmin)),
              QStringList({ "admin:settings", "admin:users", "reports:view", "settings:view" }));
    // In this table a manager may use the printer settings but not create sales. The key-string
    // table below has it the other way round for sales: 18 keys, with sales:create among them.
    const QStringList manager = permissionKeys(permissionsForRole(UserRole::manager));
    EXPECT_EQ(manager.size(), 19);
    EXPECT_TRUE(manager.contains(QStringLiteral("settings:printer")));
    EXPECT_FALSE(manager.contains(QStringLiteral("sales:create")));
    // The lists are compared in order, so moving an entry fails the test just as removing one
    // does.
    EXPECT_EQ(permissionKeys(permissionsForRole(UserRole::cashier)),
              QStringList({ "sales:view",
                            "sales:create",
                            "sales:print",
                            "customers:view",
                            "payments:record",
                            "settings:view",
                            "settings:printer" }));
    // Staff lack sales:print and payments:record, which cashiers have here. In the key-string
    // table both roles share one list.
    EXPECT_EQ(permissionKeys(permissionsForRole(UserRole::staff)),
              QStringList({ "sales:view",
                            "sales:create",
                            "customers:view",
                            "settings:view",
                            "settings:printer" }));

    // From here on the key-string table is checked. Its full list has 24 entries against the 31
    // permissions an owner has in the other table.
    const QStringList full = defaultPermissionKeysForRole(UserRole::owner);
    EXPECT_EQ(full.size(), 24);
    EXPECT_EQ(full.at(3), QStringLiteral("sales:delete"));
    EXPECT_EQ(full.last(), QStringLiteral("admin:users"));
    EXPECT_EQ(defaultPermissionKeysForRole(UserRole::admin), full);
    // The system administrator is the one role checked here to have the same keys in both tables.
    EXPECT_EQ(defaultPermissionKeysForRole(UserRole::sysadmin),
              permissionKeys(permissionsForRole(UserRole::sysadmin)));
    const QStringList managerKeys = defaultPermissionKeysForRole(UserRole::manager);
    EXPECT_EQ(managerKeys.size(), 18);
    EXPECT_TRUE(managerKeys.contains(QStringLiteral("sales:create")));
    EXPECT_EQ(defaultPermissionKeysForRole(UserRole::staff),
              defaultPermissionKeysForRole(UserRole::cashier));
    EXPECT_EQ(defaultPermissionKeysForRole(UserRole::cashier),
              QStringList({ "sales:view",
                            "sales:create",
                            "sales:print",
                            "payments:record",
                            "customers:view" }));
    // Every key is a known one (a typo would silently grant nothing), and only the system
    // administrator's list holds a settings key.
    for (const UserRole role : kAllUserRoles) {
        for (const QString &key : defaultPermissionKeysForRole(role)) {
            // sales:delete is let through by name because permissionFromKey() finds no permission
            // for it.
            EXPECT_TRUE(permissionFromKey(key) || key == QLatin1String("sales:delete")) << key;
            EXPECT_FALSE(key.startsWith(QLatin1String("settings:")) && role != UserRole::sysadmin)
                    << key;
        }
    }
}

TEST(UserRoleTest, OutsideTextIsLowerCasedStoredCopyIsExact)
{
    // Text from outside is matched without regard to case and also by the Turkish word for
    // cashier. userRoleFromName() knows exact names only and returns nullopt for the rest.
    EXPECT_EQ(userRoleFromText(QStringLiteral("Owner")), UserRole::owner);
    EXPECT_EQ(userRoleFromText(QStringLiteral("MANAGER")), UserRole::manager);
    EXPECT_EQ(userRoleFromText(QStringLiteral("kasiyer")), UserRole::cashier);
    EXPECT_EQ(userRoleFromName(QStringLiteral("Owner")), std::nullopt);

    // Takes a valid map and spoils only the role. The stored copy is matched exactly, so "Owner"
    // does not give owner rights but falls back to cashier.
    Json map = user(UserRole::owner).toMap();
    map["role"] = "Owner";
    EXPECT_EQ(AuthUser::fromMap(map).role(), UserRole::cashier);
}

TEST(AuthUserTest, MapRoundTripKeepsEverythingButThePin)
{
    AuthUser::Fields f;
    f.id = QStringLiteral("user-1767605400000");
    f.name = QStringLiteral("Çağrı Öztürk");
    f.email = QStringLiteral("cagri@example.com");
    f.username = QStringLiteral("cagri");
    // Set on purpose, so that the null checked in the map below shows a PIN being dropped and not
    // one that was absent from the start.
    f.pin = QStringLiteral("pbkdf2$10000$c2FsdA==$a2V5");
    f.businessCode = QStringLiteral("DEFAULT");
    f.role = UserRole::manager;
    f.permissions = { QStringLiteral("reports:view") };
    // The 123 milliseconds make the test fail if the fraction is lost on the way through the text.
    f.createdAt = QDateTime(QDate(2026, 1, 5), QTime(9, 30, 0, 123), Qt::UTC);
    const AuthUser original(f);

    const Json map = original.toMap();
    QStringList keys;
    for (const auto &[key, value] : map.items())
        keys << QString::fromStdString(key);
    // The expected order is not alphabetical, so this relies on Json keeping the order of
    // insertion. companyId was never set and its key is still written.
    EXPECT_EQ(keys,
              QStringList({ "id",
                            "companyId",
                            "name",
                            "email",
                            "username",
                            "pin",
                            "businessCode",
                            "role",
                            "permissions",
                            "created_at" }));
    EXPECT_TRUE(map["pin"].is_null()) << "a PIN hash must never reach the preference file";
    EXPECT_EQ(map["created_at"], "2026-01-05T09:30:00.123Z");

    const AuthUser restored = AuthUser::fromJson(original.toJson());
    EXPECT_EQ(restored.pin(), std::nullopt);
    EXPECT_EQ(restored.businessCode(), QStringLiteral("DEFAULT"));
    EXPECT_EQ(restored.permissions(), original.permissions());
    // Compared as milliseconds since the epoch, so only the instant matters and not the zone it is
    // held in.
    EXPECT_EQ(restored.createdAt().toMSecsSinceEpoch(), original.createdAt().toMSecsSinceEpoch());
    EXPECT_EQ(restored.role(), UserRole::manager);
}

TEST(AuthUserTest, FromMapDefaultsAndFailures)
{
    // Leaves out companyId, email, username and role to show their defaults: empty texts, no
    // username, and the cashier role.
    Json minimal = Json::object();
    minimal["id"] = "u1";
    minimal["name"] = "Ali";
    minimal["permissions"] = Json::array();
    minimal["created_at"] = "2026-01-05T09:30:00.000";
    const AuthUser restored = AuthUser::fromMap(minimal);
    EXPECT_EQ(restored.companyId(), QString());
    EXPECT_EQ(restored.email(), QString());
    EXPECT_EQ(restored.role(), UserRole::cashier);
    EXPECT_EQ(restored.username(), std::nullopt);

    // Returns a copy of minimal with the value of one key replaced. The key stays present, so the
    // cases below test bad values, not absent ones, and do not affect each other.
    const auto without = [&](const char *key, Json value) {
        Json map = minimal;
        map[key] = std::move(value);
        return map;
    };
    // TypeError stands for a value of the wrong JSON type, with null for the name counted among
    // them. FormatError stands for text of the right type that cannot be read, such as a bad date
    // or broken JSON.
    EXPECT_THROW(AuthUser::fromMap(without("id", 7)), TypeError);
    EXPECT_THROW(AuthUser::fromMap(without("name", nullptr)), TypeError);
    EXPECT_THROW(AuthUser::fromMap(without("permissions", "sales:view")), TypeError);
    EXPECT_THROW(AuthUser::fromMap(without("created_at", "dün")), FormatError);
    EXPECT_THROW(AuthUser::fromJson(QStringLiteral("{not json")), FormatError);
}

TEST(AuthUserTest, EqualityIgnoresPermissionsAndCreationTime)
{
    const AuthUser a = user(UserRole::cashier, { QStringLiteral("sales:view") });
    // Copies the identifying fields of a but leaves the permissions empty and takes the present
    // time, so those two are the differences that equality has to ignore.
    const AuthUser b = AuthUser({ .id = a.id(),
                                  .companyId = a.companyId(),
                                  .name = a.name(),
                                  .email = a.email(),
                                  .username = a.username(),
                                  .role = a.role(),
                                  .createdAt = QDateTime::currentDateTimeUtc() });
    EXPECT_EQ(a, b);
    // Equal users must hash equally, or lookups in QSet and QHash would miss them. A field added
    // to the comparison may enter qHash(), but one left out of it must not.
    EXPECT_EQ(qHash(a), qHash(b));
    // Each copy changes one field, which shows that role and username both take part in the
    // comparison.
    EXPECT_FALSE(a == a.copyWith({ .role = UserRole::manager }));
    EXPECT_FALSE(a == a.copyWith({ .username = QStringLiteral("other") }));

    // copyWith() replaces the fields that are given and keeps the others, here id and creation
    // time. The permission list is replaced as a whole.
    const AuthUser renamed = a.copyWith(
            { .name = QStringLiteral("Veli"), .permissions = QStringList { "reports:view" } });
    EXPECT_EQ(renamed.id(), a.id());
    EXPECT_EQ(renamed.createdAt(), a.createdAt());
    EXPECT_EQ(renamed.name(), QStringLiteral("Veli"));
    EXPECT_TRUE(renamed.hasPermission(QStringLiteral("reports:view")));
    // The user has a permission and a creation time, but neither appears in the text. The role is
    // written as its bare name, unlike toString(UserRole), which puts the type in front.
    EXPECT_EQ(a.toString(),
              QStringLiteral("AuthUser(id: u1, companyId: comp-1, name: Ayşe, email: "
                             "ayse@example.com, username: ayse, role: cashier)"));
}

// One table for the role × key × allowed-roles rule every guard applies.
TEST(PermissionGuardTest, RoleKeyAndAllowedRolesMatrix)
{
    using Roles = std::optional<std::vector<UserRole>>;
    // The restriction used for the recovery settings in several cases below; it leaves admin out.
    const Roles ownerAndSysadmin = std::vector<UserRole> { UserRole::owner, UserRole::sysadmin };
    struct Case
    {
        const char *name;
        std::optional<UserRole> role; // nullopt: nobody signed in
        QStringList keys;
        Permission permission;
        // Empty means no restriction by role, which is what {} gives in the table.
        Roles allowedRoles;
        bool permissionGuard;
        bool adminGuard;
    };
    // The allowed roles come first: when given, they shut out even an owner who is not listed.
    // Within them, owner and sysadmin pass without keys, while other roles need the exact key.
    // Admin is no exception: without reports:view the permission guard refuses it. The admin guard
    // looks at the role alone, so an admin without keys passes and a manager holding all keys does
    // not.
    const Case cases[] = {
        { "owner without keys", UserRole::owner, {}, Permission::settingsAudit, {}, true, true },
        { "sysadmin without keys",
          UserRole::sysadmin,
          {},
          Permission::reportsFinancial,
          {},
          true,
          true },
        { "admin needs the key", UserRole::admin, {}, Permission::reportsView, {}, false, true },
        { "admin with the key",
          UserRole::admin,
          { "reports:view" },
          Permission::reportsView,
          {},
          true,
          true },
        { "manager with the key",
          UserRole::manager,
          { "reports:view" },
          Permission::reportsView,
          {},
          true,
          false },
        { "manager with every key is no admin",
          UserRole::manager,
          permissionKeys(allPermissions()),
          Permission::adminUsers,
          {},
          true,
          false },
        { "cashier without the key",
          UserRole::cashier,
          { "sales:view" },
          Permission::reportsView,
          {},
          false,
          false },
        { "staff with the key",
          UserRole::staff,
          { "sales:create" },
          Permission::salesCreate,
          {},
          true,
          false },
        { "admin with the key outside allowed roles",
          UserRole::admin,
          { "settings:recovery" },
          Permission::settingsRecovery,
          ownerAndSysadmin,
          false,
          true },
        { "owner inside allowed roles",
          UserRole::owner,
          {},
          Permission::settingsRecovery,
          ownerAndSysadmin,
          true,
          true },
        { "owner outside allowed roles",
          UserRole::owner,
          {},
          Permission::settingsRecovery,
          std::vector<UserRole> { UserRole::sysadmin },
          false,
          true },
        { "a key of another area",
          UserRole::cashier,
          { "reports:view" },
          Permission::salesView,
          {},
          false,
          false },
        { "nobody signed in", std::nullopt, {}, Permission::salesView, {}, false, false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<AuthUser> u
                = c.role ? std::optional(user(*c.role, c.keys)) : std::nullopt;
        // Points into u, so u has to stay in scope for both guard calls. A null pointer stands for
        // nobody signed in, which both guards refuse.
        const AuthUser *signedIn = u ? &*u : nullptr;
        EXPECT_EQ(PermissionGuard::allowsPermission(signedIn, c.permission, c.allowedRoles),
                  c.permissionGuard);
        EXPECT_EQ(PermissionGuard::allowsAdmin(signedIn), c.adminGuard);
    }
    // hasPermission() looks only at the user's own key list and gives an owner no special
    // treatment. Code that should let owners through has to ask PermissionGuard instead.
    EXPECT_FALSE(user(UserRole::owner).hasPermission(QStringLiteral("settings:audit")));
    // The given text is placed into the second line of the message as the name of the operation.
    EXPECT_EQ(PermissionGuard::denialMessage(QStringLiteral("Raporlar Yetkisi")),
              QStringLiteral("Bu işlem için gerekli yetkiye sahip değilsiniz.\n(İşlem: Raporlar "
                             "Yetkisi)"));
}

} // namespace
} // namespace korvane
