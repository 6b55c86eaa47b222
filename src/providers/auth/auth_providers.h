#pragma once

#include "domain/models/permission.h"
#include "infrastructure/auth/auth_service.h"
#include "platform/container/container.h"
#include "providers/app/database_providers.h"
#include "providers/app/network_providers.h"
#include "providers/auth/app_auth_notifier.h"

#include <optional>

namespace korvane {

extern const Provider<IHashService> hashServiceProvider;

extern const Provider<IUserRepository> userRepositoryProvider;

// The start-up replaces this by the instance it created and initialised; the provider's own
// service initialises itself in the background.
extern const Provider<AuthService> authServiceProvider;

extern const Provider<AppAuthNotifier> authNotifierProvider;

// The one place screens, guards and audit entries learn who is signed in from: the user of the
// success state, none in every other state.
extern const Provider<std::optional<AuthUser>> currentUserProvider;

extern const Provider<bool> isAuthenticatedProvider;

// Where a guarded write is made: throws PermissionDeniedError (nothing written) unless the user
// signed in now may, by PermissionGuard's rule.
void requirePermission(const Ref &ref, Permission permission, const QString &actionLabel);

// Whether an online session exists: the access token the API client holds.
struct AuthState
{
    std::optional<QString> token;
};

extern const Provider<AuthState> authProvider;

} // namespace korvane
