#pragma once

#include <QString>

#include <array>
#include <optional>

namespace korvane {

// The six roles; the order is the value's index. Owners and system administrators pass every
// permission check through the guards, not through their key lists.
enum class UserRole { owner, admin, sysadmin, manager, cashier, staff };

inline constexpr std::array<UserRole, 6> kAllUserRoles { UserRole::owner,    UserRole::admin,
                                                         UserRole::sysadmin, UserRole::manager,
                                                         UserRole::cashier,  UserRole::staff };

// The value name ("owner", ...), as roles are stored and sent.
QString userRoleName(UserRole role);
// "UserRole." followed by the value name.
QString toString(UserRole role);
// A Turkish label for lists.
QString userRoleDisplayName(UserRole role);

// Exact (case-sensitive) match against the value names; nullopt when nothing matches.
std::optional<UserRole> userRoleFromName(const QString &name);
// A role that came as text from outside (the server's answer, a table row): lower-cased, then
// matched; cashier when nothing matches.
UserRole userRoleFromText(const QString &text);

} // namespace korvane
