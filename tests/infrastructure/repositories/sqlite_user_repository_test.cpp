#include "infrastructure/database/database_fixture.h"

#include "domain/models/permission.h"
#include "domain/services/password_hash_service.h"
#include "infrastructure/database/gateway/database_exceptions.h"
#include "infrastructure/repositories/sqlite_user_repository.h"

namespace korvane {
namespace {

class SqliteUserRepositoryTest : public test::LegacyDatabaseTest
{
protected:
    static AuthUser user(const QString &id,
                         const QString &email,
                         UserRole role = UserRole::cashier,
                         std::optional<QString> username = std::nullopt,
                         QString name = QStringLiteral("Ayşe"))
    {
        return AuthUser({ .id = id,
                          .name = std::move(name),
                          .email = email,
                          .username = std::move(username),
                          .role = role,
                          .permissions = defaultPermissionKeysForRole(role),
                          .createdAt = QDateTime(QDate(2026, 1, 5), QTime(9, 30), Qt::UTC) });
    }

    // An account as the server hands it over.
    static AuthUser veli()
    {
        return user(QStringLiteral("srv-1"),
                    QStringLiteral("veli@example.com"),
                    UserRole::cashier,
                    QStringLiteral("veli"));
    }

    Json row(const QString &id)
    {
        const Rows rows = gateway.query(QStringLiteral("users"),
                                        { .where = QStringLiteral("id = ?"), .whereArgs = { id } });
        return rows.empty() ? Json() : rows.front();
    }

    std::shared_ptr<DbGatewayImpl> shared
            = std::make_shared<DbGatewayImpl>(database);
    SqliteUserRepository repo { shared };
};

TEST_F(SqliteUserRepositoryTest, InsertStoresTheRowAndMapsItBack)
{
    EXPECT_EQ(repo.count(), 0);
    repo.insertUser(
            user(QStringLiteral("u1"), QStringLiteral("ayse@example.com"), UserRole::manager),
            QStringLiteral("pbkdf2$1$$x"),
            QStringLiteral("ayse"),
            QStringLiteral("DEFAULT"),
            QStringLiteral("pbkdf2$1$$pin"));
    const Json stored = row(QStringLiteral("u1"));
    EXPECT_EQ(stored["role"], "manager");
    EXPECT_EQ(stored["is_active"], 1);
    EXPECT_EQ(stored["created_at"], "2026-01-05T09:30:00.000Z");
    EXPECT_EQ(stored["username"], "ayse");
    Json keys = Json::array();
    for (const QString &key : defaultPermissionKeysForRole(UserRole::manager))
        keys.push_back(key);
    EXPECT_EQ(stored["permissions"].get<std::string>(), json::dump(keys));
    EXPECT_EQ(repo.getPasswordHash(QStringLiteral("u1")), QStringLiteral("pbkdf2$1$$x"));
    EXPECT_EQ(repo.getPasswordHash(QStringLiteral("nobody")), std::nullopt);

    const std::vector<AuthUser> all = repo.findAll();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].pin(), QStringLiteral("pbkdf2$1$$pin"));
    EXPECT_EQ(all[0].businessCode(), QStringLiteral("DEFAULT"));
    EXPECT_EQ(all[0].companyId(), QString());
    EXPECT_EQ(all[0].permissions(), defaultPermissionKeysForRole(UserRole::manager));
    EXPECT_EQ(repo.count(), 1);
}

// An online account sharing a local user's e-mail address must not wipe that user out; the
// table's unique e-mail refuses it instead, and the local user stays as it was.
TEST_F(SqliteUserRepositoryTest, NoRowOfAnotherUserIsReplacedOrOverwrittenByEmail)
{
    repo.insertUser(user(QStringLiteral("user-1"),
                         QStringLiteral("ali@example.com"),
                         UserRole::owner,
                         QStringLiteral("ali"),
                         QStringLiteral("Ali Yerel")),
                    QStringLiteral("local-hash"),
                    std::nullopt,
                    QStringLiteral("DEFAULT"),
                    QStringLiteral("pin-hash"));

    const AuthUser server = user(QStringLiteral("srv-9"),
                                 QStringLiteral("ali@example.com"),
                                 UserRole::cashier,
                                 QStringLiteral("ali.srv"),
                                 QStringLiteral("Ali"));
    EXPECT_THROW(repo.insertUser(server, QStringLiteral("server-hash")), SqliteException);
    EXPECT_THROW(repo.saveOnlineUser(server, QStringLiteral("server-hash")), SqliteException);
    repo.updateUserFields(server,
                          { .isActive = true, .passwordHash = QStringLiteral("server-hash") });

    const Json local = row(QStringLiteral("user-1"));
    EXPECT_EQ(local["name"], "Ali Yerel");
    EXPECT_EQ(local["role"], "owner");
    EXPECT_EQ(local["password_hash"], "local-hash");
    EXPECT_EQ(local["pin_hash"], "pin-hash");
    EXPECT_TRUE(row(QStringLiteral("srv-9")).is_null());
    EXPECT_EQ(repo.count(), 1);

    // The same user name within the business code is refused too.
    EXPECT_THROW(repo.insertUser(user(QStringLiteral("user-2"),
                                      QStringLiteral("b@example.com"),
                                      UserRole::cashier,
                                      QStringLiteral("ali")),
                                 QStringLiteral("h"),
                                 std::nullopt,
                                 QStringLiteral("DEFAULT")),
                 SqliteException);
    EXPECT_EQ(repo.count(), 1);
}

TEST_F(SqliteUserRepositoryTest, UpsertRules)
{
    const AuthUser first = veli();
    repo.insertUser(first, QStringLiteral("h1"));
    repo.updateLastLogin(QStringLiteral("srv-1"));
    repo.saveSignInLock(QStringLiteral("srv-1"), { 3, std::nullopt });

    // A later insert of the same id replaces its own row as a whole.
    repo.insertUser(
            first.copyWith({ .name = QStringLiteral("Veli Can"), .role = UserRole::manager }),
            QStringLiteral("h2"));
    Json stored = row(QStringLiteral("srv-1"));
    EXPECT_EQ(stored["name"], "Veli Can");
    EXPECT_EQ(stored["role"], "manager");
    EXPECT_EQ(stored["password_hash"], "h2");
    EXPECT_TRUE(stored["last_login"].is_null());
    EXPECT_EQ(repo.getSignInLock(QStringLiteral("srv-1")), SignInLock {});
    EXPECT_EQ(repo.count(), 1);

    // Updates write the given fields and keep the rest; only the row of that id changes.
    repo.updateUserFields(first.copyWith({ .email = QStringLiteral("veli2@example.com") }),
                          { .isActive = false, .pinHash = QStringLiteral("p") });
    stored = row(QStringLiteral("srv-1"));
    EXPECT_EQ(stored["email"], "veli2@example.com");
    EXPECT_EQ(stored["is_active"], 0);
    EXPECT_EQ(stored["pin_hash"], "p");
    EXPECT_EQ(stored["password_hash"], "h2");
    EXPECT_EQ(stored["username"], "veli");

    repo.updatePasswordHash(QStringLiteral("srv-1"), QStringLiteral("h3"));
    EXPECT_EQ(repo.getPasswordHash(QStringLiteral("srv-1")), QStringLiteral("h3"));
    EXPECT_EQ(repo.delete_(QStringLiteral("srv-1")), 1);
    EXPECT_EQ(repo.delete_(QStringLiteral("srv-1")), 0);
}

// The sign-in text names one active user by user name or e-mail address, folded the Turkish
// way; a display name names nobody, and a text that fits two users names neither.
TEST_F(SqliteUserRepositoryTest, FindByUsernameNamesOneActiveUserOrNone)
{
    const struct
    {
        const char *id, *email, *username, *name;
    } stored[] = {
        { "u1", "mehmet@example.com", "mehmet", "Mehmet Kaya" },
        { "u2", "sule.k@example.com", "şule", "Şule Koç" },
        { "u3", "pasif@example.com", "pasif", "Pasif" },
        { "u4", "a1@example.com", "ayşe", "Ayşe Bir" },
        { "u5", "a2@example.com", "ayse", "Ayşe İki" },
        { "u6", "m2@example.com", "kasa2", "mehmet" }, // a display name that is another's user name
        { "u7", "IŞIK@example.com", "isik.2", "Işık" },
    };
    for (const auto &u : stored) {
        repo.insertUser(user(QString::fromUtf8(u.id),
                             QString::fromUtf8(u.email),
                             UserRole::cashier,
                             QString::fromUtf8(u.username),
                             QString::fromUtf8(u.name)),
                        QStringLiteral("h"));
    }
    repo.updateUserFields(user(QStringLiteral("u3"), QStringLiteral("pasif@example.com")),
                          { .isActive = false });

    const struct
    {
        const char *typed;
        const char *found; // nullptr: none
    } cases[] = {
        { "  MEHMET@Example.com ", "u1" },
        { "Mehmet", "u1" },
        { "Mehmet Kaya", nullptr },
        { "ŞULE", "u2" },
        { "sule", "u2" },
        { "SULE.K@EXAMPLE.COM", "u2" },
        { "ışık@example.com", "u7" },
        { "Ayşe", nullptr },
        { "AYSE", nullptr },
        { "ayşe bir", nullptr },
        { "pasif", nullptr },
        { "kimse", nullptr },
        { "  ", nullptr },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        const std::optional<AuthUser> found = repo.findByUsername(QString::fromUtf8(c.typed));
        if (c.found) {
            ASSERT_TRUE(found);
            EXPECT_EQ(found->id(), QString::fromUtf8(c.found));
        } else {
            EXPECT_EQ(found, std::nullopt);
        }
    }
    EXPECT_EQ(repo.findAll().size(), 7u) << "inactive users are listed";
}

// The copy an online sign-in keeps: what the server vouches for is written, what only this
// workstation knows stays.
TEST_F(SqliteUserRepositoryTest, OnlineSaveWritesOnlyWhatTheServerVouchesFor)
{
    const AuthUser first = veli();
    repo.saveOnlineUser(first, QStringLiteral("h1"));
    Json stored = row(QStringLiteral("srv-1"));
    EXPECT_EQ(stored["username"], "veli");
    EXPECT_EQ(stored["is_active"], 1);
    EXPECT_EQ(stored["created_at"], "2026-01-05T09:30:00.000Z");
    EXPECT_TRUE(stored["pin_hash"].is_null());

    repo.updateUserFields(first,
                          { .isActive = false,
                            .pinHash = QStringLiteral("pin"),
                            .businessCode = QStringLiteral("SUBE-2") });
    repo.updateLastLogin(QStringLiteral("srv-1"));
    repo.saveSignInLock(QStringLiteral("srv-1"), { 3, std::nullopt });
    const Json before = row(QStringLiteral("srv-1"));

    repo.saveOnlineUser(
            AuthUser({ .id = first.id(),
                       .name = QStringLiteral("Veli Can"),
                       .email = QStringLiteral("veli.can@example.com"),
                       .role = UserRole::manager,
                       .permissions = defaultPermissionKeysForRole(UserRole::manager),
                       .createdAt = QDateTime(QDate(2026, 3, 1), QTime(0, 0), Qt::UTC) }),
            QStringLiteral("h2"));

    stored = row(QStringLiteral("srv-1"));
    EXPECT_EQ(stored["name"], "Veli Can");
    EXPECT_EQ(stored["email"], "veli.can@example.com");
    EXPECT_EQ(stored["role"], "manager");
    EXPECT_EQ(repo.findAll().at(0).permissions(), defaultPermissionKeysForRole(UserRole::manager));
    EXPECT_EQ(stored["password_hash"], "h2");
    EXPECT_EQ(stored["is_active"], 1);
    for (const char *kept :
         { "pin_hash", "business_code", "last_login", "username", "created_at", "locked_until" })
        EXPECT_EQ(stored[kept], before[kept]) << kept;
    EXPECT_EQ(repo.getSignInLock(QStringLiteral("srv-1")).failedAttempts, 3);
    EXPECT_EQ(repo.count(), 1);
}

// A missing permission list means the role's defaults; a damaged one means none at all, and it
// hides no other user.
TEST_F(SqliteUserRepositoryTest, PermissionColumnMapping)
{
    const auto raw = [&](const char *id, const char *role, Json permissions) {
        Json r = Json::object();
        r["id"] = id;
        r["name"] = id;
        r["email"] = QStringLiteral("%1@example.com").arg(QLatin1String(id));
        r["password_hash"] = "h";
        r["role"] = role;
        r["created_at"] = "2026-01-05T12:30:00.000";
        r["updated_at"] = "2026-01-05T12:30:00.000";
        r["permissions"] = std::move(permissions);
        gateway.insert(QStringLiteral("users"), r);
    };
    raw("a", "MANAGER", nullptr);
    raw("b", "Kasiyer", "not json");
    raw("c", "admin", R"(["reports:view", 5])");
    raw("d", "staff", R"(["sales:view"])");

    std::map<QString, AuthUser> byId;
    for (const AuthUser &u : repo.findAll())
        byId.emplace(u.id(), u);
    ASSERT_EQ(byId.size(), 4u);
    EXPECT_EQ(byId.at("a").role(), UserRole::manager);
    EXPECT_EQ(byId.at("a").permissions().size(), 19);
    EXPECT_EQ(byId.at("a").permissions(), permissionKeys(permissionsForRole(UserRole::manager)));
    EXPECT_EQ(byId.at("b").role(), UserRole::cashier);
    EXPECT_TRUE(byId.at("b").permissions().isEmpty());
    EXPECT_TRUE(byId.at("c").permissions().isEmpty());
    EXPECT_EQ(byId.at("d").permissions(), QStringList { "sales:view" });
    EXPECT_EQ(byId.at("d").createdAt(), QDateTime(QDate(2026, 1, 5), QTime(12, 30)));
}

TEST_F(SqliteUserRepositoryTest, SignInLockAndLastLoginLiveInTheRow)
{
    repo.insertUser(user(QStringLiteral("u1"), QStringLiteral("a@example.com")),
                    QStringLiteral("h"));
    EXPECT_EQ(repo.getSignInLock(QStringLiteral("u1")), SignInLock {});
    EXPECT_EQ(repo.getLastLogin(QStringLiteral("u1")), std::nullopt);

    const ScopedClock clock(
            std::make_shared<ManualClock>(QDateTime(QDate(2026, 2, 1), QTime(8, 0))));
    repo.updateLastLogin(QStringLiteral("u1"));
    EXPECT_EQ(row(QStringLiteral("u1"))["last_login"], "2026-02-01T08:00:00.000");
    EXPECT_EQ(repo.getLastLogin(QStringLiteral("u1")), QDateTime(QDate(2026, 2, 1), QTime(8, 0)));

    const SignInLock locked { 0, QDateTime(QDate(2026, 2, 1), QTime(8, 15)) };
    repo.saveSignInLock(QStringLiteral("u1"), locked);
    EXPECT_EQ(repo.getSignInLock(QStringLiteral("u1")), locked);
    EXPECT_EQ(repo.getSignInLock(QStringLiteral("nobody")), SignInLock {});
}

TEST_F(SqliteUserRepositoryTest, LegacyPlainPasswordsAreHashedInPlace)
{
    repo.insertUser(user(QStringLiteral("old"), QStringLiteral("old@example.com")),
                    QStringLiteral("hashed_password_gizli şifre"),
                    std::nullopt,
                    std::nullopt,
                    QStringLiteral("hashed_password_1234"));
    const QString modern = PasswordHashService::hashPassword(QStringLiteral("yeni"));
    repo.insertUser(user(QStringLiteral("new"), QStringLiteral("new@example.com")), modern);

    EXPECT_EQ(repo.upgradeLegacyHashes(), 1);
    const QString password = *repo.getPasswordHash(QStringLiteral("old"));
    const QString pin = row(QStringLiteral("old"))["pin_hash"].get<QString>();
    EXPECT_TRUE(password.startsWith(QLatin1String("pbkdf2$10000$")));
    EXPECT_FALSE(password.contains(QStringLiteral("gizli")));
    EXPECT_TRUE(PasswordHashService::verifyPassword(QStringLiteral("gizli şifre"), password));
    EXPECT_TRUE(PasswordHashService::verifyPassword(QStringLiteral("1234"), pin));
    EXPECT_EQ(repo.getPasswordHash(QStringLiteral("new")), modern);
    EXPECT_EQ(repo.upgradeLegacyHashes(), 0);
}

} // namespace
} // namespace korvane
