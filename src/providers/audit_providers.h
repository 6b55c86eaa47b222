#pragma once

#include "infrastructure/repositories/sqlite_audit_repository.h"
#include "platform/container/container.h"
#include "providers/database_providers.h"

namespace korvane {

inline const Provider<IAuditRepository> auditRepositoryProvider {
    "auditRepositoryProvider",
    [](Ref &ref) -> std::shared_ptr<IAuditRepository> {
        return std::make_shared<SqliteAuditRepository>(ref.watch(dbGatewayProvider));
    }
};

} // namespace korvane
