#pragma once

#include "domain/models/auth_user.h"

#include <QString>

#include <optional>
#include <vector>

namespace korvane {

// Who may change which local user. Keeping users lets one grant roles and keys, so the rules
// stop it from being a way up: a user manages only users of at most their own rank (and
// themselves), gives no role above their own and no key they could not use themselves, never
// changes their own role or removes their own account, and the workstation keeps at least one
// owner and at least one administering user (owner, administrator, system administrator).
//
// Ranks from the top: owner, system administrator, administrator, manager, cashier, staff.
// Every refusal is a Turkish sentence the screens show as it stands.
class UserRankPolicy
{
public:
    static int rank(UserRole role);

    // Whether `actor` may keep users at all (the users permission; owners and system
    // administrators always).
    static bool mayManageUsers(const AuthUser *actor);
    // Whether `actor` may change or remove `target`: themselves, or a user of at most their rank.
    static bool mayManage(const AuthUser &actor, const AuthUser &target);
    static bool mayAssignRole(const AuthUser &actor, UserRole role);
    // Owners and system administrators may give every key, anyone else only keys of their own.
    static bool mayGrantKey(const AuthUser &actor, const QString &key);
    // The roles `actor` may give, in declared order.
    static std::vector<UserRole> assignableRoles(const AuthUser &actor);

    // Why each change is refused, or nullopt when it may go on. `users` are the stored users
    // before the change; `before` is the stored form of the changed user.
    static std::optional<QString> createRefusal(const AuthUser *actor,
                                                const AuthUser &created,
                                                const std::vector<AuthUser> &users);
    static std::optional<QString> updateRefusal(const AuthUser *actor,
                                                const AuthUser &before,
                                                const AuthUser &after,
                                                const std::vector<AuthUser> &users);
    static std::optional<QString> deleteRefusal(const AuthUser *actor,
                                                const AuthUser &target,
                                                const std::vector<AuthUser> &users);

    static QString noAccessMessage();
    static QString higherRankMessage();
    static QString higherRoleMessage();
    static QString ownRoleMessage();
    static QString ownAccountMessage();
    static QString foreignKeyMessage();
    static QString lastOwnerMessage();
    static QString lastAdministratorMessage();
};

} // namespace korvane
