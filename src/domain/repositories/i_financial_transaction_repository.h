#pragma once

#include "domain/models/financial_transaction_entity.h"

#include <QList>
#include <QString>

#include <optional>

namespace korvane {

// The customer ledger, served by the legacy database or by Core Next. Rows are only ever added
// (and an order's sale row superseded); balances follow from them. Calls are synchronous and
// report failures as exceptions.
class IFinancialTransactionRepository
{
public:
    virtual ~IFinancialTransactionRepository() = default;

    virtual qint64 count() = 0;
    virtual qint64 create(const FinancialTransactionEntity &transaction) = 0;
    virtual QList<FinancialTransactionEntity> getByCustomerId(const QString &customerId) = 0;
    // The balance the customer's live rows give under DataIntegrityService's rule, summed by the
    // store where the rows are; none where it cannot, and the rows are walked instead.
    virtual std::optional<double> sumLedgerBalance(const QString & /*customerId*/)
    {
        return std::nullopt;
    }
    // Ledger rows carrying this reference; empty when there are none.
    virtual QList<FinancialTransactionEntity> getByReferenceId(const QString &referenceId) = 0;
    // Whether a row has this reference and type; false without a query for an empty reference.
    virtual bool existsByReferenceId(const QString &referenceId, const QString &type) = 0;
    // Brings the sale row of an order (the reference) in line with the order's amounts;
    // 0 when the order has no sale row in the ledger.
    virtual qint64 updateOrderSaleTransaction(const QString &customerId,
                                              const QString &referenceId,
                                              double amount,
                                              double debtAmount,
                                              double paidAmount)
            = 0;
};

} // namespace korvane
