/*
 * Books a customer's return against an earlier sale and answers in advance how much a return would
 * pay. refundSaleLines rebuilds each sale line with its value after the sale's discount and what
 * earlier refunds took from it; create and previewCents both price their requests from that
 * result. create checks the whole request first, then writes the refund, its items, the stock, the
 * sale's new state and the customer's ledger row, and queues the refund for synchronisation, all
 * in one gateway transaction. Amounts are compared and added as whole cents and become lira only
 * when a row or payload is filled. The row builders touch no database, so they depend only on the
 * values handed to them.
 */
#include "infrastructure/repositories/sqlite_refund_mutation_store.h"

#include "domain/models/row_fields.h"
#include "domain/models/sale_item_input.h"
#include "domain/services/inventory_service.h"
#include "domain/utils/refund_amount.h"
#include "domain/utils/safe_money.h"
#include "infrastructure/database/gateway/db_gateway.h"
#include "infrastructure/sync_v4/sync_outbox_v4.h"
#include "platform/clock/clock.h"
#include "platform/errors/app_error.h"

#include <QHash>
#include <QUuid>

namespace korvane {
namespace {

// Written to refund_method and matched again by earlierCashRefundCents, so a changed spelling
// would stop older cash refunds from counting against the cash limit.
const QString kRefundCash = QStringLiteral("cash");
const QString kRefundBalance = QStringLiteral("balance");

// Used only at the edge, when a stored or queued value is filled: 1999 cents becomes 19.99. Sums
// stay in cents so that binary fractions cannot build up.
double refundLira(qint64 cents)
{
    return double(cents) / 100.0;
}

// Each amount is turned into cents before it is added, so the sum is exact: 0.10 and 0.20 give 30.
// Refunds to the balance are left out because they took no money from the till.
qint64 earlierCashRefundCents(DbGateway &gateway, const QString &saleId)
{
    qint64 cents = 0;
    for (const Json &row : gateway.rawQuery(
                 QStringLiteral(
                         "SELECT amount FROM refunds WHERE sale_id = ? AND refund_method = ?"),
                 { saleId, kRefundCash }))
        cents += SafeMoney::toCents(row::real(row, "amount"));
    return cents;
}

} // namespace

// Keyed by sale item id. Each entry holds the sold quantity, the net cents and a running total of
// what has already come back; a sale without lines gives an empty hash.
QHash<QString, RefundSaleLine>
refundSaleLines(DbGateway &gateway, const QString &saleId, double discount)
{
    const Rows rows = gateway.rawQuery(
            QStringLiteral("SELECT id, product_id, quantity, subtotal FROM sale_items "
                           "WHERE sale_id = ? ORDER BY rowid"),
            { saleId });
    // Filled in row order because net[i] is later paired with rows[i]; skipping or reordering a
    // row here would give a line another line's value. The ORDER BY rowid also keeps that order
    // the same between a preview and the refund that follows it.
    QList<qint64> subtotals;
    for (const Json &row : rows)
        subtotals << SafeMoney::toCents(row::real(row, "subtotal"));
    const QList<qint64> net = RefundAmount::netLineCents(subtotals, SafeMoney::toCents(discount));
    QHash<QString, RefundSaleLine> lines;
    for (qsizetype i = 0; i < qsizetype(rows.size()); ++i) {
        const Json &row = rows[i];
        lines.insert(row::text(row, "id"),
                     { row::text(row, "product_id"), row::real(row, "quantity"), net[i], {} });
    }
    // Adds up every earlier refund of the same line, whatever its method. A line of 3 pieces with
    // earlier returns of 1 and 0.5 ends with returned.quantity 1.5, which leaves 1.5 for create to
    // accept.
    for (const Json &row : gateway.rawQuery(
                 QStringLiteral("SELECT ri.sale_item_id, ri.quantity, ri.subtotal FROM "
                                "refund_items ri JOIN sale_items si ON si.id = ri.sale_item_id "
                                "WHERE si.sale_id = ?"),
                 { saleId })) {
        const auto line = lines.find(row::text(row, "sale_item_id"));
        if (line == lines.end())
            continue;
        line->returned.quantity += row::real(row, "quantity");
        line->returned.cents += SafeMoney::toCents(row::real(row, "subtotal"));
    }
    return lines;
}

Json refundRow(const QString &refundId,
               const QString &saleId,
               double amount,
               const QString &refundMethod,
               const Json &externalReference,
               const QString &reason,
               const QString &now)
{
    Json refund = Json::object();
    refund["id"] = refundId;
    refund["sale_id"] = saleId;
    refund["amount"] = amount;
    refund["refund_method"] = refundMethod;
    refund["external_reference"] = externalReference;
    refund["reason"] = reason;
    refund["status"] = "completed";
    refund["created_at"] = now;
    return refund;
}

Json refundItemRow(const QString &id,
                   const QString &refundId,
                   const QString &saleItemId,
                   const RefundSaleLine &line,
                   double quantity,
                   qint64 cents)
{
    Json item = Json::object();
    item["id"] = id;
    item["refund_id"] = refundId;
    item["sale_item_id"] = saleItemId;
    item["product_id"] = line.productId;
    item["quantity"] = quantity;
    // The unit amount comes from the discounted line, not the shelf price: 900 net cents over 3
    // pieces gives 3.00. The subtotal below is taken from the cents actually paid, so it can
    // differ by rounding from unit amount times quantity.
    item["unit_refund_amount"] = refundLira(line.netCents) / line.quantity;
    item["subtotal"] = refundLira(cents);
    return item;
}

Json refundedSaleChange(qint64 refundedCents, qint64 saleTotalCents, const QString &now)
{
    Json change = Json::object();
    change["refunded_amount"] = refundLira(refundedCents);
    change["refunded_amount_minor"] = refundedCents;
    // One cent of rounding still closes the sale: with a total of 1000 cents, 999 refunded gives
    // "refunded" and 998 gives "partially_refunded". create accepts further returns only in the
    // second state.
    change["fsm_state"] = refundedCents >= saleTotalCents - 1 ? "refunded" : "partially_refunded";
    change["updated_at"] = now;
    return change;
}

Json refundLedgerRow(const QString &refundId,
                     const QString &saleId,
                     const QString &customerId,
                     double amount,
                     const QString &refundMethod,
                     const QString &reason,
                     const QString &now)
{
    Json metadata = Json::object();
    metadata["refund_id"] = refundId;
    Json ledger = Json::object();
    // Derived from the refund id, so each refund maps to one ledger id and the row can be traced
    // back without reading the metadata.
    ledger["id"] = QString(QStringLiteral("refund-") + refundId);
    ledger["type"] = "refund";
    ledger["customer_id"] = customerId;
    ledger["amount"] = amount;
    // Nothing is paid out when the refund goes to the customer's balance, so the paid part is zero
    // while amount still carries the full value.
    ledger["paid_amount"] = refundMethod == kRefundBalance ? 0.0 : amount;
    ledger["debt_amount"] = 0.0;
    ledger["reference_id"] = saleId;
    ledger["description"] = reason;
    ledger["payment_method"] = refundMethod;
    ledger["metadata"] = json::dump(metadata);
    ledger["created_at"] = now;
    ledger["is_synced"] = 1;
    return ledger;
}

SqliteRefundMutationStore::SqliteRefundMutationStore(std::shared_ptr<DbGateway> gateway,
                                                     std::shared_ptr<InventoryService> inventory)
    : m_gateway(std::move(gateway))
    , m_inventory(std::move(inventory))
{ }

QString SqliteRefundMutationStore::create(const QList<RefundLineRequest> &lines,
                                          const QString &reason,
                                          const QString &refundMethod,
                                          const QString &saleId)
{
    // Checks that need no database come first, so a malformed request is refused before a
    // transaction is opened.
    if (lines.isEmpty())
        throw ArgumentError(QStringLiteral("İade kalemi zorunludur."));
    static const QStringList methods {
        kRefundCash, kRefundBalance, QStringLiteral("card"), QStringLiteral("mixed")
    };
    if (!methods.contains(refundMethod))
        throw ArgumentError(QStringLiteral("Geçersiz iade yöntemi."));
    const QString trimmedReason = reason.trimmed();
    if (trimmedReason.size() < 3)
        throw ArgumentError(QStringLiteral("İade gerekçesi zorunludur."));
    // Card and mixed are recognised methods, but create has no parameter for an external
    // reference, so they end here with their own message and only cash and balance go on.
    if (refundMethod != kRefundCash && refundMethod != kRefundBalance)
        throw ArgumentError(QStringLiteral("Kart iadesi işlem referansı zorunludur."));

    // The sale is read inside the same transaction that changes it, so the limits below are
    // checked against the state being updated. A throw at any later step, even after some items
    // are inserted, relies on the transaction to undo the earlier writes.
    return m_gateway->transaction([&] {
        const Rows sales = m_gateway->rawQuery(
                QStringLiteral("SELECT * FROM sales WHERE id = ? LIMIT 1"), { saleId });
        if (sales.empty())
            throw StateError(QStringLiteral("Satış bulunamadı."));
        const Json &sale = sales.front();
        // The status column decides only when fsm_state yields no text.
        const QString state
                = row::optionalText(sale, "fsm_state").value_or(row::text(sale, "status"));
        if (state != QLatin1String("completed") && state != QLatin1String("partially_refunded"))
            throw StateError(QStringLiteral("Satış iade edilemez."));
        const QString customerId = row::text(sale, "customer_id");
        if (refundMethod == kRefundBalance && customerId.isEmpty())
            throw StateError(QStringLiteral("Müşterisi olmayan satış bakiyeye iade edilemez."));

        const QString refundId = QUuid::createUuid().toString(QUuid::WithoutBraces);
        const QHash<QString, RefundSaleLine> saleLines
                = refundSaleLines(*m_gateway, saleId, row::real(sale, "discount_amount"));

        // Holds a checked request with its line and price, so the write loop further down starts
        // only after every request has passed and the totals are known.
        struct Kept
        {
            RefundLineRequest request;
            RefundSaleLine line;
            qint64 cents = 0;
        };
        QList<Kept> kept;
        Json payloadItems = Json::array();
        qint64 amountCents = 0;
        for (const RefundLineRequest &request : lines) {
            const auto found = saleLines.constFind(request.saleItemId);
            // Written as a negated comparison so that a NaN quantity is refused along with zero
            // and negative ones.
            if (found == saleLines.cend() || !(request.quantity > 0))
                throw StateError(QStringLiteral("Geçersiz iade kalemi."));
            const double left = found->quantity - found->returned.quantity;
            // Compared in millionths of the selling unit, so 0.1 + 0.2 of a 0.3 line fits.
            if (std::llround(request.quantity * 1e6) > std::llround(left * 1e6))
                throw StateError(QStringLiteral("Satılandan fazla ürün iade edilemez."));
            const qint64 cents = found->refundCents(request.quantity);
            kept.push_back({ request, *found, cents });
            // The product too: a Core Next workstation keeps no other workstation's sale lines
            // and finds what goes back on its shelf by it.
            Json item = Json::object();
            item["sale_item_id"] = request.saleItemId;
            item["product_id"] = found->productId;
            item["quantity"] = request.quantity;
            // What this line paid back: a workstation that took the same pieces back first
            // records this return at the amount that really went out.
            item["subtotal"] = refundLira(cents);
            payloadItems.push_back(item);
            amountCents += cents;
        }

        // The total may be exceeded by one cent to absorb rounding: with a total of 1000 and 600
        // already refunded, 401 is accepted and 402 refused. A refund that rounds to nothing is
        // refused as well.
        const qint64 totalCents = SafeMoney::toCents(row::real(sale, "total_amount"));
        const qint64 earlierCents = SafeMoney::toCents(row::real(sale, "refunded_amount"));
        if (amountCents <= 0 || earlierCents + amountCents > totalCents + 1)
            throw StateError(QStringLiteral("İade satış toplamını aşamaz."));
        // Has to run before the refund row is inserted, since cashRefundableCents sums the stored
        // cash refunds and would otherwise count this one against itself.
        if (refundMethod == kRefundCash) {
            if (amountCents > cashRefundableCents(saleId))
                throw StateError(QStringLiteral("Nakit iade, satışta ödenen tutarı aşamaz; kalanı "
                                                "bakiyeye iade edilebilir."));
        }
        const qint64 refundedCents = earlierCents + amountCents;
        // Read once, so the refund, the sale and the ledger row carry the same UTC time.
        const QString now = json::toIso8601(Clock::instance().now().toUTC());
        const double amount = refundLira(amountCents);

        m_gateway->insert(
                QStringLiteral("refunds"),
                refundRow(refundId, saleId, amount, refundMethod, Json(), trimmedReason, now));

        // The product must still exist, because its stock is raised in the same pass; a missing
        // one ends the whole refund.
        for (const Kept &k : kept) {
            if (m_gateway
                        ->rawQuery(QStringLiteral("SELECT 1 FROM products WHERE id = ? LIMIT 1"),
                                   { k.line.productId })
                        .empty())
                throw StateError(QStringLiteral("İade ürünü bulunamadı."));
            m_gateway->insert(QStringLiteral("refund_items"),
                              refundItemRow(QUuid::createUuid().toString(QUuid::WithoutBraces),
                                            refundId,
                                            k.request.saleItemId,
                                            k.line,
                                            k.request.quantity,
                                            k.cents));
            SaleItemInput back;
            back.productId = k.line.productId;
            back.saleQuantity = k.request.quantity;
            m_inventory->increaseStock({ back });
        }

        m_gateway->update(QStringLiteral("sales"),
                          refundedSaleChange(refundedCents, totalCents, now),
                          QStringLiteral("id = ?"),
                          { saleId });

        // A sale without a customer has no account to post to, so it gets no ledger row. Only cash
        // refunds can arrive here without one, as balance refunds were refused earlier.
        if (!customerId.isEmpty())
            m_gateway->insert(QStringLiteral("financial_transactions"),
                              refundLedgerRow(refundId,
                                              saleId,
                                              customerId,
                                              amount,
                                              refundMethod,
                                              trimmedReason,
                                              now));

        Json payload = Json::object();
        payload["sale_id"] = saleId;
        payload["refund_method"] = refundMethod;
        payload["external_reference"] = Json();
        payload["reason"] = trimmedReason;
        payload["items"] = payloadItems;
        // The refund's id was made above: no waiting outbox row can name it.
        SyncOutboxV4::enqueueInserted(*m_gateway, refundId, QStringLiteral("refund"), payload);
        return refundId;
    });
}

// More lenient than create: unknown lines and quantities that are not positive add nothing, and an
// unknown sale gives 0 instead of an error. It does not test the sale's state, the quantity left
// or the cash limit, so a previewed amount can still be refused by create.
qint64 SqliteRefundMutationStore::previewCents(const QList<RefundLineRequest> &lines,
                                              const QString &saleId)
{
    const Rows sales = m_gateway->rawQuery(
            QStringLiteral("SELECT discount_amount FROM sales WHERE id = ? LIMIT 1"), { saleId });
    if (sales.empty())
        return 0;
    const QHash<QString, RefundSaleLine> saleLines
            = refundSaleLines(*m_gateway, saleId, row::real(sales.front(), "discount_amount"));
    qint64 cents = 0;
    for (const RefundLineRequest &request : lines) {
        const auto found = saleLines.constFind(request.saleItemId);
        if (found != saleLines.cend() && request.quantity > 0)
            cents += found->refundCents(request.quantity);
    }
    return cents;
}

// What was paid on the sale less the cash already handed back, never below zero. With 50.00 paid
// on an 80.00 sale and 20.00 refunded in cash, 3000 cents remain; an unknown sale gives 0.
qint64 SqliteRefundMutationStore::cashRefundableCents(const QString &saleId)
{
    const Rows sales = m_gateway->rawQuery(
            QStringLiteral("SELECT paid_amount FROM sales WHERE id = ? LIMIT 1"), { saleId });
    if (sales.empty())
        return 0;
    const qint64 paidCents = SafeMoney::toCents(row::real(sales.front(), "paid_amount"));
    return std::max<qint64>(paidCents - earlierCashRefundCents(*m_gateway, saleId), 0);
}

} // namespace korvane
