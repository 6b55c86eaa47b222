/*
 * Wires the services behind a sale. The inventory and integrity providers build on the shared
 * repositories, while the sales service gets SQLite repositories of its own, all made from one
 * gateway. Only the inventory service, the event publisher and the audit services come to it from
 * shared providers.
 */
#include "providers/sales/sales_service_providers.h"

#include "domain/services/telemetry_service.h"
#include "infrastructure/repositories/sqlite_customer_repository.h"
#include "infrastructure/repositories/sqlite_financial_transaction_repository.h"
#include "infrastructure/repositories/sqlite_refund_mutation_store.h"
#include "infrastructure/repositories/sqlite_sale_repository.h"

namespace korvane {

const Provider<InventoryService> inventoryServiceProvider {
    "inventoryServiceProvider",
    [](Ref &ref) {
        return std::make_shared<InventoryService>(ref.watch(productRepositoryProvider),
                                                  *ref.watch(eventPublisherProvider));
    }
};

const Provider<DataIntegrityService> dataIntegrityServiceProvider {
    "dataIntegrityServiceProvider",
    [](Ref &ref) {
        return std::make_shared<DataIntegrityService>(
                ref.watch(customerRepositoryProvider),
                ref.watch(financialTransactionRepositoryProvider),
                TelemetryService::instance());
    }
};

const Provider<SalesService> salesServiceProvider {
    "salesServiceProvider",
    [](Ref &ref) {
        auto gateway = ref.watch(dbGatewayProvider);
        // Created here instead of watching customerRepositoryProvider, which may serve another
        // store. The same customer and ledger objects go to both the payment and the integrity
        // service, so the two work on the same data.
        auto customers = std::make_shared<SqliteCustomerRepository>(gateway);
        auto ledger = std::make_shared<SqliteFinancialTransactionRepository>(
                gateway, ref.watch(deviceManagerProvider)->getDeviceId());
        // A plain reference: the publisher stays owned by its provider and must outlive the
        // services built with it.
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
