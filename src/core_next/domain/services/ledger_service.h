#pragma once

// Posts the money a customer owes or gets back: a debit for the unpaid part of a sale, within
// the customer's credit limit, and a credit for a refund to the account. Works inside the
// caller's transaction, so the entry and the new balance commit or roll back with the sale.

#include "core_next/infrastructure/repositories/sqlite_ledger_repository.h"

namespace korvane::core_next {

class LedgerService
{
public:
    explicit LedgerService(SqliteLedgerRepository &repository)
        : m_repository(repository)
    { }

    // Throws ArgumentError for a debt below 1 kuruş (before the customer is read), StateError
    // for a missing customer or a debt after the sale above a credit limit.
    LedgerEntryEntity postDebitSale(const QString &customerId,
                                    MoneyCents debtAmount,
                                    const QString &entryId,
                                    const QString &receiptNo,
                                    const QString &saleId,
                                    const QDateTime &time);

    LedgerEntryEntity postRefund(const QString &customerId,
                                 const QString &description,
                                 const QString &entryId,
                                 MoneyCents refundAmount,
                                 const std::optional<QString> &referenceSaleId,
                                 const QDateTime &time);

private:
    CustomerEntity requireCustomer(const QString &customerId);

    SqliteLedgerRepository &m_repository;
};

} // namespace korvane::core_next
