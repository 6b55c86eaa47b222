/*
 * Sells a cart at the counter, takes later payments against a sale and takes sold goods back,
 * keeping the row changes of one operation in one gateway transaction. createSale turns lira input
 * into kuruş figures, stores a provisional sale, posts its ledger row, lowers the stock and then
 * settles the status. recordPayment updates the stored sale and posts its own ledger row, while a
 * return is handed to the refund store. Refunds credited to the balance are summed from their
 * table and lower what a sale still owes. Sale telemetry is logged outside the transaction, so a
 * rollback does not take it away.
 */
#include "infrastructure/sales/sales_service.h"

#include "domain/events/event_publisher.h"
#include "domain/events/sale_created_event.h"
#include "domain/events/sale_failed_event.h"
#include "domain/models/row_fields.h"
#include "domain/models/sale_exceptions.h"
#include "domain/services/audit_service.h"
#include "domain/services/data_integrity_service.h"
#include "domain/services/inventory_service.h"
#include "domain/services/telemetry_service.h"
#include "domain/utils/safe_money.h"
#include "infrastructure/database/gateway/db_gateway.h"
#include "infrastructure/repositories/sqlite_refund_mutation_store.h"
#include "infrastructure/repositories/sqlite_sale_repository.h"
#include "infrastructure/sales/payment_service.h"
#include "platform/clock/clock.h"
#include "platform/errors/app_error.h"

#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QUuid>

#include <cmath>

namespace korvane {

namespace {

Q_LOGGING_CATEGORY(lcSales, "korvane.sales")

const QStringList kSaleMethods {
    QStringLiteral("cash"), QStringLiteral("card"), QStringLiteral("debt"), QStringLiteral("karma")
};

double salesLira(qint64 cents)
{
    return static_cast<double>(cents) / 100.0;
}

// The sale's figures in kuruş, checked in the order the counter reports them.
struct SaleFigures
{
    // Already net of the discount: a subtotal of 20000 with a discount of 2000 gives 18000 here.
    qint64 total = 0;
    qint64 discount = 0;
    qint64 paid = 0;
};

// Adds line prices that are already whole kuruş, so no fraction is carried from one line to the
// next and the sum equals the line prices shown in the sale's description.
qint64 salesSubtotalCents(const QList<SaleItemInput> &items)
{
    qint64 subtotal = 0;
    for (const SaleItemInput &item : items)
        subtotal += item.amountCents();
    return subtotal;
}

// Expects lines whose quantity and price createSale has already checked. For lines of 150.00 and
// 50.00 with a discount of 20.00 the subtotal is 20000, the discount 2000 and the total 18000;
// 100.00 paid by "karma" is then accepted as 10000 if a customer is named. The checks run in a
// fixed order, so input that breaks several rules is reported under the first of them.
SaleFigures salesFigures(const QList<SaleItemInput> &items,
                         const QString &customerId,
                         const QString &paymentMethod,
                         double discountAmount,
                         double paidAmount)
{
    SaleFigures figures;
    const qint64 subtotal = salesSubtotalCents(items);
    // A discount that is NaN, infinite, zero or negative counts as none, and one above the
    // subtotal is cut to it instead of being refused. The clamp needs a subtotal of at least zero,
    // which positive quantities and non-negative prices give.
    if (std::isfinite(discountAmount) && discountAmount > 0)
        figures.discount = std::clamp(SafeMoney::toCents(discountAmount), qint64(0), subtotal);
    figures.total = subtotal - figures.discount;
    if (figures.total < 0 || !std::isfinite(salesLira(figures.total)))
        throw ArgumentError(QStringLiteral("Satış toplamı geçersiz."));
    // The finite test stands first so that NaN or infinity never reaches the conversion to kuruş.
    // The upper bound is the discounted total, not the subtotal.
    if (!std::isfinite(paidAmount) || paidAmount < 0
        || SafeMoney::toCents(paidAmount) > figures.total)
        throw ArgumentError(
                QStringLiteral("Ödenen tutar sıfır ile satış toplamı arasında olmalıdır."));
    figures.paid = SafeMoney::toCents(paidAmount);
    if (paymentMethod == QLatin1String("debt") && figures.paid != 0)
        throw ArgumentError(QStringLiteral("Veresiye satışta başlangıç ödemesi sıfır olmalıdır; "
                                           "kısmi ödeme için karma yöntemini kullanın."));
    // Whatever is left unpaid has to be owed by someone, whichever method was chosen. An id made
    // of blanks counts as no customer.
    if ((paymentMethod == QLatin1String("debt") || figures.paid < figures.total)
        && customerId.trimmed().isEmpty())
        throw ArgumentError(
                QStringLiteral("Borç/veresiye kalan satışlar için müşteri seçilmesi zorunludur."));
    // Overpayment was refused above, so a difference here means too little was paid. A short cash
    // sale without a customer is reported as the missing customer first, because that check comes
    // earlier.
    if ((paymentMethod == QLatin1String("cash") || paymentMethod == QLatin1String("card"))
        && figures.paid != figures.total)
        throw ArgumentError(QStringLiteral("Nakit ve kart satışları tam ödenmelidir; kısmi ödeme "
                                           "için karma yöntemini kullanın."));
    return figures;
}

// With a total of 18000, a payment of 18000 gives "completed", 5000 gives "partial" and 0 gives
// "pending". A sale discounted down to zero is "completed" with nothing paid, since 0 is not below
// 0.
QString salesFinalStatus(const SaleFigures &figures)
{
    if (figures.paid >= figures.total)
        return QStringLiteral("completed");
    return figures.paid > 0 ? QStringLiteral("partial") : QStringLiteral("pending");
}

// Whether the stored sale holds exactly these goods: the same products, amounts and prices in
// the same order.
bool salesSameGoods(const SaleEntity &stored, const QList<SaleItemInput> &items)
{
    // Equal lengths are also what makes the indexed access in the loop valid for both lists.
    if (stored.items.size() != items.size())
        return false;
    for (qsizetype i = 0; i < items.size(); ++i) {
        // Quantities are compared as grams and prices as kuruş, so the stored real numbers need
        // not match the request bit for bit. The customer, the payment and the discount take no
        // part in the comparison.
        const Json &line = stored.items.at(i);
        const SaleItemInput &item = items.at(i);
        if (row::field(line, "product_id") != Json(item.productId)
            || LineAmount::gramsOf(row::real(line, "quantity"))
                    != LineAmount::gramsOf(item.saleQuantity)
            || SafeMoney::toCents(row::real(line, "unit_price"))
                    != SafeMoney::toCents(item.unitPrice))
            return false;
    }
    return true;
}

// "2 x Fındık — 150,00 ₺": the sold amount, the name and the line's price.
QStringList salesDescriptionLines(const QList<SaleItemInput> &items)
{
    QStringList lines;
    for (const SaleItemInput &item : items) {
        const double quantity = item.saleQuantity;
        // A whole quantity prints without decimals, so 2 gives "2" and 1.5 gives "1.5". Finer
        // quantities are rounded to one decimal in this text alone; the price is computed from the
        // line itself.
        const QString amount = quantity == std::floor(quantity)
                ? QString::number(static_cast<qint64>(quantity))
                : QString::number(quantity, 'f', 1);
        const QString name = item.productName && !item.productName->trimmed().isEmpty()
                ? item.productName->trimmed()
                : QStringLiteral("Ürün");
        // The number is formatted with a point and no thousands separator, so swapping the point
        // for a comma is enough: 15000 kuruş becomes "150,00".
        const QString price
                = QString::number(salesLira(item.amountCents()), 'f', 2).replace(u'.', u',');
        lines << amount + QStringLiteral(" x ") + name + QStringLiteral(" — ") + price
                        + QStringLiteral(" ₺");
    }
    return lines;
}

} // namespace

SalesService::SalesService(std::shared_ptr<SqliteSaleRepository> sales,
                           std::shared_ptr<InventoryService> inventory,
                           std::shared_ptr<PaymentService> payments,
                           EventPublisher &events,
                           std::shared_ptr<DbGateway> gateway,
                           std::shared_ptr<DataIntegrityService> integrity,
                           std::shared_ptr<AuditService> audit,
                           TelemetryService &telemetry,
                           std::shared_ptr<SqliteRefundMutationStore> refunds)
    : m_sales(std::move(sales))
    , m_inventory(std::move(inventory))
    , m_payments(std::move(payments))
    , m_events(events)
    , m_gateway(std::move(gateway))
    , m_integrity(std::move(integrity))
    , m_audit(std::move(audit))
    , m_telemetry(telemetry)
    , m_refunds(std::move(refunds))
{ }

void SalesService::auditJoined(const QString &eventType, const AuditService::EventDetails &details)
{
    // The audit service may be null; the event is then dropped without a log line and the
    // operation goes on.
    if (!m_audit)
        return;
    try {
        // The nested transaction has to lie inside the try block: the exception passes through the
        // gateway first, which undoes the partial audit write, and is swallowed afterwards.
        // Catching it inside the body would let that partial write stay.
        m_gateway->transaction(
                [&] { m_audit->logEvent(QStringLiteral("sale"), eventType, details); });
    } catch (const std::exception &error) {
        qCWarning(lcSales).noquote() << QStringLiteral("Failed to log ") + eventType
                        + QStringLiteral(" audit event: ") + QString::fromUtf8(error.what());
    }
}

// Checks that need nothing but the cart run before the transaction opens. Inside it the key lookup
// comes first, then the payment figures, then the writes, and the ledger check closes the body.
// The returned sale is the draft with its final status, or the stored sale on a replay.
SaleEntity SalesService::createSale(const QString &cashierName,
                                    const QString &customerId,
                                    const QString &idempotencyKey,
                                    const QList<SaleItemInput> &items,
                                    const QString &paymentMethod,
                                    double discountAmount,
                                    double paidAmount,
                                    const std::optional<Json> &terminalMetadata)
{
    QElapsedTimer stopwatch;
    stopwatch.start();
    if (items.isEmpty())
        throw SaleEmptyException();
    if (!kSaleMethods.contains(paymentMethod))
        throw ArgumentError(QStringLiteral("Geçersiz ödeme yöntemi."));
    for (const SaleItemInput &item : items) {
        // NaN compares false with everything, so without the finite test it would pass the check
        // for zero or less.
        if (!std::isfinite(item.saleQuantity) || item.saleQuantity <= 0)
            throw ArgumentError(QStringLiteral("Miktar sıfırdan büyük olmalıdır."));
        if (!std::isfinite(item.unitPrice) || item.unitPrice < 0)
            throw ArgumentError(QStringLiteral("Birim fiyat negatif olamaz."));
    }

    // Only a failure once the sale is being written is a failed checkout; a replay or a refused
    // input wrote nothing and reports nothing.
    bool writing = false;
    bool replayed = false;
    qint64 totalCents = 0;
    SaleEntity sale;
    try {
        sale = m_gateway->transaction([&]() -> SaleEntity {
            // The body may run more than once, so both flags start afresh. Otherwise a first
            // attempt that had begun writing would make a refusal in the second look like a failed
            // checkout.
            writing = false;
            replayed = false;
            // Looked up inside the transaction, so no other write can slip between the lookup
            // and the insert.
            if (!idempotencyKey.isEmpty()) {
                // An empty key skips the lookup, so two identical carts sent without a key become
                // two sales.
                if (auto stored = m_sales->findByIdempotencyKey(idempotencyKey)) {
                    if (!salesSameGoods(*stored, items))
                        throw StateError(
                                QStringLiteral("Bu ödeme anahtarıyla daha önce %1 numaralı satış "
                                               "kaydedildi ve ürünleri bu sepetten farklı; "
                                               "sepeti yeni bir satış olarak gönderin.")
                                        .arg(stored->id));
                    replayed = true;
                    return *stored;
                }
            }
            // Worked out after the lookup, so a replay is answered with the stored sale even if
            // its payment figures would be refused now.
            const SaleFigures figures
                    = salesFigures(items, customerId, paymentMethod, discountAmount, paidAmount);
            totalCents = figures.total;

            SaleEntity draft;
            // Made inside the body, so a repeated attempt gets a new id along with a new draft.
            draft.id = QStringLiteral("sale-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
            draft.customerId = customerId;
            draft.totalAmount = salesLira(figures.total);
            draft.paidAmount = salesLira(figures.paid);
            draft.discountAmount = salesLira(figures.discount);
            draft.paymentMethod = paymentMethod;
            // A provisional status for the insert; the final one replaces it below, before the
            // same transaction commits.
            draft.status = QStringLiteral("processing");
            draft.createdAt = Clock::instance().now();
            for (const SaleItemInput &item : items)
                draft.items.push_back(item.toMap());
            if (!idempotencyKey.isEmpty())
                draft.idempotencyKey = idempotencyKey;
            draft.isSynced = 0;
            draft.createdBy = cashierName;

            // Set before the stock check, so a shortage already counts as a failed checkout
            // although no row has been inserted yet.
            writing = true;
            m_inventory->verifyStockAvailability(items);
            // The sale row goes in before the ledger row that refers to its id. If the ledger
            // refuses the debt, for instance over the credit limit, the exception leaves the body
            // and the sale row is rolled back too.
            m_sales->create(draft);
            m_payments->processSalePayment(customerId,
                                           paymentMethod,
                                           draft.id,
                                           terminalMetadata,
                                           draft.paidAmount,
                                           draft.totalAmount);
            m_inventory->decreaseStock(items);
            // Derived from the same kuruş figures that filled the draft, not from its lira
            // columns, so the status cannot disagree with them through rounding.
            draft.status = salesFinalStatus(figures);
            m_sales->updateFreshSale(draft);

            auditJoined(QStringLiteral("sale_created"), saleCreatedAudit(draft));

            // Published before the commit, so a handler must not treat the sale as final: an
            // exception after this point still rolls it back.
            m_events.publish(SaleCreatedEvent(draft.totalAmount,
                                              draft.id,
                                              draft.customerId,
                                              draft.paidAmount,
                                              draft.paymentMethod,
                                              salesDescriptionLines(items),
                                              draft.discountAmount));
            // Runs last, when the sale, its ledger row and the stock change are all in place; an
            // exception from it undoes them together.
            m_integrity->verifyLedgerInvariant(customerId);
            return draft;
        });
    } catch (const std::exception &error) {
        // Refused input, a key used for other goods or a failed lookup passes on unchanged,
        // without an event or telemetry.
        if (!writing)
            throw;
        // Published after the transaction has ended, so the rollback cannot take the event with
        // it.
        m_events.publish(SaleFailedEvent());
        Json data = Json::object();
        data["items_count"] = items.size();
        // The total is known here, because writing turns true only after the figures have been
        // worked out.
        data["total_amount"] = salesLira(totalCents);
        data["time_ms"] = stopwatch.elapsed();
        data["status"] = "failed";
        data["error"] = QString::fromUtf8(error.what());
        m_telemetry.logEvent(QStringLiteral("sale_checkout"), data);
        throw;
    }
    // The first request already logged this checkout, so a replay returns before the telemetry and
    // is not counted again.
    if (replayed)
        return sale;

    // Logged once the sale is committed, so a retried transaction body cannot log it twice.
    Json data = Json::object();
    data["sale_id"] = sale.id;
    data["items_count"] = items.size();
    data["total_amount"] = sale.totalAmount;
    data["time_ms"] = stopwatch.elapsed();
    data["status"] = "success";
    m_telemetry.logEvent(QStringLiteral("sale_checkout"), data);
    return sale;
}

AuditService::EventDetails SalesService::saleCreatedAudit(const SaleEntity &sale)
{
    AuditService::EventDetails details;
    details.entityId = sale.id;
    details.newValue = QStringLiteral("Miktar: ") + AuditService::formatAmount(sale.totalAmount)
            + QStringLiteral(", Yöntem: ") + sale.paymentMethod;
    return details;
}

AuditService::EventDetails SalesService::itemsReturnedAudit(const QString &saleId,
                                                            const QString &refundMethod,
                                                            const QString &reason)
{
    AuditService::EventDetails details;
    details.entityId = saleId;
    details.notes = QStringLiteral("Satıştan iade alındı: ") + saleId + QStringLiteral(", Yöntem: ")
            + refundMethod + QStringLiteral(", Gerekçe: ") + reason;
    return details;
}

void SalesService::returnItems(const QList<SaleItemInput> &itemsToReturn,
                               const QString &reason,
                               const QString &refundMethod,
                               const QString &saleId)
{
    // Built before the transaction opens, so a line without a sale line id is refused without
    // touching the database.
    const QList<RefundLineRequest> lines = refundLines(itemsToReturn);
    m_gateway->transaction([&] {
        m_refunds->create(lines, reason, refundMethod, saleId);
        auditJoined(QStringLiteral("items_returned"),
                    itemsReturnedAudit(saleId, refundMethod, reason));
    });
}

QList<RefundLineRequest> SalesService::refundLines(const QList<SaleItemInput> &itemsToReturn)
{
    QList<RefundLineRequest> lines;
    for (const SaleItemInput &item : itemsToReturn) {
        if (!item.saleItemId || item.saleItemId->isEmpty())
            throw ArgumentError(QStringLiteral("İade kalemi satış kalemi kimliği içermelidir."));
        lines.append({ *item.saleItemId, item.saleQuantity });
    }
    return lines;
}

// Unlike refundLines, a missing sale line id is passed on as an empty string instead of raising an
// error here, which leaves its handling to the refund store.
qint64 SalesService::refundPreviewCents(const QList<SaleItemInput> &itemsToReturn,
                                        const QString &saleId)
{
    QList<RefundLineRequest> lines;
    for (const SaleItemInput &item : itemsToReturn)
        lines.append({ item.saleItemId.value_or(QString()), item.saleQuantity });
    return m_refunds->previewCents(lines, saleId);
}

qint64 SalesService::cashRefundableCents(const QString &saleId)
{
    return m_refunds->cashRefundableCents(saleId);
}

// Each amount is converted to kuruş before it is added, so the sum is exact whatever the number of
// refunds. Cash refunds are left out because they pay money out rather than settle debt; without
// matching rows the result is 0.
qint64 SalesService::balanceRefundCents(const QString &saleId)
{
    qint64 cents = 0;
    for (const Json &row : m_gateway->rawQuery(
                 QStringLiteral("SELECT amount FROM refunds WHERE sale_id = ? AND refund_method = "
                                "'balance' AND status = 'completed'"),
                 { saleId }))
        cents += SafeMoney::toCents(row::real(row, "amount"));
    return cents;
}

qint64 SalesService::remainingCents(const SaleEntity &sale)
{
    // For a total of 180.00 with 100.00 paid and 50.00 returned to the balance, 18000 - 10000 -
    // 5000 leaves 3000. Had the sale been fully paid, the same return would give -5000, which is
    // reported as 0.
    const qint64 remaining = SafeMoney::toCents(sale.totalAmount)
            - SafeMoney::toCents(sale.paidAmount) - balanceRefundCents(sale.id);
    return std::max<qint64>(remaining, 0);
}

void SalesService::recordPayment(const QString &paymentMethod,
                                 const QString &saleId,
                                 const std::optional<Json> &terminalMetadata,
                                 double amount)
{
    if (!std::isfinite(amount) || amount <= 0)
        throw ArgumentError(QStringLiteral("Ödeme tutarı sıfırdan büyük olmalıdır."));
    // The sale and its refunds are read in the transaction that writes the new paid amount, so the
    // figures and the update belong to one unit of work.
    m_gateway->transaction([&] {
        std::optional<SaleEntity> stored = m_sales->findById(saleId);
        if (!stored)
            throw SaleNotFoundException(saleId);
        const qint64 refunded = balanceRefundCents(saleId);
        const qint64 paidBefore = SafeMoney::toCents(stored->paidAmount);
        // With a total of 18000, 10000 paid and 5000 returned to the balance, a payment of 3000
        // leaves 0. A larger payment makes this negative; it is not refused here but by the ledger
        // call below.
        const qint64 left = SafeMoney::toCents(stored->totalAmount) - paidBefore - refunded
                - SafeMoney::toCents(amount);
        SaleEntity updated = *stored;
        // Refunds stay out of the paid amount, since remainingCents subtracts them separately and
        // would otherwise count them twice.
        updated.paidAmount = salesLira(paidBefore + SafeMoney::toCents(amount));
        // One kuruş still open counts as settled: in the example above 29.99 leaves 1 and
        // completes the sale, while 29.98 leaves 2 and keeps it "partial".
        updated.status = left <= 1 ? QStringLiteral("completed") : QStringLiteral("partial");
        // Written before the ledger has accepted the payment; this relies on a refusal leaving the
        // body as an exception, which rolls the update back.
        m_sales->update(updated);
        // Goods returned to the balance already settled that much of the debt, so they count as
        // paid when the ledger checks the payment against what is open.
        m_payments->recordPartialPayment(stored->customerId,
                                         paymentMethod,
                                         saleId,
                                         terminalMetadata,
                                         salesLira(SafeMoney::toCents(amount)),
                                         salesLira(paidBefore + refunded),
                                         stored->totalAmount);
        m_integrity->verifyLedgerInvariant(stored->customerId);
    });
}

} // namespace korvane
