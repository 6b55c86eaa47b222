#pragma once

#include "domain/models/refund_line_request.h"
#include "domain/utils/refund_amount.h"
#include "platform/json/json.h"

#include <QHash>
#include <QList>
#include <QString>

#include <memory>

namespace korvane {

class DbGateway;
class InventoryService;

// A sold line as a return prices it: its share of the sale after the sale's discount, and what
// earlier refunds of it took back.
struct RefundSaleLine
{
    QString productId;
    double quantity = 0.0;
    qint64 netCents = 0;
    RefundAmount::Returned returned;

    // What returning `more` of the line pays back after the earlier refunds.
    qint64 refundCents(double more) const
    {
        return RefundAmount::lineCents(netCents, quantity, returned, more);
    }
};

// The sale's lines by id, each with its share of the sale after `discount` and its earlier
// refunds. Refunds recorded here and refunds pulled from the cloud both price their lines from
// this.
QHash<QString, RefundSaleLine>
refundSaleLines(DbGateway &gateway, const QString &saleId, double discount);

// The `refunds` row of a completed refund.
Json refundRow(const QString &refundId,
               const QString &saleId,
               double amount,
               const QString &refundMethod,
               const Json &externalReference,
               const QString &reason,
               const QString &now);

// The `refund_items` row returning `quantity` of `line` for `cents`.
Json refundItemRow(const QString &id,
                   const QString &refundId,
                   const QString &saleItemId,
                   const RefundSaleLine &line,
                   double quantity,
                   qint64 cents);

// The sale's columns once its refunds add up to `refundedCents` of `saleTotalCents`: a sale paid
// back to the kuruş (one kuruş of rounding aside) is refunded, anything less partly.
Json refundedSaleChange(qint64 refundedCents, qint64 saleTotalCents, const QString &now);

// The customer's ledger row of a refund. Both the refunding workstation and the one that pulls
// the refund write it under the same id, so a customer's ledger holds it once.
Json refundLedgerRow(const QString &refundId,
                     const QString &saleId,
                     const QString &customerId,
                     double amount,
                     const QString &refundMethod,
                     const QString &reason,
                     const QString &now);

// Records the return of sold goods: the refund and its lines, the stock put back, the sale's
// refunded amount and state, the customer's ledger row and the refund's outbox entry, all in
// one transaction.
//
// The ledger row is written straight to the table and stays out of the outbox: the other
// workstation writes it itself when it applies the pulled refund. The stock goes back through
// the inventory service, so the return syncs its product rows like a sale does; a pulled refund
// therefore moves no stock.
class SqliteRefundMutationStore
{
public:
    SqliteRefundMutationStore(std::shared_ptr<DbGateway> gateway,
                              std::shared_ptr<InventoryService> inventory);

    // The new refund's id. Methods are "cash" and "balance"; a cash refund pays out at most what
    // the sale took less its earlier cash refunds, and a balance refund needs the sale's customer.
    QString create(const QList<RefundLineRequest> &lines,
                   const QString &reason,
                   const QString &refundMethod,
                   const QString &saleId);

    // What `create` would record for these lines, in kuruş, without its checks: lines that do
    // not belong to the sale count as nothing. Lets a screen show the amount before confirming.
    qint64 previewCents(const QList<RefundLineRequest> &lines, const QString &saleId);
    // How much a cash refund of the sale may still pay out: what it took less its earlier cash
    // refunds, never below zero.
    qint64 cashRefundableCents(const QString &saleId);

private:
    std::shared_ptr<DbGateway> m_gateway;
    std::shared_ptr<InventoryService> m_inventory;
};

} // namespace korvane
