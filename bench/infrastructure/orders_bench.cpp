// The order desk's writes and reads against bare SQLite running the same statements, on a copy
// of the cached large shop with 10,000 orders of 3 lines added, in WAL mode with synchronous
// FULL:
//   BM_OrdersPage/0 and /1: the orders list's first page of 25 with its lines and the status
//   counts, without and with a folded customer-name search (run first, over the 10,000 orders);
//   BM_CreateOrder: a 20-line order with a part paid (number, lines, stock, sale row, outbox).
// Each baseline replays, as prepared statements stepped to the end inside one transaction, the
// statements our code ran for that operation (caught with SQLite's statement trace, their values
// filled in); for the order, the keys of the inserted rows and the order number get a fresh suffix
// per round so the inserts do not collide.

#include "bench_shop.h"

#include "config/turkish_normalization.h"
#include "providers/orders/order_providers.h"
#include "providers/orders/orders_controller_providers.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QRegularExpression>
#include <QSet>

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace korvane {
namespace {

constexpr int kLines = 20;

struct OrdersShop
{
    bench::BenchShop base { bench::ordersShopFile() };
    Container *container = nullptr;
    std::vector<std::string> products;
    QString customerId;
    QString customerName;

    OrdersShop()
    {
        container = &base.startContainer();
        products = bench::columnOf(db(), "SELECT id FROM products WHERE price > 0 LIMIT 20");
        SQLite::Statement picked(db(),
                                 "SELECT id, name FROM customers WHERE id = "
                                 "(SELECT customer_id FROM orders LIMIT 1)");
        picked.executeStep();
        customerId = QString::fromStdString(picked.getColumn(0).getString());
        customerName = QString::fromStdString(picked.getColumn(1).getString());
        container->read(ordersControllerProvider);
    }

    SQLite::Database &db() { return base.db(); }

    static OrdersShop &instance()
    {
        static OrdersShop shop;
        return shop;
    }
};

// The statements run on the connection while `work` runs, with their values filled in.
template<class Work>
std::vector<std::string> ordersBenchTrace(SQLite::Database &db, Work work)
{
    std::vector<std::string> statements;
    sqlite3_trace_v2(
            db.getHandle(),
            SQLITE_TRACE_STMT,
            [](unsigned, void *context, void *statement, void *text) -> int {
                // A trigger's start comes as a comment on the statement that fired it; the
                // trigger runs anyway when that statement is replayed.
                if (std::string_view(static_cast<const char *>(text)).starts_with("--"))
                    return 0;
                if (char *sql = sqlite3_expanded_sql(static_cast<sqlite3_stmt *>(statement))) {
                    static_cast<std::vector<std::string> *>(context)->push_back(sql);
                    sqlite3_free(sql);
                }
                return 0;
            },
            &statements);
    work();
    sqlite3_trace_v2(db.getHandle(), 0, nullptr, nullptr);
    return statements;
}

// With KORVANE_BENCH_TRACE set, prints what a baseline replays.
void ordersBenchShow(const std::vector<std::string> &traced)
{
    if (qEnvironmentVariableIsSet("KORVANE_BENCH_TRACE"))
        for (const std::string &sql : traced)
            std::fprintf(stderr, "TRACE %s\n", sql.c_str());
}

bool ordersBenchIsTransactionControl(const std::string &sql)
{
    const QString text = QString::fromStdString(sql).trimmed().toUpper();
    return text.startsWith(QLatin1String("BEGIN")) || text.startsWith(QLatin1String("COMMIT"))
            || text.startsWith(QLatin1String("ROLLBACK"))
            || text.startsWith(QLatin1String("SAVEPOINT"))
            || text.startsWith(QLatin1String("RELEASE"))
            || text.startsWith(QLatin1String("PRAGMA"));
}

// Runs the statements in one transaction, each stepped to its end.
void ordersBenchReplay(SQLite::Database &db,
                       const std::vector<std::unique_ptr<SQLite::Statement>> &statements)
{
    SQLite::Transaction tx(db);
    for (const auto &statement : statements) {
        while (statement->executeStep()) {
            benchmark::DoNotOptimize(statement->getColumn(0).getType());
        }
        statement->reset();
    }
    tx.commit();
}

std::vector<std::unique_ptr<SQLite::Statement>>
ordersBenchPrepare(SQLite::Database &db, const std::vector<std::string> &sql)
{
    std::vector<std::unique_ptr<SQLite::Statement>> statements;
    for (const std::string &text : sql)
        if (!text.empty() && !ordersBenchIsTransactionControl(text))
            statements.push_back(std::make_unique<SQLite::Statement>(db, text));
    return statements;
}

OrderEntity ordersBenchOrder(int round)
{
    OrdersShop &shop = OrdersShop::instance();
    OrderEntity order;
    order.id = QStringLiteral("bench-new-%1").arg(round);
    order.customerId = shop.customerId;
    order.createdAt = QDateTime::currentDateTime();
    for (int i = 0; i < kLines; ++i) {
        Json item = Json::object();
        item["product_id"] = shop.products.at(i);
        item["product_name"] = "Ürün";
        item["quantity"] = i % 2 ? 1.25 : 2.0;
        item["unit_price"] = 10.0;
        order.items.push_back(item);
    }
    return order;
}

std::optional<QString> ordersBenchSearch(const benchmark::State &state)
{
    if (state.range(0) == 0)
        return std::nullopt;
    // Typed without Turkish letters: the folded name finds it.
    return TurkishNormalization::normalizeTurkish(OrdersShop::instance().customerName).left(6);
}

void BM_OrdersPage(benchmark::State &state)
{
    OrdersShop &shop = OrdersShop::instance();
    const auto controller = shop.container->read(ordersControllerProvider);
    controller->applySearch(ordersBenchSearch(state));
    for (auto _ : state) {
        controller->refresh();
        benchmark::DoNotOptimize(controller->getStatusCounts());
    }
    if (controller->requiredOrders().size() != OrdersController::kPageSize)
        state.SkipWithError("the page is not full");
}
BENCHMARK(BM_OrdersPage)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_OrdersPage_Baseline(benchmark::State &state)
{
    OrdersShop &shop = OrdersShop::instance();
    const auto controller = shop.container->read(ordersControllerProvider);
    controller->applySearch(ordersBenchSearch(state));
    const std::vector<std::string> traced = ordersBenchTrace(shop.db(), [&] {
        controller->refresh();
        controller->getStatusCounts();
    });
    ordersBenchShow(traced);
    const auto statements = ordersBenchPrepare(shop.db(), traced);
    for (auto _ : state)
        ordersBenchReplay(shop.db(), statements);
}
BENCHMARK(BM_OrdersPage_Baseline)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_CreateOrder(benchmark::State &state)
{
    OrdersShop &shop = OrdersShop::instance();
    const auto commands = shop.container->read(orderCommandServiceProvider);
    static int round = 0;
    for (auto _ : state) {
        commands->addOrder(ordersBenchOrder(++round),
                           OrderCommandService::Payment { QStringLiteral("cash"), 100.0 });
    }
}
BENCHMARK(BM_CreateOrder)->Unit(benchmark::kMillisecond)->Iterations(200);

void BM_CreateOrder_Baseline(benchmark::State &state)
{
    OrdersShop &shop = OrdersShop::instance();
    const auto commands = shop.container->read(orderCommandServiceProvider);
    static int traces = 0;
    const std::vector<std::string> traced = ordersBenchTrace(shop.db(), [&] {
        commands->addOrder(ordersBenchOrder(-(++traces)),
                           OrderCommandService::Payment { QStringLiteral("cash"), 100.0 });
    });
    // Keys our write made up: the first value of each row it inserted, every uuid but the
    // customer's, and the order number.
    QSet<QString> keys;
    const QRegularExpression firstValue(QStringLiteral("^INSERT INTO .* VALUES \\('([^']*)'"));
    const QRegularExpression uuid(
            QStringLiteral("'([0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12})'"));
    for (const std::string &sql : traced) {
        const QString text = QString::fromStdString(sql);
        if (const auto match = firstValue.match(text); match.hasMatch())
            keys.insert(match.captured(1));
        for (auto it = uuid.globalMatch(text); it.hasNext();)
            keys.insert(it.next().captured(1));
    }
    keys.remove(shop.customerId);
    const QRegularExpression number(QStringLiteral("'(SP-[0-9]{6,})'"));
    ordersBenchShow(traced);
    static int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<std::string> fresh;
        const QString suffix = QStringLiteral("-b%1").arg(++round);
        for (const std::string &sql : traced) {
            QString text = QString::fromStdString(sql);
            for (const QString &key : keys)
                text.replace(QLatin1Char('\'') + key + QLatin1Char('\''),
                             QLatin1Char('\'') + key + suffix + QLatin1Char('\''));
            fresh.push_back(
                    text.replace(number, QStringLiteral("'\\1") + suffix + QLatin1Char('\''))
                            .toStdString());
        }
        const auto statements = ordersBenchPrepare(shop.db(), fresh);
        state.ResumeTiming();
        ordersBenchReplay(shop.db(), statements);
    }
}
BENCHMARK(BM_CreateOrder_Baseline)->Unit(benchmark::kMillisecond)->Iterations(200);

} // namespace
} // namespace korvane
