// The hazelnut store's heavy paths against bare SQLite doing the same work:
//   BM_BulkPriceCut: a bulk cut over a farmer's 300 open batches settled against his debt
//     (batch updates, cut rows, ledger and drawer rows, outbox rows) vs the same writes as
//     prepared statements in one transaction;
//   BM_BulkPriceCutFullRows: the same cut beside a floor that also queues whole records (below);
//   BM_EscrowHistory: the escrow history of a farmer with 2,000 batches and 4,000 cuts vs the two
//     bare reads it is made of, and vs the same reads building the same lines (below);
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

#include <charconv>
#include <string>
#include <string_view>

namespace korvane {
namespace {

// With the 100 kg that seed() gives each batch this makes 30,000 kg of open stock. The description
// and metadata texts of the full-row baseline carry that total and the average rendiment as
// literals, so they have to follow any change here or in seed().
constexpr int kBulkBatches = 300;

// A throwaway shop with one farmer and no batches until seed() is called. Members are declared in
// the order they depend on each other, so the repository goes first on destruction, then the
// shop's hold on the gateway, then the database, and the directory last.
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
        // Its size is far beyond the 3,088,400 that a full bulk cut comes to, so the amount
        // settled stays small beside the balance.
        farmer["balance"] = -1.0e9;
        farmer["created_at"] = "2026-01-01T00:00:00.000";
        farmer["updated_at"] = "2026-01-01T00:00:00.000";
        gateway->insert(QStringLiteral("customers"), farmer);
    }

    // Batches (and cuts of `cutsPerBatch` kg each) written straight into the tables.
    void seed(int batches, int cutsPerBatch)
    {
        // One transaction around all the inserts, so that seeding thousands of rows does not pay
        // for a commit per row.
        gateway->transaction([&] {
            for (int i = 0; i < batches; ++i) {
                CustomerHazelnutEscrowEntity b;
                b.id = crypto::uuidV4();
                b.customerId = "farmer";
                b.warehouseId = "wh-main";
                b.grossKg = b.netKg = b.remainingKg = 100;
                // Cycles through 48 to 55, so the batches differ in price: i = 0 gives 48, i = 7
                // gives 55 and i = 8 gives 48 again. Over 300 batches the sum is 15,442, an
                // average of about 51.47.
                b.rendiment = 48 + i % 8;
                // Batches are one second apart, which gives reads ordered by created_at a definite
                // order among them. With 2,000 batches the times run from 08:00:00 to 08:33:19.
                b.createdAt = b.updatedAt = QDateTime(QDate(2026, 8, 1), QTime(8, 0)).addSecs(i);
                gateway->insert(QStringLiteral("customer_hazelnut_escrow"), b.toMap());
                for (int c = 0; c < cutsPerBatch; ++c) {
                    HazelnutPriceCutEntity cut;
                    cut.id = crypto::uuidV4();
                    cut.escrowId = b.id;
                    cut.customerId = "farmer";
                    cut.cutKg = 1;
                    // Cuts start an hour after their batch and follow each other by a second. The
                    // second cut of batch i therefore has the same time as the first cut of batch
                    // i + 1, so ordering by created_at alone leaves such pairs tied.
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
        // A cut uses up the open batches, so every iteration needs a freshly seeded shop. It is
        // built with the clock paused, which leaves the opening of the database and the 300
        // inserts unmeasured.
        HazelnutShop shop;
        shop.seed(kBulkBatches, 0);
        state.ResumeTiming();
        // The weight asked for equals all the seeded stock, 300 * 100 = 30,000 kg, to match the
        // baselines, which close every open batch. The price of 100 is likewise the base_price_50
        // they write.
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
        // Begins here and rolls back in its destructor unless commit() is reached, so an exception
        // midway leaves no partial cut. The statements prepared below are inside the timed part,
        // because each iteration has a new database and a statement belongs to its connection.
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
        // Shared by all three kinds of outbox row, with a new uuid as the mutation id each time.
        // An iteration queues 601 rows: a batch and a cut for each of the 300 batches, and one for
        // the ledger.
        const auto queue = [&](const char *type, const std::string &id, const std::string &payload) {
            outbox.bind(1, crypto::uuidV4().toStdString());
            outbox.bind(2, type);
            outbox.bind(3, id);
            outbox.bind(4, payload);
            outbox.bind(5, now);
            outbox.exec();
            outbox.reset();
        };
        // The batches are read while the loop updates the same table. The update sets remaining_kg
        // to 0 and leaves created_at alone, so a closed batch no longer meets the filter and keeps
        // its place in the order.
        while (open.executeStep()) {
            const std::string id = open.getColumn(0).getString();
            const double kg = open.getColumn(1).getDouble();
            // The base price is for a rendiment of 50 and scales in proportion: 48 gives 96 and 55
            // gives 110. A batch of 100 kg at 48 thus adds 9,600 to the total.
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
            // Both payloads are kept as short as they can be here; the full-row baseline further
            // down queues complete records instead.
            queue("customer_hazelnut_escrow", id, R"({"id":")" + id + R"(","remaining_kg":0})");
            queue("hazelnut_price_cut", cutId, R"({"id":")" + cutId + R"("})");
        }
        const std::string ledgerId = crypto::uuidV4().toStdString();
        // Written after the loop because its amounts are the sum over all cuts, with the minor
        // columns holding a hundred times the plain ones.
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

// The bare cut above queues payloads of an id or two, where the program must queue each cut
// batch's and cut's whole row (a sync peer takes the record from its payload alone), and it
// skips the outbox's look for a waiting row of the record and the stored revision. This floor
// does those too, still as bare statements in one transaction: the open batches' whole rows,
// per batch the update, the full cut row, the waiting-row look and the two rows queued with
// their whole records as JSON text; then the balance, the ledger row with its description and
// metadata, and its queued row.
std::string jsonText(std::string_view text)
{
    std::string out = "\"";
    for (const char c : text) {
        // A quote or backslash gets a backslash in front, so a"b becomes "a\"b". All other bytes
        // pass through unchanged, and UTF-8 letters survive because no byte of a multi-byte
        // character equals either of the two. Control characters are not escaped, so this suits
        // text without them, such as the ids, times and descriptions used here.
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + '"';
}

std::string jsonValue(const SQLite::Column &column)
{
    // The type is taken from the stored value, not from the column's declaration, since SQLite may
    // hold a different type in each row. NULL has to be tested first, or it would end up as an
    // empty string.
    if (column.isNull())
        return "null";
    if (column.isInteger())
        return std::to_string(column.getInt64());
    if (column.isFloat()) {
        // to_chars writes the shortest text that reads back as the same double, so 100.0 becomes
        // 100. That takes at most 24 characters, which fits the buffer. It adds no terminating
        // zero, hence the string is built from the end pointer.
        char buffer[32];
        const auto end = std::to_chars(buffer, buffer + sizeof buffer, column.getDouble()).ptr;
        return std::string(buffer, end);
    }
    return jsonText(column.getText());
}

void BM_BulkPriceCutFullRows(benchmark::State &state)
{
    // Runs the same measurement under a second name, so that the report shows it next to the
    // full-row baseline.
    BM_BulkPriceCut(state);
}
BENCHMARK(BM_BulkPriceCutFullRows)->Unit(benchmark::kMillisecond);

void BM_BulkPriceCutFullRows_Baseline(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        HazelnutShop shop;
        shop.seed(kBulkBatches, 0);
        SQLite::Database &db = shop.gateway->connection();
        state.ResumeTiming();
        SQLite::Transaction tx(db);
        const std::string now = "2026-09-01T08:00:00.000";
        // The same instant as now for a clock three hours ahead of UTC. The business rows store
        // the local form and the outbox rows this one, so the two constants must be changed
        // together.
        const std::string nowUtc = "2026-09-01T05:00:00.000Z";
        SQLite::Statement cursor(db, "SELECT cursor FROM sync_cursor_v4 WHERE key = 'global'");
        // Read once and stamped on every outbox row of the iteration. A database with no global
        // cursor row counts as revision 0.
        const int64_t revision = cursor.executeStep() ? cursor.getColumn(0).getInt64() : 0;
        // The LEFT JOIN keeps a batch whose warehouse has no row and gives it a NULL name. As the
        // payload loop below copies every column of this result, warehouse_name becomes part of
        // the queued record too.
        SQLite::Statement open(db,
                               "SELECT e.*, w.name AS warehouse_name FROM "
                               "customer_hazelnut_escrow e LEFT JOIN warehouses w ON w.id = "
                               "e.warehouse_id WHERE e.customer_id = 'farmer' AND "
                               "e.remaining_kg > 0.001 ORDER BY e.created_at ASC");
        SQLite::Statement update(db,
                                 "UPDATE customer_hazelnut_escrow SET remaining_kg = 0, "
                                 "status = 'closed', updated_at = ? WHERE id = ?");
        SQLite::Statement cut(db,
                              "INSERT INTO hazelnut_price_cuts (id, company_id, escrow_id, "
                              "customer_id, cut_kg, rendiment, base_price_50, effective_price, "
                              "total_amount, settlement_type, financial_transaction_id, notes, "
                              "created_by, created_at) VALUES (?, NULL, ?, 'farmer', ?, ?, "
                              "100, ?, ?, 'OFFSET_DEBT', NULL, NULL, NULL, ?)");
        // Finds the newest outbox row of a record that is still pending and unsent.
        SQLite::Statement waiting(db,
                                  "SELECT id FROM sync_outbox_v4 WHERE entity_type = ? AND "
                                  "entity_id = ? AND state = 'PENDING' AND sent = 0 ORDER BY "
                                  "id DESC LIMIT 1");
        SQLite::Statement outbox(db,
                                 "INSERT INTO sync_outbox_v4 (mutation_id, entity_type, "
                                 "entity_id, operation, payload, base_revision, state, "
                                 "attempts, created_at) VALUES (?, ?, ?, 'UPSERT', ?, ?, "
                                 "'PENDING', 0, ?)");
        const auto queue = [&](const char *type,
                               const std::string &id,
                               const std::string &payload,
                               bool look) {
            // Passed as true for batches, which existed before this cut and could already have a
            // row waiting. Cuts and the ledger row get their uuid in this very iteration, so
            // nothing can be waiting for them and the look is skipped.
            if (look) {
                waiting.bind(1, type);
                waiting.bind(2, id);
                // The answer is not acted on; the step is run for its cost, and DoNotOptimize
                // keeps the result in use.
                benchmark::DoNotOptimize(waiting.executeStep());
                waiting.reset();
            }
            outbox.bind(1, crypto::uuidV4().toStdString());
            outbox.bind(2, type);
            outbox.bind(3, id);
            outbox.bind(4, payload);
            outbox.bind(5, revision);
            outbox.bind(6, nowUtc);
            outbox.exec();
            outbox.reset();
        };
        double total = 0;
        std::string firstCut;
        while (open.executeStep()) {
            // Columns are fetched by name because the query selects e.*, whose positions depend on
            // the table's definition.
            const std::string id = open.getColumn("id").getString();
            const double kg = open.getColumn("remaining_kg").getDouble();
            const double rendiment = open.getColumn("rendiment").getDouble();
            const double price = 100 * (rendiment / 50);
            update.bind(1, now);
            update.bind(2, id);
            update.exec();
            update.reset();
            const std::string cutId = crypto::uuidV4().toStdString();
            // Remembers the id of the oldest batch's cut, which becomes the reference_id of the
            // single ledger row that covers all cuts.
            if (firstCut.empty())
                firstCut = cutId;
            cut.bind(1, cutId);
            cut.bind(2, id);
            cut.bind(3, kg);
            cut.bind(4, rendiment);
            cut.bind(5, price);
            cut.bind(6, kg * price);
            cut.bind(7, now);
            cut.exec();
            cut.reset();
            total += kg * price;
            // Builds the batch's record from the row as it was read, before the update. The three
            // columns the update changes are therefore replaced by their new values, while the
            // rest are copied as stored. If the UPDATE above sets another column, it needs a
            // branch here as well.
            std::string batch = "{";
            for (int c = 0; c < open.getColumnCount(); ++c) {
                const std::string name = open.getColumnName(c);
                batch += (c ? "," : "") + jsonText(name) + ":";
                if (name == "remaining_kg")
                    batch += "0";
                else if (name == "status")
                    batch += "\"closed\"";
                else if (name == "updated_at")
                    batch += jsonText(now);
                else
                    batch += jsonValue(open.getColumn(c));
            }
            queue("customer_hazelnut_escrow", id, batch + "}", true);
            // Every column of the inserted cut row is spelled out by hand, so the field list must
            // stay in step with the INSERT. std::to_string writes six decimals, so a price of 96
            // appears as 96.000000, still a valid JSON number.
            queue("hazelnut_price_cut",
                  cutId,
                  "{\"id\":" + jsonText(cutId) + ",\"company_id\":null,\"escrow_id\":"
                          + jsonText(id) + ",\"customer_id\":\"farmer\",\"cut_kg\":"
                          + std::to_string(kg) + ",\"rendiment\":" + std::to_string(rendiment)
                          + ",\"base_price_50\":100,\"effective_price\":" + std::to_string(price)
                          + ",\"total_amount\":" + std::to_string(kg * price)
                          + ",\"settlement_type\":\"OFFSET_DEBT\",\"financial_transaction_id\":"
                            "null,\"notes\":null,\"created_by\":null,\"created_at\":"
                          + jsonText(now) + "}",
                  false);
        }
        // Reads the balance for the cost of the read; the value is not used further.
        SQLite::Statement balance(db, "SELECT balance FROM customers WHERE id = 'farmer'");
        benchmark::DoNotOptimize(balance.executeStep());
        const std::string ledgerId = crypto::uuidV4().toStdString();
        // Fixed text for the seeded stock: 30,000 kg, and the average rendiment of 51.47 rounded
        // to 51.5.
        const std::string description = "Fındık Fiyat Kesimi (Borca Mahsup) - 30000.0 kg (51.5 R)";
        // The effective price of 103 follows from the rounded rendiment, 100 * 51.5 / 50. The
        // debt_offset is the exact sum of the cuts, 200 times the rendiment per batch or 3,088,400
        // in all, so it differs slightly from 30,000 * 103 = 3,090,000.
        const std::string metadata
                = "{\"source\":\"hazelnut_price_cut\",\"description\":" + jsonText(description)
                + ",\"cut_kg\":30000,\"rendiment\":51.5,"
                  "\"base_price_50\":100,\"effective_price\":103,\"settlement_type\":"
                  "\"OFFSET_DEBT\",\"debt_offset\":"
                + std::to_string(total) + ",\"cash_paid\":0}";
        SQLite::Statement ledger(db,
                                 "INSERT INTO financial_transactions (id, customer_id, type, "
                                 "amount, amount_minor, paid_amount, paid_amount_minor, "
                                 "debt_amount, debt_amount_minor, payment_method, "
                                 "reference_id, description, metadata, created_at, "
                                 "logical_clock, device_id, is_synced) VALUES (?, 'farmer', "
                                 "'payment', ?, ?, ?, ?, 0, 0, 'other', ?, ?, ?, ?, 1, "
                                 "'local-device', 0)");
        ledger.bind(1, ledgerId);
        ledger.bind(2, total);
        ledger.bind(3, int64_t(total * 100));
        ledger.bind(4, total);
        ledger.bind(5, int64_t(total * 100));
        ledger.bind(6, firstCut);
        ledger.bind(7, description);
        ledger.bind(8, metadata);
        ledger.bind(9, now);
        ledger.exec();
        // The metadata is already JSON text and is passed through jsonText once more, so it
        // travels as an escaped string inside the payload, the same text that the metadata column
        // holds, and not as a nested object.
        queue("financial_transaction",
              ledgerId,
              "{\"id\":" + jsonText(ledgerId)
                      + ",\"customer_id\":\"farmer\",\"type\":\"payment\","
                        "\"amount\":"
                      + std::to_string(total) + ",\"paid_amount\":" + std::to_string(total)
                      + ",\"description\":" + jsonText(description) + ",\"metadata\":"
                      + jsonText(metadata) + ",\"created_at\":" + jsonText(now) + "}",
              false);
        tx.commit();
    }
}
BENCHMARK(BM_BulkPriceCutFullRows_Baseline)->Unit(benchmark::kMillisecond);

HazelnutShop &historyShop()
{
    // Built on the first call and kept for the rest of the process, because the three history
    // benchmarks share it and the library may call each of them several times while settling on an
    // iteration count. A benchmark that writes to this shop would change the data the others
    // measure.
    static HazelnutShop *shop = [] {
        auto *s = new HazelnutShop;
        s->seed(2'000, 2);
        return s;
    }();
    return *shop;
}

void BM_EscrowHistory(benchmark::State &state)
{
    // Fetched ahead of the loop, so the one call that has to seed 2,000 batches and 4,000 cuts
    // does so outside the measured time. The baselines do the same, whichever runs first.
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
        // Counts the non-NULL cells of both results, not the rows. Looking at each column makes
        // the loop visit every value without building anything from it.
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

// A fairer floor than counting columns: the same two reads building the same lines, each text
// decoded and each stored time read as the local time it is shown as, once; no sort, running
// balance or batch fields carried to the cuts.
void BM_EscrowHistory_LinesBaseline(benchmark::State &state)
{
    HazelnutShop &shop = historyShop();
    SQLite::Database &db = shop.gateway->connection();
    // NULL becomes an empty optional, which stays distinct from an empty string. The text is
    // converted into a QString straight away, as SQLite's own buffer is valid only until the
    // statement moves on.
    const auto text = [](const SQLite::Column &column) -> std::optional<QString> {
        if (column.isNull())
            return std::nullopt;
        return QString::fromUtf8(column.getText(), column.getBytes());
    };
    // Keeps NULL apart from zero, because getDouble() alone would return 0 for both.
    const auto number = [](const SQLite::Column &column) -> std::optional<double> {
        if (column.isNull())
            return std::nullopt;
        return column.getDouble();
    };
    // Reads the parts from fixed positions, as in 2026-08-01T08:00:00.000: year at 0, month at 5,
    // day at 8, hour at 11, minute at 14, second at 17 and milliseconds at 20. The stored text
    // must have at least these 23 characters, since no length is checked. Anything after them is
    // ignored.
    const auto localTime = [](const SQLite::Column &column) {
        const std::string_view t(column.getText(), size_t(column.getBytes()));
        const auto at = [t](size_t from, size_t count) {
            int value = 0;
            std::from_chars(t.data() + from, t.data() + from + count, value);
            return value;
        };
        return QDateTime(QDate(at(0, 4), at(5, 2), at(8, 2)),
                         QTime(at(11, 2), at(14, 2), at(17, 2), at(20, 3)),
                         Qt::LocalTime);
    };
    for (auto _ : state) {
        QList<CustomerEscrowMovementEntity> lines;
        SQLite::Statement batches(db,
                                  "SELECT e.id, e.warehouse_id, e.created_at, e.net_kg, "
                                  "e.rendiment, e.receipt_no, w.name, e.gross_kg, e.tare_kg, "
                                  "e.sack_count, e.notes, e.created_by FROM "
                                  "customer_hazelnut_escrow e LEFT JOIN warehouses w ON "
                                  "w.id = e.warehouse_id WHERE e.customer_id = 'farmer' "
                                  "ORDER BY e.created_at DESC");
        while (batches.executeStep()) {
            CustomerEscrowMovementEntity line;
            // The optional is dereferenced without a test, so the id must not be NULL; the same
            // holds for id and escrow_id of the cuts below.
            line.id = *text(batches.getColumn(0));
            line.customerId = QStringLiteral("farmer");
            // A batch line refers to itself as its escrow, whereas a cut line takes the batch's id
            // from its escrow_id column.
            line.escrowId = line.id;
            line.warehouseId = text(batches.getColumn(1));
            line.date = localTime(batches.getColumn(2));
            line.kg = batches.getColumn(3).getDouble();
            line.rendiment = batches.getColumn(4).getDouble();
            line.receiptNo = text(batches.getColumn(5));
            line.warehouseName = text(batches.getColumn(6));
            line.grossKg = number(batches.getColumn(7));
            line.tareKg = number(batches.getColumn(8));
            // Read directly, so a batch without a sack count gets 0 here, unlike the optional
            // weights above.
            line.sackCount = batches.getColumn(9).getInt64();
            line.notes = text(batches.getColumn(10));
            line.createdBy = text(batches.getColumn(11));
            lines.append(std::move(line));
        }
        SQLite::Statement cuts(db,
                               "SELECT id, escrow_id, created_at, cut_kg, rendiment, "
                               "base_price_50, effective_price, total_amount, settlement_type, "
                               "notes, created_by FROM hazelnut_price_cuts WHERE customer_id = "
                               "'farmer' ORDER BY created_at DESC");
        while (cuts.executeStep()) {
            CustomerEscrowMovementEntity line;
            line.id = *text(cuts.getColumn(0));
            line.customerId = QStringLiteral("farmer");
            line.escrowId = *text(cuts.getColumn(1));
            // Set for cuts alone; batch lines keep the type that a new entity starts with.
            line.type = CustomerEscrowMovementType::priceCut;
            line.date = localTime(cuts.getColumn(2));
            line.kg = cuts.getColumn(3).getDouble();
            line.rendiment = cuts.getColumn(4).getDouble();
            line.basePrice50 = number(cuts.getColumn(5));
            line.effectivePrice = number(cuts.getColumn(6));
            line.totalAmount = number(cuts.getColumn(7));
            line.settlementType = text(cuts.getColumn(8));
            line.notes = text(cuts.getColumn(9));
            line.createdBy = text(cuts.getColumn(10));
            lines.append(std::move(line));
        }
        benchmark::DoNotOptimize(lines.size());
    }
}
BENCHMARK(BM_EscrowHistory_LinesBaseline)->Unit(benchmark::kMillisecond);

void BM_EscrowReceiptRender(benchmark::State &state)
{
    // One fixed receipt whose weights agree, 1020 kg gross less 20 kg tare being 1000 kg net. It
    // is filled once before the loop, including its time, so each iteration renders the same
    // input.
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
        // The rendering is a coroutine, so waitFor() holds the iteration until its bytes are ready
        // and the whole job is measured. The arguments live outside the loop and so outlast every
        // task.
        auto task = PrinterHazelnutOps::escrowReceiptBytes(escrow, customer, settings, 1500);
        benchmark::DoNotOptimize(QCoro::waitFor(task));
    }
}
BENCHMARK(BM_EscrowReceiptRender)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace korvane
