#pragma once

#include "domain/models/customer_balance_summary.h"
#include "domain/models/customer_duplicate_check_result.h"
#include "domain/models/customer_entity.h"
#include "domain/repositories/customer_query_enums.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace korvane {

// The customer accounts, served by the legacy database or by Core Next; amounts are real lira
// either way. Calls are synchronous and report failures as exceptions.
class ICustomerRepository
{
public:
    virtual ~ICustomerRepository() = default;

    // Number of active customers.
    virtual qint64 count() = 0;
    // Rows written.
    virtual qint64 create(const CustomerEntity &customer) = 0;
    virtual qint64 update(const CustomerEntity &customer) = 0;
    // Whether an active customer has this id.
    virtual bool exists(const QString &id) = 0;
    // The active customer with its ledger figures (debt dates), or none.
    virtual std::optional<CustomerEntity> findById(const QString &id) = 0;
    // The active customer as stored, without the debt dates findById works out over the whole
    // ledger: for a write that needs only the balance, the limit or the name.
    virtual std::optional<CustomerEntity> findStoredById(const QString &id) { return findById(id); }
    virtual QList<CustomerEntity> findAll() = 0;
    // Customers matching the text; empty for a blank text.
    virtual QList<CustomerEntity> search(const QString &query) = 0;
    // One page of the customer list.
    virtual QList<CustomerEntity> findFiltered(CustomerBalanceFilter filter,
                                               int limit,
                                               int offset,
                                               const QString &query,
                                               CustomerSortOption sort)
            = 0;
    // Totals over the customers the text matches (all of them for a blank text).
    virtual CustomerBalanceSummary getBalanceSummary(const QString &query) = 0;
    // Customers who owe.
    virtual QList<CustomerEntity> getDebtors() = 0;
    // The stored balance; 0.0 when there is no such customer.
    virtual double getBalance(const QString &customerId) = 0;
    // Total debit and total credit of the customer in the ledger.
    virtual double getTotalDebt(const QString &customerId) = 0;
    virtual double getTotalPaid(const QString &customerId) = 0;
    // Customer id to display name.
    virtual QHash<QString, QString> getLookupMap() = 0;
    // Looks for a customer with the same name and phone, or another one with the same phone;
    // `excludeId` (none for a new customer) is the customer being edited.
    virtual CustomerDuplicateCheckResult checkDuplicates(const std::optional<QString> &excludeId,
                                                         const QString &name,
                                                         const QString &phone)
            = 0;
    // Rows changed; 0 without a write for an empty id. (`delete` is taken by the language.)
    virtual qint64 remove(const QString &id) = 0;
};

} // namespace korvane
