#pragma once

#include "infrastructure/services/password_recovery_service.h"
#include "platform/container/container.h"
#include "providers/network_providers.h"

namespace korvane {

// Password recovery over the one cloud API client.
inline const Provider<PasswordRecoveryService> passwordRecoveryServiceProvider {
    "passwordRecoveryServiceProvider",
    [](Ref &ref) {
        return std::make_shared<PasswordRecoveryService>(ref.read(apiClientProvider));
    }
};

} // namespace korvane
