#pragma once

#include "core_next/domain/models/core_next_records.h"
#include "infrastructure/database/gateway/db_executor.h"

namespace korvane::core_next {

// The customer balance and ledger rows, read and written inside one open transaction.
class SqliteLedgerRepository
{
public:
    explicit SqliteLedgerRepository(DbExecutor &transaction)
        : m_tx(transaction)
    { }

    // A customer that is not marked deleted, or none.
    std::optional<CustomerEntity> getCustomer(const QString &customerId);
    // A second entry with the same id fails.
    void insertLedgerEntry(const LedgerEntryEntity &entry);
    void updateCustomerBalance(const QString &customerId, MoneyCents newBalance);

private:
    DbExecutor &m_tx;
};

} // namespace korvane::core_next
