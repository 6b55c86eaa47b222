#pragma once

#include "platform/json/json.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <string_view>

namespace korvane {

// One row of `financial_transactions`, the append-only customer ledger. The ledger repository
// writes its own columns, so there is no toMap.
struct FinancialTransactionEntity
{
    QString id {};
    QString type = QStringLiteral("payment");
    QString customerId {};
    double amount = 0.0;
    double paidAmount = 0.0;
    double debtAmount = 0.0;
    QDateTime createdAt {};
    std::optional<QString> referenceId {};
    // A JSON object; none when the row holds none or something that is not an object.
    std::optional<Json> metadata {};
    qint64 logicalClock = 0;
    std::optional<QString> deviceId {};
    std::optional<QString> paymentMethod {};

    // The time comes from `created_at`, else `date`, else `occurred_at` (the first one present
    // and not null); `metadata` may be an object or JSON text of one.
    static FinancialTransactionEntity fromMap(const Json &row);
    // What `metadata` holds when the row keeps it as text: the object it encodes, else none.
    static std::optional<Json> metadataFromText(std::string_view text);
};

} // namespace korvane
