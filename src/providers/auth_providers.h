#pragma once

#include "domain/services/detached_task.h"
#include "domain/services/password_hash_service_impl.h"
#include "infrastructure/repositories/sqlite_user_repository.h"
#include "infrastructure/security/keychain_secret_store.h"
#include "infrastructure/services/auth_service.h"
#include "platform/container/container.h"
#include "providers/app_auth_notifier.h"
#include "providers/database_providers.h"
#include "providers/network_providers.h"

#include <optional>

namespace korvane {

inline const Provider<IHashService> hashServiceProvider {
    "hashServiceProvider",
    [](Ref &) -> std::shared_ptr<IHashService> {
        return std::make_shared<PasswordHashServiceImpl>();
    }
};

inline const Provider<IUserRepository> userRepositoryProvider {
    "userRepositoryProvider",
    [](Ref &ref) -> std::shared_ptr<IUserRepository> {
        return std::make_shared<SqliteUserRepository>(ref.watch(dbGatewayProvider));
    }
};

// The start-up replaces this by the instance it created and initialised; the provider's own
// service initialises itself in the background.
inline const Provider<AuthService> authServiceProvider {
    "authServiceProvider",
    [](Ref &ref) {
        auto service = std::make_shared<AuthService>(
                ref.watch(userRepositoryProvider),
                ref.watch(hashServiceProvider),
                ref.watch(apiClientProvider),
                AuthService::Options { .secretStore = KeychainSecretStore::createDefault() });
        runDetached(service->initialize(), QStringLiteral("authServiceProvider"));
        return service;
    }
};

inline const Provider<AppAuthNotifier> authNotifierProvider {
    "authNotifierProvider",
    [](Ref &ref) {
        return std::make_shared<AppAuthNotifier>(ref.watch(authServiceProvider));
    }
};

// The one place screens, guards and audit entries learn who is signed in from: the user of the
// success state, none in every other state.
inline const Provider<std::optional<AuthUser>> currentUserProvider {
    "currentUserProvider",
    [](Ref &ref) {
        const AuthUser *user = ref.watch(authNotifierProvider)->state().valueOrNull();
        return std::make_shared<std::optional<AuthUser>>(user ? std::optional(*user)
                                                              : std::nullopt);
    }
};

inline const Provider<bool> isAuthenticatedProvider {
    "isAuthenticatedProvider",
    [](Ref &ref) {
        return std::make_shared<bool>(ref.watch(currentUserProvider)->has_value());
    }
};

// Whether an online session exists: the access token the API client holds.
struct AuthState
{
    std::optional<QString> token;
};

inline const Provider<AuthState> authProvider {
    "authProvider",
    [](Ref &ref) {
        ref.watch(currentUserProvider);
        return std::make_shared<AuthState>(AuthState { ref.watch(apiClientProvider)->jwtToken() });
    }
};

} // namespace korvane
