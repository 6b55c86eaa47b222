#pragma once

#include "domain/models/user_role.h"
#include "platform/json/json.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

namespace korvane {

// The signed-in or stored user that the whole program passes around. It comes from the cloud
// account service at sign-in, from the local `users` table, or from the copy of the signed-in
// user kept in the preference store; all three give this one immutable value.
class AuthUser
{
public:
    struct Fields
    {
        QString id;
        QString companyId; // empty for users read from the local table
        QString name;
        QString email; // empty when there is none
        std::optional<QString> username;
        std::optional<QString> pin; // the stored PIN hash of a local user
        std::optional<QString> businessCode;
        UserRole role = UserRole::cashier;
        QStringList permissions;
        QDateTime createdAt;
    };

    // What copyWith may replace; nullopt keeps the current value.
    struct Changes
    {
        std::optional<QString> name;
        std::optional<QString> email;
        std::optional<QString> username;
        std::optional<UserRole> role;
        std::optional<QStringList> permissions;
    };

    explicit AuthUser(Fields fields);

    const QString &id() const { return m_f.id; }
    const QString &companyId() const { return m_f.companyId; }
    const QString &name() const { return m_f.name; }
    const QString &email() const { return m_f.email; }
    const std::optional<QString> &username() const { return m_f.username; }
    const std::optional<QString> &pin() const { return m_f.pin; }
    const std::optional<QString> &businessCode() const { return m_f.businessCode; }
    UserRole role() const { return m_f.role; }
    const QStringList &permissions() const { return m_f.permissions; }
    const QDateTime &createdAt() const { return m_f.createdAt; }

    // Plain membership of the key in the user's own list; the role plays no part.
    bool hasPermission(const QString &key) const { return m_f.permissions.contains(key); }

    // id, companyId, pin, businessCode and createdAt are always kept.
    AuthUser copyWith(const Changes &changes) const;

    // The map kept in the preference store as the copy of the signed-in user: "id",
    // "companyId", "name", "email", "username", "pin", "businessCode", "role", "permissions",
    // "created_at". "pin" is always null: the copy is a plain file, and a PIN hash in it could be
    // brute-forced offline in moments, so the hash stays in the users table only.
    Json toMap() const;
    QString toJson() const;

    // The reverse of toMap. Throws TypeError when "id" or "name" is not a text, when
    // "permissions" is not a list of texts or an optional text field holds another kind, and
    // FormatError when "created_at" is not ISO-8601 text; the caller drops such a copy. The role
    // is matched exactly; an unknown or missing role gives cashier.
    static AuthUser fromMap(const Json &map);
    // Also FormatError for text that is not a JSON object.
    static AuthUser fromJson(const QString &json);

    // id, companyId, name, email, username, pin, businessCode and role; permissions and
    // createdAt are not compared.
    bool operator==(const AuthUser &other) const;

    // "AuthUser(id: …, companyId: …, name: …, email: …, username: …, role: …)".
    QString toString() const;

private:
    Fields m_f;
};

// Combines id, companyId, name, email and role, so equal users hash alike.
size_t qHash(const AuthUser &user, size_t seed = 0) noexcept;

} // namespace korvane
