/*
 * Wires up the order repository and the two services that cancel and change orders. One helper
 * builds the customer, ledger and payment stores for both services over the same database gateway
 * that the orders use, which is what lets a single transaction cover them. Each service gets its
 * own set of store objects, and the gateway is what they have in common. The command service is
 * also given the cancellation service, so both routes to a cancellation run the same code.
 */
#include "providers/orders/order_providers.h"

#include "domain/services/data_integrity_service.h"
#include "domain/services/telemetry_service.h"
#include "infrastructure/repositories/sqlite_customer_repository.h"
#include "infrastructure/repositories/sqlite_financial_transaction_repository.h"
#include "infrastructure/repositories/sqlite_order_repository.h"
#include "infrastructure/sales/payment_service.h"

namespace korvane {

namespace {

// Orders live in the legacy file, so their stock, ledger rows and cancellations are written
// over the legacy stores in the same transaction, whatever the shared providers serve.
struct LegacyOrderLedger
{
    std::shared_ptr<SqliteCustomerRepository> customers;
    std::shared_ptr<SqliteFinancialTransactionRepository> ledger;
    std::shared_ptr<PaymentService> payments;
};

// Builds new stores at each call, so the caller must use one returned set throughout instead of
// calling again for each part.
LegacyOrderLedger legacyOrderLedger(Ref &ref)
{
    auto gateway = ref.watch(dbGatewayProvider);
    LegacyOrderLedger stores;
    stores.customers = std::make_shared<SqliteCustomerRepository>(gateway);
    // New ledger rows need to be tied to the device they come from, hence the device id.
    stores.ledger = std::make_shared<SqliteFinancialTransactionRepository>(
            gateway, ref.watch(deviceManagerProvider)->getDeviceId());
    // Works on the two stores made above, not on the shared ones, so a payment and its ledger row
    // go to the same file as the order.
    stores.payments = std::make_shared<PaymentService>(stores.customers,
                                                       stores.ledger,
                                                       *ref.watch(eventPublisherProvider),
                                                       ref.watch(auditLogServiceProvider));
    return stores;
}

} // namespace

const Provider<IOrderRepository> orderRepositoryProvider {
    "orderRepositoryProvider",
    [](Ref &ref) -> std::shared_ptr<IOrderRepository> {
        // The lambda names its return type because it would otherwise return a pointer to the
        // SQLite class instead of the interface.
        return std::make_shared<SqliteOrderRepository>(ref.watch(dbGatewayProvider));
    }
};

const Provider<OrderCancellationService> orderCancellationServiceProvider {
    "orderCancellationServiceProvider",
    [](Ref &ref) {
        const LegacyOrderLedger stores = legacyOrderLedger(ref);
        // The integrity service gets the same customers and ledger as the payments, so it looks at
        // the data the cancellation has just written.
        return std::make_shared<OrderCancellationService>(
                ref.watch(orderRepositoryProvider),
                ref.watch(inventoryServiceProvider),
                stores.payments,
                stores.ledger,
                ref.watch(dbGatewayProvider),
                std::make_shared<DataIntegrityService>(
                        stores.customers, stores.ledger, TelemetryService::instance()));
    }
};

const Provider<OrderCommandService> orderCommandServiceProvider {
    "orderCommandServiceProvider",
    [](Ref &ref) {
        const LegacyOrderLedger stores = legacyOrderLedger(ref);
        // Captured by value in the callback below, so the trigger lives at least as long as the
        // command service that may call it.
        const std::shared_ptr<SyncTrigger> sync = ref.watch(syncTriggerProvider);
        return std::make_shared<OrderCommandService>(ref.watch(orderRepositoryProvider),
                                                     ref.watch(inventoryServiceProvider),
                                                     stores.payments,
                                                     stores.ledger,
                                                     ref.watch(orderCancellationServiceProvider),
                                                     stores.customers,
                                                     ref.watch(auditServiceProvider),
                                                     ref.watch(dbGatewayProvider),
                                                     *ref.watch(eventPublisherProvider),
                                                     [sync] { (*sync)(); });
    }
};

} // namespace korvane
