#pragma once

#include "domain/models/customer_entity.h"
#include "domain/models/order_entity.h"
#include "domain/models/sale_item_input.h"
#include "domain/models/settings.h"
#include "platform/json/json.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace korvane {

class AuditService;
class DbGateway;
class EventPublisher;
class IPhysicalCardPaymentService;
class IPrintingApplicationService;
class ICustomerRepository;
class IFinancialTransactionRepository;
class IOrderRepository;
class InventoryService;
class OrderCancellationService;
class PaymentService;

// The writes of the order desk: taking, editing and returning an order and moving its status.
// Each write is one transaction holding everything it changes (the order and its lines, the
// stock, the ledger rows, the outbox rows); its events are published inside it, so the bus hands
// them out only after the commit and never for a rolled-back write. The audit entry and the sync
// request follow the commit and never fail the write. The orders list's state holder calls these
// and refreshes its views; nothing here knows about screens.
class OrderCommandService : public std::enable_shared_from_this<OrderCommandService>
{
public:
    // The payment taken with a new order, written as the order's "sale" ledger row.
    struct Payment
    {
        QString method {};
        double paidAmount = 0.0;
        std::optional<Json> metadata {};
    };

    // What an edit does to the order's sale row: what has been paid on it in all and its total.
    struct PaymentRevision
    {
        double amountPaidTotal = 0.0;
        double orderTotal = 0.0;
    };

    // The money of an order as its ledger tells it, in lira.
    struct PaymentPosition
    {
        double netTotal = 0.0;
        double paidAmount = 0.0;
        double debtAmount = 0.0;
        QString paymentStatus {};
    };

    // What an order screen asks to print after a save.
    struct PrintRequest
    {
        std::optional<CustomerEntity> customer {};
        int labelCopies = 1;
        std::optional<QString> notes {};
        OrderEntity order {};
        std::optional<Json> paymentBreakdown {};
        double paidAmount = 0.0;
        double totalAmount = 0.0;
        double previousDebt = 0.0;
        QString paymentMethod {};
        int receiptCopies = 1;
        bool printLabel = false;
        bool printReceipt = false;
        QList<Json> lines {};
        std::optional<Settings> settings {};
    };

    OrderCommandService(std::shared_ptr<IOrderRepository> orders,
                        std::shared_ptr<InventoryService> inventory,
                        std::shared_ptr<PaymentService> payments,
                        std::shared_ptr<IFinancialTransactionRepository> ledger,
                        std::shared_ptr<OrderCancellationService> cancellation,
                        std::shared_ptr<ICustomerRepository> customers,
                        std::shared_ptr<AuditService> audit,
                        std::shared_ptr<DbGateway> gateway,
                        EventPublisher &events,
                        std::function<void()> requestSync);

    // Reserves the stock, numbers and stores the order and, when a payment is given, writes its
    // sale row; returns the stored order. A short stock, a refused payment or a missing number
    // leaves nothing stored.
    OrderEntity addOrder(const OrderEntity &order, const std::optional<Payment> &payment);
    // A new order with a card part on the payment terminal: the card is authorised under
    // "order-card-" + order id before anything is stored, the approval's figures go with the
    // sale row, and the terminal record is committed once the order is stored or marked
    // unreconciled when storing fails. A retry under the same order id reuses the approval,
    // so the card is charged once. Parameters by value: the call outlives the caller's frame.
    QCoro::Task<OrderEntity> addOrderWithCard(std::shared_ptr<IPhysicalCardPaymentService> terminal,
                                              OrderEntity order,
                                              Payment payment,
                                              double cardAmount);
    // Moves the reservation from the stored lines to the edited ones and rewrites the order (and
    // its sale row when a revision is given). Cancelled and delivered orders are refused.
    void updateOrder(const OrderEntity &edited,
                     const std::optional<PaymentRevision> &revision = std::nullopt);
    // "cancelled" goes through the cancellation service; any other status through the store.
    // Events, audit and sync follow only a change that was written. Answers whether the order
    // changed.
    bool updateStatus(const QString &orderId, const QString &newStatus);
    // Takes goods back: restock, refund and the order marked cancelled with a note, together.
    // Empty `lines` returns the whole order. Refused for a cancelled (or already returned) order.
    // Answers the amount booked in kuruş, as returnCents prices it.
    qint64 refundOrder(const QList<SaleItemInput> &lines,
                       const QString &orderId,
                       const QString &reason,
                       const QString &refundMethod);

    // Fails with the stock service's message when a product is missing or short.
    void verifyStockAvailability(const QList<SaleItemInput> &lines);

    // The event of a status change with the order's payment position; never fails.
    void publishStatusChangeEvents(const OrderEntity &order, const QString &newStatus);
    PaymentPosition paymentPosition(const OrderEntity &order);

    // Queues the order label and the order receipt the request asks for; without settings it
    // queues nothing. Never fails: a refused job is logged and the other still queued.
    static QCoro::Task<> queueOrderPrints(std::shared_ptr<IPrintingApplicationService> printing,
                                          PrintRequest request);

    // What returning `returned` from `order` pays back, in kuruş: the goods' share of the order
    // after its discount, spread over the lines as a sale's discount is, so the whole order pays
    // back its net total. Refuses goods the order does not hold, or more of them than it holds.
    static qint64 returnCents(const OrderEntity &order, const QList<SaleItemInput> &returned);

    // Stock lines of order lines; lines without a product or quantity are left out.
    static QList<SaleItemInput> inventoryItems(const QList<Json> &lines);
    // One message text per line: "2 x Fındık — 12,50 ₺", or "1.5 x Ceviz" without an amount.
    static QStringList formatOrderItems(const QList<Json> &lines);
    // "Ödendi", "Kısmi Ödeme" or "Vadeli" for what was paid and what is still owed.
    static QString paymentStatusText(double paidAmount, double debtAmount);
    // The payment status printed on the order label.
    static QString labelPaymentStatus(const QString &paymentMethod,
                                      const std::optional<Json> &paymentBreakdown,
                                      double paidAmount,
                                      double totalAmount);

private:
    // What the order's sale, payment and collection rows paid, in kuruş.
    qint64 paidCentsOf(const QString &orderId);
    QString customerText(const QString &customerId);
    void audit(const QString &eventType,
               const QString &entityId,
               const QString &newValue,
               const QString &notes);

    std::shared_ptr<IOrderRepository> m_orders;
    std::shared_ptr<InventoryService> m_inventory;
    std::shared_ptr<PaymentService> m_payments;
    std::shared_ptr<IFinancialTransactionRepository> m_ledger;
    std::shared_ptr<OrderCancellationService> m_cancellation;
    std::shared_ptr<ICustomerRepository> m_customers;
    std::shared_ptr<AuditService> m_audit;
    std::shared_ptr<DbGateway> m_gateway;
    EventPublisher &m_events;
    std::function<void()> m_requestSync;
};

} // namespace korvane
