#pragma once

#include "infrastructure/auth/password_recovery_service.h"
#include "platform/container/container.h"
#include "providers/app/network_providers.h"

namespace korvane {

// Password recovery over the one cloud API client.
extern const Provider<PasswordRecoveryService> passwordRecoveryServiceProvider;

} // namespace korvane
