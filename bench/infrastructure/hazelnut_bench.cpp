// The hazelnut store's heavy paths against bare SQLite doing the same work:
//   BM_BulkPriceCut: a bulk cut over a farmer's 300 open batches settled against his debt
//     (batch updates, cut rows, ledger and drawer rows, outbox rows) vs the same writes as
//     prepared statements in one transaction;
//   BM_EscrowHistory: the escrow history of a farmer with 2,000 batches and 4,000 cuts vs the two
//     bare reads it is made of;
//   BM_EscrowReceiptRender: the escrow receipt's bytes, an absolute figure.

#include "domain/models/row_fields.h"
#include "infrastructure/database/gateway/db_gateway_impl.h"
#include "infrastructure/database/gateway/local_database.h"
#include "infrastructure/printing/direct/printer_hazelnut_ops.h"
#include "infrastructure/repositories/sqlite_hazelnut_repository.h"
#include "platform/crypto/uuid.h"

#include <QCoro/QCoroTask>
#include <QTemporaryDir>

#include <SQLiteCpp/SQLiteCpp.h>
#include <benchmark/benchmark.h>

namespace korvane {
namespace {

constexpr int kBulkBatches = 300;

struct HazelnutShop
{
    QTemporaryDir dir;
    std::unique_ptr<LegacyDatabase> database;
    std::shared_ptr<DbGatewayImpl> gateway;
    std::unique_ptr<SqliteHazelnutRepository> repo;

    HazelnutShop()
    {
        database = std::make_unique<LegacyDatabase>(dir.filePath(QStringLiteral("korvane_pos.db")));
        gateway = std::make_shared<DbGatewayImpl>(*database);
        repo = std::make_unique<SqliteHazelnutRepository>(gateway);
        Json farmer = Json::object();
        farmer["id"] = "farmer";
        farmer["name"] = "ÇİFTÇİ";
        farmer["balance"] = -1.0e9;
        farmer["created_at"] = "2026-01-01T00:00:00.000";
        farmer["updated_at"] = "2026-01-01T00:00:00.000";
        gateway->insert(QStringLiteral("customers"), farmer);
    }

    // Batches (and cuts of `cutsPerBatch` kg each) written straight into the tables.
    void seed(int batches, int cutsPerBatch)
    {
        gateway->transaction([&] {
            for (int i = 0; i < batches; ++i) {
                CustomerHazelnutEscrowEntity b;
                b.id = crypto::uuidV4();
                b.customerId = "farmer";
                b.warehouseId = "wh-main";
                b.grossKg = b.netKg = b.remainingKg = 100;
                b.rendiment = 48 + i % 8;
                b.createdAt = b.updatedAt = QDateTime(QDate(2026, 8, 1), QTime(8, 0)).addSecs(i);
                gateway->insert(QStringLiteral("customer_hazelnut_escrow"), b.toMap());
                for (int c = 0; c < cutsPerBatch; ++c) {
                    HazelnutPriceCutEntity cut;
                    cut.id = crypto::uuidV4();
                    cut.escrowId = b.id;
                    cut.customerId = "farmer";
                    cut.cutKg = 1;
                    cut.createdAt = b.createdAt.addSecs(3600 + c);
                    gateway->insert(QStringLiteral("hazelnut_price_cuts"), cut.toMap());
                }
            }
        });
    }
};

void BM_BulkPriceCut(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        HazelnutShop shop;
        shop.seed(kBulkBatches, 0);
        state.ResumeTiming();
        benchmark::DoNotOptimize(shop.repo->cutBulkEscrowPrice(
                "farmer", "ÇİFTÇİ", 100, kBulkBatches * 100.0, HazelnutSettlement::offsetDebt, {}));
    }
}
BENCHMARK(BM_BulkPriceCut)->Unit(benchmark::kMillisecond);

void BM_BulkPriceCut_Baseline(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        HazelnutShop shop;
        shop.seed(kBulkBatches, 0);
        SQLite::Database &db = shop.gateway->connection();
        state.ResumeTiming();
        SQLite::Transaction tx(db);
        SQLite::Statement open(db, "SELECT id, remaining_kg, rendiment FROM customer_hazelnut_escrow "
                                   "WHERE customer_id = 'farmer' AND remaining_kg > 0.001 "
                                   "ORDER BY created_at ASC");
        SQLite::Statement update(db, "UPDATE customer_hazelnut_escrow SET remaining_kg = 0, "
                                     "status = 'closed', updated_at = ? WHERE id = ?");
        SQLite::Statement cut(db, "INSERT INTO hazelnut_price_cuts (id, escrow_id, customer_id, "
                                  "cut_kg, rendiment, base_price_50, effective_price, total_amount, "
                                  "settlement_type, created_at) VALUES (?, ?, 'farmer', ?, ?, 100, ?, "
                                  "?, 'OFFSET_DEBT', ?)");
        SQLite::Statement outbox(db, "INSERT INTO sync_outbox_v4 (mutation_id, entity_type, "
                                     "entity_id, operation, payload, state, created_at) VALUES "
                                     "(?, ?, ?, 'UPSERT', ?, 'PENDING', ?)");
        const std::string now = "2026-09-01T08:00:00.000";
        double total = 0;
        const auto queue = [&](const char *type, const std::string &id, const std::string &payload) {
            outbox.bind(1, crypto::uuidV4().toStdString());
            outbox.bind(2, type);
            outbox.bind(3, id);
            outbox.bind(4, payload);
            outbox.bind(5, now);
            outbox.exec();
            outbox.reset();
        };
        while (open.executeStep()) {
            const std::string id = open.getColumn(0).getString();
            const double kg = open.getColumn(1).getDouble();
            const double price = 100 * (open.getColumn(2).getDouble() / 50);
            update.bind(1, now);
            update.bind(2, id);
            update.exec();
            update.reset();
            const std::string cutId = crypto::uuidV4().toStdString();
            cut.bind(1, cutId);
            cut.bind(2, id);
            cut.bind(3, kg);
            cut.bind(4, open.getColumn(2).getDouble());
            cut.bind(5, price);
            cut.bind(6, kg * price);
            cut.bind(7, now);
            cut.exec();
            cut.reset();
            total += kg * price;
            queue("customer_hazelnut_escrow", id, R"({"id":")" + id + R"(","remaining_kg":0})");
            queue("hazelnut_price_cut", cutId, R"({"id":")" + cutId + R"("})");
        }
        const std::string ledgerId = crypto::uuidV4().toStdString();
        SQLite::Statement ledger(db, "INSERT INTO financial_transactions (id, customer_id, type, "
                                     "amount, amount_minor, paid_amount, paid_amount_minor, "
                                     "created_at, logical_clock, device_id, is_synced) VALUES "
                                     "(?, 'farmer', 'payment', ?, ?, ?, ?, ?, 1, 'local-device', 0)");
        ledger.bind(1, ledgerId);
        ledger.bind(2, total);
        ledger.bind(3, int64_t(total * 100));
        ledger.bind(4, total);
        ledger.bind(5, int64_t(total * 100));
        ledger.bind(6, now);
        ledger.exec();
        queue("financial_transaction", ledgerId, "{}");
        tx.commit();
    }
}
BENCHMARK(BM_BulkPriceCut_Baseline)->Unit(benchmark::kMillisecond);

HazelnutShop &historyShop()
{
    static HazelnutShop *shop = [] {
        auto *s = new HazelnutShop;
        s->seed(2'000, 2);
        return s;
    }();
    return *shop;
}

void BM_EscrowHistory(benchmark::State &state)
{
    HazelnutShop &shop = historyShop();
    for (auto _ : state)
        benchmark::DoNotOptimize(shop.repo->getCustomerEscrowMovements("farmer"));
}
BENCHMARK(BM_EscrowHistory)->Unit(benchmark::kMillisecond);

void BM_EscrowHistory_Baseline(benchmark::State &state)
{
    HazelnutShop &shop = historyShop();
    SQLite::Database &db = shop.gateway->connection();
    for (auto _ : state) {
        int rows = 0;
        SQLite::Statement batches(db, "SELECT e.*, w.name AS warehouse_name FROM "
                                      "customer_hazelnut_escrow e LEFT JOIN warehouses w ON "
                                      "w.id = e.warehouse_id WHERE e.customer_id = 'farmer' "
                                      "ORDER BY e.created_at DESC");
        while (batches.executeStep())
            for (int c = 0; c < batches.getColumnCount(); ++c)
                rows += batches.getColumn(c).isNull() ? 0 : 1;
        SQLite::Statement cuts(db, "SELECT * FROM hazelnut_price_cuts WHERE customer_id = 'farmer' "
                                   "ORDER BY created_at DESC");
        while (cuts.executeStep())
            for (int c = 0; c < cuts.getColumnCount(); ++c)
                rows += cuts.getColumn(c).isNull() ? 0 : 1;
        benchmark::DoNotOptimize(rows);
    }
}
BENCHMARK(BM_EscrowHistory_Baseline)->Unit(benchmark::kMillisecond);

void BM_EscrowReceiptRender(benchmark::State &state)
{
    CustomerHazelnutEscrowEntity escrow;
    escrow.id = crypto::uuidV4();
    escrow.receiptNo = "EM-40000123";
    escrow.grossKg = 1020;
    escrow.sackCount = 20;
    escrow.tareKg = 20;
    escrow.netKg = 1000;
    escrow.rendiment = 52.5;
    escrow.createdAt = QDateTime::currentDateTime();
    CustomerEntity customer;
    customer.name = "ALİ YILMAZ";
    customer.phone = "05321234567";
    const Settings settings = Settings(QStringLiteral("Korvane Fındık"), QStringLiteral("Giresun"),
                                       QStringLiteral("0454"))
                                      .copyWith({ .printerIp = QStringLiteral("127.0.0.1"),
                                                  .printLogo = false });
    for (auto _ : state) {
        auto task = PrinterHazelnutOps::escrowReceiptBytes(escrow, customer, settings, 1500);
        benchmark::DoNotOptimize(QCoro::waitFor(task));
    }
}
BENCHMARK(BM_EscrowReceiptRender)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace korvane
