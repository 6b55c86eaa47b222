#pragma once

#include "domain/models/auth_user.h"
#include "domain/models/permission.h"
#include "platform/container/container.h"
#include "providers/auth/auth_providers.h"

#include <memory>
#include <optional>

namespace korvane::test {

// A local user of the role with the role's default permissions, as a user row without a list of
// its own reads; `permissions` replaces that list when given.
inline AuthUser roleUser(UserRole role, std::optional<QStringList> permissions = std::nullopt)
{
    return AuthUser(AuthUser::Fields {
            .id = QStringLiteral("u-") + userRoleName(role),
            .name = QStringLiteral("Ayşe"),
            .role = role,
            .permissions = permissions ? *permissions
                                       : permissionKeys(permissionsForRole(role)) });
}

// The container's signed-in user, for state holders and screens that check permissions.
inline ProviderOverride signedInAs(const AuthUser &user)
{
    return currentUserProvider.overrideWithValue(
            std::make_shared<std::optional<AuthUser>>(user));
}

inline ProviderOverride signedInAs(UserRole role)
{
    return signedInAs(roleUser(role));
}

} // namespace korvane::test
