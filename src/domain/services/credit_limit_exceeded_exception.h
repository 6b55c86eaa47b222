#pragma once

#include "platform/errors/app_error.h"

namespace korvane {

// A sale on the customer's account would take the customer's debt above the credit limit.
class CreditLimitExceededException : public AppError
{
public:
    CreditLimitExceededException(QString customerName, double creditLimit, double projectedDebt)
        : AppError(QStringLiteral("Kredi limiti aşıldı: ") + customerName
                   + QStringLiteral(" için tanımlı limit ") + QString::number(creditLimit, 'f', 2)
                   + QStringLiteral(" ₺, işlem sonrası borç ")
                   + QString::number(projectedDebt, 'f', 2) + QStringLiteral(" ₺ olacaktır."))
        , m_customerName(std::move(customerName))
        , m_creditLimit(creditLimit)
        , m_projectedDebt(projectedDebt)
    { }

    const QString &customerName() const noexcept { return m_customerName; }
    double creditLimit() const noexcept { return m_creditLimit; }
    // What the customer would owe after the sale.
    double projectedDebt() const noexcept { return m_projectedDebt; }

private:
    QString m_customerName;
    double m_creditLimit;
    double m_projectedDebt;
};

} // namespace korvane
