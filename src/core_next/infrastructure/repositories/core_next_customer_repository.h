#pragma once

// The legacy customer contract served from the Core Next file: kuruş become real lira, and every
// write is one Core Next transaction together with its sync event, so a change is never stored
// without the event that sends it.

#include "domain/repositories/i_customer_repository.h"
#include "infrastructure/database/gateway/db_executor.h"

#include <memory>

namespace korvane::core_next {

class CoreAppDatabase;

class CoreNextCustomerRepository : public ICustomerRepository
{
public:
    explicit CoreNextCustomerRepository(std::shared_ptr<CoreAppDatabase> database);
    static std::shared_ptr<CoreNextCustomerRepository>
    fromCoreAppDatabase(std::shared_ptr<CoreAppDatabase> database);

    qint64 count() override;
    // An existing id keeps its balance: only the ledger moves it.
    qint64 create(const korvane::CustomerEntity &customer) override;
    // Never moves the balance; brings a deleted customer back.
    qint64 update(const korvane::CustomerEntity &customer) override;
    bool exists(const QString &id) override;
    std::optional<korvane::CustomerEntity> findById(const QString &id) override;
    QList<korvane::CustomerEntity> findAll() override;
    QList<korvane::CustomerEntity> search(const QString &query) override;
    QList<korvane::CustomerEntity> findFiltered(CustomerBalanceFilter filter,
                                       int limit,
                                       int offset,
                                       const QString &query,
                                       CustomerSortOption sort) override;
    CustomerBalanceSummary getBalanceSummary(const QString &query) override;
    QList<korvane::CustomerEntity> getDebtors() override;
    double getBalance(const QString &customerId) override;
    double getTotalDebt(const QString &customerId) override;
    double getTotalPaid(const QString &customerId) override;
    QHash<QString, QString> getLookupMap() override;
    CustomerDuplicateCheckResult checkDuplicates(const std::optional<QString> &excludeId,
                                                 const QString &name,
                                                 const QString &phone) override;
    qint64 remove(const QString &id) override;

    // Digits only, without the country code "90" or else the leading "0".
    static QString normalizePhone(const QString &phone);
    static korvane::CustomerEntity rowToEntity(const Json &row);

private:
    QList<korvane::CustomerEntity> select(const QString &tail, const SqlArgs &args);
    qint64 storedBalanceCents(const QString &id);
    void writeEvent(DbExecutor &tx,
                    const QString &id,
                    bool deleted,
                    const QString &name,
                    const QString &operation,
                    const korvane::CustomerEntity *customer);

    std::shared_ptr<CoreAppDatabase> m_database;
};

} // namespace korvane::core_next
