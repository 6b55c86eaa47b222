#pragma once

#include "domain/models/refund_line_request.h"
#include "domain/models/sale_entity.h"
#include "domain/models/sale_item_input.h"
#include "domain/services/audit_service.h"
#include "platform/json/json.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace korvane {

class DataIntegrityService;
class DbGateway;
class EventPublisher;
class InventoryService;
class PaymentService;
class SqliteRefundMutationStore;
class SqliteSaleRepository;
class TelemetryService;

// The legacy core's sale engine: a counter sale and a later payment against it, each one
// transaction of the legacy gateway. It runs over the legacy repositories only, so every row of a
// sale lands in the one file whose transaction holds them.
//
// Money is reckoned in whole kuruş: every line is priced by the cart's own rule (LineAmount), and
// the total, the discount, the paid amount and every comparison are kuruş, so a cart the counter
// accepts is always accepted here. The lira columns are those kuruş over 100.
class SalesService
{
public:
    SalesService(std::shared_ptr<SqliteSaleRepository> sales,
                 std::shared_ptr<InventoryService> inventory,
                 std::shared_ptr<PaymentService> payments,
                 EventPublisher &events,
                 std::shared_ptr<DbGateway> gateway,
                 std::shared_ptr<DataIntegrityService> integrity,
                 std::shared_ptr<AuditService> audit,
                 TelemetryService &telemetry,
                 std::shared_ptr<SqliteRefundMutationStore> refunds);

    // Records the sale and returns it as stored. A key that a stored sale already carries returns
    // that sale and writes nothing, unless the lines differ from it: then the request is refused
    // naming the stored sale, since the goods of this cart were never recorded.
    // Input errors are raised before anything is written; a failure inside the transaction leaves
    // nothing behind, publishes SaleFailedEvent and logs the failed checkout, then is raised.
    SaleEntity createSale(const QString &cashierName,
                          const QString &customerId,
                          const QString &idempotencyKey,
                          const QList<SaleItemInput> &items,
                          const QString &paymentMethod,
                          double discountAmount,
                          double paidAmount,
                          const std::optional<Json> &terminalMetadata = std::nullopt);

    // A later payment. What is still owed is the total less what was paid and less what was
    // returned to the customer's balance; a payment above it is refused.
    void recordPayment(const QString &paymentMethod,
                       const QString &saleId,
                       const std::optional<Json> &terminalMetadata,
                       double amount);

    // Takes sold goods back through the refund store, with the "items_returned" audit event in
    // the same transaction; every line must name the sale line it returns.
    void returnItems(const QList<SaleItemInput> &itemsToReturn,
                     const QString &reason,
                     const QString &refundMethod,
                     const QString &saleId);

    // The audit events of a recorded sale and of a return, whichever engine recorded them.
    static AuditService::EventDetails saleCreatedAudit(const SaleEntity &sale);
    static AuditService::EventDetails
    itemsReturnedAudit(const QString &saleId, const QString &refundMethod, const QString &reason);

    // The sale's open amount in kuruş: total − paid − refunds credited to the balance, never
    // below zero. The sale screens show the same figure.
    qint64 remainingCents(const SaleEntity &sale);
    // The amount a return of these lines records, and what a cash refund may still pay out,
    // both in kuruş as the refund computes them.
    qint64 refundPreviewCents(const QList<SaleItemInput> &itemsToReturn, const QString &saleId);
    qint64 cashRefundableCents(const QString &saleId);

private:
    static QList<RefundLineRequest> refundLines(const QList<SaleItemInput> &itemsToReturn);
    // Writes an audit event under its own savepoint of the running transaction: a failed audit
    // write is undone alone and only logged, never costing the operation.
    void auditJoined(const QString &eventType, const AuditService::EventDetails &details);
    qint64 balanceRefundCents(const QString &saleId);

    std::shared_ptr<SqliteSaleRepository> m_sales;
    std::shared_ptr<InventoryService> m_inventory;
    std::shared_ptr<PaymentService> m_payments;
    EventPublisher &m_events;
    std::shared_ptr<DbGateway> m_gateway;
    std::shared_ptr<DataIntegrityService> m_integrity;
    std::shared_ptr<AuditService> m_audit;
    TelemetryService &m_telemetry;
    std::shared_ptr<SqliteRefundMutationStore> m_refunds;
};

} // namespace korvane
