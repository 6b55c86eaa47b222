#include "core_next/infrastructure/repositories/core_next_customer_repository.h"

#include "config/turkish_normalization.h"
#include "core_next/infrastructure/database/core_app_database.h"
#include "core_next/infrastructure/repositories/core_next_repository_rows.h"
#include "core_next/infrastructure/sync/sync_v4_payload_adapter.h"
#include "domain/utils/flexible_date_time.h"
#include "infrastructure/repositories/like_pattern.h"
#include "platform/clock/clock.h"
#include "platform/crypto/uuid.h"

namespace korvane::core_next {
namespace {

const QString kCustomersTable = QStringLiteral("customers");

// Every spelling the ledger has used collapses to one of these once upper-cased without "_".
QString customerRepoKindSql(const char *keys)
{
    return QStringLiteral("REPLACE(UPPER(le.entry_type), '_', '') IN (%1)").arg(QLatin1String(keys));
}

const char *const kCustomerRepoDebtKeys = "'DEBITSALE', 'DEBT', 'MANUALDEBT', 'SALE', 'DEBITADJUSTMENT'";
const char *const kCustomerRepoPaymentKeys
        = "'COLLECTION', 'PAYMENT', 'CREDITCOLLECTION', 'CREDITADJUSTMENT'";

QString customerRepoSelect()
{
    const QString debt = customerRepoKindSql(kCustomerRepoDebtKeys);
    return QStringLiteral("SELECT c.*,"
                          " (SELECT MIN(le.created_at) FROM ledger_entries le"
                          " WHERE le.customer_id = c.id AND %1) AS oldest_debt_date,"
                          " (SELECT MAX(le.created_at) FROM ledger_entries le"
                          " WHERE le.customer_id = c.id AND %1) AS latest_debt_date"
                          " FROM customers c ")
            .arg(debt);
}

std::optional<QDateTime> customerRepoTime(const Json &row, const char *key)
{
    const auto it = row.find(key);
    if (it == row.end() || it->is_null())
        return std::nullopt;
    try {
        return parseFlexibleNullableDateTime(*it);
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

// The search of `search` and the balance summary: plain LIKE on name and phone.
QString customerRepoPlainSearch(const QString &prefix)
{
    return QStringLiteral("(%1name%2 OR %1phone%2 OR (? != '' AND %1phone%2))")
            .arg(prefix, like::kEscapedLike);
}

SqlArgs customerRepoPlainArgs(const QString &text)
{
    const QString key = CoreNextCustomerRepository::normalizePhone(text);
    return { like::containsPattern(text), like::containsPattern(text), key,
             like::containsPattern(key) };
}

} // namespace

CoreNextCustomerRepository::CoreNextCustomerRepository(std::shared_ptr<CoreAppDatabase> database)
    : m_database(std::move(database))
{ }

std::shared_ptr<CoreNextCustomerRepository>
CoreNextCustomerRepository::fromCoreAppDatabase(std::shared_ptr<CoreAppDatabase> database)
{
    return std::make_shared<CoreNextCustomerRepository>(std::move(database));
}

QString CoreNextCustomerRepository::normalizePhone(const QString &phone)
{
    QString digits;
    for (const QChar ch : phone) {
        if (ch >= u'0' && ch <= u'9')
            digits += ch;
    }
    if (digits.startsWith(QLatin1String("90")))
        return digits.mid(2);
    if (digits.startsWith(QLatin1Char('0')))
        return digits.mid(1);
    return digits;
}

korvane::CustomerEntity CoreNextCustomerRepository::rowToEntity(const Json &row)
{
    korvane::CustomerEntity c;
    c.id = repo_rows::text(row, "id");
    c.name = repo_rows::text(row, "name");
    c.email = repo_rows::text(row, "email");
    const auto notes = row.find("notes");
    if (notes != row.end() && !notes->is_null())
        c.address = repo_rows::text(row, "notes");
    c.phone = repo_rows::text(row, "phone");
    c.balance = static_cast<double>(repo_rows::integer(row, "balance_cents")) / 100.0;
    c.creditLimit = static_cast<double>(repo_rows::integer(row, "credit_limit_cents")) / 100.0;
    std::optional<QDateTime> created = customerRepoTime(row, "created_at");
    if (!created)
        created = customerRepoTime(row, "updated_at");
    c.createdAt = created ? *created : Clock::instance().now();
    c.oldestDebtDate = customerRepoTime(row, "oldest_debt_date");
    c.latestDebtDate = customerRepoTime(row, "latest_debt_date");
    return c;
}

QList<korvane::CustomerEntity> CoreNextCustomerRepository::select(const QString &tail, const SqlArgs &args)
{
    QList<korvane::CustomerEntity> out;
    for (const Json &row : m_database->executor().rawQuery(customerRepoSelect() + tail, args))
        out << rowToEntity(row);
    return out;
}

qint64 CoreNextCustomerRepository::count()
{
    const Rows rows = m_database->executor().rawQuery(
            QStringLiteral("SELECT COUNT(*) as count FROM customers WHERE is_deleted = 0 AND "
                           "is_active = 1"),
            {});
    return rows.empty() ? 0 : repo_rows::integer(rows.front(), "count");
}

void CoreNextCustomerRepository::writeEvent(DbExecutor &tx,
                                            const QString &id,
                                            bool deleted,
                                            const QString &name,
                                            const QString &operation,
                                            const korvane::CustomerEntity *customer)
{
    CustomerExtras extras;
    if (customer) {
        const Rows stored = tx.rawQuery(QStringLiteral("SELECT balance_cents, credit_limit_cents "
                                                       "FROM customers WHERE id = ? LIMIT 1"),
                                        { id });
        extras.balanceCents = stored.empty() ? repo_rows::cents(customer->balance)
                                             : repo_rows::integer(stored.front(), "balance_cents");
        extras.creditLimitCents = stored.empty()
                ? repo_rows::cents(customer->creditLimit.value_or(0.0))
                : repo_rows::integer(stored.front(), "credit_limit_cents");
        extras.phone = customer->phone;
        extras.email = customer->email;
        extras.address = customer->address;
    }
    const SyncMutation event = SyncV4PayloadAdapter::buildCustomerMutation(
            id, crypto::uuidV4(), deleted, name, operation, Clock::instance().now(), extras);
    tx.insert(QStringLiteral("sync_events"), event.toDbRow(), ConflictAlgorithm::abort);
}

qint64 CoreNextCustomerRepository::create(const korvane::CustomerEntity &customer)
{
    const QString id = customer.id.trimmed();
    const qint64 now = Clock::instance().nowMs();
    m_database->writeTransaction(QStringLiteral("CoreNextCustomerRepository.create"), [&](DbExecutor &tx) {
        // An upsert, never a replace: replacing would reset the balance without a ledger entry
        // and fire the foreign keys of the customer's sales, installments and ledger.
        tx.rawInsert(QStringLiteral(
                             "INSERT INTO customers (id, name, phone, email, balance_cents, "
                             "credit_limit_cents, notes, is_active, is_deleted, updated_at) VALUES "
                             "(?, ?, ?, ?, ?, ?, ?, 1, 0, ?) ON CONFLICT(id) DO UPDATE SET name = "
                             "excluded.name, phone = excluded.phone, email = excluded.email, "
                             "credit_limit_cents = excluded.credit_limit_cents, notes = "
                             "excluded.notes, is_active = 1, is_deleted = 0, updated_at = "
                             "excluded.updated_at"),
                     { id, customer.name.trimmed(), customer.phone.trimmed(),
                       customer.email.trimmed(), repo_rows::cents(customer.balance),
                       repo_rows::cents(customer.creditLimit.value_or(0.0)),
                       customer.address ? Json(*customer.address) : Json(), now });
        writeEvent(tx, id, false, customer.name, QStringLiteral("UPSERT"), &customer);
    });
    return 1;
}

qint64 CoreNextCustomerRepository::update(const korvane::CustomerEntity &customer)
{
    const QString id = customer.id.trimmed();
    const qint64 now = Clock::instance().nowMs();
    return m_database->writeTransaction(QStringLiteral("CoreNextCustomerRepository.update"), [&](DbExecutor &tx) {
        // A form without a limit leaves the stored one alone.
        const int changed = tx.rawUpdate(
                QStringLiteral("UPDATE customers SET name = ?, phone = ?, email = ?, notes = ?, "
                               "credit_limit_cents = COALESCE(?, credit_limit_cents), is_active = "
                               "1, is_deleted = 0, updated_at = ? WHERE id = ?"),
                { customer.name.trimmed(), customer.phone.trimmed(), customer.email.trimmed(),
                  customer.address ? Json(*customer.address) : Json(),
                  customer.creditLimit ? Json(repo_rows::cents(*customer.creditLimit)) : Json(),
                  now, id });
        writeEvent(tx, id, false, customer.name, QStringLiteral("UPSERT"), &customer);
        return static_cast<qint64>(changed);
    });
}

qint64 CoreNextCustomerRepository::remove(const QString &rawId)
{
    const QString id = rawId.trimmed();
    if (id.isEmpty())
        return 0;
    const qint64 now = Clock::instance().nowMs();
    return m_database->writeTransaction(QStringLiteral("CoreNextCustomerRepository.delete"), [&](DbExecutor &tx) {
        const int changed = tx.rawUpdate(
                QStringLiteral("UPDATE customers SET is_deleted = 1, updated_at = ? WHERE id = ?"),
                { now, id });
        writeEvent(tx, id, true, id, QStringLiteral("DELETE"), nullptr);
        return static_cast<qint64>(changed);
    });
}

bool CoreNextCustomerRepository::exists(const QString &id)
{
    return !m_database->executor()
                    .rawQuery(QStringLiteral("SELECT id FROM customers WHERE id = ? AND is_deleted "
                                             "= 0 LIMIT 1"),
                              { id.trimmed() })
                    .empty();
}

std::optional<korvane::CustomerEntity> CoreNextCustomerRepository::findById(const QString &rawId)
{
    const QString id = rawId.trimmed();
    if (id.isEmpty())
        return std::nullopt;
    const QList<korvane::CustomerEntity> found
            = select(QStringLiteral("WHERE c.id = ? AND c.is_deleted = 0 LIMIT 1"), { id });
    if (found.isEmpty())
        return std::nullopt;
    return found.front();
}

QList<korvane::CustomerEntity> CoreNextCustomerRepository::findAll()
{
    return select(QStringLiteral("WHERE c.is_deleted = 0 AND c.is_active = 1 ORDER BY c.name "
                                 "COLLATE NOCASE ASC"),
                  {});
}

QList<korvane::CustomerEntity> CoreNextCustomerRepository::search(const QString &query)
{
    const QString text = query.trimmed();
    if (text.isEmpty())
        return {};
    return select(QStringLiteral("WHERE ") + customerRepoPlainSearch(QStringLiteral("c."))
                          + QStringLiteral(" AND c.is_deleted = 0 AND c.is_active = 1 ORDER BY "
                                           "c.name COLLATE NOCASE ASC LIMIT 100"),
                  customerRepoPlainArgs(text));
}

QList<korvane::CustomerEntity> CoreNextCustomerRepository::findFiltered(CustomerBalanceFilter filter,
                                                               int limit,
                                                               int offset,
                                                               const QString &query,
                                                               CustomerSortOption sort)
{
    QStringList conditions { QStringLiteral("c.is_deleted = 0"), QStringLiteral("c.is_active = 1") };
    SqlArgs args;
    const QString text = query.trimmed();
    if (!text.isEmpty()) {
        const QString key = normalizePhone(text);
        conditions << QStringLiteral("(%1%2 OR c.phone%2 OR (? != '' AND c.phone%2))")
                              .arg(repo_rows::foldedSql(QStringLiteral("c.name")), like::kEscapedLike);
        args = { like::containsPattern(TurkishNormalization::normalizeTurkish(text)),
                 like::containsPattern(text), key, like::containsPattern(key) };
    }
    switch (filter) {
    case CustomerBalanceFilter::all:
        break;
    case CustomerBalanceFilter::debt:
        conditions << QStringLiteral("c.balance_cents < 0");
        break;
    case CustomerBalanceFilter::credit:
        conditions << QStringLiteral("c.balance_cents > 0");
        break;
    case CustomerBalanceFilter::clear:
        conditions << QStringLiteral("c.balance_cents = 0");
        break;
    }
    QString order;
    switch (sort) {
    case CustomerSortOption::nameAsc:
        order = QStringLiteral("c.name COLLATE NOCASE ASC");
        break;
    case CustomerSortOption::nameDesc:
        order = QStringLiteral("c.name COLLATE NOCASE DESC");
        break;
    case CustomerSortOption::oldestDebt:
        order = QStringLiteral("oldest_debt_date ASC NULLS LAST");
        break;
    case CustomerSortOption::newestDebt:
        order = QStringLiteral("latest_debt_date DESC NULLS LAST");
        break;
    case CustomerSortOption::highestDebt:
        order = QStringLiteral("c.balance_cents ASC");
        break;
    case CustomerSortOption::lowestDebt:
        order = QStringLiteral("c.balance_cents DESC");
        break;
    }
    return select(QStringLiteral("WHERE %1 ORDER BY %2 LIMIT %3 OFFSET %4")
                          .arg(conditions.join(QStringLiteral(" AND ")), order)
                          .arg(std::max(limit, 0))
                          .arg(std::max(offset, 0)),
                  args);
}

CustomerBalanceSummary CoreNextCustomerRepository::getBalanceSummary(const QString &query)
{
    QString where = QStringLiteral("is_deleted = 0 AND is_active = 1");
    SqlArgs args;
    const QString text = query.trimmed();
    if (!text.isEmpty()) {
        where += QStringLiteral(" AND ") + customerRepoPlainSearch({});
        args = customerRepoPlainArgs(text);
    }
    const Rows rows = m_database->executor().rawQuery(
            QStringLiteral("SELECT COALESCE(SUM(CASE WHEN balance_cents < 0 THEN -balance_cents "
                           "ELSE 0 END), 0) AS total_debt_cents, COALESCE(SUM(CASE WHEN "
                           "balance_cents > 0 THEN balance_cents ELSE 0 END), 0) AS "
                           "total_credit_cents, SUM(CASE WHEN balance_cents < 0 THEN 1 ELSE 0 END) "
                           "AS debtor_count, SUM(CASE WHEN balance_cents > 0 THEN 1 ELSE 0 END) AS "
                           "credit_count, SUM(CASE WHEN balance_cents = 0 THEN 1 ELSE 0 END) AS "
                           "clear_count FROM customers WHERE ")
                    + where,
            args);
    CustomerBalanceSummary summary;
    if (rows.empty())
        return summary;
    const Json &row = rows.front();
    summary.totalDebt = static_cast<double>(repo_rows::integer(row, "total_debt_cents")) / 100.0;
    summary.totalCredit = static_cast<double>(repo_rows::integer(row, "total_credit_cents")) / 100.0;
    summary.debtorCount = (repo_rows::integer(row, "debtor_count"));
    summary.creditCount = (repo_rows::integer(row, "credit_count"));
    summary.clearCount = (repo_rows::integer(row, "clear_count"));
    return summary;
}

QList<korvane::CustomerEntity> CoreNextCustomerRepository::getDebtors()
{
    return select(QStringLiteral("WHERE c.is_deleted = 0 AND c.is_active = 1 AND c.balance_cents "
                                 "< 0 ORDER BY c.balance_cents ASC"),
                  {});
}

qint64 CoreNextCustomerRepository::storedBalanceCents(const QString &id)
{
    const Rows rows = m_database->executor().rawQuery(
            QStringLiteral("SELECT balance_cents FROM customers WHERE id = ? LIMIT 1"),
            { id.trimmed() });
    return rows.empty() ? 0 : repo_rows::integer(rows.front(), "balance_cents");
}

double CoreNextCustomerRepository::getBalance(const QString &customerId)
{
    return static_cast<double>(storedBalanceCents(customerId)) / 100.0;
}

double CoreNextCustomerRepository::getTotalDebt(const QString &customerId)
{
    const qint64 cents = storedBalanceCents(customerId);
    return cents < 0 ? static_cast<double>(-cents) / 100.0 : 0.0;
}

double CoreNextCustomerRepository::getTotalPaid(const QString &customerId)
{
    const Rows rows = m_database->executor().rawQuery(
            QStringLiteral("SELECT COALESCE(SUM(le.amount_cents), 0) AS paid FROM ledger_entries le "
                           "WHERE le.customer_id = ? AND ")
                    + customerRepoKindSql(kCustomerRepoPaymentKeys),
            { customerId.trimmed() });
    return rows.empty() ? 0.0 : static_cast<double>(repo_rows::integer(rows.front(), "paid")) / 100.0;
}

QHash<QString, QString> CoreNextCustomerRepository::getLookupMap()
{
    QHash<QString, QString> map;
    for (const Json &row : m_database->executor().rawQuery(
                 QStringLiteral("SELECT id, name FROM customers WHERE is_deleted = 0 AND id != ''"),
                 {})) {
        if (row["id"].is_null())
            continue;
        map.insert(repo_rows::text(row, "id"),
                   row["name"].is_null() ? QStringLiteral("Bilinmeyen Müşteri")
                                         : TurkishNormalization::toTurkishUpperCase(
                                                   repo_rows::text(row, "name")));
    }
    return map;
}

CustomerDuplicateCheckResult
CoreNextCustomerRepository::checkDuplicates(const std::optional<QString> &excludeId,
                                            const QString &name,
                                            const QString &phone)
{
    // Folded the Turkish way: a plain lower-casing turns "İ" into "i" with a dot above, so the
    // same name typed in capitals would pass for another customer's.
    const QString nameKey = TurkishNormalization::normalizeTurkish(name.trimmed());
    const QString phoneKey = normalizePhone(phone.trimmed());
    if (nameKey.isEmpty() && phoneKey.isEmpty())
        return CustomerDuplicateCheckResult::none();
    // A name alone never makes a duplicate.
    if (phoneKey.isEmpty())
        return CustomerDuplicateCheckResult::none();
    const QString exclude = excludeId ? excludeId->trimmed() : QString();
    QString where = QStringLiteral("is_deleted = 0");
    SqlArgs args;
    if (!exclude.isEmpty()) {
        where += QStringLiteral(" AND id != ?");
        args.push_back(exclude);
    }
    std::optional<korvane::CustomerEntity> conflict;
    for (const Json &row :
         m_database->executor().rawQuery(QStringLiteral("SELECT * FROM customers WHERE ") + where, args)) {
        if (normalizePhone(repo_rows::text(row, "phone")) != phoneKey)
            continue;
        korvane::CustomerEntity candidate = rowToEntity(row);
        if (TurkishNormalization::normalizeTurkish(candidate.name.trimmed()) == nameKey)
            return CustomerDuplicateCheckResult { CustomerDuplicateStatus::exactMatch, candidate };
        conflict = std::move(candidate);
    }
    if (conflict)
        return CustomerDuplicateCheckResult { CustomerDuplicateStatus::phoneConflict, conflict };
    return CustomerDuplicateCheckResult::none();
}

} // namespace korvane::core_next
