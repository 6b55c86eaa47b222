#include "infrastructure/repositories/sqlite_customer_repository.h"

#include "config/turkish_normalization.h"
#include "domain/models/row_fields.h"
#include "domain/utils/flexible_date_time.h"
#include "infrastructure/database/gateway/db_gateway.h"
#include "infrastructure/database/migrations/migration_step.h"
#include "infrastructure/sync_v4/sync_outbox_v4.h"
#include "platform/clock/clock.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <tuple>

namespace korvane {
namespace {

using Candidate = detail::CustomerCandidate;

const QString kCustomers = QStringLiteral("customers");
const QString kEntityType = QStringLiteral("customer");
const QString kBase = QStringLiteral("c.is_active = 1 AND c.id != ''");

constexpr double kClearBand = 0.009;

QString nowText()
{
    return toIso8601String(Clock::instance().now());
}

// The ledger dates of the customers `scope` selects (a condition on `customer_id`, empty for
// all). Credits pay the oldest debts first: the oldest unpaid debt is the first debt row whose
// running debt exceeds the customer's credits by more than 0.001. Only sales and manual debts
// are debts for the latest date: payment and cancellation rows carry what is left of a debt,
// not a new one.
QString debtDatesWith(const QString &scope)
{
    return QStringLiteral(
                   "WITH effects AS ("
                   " SELECT id, customer_id, created_at,"
                   " CASE WHEN balance_effect < 0 THEN -balance_effect ELSE 0.0 END AS debt_inc,"
                   " CASE WHEN balance_effect > 0 THEN balance_effect ELSE 0.0 END AS credit_inc"
                   " FROM v_customer_ledger_effect WHERE 1 = 1%1),"
                   " credits AS (SELECT customer_id, SUM(credit_inc) AS total_credit"
                   " FROM effects GROUP BY customer_id),"
                   " running AS (SELECT customer_id, created_at, SUM(debt_inc) OVER ("
                   "PARTITION BY customer_id ORDER BY created_at ASC, id ASC"
                   " ROWS BETWEEN UNBOUNDED PRECEDING AND CURRENT ROW) AS running_debt"
                   " FROM effects WHERE debt_inc > 0),"
                   " oldest AS (SELECT r.customer_id, MIN(r.created_at) AS oldest_debt_date"
                   " FROM running r LEFT JOIN credits k ON k.customer_id = r.customer_id"
                   " WHERE r.running_debt > COALESCE(k.total_credit, 0.0) + 0.001"
                   " GROUP BY r.customer_id),"
                   " latest AS (SELECT customer_id, MAX(created_at) AS latest_debt_date"
                   " FROM financial_transactions WHERE debt_amount > 0"
                   " AND (is_deleted IS NULL OR is_deleted = 0 OR is_deleted = '')"
                   " AND type IN ('sale', 'manual_debt')%1 GROUP BY customer_id)"
                   " SELECT c.*, o.oldest_debt_date, l.latest_debt_date FROM customers c"
                   " LEFT JOIN oldest o ON o.customer_id = c.id"
                   " LEFT JOIN latest l ON l.customer_id = c.id WHERE ")
            .arg(scope);
}

QString balanceCondition(CustomerBalanceFilter filter)
{
    switch (filter) {
    case CustomerBalanceFilter::all:
        return {};
    case CustomerBalanceFilter::debt:
        return QStringLiteral(" AND c.balance < -0.009");
    case CustomerBalanceFilter::credit:
        return QStringLiteral(" AND c.balance > 0.009");
    case CustomerBalanceFilter::clear:
        return QStringLiteral(" AND ABS(c.balance) <= 0.009");
    }
    return {};
}

QString sqlOrder(CustomerSortOption sort)
{
    switch (sort) {
    case CustomerSortOption::nameAsc:
        return QStringLiteral(
                "COALESCE(NULLIF(c.normalized_name, ''), LOWER(c.name)) ASC, c.name ASC");
    case CustomerSortOption::nameDesc:
        return QStringLiteral(
                "COALESCE(NULLIF(c.normalized_name, ''), LOWER(c.name)) DESC, c.name DESC");
    case CustomerSortOption::oldestDebt:
        return QStringLiteral("CASE WHEN c.balance < -0.009 AND oldest_debt_date IS NOT NULL "
                              "THEN 0 ELSE 1 END, oldest_debt_date ASC, c.balance ASC");
    case CustomerSortOption::newestDebt:
        return QStringLiteral("CASE WHEN c.balance < -0.009 AND latest_debt_date IS NOT NULL "
                              "THEN 0 ELSE 1 END, latest_debt_date DESC, c.balance ASC");
    case CustomerSortOption::highestDebt:
        return QStringLiteral("CASE WHEN c.balance < -0.009 THEN 0 ELSE 1 END, c.balance ASC");
    case CustomerSortOption::lowestDebt:
        return QStringLiteral("CASE WHEN c.balance < -0.009 THEN 0 ELSE 1 END, c.balance DESC");
    }
    return {};
}

bool isDebtor(double balance)
{
    return balance < -kClearBand;
}

bool passes(CustomerBalanceFilter filter, double b)
{
    switch (filter) {
    case CustomerBalanceFilter::all:
        return true;
    case CustomerBalanceFilter::debt:
        return b < -kClearBand;
    case CustomerBalanceFilter::credit:
        return b > kClearBand;
    case CustomerBalanceFilter::clear:
        return std::abs(b) <= kClearBand;
    }
    return true;
}

QString digitsOf(const QString &text)
{
    QString digits;
    for (const QChar ch : text) {
        if (ch >= u'0' && ch <= u'9')
            digits += ch;
    }
    return digits;
}

int matchRank(const Candidate &c, const QString &q)
{
    const QString n = c.name.toLower();
    const QString e = c.email.toLower();
    if (n.startsWith(q))
        return 0;
    if (n.contains(q))
        return 1;
    if (e.startsWith(q))
        return 2;
    if (e.contains(q))
        return 3;
    return 4;
}

// Debtors flagged by a non-empty date come first; two flagged rows by that date, ties and the
// unflagged by balance ascending.
bool byDebtDate(const Candidate &a, const Candidate &b, QString Candidate::*date, bool newestFirst)
{
    const QString &da = a.*date;
    const QString &db = b.*date;
    const bool fa = isDebtor(a.balance) && !da.isEmpty();
    const bool fb = isDebtor(b.balance) && !db.isEmpty();
    if (fa != fb)
        return fa;
    if (fa && da != db)
        return newestFirst ? da > db : da < db;
    return a.balance < b.balance;
}

void sortInMemory(std::vector<Candidate> &rows, CustomerSortOption sort, const QString &q)
{
    std::function<bool(const Candidate &, const Candidate &)> less;
    switch (sort) {
    case CustomerSortOption::nameAsc:
        for (Candidate &c : rows)
            c.rank = matchRank(c, q);
        less = [](const Candidate &a, const Candidate &b) {
            if (a.rank != b.rank)
                return a.rank < b.rank;
            return a.name < b.name;
        };
        break;
    case CustomerSortOption::nameDesc:
        less = [](const Candidate &a, const Candidate &b) { return a.name > b.name; };
        break;
    case CustomerSortOption::oldestDebt:
        less = [](const Candidate &a, const Candidate &b) {
            return byDebtDate(a, b, &Candidate::oldestDebtDate, false);
        };
        break;
    case CustomerSortOption::newestDebt:
        less = [](const Candidate &a, const Candidate &b) {
            return byDebtDate(a, b, &Candidate::latestDebtDate, true);
        };
        break;
    case CustomerSortOption::highestDebt:
    case CustomerSortOption::lowestDebt: {
        const bool ascending = sort == CustomerSortOption::highestDebt;
        less = [ascending](const Candidate &a, const Candidate &b) {
            if (isDebtor(a.balance) != isDebtor(b.balance))
                return isDebtor(a.balance);
            return ascending ? a.balance < b.balance : a.balance > b.balance;
        };
        break;
    }
    }
    std::stable_sort(rows.begin(), rows.end(), less);
}

bool needsDebtDates(CustomerSortOption sort)
{
    return sort == CustomerSortOption::oldestDebt || sort == CustomerSortOption::newestDebt;
}

QList<CustomerEntity> entitiesOf(const Rows &rows)
{
    QList<CustomerEntity> list;
    list.reserve(static_cast<qsizetype>(rows.size()));
    for (const Json &row : rows)
        list.append(CustomerEntity::fromMap(row));
    return list;
}

QString idListJson(const QStringList &ids)
{
    Json list = Json::array();
    for (const QString &id : ids)
        list.push_back(id);
    return QString::fromStdString(list.dump());
}

QStringList idsOf(const std::vector<Candidate> &rows)
{
    QStringList ids;
    ids.reserve(static_cast<qsizetype>(rows.size()));
    for (const Candidate &row : rows)
        ids << row.id;
    return ids;
}

// The full rows of `rows` with their ledger dates, in their order.
QList<CustomerEntity> entitiesOf(const std::vector<Candidate> &rows,
                                 const QHash<QString, Json> &dated)
{
    QList<CustomerEntity> list;
    list.reserve(static_cast<qsizetype>(rows.size()));
    for (const Candidate &row : rows) {
        const auto it = dated.constFind(row.id);
        if (it != dated.constEnd())
            list.append(CustomerEntity::fromMap(*it));
    }
    return list;
}

// A stored name as the name index orders it: by storage class (null, number, text, blob), numbers
// by value, texts and blobs by their bytes (the column's BINARY collation).
struct StoredName
{
    int storageClass = 0;
    long double number = 0;
    QByteArray bytes;

    // Read before anything else of the row's column converts it.
    static StoredName of(sqlite3_stmt *row, int column)
    {
        switch (sqlite3_column_type(row, column)) {
        case SQLITE_INTEGER:
            return { 1, static_cast<long double>(sqlite3_column_int64(row, column)), {} };
        case SQLITE_FLOAT:
            return { 1, static_cast<long double>(sqlite3_column_double(row, column)), {} };
        case SQLITE_TEXT: {
            const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(row, column));
            return { 2, 0, QByteArray(text, sqlite3_column_bytes(row, column)) };
        }
        case SQLITE_BLOB: {
            const auto *blob = static_cast<const char *>(sqlite3_column_blob(row, column));
            return { 3, 0, QByteArray(blob, sqlite3_column_bytes(row, column)) };
        }
        default:
            return {};
        }
    }

    bool operator<(const StoredName &other) const
    {
        if (storageClass != other.storageClass)
            return storageClass < other.storageClass;
        if (storageClass == 1)
            return number < other.number;
        return bytes < other.bytes;
    }
};

// The rows of a scan in stored order, put in the name index's order: by name, equal names in the
// order they were stored, as a walk of the index would give them.
std::vector<Candidate> inNameIndexOrder(std::vector<Candidate> rows,
                                        const std::vector<StoredName> &names)
{
    std::vector<size_t> order(rows.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(
            order.begin(), order.end(), [&](size_t a, size_t b) { return names[a] < names[b]; });
    std::vector<Candidate> sorted;
    sorted.reserve(rows.size());
    for (const size_t i : order)
        sorted.push_back(std::move(rows[i]));
    return sorted;
}

const char *const kTextWalkPointer = "korvane_customer_text_walk";

// One walk of the customers for a folded text: what korvane_customer_text_match asks of each
// row, given the walk through a bound pointer.
class TextWalk
{
public:
    TextWalk(const QString &folded,
             const QString &phoneFragment,
             detail::FoldedColumn &names,
             detail::FoldedColumn &emails,
             detail::FoldedColumn &taxNumbers)
        : m_folded(folded)
        , m_wanted(folded.toStdString())
        , m_wantedAscii(std::all_of(m_wanted.begin(),
                                    m_wanted.end(),
                                    [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        , m_searcher(m_wanted.begin(), m_wanted.end())
        , m_phone(phoneFragment.toStdString())
        , m_names(names)
        , m_emails(emails)
        , m_taxNumbers(taxNumbers)
    { }
    TextWalk(const TextWalk &) = delete;
    TextWalk &operator=(const TextWalk &) = delete;

    // Name, e-mail, tax number and phone of one row, each looked at only while the row has not
    // matched yet.
    bool matches(sqlite3_value **columns)
    {
        const qsizetype position = m_seen++;
        if (matches(m_names, position, textOf(columns[0])))
            return true;
        if (matches(m_emails, position, textOf(columns[1])))
            return true;
        const char *tax = textOf(columns[2]);
        if (*tax != '\0' && matches(m_taxNumbers, position, tax))
            return true;
        return phoneMatches(textOf(columns[3]));
    }

    void end()
    {
        m_names.endWalk(m_seen);
        m_emails.endWalk(m_seen);
        m_taxNumbers.endWalk(m_seen);
    }

private:
    static const char *textOf(sqlite3_value *value)
    {
        const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(value));
        return text ? text : "";
    }

    // A text whose fold is plain ASCII (most are) is folded into one buffer on the way; only the
    // others are kept folded from one keystroke to the next. A folded text with other characters
    // is in no plain ASCII one.
    bool matches(detail::FoldedColumn &column, qsizetype position, const char *stored)
    {
        if (TurkishNormalization::foldToAscii(stored, m_ascii))
            return m_wanted.empty()
                    || (m_wantedAscii
                        && std::search(m_ascii.begin(), m_ascii.end(), m_searcher)
                                != m_ascii.end());
        return column.of(position, stored).contains(m_folded);
    }

    // Digits are ASCII, so the phone is matched on its bytes without decoding it.
    bool phoneMatches(const char *phone)
    {
        if (m_phone.empty())
            return false;
        m_digits.clear();
        for (const char *p = phone; *p; ++p) {
            if (*p >= '0' && *p <= '9')
                m_digits += *p;
        }
        return m_digits.find(m_phone) != std::string::npos;
    }

    const QString &m_folded;
    const std::string m_wanted;
    const bool m_wantedAscii;
    const std::boyer_moore_horspool_searcher<std::string::const_iterator> m_searcher;
    const std::string m_phone;
    detail::FoldedColumn &m_names;
    detail::FoldedColumn &m_emails;
    detail::FoldedColumn &m_taxNumbers;
    std::string m_ascii;
    std::string m_digits;
    qsizetype m_seen = 0;
};

void textMatch(sqlite3_context *context, int, sqlite3_value **arguments)
{
    auto *walk = static_cast<TextWalk *>(sqlite3_value_pointer(arguments[0], kTextWalkPointer));
    if (!walk) {
        sqlite3_result_error(context, "korvane_customer_text_match needs its walk", -1);
        return;
    }
    try {
        sqlite3_result_int(context, walk->matches(arguments + 1) ? 1 : 0);
    } catch (...) {
        sqlite3_result_error_nomem(context);
    }
}

void registerTextMatch(SQLite::Database &db)
{
    const int registered = sqlite3_create_function_v2(db.getHandle(),
                                                      "korvane_customer_text_match",
                                                      5,
                                                      SQLITE_UTF8 | SQLITE_DIRECTONLY,
                                                      nullptr,
                                                      &textMatch,
                                                      nullptr,
                                                      nullptr,
                                                      nullptr);
    if (registered != SQLITE_OK)
        throw SQLite::Exception(db.getHandle(), registered);
}

double sumColumn(DbGateway &gateway, const char *column, const QString &customerId)
{
    const Rows rows = gateway.rawQuery(QStringLiteral("SELECT SUM(%1) AS total FROM "
                                                      "v_financial_ledger WHERE customer_id = ?")
                                               .arg(QString::fromUtf8(column)),
                                       { customerId });
    return rows.empty() ? 0.0 : row::real(rows.front(), "total");
}

} // namespace

namespace detail {

const QString &FoldedColumn::of(qsizetype position, const char *text)
{
    if (position >= qsizetype(m_rows.size()))
        m_rows.resize(size_t(position) + 1);
    Entry &entry = m_rows[size_t(position)];
    const QByteArrayView stored(text);
    if (!entry.known || entry.stored != stored) {
        entry.stored = stored.toByteArray();
        entry.folded = TurkishNormalization::normalizeTurkish(QString::fromUtf8(stored));
        entry.known = true;
    }
    return entry.folded;
}

void FoldedColumn::endWalk(qsizetype seen)
{
    if (qsizetype(m_rows.size()) > seen)
        m_rows.resize(size_t(seen));
}

} // namespace detail

SqliteCustomerRepository::SqliteCustomerRepository(std::shared_ptr<DbGateway> gateway)
    : m_gateway(std::move(gateway))
{ }

QString SqliteCustomerRepository::normalizedPhone(const QString &text)
{
    QString digits = digitsOf(text);
    if (digits.startsWith(QStringLiteral("90")))
        digits.remove(0, 2);
    if (digits.startsWith(u'0'))
        digits.remove(0, 1);
    return digits;
}

Rows SqliteCustomerRepository::customersWithDebtDates(const QString &where,
                                                      const SqlArgs &args,
                                                      const QString &tail)
{
    return m_gateway->rawQuery(debtDatesWith(QString()) + kBase + where + tail, args);
}

QHash<QString, Json> SqliteCustomerRepository::debtDateRowsOf(const QStringList &ids)
{
    QHash<QString, Json> byId;
    if (ids.isEmpty())
        return byId;
    const QString scope = QStringLiteral(" AND customer_id IN (SELECT value FROM json_each(?))");
    const QString list = idListJson(ids);
    const Rows rows = m_gateway->rawQuery(
            debtDatesWith(scope) + kBase
                    + QStringLiteral(" AND c.id IN (SELECT value FROM json_each(?))"),
            { list, list, list });
    byId.reserve(static_cast<qsizetype>(rows.size()));
    for (const Json &row : rows)
        byId.insert(row::text(row, "id"), row);
    return byId;
}

std::vector<detail::CustomerCandidate>
SqliteCustomerRepository::textMatches(const QString &folded, const QString &phoneFragment)
{
    std::vector<Candidate> kept;
    if (m_gateway->isClosed())
        return kept;
    // Every active customer is matched per keystroke. The match runs inside the statement, as a
    // bare LIKE would, so only the matched rows come out of it; and the table is read in its
    // stored order, page after page, since walking the name index fetches each row's page apart
    // and the table outgrows SQLite's page cache long before it gets slow to scan.
    SQLite::Database &db = m_gateway->connection();
    const bool taxNumber = migrations::hasColumn(db, "customers", "tax_number");
    const std::string sql = std::string("SELECT c.id, c.name, c.email, c.phone, c.balance FROM "
                                        "customers c NOT INDEXED WHERE c.is_active = 1 AND "
                                        "c.id != '' AND korvane_customer_text_match(?, c.name, "
                                        "c.email, ")
            + (taxNumber ? "c.tax_number" : "NULL") + ", c.phone)";
    // Stepped on SQLite's own interface: the walk goes to the match as a bound pointer.
    const auto prepare = [&] {
        sqlite3_stmt *raw = nullptr;
        const int prepared = sqlite3_prepare_v2(db.getHandle(), sql.c_str(), -1, &raw, nullptr);
        return std::pair(
                prepared,
                std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt *)>(raw, &sqlite3_finalize));
    };
    auto [prepared, statement] = prepare();
    if (prepared != SQLITE_OK) {
        // A connection the match is not registered on yet (each one the gateway opens).
        registerTextMatch(db);
        std::tie(prepared, statement) = prepare();
        if (prepared != SQLITE_OK)
            throw SQLite::Exception(db.getHandle(), prepared);
    }
    sqlite3_stmt *row = statement.get();
    TextWalk walk(folded, phoneFragment, m_foldedNames, m_foldedEmails, m_foldedTaxNumbers);
    sqlite3_bind_pointer(row, 1, &walk, kTextWalkPointer, nullptr);
    const auto text = [&](int column) {
        const auto *value = reinterpret_cast<const char *>(sqlite3_column_text(row, column));
        return value ? QString::fromUtf8(value) : QString();
    };
    std::vector<StoredName> names;
    int stepped = SQLITE_ROW;
    while ((stepped = sqlite3_step(row)) == SQLITE_ROW) {
        // The name's type is read before any reading converts it.
        names.push_back(StoredName::of(row, 1));
        Candidate c { text(0), text(1), text(2), text(3) };
        c.balance = sqlite3_column_double(row, 4);
        kept.push_back(std::move(c));
    }
    if (stepped != SQLITE_DONE)
        throw SQLite::Exception(db.getHandle(), stepped);
    walk.end();
    return inNameIndexOrder(std::move(kept), names);
}

qint64 SqliteCustomerRepository::count()
{
    const Rows rows = m_gateway->rawQuery(
            QStringLiteral("SELECT COUNT(*) AS n FROM customers WHERE is_active = 1 AND id != ''"));
    return rows.empty() ? 0 : row::integer(rows.front(), "n");
}

Json SqliteCustomerRepository::writtenRow(const CustomerEntity &customer, const QString &now) const
{
    Json row = customer.toMap();
    row["is_synced"] = 0;
    row["normalized_name"] = TurkishNormalization::normalizeTurkish(customer.name);
    row["normalized_email"] = customer.email.toLower();
    row["created_at"] = now;
    row["updated_at"] = now;
    return row;
}

qint64 SqliteCustomerRepository::create(const CustomerEntity &customer)
{
    return m_gateway->transaction([&] {
        const Json row = writtenRow(customer, nowText());
        const qint64 rowId = m_gateway->insert(kCustomers, row);
        SyncOutboxV4::enqueue(*m_gateway, customer.id, kEntityType, SyncOperation::upsert, row);
        return rowId;
    });
}

qint64 SqliteCustomerRepository::update(const CustomerEntity &customer)
{
    return m_gateway->transaction([&]() -> qint64 {
        Json row = writtenRow(customer, nowText());
        for (const char *kept : { "balance", "balance_minor", "created_at", "id" })
            row.erase(kept);
        const int changed = m_gateway->update(kCustomers, row, QStringLiteral("id = ?"),
                                              { customer.id });
        Json payload = Json::object();
        payload["id"] = customer.id;
        payload.update(row);
        SyncOutboxV4::enqueue(*m_gateway, customer.id, kEntityType, SyncOperation::upsert,
                              payload);
        return changed;
    });
}

bool SqliteCustomerRepository::exists(const QString &id)
{
    return !m_gateway
                    ->query(kCustomers,
                            { .columns = { QStringLiteral("id") },
                              .where = QStringLiteral("id = ? AND is_active = 1"),
                              .whereArgs = { id },
                              .limit = 1 })
                    .empty();
}

std::optional<CustomerEntity> SqliteCustomerRepository::findById(const QString &id)
{
    const QHash<QString, Json> rows = debtDateRowsOf({ id });
    const auto it = rows.constFind(id);
    if (it == rows.constEnd())
        return std::nullopt;
    return CustomerEntity::fromMap(*it);
}

std::optional<CustomerEntity> SqliteCustomerRepository::findStoredById(const QString &id)
{
    const Rows rows = m_gateway->rawQuery(QStringLiteral("SELECT * FROM customers c WHERE c.id = ? AND ")
                                                  + kBase + QStringLiteral(" LIMIT 1"),
                                          { id });
    if (rows.empty())
        return std::nullopt;
    return CustomerEntity::fromMap(rows.front());
}

QList<CustomerEntity> SqliteCustomerRepository::findAll()
{
    return entitiesOf(m_gateway->rawQuery(QStringLiteral("SELECT * FROM customers c WHERE ")
                                          + kBase));
}

QList<CustomerEntity> SqliteCustomerRepository::search(const QString &query)
{
    const QString trimmed = query.trimmed();
    if (trimmed.isEmpty())
        return {};
    const std::vector<Candidate> matches
            = textMatches(TurkishNormalization::normalizeTurkish(trimmed), QString());
    return entitiesOf(matches, debtDateRowsOf(idsOf(matches)));
}

QList<CustomerEntity> SqliteCustomerRepository::findFiltered(CustomerBalanceFilter filter,
                                                             int limit,
                                                             int offset,
                                                             const QString &query,
                                                             CustomerSortOption sort)
{
    const QString trimmed = query.trimmed();
    if (trimmed.isEmpty()) {
        const QString window = QStringLiteral(" ORDER BY ") + sqlOrder(sort)
                + QStringLiteral(" LIMIT ") + QString::number(limit) + QStringLiteral(" OFFSET ")
                + QString::number(offset);
        if (needsDebtDates(sort))
            return entitiesOf(customersWithDebtDates(balanceCondition(filter), {}, window));
        // The order needs no ledger: the page is cut first and only its customers' dates are
        // computed.
        std::vector<Candidate> page;
        for (const Json &row : m_gateway->rawQuery(QStringLiteral("SELECT c.id FROM customers c"
                                                                  " WHERE ")
                                                   + kBase + balanceCondition(filter) + window))
            page.push_back({ row::text(row, "id") });
        return entitiesOf(page, debtDateRowsOf(idsOf(page)));
    }

    const QString folded = TurkishNormalization::normalizeTurkish(trimmed);
    QString phone = digitsOf(folded);
    if (phone.startsWith(QStringLiteral("90")))
        phone.remove(0, 2);
    else if (phone.startsWith(u'0'))
        phone.remove(0, 1);

    std::vector<Candidate> rows;
    for (Candidate &row : textMatches(folded, phone)) {
        if (passes(filter, row.balance))
            rows.push_back(std::move(row));
    }
    // The date orders need the dates of every match; the others only those of the page.
    QHash<QString, Json> dated;
    if (needsDebtDates(sort)) {
        dated = debtDateRowsOf(idsOf(rows));
        for (Candidate &row : rows) {
            const Json &full = dated[row.id];
            row.oldestDebtDate = row::text(full, "oldest_debt_date");
            row.latestDebtDate = row::text(full, "latest_debt_date");
        }
    }
    sortInMemory(rows, sort, folded);

    const qsizetype size = static_cast<qsizetype>(rows.size());
    const qsizetype start = std::clamp<qsizetype>(offset, 0, size);
    const qsizetype end = std::clamp<qsizetype>(start + qMax(limit, 0), start, size);
    const std::vector<Candidate> window(rows.begin() + start, rows.begin() + end);
    if (!needsDebtDates(sort))
        dated = debtDateRowsOf(idsOf(window));
    return entitiesOf(window, dated);
}

CustomerBalanceSummary SqliteCustomerRepository::getBalanceSummary(const QString &query)
{
    const QString trimmed = query.trimmed();
    CustomerBalanceSummary summary;
    if (trimmed.isEmpty()) {
        const Rows rows = m_gateway->rawQuery(QStringLiteral(
                "SELECT COALESCE(SUM(CASE WHEN balance < -0.009 THEN -balance ELSE 0 END), 0) AS d,"
                " COALESCE(SUM(CASE WHEN balance > 0.009 THEN balance ELSE 0 END), 0) AS k,"
                " COALESCE(SUM(CASE WHEN balance < -0.009 THEN 1 ELSE 0 END), 0) AS dn,"
                " COALESCE(SUM(CASE WHEN balance > 0.009 THEN 1 ELSE 0 END), 0) AS kn,"
                " COALESCE(SUM(CASE WHEN ABS(balance) <= 0.009 THEN 1 ELSE 0 END), 0) AS cn"
                " FROM customers WHERE is_active = 1 AND id != ''"));
        if (rows.empty())
            return summary;
        const Json &r = rows.front();
        summary.totalDebt = row::real(r, "d");
        summary.totalCredit = row::real(r, "k");
        summary.debtorCount = row::integer(r, "dn");
        summary.creditCount = row::integer(r, "kn");
        summary.clearCount = row::integer(r, "cn");
        return summary;
    }
    for (const Candidate &row : textMatches(TurkishNormalization::normalizeTurkish(trimmed),
                                            normalizedPhone(trimmed))) {
        const double b = row.balance;
        if (b < -kClearBand) {
            summary.totalDebt += -b;
            ++summary.debtorCount;
        } else if (b > kClearBand) {
            summary.totalCredit += b;
            ++summary.creditCount;
        } else {
            ++summary.clearCount;
        }
    }
    return summary;
}

QList<CustomerEntity> SqliteCustomerRepository::getDebtors()
{
    return entitiesOf(customersWithDebtDates(QStringLiteral(" AND c.balance < -0.009"), {},
                                             QStringLiteral(" ORDER BY c.balance ASC")));
}

double SqliteCustomerRepository::getBalance(const QString &customerId)
{
    const Rows rows = m_gateway->query(kCustomers,
                                       { .columns = { QStringLiteral("balance") },
                                         .where = QStringLiteral("id = ?"),
                                         .whereArgs = { customerId },
                                         .limit = 1 });
    return rows.empty() ? 0.0 : row::real(rows.front(), "balance");
}

double SqliteCustomerRepository::getTotalDebt(const QString &customerId)
{
    return sumColumn(*m_gateway, "debit", customerId);
}

double SqliteCustomerRepository::getTotalPaid(const QString &customerId)
{
    return sumColumn(*m_gateway, "credit", customerId);
}

QHash<QString, QString> SqliteCustomerRepository::getLookupMap()
{
    QHash<QString, QString> map;
    const Rows rows = m_gateway->rawQuery(
            QStringLiteral("SELECT id, name FROM customers WHERE id IS NOT NULL AND id != ''"));
    for (const Json &row : rows) {
        const QString name = row::text(row, "name");
        map.insert(row::text(row, "id"),
                   name.isEmpty() ? QStringLiteral("Bilinmeyen Müşteri")
                                  : TurkishNormalization::toTurkishUpperCase(name));
    }
    return map;
}

CustomerDuplicateCheckResult
SqliteCustomerRepository::checkDuplicates(const std::optional<QString> &excludeId,
                                          const QString &name,
                                          const QString &phone)
{
    const QString wantedName = TurkishNormalization::normalizeTurkish(name.trimmed());
    const QString wantedPhone = normalizedPhone(phone.trimmed());
    const bool phoneUsable = wantedPhone.size() >= 7;

    QString where = QStringLiteral("is_active = 1 AND id != ''");
    SqlArgs args;
    if (excludeId && !excludeId->isEmpty()) {
        where += QStringLiteral(" AND id != ?");
        args.push_back(*excludeId);
    }
    std::optional<Json> phoneConflict;
    for (const Json &row : m_gateway->query(kCustomers, { .where = where, .whereArgs = args })) {
        const QString n = TurkishNormalization::normalizeTurkish(row::text(row, "name").trimmed());
        const QString e = normalizedPhone(row::text(row, "phone").trimmed());
        const bool phonesMatch = phoneUsable && e.size() >= 7
                && (e == wantedPhone || e.endsWith(wantedPhone) || wantedPhone.endsWith(e));
        const bool namesMatch = !wantedName.isEmpty() && n == wantedName;
        if (namesMatch && (phonesMatch || (!phoneUsable && e.isEmpty())))
            return { CustomerDuplicateStatus::exactMatch, CustomerEntity::fromMap(row) };
        if (phonesMatch && !namesMatch && !phoneConflict)
            phoneConflict = row;
    }
    if (phoneConflict)
        return { CustomerDuplicateStatus::phoneConflict, CustomerEntity::fromMap(*phoneConflict) };
    return CustomerDuplicateCheckResult::none();
}

qint64 SqliteCustomerRepository::remove(const QString &id)
{
    if (id.isEmpty())
        return 0;
    return m_gateway->transaction([&]() -> qint64 {
        const QString now = nowText();
        Json row = Json::object();
        row["is_active"] = 0;
        row["is_deleted"] = 1;
        row["deleted_at"] = now;
        row["updated_at"] = now;
        row["is_synced"] = 0;
        const int changed = m_gateway->update(kCustomers, row, QStringLiteral("id = ?"), { id });
        // An unknown id changed nothing: there is no deletion to tell the server of.
        if (changed > 0)
            SyncOutboxV4::enqueue(*m_gateway, id, kEntityType, SyncOperation::remove, row);
        return changed;
    });
}

} // namespace korvane
