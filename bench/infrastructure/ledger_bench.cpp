// The ledger and sales reads of the customer and sales screens against bare SQLite statements
// that return the same rows, on a copy of the cached large shop (125,000 sales of 3 lines) with
// one customer carrying 2,000 ledger rows:
//   BM_CustomerLedger: that customer's ledger, newest first;
//   BM_SalesPage / BM_SalesSearch / BM_SalesDeepPage: a sales page of 25 with its lines and
//     returned quantities, without a search, with a search, and at offset 10,000.
// Before timing, each pair is checked to return the same rows.

#include "legacy_workload.h"

#include "config/turkish_normalization.h"
#include "infrastructure/database/gateway/db_gateway_impl.h"
#include "infrastructure/database/gateway/local_database.h"
#include "infrastructure/database/schema/product_search_index.h"
#include "infrastructure/repositories/sqlite_financial_transaction_repository.h"
#include "infrastructure/repositories/sqlite_sale_repository.h"
#include "platform/json/json.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace korvane {
namespace {

// The insert statements in Shop spell this id out as a literal, so the two must be changed
// together.
const QString kCustomer = QStringLiteral("bench-ledger-customer");
// Also the row count BM_CustomerLedger insists on before it times anything.
constexpr int kLedgerRows = 2'000;
constexpr int kPage = 25;

// The prepared database and the two repositories under test, which share one gateway.
struct Shop
{
    // Declared first and so destroyed last: the repositories, the gateway and the database are
    // gone before the directory is removed.
    QTemporaryDir dir;
    std::unique_ptr<LegacyDatabase> database;
    std::shared_ptr<DbGatewayImpl> gateway;
    std::unique_ptr<SqliteFinancialTransactionRepository> ledger;
    std::unique_ptr<SqliteSaleRepository> sales;

    // Works on a copy, so the added customer and ledger rows do not reach the cached file. The
    // rows are written over a separate connection that is closed before LegacyDatabase opens the
    // same path.
    Shop()
    {
        const QString path = dir.filePath(QStringLiteral("korvane_pos.db"));
        QFile::copy(bench::largeShopFile(), path);
        {
            // Without the create flag, a missing copy makes this throw instead of opening a new,
            // empty database.
            SQLite::Database db(path.toStdString(), SQLite::OPEN_READWRITE);
            // Rolls back unless commit is reached, so an insert that throws leaves no partial
            // ledger.
            SQLite::Transaction tx(db);
            db.exec("INSERT INTO customers (id, name, created_at, updated_at) VALUES "
                    "('bench-ledger-customer', 'DEFTER MÜŞTERİ', '2025-01-01T00:00:00.000', "
                    "'2025-01-01T00:00:00.000')");
            SQLite::Statement insert(
                    db,
                    "INSERT INTO financial_transactions (id, type, customer_id, amount, "
                    "amount_minor, paid_amount, paid_amount_minor, debt_amount, debt_amount_minor, "
                    "reference_id, metadata, payment_method, created_at, logical_clock, device_id) "
                    "VALUES (?, ?, 'bench-ledger-customer', ?, ?, ?, ?, ?, ?, ?, ?, 'cash', ?, ?, "
                    "'bench-device')");
            for (int i = 0; i < kLedgerRows; ++i) {
                // Two rows of three are debts: rows 0 and 1 are sales, row 2 is a collection, and
                // so on.
                const bool debt = i % 3 != 2;
                // Whole amounts from 10 to 99, which makes the casts to minor units below exact:
                // row 95 has 15, stored as 1500.
                const double amount = 10 + i % 90;
                insert.bind(1, "bench-row-" + std::to_string(i));
                insert.bind(2, debt ? "sale" : "collection");
                insert.bind(3, amount);
                insert.bind(4, static_cast<int64_t>(amount * 100));
                // The full amount goes to one side and zero to the other. Row 2 is a collection of
                // 12, so 12 is paid and the debt is 0; a sale row is the reverse.
                insert.bind(5, debt ? 0.0 : amount);
                insert.bind(6, debt ? int64_t(0) : static_cast<int64_t>(amount * 100));
                insert.bind(7, debt ? amount : 0.0);
                insert.bind(8, debt ? static_cast<int64_t>(amount * 100) : int64_t(0));
                // Binding with an index alone stores NULL. Sales carry a reference and no
                // metadata, collections the opposite, so the readers meet both the filled and the
                // NULL case of each column.
                if (debt)
                    insert.bind(9, "bench-sale-" + std::to_string(i));
                else
                    insert.bind(9);
                if (debt)
                    insert.bind(10);
                else
                    insert.bind(10, R"({"notes":"elden"})");
                // Months run from 1 to 9 and days from 10 to 19, which keeps the hand-written zero
                // and one valid: row 13 gives 2026-05-13T10:00:00.000.
                insert.bind(11,
                            "2026-0" + std::to_string(1 + i % 9) + "-1" + std::to_string(i % 10)
                                    + "T10:00:00.000");
                // Unique and rising, so sorting by this clock leaves no ties and puts row 1999
                // first, whatever its created_at says.
                insert.bind(12, int64_t(1'000'000 + i));
                insert.exec();
                insert.reset();
            }
            tx.commit();
        }
        database = std::make_unique<LegacyDatabase>(path);
        gateway = std::make_shared<DbGatewayImpl>(*database);
        ledger = std::make_unique<SqliteFinancialTransactionRepository>(gateway,
                                                                        QStringLiteral("kasa-1"));
        sales = std::make_unique<SqliteSaleRepository>(gateway);
    }

    // The bare statements run on the same LegacyDatabase object the gateway was built on.
    SQLite::Database &db() { return database->getDatabase(); }
};

// Built on the first call and shared by the benchmarks after that, so the copy and the inserts are
// made once per process and not at program start.
Shop &shop()
{
    static Shop instance;
    return instance;
}

// Keeps NULL apart from an empty text, which comes back as an empty string. The text is copied
// because SQLite's pointer does not outlive the next step of the statement.
std::optional<QString> textColumn(SQLite::Column column)
{
    if (column.isNull())
        return std::nullopt;
    return QString::fromUtf8(column.getText());
}

// Reads a ledger row column by column, as FinancialTransactionEntity::fromMap does from a map.
FinancialTransactionEntity bareLedgerRow(SQLite::Statement &q)
{
    FinancialTransactionEntity row;
    row.id = QString::fromUtf8(q.getColumn("id").getText());
    row.type = QString::fromUtf8(q.getColumn("type").getText());
    row.customerId = QString::fromUtf8(q.getColumn("customer_id").getText());
    row.amount = q.getColumn("amount").getDouble();
    row.paidAmount = q.getColumn("paid_amount").getDouble();
    row.debtAmount = q.getColumn("debt_amount").getDouble();
    // A time that cannot be read becomes a null QDateTime instead of an error.
    row.createdAt = json::readDateTime(QString::fromUtf8(q.getColumn("created_at").getText()))
                            .value_or(QDateTime());
    row.referenceId = textColumn(q.getColumn("reference_id"));
    // Parsed only when present; a NULL leaves the field at its default.
    if (const auto metadata = textColumn(q.getColumn("metadata")))
        row.metadata = json::parse(metadata->toUtf8());
    row.logicalClock = q.getColumn("logical_clock").getInt64();
    row.deviceId = textColumn(q.getColumn("device_id"));
    row.paymentMethod = textColumn(q.getColumn("payment_method"));
    return row;
}

QList<FinancialTransactionEntity> bareLedger()
{
    // A NULL is_deleted counts as not deleted. The filter and the order have to match what the
    // repository returns, since sameLedger compares row by row.
    SQLite::Statement q(shop().db(),
                        "SELECT * FROM financial_transactions WHERE customer_id = ? AND "
                        "(is_deleted = 0 OR is_deleted IS NULL) AND deleted_at IS NULL ORDER BY "
                        "logical_clock DESC, device_id DESC");
    q.bind(1, kCustomer.toStdString());
    QList<FinancialTransactionEntity> rows;
    while (q.executeStep())
        rows.push_back(bareLedgerRow(q));
    return rows;
}

// Builds a JSON object from the current row, keyed by column name. The type follows the value
// actually stored in the row, not the column's declaration; NULLs and blobs both become null.
Json rowOf(SQLite::Statement &q)
{
    Json row = Json::object();
    for (int i = 0; i < q.getColumnCount(); ++i) {
        const SQLite::Column column = q.getColumn(i);
        const char *name = q.getColumnName(i);
        switch (column.getType()) {
        case SQLITE_INTEGER:
            row[name] = column.getInt64();
            break;
        case SQLITE_FLOAT:
            row[name] = column.getDouble();
            break;
        case SQLITE_TEXT:
            row[name] = std::string(column.getText());
            break;
        default:
            row[name] = nullptr;
        }
    }
    return row;
}

// The same page, the header columns and the lines read straight from the statements.
QList<SaleEntity> bareSalesPage(int offset, const QString &search)
{
    std::string where = "(is_deleted = 0 OR is_deleted IS NULL)";
    std::vector<std::string> args;
    if (!search.isEmpty()) {
        // The customer and line tables are tested with EXISTS rather than joined, so a sale with
        // several matching lines still appears once and LIMIT counts sales.
        const std::string like = " LIKE ? ESCAPE '\\'";
        where += " AND (id" + like + " OR " + ProductSearchIndex::foldedSql("notes") + like
                + " OR EXISTS (SELECT 1 FROM customers c WHERE c.id = sales.customer_id AND ("
                + ProductSearchIndex::foldedSql("c.name") + like + " OR c.phone" + like
                + ")) OR EXISTS (SELECT 1 FROM sale_items si WHERE si.sale_id = sales.id AND "
                + ProductSearchIndex::foldedSql("si.product_name") + like + "))";
        const std::string raw = "%" + search.toStdString() + "%";
        // The needle is folded for the columns that are folded in the SQL; the id and the phone
        // are compared with the text as typed.
        const std::string folded
                = "%" + TurkishNormalization::normalizeTurkish(search).toStdString() + "%";
        // Follows the order of the placeholders above: id, notes, customer name, phone, product
        // name.
        args = { raw, folded, folded, raw, folded };
    }
    SQLite::Statement q(shop().db(),
                        "SELECT * FROM sales WHERE " + where
                                + " ORDER BY created_at DESC LIMIT ? OFFSET ?");
    // SQLite numbers parameters from 1. With a search, the limit and the offset are parameters 6
    // and 7; without one, they are 1 and 2.
    int index = 0;
    for (const std::string &arg : args)
        q.bind(++index, arg);
    q.bind(++index, kPage);
    q.bind(++index, offset);
    QList<SaleEntity> page;
    QStringList ids;
    while (q.executeStep()) {
        SaleEntity sale = SaleEntity::fromMap(rowOf(q));
        // The id is taken before the sale is moved into the page.
        ids << sale.id;
        page.push_back(std::move(sale));
    }
    // Without sales there are no lines to fetch, so the second query is skipped.
    if (page.isEmpty())
        return page;
    // One placeholder per sale: three ids give "?, ?, ?".
    std::string marks;
    for (qsizetype i = 0; i < ids.size(); ++i)
        marks += i ? ", ?" : "?";
    // Fetches the lines of the whole page in one query instead of one per sale. COALESCE turns the
    // missing sum of a line without refunds into 0.
    SQLite::Statement lines(shop().db(),
                            "SELECT si.*, COALESCE((SELECT SUM(ri.quantity) FROM refund_items ri "
                            "WHERE ri.sale_item_id = si.id), 0) AS refunded_quantity FROM "
                            "sale_items si WHERE si.sale_id IN ("
                                    + marks + ")");
    for (qsizetype i = 0; i < ids.size(); ++i)
        lines.bind(int(i) + 1, ids[i].toStdString());
    QHash<QString, QList<Json>> bySale;
    while (lines.executeStep()) {
        Json line = rowOf(lines);
        // The key is read before push_back moves the line's contents away.
        bySale[line["sale_id"].get<QString>()].push_back(std::move(line));
    }
    // A sale without lines gets an empty list.
    for (SaleEntity &sale : page)
        sale.items = bySale.value(sale.id);
    return page;
}

// Compares by position, so a different order counts as a difference. Of the fields, the id,
// amount, metadata and creation time are checked.
bool sameLedger(const QList<FinancialTransactionEntity> &a,
                const QList<FinancialTransactionEntity> &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a[i].id != b[i].id || a[i].amount != b[i].amount || a[i].metadata != b[i].metadata
            || a[i].createdAt != b[i].createdAt)
            return false;
    }
    return true;
}

// Checks the order of the sales by id and their lines in full, including the refunded quantity.
// Other header columns are not compared.
bool sameSales(const QList<SaleEntity> &a, const QList<SaleEntity> &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a[i].id != b[i].id || a[i].items != b[i].items)
            return false;
    }
    return true;
}

void BM_CustomerLedger(benchmark::State &state)
{
    // Done before the loop and so not timed. The row count catches the case where both sides agree
    // on an empty or short ledger. After SkipWithError the loop below runs no iterations.
    if (!sameLedger(shop().ledger->getByCustomerId(kCustomer), bareLedger())
        || bareLedger().size() != kLedgerRows)
        state.SkipWithError("the repository and the bare statement disagree");
    for (auto _ : state)
        benchmark::DoNotOptimize(shop().ledger->getByCustomerId(kCustomer));
}
void BM_CustomerLedger_Baseline(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(bareLedger());
}

// Checks the repository's page against the bare one, then times the repository alone.
void runSales(benchmark::State &state, int offset, const QString &search)
{
    const auto ours = [&] {
        // An empty search is passed as no value, matching bareSalesPage, which then leaves the
        // search condition out.
        return shop().sales->findFiltered(kPage,
                                          offset,
                                          std::nullopt,
                                          search.isEmpty() ? std::nullopt
                                                           : std::optional<QString>(search),
                                          std::nullopt);
    };
    const QList<SaleEntity> bare = bareSalesPage(offset, search);
    const QList<SaleEntity> mine = ours();
    // A full page is required, so the offset and search chosen must leave at least 25 sales; two
    // empty pages would otherwise pass as equal.
    if (bare.size() != kPage || !sameSales(mine, bare)) {
        // Prints the sizes and first ids to show where the two differ. The dash stands in for an
        // empty list, on which front() must not be called.
        std::fprintf(stderr,
                     "ours %d bare %d first %s / %s\n",
                     int(mine.size()),
                     int(bare.size()),
                     mine.isEmpty() ? "-" : qPrintable(mine.front().id),
                     bare.isEmpty() ? "-" : qPrintable(bare.front().id));
        state.SkipWithError("the repository and the bare statement disagree");
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(ours());
}
// Repeats the bare query with the same arguments and no check; runSales has made the comparison.
void runSalesBaseline(benchmark::State &state, int offset, const QString &search)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(bareSalesPage(offset, search));
}

// Matched with a wildcard on both sides, so names containing "ürün 120" are found too. The ü sends
// it through the Turkish folding.
const QString kSearch = QStringLiteral("ürün 12");

void BM_SalesPage(benchmark::State &state)
{
    runSales(state, 0, {});
}
void BM_SalesPage_Baseline(benchmark::State &state)
{
    runSalesBaseline(state, 0, {});
}
void BM_SalesSearch(benchmark::State &state)
{
    runSales(state, 0, kSearch);
}
void BM_SalesSearch_Baseline(benchmark::State &state)
{
    runSalesBaseline(state, 0, kSearch);
}
void BM_SalesDeepPage(benchmark::State &state)
{
    // Skips 400 pages of 25. SQLite has to step over the skipped rows, which is the cost this case
    // shows next to the first page.
    runSales(state, 10'000, {});
}
void BM_SalesDeepPage_Baseline(benchmark::State &state)
{
    runSalesBaseline(state, 10'000, {});
}

// Each benchmark is followed by its baseline, so the pairs stand together in the report. In a full
// run the first one's check builds the shop before any timed loop starts.
BENCHMARK(BM_CustomerLedger)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CustomerLedger_Baseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SalesPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SalesPage_Baseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SalesSearch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SalesSearch_Baseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SalesDeepPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SalesDeepPage_Baseline)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace korvane
