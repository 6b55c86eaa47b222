/*
 * Seeds records and outbox rows straight into a test database, runs a recovery pass and compares
 * the outbox table with what the pass should have left. The passes that take the preferences do
 * their work once: a second call with the same preferences must queue nothing, even after outbox
 * rows are deleted. The pass without preferences is meant for every cycle, so it has to give the
 * same result when repeated. What it does with a record depends on the record's synced and deleted
 * flags together with the state and attempt count of any outbox row it already has.
 */
#include "infrastructure/sync_cycle/sync_cycle_fixture.h"
#include "infrastructure/sync_v4/sync_outbox_v4.h"
#include "infrastructure/sync_v4/sync_recovery_passes.h"
#include "platform/prefs/in_memory_preferences.h"

namespace korvane::test {
namespace {

class SyncRecoveryPassesTest : public LegacyDatabaseTest
{
protected:
    void product(const char *id, int isSynced, int isDeleted = 0)
    {
        gateway.insert(QStringLiteral("products"), syncTestProduct(id, isSynced, isDeleted));
    }

    // Line ids are the sale id and an index, so sale("s1", 1, 2) gives s1-0 and s1-1. The total
    // stays 21.0 whatever the number of lines, so only the two-line sale adds up.
    void sale(const char *id, int isSynced, int lines)
    {
        Json row = Json::object();
        row["id"] = id;
        row["total_amount"] = 21.0;
        row["is_synced"] = isSynced;
        row["created_at"] = "2026-12-15T05:26:48.040";
        row["updated_at"] = "2026-12-15T05:26:48.040";
        gateway.insert(QStringLiteral("sales"), row);
        for (int i = 0; i < lines; ++i) {
            Json item = Json::object();
            item["id"] = QStringLiteral("%1-%2").arg(QLatin1String(id)).arg(i);
            item["sale_id"] = id;
            item["product_id"] = "p1";
            item["quantity"] = 1;
            item["unit_price"] = 10.5;
            item["subtotal"] = 10.5;
            item["created_at"] = "2026-12-15T05:26:48.040";
            gateway.insert(QStringLiteral("sale_items"), item);
        }
    }

    // Returns every outbox row of the record, oldest first. Comparing the whole array therefore
    // also catches a record queued twice.
    Rows rowsOf(const char *entityId)
    {
        return gateway.rawQuery(QStringLiteral("SELECT operation, state, attempts FROM "
                                               "sync_outbox_v4 WHERE entity_id = ? ORDER BY id"),
                                { entityId });
    }

    // Enqueues normally, then forces the state and attempts. The update matches on entity_id
    // alone, so records of different types in one test must not share an id.
    void outboxRow(const char *type, const char *id, const char *state, int attempts)
    {
        SyncOutboxV4::enqueue(gateway, QString::fromLatin1(id), QString::fromLatin1(type),
                              SyncOperation::upsert, Json::object());
        gateway.rawUpdate(QStringLiteral("UPDATE sync_outbox_v4 SET state = ?, attempts = ? "
                                         "WHERE entity_id = ?"),
                          { state, attempts, id });
    }

    // Holds the once-only flags. Each test gets a new fixture and so starts with none of them set.
    InMemoryPreferences prefs;
};

TEST_F(SyncRecoveryPassesTest, TheSnapshotQueuesEveryRecordFromBeforeTheOutboxOnce)
{
    product("p1", 1);
    product("p2", 1);
    product("p3", 1);
    sale("s1", 1, 2);
    sale("s2", 1, 1);

    SyncRecoveryPasses::snapshotPreV4DataOnce(gateway, prefs);

    const Rows rows = gateway.rawQuery(QStringLiteral(
            "SELECT entity_type, entity_id, state, base_revision, payload FROM sync_outbox_v4 "
            "WHERE entity_type IN ('product', 'sale') ORDER BY id"));
    ASSERT_EQ(rows.size(), 5u);
    for (const Json &row : rows) {
        EXPECT_EQ(row["state"], "PENDING");
        EXPECT_EQ(row["base_revision"], 0);
    }
    // The three products are queued ahead of the sales, which puts s1 at index 3. Its lines travel
    // inside the sale's own payload.
    const Json s1 = *json::parse(rows[3]["payload"].get<std::string>());
    EXPECT_EQ(rows[3]["entity_id"], "s1");
    EXPECT_EQ(s1["items"].size(), 2u);
    EXPECT_EQ(s1["items"][0]["sale_id"], "s1");
    EXPECT_EQ(prefs.getBool(QStringLiteral("sync_v4_legacy_snapshot_v1")), true);

    // Removing p1's row makes a second snapshot visible: if it ran again, p1 would be queued anew
    // and the count would return to its old value.
    const qint64 queued = count(QStringLiteral("sync_outbox_v4"));
    gateway.rawDelete(QStringLiteral("DELETE FROM sync_outbox_v4 WHERE entity_id = 'p1'"));
    SyncRecoveryPasses::snapshotPreV4DataOnce(gateway, prefs);
    EXPECT_EQ(count(QStringLiteral("sync_outbox_v4")), queued - 1);
}

TEST_F(SyncRecoveryPassesTest, TheEveryCyclePassRetriesRefusalsUntilTheFifthAndNeverQueuesARecordTwice)
{
    product("rejected", 0);
    // Two attempts are below the limit of five, so the row goes back to PENDING. It keeps its
    // count, so earlier refusals still count towards the limit.
    outboxRow("product", "rejected", "REJECTED", 2);
    product("fifth", 0);
    // Five attempts reach the limit: this row becomes DEAD_LETTER instead of being retried.
    outboxRow("product", "fifth", "REJECTED", 5);
    product("dead", 0);
    outboxRow("product", "dead", "DEAD_LETTER", 5);
    product("contested", 0);
    outboxRow("product", "contested", "CONFLICT", 0);
    // The record is already synced, so its CONFLICT row has nothing left to send and is dropped.
    // The unsynced "contested" keeps its own.
    product("settled", 1);
    outboxRow("product", "settled", "CONFLICT", 0);
    // Unsynced and deleted, with no outbox row: the pass must queue a DELETE rather than an
    // UPSERT.
    product("removed", 0, 1);
    product("fresh", 0);

    // Nothing is pushed between the runs, so a pass that ignored rows already waiting would leave
    // three for "fresh".
    for (int cycle = 0; cycle < 3; ++cycle)
        SyncRecoveryPasses::recoverUnsyncedAndRejectedEntities(gateway);

    EXPECT_EQ(rowsOf("rejected"), *json::parse(R"([{"operation":"UPSERT","state":"PENDING","attempts":2}])"));
    EXPECT_EQ(rowsOf("fifth"), *json::parse(R"([{"operation":"UPSERT","state":"DEAD_LETTER","attempts":5}])"));
    EXPECT_EQ(rowsOf("dead"), *json::parse(R"([{"operation":"UPSERT","state":"DEAD_LETTER","attempts":5}])"));
    EXPECT_EQ(rowsOf("contested"), *json::parse(R"([{"operation":"UPSERT","state":"CONFLICT","attempts":0}])"));
    EXPECT_TRUE(rowsOf("settled").empty());
    EXPECT_EQ(rowsOf("removed"), *json::parse(R"([{"operation":"DELETE","state":"PENDING","attempts":0}])"));
    EXPECT_EQ(rowsOf("fresh"), *json::parse(R"([{"operation":"UPSERT","state":"PENDING","attempts":0}])"));
}

// The conflicts are inserted without resolved_at and so start open. Only the synced flag of the
// sales differs, and it decides which conflict is closed.
TEST_F(SyncRecoveryPassesTest, AConflictAboutARecordSyncedMeanwhileIsResolved)
{
    sale("s1", 1, 0);
    sale("s2", 0, 0);
    for (const char *id : { "s1", "s2" }) {
        Json conflict = Json::object();
        conflict["mutation_id"] = std::string("m-") + id;
        conflict["entity_type"] = "sale";
        conflict["entity_id"] = id;
        conflict["server_revision"] = 9;
        conflict["detected_at"] = "2026-12-15T05:26:48.040Z";
        gateway.insert(QStringLiteral("sync_conflicts_v4"), conflict);
    }
    SyncRecoveryPasses::recoverUnsyncedAndRejectedEntities(gateway);
    const Rows open = gateway.rawQuery(QStringLiteral(
            "SELECT entity_id FROM sync_conflicts_v4 WHERE resolved_at IS NULL"));
    EXPECT_EQ(open, *json::parse(R"([{"entity_id":"s2"}])"));
}

TEST_F(SyncRecoveryPassesTest, TheOnceOnlyPassesQueueImportedProductsAndRecentOrdersOnce)
{
    product("imported", 0);
    product("queued", 0);
    // An outbox row in any state, here a dead one, is enough for the import pass to leave the
    // product alone.
    outboxRow("product", "queued", "DEAD_LETTER", 5);
    SyncRecoveryPasses::recoverUnsyncedImportedProductsOnce(gateway, prefs);
    EXPECT_EQ(rowsOf("imported").size(), 1u);
    EXPECT_EQ(rowsOf("queued"), *json::parse(R"([{"operation":"UPSERT","state":"DEAD_LETTER","attempts":5}])"));

    Json order = Json::object();
    order["id"] = "o1";
    order["order_number"] = "S-0001";
    order["is_synced"] = 1;
    order["created_at"] = "2026-12-15T05:26:48.040";
    order["updated_at"] = "2026-12-15T05:26:48.040";
    gateway.insert(QStringLiteral("orders"), order);
    // Unlike the product above, a dead order is revived: the catch-up leaves one PENDING row with
    // attempts back at 0 and marks the order unsynced, although it was synced before.
    outboxRow("order", "o1", "DEAD_LETTER", 5);
    SyncRecoveryPasses::reconcileAllOrdersStatusCatchUpOnce(gateway, prefs);
    EXPECT_EQ(rowsOf("o1"), *json::parse(R"([{"operation":"UPSERT","state":"PENDING","attempts":0}])"));
    EXPECT_EQ(gateway.rawQuery(QStringLiteral("SELECT is_synced FROM orders")).at(0)["is_synced"], 0);

    // With the outbox empty, "imported" is still unsynced and has no row, so it would qualify
    // again. Only the flags kept in prefs hold the count at 0.
    gateway.rawDelete(QStringLiteral("DELETE FROM sync_outbox_v4"));
    SyncRecoveryPasses::recoverUnsyncedImportedProductsOnce(gateway, prefs);
    SyncRecoveryPasses::reconcileAllOrdersStatusCatchUpOnce(gateway, prefs);
    EXPECT_EQ(count(QStringLiteral("sync_outbox_v4")), 0);
}

} // namespace
} // namespace korvane::test
