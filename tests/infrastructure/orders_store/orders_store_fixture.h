/*
 * Assembles the order repository and the services around it on one test database, ready for tests
 * to derive from. The parts share the same gateway, so a row written through one of them can be
 * read through another or checked with raw SQL. Members are built in declaration order and later
 * ones take earlier ones as arguments, so that order must be kept. A subscription to the shared
 * event publisher lasts from the constructor to the destructor and collects order events
 * meanwhile.
 */
#pragma once

#include "infrastructure/refunds/refunds_fixture.h"

#include "domain/events/domain_event.h"
#include "domain/services/audit_service.h"
#include "domain/services/data_integrity_service.h"
#include "domain/services/telemetry_service.h"
#include "infrastructure/audit/audit_log_service.h"
#include "infrastructure/orders/order_cancellation_service.h"
#include "infrastructure/orders/order_command_service.h"
#include "infrastructure/repositories/sqlite_audit_repository.h"
#include "infrastructure/repositories/sqlite_order_repository.h"
#include "infrastructure/sales/payment_service.h"

namespace korvane::test {

// A line map as the order wizard holds it.
inline Json orderLine(const char *product, double quantity, double unitPrice,
                      const char *name = "Ürün")
{
    // The map carries no line id; the store derives one when it writes the line.
    Json line = Json::object();
    line["product_id"] = product;
    line["product_name"] = name;
    line["quantity"] = quantity;
    line["unit_price"] = unitPrice;
    return line;
}

// The legacy database with the real order store, stock, ledger, cancellation, audit and command
// service over it; the order events the bus hands out are recorded by type.
class OrdersStoreTest : public RefundsDatabaseTest
{
protected:
    OrdersStoreTest()
    {
        // The publisher outlives the fixture and the handler holds this, so the subscription must
        // be dropped in the destructor. Otherwise an event from a later test would append to a
        // destroyed list.
        m_subscription = EventPublisher::instance().subscribe<DomainEvent>(
                [this](const DomainEvent &event) {
                    // The prefix is cut off before recording, so EventType.orderX would be stored
                    // as orderX. Events whose type does not start with order are ignored.
                    const QString type = toString(event.type());
                    if (type.startsWith(QLatin1String("EventType.order")))
                        events << type.mid(QStringLiteral("EventType.").size());
                });
    }
    ~OrdersStoreTest() override
    {
        EventPublisher::instance().unsubscribe<DomainEvent>(m_subscription);
    }

    static OrderEntity newOrder(const QString &id,
                                const QString &customerId,
                                const QList<Json> &lines,
                                double discount = 0.0)
    {
        // Order number, status and total are left at the entity's defaults; a test that depends on
        // one of them sets it itself.
        OrderEntity order;
        order.id = id;
        order.customerId = customerId;
        // A fixed time keeps results independent of the clock.
        order.createdAt = QDateTime(QDate(2026, 12, 10), QTime(9, 30));
        order.items = lines;
        order.discountAmount = discount;
        return order;
    }

public:
    // A stored-looking order of 2 × p1 at 21.25 for customer c1.
    static OrderEntity newOrderOf(const QString &id)
    {
        // The total comes to 42.50, as no discount is given.
        return newOrder(id, QStringLiteral("c1"), { orderLine("p1", 2, 21.25) });
    }

protected:
    void setStock(const QString &productId, double quantity)
    {
        // Writes the column directly, without going through the inventory service. The product
        // must exist already: an unknown id matches no row and the call changes nothing.
        gateway.rawUpdate(QStringLiteral("UPDATE products SET quantity = ? WHERE id = ?"),
                          { quantity, productId });
    }

    QString storedStatus(const QString &id)
    {
        // Returns the status word exactly as stored, also for soft-deleted orders. The id must
        // exist, since the first row is taken at once.
        return gateway.rawQuery(QStringLiteral("SELECT status FROM orders WHERE id = ?"), { id })
                .at(0)["status"]
                .get<QString>();
    }

    // The order's audit entries as "event type: new value".
    QStringList auditEntries(const QString &orderId)
    {
        QStringList entries;
        // Sorting by rowid lists the entries in the order they were written, so a test can compare
        // the whole sequence of events.
        for (const Json &row : gateway.rawQuery(
                     QStringLiteral("SELECT event_type, new_value FROM audit_events WHERE "
                                    "entity_type = 'order' AND entity_id = ? ORDER BY rowid"),
                     { orderId }))
            entries << json::text(row, "event_type") + QStringLiteral(": ")
                            + json::text(row, "new_value");
        return entries;
    }

    // Customers and transactions come first because payments and cancellation below are
    // constructed from them. Moving them down would hand over pointers that are not yet
    // initialised.
    std::shared_ptr<SqliteCustomerRepository> customers
            = std::make_shared<SqliteCustomerRepository>(gatewayRef);
    std::shared_ptr<SqliteFinancialTransactionRepository> transactions
            = std::make_shared<SqliteFinancialTransactionRepository>(gatewayRef,
                                                                     QStringLiteral("kasa-1"));
    std::shared_ptr<PaymentService> payments = std::make_shared<PaymentService>(
            customers,
            transactions,
            EventPublisher::instance(),
            std::make_shared<AuditLogService>(gatewayRef, [] { return std::nullopt; }));
    std::shared_ptr<SqliteOrderRepository> orders
            = std::make_shared<SqliteOrderRepository>(gatewayRef);
    std::shared_ptr<OrderCancellationService> cancellation
            = std::make_shared<OrderCancellationService>(
                    orders,
                    inventory,
                    payments,
                    transactions,
                    gatewayRef,
                    std::make_shared<DataIntegrityService>(
                            customers, transactions, TelemetryService::instance()));
    // Raised by the callback given to the command service, so a test can see how often a sync was
    // asked for.
    int syncRequests = 0;
    // Takes the same instances that the tests use directly, so stock or orders prepared through
    // those are what a command works on. It has to stay below them.
    OrderCommandService commands {
        orders,
        inventory,
        payments,
        transactions,
        cancellation,
        customers,
        std::make_shared<AuditService>(std::make_shared<SqliteAuditRepository>(gatewayRef),
                                       [] { return std::nullopt; },
                                       QStringLiteral("kasa-1")),
        gatewayRef,
        EventPublisher::instance(),
        [this] { ++syncRequests; }
    };
    // Order event types in the order they arrived, filled by the handler from the constructor.
    QStringList events;

private:
    EventPublisher::SubscriptionId m_subscription {};
};

} // namespace korvane::test
