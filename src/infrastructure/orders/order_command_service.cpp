/*
 * Creates, edits, moves on and takes back orders, keeping stock, order record and ledger in step
 * by writing them in one gateway transaction. Events are published inside that transaction; the
 * audit entry and the sync request come after it, so a refused change leaves neither. JSON lines
 * pass through inventoryItems before they touch stock or a return's price, and amounts are
 * subtracted and compared in whole kuruş. A card order wraps addOrder between the terminal's
 * approval and its confirmation, and printing is a separate coroutine that changes no order.
 */
#include "infrastructure/orders/order_command_service.h"

#include "domain/events/event_publisher.h"
#include "domain/events/order_cancelled_event.h"
#include "domain/events/order_created_event.h"
#include "domain/events/order_delivered_event.h"
#include "domain/events/order_preparing_event.h"
#include "domain/events/order_ready_event.h"
#include "domain/events/order_shipped_event.h"
#include "domain/hardware/physical_card_payment_service.h"
#include "domain/models/row_fields.h"
#include "domain/printing/receipt_printing.h"
#include "domain/repositories/i_customer_repository.h"
#include "domain/repositories/i_financial_transaction_repository.h"
#include "domain/repositories/i_order_repository.h"
#include "domain/services/audit_service.h"
#include "domain/services/inventory_service.h"
#include "domain/services/telemetry_service.h"
#include "domain/utils/math_engine.h"
#include "domain/utils/order_status.h"
#include "domain/utils/refund_amount.h"
#include "domain/utils/safe_money.h"
#include "infrastructure/database/gateway/cutoff_write_permission.h"
#include "infrastructure/database/gateway/db_gateway.h"
#include "infrastructure/orders/order_cancellation_service.h"
#include "infrastructure/sales/payment_service.h"
#include "platform/errors/app_error.h"
#include "platform/errors/diagnostics.h"
#include "platform/logging/log_categories.h"

#include <QHash>

#include <algorithm>
#include <cmath>

namespace korvane {
namespace {

// The context under which telemetry receives a failed audit write.
const QString kOrderAuditContext = QStringLiteral("orders_controller");
// An amount counts as still owed only above this, in lira.
constexpr double kOpenAmount = 0.01;

// The first of `keys` the line holds as a number (or as text that reads as one).
std::optional<double> orderCommandNumber(const Json &line, std::initializer_list<const char *> keys)
{
    // A value that is neither a number nor readable text does not end the search: with
    // "unit_price" as "abc" and "price" as 5 the result is 5. An empty result lets each caller
    // choose its own default.
    for (const char *key : keys) {
        const Json &value = row::field(line, key);
        if (value.is_number())
            return value.get<double>();
        if (value.is_string()) {
            bool ok = false;
            const double number = value.get<QString>().trimmed().toDouble(&ok);
            if (ok)
                return number;
        }
    }
    return std::nullopt;
}

double orderCommandLira(qint64 cents)
{
    return double(cents) / 100.0;
}

// Two decimals with a point, so 12.5 reads "12.50"; formatOrderItems swaps the point for a comma
// in its own texts.
QString orderCommandAmountText(double amount)
{
    return QString::number(amount, 'f', 2);
}

} // namespace

OrderCommandService::OrderCommandService(std::shared_ptr<IOrderRepository> orders,
                                         std::shared_ptr<InventoryService> inventory,
                                         std::shared_ptr<PaymentService> payments,
                                         std::shared_ptr<IFinancialTransactionRepository> ledger,
                                         std::shared_ptr<OrderCancellationService> cancellation,
                                         std::shared_ptr<ICustomerRepository> customers,
                                         std::shared_ptr<AuditService> audit,
                                         std::shared_ptr<DbGateway> gateway,
                                         EventPublisher &events,
                                         std::function<void()> requestSync)
    : m_orders(std::move(orders))
    , m_inventory(std::move(inventory))
    , m_payments(std::move(payments))
    , m_ledger(std::move(ledger))
    , m_cancellation(std::move(cancellation))
    , m_customers(std::move(customers))
    , m_audit(std::move(audit))
    , m_gateway(std::move(gateway))
    , m_events(events)
    , m_requestSync(std::move(requestSync))
{ }

// Turns order lines into stock lines. A line without a product id or with a quantity that is not
// above zero (a missing one counts as 0) yields nothing, so positions in the result need not match
// those in the order.
QList<SaleItemInput> OrderCommandService::inventoryItems(const QList<Json> &lines)
{
    QList<SaleItemInput> items;
    for (const Json &line : lines) {
        QString productId = row::text(line, "product_id");
        if (productId.isEmpty())
            productId = row::text(line, "productId");
        const double quantity = orderCommandNumber(line, { "quantity" }).value_or(0.0);
        if (productId.isEmpty() || !(quantity > 0))
            continue;
        SaleItemInput item;
        item.productId = productId;
        item.saleQuantity = quantity;
        // The whole-number quantity is rounded and is at least 1, so 2.4 gives 2 and 0.25 gives 1;
        // saleQuantity keeps the exact amount.
        item.quantity = quantity >= 1 ? qint64(std::llround(quantity)) : 1;
        item.unitPrice
                = orderCommandNumber(line, { "unit_price", "unitPrice", "price" }).value_or(0.0);
        items.push_back(item);
    }
    return items;
}

// Prices a return at what the goods cost after the order's discount, in kuruş. It first adds up
// what was ordered per product and price, then checks the returned lines against those sums and
// prices each kind once. It writes nothing and throws when a line does not fit the order, so
// refundOrder can call it before touching stock.
qint64 OrderCommandService::returnCents(const OrderEntity &order,
                                        const QList<SaleItemInput> &returned)
{
    // A returned line names a product and its price, not the order line it came from, so the
    // order's lines of one product at one price are priced together.
    struct Goods
    {
        // The amount ordered over all lines of this kind, the upper limit for `returning`.
        double ordered = 0.0;
        // What those lines cost together after their share of the order's discount.
        qint64 netCents = 0;
        // Summed over the returned lines, so goods split over several of them are still held to
        // one limit.
        double returning = 0.0;
    };
    // The price enters the key in kuruş, so product "A" at 12.5 becomes "A|1250" and tiny
    // floating-point differences do not separate equal prices. A returned line must therefore
    // carry the order's own unit price, or it is taken as goods the order does not hold.
    const auto keyOf = [](const SaleItemInput &item) -> QString {
        return item.productId + QLatin1Char('|')
                + QString::number(SafeMoney::toCents(item.unitPrice));
    };
    QList<std::optional<SaleItemInput>> lines;
    QList<qint64> subtotals;
    // Each line is converted on its own, and an unusable one leaves an empty entry with a subtotal
    // of 0. This keeps `lines`, `subtotals` and `net` on the same index, which the loop below
    // depends on.
    for (const Json &line : order.items) {
        const QList<SaleItemInput> item = inventoryItems({ line });
        lines << (item.isEmpty() ? std::nullopt : std::optional(item.first()));
        subtotals << (item.isEmpty() ? 0 : std::max<qint64>(item.first().amountCents(), 0));
    }
    const QList<qint64> net
            = RefundAmount::netLineCents(subtotals, SafeMoney::toCents(order.discountAmount));
    QHash<QString, Goods> goods;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (!lines[i])
            continue;
        Goods &kind = goods[keyOf(*lines[i])];
        kind.ordered += lines[i]->stockAmount();
        kind.netCents += net[i];
    }
    // The limit is tested after each addition: with 2 pieces ordered, returned lines of 1 and 2
    // pass the first test and fail the second.
    for (const SaleItemInput &item : returned) {
        const auto kind = goods.find(keyOf(item));
        if (kind == goods.end())
            throw StateError(QStringLiteral("Siparişte bulunmayan ürün iade edilemez."));
        kind->returning += item.stockAmount();
        // Compared in millionths of the selling unit, so 0.1 + 0.2 of a 0.3 line fits.
        if (std::llround(kind->returning * 1e6) > std::llround(kind->ordered * 1e6))
            throw StateError(QStringLiteral("Siparişte olandan fazla ürün iade edilemez."));
    }
    qint64 cents = 0;
    // A returned order is closed, so no earlier return took anything of it back.
    for (const Goods &kind : std::as_const(goods))
        if (kind.returning > 0)
            cents += RefundAmount::lineCents(kind.netCents, kind.ordered, {}, kind.returning);
    return cents;
}

// Makes one text per line for the customer events: 2 pieces at 12.5 read "2 x name — 25,00 ₺". A
// missing quantity counts as 1 here, unlike in inventoryItems, where such a line is dropped.
QStringList OrderCommandService::formatOrderItems(const QList<Json> &lines)
{
    QStringList texts;
    for (const Json &line : lines) {
        std::optional<QString> name = row::optionalText(line, "product_name");
        if (!name)
            name = row::optionalText(line, "name");
        const QString shownName = name.value_or(QStringLiteral("Ürün")).trimmed();
        const double quantity = orderCommandNumber(line, { "quantity" }).value_or(1.0);
        // Whole quantities appear without decimals and others with one, so 2.0 reads "2" and 0.34
        // reads "0.3". Only the text is rounded; the line total uses the full quantity.
        const QString quantityText = quantity == std::floor(quantity)
                ? QString::number(qint64(quantity))
                : QString::number(quantity, 'f', 1);
        const std::optional<double> unitPrice
                = orderCommandNumber(line, { "unit_price", "unitPrice", "price" });
        // A total stored on the line takes precedence over price times quantity. If neither can be
        // had, or the result is not above zero, the text ends after the name.
        std::optional<double> lineTotal = orderCommandNumber(line, { "total_price", "total" });
        if (!lineTotal && unitPrice)
            lineTotal = *unitPrice * quantity;
        QString text = quantityText + QStringLiteral(" x ") + shownName;
        if (lineTotal && *lineTotal > 0)
            text += QStringLiteral(" — ")
                    + orderCommandAmountText(*lineTotal).replace(QLatin1Char('.'), QLatin1Char(','))
                    + QStringLiteral(" ₺");
        texts << text;
    }
    return texts;
}

// The debt decides first. With 70 owed, a paid amount of 30 gives "Kısmi Ödeme" and one of 0 gives
// "Vadeli"; a debt of exactly 0.01 is not above the limit and counts as paid.
QString OrderCommandService::paymentStatusText(double paidAmount, double debtAmount)
{
    if (debtAmount > kOpenAmount)
        return paidAmount > kOpenAmount ? QStringLiteral("Kısmi Ödeme") : QStringLiteral("Vadeli");
    return QStringLiteral("Ödendi");
}

// Words the status for the printed label from the chosen payment method, not from the ledger as
// paymentPosition does. Example: "karma" with 60 paid and a debt of 40 in the breakdown gives
// "Kısmi Ödeme (Borç: ₺40.00)".
QString OrderCommandService::labelPaymentStatus(const QString &paymentMethod,
                                                const std::optional<Json> &paymentBreakdown,
                                                double paidAmount,
                                                double totalAmount)
{
    const double debt = paymentBreakdown
            ? orderCommandNumber(*paymentBreakdown, { "debt" }).value_or(0.0)
            : 0.0;
    // A mixed payment is on account only if its breakdown holds a debt; the limit of 0.009 lets a
    // single kuruş count while ignoring rounding remainders.
    const bool onAccount = paymentMethod == QLatin1String("debt")
            || (paymentMethod == QLatin1String("karma") && debt > 0.009);
    // Without a debt part the paid amount is held against the total, and a shortfall of less than
    // one kuruş still counts as paid.
    if (!onAccount)
        return paidAmount >= totalAmount - kOpenAmount ? QStringLiteral("Ödendi")
                                                       : QStringLiteral("Kısmi Ödeme");
    if (paidAmount > kOpenAmount)
        return QStringLiteral("Kısmi Ödeme (Borç: ₺") + orderCommandAmountText(debt)
                + QLatin1Char(')');
    return QStringLiteral("Vadeli");
}

// Adds the money taken with the sale row to later payments and collections: 30.00 at the order and
// 20.00 afterwards give 5000. Rows of other types, such as those a refund may post, do not lower
// the sum.
qint64 OrderCommandService::paidCentsOf(const QString &orderId)
{
    qint64 paidCents = 0;
    for (const FinancialTransactionEntity &row : m_ledger->getByReferenceId(orderId))
        if (row.type == QLatin1String("sale") || row.type == QLatin1String("payment")
            || row.type == QLatin1String("collection"))
            paidCents += SafeMoney::toCents(row.paidAmount);
    return paidCents;
}

// Works out paid and owed amounts for the status events. An unreadable ledger is logged and does
// not stop the status change; the paid amount then stays 0 and the whole total appears as debt.
OrderCommandService::PaymentPosition OrderCommandService::paymentPosition(const OrderEntity &order)
{
    qint64 paidCents = 0;
    try {
        paidCents = paidCentsOf(order.id);
    } catch (...) {
        TelemetryService::instance().logError(ErrorInfo::from(std::current_exception()),
                                              currentStackTrace(),
                                              QStringLiteral("order_notification_calc_failed"));
    }
    PaymentPosition position;
    position.netTotal = order.totalAmount();
    position.paidAmount = orderCommandLira(paidCents);
    // An overpaid order shows no negative debt: 120.00 paid on a total of 100.00 gives a debt of
    // 0, while paidAmount stays at 120.00.
    position.debtAmount = orderCommandLira(
            std::max<qint64>(0, SafeMoney::toCents(position.netTotal) - paidCents));
    position.paymentStatus = paymentStatusText(position.paidAmount, position.debtAmount);
    return position;
}

// Called inside updateStatus's transaction after the status was written. `order` is the copy read
// before that write, so the event is chosen by newStatus and not by the order's own status.
void OrderCommandService::publishStatusChangeEvents(const OrderEntity &order,
                                                    const QString &newStatus)
{
    const OrderStatusKind kind = orderStatusKind(newStatus);
    // The preparing event carries no amounts, so it leaves before the ledger is read.
    if (kind == OrderStatusKind::preparing) {
        m_events.publish(OrderPreparingEvent(order.orderNumber, order.customerId, order.notes));
        return;
    }
    // The remaining kinds have no event here; a cancellation's event is published by updateStatus
    // itself.
    if (kind != OrderStatusKind::ready && kind != OrderStatusKind::shipped
        && kind != OrderStatusKind::delivered)
        return;
    const PaymentPosition position = paymentPosition(order);
    const QStringList items = formatOrderItems(order.items);
    if (kind == OrderStatusKind::ready)
        m_events.publish(OrderReadyEvent(order.orderNumber,
                                         order.customerId,
                                         position.netTotal,
                                         { .discountAmount = order.discountAmount,
                                           .note = order.notes,
                                           .paidAmount = position.paidAmount,
                                           .debtAmount = position.debtAmount,
                                           .paymentStatus = position.paymentStatus,
                                           .itemNames = items }));
    else if (kind == OrderStatusKind::shipped)
        m_events.publish(OrderShippedEvent(order.orderNumber,
                                           order.customerId,
                                           position.netTotal,
                                           order.notes,
                                           { .paidAmount = position.paidAmount,
                                             .debtAmount = position.debtAmount,
                                             .paymentStatus = position.paymentStatus,
                                             .discountAmount = order.discountAmount,
                                             .itemNames = items }));
    else
        m_events.publish(OrderDeliveredEvent(order.orderNumber,
                                             order.customerId,
                                             order.notes,
                                             position.netTotal,
                                             position.paidAmount,
                                             position.debtAmount,
                                             position.paymentStatus,
                                             items,
                                             order.discountAmount));
}

// Checks the stock, stores the order, takes the goods off the stock and posts the payment, all in
// one transaction. The returned entity is the one read back, because only it is sure to carry the
// order number.
OrderEntity OrderCommandService::addOrder(const OrderEntity &order,
                                          const std::optional<Payment> &payment)
{
    assertCutoffMaintenanceWritePermitted(QStringLiteral("OrdersController.addOrder"));
    const QList<SaleItemInput> stock = inventoryItems(order.items);
    const OrderEntity stored = m_gateway->transaction([&] {
        // Checked before the first write, so a shortage is refused while nothing has been stored
        // yet.
        m_inventory->verifyStockAvailability(stock);
        m_orders->create(order);
        m_inventory->decreaseStock(stock);
        const double netTotal = order.totalAmount();
        // Without a payment no sale row is posted, not even for the debt.
        // OrderCancellationService::figuresOf covers such an order through the total of its lines.
        if (payment) {
            Json metadata = Json::object();
            metadata["reference_type"] = "order";
            metadata["order_id"] = order.id;
            // The caller's entries are merged last and replace "reference_type" or "order_id" if
            // they use the same names.
            if (payment->metadata && payment->metadata->is_object())
                metadata.update(*payment->metadata);
            m_payments->processSalePayment(order.customerId,
                                           payment->method,
                                           order.id,
                                           metadata,
                                           payment->paidAmount,
                                           netTotal);
        }
        // Read inside the transaction, so an order that came out without a number is abandoned
        // together with its stock and payment.
        std::optional<OrderEntity> found = m_orders->findById(order.id);
        if (!found || found->orderNumber.isEmpty())
            throw StateError(QStringLiteral("Oluşturulan siparişin benzersiz numarası alınamadı."));

        const double paid = payment ? payment->paidAmount : 0.0;
        // Subtracted in kuruş: a total of 100.00 with 30.00 paid leaves 70.00, and paying more
        // than the total leaves 0.
        const double remaining = orderCommandLira(
                std::max<qint64>(0, SafeMoney::toCents(netTotal) - SafeMoney::toCents(paid)));
        // Held by the transaction: the customer hears of the order only once it is committed.
        m_events.publish(OrderCreatedEvent(netTotal,
                                           found->orderNumber,
                                           order.customerId,
                                           formatOrderItems(order.items),
                                           order.discountAmount,
                                           order.notes,
                                           paid,
                                           remaining,
                                           paymentStatusText(paid, remaining),
                                           payment ? payment->method : QString()));
        return *found;
    });
    // The transaction has returned by now. audit() swallows its own failures, so a stored order is
    // not reported to the caller as failed because its log entry could not be written.
    audit(QStringLiteral("order_created"),
          stored.id,
          QStringLiteral("Tutar: ₺")
                  + orderCommandAmountText(MathEngine::calculateMappedItemsTotal(order.items))
                  + QStringLiteral(", Müşteri: ") + customerText(order.customerId),
          QStringLiteral("Yeni sipariş oluşturuldu: ") + stored.id);
    m_requestSync();
    return stored;
}

// Queues the label and then the receipt, as far as the request asks for them; without settings
// neither is queued. Both parameters are taken by value, so the coroutine owns them while it is
// suspended.
QCoro::Task<>
OrderCommandService::queueOrderPrints(std::shared_ptr<IPrintingApplicationService> printing,
                                      PrintRequest request)
{
    if (!request.settings)
        co_return;
    // The arguments are named locals: g++ 12 destroys braced temporaries of a co_await
    // expression twice.
    if (request.printLabel) {
        OrderLabelOptions options;
        options.copies = request.labelCopies;
        options.paymentStatusOverride = labelPaymentStatus(request.paymentMethod,
                                                           request.paymentBreakdown,
                                                           request.paidAmount,
                                                           request.totalAmount);
        options.previousDebt = request.previousDebt;
        // A failed label is only logged, so the receipt below still gets its turn and the caller
        // sees no exception from either std::exception.
        try {
            co_await printing->queueOrderLabel(request.order,
                                               request.lines,
                                               *request.settings,
                                               request.customer,
                                               request.paidAmount,
                                               options);
        } catch (const std::exception &error) {
            qWarning().noquote() << QStringLiteral("[OrdersController] Sipariş etiketi hatası: ")
                            + QString::fromUtf8(error.what());
        }
    }
    if (request.printReceipt) {
        OrderReceiptOptions options;
        options.copies = request.receiptCopies;
        options.notes = request.notes;
        options.paidAmount = request.paidAmount;
        options.paymentBreakdown = request.paymentBreakdown;
        options.paymentMethod = request.paymentMethod;
        try {
            co_await printing->queueOrderReceipt(
                    request.order, request.lines, request.customer, *request.settings, options);
        } catch (const std::exception &error) {
            qWarning().noquote() << QStringLiteral("[OrdersController] Fiş kuyruğa alma hatası: ")
                            + QString::fromUtf8(error.what());
        }
    }
}

// The card is authorized before the order is stored, so a refused card leaves no order, stock or
// ledger change behind. From then on the terminal is told how it ended: a local commit if addOrder
// returned, an unreconciled approval if it threw a std::exception.
QCoro::Task<OrderEntity>
OrderCommandService::addOrderWithCard(std::shared_ptr<IPhysicalCardPaymentService> terminal,
                                      OrderEntity order,
                                      Payment payment,
                                      double cardAmount)
{
    // Holds the service while the coroutine waits for the terminal; without it the last owner
    // could let go meanwhile, and addOrder would run on a destroyed object.
    const auto keepAlive = weak_from_this().lock();
    const AuthorizedCardPayment approval
            = co_await terminal->authorize(QStringLiteral("order-card-") + order.id, cardAmount);
    Json metadata = payment.metadata && payment.metadata->is_object() ? *payment.metadata
                                                                      : Json::object();
    // The approval's entries go in last and win over equal names from the caller. addOrder then
    // merges the result over its own entries, so they reach the ledger unchanged.
    metadata.update(approval.ledgerMetadata());
    payment.metadata = metadata;
    std::optional<OrderEntity> stored;
    QString failure;
    // The exception is kept as it was thrown, so the terminal gets its text first and the caller
    // still receives the original type.
    std::exception_ptr error;
    try {
        stored = addOrder(order, payment);
    } catch (const AppError &e) {
        failure = e.message();
        error = std::current_exception();
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
        error = std::current_exception();
    }
    if (error) {
        // The card was approved although the order was not stored, so the approval is recorded
        // with the reason before the error travels on.
        terminal->markUnreconciled(approval, failure);
        std::rethrow_exception(error);
    }
    // Reached only after addOrder returned, so an approval is not marked as committed while its
    // order could still be refused.
    terminal->markLocalCommit(approval, order.id);
    co_return *stored;
}

// Replaces the whole stored reservation with the edited one, without working out differences per
// line. The old lines come from the stored order, not from `edited`, because only they tell what
// was actually taken off the stock.
void OrderCommandService::updateOrder(const OrderEntity &edited,
                                      const std::optional<PaymentRevision> &revision)
{
    assertCutoffMaintenanceWritePermitted(QStringLiteral("OrdersController.updateOrder"));
    m_gateway->transaction([&] {
        const std::optional<OrderEntity> stored = m_orders->findById(edited.id);
        if (!stored)
            throw StateError(QStringLiteral("Düzenlenecek sipariş bulunamadı: ") + edited.id);
        // The stock of a cancelled order is already back on the shelf and a delivered order's
        // goods are with the customer: moving a reservation for either would count them twice.
        if (isCancelledOrderStatus(stored->status))
            throw StateError(QStringLiteral("İptal edilmiş sipariş düzenlenemez."));
        if (isDeliveredOrderStatus(stored->status))
            throw StateError(QStringLiteral(
                    "Teslim edilmiş sipariş düzenlenemez; iade işlemi kullanılmalıdır."));
        const QList<SaleItemInput> returned = inventoryItems(stored->items);
        const QList<SaleItemInput> reserved = inventoryItems(edited.items);
        // The old goods go back before the check, so the order does not compete with itself: with
        // 5 reserved and 3 free, an edit to 7 finds 8 available and passes. Checking first would
        // refuse it.
        if (!returned.isEmpty())
            m_inventory->increaseStock(returned);
        m_inventory->verifyStockAvailability(reserved);
        m_orders->update(edited);
        m_inventory->decreaseStock(reserved);
        // Without a revision the ledger stays as it is, even if the edited lines changed the
        // order's total.
        if (revision)
            m_payments->reviseOrderPayment(
                    edited.customerId, edited.id, revision->amountPaidTotal, revision->orderTotal);
    });
    audit(QStringLiteral("order_updated"),
          edited.id,
          QStringLiteral("Durum: ") + edited.status + QStringLiteral(", Müşteri: ")
                  + customerText(edited.customerId),
          QStringLiteral("Sipariş güncellendi: ") + edited.id);
    m_requestSync();
}

// Returns true only if something was changed, and throws for an unknown order. Cancelling takes
// its own path because it also moves stock and money; other statuses are just stored and
// announced.
bool OrderCommandService::updateStatus(const QString &orderId, const QString &newStatus)
{
    const std::optional<OrderEntity> order = m_orders->findById(orderId);
    if (!order)
        throw StateError(QStringLiteral("Sipariş bulunamadı: ") + orderId);
    const bool changed = m_gateway->transaction([&] {
        if (isCancelledOrderStatus(newStatus)) {
            // Already cancelled: the customer was told once, and the stock and money went back
            // once.
            if (isCancelledOrderStatus(order->status))
                return false;
            // Throws for a delivered order, in which case the event below is not published. The
            // service stores "cancelled" itself, whichever spelling newStatus used.
            m_cancellation->cancel(orderId);
            m_events.publish(
                    OrderCancelledEvent(order->orderNumber, order->customerId, order->notes));
            return true;
        }
        // If the repository reports no change, there is no event, and below no audit entry and no
        // sync request either.
        if (!m_orders->updateStatus(orderId, newStatus))
            return false;
        publishStatusChangeEvents(*order, newStatus);
        return true;
    });
    if (!changed)
        return false;
    audit(QStringLiteral("order_status_updated"),
          orderId,
          newStatus,
          QStringLiteral("Sipariş durumu güncellendi: ") + orderId + QStringLiteral(" -> ")
                  + newStatus);
    m_requestSync();
    return true;
}

// Takes goods back and returns their value in kuruş. Stock, refund postings, note and status are
// written in one transaction, and the checks and the pricing come before the first write. The
// value is split between cash and balance by what was paid for the order.
qint64 OrderCommandService::refundOrder(const QList<SaleItemInput> &lines,
                                        const QString &orderId,
                                        const QString &reason,
                                        const QString &refundMethod)
{
    assertCutoffMaintenanceWritePermitted(QStringLiteral("OrdersController.refundOrder"));
    // Declared outside because the transaction hands back the order, while the audit text and the
    // return value need the amount too.
    qint64 amountCents = 0;
    const OrderEntity order = m_gateway->transaction([&] {
        const std::optional<OrderEntity> found = m_orders->findById(orderId);
        if (!found)
            throw StateError(QStringLiteral("Sipariş bulunamadı: ") + orderId);
        // A return leaves the order cancelled, so this also refuses a second return, which
        // would put the goods back on the shelf twice.
        if (isCancelledOrderStatus(found->status))
            throw StateError(QStringLiteral(
                    "İptal edilmiş ya da iadesi alınmış siparişte yeniden iade yapılamaz."));

        // An empty list means the whole order is returned.
        const QList<SaleItemInput> returned
                = lines.isEmpty() ? inventoryItems(found->items) : lines;
        // Throws for goods the order does not hold, so such a return is refused before stock or
        // ledger change.
        amountCents = returnCents(*found, returned);

        if (!returned.isEmpty())
            m_inventory->increaseStock(returned);
        // Cash goes back only as far as the order was paid; what the customer still owed for
        // it comes off the balance instead, so the debt for returned goods does not stay.
        const qint64 paidCents = paidCentsOf(orderId);
        // Example: goods worth 100.00 from an order with 30.00 paid give 30.00 in cash and 70.00
        // for the balance; with 200.00 paid, all 100.00 is cash. Every method other than "cash"
        // puts the full amount on the balance.
        const qint64 cashCents = refundMethod == QLatin1String("cash")
                ? std::clamp<qint64>(paidCents, 0, amountCents)
                : 0;
        const qint64 balanceCents = amountCents - cashCents;
        if (cashCents > 0)
            m_payments->processRefund(found->customerId,
                                      refundMethod,
                                      orderId,
                                      orderCommandLira(cashCents),
                                      QStringLiteral("refund-") + orderId);
        // A walk-in customer has no account, so the balance share is not posted for one. If a cash
        // posting was made as well, this one gets the "refund-balance-" text, so the two postings
        // of one return stay distinct.
        if (balanceCents > 0 && !found->customerId.isEmpty())
            m_payments->processRefund(found->customerId,
                                      QStringLiteral("balance"),
                                      orderId,
                                      orderCommandLira(balanceCents),
                                      cashCents > 0 ? QStringLiteral("refund-balance-") + orderId
                                                    : QStringLiteral("refund-") + orderId);

        QString note = QStringLiteral("İade Alındı: ₺")
                + orderCommandAmountText(orderCommandLira(amountCents)) + QStringLiteral(" (")
                + refundMethod + QStringLiteral(") - ") + reason;
        // The return is added on a new line below the existing notes, so what was written on the
        // order earlier is kept.
        if (found->notes && !found->notes->isEmpty())
            note = *found->notes + QLatin1Char('\n') + note;
        // Even a partial return closes the order as cancelled. The status is written directly and
        // not through OrderCancellationService::cancel, which would put all the order's goods back
        // on the shelf and reverse its money a second time.
        m_orders->update(found->copyWith(QStringLiteral("cancelled"), note));
        return *found;
    });
    audit(QStringLiteral("items_returned"),
          orderId,
          QStringLiteral("₺") + orderCommandAmountText(orderCommandLira(amountCents)),
          QStringLiteral("Sipariş İadesi Yapıldı (")
                  + (order.orderNumber.isEmpty() ? order.id : order.orderNumber)
                  + QStringLiteral(") - Yöntem: ") + refundMethod + QStringLiteral(", Gerekçe: ")
                  + reason);
    m_requestSync();
    return amountCents;
}

// Asks the same inventory check that addOrder and updateOrder make, but reserves nothing. Stock
// can change before the order is placed, so addOrder repeats the check inside its transaction.
void OrderCommandService::verifyStockAvailability(const QList<SaleItemInput> &lines)
{
    m_inventory->verifyStockAvailability(lines);
}

// Distinguishes an order without a customer ("Genel Müşteri") from one whose customer is not found
// or cannot be read ("Bilinmeyen Müşteri").
QString OrderCommandService::customerText(const QString &customerId)
{
    if (customerId.isEmpty())
        return QStringLiteral("Genel Müşteri");
    // Only the audit text asks, after the write: an unreadable customer must not fail it.
    try {
        if (const std::optional<CustomerEntity> customer = m_customers->findById(customerId))
            return customer->name;
    } catch (...) {
        qCWarning(lcAudit).noquote() << "Customer" << customerId
                                     << "unreadable, audited as unknown:" << currentErrorText();
    }
    return QStringLiteral("Bilinmeyen Müşteri");
}

// Writes the log entry if an audit service was given. Callers come here after their transaction,
// when the change can no longer be taken back, so every exception is caught and reported to
// telemetry as a warning instead of being passed on.
void OrderCommandService::audit(const QString &eventType,
                                const QString &entityId,
                                const QString &newValue,
                                const QString &notes)
{
    if (!m_audit)
        return;
    try {
        m_audit->logEvent(QStringLiteral("order"),
                          eventType,
                          { .entityId = entityId, .newValue = newValue, .notes = notes });
    } catch (...) {
        TelemetryService::instance().logError(ErrorInfo::from(std::current_exception()),
                                              currentStackTrace(),
                                              kOrderAuditContext,
                                              { .level = LogLevel::warning });
    }
}

} // namespace korvane
