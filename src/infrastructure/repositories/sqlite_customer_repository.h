#pragma once

#include "domain/repositories/i_customer_repository.h"
#include "infrastructure/database/gateway/sql_value.h"

#include <QByteArray>
#include <QStringList>

#include <memory>
#include <vector>

namespace korvane {

class DbGateway;

namespace detail {
// What the in-memory search reads of each active customer.
struct CustomerCandidate
{
    QString id;
    QString name;
    QString email;
    QString phone;
    double balance = 0.0;
    // Filled only for the orders that need them.
    QString oldestDebtDate {};
    QString latestDebtDate {};
    int rank = 0;
};

// The folded form of one text column for each row of the walk in stored order whose text does not
// fold to plain ASCII (those are folded on the way), kept while the row at that place holds the
// same bytes there: a keystroke then folds only what was written since the one before (a customer
// switched off or removed shifts the rows after it, which are folded again once). Checked against
// the stored text, so no write path has to remember it.
class FoldedColumn
{
public:
    // The folded form of `text`, the column's stored UTF-8 in the walk's row `position`.
    const QString &of(qsizetype position, const char *text);
    // Ends a walk over `seen` rows.
    void endWalk(qsizetype seen);

private:
    struct Entry
    {
        QByteArray stored;
        QString folded;
        bool known = false;
    };
    std::vector<Entry> m_rows;
};
} // namespace detail

// The legacy customer accounts in table `customers`. The balance is never written here after
// create: the ledger triggers keep it. Reads that show a customer's account also carry two dates
// taken from the ledger: the oldest debt the credits have not paid (credits settle the oldest
// debts first) and the latest debt.
//
// Without a search text a page is filtered, sorted and cut in SQL. With one, the Turkish folding
// runs in code: every active customer is matched by a function of ours within the table's scan,
// the matches are ordered in memory, and the ledger dates are computed
// only for the customers they are needed for (the matches when the order needs them, else the
// page), so a keystroke never walks the whole ledger.
//
// Every write is one gateway transaction (joining the caller's) with its outbox row.
class SqliteCustomerRepository final : public ICustomerRepository
{
public:
    explicit SqliteCustomerRepository(std::shared_ptr<DbGateway> gateway);

    qint64 count() override;
    qint64 create(const CustomerEntity &customer) override;
    qint64 update(const CustomerEntity &customer) override;
    bool exists(const QString &id) override;
    std::optional<CustomerEntity> findById(const QString &id) override;
    std::optional<CustomerEntity> findStoredById(const QString &id) override;
    QList<CustomerEntity> findAll() override;
    QList<CustomerEntity> search(const QString &query) override;
    QList<CustomerEntity> findFiltered(CustomerBalanceFilter filter,
                                       int limit,
                                       int offset,
                                       const QString &query,
                                       CustomerSortOption sort) override;
    CustomerBalanceSummary getBalanceSummary(const QString &query) override;
    QList<CustomerEntity> getDebtors() override;
    double getBalance(const QString &customerId) override;
    double getTotalDebt(const QString &customerId) override;
    double getTotalPaid(const QString &customerId) override;
    QHash<QString, QString> getLookupMap() override;
    CustomerDuplicateCheckResult checkDuplicates(const std::optional<QString> &excludeId,
                                                 const QString &name,
                                                 const QString &phone) override;
    qint64 remove(const QString &id) override;

    // Digits only, without a leading "90" and then without a leading "0".
    static QString normalizedPhone(const QString &text);

private:
    // Active customers (walk-in left out) with both ledger dates; `where` adds to the base
    // condition, `tail` is the ORDER BY / LIMIT part.
    Rows customersWithDebtDates(const QString &where, const SqlArgs &args, const QString &tail);
    // Rows of the given customers with their ledger dates, keyed by id.
    QHash<QString, Json> debtDateRowsOf(const QStringList &ids);
    // The active customers the folded text (or the phone fragment) matches, by name.
    std::vector<detail::CustomerCandidate> textMatches(const QString &folded, const QString &phoneFragment);
    Json writtenRow(const CustomerEntity &customer, const QString &now) const;

    std::shared_ptr<DbGateway> m_gateway;
    // Used on the gateway's one thread, as the rest of the data layer.
    detail::FoldedColumn m_foldedNames;
    detail::FoldedColumn m_foldedEmails;
    detail::FoldedColumn m_foldedTaxNumbers;
};

} // namespace korvane
