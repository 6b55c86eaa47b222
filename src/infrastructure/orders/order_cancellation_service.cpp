/*
 * Undoes an undelivered order by working out its money from the customer's ledger rows and then
 * reversing status, stock and ledger in that order. The JSON lines are read tolerantly, under
 * current or older key names, and become the stock to put back. figuresOf only calculates, in
 * whole kuruş; cancel does the reading and writing and converts to lira when it calls the payment
 * service. The ledger check comes last because it has to see the rows posted before it.
 */
#include "infrastructure/orders/order_cancellation_service.h"

#include "domain/models/sale_item_input.h"
#include "domain/repositories/i_financial_transaction_repository.h"
#include "domain/repositories/i_order_repository.h"
#include "domain/services/data_integrity_service.h"
#include "domain/services/inventory_service.h"
#include "domain/utils/order_status.h"
#include "domain/utils/safe_money.h"
#include "infrastructure/database/gateway/db_gateway.h"
#include "infrastructure/sales/payment_service.h"
#include "platform/errors/app_error.h"

#include <algorithm>
#include <cmath>

namespace korvane {
namespace {

double cancellationLira(qint64 cents)
{
    return double(cents) / 100.0;
}

// The first of the keys the line holds as a value that is not null.
Json cancellationField(const Json &line, const char *key, const char *legacyKey)
{
    for (const char *name : { key, legacyKey }) {
        const auto found = line.find(name);
        if (found != line.end() && !found->is_null())
            return *found;
    }
    return Json();
}

// Text is read with a decimal point, so "2.5" gives 2.5, while "2,5" and other unreadable values
// give 0. A quantity of 0 makes stockBackOf leave the line out.
double cancellationNumber(const Json &value)
{
    if (value.is_number())
        return value.get<double>();
    if (value.is_string()) {
        bool ok = false;
        const double number = QString::fromStdString(value.get<std::string>()).toDouble(&ok);
        return ok ? number : 0.0;
    }
    return 0.0;
}

// Lines without a textual product id or with a quantity not above zero hold no stock to return and
// are skipped, so the result can be shorter than the order or empty.
QList<SaleItemInput> stockBackOf(const OrderEntity &order)
{
    QList<SaleItemInput> lines;
    for (const Json &line : order.items) {
        const Json id = cancellationField(line, "product_id", "productId");
        const QString productId
                = id.is_string() ? QString::fromStdString(id.get<std::string>()) : QString();
        const double quantity = cancellationNumber(cancellationField(line, "quantity", "quantity"));
        if (productId.isEmpty() || !(quantity > 0))
            continue;
        SaleItemInput input;
        input.productId = productId;
        // The whole-number quantity is rounded but never falls below 1: 2.4 gives 2 and 0.4 gives
        // 1. The exact figure stays in saleQuantity.
        input.quantity = quantity >= 1 ? qint64(std::llround(quantity)) : 1;
        input.saleQuantity = quantity;
        input.unitPrice = cancellationNumber(cancellationField(line, "unit_price", "unitPrice"));
        lines.push_back(input);
    }
    return lines;
}

} // namespace

OrderCancellationService::OrderCancellationService(
        std::shared_ptr<IOrderRepository> orders,
        std::shared_ptr<InventoryService> inventory,
        std::shared_ptr<PaymentService> payments,
        std::shared_ptr<IFinancialTransactionRepository> transactions,
        std::shared_ptr<DbGateway> gateway,
        std::shared_ptr<DataIntegrityService> integrity)
    : m_orders(std::move(orders))
    , m_inventory(std::move(inventory))
    , m_payments(std::move(payments))
    , m_transactions(std::move(transactions))
    , m_gateway(std::move(gateway))
    , m_integrity(std::move(integrity))
{ }

// Example: a sale row of 100.00 with 30.00 paid and 70.00 owed, plus a later payment of 20.00,
// gives remainingDebt 5000, paidInTotal 5000 and paidBack 5000.
OrderCancellationService::Figures OrderCancellationService::figuresOf(
        const QString &orderId, const QList<FinancialTransactionEntity> &rows, double linesTotal)
{
    Figures figures;
    const FinancialTransactionEntity *saleRow = nullptr;
    for (const FinancialTransactionEntity &row : rows) {
        if (row.referenceId != orderId)
            continue;
        // The first matching sale row is used and later ones are ignored; with the rows newest
        // first, that is the latest posting.
        if (row.type == QLatin1String("sale") && !saleRow)
            saleRow = &row;
        else if (row.type == QLatin1String("payment") || row.type == QLatin1String("collection"))
            figures.separatePayments += SafeMoney::toCents(row.paidAmount);
    }
    figures.hasSaleRow = saleRow != nullptr;
    if (saleRow) {
        figures.orderTotal = SafeMoney::toCents(saleRow->amount);
        figures.paidAtOrder = SafeMoney::toCents(saleRow->paidAmount);
        figures.debtAtOrder = SafeMoney::toCents(saleRow->debtAmount);
    } else {
        // Without a sale row the whole order total counts as owed at the start, and a negative
        // total counts as zero.
        figures.orderTotal = std::max<qint64>(0, SafeMoney::toCents(linesTotal));
        figures.debtAtOrder = figures.orderTotal;
    }
    figures.remainingDebt = std::max<qint64>(0, figures.debtAtOrder - figures.separatePayments);
    // Both results stay between zero and the order's total even when too much was paid. With 70.00
    // owed of 100.00, 30.00 paid at the order and 90.00 later, nothing remains and paidInTotal is
    // 10000.
    figures.paidInTotal
            = std::clamp<qint64>(figures.orderTotal - figures.remainingDebt, 0, figures.orderTotal);
    // Not capped at the order's total: in that overpaid case it is 12000, so the surplus goes back
    // as well.
    figures.paidBack = figures.paidAtOrder + figures.separatePayments;
    return figures;
}

void OrderCancellationService::cancel(const QString &orderId)
{
    m_gateway->transaction([&] {
        const std::optional<OrderEntity> order = m_orders->findById(orderId);
        if (!order || isCancelledOrderStatus(order->status))
            return;
        if (isDeliveredOrderStatus(order->status))
            throw StateError(QStringLiteral(
                    "Teslim edilmiş sipariş iptal edilemez; satış iadesi kullanılmalıdır."));

        // The figures are taken before anything is posted, so the cancellation's own ledger rows
        // cannot enter them.
        const Figures figures = figuresOf(
                orderId, m_transactions->getByCustomerId(order->customerId), order->totalAmount());
        m_orders->updateStatus(orderId, QStringLiteral("cancelled"));
        const QList<SaleItemInput> stock = stockBackOf(*order);
        if (!stock.isEmpty())
            m_inventory->increaseStock(stock);

        // Without a sale row no debt of the order was ever charged, and its separate payments
        // already sit in the balance as credit: the ledger gets nothing.
        if (figures.hasSaleRow) {
            // The difference between the two amounts is the debt still open, 50.00 in the example
            // at figuresOf. The money already paid is returned by the separate refund posting
            // below.
            m_payments->processSaleCancellation(order->customerId,
                                                orderId,
                                                cancellationLira(figures.paidInTotal),
                                                cancellationLira(figures.orderTotal));
            // Without an account to credit, the money goes back over the counter; the ledger
            // records it as it records an order return's cash, so the drawer count knows.
            if (figures.paidBack > 0)
                m_payments->processRefund(order->customerId,
                                          order->customerId.isEmpty() ? QStringLiteral("cash")
                                                                      : QStringLiteral("balance"),
                                          orderId,
                                          cancellationLira(figures.paidBack),
                                          QStringLiteral("refund-cancel-") + orderId);
        }
        // Runs inside the transaction, after the postings, so it checks the ledger as the
        // cancellation leaves it.
        m_integrity->verifyLedgerInvariant(order->customerId);
    });
}

} // namespace korvane
