/*
 * Converts a user to and from the stored JSON copy, and gives it copying, comparison, hashing and
 * a printed form. toJson wraps toMap and fromJson wraps fromMap, so the field rules sit in one
 * place for each direction. The round trip is not complete: toMap writes "pin" as null, so a user
 * with a PIN hash comes back without it and no longer equals the source. There are no setters;
 * copyWith returns a changed copy.
 */
#include "domain/models/auth_user.h"

#include "domain/models/row_fields.h"
#include "platform/errors/format_error.h"
#include "platform/errors/type_error.h"

#include <QHash>

namespace korvane {
namespace {

QString requiredUserText(const Json &map, const char *key)
{
    const Json &value = row::field(map, key);
    if (!value.is_string())
        throw TypeError(QStringLiteral("AuthUser: \"%1\" must be a text").arg(QLatin1String(key)));
    return value.get<QString>();
}

std::optional<QString> optionalUserText(const Json &map, const char *key)
{
    const Json &value = row::field(map, key);
    if (value.is_null())
        return std::nullopt;
    if (!value.is_string())
        throw TypeError(
                QStringLiteral("AuthUser: \"%1\" must be a text or null").arg(QLatin1String(key)));
    return value.get<QString>();
}

} // namespace

AuthUser::AuthUser(Fields fields)
    : m_f(std::move(fields))
{ }

// A username once set can be replaced here but not taken away, because nullopt means keep. An
// empty permissions list is a real value and removes every key.
AuthUser AuthUser::copyWith(const Changes &changes) const
{
    Fields f = m_f;
    if (changes.name)
        f.name = *changes.name;
    if (changes.email)
        f.email = *changes.email;
    if (changes.username)
        f.username = *changes.username;
    if (changes.role)
        f.role = *changes.role;
    if (changes.permissions)
        f.permissions = *changes.permissions;
    return AuthUser(std::move(f));
}

Json AuthUser::toMap() const
{
    Json map = Json::object();
    map["id"] = m_f.id;
    map["companyId"] = m_f.companyId;
    map["name"] = m_f.name;
    map["email"] = m_f.email;
    map["username"] = row::optionalJson(m_f.username);
    map["pin"] = nullptr;
    map["businessCode"] = row::optionalJson(m_f.businessCode);
    map["role"] = userRoleName(m_f.role);
    Json keys = Json::array();
    for (const QString &key : m_f.permissions)
        keys.push_back(key);
    map["permissions"] = std::move(keys);
    map["created_at"] = json::toIso8601(m_f.createdAt);
    return map;
}

QString AuthUser::toJson() const
{
    return QString::fromStdString(json::dump(toMap()));
}

AuthUser AuthUser::fromMap(const Json &map)
{
    if (!map.is_object())
        throw TypeError(QStringLiteral("AuthUser: the stored user is not a map"));
    Fields f;
    f.id = requiredUserText(map, "id");
    f.companyId = optionalUserText(map, "companyId").value_or(QString());
    f.name = requiredUserText(map, "name");
    f.email = optionalUserText(map, "email").value_or(QString());
    f.username = optionalUserText(map, "username");
    f.pin = optionalUserText(map, "pin");
    f.businessCode = optionalUserText(map, "businessCode");
    // The kind is tested before the text is taken out, so a role that is a number or null ends as
    // cashier, just as an unknown name does, instead of throwing.
    const Json &role = row::field(map, "role");
    f.role = (role.is_string() ? userRoleFromName(role.get<QString>()) : std::nullopt)
                     .value_or(UserRole::cashier);
    // The list is required even for a user without permissions, for whom toMap writes an empty
    // list rather than null.
    const Json &permissions = row::field(map, "permissions");
    if (!permissions.is_array())
        throw TypeError(QStringLiteral("AuthUser: \"permissions\" must be a list"));
    // One key of the wrong kind rejects the whole user instead of being skipped. Order and
    // duplicates are kept.
    for (const Json &key : permissions) {
        if (!key.is_string())
            throw TypeError(QStringLiteral("AuthUser: a permission key must be a text"));
        f.permissions.append(key.get<QString>());
    }
    const QString created = requiredUserText(map, "created_at");
    const std::optional<QDateTime> createdAt = json::readDateTime(created);
    if (!createdAt)
        throw FormatError(QStringLiteral("Invalid date format"), created);
    f.createdAt = *createdAt;
    return AuthUser(std::move(f));
}

AuthUser AuthUser::fromJson(const QString &text)
{
    // Valid JSON such as [] or 5 is turned away here too, so it fails with FormatError; passed on
    // to fromMap it would be a TypeError.
    const std::optional<Json> map = json::parse(text.toUtf8());
    if (!map || !map->is_object())
        throw FormatError(QStringLiteral("Unexpected character"), text);
    return fromMap(*map);
}

// A copyWith that changes only permissions still equals its source, so this operator cannot be
// used to notice a change of rights.
bool AuthUser::operator==(const AuthUser &other) const
{
    return m_f.id == other.m_f.id && m_f.companyId == other.m_f.companyId
            && m_f.name == other.m_f.name && m_f.email == other.m_f.email
            && m_f.username == other.m_f.username && m_f.pin == other.m_f.pin
            && m_f.businessCode == other.m_f.businessCode && m_f.role == other.m_f.role;
}

QString AuthUser::toString() const
{
    return QStringLiteral("AuthUser(id: ") + m_f.id + QStringLiteral(", companyId: ")
            + m_f.companyId + QStringLiteral(", name: ") + m_f.name + QStringLiteral(", email: ")
            + m_f.email + QStringLiteral(", username: ")
            + m_f.username.value_or(QStringLiteral("null")) + QStringLiteral(", role: ")
            + userRoleName(m_f.role) + QLatin1Char(')');
}

// May only use fields that operator== compares: adding permissions or createdAt would let equal
// users hash apart and be missed in a QHash or QSet. Users that differ only in username, pin or
// businessCode share a hash, and operator== tells them apart.
size_t qHash(const AuthUser &user, size_t seed) noexcept
{
    return ::qHash(user.id(), seed) ^ ::qHash(user.companyId(), seed) ^ ::qHash(user.name(), seed)
            ^ ::qHash(user.email(), seed) ^ ::qHash(int(user.role()), seed);
}

} // namespace korvane
