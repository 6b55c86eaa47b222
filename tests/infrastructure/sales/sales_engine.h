#pragma once

#include "domain/events/event_publisher.h"
#include "domain/services/audit_service.h"
#include "domain/services/data_integrity_service.h"
#include "domain/services/inventory_service.h"
#include "domain/services/telemetry_service.h"
#include "infrastructure/audit/audit_log_service.h"
#include "infrastructure/database/gateway/db_gateway.h"
#include "infrastructure/repositories/sqlite_audit_repository.h"
#include "infrastructure/repositories/sqlite_customer_repository.h"
#include "infrastructure/repositories/sqlite_financial_transaction_repository.h"
#include "infrastructure/repositories/sqlite_product_repository.h"
#include "infrastructure/repositories/sqlite_refund_mutation_store.h"
#include "infrastructure/repositories/sqlite_sale_repository.h"
#include "infrastructure/sales/payment_service.h"
#include "infrastructure/sales/sales_service.h"

namespace korvane::test {

inline SaleItemInput salePiece(const QString &product, qint64 count, double price)
{
    SaleItemInput item;
    item.productId = product;
    item.productName = QStringLiteral("Ürün ") + product;
    item.quantity = count;
    item.saleQuantity = double(count);
    item.unitPrice = price;
    return item;
}

inline SaleItemInput saleWeighed(const QString &product, qint64 grams, double pricePerKg)
{
    SaleItemInput item = salePiece(product, grams, pricePerKg);
    item.saleQuantity = double(grams) / 1000.0;
    return item;
}

// The real sale engine and refund store of one workstation over a legacy database: the sale,
// ledger, customer and product stores, payments, the ledger check and the audit trail.
struct SalesEngine
{
    explicit SalesEngine(std::shared_ptr<DbGateway> gateway,
                         const QString &deviceId = QStringLiteral("kasa-1"))
        : customers(std::make_shared<SqliteCustomerRepository>(gateway))
        , transactions(std::make_shared<SqliteFinancialTransactionRepository>(gateway, deviceId))
        , inventory(std::make_shared<InventoryService>(
                  std::make_shared<SqliteProductRepository>(gateway), EventPublisher::instance()))
        , refundStore(std::make_shared<SqliteRefundMutationStore>(gateway, inventory))
        , service(std::make_shared<SqliteSaleRepository>(gateway),
                  inventory,
                  std::make_shared<PaymentService>(
                          customers,
                          transactions,
                          EventPublisher::instance(),
                          std::make_shared<AuditLogService>(gateway, [] { return std::nullopt; })),
                  EventPublisher::instance(),
                  gateway,
                  std::make_shared<DataIntegrityService>(
                          customers, transactions, TelemetryService::instance()),
                  std::make_shared<AuditService>(
                          std::make_shared<SqliteAuditRepository>(gateway),
                          [] { return std::nullopt; },
                          deviceId),
                  TelemetryService::instance(),
                  refundStore)
        , refunds(*refundStore)
    { }

    std::shared_ptr<SqliteCustomerRepository> customers;
    std::shared_ptr<SqliteFinancialTransactionRepository> transactions;
    std::shared_ptr<InventoryService> inventory;
    std::shared_ptr<SqliteRefundMutationStore> refundStore;
    SalesService service;
    SqliteRefundMutationStore &refunds;
};

} // namespace korvane::test
