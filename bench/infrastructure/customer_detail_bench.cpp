// Opening a customer's account screen, on a copy of the cached large shop with one customer of
// 2,000 ledger rows (two debts to each collection, over the months of 2024):
//   BM_CustomerDetail: the account's ledger grouped by month with every row's style, amount,
//     status and open remainder, as the screen shows it, from rows read once;
//   BM_CustomerDetail_Baseline: the same rows read with one bare statement into entities;
//   BM_CustomerDetailWithRead: the repository's read of the rows and the grouping, as the screen
//     opens (reported beside the two).
// Before timing, the repository and the bare statement are checked to return the same rows.

#include "legacy_workload.h"

#include "domain/services/customer_ledger_model.h"
#include "infrastructure/database/gateway/db_gateway_impl.h"
#include "infrastructure/database/gateway/local_database.h"
#include "infrastructure/repositories/sqlite_financial_transaction_repository.h"
#include "platform/json/json.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <benchmark/benchmark.h>

#include <QFile>
#include <QSet>
#include <QTemporaryDir>

namespace korvane {
namespace {

// The three timings here run against one private copy of the shop file, built on the first call to
// DetailShop::instance() and kept until the process ends. Building it adds the customer and the
// ledger rows through a short-lived connection, then opens the database, gateway and repository
// that the reads go through. Each benchmark calls checkSameRows() before its loop, so the copying,
// seeding and checking stay outside the timing. After the seeding this code only reads, so the
// benchmarks can run in any order or alone.
const QString kAccount = QStringLiteral("bench-detail-customer");
// Both the number of rows seeded and the number checkSameRows() demands from the repository and
// from the grouped months.
constexpr int kAccountRows = 2'000;

// Member order matters: destruction runs backwards, so the repository and gateway go before the
// database the gateway was built on, and the connection closes before the temporary directory
// deletes its files.
struct DetailShop
{
    QTemporaryDir dir;
    std::unique_ptr<LegacyDatabase> database;
    std::shared_ptr<DbGatewayImpl> gateway;
    std::unique_ptr<SqliteFinancialTransactionRepository> ledger;

    DetailShop()
    {
        const QString path = dir.filePath(QStringLiteral("korvane_pos.db"));
        // Working on a copy keeps the extra customer out of the cached file, which other runs
        // reuse.
        if (!QFile::copy(bench::largeShopFile(), path))
            throw std::runtime_error("cannot copy the large shop");
        {
            // The inner block closes this seeding connection before LegacyDatabase opens the same
            // file.
            SQLite::Database db(path.toStdString(), SQLite::OPEN_READWRITE);
            // One transaction spares a commit per row, and an exception before commit() rolls back
            // customer and history together.
            SQLite::Transaction tx(db);
            // The id is spelled out in the SQL and must stay equal to kAccount, or balance() finds
            // no customer and returns 0.0.
            db.exec("INSERT INTO customers (id, name, created_at, updated_at) VALUES "
                    "('bench-detail-customer', 'HESAP MÜŞTERİ', '2024-01-01T09:00:00.000', "
                    "'2024-01-01T09:00:00.000')");
            bench::addAccountHistory(db, kAccount.toStdString(), "bench-detail-row-", kAccountRows);
            tx.commit();
        }
        database = std::make_unique<LegacyDatabase>(path);
        gateway = std::make_shared<DbGatewayImpl>(*database);
        ledger = std::make_unique<SqliteFinancialTransactionRepository>(gateway,
                                                                        QStringLiteral("kasa-1"));
    }

    // Prepares and runs its query on every call, a cost that BM_CustomerDetailWithRead includes in
    // each iteration.
    double balance()
    {
        SQLite::Statement q(database->getDatabase(), "SELECT balance FROM customers WHERE id = ?");
        q.bind(1, kAccount.toStdString());
        return q.executeStep() ? q.getColumn(0).getDouble() : 0.0;
    }

    static DetailShop &instance()
    {
        static DetailShop shop;
        return shop;
    }
};

// Keeps NULL (nullopt) apart from empty text. The text is copied into a QString because SQLite's
// pointer lasts only until the statement's next step.
std::optional<QString> detailTextColumn(const SQLite::Column &column)
{
    if (column.isNull())
        return std::nullopt;
    return QString::fromUtf8(column.getText());
}

// The account's live rows with one statement, each column read straight into the entity.
QList<FinancialTransactionEntity> bareAccountRows()
{
    // The column numbers below follow this SELECT list, so a column added in the middle shifts all
    // those after it. There is no ORDER BY, so row order is not guaranteed.
    SQLite::Statement q(DetailShop::instance().database->getDatabase(),
                        "SELECT id, type, customer_id, amount, paid_amount, debt_amount, "
                        "created_at, reference_id, metadata, logical_clock, device_id, "
                        "payment_method FROM financial_transactions WHERE customer_id = ? AND "
                        "(is_deleted = 0 OR is_deleted IS NULL) AND deleted_at IS NULL");
    q.bind(1, kAccount.toStdString());
    QList<FinancialTransactionEntity> rows;
    while (q.executeStep()) {
        FinancialTransactionEntity e;
        e.id = QString::fromUtf8(q.getColumn(0).getText());
        e.type = QString::fromUtf8(q.getColumn(1).getText());
        e.customerId = QString::fromUtf8(q.getColumn(2).getText());
        e.amount = q.getColumn(3).getDouble();
        e.paidAmount = q.getColumn(4).getDouble();
        e.debtAmount = q.getColumn(5).getDouble();
        // A date that cannot be read leaves an invalid QDateTime and the row is still kept.
        e.createdAt = json::readDateTime(QString::fromUtf8(q.getColumn(6).getText()))
                              .value_or(QDateTime());
        e.referenceId = detailTextColumn(q.getColumn(7));
        // Metadata is parsed only when present, and that parsing counts towards the baseline's
        // time.
        if (const auto metadata = detailTextColumn(q.getColumn(8)))
            e.metadata = json::parse(metadata->toUtf8());
        e.logicalClock = q.getColumn(9).getInt64();
        e.deviceId = detailTextColumn(q.getColumn(10));
        e.paymentMethod = detailTextColumn(q.getColumn(11));
        rows.push_back(std::move(e));
    }
    return rows;
}

// A set lets two reads be compared whatever order their rows come in.
QSet<QString> idsOf(const QList<FinancialTransactionEntity> &rows)
{
    QSet<QString> ids;
    for (const auto &row : rows)
        ids.insert(row.id);
    return ids;
}

void checkSameRows()
{
    // The static runs the check once per process. If it throws, the static stays uninitialised and
    // the next call checks again.
    static const bool checked = [] {
        const auto ours = DetailShop::instance().ledger->getByCustomerId(kAccount);
        const auto bare = bareAccountRows();
        // The count is tested as well because a set hides duplicates: 2,000 rows with one id
        // repeated would give only 1,999 ids. Other columns are not compared.
        if (ours.size() != kAccountRows || idsOf(ours) != idsOf(bare))
            throw std::runtime_error("the two reads disagree");
        qsizetype shown = 0;
        // The sizes of all month groups must add up to 2,000, so a row dropped or shown twice in
        // the grouping changes the sum.
        for (const auto &month : CustomerLedgerModel::build(ours, DetailShop::instance().balance()))
            shown += month.rows.size();
        if (shown != kAccountRows)
            throw std::runtime_error("the ledger model lost rows");
        return true;
    }();
    benchmark::DoNotOptimize(checked);
}

void BM_CustomerDetailWithRead(benchmark::State &state)
{
    checkSameRows();
    auto &shop = DetailShop::instance();
    for (auto _ : state) {
        // Rows and balance are read anew in each iteration, as opening the screen would.
        const auto rows = shop.ledger->getByCustomerId(kAccount);
        const auto months = CustomerLedgerModel::build(rows, shop.balance());
        benchmark::DoNotOptimize(months.size());
    }
}

void BM_CustomerDetail_Baseline(benchmark::State &state)
{
    checkSameRows();
    for (auto _ : state) {
        const auto rows = bareAccountRows();
        benchmark::DoNotOptimize(rows.size());
    }
}

void BM_CustomerDetail(benchmark::State &state)
{
    checkSameRows();
    auto &shop = DetailShop::instance();
    // Read once before the loop, so only the grouping, and the freeing of its result, is timed.
    const auto rows = shop.ledger->getByCustomerId(kAccount);
    const double balance = shop.balance();
    for (auto _ : state) {
        const auto months = CustomerLedgerModel::build(rows, balance);
        benchmark::DoNotOptimize(months.size());
    }
}

} // namespace
} // namespace korvane

// Registering does not touch the shop file, since the shop is built only when a benchmark body
// first asks for it.
BENCHMARK(korvane::BM_CustomerDetail)->Unit(benchmark::kMillisecond);
BENCHMARK(korvane::BM_CustomerDetail_Baseline)->Unit(benchmark::kMillisecond);
BENCHMARK(korvane::BM_CustomerDetailWithRead)->Unit(benchmark::kMillisecond);
