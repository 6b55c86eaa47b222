#pragma once

#include "infrastructure/repositories/sqlite_recovery_repository.h"
#include "platform/container/container.h"
#include "providers/database_providers.h"

namespace korvane {

// The recycle bin over the gateway of the legacy database.
inline const Provider<IRecoveryRepository> recoveryRepositoryProvider {
    "recoveryRepositoryProvider",
    [](Ref &ref) -> std::shared_ptr<IRecoveryRepository> {
        return std::make_shared<SqliteRecoveryRepository>(ref.watch(dbGatewayProvider));
    }
};

} // namespace korvane
