/*
 * Reads a customer and writes ledger entries and balances through the executor it was given. No
 * method here begins or commits a transaction, so the caller decides which writes stand or fall
 * together.
 */
#include "core_next/infrastructure/repositories/sqlite_ledger_repository.h"

#include "platform/clock/clock.h"

namespace korvane::core_next {

std::optional<CustomerEntity> SqliteLedgerRepository::getCustomer(const QString &customerId)
{
    const Rows rows = m_tx.query(QStringLiteral("customers"),
                                 { {}, QStringLiteral("id = ? AND is_deleted = 0"), { customerId },
                                   {}, 1, std::nullopt });
    if (rows.empty())
        return std::nullopt;
    return CustomerEntity::fromMap(rows.front());
}

void SqliteLedgerRepository::insertLedgerEntry(const LedgerEntryEntity &entry)
{
    m_tx.insert(QStringLiteral("ledger_entries"), entry.toMap(), ConflictAlgorithm::abort);
}

// Overwrites the balance with an absolute amount, not a difference: to add 500 to 1200, the caller
// passes 1700.
void SqliteLedgerRepository::updateCustomerBalance(const QString &customerId, MoneyCents newBalance)
{
    Json values = Json::object();
    values["balance_cents"] = newBalance.value();
    values["updated_at"] = Clock::instance().nowMs();
    m_tx.update(QStringLiteral("customers"), values, QStringLiteral("id = ?"), { customerId });
}

} // namespace korvane::core_next
