/*
 * Builds the password recovery service on the shared API client, which is read here and not
 * watched.
 */
#include "providers/auth/password_recovery_providers.h"

namespace korvane {

const Provider<PasswordRecoveryService> passwordRecoveryServiceProvider {
    "passwordRecoveryServiceProvider",
    [](Ref &ref) {
        return std::make_shared<PasswordRecoveryService>(ref.read(apiClientProvider));
    }
};

} // namespace korvane
