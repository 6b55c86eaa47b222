#pragma once

#include "domain/services/data_integrity_service.h"
#include "domain/services/inventory_service.h"
#include "infrastructure/sales/sales_service.h"
#include "platform/container/container.h"
#include "providers/app/database_providers.h"
#include "providers/app/repository_providers.h"
#include "providers/auth/audit_providers.h"
#include "providers/customers/customer_repository_provider.h"
#include "providers/customers/ledger_providers.h"

namespace korvane {

extern const Provider<InventoryService> inventoryServiceProvider;

extern const Provider<DataIntegrityService> dataIntegrityServiceProvider;

// The legacy engine always runs over the legacy sale and ledger repositories, whatever the
// shared providers serve once Core Next is installed: its transaction is the legacy file's, and
// one sale must not span two files.
extern const Provider<SalesService> salesServiceProvider;

} // namespace korvane
