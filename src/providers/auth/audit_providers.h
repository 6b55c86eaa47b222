#pragma once

#include "domain/services/audit_controller.h"
#include "domain/services/audit_service.h"
#include "infrastructure/audit/audit_log_service.h"
#include "platform/container/container.h"
#include "providers/app/core_service_providers.h"
#include "providers/app/database_providers.h"
#include "providers/auth/auth_providers.h"

namespace korvane {

// The legacy file's trail; once the ledger has moved to Core Next, that trail together with the
// entries the Core Next file holds of the operations booked there.
extern const Provider<IAuditRepository> auditRepositoryProvider;

// Every stored event also becomes an "audit_event" metric for the next telemetry upload.
extern const Provider<AuditService> auditServiceProvider;

// An audit service like auditServiceProvider's (the signed-in user, this device, the metric)
// that stores its events through `repository`.
std::shared_ptr<AuditService> auditServiceOver(Ref &ref,
                                               std::shared_ptr<IAuditRepository> repository);

extern const Provider<AuditLogService> auditLogServiceProvider;

// Looks the repository and the service up at every call.
extern const Provider<AuditController> auditControllerProvider;

} // namespace korvane
