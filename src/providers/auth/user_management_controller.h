#pragma once

#include "domain/models/auth_user.h"
#include "platform/container/container.h"

#include <QString>

#include <optional>
#include <vector>

namespace korvane {

// The state holder of user management: forwards to the account operations of the sign-in
// service once the rank rules (UserRankPolicy) admit the signed-in user's change, and records
// each change in the plain audit log and in the chained audit trail. It keeps no state: the
// services and the signed-in user are read at every call.
class UserManagementController
{
public:
    explicit UserManagementController(Ref ref);

    // Every local user by name; empty when reading fails.
    std::vector<AuthUser> getUsers();
    // The signed-in user the rules are applied for.
    std::optional<AuthUser> actor() const;

    // Each throws auth::AuthException with the rule's message when the rules refuse the change
    // (nothing is then written); failures of the account operation reach the caller and nothing
    // is recorded. Recording never fails the change.
    void createUser(const AuthUser &user,
                    const QString &password,
                    const std::optional<QString> &pin = std::nullopt);
    void updateUser(const AuthUser &user,
                    const std::optional<QString> &newPassword = std::nullopt,
                    const std::optional<QString> &newPin = std::nullopt);
    void deleteUser(const QString &userId);

    // The compact JSON the records carry: {"id","name","role"}, or {"id"} for a removal.
    static QString userDetails(const AuthUser &user);
    static QString removalDetails(const QString &userId);

private:
    AuthUser storedUser(const std::vector<AuthUser> &users, const QString &id) const;
    void record(const QString &action,
                const QString &userId,
                const QString &details,
                const std::optional<QString> &before) noexcept;

    Ref m_ref;
};

extern const Provider<UserManagementController> userManagementControllerProvider;

} // namespace korvane
