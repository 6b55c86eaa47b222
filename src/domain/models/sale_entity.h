#pragma once

#include "platform/json/json.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace korvane {

// One row of `sales`. Amounts are real lira; the `_minor` kuruş columns are derived from them
// whenever the row is written and never read back.
struct SaleEntity
{
    QString id {};
    QString customerId {};
    double totalAmount = 0.0;
    double paidAmount = 0.0;
    double discountAmount = 0.0;
    QString paymentMethod = QStringLiteral("cash");
    QString status = QStringLiteral("completed");
    QDateTime createdAt {};
    // The sale's item rows. Not a column: the sales service fills them when it builds a sale, the
    // repository when it reads one; fromMap leaves them empty.
    QList<Json> items {};
    std::optional<QString> idempotencyKey {};
    int isSynced = 0;
    std::optional<QString> createdBy {};
    // What returns took back: the `refunded_amount` and the refund state `fsm_state` ("completed",
    // "partially_refunded", "refunded"; empty when the row has none). Read only: the refund
    // writes them in its own transaction, so toMap leaves them out and no rewrite of the sale
    // can undo a return.
    double refundedAmount = 0.0;
    QString refundState {};

    static SaleEntity fromMap(const Json &row);
    // The row's columns: id, customer_id, total_amount, total_amount_minor, paid_amount,
    // paid_amount_minor, discount_amount, discount_amount_minor, payment_method, status,
    // created_at, idempotency_key, is_synced, created_by.
    Json toMap() const;
};

} // namespace korvane
