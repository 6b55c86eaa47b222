#pragma once

#include "domain/services/data_integrity_service.h"
#include "domain/services/inventory_service.h"
#include "infrastructure/sales/sales_service.h"
#include "platform/container/container.h"
#include "providers/audit_providers.h"
#include "providers/customer_repository_provider.h"
#include "providers/database_providers.h"
#include "providers/ledger_providers.h"
#include "providers/repository_providers.h"

namespace korvane {

extern const Provider<InventoryService> inventoryServiceProvider;

extern const Provider<DataIntegrityService> dataIntegrityServiceProvider;

// The legacy engine always runs over the legacy sale and ledger repositories, whatever the
// shared providers serve once Core Next is installed: its transaction is the legacy file's, and
// one sale must not span two files.
extern const Provider<SalesService> salesServiceProvider;

} // namespace korvane
