#pragma once

#include "platform/json/json.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace korvane {

// One row of `customers`, usually read together with the ledger's debt dates. The balance is
// kept by the ledger triggers: negative means the customer owes.
struct CustomerEntity
{
    QString id {};
    QString name {};
    QString email {};
    // None when the row holds nothing but blanks.
    std::optional<QString> address {};
    QString phone {};
    double balance = 0.0;
    std::optional<double> creditLimit {};
    QDateTime createdAt {};
    // Computed by the customer queries, never written.
    std::optional<QDateTime> oldestDebtDate {};
    std::optional<QDateTime> latestDebtDate {};

    // Takes the credit limit from `credit_limit`, or from `credit_limit_minor` (kuruş) when that
    // is absent or null. Throws ArgumentError when `credit_limit_minor` holds something other
    // than a number.
    static CustomerEntity fromMap(const Json &row);
    // The row's columns: id, name, email, address ("" when none), phone, balance, balance_minor,
    // credit_limit, credit_limit_minor, created_at.
    Json toMap() const;
    CustomerEntity copyWith(double newBalance) const;
};

} // namespace korvane
