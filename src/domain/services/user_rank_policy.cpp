/*
 * Decides whether one user may create, change or delete another, answering with a refusal message
 * or nullopt. Each decision runs from the actor's right to keep users, through rank and role, to
 * the granted keys or the holders that must remain, and the first failed check supplies the
 * message. Role comparisons go through one numeric rank, while key grants and the count of
 * administering users rest on separate role sets. Nothing is stored here: the last-holder rules
 * compare the roles before a change with a list built as if it had been made.
 */
#include "domain/services/user_rank_policy.h"

#include "domain/models/permission.h"
#include "domain/services/permission_guard.h"

#include <algorithm>

namespace korvane {

namespace {

bool administers(UserRole role)
{
    return role == UserRole::owner || role == UserRole::admin || role == UserRole::sysadmin;
}

// Narrower than administers(): an admin counts as an administering user but can grant only keys
// from their own permissions.
bool passesEveryCheck(UserRole role)
{
    return role == UserRole::owner || role == UserRole::sysadmin;
}

// The keys of `after` that neither `before` held nor `defaults` bring: the ones someone chose.
QStringList
addedKeys(const QStringList &after, const QStringList &before, const QStringList &defaults)
{
    QStringList added;
    // With after {a, b, c}, before {a} and defaults {b}, only c is returned. Removed keys never
    // show up, so taking a key away needs no right to that key.
    for (const QString &key : after)
        if (!before.contains(key) && !defaults.contains(key))
            added.append(key);
    return added;
}

std::optional<QString> keyRefusal(const AuthUser &actor, const QStringList &added)
{
    for (const QString &key : added)
        if (!UserRankPolicy::mayGrantKey(actor, key))
            return UserRankPolicy::foreignKeyMessage();
    return std::nullopt;
}

// The owner and the administering roles must each keep a holder once they have one.
std::optional<QString> keepsHolders(const std::vector<UserRole> &before,
                                    const std::vector<UserRole> &after)
{
    const auto owners = [](const std::vector<UserRole> &roles) {
        return std::count(roles.begin(), roles.end(), UserRole::owner);
    };
    const auto administrators = [](const std::vector<UserRole> &roles) {
        return std::count_if(roles.begin(), roles.end(), administers);
    };
    // The owner rule is tested first because an owner also counts as an administrator: losing a
    // sole owner who is the only administrator as well gives the owner message. A list that had no
    // holder before the change is not blocked.
    if (owners(before) > 0 && owners(after) == 0)
        return UserRankPolicy::lastOwnerMessage();
    if (administrators(before) > 0 && administrators(after) == 0)
        return UserRankPolicy::lastAdministratorMessage();
    return std::nullopt;
}

std::vector<UserRole> rolesOf(const std::vector<AuthUser> &users)
{
    std::vector<UserRole> roles;
    for (const AuthUser &user : users)
        roles.push_back(user.role());
    return roles;
}

} // namespace

int UserRankPolicy::rank(UserRole role)
{
    // Only the order of these numbers matters, since they are compared with each other and not
    // stored here. Without a default label, a compiler can warn when a new role is left out.
    switch (role) {
    case UserRole::owner:
        return 5;
    case UserRole::sysadmin:
        return 4;
    case UserRole::admin:
        return 3;
    case UserRole::manager:
        return 2;
    case UserRole::cashier:
        return 1;
    case UserRole::staff:
        return 0;
    }
    // A value outside the listed roles ranks as low as staff.
    return 0;
}

bool UserRankPolicy::mayManageUsers(const AuthUser *actor)
{
    return PermissionGuard::allowsPermission(actor, Permission::settingsUsers);
}

bool UserRankPolicy::mayManage(const AuthUser &actor, const AuthUser &target)
{
    // Equal rank is enough: an admin (3) may manage another admin but not a sysadmin (4). The id
    // test lets users edit themselves even if their stored role ranks above the one the actor
    // object carries.
    return actor.id() == target.id() || rank(target.role()) <= rank(actor.role());
}

bool UserRankPolicy::mayAssignRole(const AuthUser &actor, UserRole role)
{
    return rank(role) <= rank(actor.role());
}

bool UserRankPolicy::mayGrantKey(const AuthUser &actor, const QString &key)
{
    return passesEveryCheck(actor.role()) || actor.hasPermission(key);
}

std::vector<UserRole> UserRankPolicy::assignableRoles(const AuthUser &actor)
{
    std::vector<UserRole> roles;
    for (UserRole role : kAllUserRoles)
        if (mayAssignRole(actor, role))
            roles.push_back(role);
    return roles;
}

// The stored users go unused, because adding an account cannot lower the number of owners or
// administrators.
std::optional<QString> UserRankPolicy::createRefusal(const AuthUser *actor,
                                                     const AuthUser &created,
                                                     const std::vector<AuthUser> &)
{
    // Must stay first: the checks below dereference actor, so a null one has to be turned away
    // here.
    if (!mayManageUsers(actor))
        return noAccessMessage();
    if (!mayAssignRole(*actor, created.role()))
        return higherRoleMessage();
    // A new user has no earlier keys, so every key beyond the role's defaults must be one the
    // actor may grant.
    return keyRefusal(
            *actor,
            addedKeys(created.permissions(), {}, defaultPermissionKeysForRole(created.role())));
}

std::optional<QString> UserRankPolicy::updateRefusal(const AuthUser *actor,
                                                     const AuthUser &before,
                                                     const AuthUser &after,
                                                     const std::vector<AuthUser> &users)
{
    if (!mayManageUsers(actor))
        return noAccessMessage();
    if (!mayManage(*actor, before))
        return higherRankMessage();
    const bool roleChanged = before.role() != after.role();
    if (roleChanged) {
        // Comes before the rank test, which would let an actor step down to a lower role.
        if (actor->id() == before.id())
            return ownRoleMessage();
        if (!mayAssignRole(*actor, after.role()))
            return higherRoleMessage();
    }
    // Defaults are excused only when the role changes. With the role unchanged, adding back a
    // default key that was removed earlier counts as a grant and needs the actor's right to it.
    const QStringList defaults
            = roleChanged ? defaultPermissionKeysForRole(after.role()) : QStringList();
    if (auto refusal
        = keyRefusal(*actor, addedKeys(after.permissions(), before.permissions(), defaults)))
        return refusal;
    // The roles as they would stand after the update. If {admin, cashier} becomes {manager,
    // cashier}, administrators fall from 1 to 0 and the change is refused.
    std::vector<UserRole> changed;
    for (const AuthUser &user : users)
        changed.push_back(user.id() == before.id() ? after.role() : user.role());
    return keepsHolders(rolesOf(users), changed);
}

std::optional<QString> UserRankPolicy::deleteRefusal(const AuthUser *actor,
                                                     const AuthUser &target,
                                                     const std::vector<AuthUser> &users)
{
    if (!mayManageUsers(actor))
        return noAccessMessage();
    // Tested before mayManage(), which accepts the actor's own id and would let the deletion
    // through.
    if (actor->id() == target.id())
        return ownAccountMessage();
    if (!mayManage(*actor, target))
        return higherRankMessage();
    std::vector<UserRole> remaining;
    for (const AuthUser &user : users)
        if (user.id() != target.id())
            remaining.push_back(user.role());
    // `users` must still contain the target, otherwise both lists are equal and the loss of a last
    // holder goes unnoticed.
    return keepsHolders(rolesOf(users), remaining);
}

QString UserRankPolicy::noAccessMessage()
{
    return QStringLiteral("Kullanıcı yönetimi için yetkiniz bulunmuyor.");
}

QString UserRankPolicy::higherRankMessage()
{
    return QStringLiteral("Sizden yüksek roldeki bir kullanıcıyı değiştiremezsiniz.");
}

QString UserRankPolicy::higherRoleMessage()
{
    return QStringLiteral("Kendi rolünüzden yüksek bir rol veremezsiniz.");
}

QString UserRankPolicy::ownRoleMessage()
{
    return QStringLiteral("Kendi rolünüzü değiştiremezsiniz.");
}

QString UserRankPolicy::ownAccountMessage()
{
    return QStringLiteral("Kendi hesabınızı silemezsiniz.");
}

QString UserRankPolicy::foreignKeyMessage()
{
    return QStringLiteral("Kendinizde olmayan bir yetkiyi veremezsiniz.");
}

QString UserRankPolicy::lastOwnerMessage()
{
    return QStringLiteral("Son kurucu/sahip hesabı silinemez veya rolü değiştirilemez.");
}

QString UserRankPolicy::lastAdministratorMessage()
{
    return QStringLiteral("Son yönetici hesabı silinemez veya rolü değiştirilemez.");
}

} // namespace korvane
