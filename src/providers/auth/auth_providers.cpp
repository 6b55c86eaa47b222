/*
 * Builds the sign-in chain from the bottom up: hashing, the user repository and the API client
 * feed the sign-in service, the notifier turns that service into a state, and the current user is
 * taken from the state. Whether someone is signed in and the permission check both follow from
 * that one current user, so they cannot disagree with it about who is there.
 */
#include "providers/auth/auth_providers.h"

#include "domain/services/detached_task.h"
#include "domain/services/password_hash_service_impl.h"
#include "domain/services/permission_guard.h"
#include "infrastructure/repositories/sqlite_user_repository.h"
#include "infrastructure/security/keychain_secret_store.h"

namespace korvane {

const Provider<IHashService> hashServiceProvider {
    "hashServiceProvider",
    [](Ref &) -> std::shared_ptr<IHashService> {
        return std::make_shared<PasswordHashServiceImpl>();
    }
};

const Provider<IUserRepository> userRepositoryProvider {
    "userRepositoryProvider",
    [](Ref &ref) -> std::shared_ptr<IUserRepository> {
        return std::make_shared<SqliteUserRepository>(ref.watch(dbGatewayProvider));
    }
};

const Provider<AuthService> authServiceProvider {
    "authServiceProvider",
    [](Ref &ref) {
        auto service = std::make_shared<AuthService>(
                ref.watch(userRepositoryProvider),
                ref.watch(hashServiceProvider),
                ref.watch(apiClientProvider),
                AuthService::Options { .secretStore = KeychainSecretStore::createDefault() });
        // The service is handed out without waiting for this task, so a caller may hold it before
        // the initialisation has finished.
        runDetached(service->initialize(), QStringLiteral("authServiceProvider"));
        return service;
    }
};

const Provider<AppAuthNotifier> authNotifierProvider { "authNotifierProvider", [](Ref &ref) {
                                                          return std::make_shared<AppAuthNotifier>(
                                                                  ref.watch(authServiceProvider));
                                                      } };

const Provider<std::optional<AuthUser>> currentUserProvider {
    "currentUserProvider",
    [](Ref &ref) {
        // The pointer is null while loading and after an error. The user is copied out of the
        // state, so the result does not point into a state that is later replaced. The provider's
        // value is an optional that may be empty, not a null pointer, which lets readers
        // dereference it directly.
        const AuthUser *user = ref.watch(authNotifierProvider)->state().valueOrNull();
        return std::make_shared<std::optional<AuthUser>>(user ? std::optional(*user)
                                                              : std::nullopt);
    }
};

const Provider<bool> isAuthenticatedProvider {
    "isAuthenticatedProvider",
    [](Ref &ref) {
        return std::make_shared<bool>(ref.watch(currentUserProvider)->has_value());
    }
};

const Provider<AuthState> authProvider { "authProvider", [](Ref &ref) {
                                            // The value is not used; watching it ties this
                                            // provider to the signed-in user, so that the token is
                                            // read again after a change of user.
                                            ref.watch(currentUserProvider);
                                            return std::make_shared<AuthState>(AuthState {
                                                    ref.watch(apiClientProvider)->jwtToken() });
                                        } };

void requirePermission(const Ref &ref, Permission permission, const QString &actionLabel)
{
    // Copied into a local so that the pointer given to the guard stays valid during the check.
    // Nobody signed in is passed on as a null pointer.
    const std::optional<AuthUser> user = *ref.read(currentUserProvider);
    PermissionGuard::require(user ? &*user : nullptr, permission, actionLabel);
}

} // namespace korvane
