#include "infrastructure/repositories/sqlite_user_repository.h"

#include "config/turkish_normalization.h"
#include "domain/models/permission.h"
#include "domain/models/row_fields.h"
#include "domain/services/password_hash_service.h"
#include "domain/services/telemetry_service.h"
#include "platform/clock/clock.h"

namespace korvane {
namespace {

const QString kUsersTable = QStringLiteral("users");

std::string permissionsText(const QStringList &keys)
{
    Json list = Json::array();
    for (const QString &key : keys)
        list.push_back(key);
    return json::dump(list);
}

// nullopt when the stored text is not a JSON array of texts.
std::optional<QStringList> readPermissions(const QString &text)
{
    const std::optional<Json> list = json::parse(text.toUtf8());
    if (!list || !list->is_array())
        return std::nullopt;
    QStringList keys;
    for (const Json &key : *list) {
        if (!key.is_string())
            return std::nullopt;
        keys.append(key.get<QString>());
    }
    return keys;
}

} // namespace

SqliteUserRepository::SqliteUserRepository(std::shared_ptr<DbGateway> gateway)
    : m_gateway(std::move(gateway))
{ }

AuthUser SqliteUserRepository::mapRow(const Json &stored)
{
    AuthUser::Fields f;
    f.role = userRoleFromText(row::optionalText(stored, "role").value_or(QString()));
    f.id = row::optionalText(stored, "id").value_or(QString());
    f.name = row::optionalText(stored, "name").value_or(QString());
    f.email = row::optionalText(stored, "email").value_or(QString());
    f.username = row::optionalText(stored, "username");
    f.pin = row::optionalText(stored, "pin_hash");
    f.businessCode = row::optionalText(stored, "business_code");
    const Json &permissions = row::field(stored, "permissions");
    if (permissions.is_null()) {
        f.permissions = permissionKeys(permissionsForRole(f.role));
    } else {
        const std::optional<QStringList> keys = permissions.is_string()
                ? readPermissions(permissions.get<QString>())
                : std::nullopt;
        if (!keys) {
            Json data = Json::object();
            data["user_id"] = f.id;
            TelemetryService::instance().logStructured(
                    QStringLiteral("user_permissions_unreadable"), LogLevel::warning, data);
        }
        f.permissions = keys.value_or(QStringList());
    }
    const std::optional<QString> created = row::optionalText(stored, "created_at");
    f.createdAt = (created ? json::readDateTime(*created) : std::nullopt)
                          .value_or(Clock::instance().now());
    return AuthUser(std::move(f));
}

std::optional<AuthUser> SqliteUserRepository::findByUsername(const QString &text)
{
    const QString typed = TurkishNormalization::normalizeTurkish(text);
    if (typed.isEmpty())
        return std::nullopt;
    // SQLite cannot fold Turkish letters, and a workstation keeps a handful of users: they are
    // compared here.
    const auto names = [&](const Json &row, const char *column) {
        const std::optional<QString> value = row::optionalText(row, column);
        return value && TurkishNormalization::normalizeTurkish(*value) == typed;
    };
    const Rows rows = m_gateway->query(kUsersTable, { .where = QStringLiteral("is_active = 1") });
    const Json *found = nullptr;
    for (const Json &row : rows) {
        if (!names(row, "username") && !names(row, "email"))
            continue;
        if (found)
            return std::nullopt;
        found = &row;
    }
    return found ? std::optional<AuthUser>(mapRow(*found)) : std::nullopt;
}

std::vector<AuthUser> SqliteUserRepository::findAll()
{
    const Rows rows = m_gateway->query(kUsersTable, { .orderBy = QStringLiteral("name ASC") });
    std::vector<AuthUser> users;
    users.reserve(rows.size());
    for (const Json &row : rows)
        users.push_back(mapRow(row));
    return users;
}

std::optional<QString> SqliteUserRepository::getPasswordHash(const QString &userId)
{
    const Rows rows = m_gateway->query(kUsersTable,
                                       { .columns = { QStringLiteral("password_hash") },
                                         .where = QStringLiteral("id = ?"),
                                         .whereArgs = { userId } });
    if (rows.empty())
        return std::nullopt;
    return row::optionalText(rows.front(), "password_hash");
}

void SqliteUserRepository::insertUser(const AuthUser &user,
                                      const QString &passwordHash,
                                      const std::optional<QString> &username,
                                      const std::optional<QString> &businessCode,
                                      const std::optional<QString> &pinHash)
{
    Json row = Json::object();
    row["id"] = user.id();
    row["name"] = user.name();
    row["email"] = user.email();
    row["password_hash"] = passwordHash;
    row["role"] = userRoleName(user.role());
    row["is_active"] = 1;
    row["created_at"] = json::toIso8601(user.createdAt());
    row["updated_at"] = json::nowIso8601();
    if (const std::optional<QString> name = username ? username : user.username())
        row["username"] = *name;
    if (pinHash)
        row["pin_hash"] = *pinHash;
    if (businessCode)
        row["business_code"] = *businessCode;
    row["permissions"] = permissionsText(user.permissions());
    // The row of this id is replaced as a whole; a clash with another user's e-mail address or
    // user name aborts and leaves that user's row alone.
    m_gateway->transaction([&] {
        m_gateway->delete_(kUsersTable, QStringLiteral("id = ?"), { user.id() });
        m_gateway->insert(kUsersTable, row, ConflictAlgorithm::abort);
    });
}

void SqliteUserRepository::saveOnlineUser(const AuthUser &user, const QString &passwordHash)
{
    // One statement: the row is never absent in between, and the columns the server knows
    // nothing of (PIN, business code, last sign-in, failed attempts) are left as they are.
    m_gateway->rawInsert(
            QStringLiteral("INSERT INTO users (id, name, email, password_hash, role, is_active, "
                           "created_at, updated_at, username, permissions) "
                           "VALUES (?, ?, ?, ?, ?, 1, ?, ?, ?, ?) "
                           "ON CONFLICT (id) DO UPDATE SET name = excluded.name, "
                           "email = excluded.email, password_hash = excluded.password_hash, "
                           "role = excluded.role, permissions = excluded.permissions, "
                           "is_active = 1, updated_at = excluded.updated_at"),
            { user.id(),
              user.name(),
              user.email(),
              passwordHash,
              userRoleName(user.role()),
              json::toIso8601(user.createdAt()),
              json::nowIso8601(),
              user.username() ? Json(*user.username()) : Json(),
              permissionsText(user.permissions()) });
}

void SqliteUserRepository::updateUserFields(const AuthUser &user, const UserFieldUpdates &updates)
{
    Json values = Json::object();
    values["name"] = user.name();
    values["email"] = user.email();
    values["role"] = userRoleName(user.role());
    values["updated_at"] = json::nowIso8601();
    values["permissions"] = permissionsText(user.permissions());
    if (updates.passwordHash)
        values["password_hash"] = *updates.passwordHash;
    if (updates.isActive)
        values["is_active"] = *updates.isActive ? 1 : 0;
    if (const std::optional<QString> name = updates.username ? updates.username : user.username())
        values["username"] = *name;
    if (updates.pinHash)
        values["pin_hash"] = *updates.pinHash;
    if (updates.businessCode)
        values["business_code"] = *updates.businessCode;
    m_gateway->update(kUsersTable, values, QStringLiteral("id = ?"), { user.id() });
}

void SqliteUserRepository::updatePasswordHash(const QString &userId, const QString &passwordHash)
{
    Json values = Json::object();
    values["password_hash"] = passwordHash;
    values["updated_at"] = json::nowIso8601();
    m_gateway->update(kUsersTable, values, QStringLiteral("id = ?"), { userId });
}

void SqliteUserRepository::updateLastLogin(const QString &userId)
{
    Json values = Json::object();
    values["last_login"] = json::nowIso8601();
    m_gateway->update(kUsersTable, values, QStringLiteral("id = ?"), { userId });
}

int SqliteUserRepository::count()
{
    const Rows rows = m_gateway->rawQuery(QStringLiteral("SELECT COUNT(*) as count FROM users"));
    if (rows.empty())
        return 0;
    return int(row::integer(rows.front(), "count"));
}

int SqliteUserRepository::delete_(const QString &userId)
{
    return m_gateway->delete_(kUsersTable, QStringLiteral("id = ?"), { userId });
}

std::optional<QDateTime> SqliteUserRepository::getLastLogin(const QString &userId)
{
    const Rows rows = m_gateway->query(kUsersTable,
                                       { .columns = { QStringLiteral("last_login") },
                                         .where = QStringLiteral("id = ?"),
                                         .whereArgs = { userId } });
    if (rows.empty())
        return std::nullopt;
    const std::optional<QString> text = row::optionalText(rows.front(), "last_login");
    return text ? json::readDateTime(*text) : std::nullopt;
}

SignInLock SqliteUserRepository::getSignInLock(const QString &userId)
{
    const Rows rows = m_gateway->query(
            kUsersTable,
            { .columns = { QStringLiteral("failed_pin_attempts"), QStringLiteral("locked_until") },
              .where = QStringLiteral("id = ?"),
              .whereArgs = { userId } });
    if (rows.empty())
        return {};
    SignInLock lock;
    lock.failedAttempts = int(row::integer(rows.front(), "failed_pin_attempts"));
    const std::optional<QString> until = row::optionalText(rows.front(), "locked_until");
    lock.lockedUntil = until ? json::readDateTime(*until) : std::nullopt;
    return lock;
}

void SqliteUserRepository::saveSignInLock(const QString &userId, const SignInLock &lock)
{
    Json values = Json::object();
    values["failed_pin_attempts"] = lock.failedAttempts;
    values["locked_until"] = lock.lockedUntil ? Json(json::toIso8601(*lock.lockedUntil)) : Json();
    m_gateway->update(kUsersTable, values, QStringLiteral("id = ?"), { userId });
}

int SqliteUserRepository::upgradeLegacyHashes()
{
    return m_gateway->transaction([&] {
        const Rows rows = m_gateway->rawQuery(
                QStringLiteral("SELECT id, password_hash, pin_hash FROM users WHERE "
                               "substr(password_hash, 1, 16) = 'hashed_password_' OR "
                               "substr(pin_hash, 1, 16) = 'hashed_password_'"));
        const auto upgraded = [](const std::optional<QString> &stored) -> std::optional<QString> {
            if (!stored || !PasswordHashService::isLegacyHash(*stored))
                return std::nullopt;
            return PasswordHashService::hashPassword(stored->mid(16));
        };
        for (const Json &user : rows) {
            Json values = Json::object();
            if (const auto hash = upgraded(row::optionalText(user, "password_hash")))
                values["password_hash"] = *hash;
            if (const auto hash = upgraded(row::optionalText(user, "pin_hash")))
                values["pin_hash"] = *hash;
            values["updated_at"] = json::nowIso8601();
            m_gateway->update(
                    kUsersTable, values, QStringLiteral("id = ?"), { row::field(user, "id") });
        }
        return int(rows.size());
    });
}

} // namespace korvane
