#pragma once

#include "domain/services/data_integrity_service.h"
#include "domain/services/inventory_service.h"
#include "domain/services/telemetry_service.h"
#include "infrastructure/repositories/sqlite_customer_repository.h"
#include "infrastructure/repositories/sqlite_refund_mutation_store.h"
#include "infrastructure/repositories/sqlite_sale_repository.h"
#include "infrastructure/services/sales_service.h"
#include "platform/container/container.h"
#include "providers/audit_providers.h"
#include "providers/customer_repository_provider.h"
#include "providers/database_providers.h"
#include "providers/ledger_providers.h"
#include "providers/repository_providers.h"

namespace korvane {

inline const Provider<InventoryService> inventoryServiceProvider {
    "inventoryServiceProvider",
    [](Ref &ref) {
        return std::make_shared<InventoryService>(ref.watch(productRepositoryProvider),
                                                  *ref.watch(eventPublisherProvider));
    }
};

inline const Provider<DataIntegrityService> dataIntegrityServiceProvider {
    "dataIntegrityServiceProvider",
    [](Ref &ref) {
        return std::make_shared<DataIntegrityService>(
                ref.watch(customerRepositoryProvider),
                ref.watch(financialTransactionRepositoryProvider),
                TelemetryService::instance());
    }
};

// The legacy engine always runs over the legacy sale and ledger repositories, whatever the
// shared providers serve once Core Next is installed: its transaction is the legacy file's, and
// one sale must not span two files.
inline const Provider<SalesService> salesServiceProvider {
    "salesServiceProvider",
    [](Ref &ref) {
        auto gateway = ref.watch(dbGatewayProvider);
        auto customers = std::make_shared<SqliteCustomerRepository>(gateway);
        auto ledger = std::make_shared<SqliteFinancialTransactionRepository>(
                gateway, ref.watch(deviceManagerProvider)->getDeviceId());
        EventPublisher &events = *ref.watch(eventPublisherProvider);
        auto inventory = ref.watch(inventoryServiceProvider);
        return std::make_shared<SalesService>(
                std::make_shared<SqliteSaleRepository>(gateway),
                inventory,
                std::make_shared<PaymentService>(
                        customers, ledger, events, ref.watch(auditLogServiceProvider)),
                events,
                gateway,
                std::make_shared<DataIntegrityService>(
                        customers, ledger, TelemetryService::instance()),
                ref.watch(auditServiceProvider),
                TelemetryService::instance(),
                std::make_shared<SqliteRefundMutationStore>(gateway, inventory));
    }
};

} // namespace korvane
