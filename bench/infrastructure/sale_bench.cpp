// The counter's writes through SalesController against bare prepared statements writing the same
// final rows in one transaction, on a copy of the cached large shop (125,000 sales of 3 lines)
// with one customer carrying 2,000 ledger rows, in WAL mode with synchronous FULL:
//   BM_CounterSale: a 20-line sale (pieces and weighed) on the customer's account;
//   BM_SaleLoop: 1,000 such sales in a row, the first and last hundred reported as counters;
//   BM_Return: 5 lines of a sale brought back;
//   BM_LaterPayment: a payment on a credit sale (CheckedBaseline: also the reads any payment
//   needs, the sale with its lines and the ledger sum its balance is checked against);
//   BM_CartScan: one more unit of a line scanned into a 50-line cart, with its audit rows and the
//   cart saved to a preference file, beside the same audit rows and one atomic write of the file.
// Each baseline replays the rows our write added (with fresh ids) and applies its stock and sale
// updates; before timing, both sides are checked to add the same number of rows to each table.

#include "legacy_workload.h"

#include "infrastructure/database/gateway/db_gateway_impl.h"
#include "infrastructure/database/gateway/local_database.h"
#include "platform/prefs/in_memory_preferences.h"
#include "platform/prefs/json_file_preferences.h"
#include "providers/app/database_providers.h"
#include "providers/app/preferences_providers.h"
#include "providers/sales/sales_controller_providers.h"
#include "providers/sales/sales_flow_controller.h"
#include "providers/sync/sync_trigger_providers.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <benchmark/benchmark.h>

#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <map>
#include <set>
#include <variant>

namespace korvane {
namespace {

const QString kCustomer = QStringLiteral("c-sale-bench");
constexpr int kLedgerRows = 2'000;
constexpr int kLines = 20;
constexpr int kReturnedLines = 5;

// The large shop with one long-standing account; the ledger trigger keeps its balance.
void buildAccountShop(const QString &path)
{
    if (!QFile::copy(bench::largeShopFile(), path))
        throw std::runtime_error("cannot copy the large shop");
    SQLite::Database db(path.toStdString(), SQLite::OPEN_READWRITE);
    SQLite::Transaction tx(db);
    db.exec("INSERT INTO customers (id, name, normalized_name, balance, is_active, created_at,"
            " updated_at) VALUES ('c-sale-bench', 'SATIŞ MÜŞTERİ', 'satis musteri', 0, 1,"
            " '2024-01-01T09:00:00.000', '2024-01-01T09:00:00.000')");
    bench::addAccountHistory(db, "c-sale-bench", "trans-sale-bench-", kLedgerRows);
    // Enough stock for every sale of a run.
    db.exec("UPDATE products SET quantity = 1000000");
    tx.commit();
}

using Value = std::variant<std::monostate, int64_t, double, std::string>;
using Row = std::vector<std::pair<std::string, Value>>;
// The rows one write added, by table.
using Added = std::map<std::string, std::vector<Row>>;
using Marks = std::map<std::string, int64_t>;

struct Shop
{
    QTemporaryDir dir;
    std::unique_ptr<LegacyDatabase> database;
    std::unique_ptr<Container> container;
    std::vector<std::string> tables;
    std::vector<std::pair<std::string, double>> products; // id, price

    Shop()
    {
        if (qEnvironmentVariableIsEmpty("KORVANE_HOME"))
            qputenv("KORVANE_HOME", dir.filePath(QStringLiteral("home")).toUtf8());
        const QString source = bench::cachedFile(QStringLiteral("legacy_v63_large_sale_g1.db"),
                                                 &buildAccountShop);
        const QString path = dir.filePath(QStringLiteral("korvane_pos.db"));
        if (!QFile::copy(source, path))
            throw std::runtime_error("cannot copy the benchmark file");
        database = std::make_unique<LegacyDatabase>(path);
        db().exec("PRAGMA journal_mode = WAL");
        db().exec("PRAGMA synchronous = FULL");
        container = std::make_unique<Container>(std::vector<ProviderOverride> {
                databaseProvider.overrideWithValue(
                        std::shared_ptr<LegacyDatabase>(database.get(), [](LegacyDatabase *) {})),
                sharedPreferencesProvider.overrideWithValue(
                        std::make_shared<InMemoryPreferences>()),
                syncTriggerProvider.overrideWithValue(std::make_shared<SyncTrigger>([] {})) });
        SQLite::Statement names(db(),
                                "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT"
                                " LIKE 'sqlite_%' AND sql NOT LIKE '%WITHOUT ROWID%' AND sql NOT"
                                " LIKE 'CREATE VIRTUAL%'");
        while (names.executeStep())
            tables.push_back(names.getColumn(0).getString());
        SQLite::Statement picked(db(), "SELECT id, price FROM products WHERE price > 0 AND"
                                       " (is_deleted = 0 OR is_deleted IS NULL) ORDER BY rowid"
                                       " LIMIT 20");
        while (picked.executeStep())
            products.emplace_back(picked.getColumn(0).getString(), picked.getColumn(1).getDouble());
        controller(); // builds the controller (its first list read) outside the timings
    }

    SQLite::Database &db() { return database->getDatabase(); }
    std::shared_ptr<SalesController> controller()
    {
        return container->read(salesControllerProvider);
    }

    Marks marks()
    {
        Marks m;
        for (const std::string &t : tables) {
            SQLite::Statement q(db(), "SELECT COALESCE(MAX(rowid), 0) FROM \"" + t + "\"");
            q.executeStep();
            m[t] = q.getColumn(0).getInt64();
        }
        return m;
    }

    Added addedSince(const Marks &before)
    {
        Added added;
        for (const auto &[t, mark] : before) {
            SQLite::Statement q(db(), "SELECT * FROM \"" + t + "\" WHERE rowid > ?");
            q.bind(1, mark);
            while (q.executeStep()) {
                Row row;
                for (int i = 0; i < q.getColumnCount(); ++i) {
                    const SQLite::Column c = q.getColumn(i);
                    Value v;
                    if (c.isInteger())
                        v = c.getInt64();
                    else if (c.isFloat())
                        v = c.getDouble();
                    else if (!c.isNull())
                        v = c.getString();
                    row.emplace_back(q.getColumnName(i), std::move(v));
                }
                added[t].push_back(std::move(row));
            }
        }
        return added;
    }

    static Shop &instance()
    {
        static Shop shop;
        return shop;
    }
};

std::map<std::string, std::size_t> counts(const Added &added)
{
    std::map<std::string, std::size_t> n;
    for (const auto &[t, rows] : added)
        n[t] = rows.size();
    return n;
}

// The rows a write added, as prepared inserts. Every id the write made (any text column value
// that is some added row's `id` or `mutation_id`) is given a fresh suffix per replay, so references between the
// rows hold.
class Replay
{
public:
    Replay(SQLite::Database &db, const Added &added)
    {
        for (const auto &[t, rows] : added)
            for (const Row &row : rows)
                for (const auto &[name, v] : row)
                    if ((name == "id" || name == "mutation_id")
                        && std::holds_alternative<std::string>(v))
                        m_ids.insert(std::get<std::string>(v));
        // Parents before the rows that refer to them; rows a trigger writes are left to it.
        const std::set<std::string> parents { "sales", "refunds" };
        std::vector<std::string> order;
        for (const std::string &t : parents)
            if (added.count(t))
                order.push_back(t);
        for (const auto &[t, rows] : added)
            if (!parents.count(t) && !triggerWritten(db, t))
                order.push_back(t);
        for (const std::string &t : order) {
            for (const Row &row : added.at(t)) {
                std::string columns;
                std::string marks;
                for (const auto &[name, v] : row) {
                    if (name == "rowid" || (name == "id" && std::holds_alternative<int64_t>(v)))
                        continue;
                    columns += (columns.empty() ? "\"" : ", \"") + name + "\"";
                    marks += marks.empty() ? "?" : ", ?";
                }
                m_rows.push_back({ &row,
                                   std::make_unique<SQLite::Statement>(
                                           db,
                                           "INSERT INTO \"" + t + "\" (" + columns + ") VALUES ("
                                                   + marks + ")") });
            }
        }
    }

    void run(int round)
    {
        const std::string suffix = "-r" + std::to_string(round);
        for (auto &[row, statement] : m_rows) {
            int index = 0;
            for (const auto &[name, v] : *row) {
                if (name == "rowid" || (name == "id" && std::holds_alternative<int64_t>(v)))
                    continue;
                ++index;
                if (const auto *n = std::get_if<int64_t>(&v))
                    statement->bind(index, *n);
                else if (const auto *d = std::get_if<double>(&v))
                    statement->bind(index, *d);
                else if (const auto *s = std::get_if<std::string>(&v))
                    statement->bind(index, m_ids.count(*s) ? *s + suffix : *s);
                else
                    statement->bind(index);
            }
            statement->exec();
            statement->reset();
        }
    }

private:
    static bool triggerWritten(SQLite::Database &db, const std::string &table)
    {
        SQLite::Statement q(db, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger' AND"
                                " sql LIKE ?");
        q.bind(1, "%INSERT INTO " + table + "%");
        q.executeStep();
        return q.getColumn(0).getInt64() > 0;
    }

    std::set<std::string> m_ids;
    std::vector<std::pair<const Row *, std::unique_ptr<SQLite::Statement>>> m_rows;
};

// Half the lines by the piece, half weighed (grams entered, kilograms sold).
QList<SaleItemInput> saleLines()
{
    QList<SaleItemInput> lines;
    const auto &products = Shop::instance().products;
    for (int i = 0; i < kLines; ++i) {
        SaleItemInput item;
        item.productId = QString::fromStdString(products.at(i).first);
        item.unitPrice = products.at(i).second;
        if (i % 2) {
            item.quantity = 1250;
            item.saleQuantity = 1.25;
        } else {
            item.quantity = 2;
            item.saleQuantity = 2;
        }
        lines.push_back(item);
    }
    return lines;
}

double saleTotal()
{
    double total = 0;
    for (const SaleItemInput &i : saleLines())
        total += i.amountCents() / 100.0;
    return total;
}

SaleEntity sell(double paid)
{
    return *Shop::instance().controller()->createSale(kCustomer, {}, saleLines(),
                                                      paid > 0 ? QStringLiteral("karma")
                                                               : QStringLiteral("debt"),
                                                      std::nullopt, 0, paid);
}

// A sale of the benchmark's counter: part paid, the rest on the account.
SaleEntity counterSale()
{
    return sell(saleTotal() / 2);
}

// The bare counter sale: its rows, the stock of its lines taken down.
struct BareSale
{
    Replay rows;
    SQLite::Statement stock;
    QList<SaleItemInput> lines = saleLines();

    BareSale(SQLite::Database &db, const Added &added)
        : rows(db, added)
        , stock(db, "UPDATE products SET quantity = quantity - ?, updated_at = ? WHERE id = ?")
    { }

    void run(SQLite::Database &db, int round)
    {
        SQLite::Transaction tx(db);
        rows.run(round);
        for (const SaleItemInput &line : lines) {
            stock.bind(1, line.stockAmount());
            stock.bind(2, "2026-03-01T10:00:00.000");
            stock.bind(3, line.productId.toStdString());
            stock.exec();
            stock.reset();
        }
        tx.commit();
    }
};

// What our write and the bare one added; the bare one is run once to compare.
template<class Ours>
Added recordOurs(Ours &&ours)
{
    Shop &shop = Shop::instance();
    const Marks before = shop.marks();
    ours();
    return shop.addedSince(before);
}

template<class Bare>
bool sameCounts(const Added &ours, Bare &&bare)
{
    Shop &shop = Shop::instance();
    const Marks before = shop.marks();
    bare();
    const Added theirs = shop.addedSince(before);
    if (counts(ours) == counts(theirs))
        return true;
    for (const auto &[t, n] : counts(ours))
        std::fprintf(stderr, "%s: ours %zu bare %zu\n", t.c_str(), n, counts(theirs)[t]);
    return false;
}

void printAdded(const char *what, const Added &added)
{
    std::fprintf(stderr, "%s wrote:", what);
    for (const auto &[t, n] : counts(added))
        std::fprintf(stderr, " %s %zu", t.c_str(), n);
    std::fprintf(stderr, "\n");
}

int g_round = 0;

Added &counterSaleRows()
{
    static Added added = [] {
        Added a = recordOurs([] { counterSale(); });
        printAdded("counter sale", a);
        return a;
    }();
    return added;
}

void BM_CounterSale(benchmark::State &state)
{
    Shop &shop = Shop::instance();
    BareSale bare(shop.db(), counterSaleRows());
    if (!sameCounts(counterSaleRows(), [&] { bare.run(shop.db(), ++g_round); })) {
        state.SkipWithError("our sale and the bare writes add different rows");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(counterSale());
}
void BM_CounterSale_Baseline(benchmark::State &state)
{
    Shop &shop = Shop::instance();
    BareSale bare(shop.db(), counterSaleRows());
    for (auto _ : state)
        bare.run(shop.db(), ++g_round);
}

// The first and last hundred of a thousand sales, as mean milliseconds a sale.
template<class One>
void runLoop(benchmark::State &state, One &&one)
{
    using Clock = std::chrono::steady_clock;
    for (auto _ : state) {
        double first = 0;
        double last = 0;
        for (int i = 0; i < 1000; ++i) {
            const auto start = Clock::now();
            one();
            const double ms
                    = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            if (i < 100)
                first += ms;
            else if (i >= 900)
                last += ms;
        }
        state.counters["first100_ms"] = first / 100;
        state.counters["last100_ms"] = last / 100;
        state.counters["last_over_first"] = last / first;
    }
}

void BM_SaleLoop(benchmark::State &state)
{
    runLoop(state, [] { benchmark::DoNotOptimize(counterSale()); });
}
void BM_SaleLoop_Baseline(benchmark::State &state)
{
    Shop &shop = Shop::instance();
    BareSale bare(shop.db(), counterSaleRows());
    runLoop(state, [&] { bare.run(shop.db(), ++g_round); });
}

// The first five lines of the sale brought back in cash, as its stored lines read them.
void returnFive(const QString &saleId)
{
    SQLite::Statement q(Shop::instance().db(),
                        "SELECT id, product_id, quantity, unit_price FROM sale_items"
                        " WHERE sale_id = ? ORDER BY rowid LIMIT 5");
    q.bind(1, saleId.toStdString());
    QList<SaleItemInput> back;
    while (q.executeStep()) {
        SaleItemInput item;
        item.saleItemId = QString::fromStdString(q.getColumn(0).getString());
        item.productId = QString::fromStdString(q.getColumn(1).getString());
        item.saleQuantity = q.getColumn(2).getDouble();
        // Every second line of the counter sale is weighed.
        item.quantity = back.size() % 2 ? qint64(item.saleQuantity * 1000 + 0.5)
                                        : qint64(item.saleQuantity);
        item.unitPrice = q.getColumn(3).getDouble();
        back.push_back(item);
    }
    Shop::instance().controller()->returnItems(back, QStringLiteral("Müşteri vazgeçti"),
                                               QStringLiteral("cash"), saleId);
}

// The bare return: its rows, the stock of its lines put back, the sale's status rewritten.
struct BareReturn
{
    Replay rows;
    SQLite::Statement stock;
    SQLite::Statement status;
    QList<SaleItemInput> lines = saleLines().mid(0, kReturnedLines);

    BareReturn(SQLite::Database &db, const Added &added)
        : rows(db, added)
        , stock(db, "UPDATE products SET quantity = quantity + ?, updated_at = ? WHERE id = ?")
        , status(db, "UPDATE sales SET status = 'partially_refunded', updated_at = ? WHERE id = ?")
    { }

    void run(SQLite::Database &db, int round, const std::string &saleId)
    {
        SQLite::Transaction tx(db);
        rows.run(round);
        for (const SaleItemInput &line : lines) {
            stock.bind(1, line.stockAmount());
            stock.bind(2, "2026-03-01T10:00:00.000");
            stock.bind(3, line.productId.toStdString());
            stock.exec();
            stock.reset();
        }
        status.bind(1, "2026-03-01T10:00:00.000");
        status.bind(2, saleId);
        status.exec();
        status.reset();
        tx.commit();
    }
};

Added &returnRows()
{
    static Added added = [] {
        const QString sale = counterSale().id;
        Added a = recordOurs([&] { returnFive(sale); });
        printAdded("return", a);
        return a;
    }();
    return added;
}

void BM_Return(benchmark::State &state)
{
    Shop &shop = Shop::instance();
    BareReturn bare(shop.db(), returnRows());
    const std::string saleId = counterSale().id.toStdString();
    if (!sameCounts(returnRows(), [&] { bare.run(shop.db(), ++g_round, saleId); })) {
        state.SkipWithError("our return and the bare writes add different rows");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        const QString sale = counterSale().id;
        state.ResumeTiming();
        returnFive(sale);
    }
}
void BM_Return_Baseline(benchmark::State &state)
{
    Shop &shop = Shop::instance();
    BareReturn bare(shop.db(), returnRows());
    for (auto _ : state) {
        state.PauseTiming();
        const std::string saleId = counterSale().id.toStdString();
        state.ResumeTiming();
        bare.run(shop.db(), ++g_round, saleId);
    }
}

constexpr double kPayment = 25;

void payLater(const QString &saleId)
{
    Shop::instance().controller()->recordPartialPayment(QStringLiteral("cash"), saleId,
                                                        std::nullopt, kPayment);
}

// The bare later payment: its rows and the sale's paid amount and status.
struct BarePayment
{
    Replay rows;
    SQLite::Statement sale;

    BarePayment(SQLite::Database &db, const Added &added)
        : rows(db, added)
        , sale(db, "UPDATE sales SET paid_amount = paid_amount + ?, paid_amount_minor ="
                   " paid_amount_minor + ?, status = 'partial', updated_at = ? WHERE id = ?")
    { }

    void run(SQLite::Database &db, int round, const std::string &saleId)
    {
        SQLite::Transaction tx(db);
        rows.run(round);
        sale.bind(1, kPayment);
        sale.bind(2, int64_t(kPayment * 100));
        sale.bind(3, "2026-03-01T10:00:00.000");
        sale.bind(4, saleId);
        sale.exec();
        sale.reset();
        tx.commit();
    }
};

Added &paymentRows()
{
    static Added added = [] {
        const QString id = sell(0).id;
        Added a = recordOurs([&] { payLater(id); });
        printAdded("later payment", a);
        return a;
    }();
    return added;
}

void BM_LaterPayment(benchmark::State &state)
{
    Shop &shop = Shop::instance();
    BarePayment bare(shop.db(), paymentRows());
    const std::string saleId = sell(0).id.toStdString();
    if (!sameCounts(paymentRows(), [&] { bare.run(shop.db(), ++g_round, saleId); })) {
        state.SkipWithError("our payment and the bare writes add different rows");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        const QString id = sell(0).id;
        state.ResumeTiming();
        payLater(id);
    }
}
void BM_LaterPayment_Baseline(benchmark::State &state)
{
    Shop &shop = Shop::instance();
    BarePayment bare(shop.db(), paymentRows());
    for (auto _ : state) {
        state.PauseTiming();
        const std::string saleId = sell(0).id.toStdString();
        state.ResumeTiming();
        bare.run(shop.db(), ++g_round, saleId);
    }
}

// A fairer floor for the payment: besides its writes, what any payment must read — the sale
// with its lines (its status and the queued record) and the sum of the customer's ledger that
// the balance is checked against after every payment.
void BM_LaterPayment_CheckedBaseline(benchmark::State &state)
{
    Shop &shop = Shop::instance();
    BarePayment bare(shop.db(), paymentRows());
    SQLite::Statement sale(shop.db(), "SELECT * FROM sales WHERE id = ?");
    SQLite::Statement lines(shop.db(), "SELECT * FROM sale_items WHERE sale_id = ?");
    SQLite::Statement ledger(shop.db(),
                             "SELECT TOTAL(CASE WHEN type IN ('sale', 'manual_debt') THEN"
                             " -(CASE WHEN debt_amount > 0 THEN debt_amount ELSE amount -"
                             " paid_amount END) WHEN type IN ('payment', 'collection') THEN"
                             " paid_amount ELSE 0.0 END) FROM financial_transactions WHERE"
                             " customer_id = ? AND (is_deleted = 0 OR is_deleted IS NULL) AND"
                             " deleted_at IS NULL");
    const auto stepAll = [](SQLite::Statement &statement, const std::string &key) {
        statement.bind(1, key);
        while (statement.executeStep())
            benchmark::DoNotOptimize(statement.getColumn(0).getType());
        statement.reset();
    };
    for (auto _ : state) {
        state.PauseTiming();
        const std::string saleId = sell(0).id.toStdString();
        state.ResumeTiming();
        stepAll(sale, saleId);
        stepAll(lines, saleId);
        bare.run(shop.db(), ++g_round, saleId);
        stepAll(ledger, kCustomer.toStdString());
    }
}

constexpr int kCartLines = 50;

// The counter's cart with 50 piece lines, saved to its own preference file.
struct ScanCart
{
    QString path = Shop::instance().dir.filePath(QStringLiteral("cart_preferences.json"));
    std::vector<ProductEntity> products;
    SalesFlowNotifier cart { std::make_shared<CartPersistenceService>(
                                     std::make_shared<JsonFilePreferences>(path)),
                             Shop::instance().container->read(auditLoggerProvider) };
    int next = 0;

    ScanCart()
    {
        const Rows rows = Shop::instance().container->read(dbGatewayProvider)
                                  ->rawQuery(QStringLiteral(
                                          "SELECT * FROM products WHERE price > 0 AND (is_deleted"
                                          " = 0 OR is_deleted IS NULL) AND (sale_type IS NULL OR"
                                          " sale_type <> 'weighed') ORDER BY rowid LIMIT ?"),
                                             { kCartLines });
        for (const Json &row : rows)
            products.push_back(ProductEntity::fromMap(row));
        if (products.size() != std::size_t(kCartLines))
            throw std::runtime_error("the shop has too few piece products");
        for (const ProductEntity &product : products)
            cart.addToCart(product);
    }

    // A line already in the cart, so the cart keeps its 50 lines.
    void scan() { cart.addToCart(products[std::size_t(next++ % kCartLines)]); }

    static ScanCart &instance()
    {
        static ScanCart scanCart;
        return scanCart;
    }
};

// The bare scan: the audit rows in one transaction, then the saved file written once, atomically.
struct BareScan
{
    Replay rows;
    QByteArray file;
    QString path = Shop::instance().dir.filePath(QStringLiteral("bare_cart_preferences.json"));

    BareScan(SQLite::Database &db, const Added &added, QByteArray saved)
        : rows(db, added)
        , file(std::move(saved))
    { }

    void run(SQLite::Database &db, int round)
    {
        SQLite::Transaction tx(db);
        rows.run(round);
        tx.commit();
        QSaveFile out(path);
        if (!out.open(QIODevice::WriteOnly) || out.write(file) != file.size() || !out.commit())
            throw std::runtime_error("cannot write the bare cart file");
    }
};

Added &scanRows()
{
    static Added added = [] {
        Added a = recordOurs([] { ScanCart::instance().scan(); });
        printAdded("cart scan", a);
        return a;
    }();
    return added;
}

QByteArray savedCart()
{
    QFile file(ScanCart::instance().path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("the scanned cart was not saved");
    return file.readAll();
}

void BM_CartScan(benchmark::State &state)
{
    Shop &shop = Shop::instance();
    BareScan bare(shop.db(), scanRows(), savedCart());
    if (!sameCounts(scanRows(), [&] { bare.run(shop.db(), ++g_round); })) {
        state.SkipWithError("our scan and the bare writes add different rows");
        return;
    }
    for (auto _ : state)
        ScanCart::instance().scan();
}
void BM_CartScan_Baseline(benchmark::State &state)
{
    Shop &shop = Shop::instance();
    BareScan bare(shop.db(), scanRows(), savedCart());
    for (auto _ : state)
        bare.run(shop.db(), ++g_round);
}

BENCHMARK(BM_CounterSale)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CounterSale_Baseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Return)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Return_Baseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LaterPayment)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LaterPayment_Baseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LaterPayment_CheckedBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CartScan)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CartScan_Baseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaleLoop)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SaleLoop_Baseline)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
} // namespace korvane
