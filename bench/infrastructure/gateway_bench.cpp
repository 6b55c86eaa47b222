// A sale-shaped write through the gateway against the same statements on bare prepared SQLite
// statements, both on a WAL file with synchronous=FULL: one sale row, 20 lines, one ledger row
// (its trigger moves the customer's balance), 20 stock updates and 2 outbox rows.

#include "infrastructure/database/file/database_manager.h"
#include "infrastructure/database/gateway/db_gateway_impl.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <benchmark/benchmark.h>

#include <QTemporaryDir>

namespace korvane {
namespace {

// Products seeded per fixture and lines per sale share this count, so every line and stock update
// finds its product. The sale amounts below are literals that depend on it: 20 lines at 12.5 make
// 250.0, which is 25000 in the minor-unit columns. Change them together.
constexpr int kLines = 20;
const char *const kNow = "2026-12-15T05:26:48.040";

// Member order matters: the database path comes from dir and the gateway works on database, so
// each must exist before the next is built. Destruction runs the other way, which closes the
// database before its directory is removed. Every benchmark here builds its own fixture, so none
// sees rows written by another.
struct Fixture
{
    QTemporaryDir dir;
    LegacyDatabase database { dir.filePath(QStringLiteral("korvane_pos.db")) };
    DbGatewayImpl gateway { database };
    // Number of the next sale. Callers increase it once per iteration, because the ids of the
    // sale, its lines, its ledger row and its outbox rows are all derived from it and must not
    // repeat within one database.
    int sale = 0;

    Fixture()
    {
        gateway.transaction([&] {
            Json customer = Json::object();
            customer["id"] = "cust-1";
            customer["name"] = "AYŞE";
            customer["created_at"] = kNow;
            customer["updated_at"] = kNow;
            gateway.insert(QStringLiteral("customers"), customer);
            for (int i = 0; i < kLines; ++i) {
                Json product = Json::object();
                // Gives 8691000000000 for i = 0 up to 8691000000019 for i = 19. The sale
                // benchmarks rebuild these ids with the same expression and the single-write ones
                // spell out the first, so a change here must reach them all; an UPDATE whose id
                // matches nothing succeeds without touching a row.
                product["id"] = "869" + std::to_string(1000000000 + i);
                product["name"] = "Ürün " + std::to_string(i);
                product["price"] = 12.5;
                // A sale takes 1 from each product, so one fixture can absorb a million sales
                // before stock reaches zero.
                product["quantity"] = 1000000;
                product["created_at"] = kNow;
                product["updated_at"] = kNow;
                gateway.insert(QStringLiteral("products"), product);
            }
        });
    }
};

void writeSaleThroughGateway(DbGatewayImpl &gateway, int n)
{
    const std::string saleId = "sale-" + std::to_string(n);
    // The whole sale is one unit of 44 statements: 1 sale, 20 lines, 20 stock updates, 1 ledger
    // row and 2 outbox rows. The baseline must keep the same count and values, or the two timings
    // no longer compare the same work.
    gateway.transaction([&] {
        Json sale = Json::object();
        sale["id"] = saleId;
        sale["customer_id"] = "cust-1";
        sale["total_amount"] = 250.0;
        sale["created_at"] = kNow;
        sale["updated_at"] = kNow;
        gateway.insert(QStringLiteral("sales"), sale);
        for (int i = 0; i < kLines; ++i) {
            const std::string productId = "869" + std::to_string(1000000000 + i);
            Json line = Json::object();
            line["id"] = saleId + "-" + std::to_string(i);
            line["sale_id"] = saleId;
            line["product_id"] = productId;
            line["quantity"] = 1.0;
            line["unit_price"] = 12.5;
            line["subtotal"] = 12.5;
            line["created_at"] = kNow;
            gateway.insert(QStringLiteral("sale_items"), line);
            gateway.rawUpdate(
                    QStringLiteral("UPDATE products SET quantity = quantity - ? WHERE id = ?"),
                    { 1, productId });
        }
        Json ledger = Json::object();
        ledger["id"] = "ft-" + saleId;
        ledger["type"] = "debt";
        ledger["customer_id"] = "cust-1";
        ledger["amount"] = 250.0;
        ledger["amount_minor"] = 25000;
        ledger["debt_amount"] = 250.0;
        ledger["debt_amount_minor"] = 25000;
        ledger["reference_id"] = saleId;
        ledger["created_at"] = kNow;
        gateway.insert(QStringLiteral("financial_transactions"), ledger);
        for (const char *kind : { "sale", "financial_transaction" }) {
            Json outbox = Json::object();
            // The kind goes into the id because both outbox rows carry the same sale id; sale 0
            // yields sale-sale-0 and financial_transaction-sale-0.
            outbox["mutation_id"] = std::string(kind) + "-" + saleId;
            outbox["entity_type"] = kind;
            outbox["entity_id"] = saleId;
            outbox["operation"] = "UPSERT";
            // The raw strings supply the quotes and braces around the id, so sale 0 is queued as
            // {"id":"sale-0"}.
            outbox["payload"] = R"({"id":")" + saleId + R"("})";
            outbox["state"] = "PENDING";
            outbox["created_at"] = kNow;
            gateway.insert(QStringLiteral("sync_outbox_v4"), outbox);
        }
    });
}

void BM_SaleWrite(benchmark::State &state)
{
    // Built before the loop, so opening the database and seeding it stay out of the measured time.
    Fixture fixture;
    for (auto _ : state)
        writeSaleThroughGateway(fixture.gateway, fixture.sale++);
}
BENCHMARK(BM_SaleWrite)->Unit(benchmark::kMicrosecond);

void BM_SaleWrite_Baseline(benchmark::State &state)
{
    Fixture fixture;
    SQLite::Database &db = fixture.database.getDatabase();
    // All five statements are compiled once, ahead of the timed loop, so an iteration pays for
    // binding, stepping and resetting but not for parsing SQL. Being declared after the fixture,
    // they are finalized before its database closes.
    SQLite::Statement sale(db,
                           "INSERT INTO sales (id, customer_id, total_amount, created_at, "
                           "updated_at) VALUES (?, ?, ?, ?, ?)");
    SQLite::Statement line(db,
                           "INSERT INTO sale_items (id, sale_id, product_id, quantity, unit_price, "
                           "subtotal, created_at) VALUES (?, ?, ?, ?, ?, ?, ?)");
    SQLite::Statement stock(db, "UPDATE products SET quantity = quantity - ? WHERE id = ?");
    SQLite::Statement ledger(db,
                             "INSERT INTO financial_transactions (id, type, customer_id, amount, "
                             "amount_minor, debt_amount, debt_amount_minor, reference_id, "
                             "created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
    SQLite::Statement outbox(db,
                             "INSERT INTO sync_outbox_v4 (mutation_id, entity_type, entity_id, "
                             "operation, payload, state, created_at) VALUES (?, ?, ?, ?, ?, ?, ?)");
    // SQLite refuses new bindings on a statement that has run and not been reset, so each run ends
    // with a reset. A reset keeps the old bindings, which is why callers bind every parameter
    // again.
    const auto run = [](SQLite::Statement &s) {
        s.exec();
        s.reset();
    };
    for (auto _ : state) {
        const std::string saleId = "base-" + std::to_string(fixture.sale++);
        // Takes the write lock at once instead of at the first INSERT. Without an explicit
        // transaction each of the 44 statements would commit, and sync, on its own.
        db.exec("BEGIN IMMEDIATE");
        sale.bind(1, saleId);
        sale.bind(2, "cust-1");
        sale.bind(3, 250.0);
        sale.bind(4, kNow);
        sale.bind(5, kNow);
        run(sale);
        for (int i = 0; i < kLines; ++i) {
            const std::string productId = "869" + std::to_string(1000000000 + i);
            line.bind(1, saleId + "-" + std::to_string(i));
            line.bind(2, saleId);
            line.bind(3, productId);
            line.bind(4, 1.0);
            line.bind(5, 12.5);
            line.bind(6, 12.5);
            line.bind(7, kNow);
            run(line);
            stock.bind(1, 1);
            stock.bind(2, productId);
            run(stock);
        }
        ledger.bind(1, "ft-" + saleId);
        ledger.bind(2, "debt");
        ledger.bind(3, "cust-1");
        ledger.bind(4, 250.0);
        ledger.bind(5, 25000);
        ledger.bind(6, 250.0);
        ledger.bind(7, 25000);
        ledger.bind(8, saleId);
        ledger.bind(9, kNow);
        run(ledger);
        for (const char *kind : { "sale", "financial_transaction" }) {
            outbox.bind(1, std::string(kind) + "-" + saleId);
            outbox.bind(2, kind);
            outbox.bind(3, saleId);
            outbox.bind(4, "UPSERT");
            outbox.bind(5, R"({"id":")" + saleId + R"("})");
            outbox.bind(6, "PENDING");
            outbox.bind(7, kNow);
            run(outbox);
        }
        db.exec("COMMIT");
    }
}
BENCHMARK(BM_SaleWrite_Baseline)->Unit(benchmark::kMicrosecond);

// Single writes outside a transaction, each followed by a read, as screens do.
void BM_SingleWriteWithRead(benchmark::State &state)
{
    Fixture fixture;
    for (auto _ : state) {
        fixture.gateway.rawUpdate(QStringLiteral("UPDATE products SET price = ? WHERE id = ?"),
                                  { 13.5, "8691000000000" });
        benchmark::DoNotOptimize(fixture.gateway.rawQuery(
                QStringLiteral("SELECT price FROM products WHERE id = ?"), { "8691000000000" }));
    }
}
BENCHMARK(BM_SingleWriteWithRead)->Unit(benchmark::kMicrosecond);

void BM_SingleWriteWithRead_Baseline(benchmark::State &state)
{
    Fixture fixture;
    SQLite::Database &db = fixture.database.getDatabase();
    // Both statements are reused across iterations. No BEGIN surrounds them, so each update
    // commits by itself before the read starts.
    SQLite::Statement update(db, "UPDATE products SET price = ? WHERE id = ?");
    SQLite::Statement select(db, "SELECT price FROM products WHERE id = ?");
    for (auto _ : state) {
        update.bind(1, 13.5);
        update.bind(2, "8691000000000");
        update.exec();
        update.reset();
        select.bind(1, "8691000000000");
        select.executeStep();
        // The column has to be read before the reset, since its value belongs to the row the
        // statement stands on.
        benchmark::DoNotOptimize(select.getColumn(0).getDouble());
        // One step leaves the SELECT standing on its row with its read still open. The reset ends
        // that read and allows the next bind.
        select.reset();
    }
}
BENCHMARK(BM_SingleWriteWithRead_Baseline)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace korvane
