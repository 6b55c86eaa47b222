/*
 * Fills the outbox with local records that have no row waiting there, and settles old refusals and
 * conflicts. Three passes each run until they succeed once and then set a preference flag; the
 * fourth has no flag and runs every time. Each pass works inside one transaction and mostly
 * decides by the same test, whether the record already has an outbox row. A flag is set only after
 * its transaction returns, so a failed pass is tried again.
 */
#include "infrastructure/sync_v4/sync_recovery_passes.h"

#include "infrastructure/database/gateway/db_gateway.h"
#include "infrastructure/sync_v4/sync_outbox_v4.h"
#include "infrastructure/sync_v4/sync_pushed_kinds.h"
#include "infrastructure/sync_v4/sync_values.h"
#include "platform/clock/clock.h"
#include "platform/crypto/uuid.h"
#include "platform/prefs/preferences.h"

namespace korvane::SyncRecoveryPasses {
namespace {

// These keys are stored on each workstation. Changing one makes its pass run again everywhere.
const QString kSnapshotKey = QStringLiteral("sync_v4_legacy_snapshot_v1");
const QString kImportedProductsKey = QStringLiteral("sync_v4_unsynced_product_recovery_v1");
const QString kOrderCatchUpKey = QStringLiteral("v4_order_status_catchup_sync_v3");
// The limit holds for each kind, not for the whole pass: 250 unsent products need three cycles,
// while other kinds have their own 100.
constexpr int kEveryCycleLimit = 100;
constexpr int kOrderCatchUpLimit = 500;

struct RecoveryTable
{
    const char *entityType;
    const char *table;
};

// Not the pushed kinds' list: only the kinds a database from before the outbox holds unsent rows
// of.
const RecoveryTable kSnapshotTables[] = {
    { "product", "products" }, { "customer", "customers" },
    { "order", "orders" },     { "sale", "sales" },
    { "financial_transaction", "financial_transactions" },
};

// Gives the id as text, as the outbox stores it; the passes skip a row whose id reads as empty.
QString recoveryId(const Json &row)
{
    return syncText(syncField(row, "id"));
}

// Only the value 1 means a removal. A null flag reads as 0 and gives an upsert.
SyncOperation recoveryOperation(const Json &row)
{
    return syncInt(syncField(row, "is_deleted")) == 1 ? SyncOperation::remove
                                                       : SyncOperation::upsert;
}

// The record's row with its lines for an order or a sale.
Json recoveryPayload(DbGateway &db, const QString &entityType, const Json &row)
{
    // Works on a copy, so the caller's row keeps its columns without the lines. For an order or a
    // sale the row must hold its id column, which is bound to the query for the lines.
    Json payload = row;
    const auto withItems = [&](const char *table, const char *key) {
        Json items = Json::array();
        for (Json &item : db.rawQuery(QStringLiteral("SELECT * FROM %1 WHERE %2 = ?")
                                              .arg(QLatin1String(table), QLatin1String(key)),
                                      { row["id"] }))
            items.push_back(std::move(item));
        payload["items"] = std::move(items);
    };
    // An order or sale without lines still gets an empty items list; the other kinds get no items
    // key at all.
    if (entityType == QLatin1String("order"))
        withItems("order_items", "order_id");
    else if (entityType == QLatin1String("sale"))
        withItems("sale_items", "sale_id");
    return payload;
}

// SQLite gives no rows for a table that does not exist, so false also covers a missing table. The
// table name becomes part of the statement text and has to be a fixed name from the code.
bool hasColumn(DbGateway &db, const QString &table, const char *column)
{
    for (const Json &info : db.rawQuery(QStringLiteral("PRAGMA table_info(%1)").arg(table))) {
        if (syncText(syncField(info, "name")) == QLatin1String(column))
            return true;
    }
    return false;
}

bool tableExists(DbGateway &db, const QString &table)
{
    return !db.rawQuery(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND "
                                       "name = ?"),
                        { table.toStdString() })
                    .empty();
}

void setFlag(Preferences &prefs, const QString &key)
{
    prefs.setBool(key, true);
}

} // namespace

// If the program stops after the commit but before the flag is stored, the next run does no harm:
// records queued the first time now have an outbox row and are passed over.
void snapshotPreV4DataOnce(DbGateway &db, Preferences &prefs)
{
    if (prefs.getBool(kSnapshotKey).value_or(false))
        return;
    db.transaction([&] {
        // Read once, so the rows of one snapshot share their creation time.
        const QString now = json::toIso8601(Clock::instance().nowUtc());
        for (const RecoveryTable &table : kSnapshotTables) {
            const QString name = QLatin1String(table.table);
            if (!tableExists(db, name))
                continue;
            const QString type = QLatin1String(table.entityType);
            // The test is only whether an outbox row exists, whatever its state; is_synced is not
            // asked. The cast compares ids as text, so a record with the number 7 matches the
            // outbox id "7". There is no limit, since the pass gets a single successful run.
            const Rows rows = db.rawQuery(
                    QStringLiteral("SELECT t.* FROM %1 t WHERE NOT EXISTS (SELECT 1 FROM "
                                   "sync_outbox_v4 o WHERE o.entity_type = ? AND o.entity_id = "
                                   "CAST(t.id AS TEXT))")
                            .arg(name),
                    { type.toStdString() });
            for (const Json &row : rows) {
                const QString id = recoveryId(row);
                if (id.isEmpty())
                    continue;
                Json outbox = Json::object();
                outbox["mutation_id"] = crypto::uuidV4();
                outbox["entity_type"] = type;
                outbox["entity_id"] = id;
                outbox["operation"] = syncOperationText(recoveryOperation(row));
                // The payload is stored as text, which the push request parses again before
                // sending.
                outbox["payload"] = json::dump(recoveryPayload(db, type, row));
                outbox["base_revision"] = 0;
                outbox["state"] = "PENDING";
                outbox["attempts"] = 0;
                outbox["created_at"] = now;
                db.insert(QStringLiteral("sync_outbox_v4"), outbox);
            }
        }
    });
    setFlag(prefs, kSnapshotKey);
}

void recoverUnsyncedImportedProductsOnce(DbGateway &db, Preferences &prefs)
{
    if (prefs.getBool(kImportedProductsKey).value_or(false))
        return;
    // A null is_synced counts as unsent. Products have no lines, so the row itself serves as the
    // payload.
    db.transaction([&] {
        const Rows rows = db.rawQuery(QStringLiteral(
                "SELECT p.* FROM products p WHERE (p.is_synced = 0 OR p.is_synced IS NULL) AND "
                "NOT EXISTS (SELECT 1 FROM sync_outbox_v4 o WHERE o.entity_type = 'product' AND "
                "o.entity_id = CAST(p.id AS TEXT)) ORDER BY p.id"));
        for (const Json &row : rows) {
            const QString id = recoveryId(row);
            if (!id.isEmpty())
                SyncOutboxV4::enqueue(db, id, QStringLiteral("product"), recoveryOperation(row), row);
        }
    });
    setFlag(prefs, kImportedProductsKey);
}

void reconcileAllOrdersStatusCatchUpOnce(DbGateway &db, Preferences &prefs)
{
    if (prefs.getBool(kOrderCatchUpKey).value_or(false))
        return;
    db.transaction([&] {
        // This return leaves only the transaction's function. The flag is still set afterwards, so
        // the pass is not tried again once the table appears.
        if (!tableExists(db, QStringLiteral("orders")))
            return;
        // Takes the 500 newest orders that are not deleted; older ones are left alone. As deleted
        // orders are filtered out here, the operation below can be a fixed upsert.
        const Rows rows = db.rawQuery(
                QStringLiteral("SELECT * FROM orders WHERE is_deleted = 0 OR is_deleted IS NULL "
                               "ORDER BY created_at DESC LIMIT ?"),
                { kOrderCatchUpLimit });
        for (const Json &row : rows) {
            const QString id = recoveryId(row);
            if (id.isEmpty())
                continue;
            const Json payload = recoveryPayload(db, QStringLiteral("order"), row);
            // Drops the order's outbox rows in every state, dead letters and conflicts included,
            // so that the one queued below carries the current data. Both steps share the
            // transaction, so a failure cannot lose the old row without adding the new one.
            db.rawDelete(QStringLiteral("DELETE FROM sync_outbox_v4 WHERE entity_type = 'order' "
                                        "AND entity_id = ?"),
                         { id.toStdString() });
            // Marks the order as unsent again. The every-cycle pass does not queue it twice,
            // because it finds the new outbox row.
            db.rawUpdate(QStringLiteral("UPDATE orders SET is_synced = 0 WHERE id = ?"),
                         { row["id"] });
            SyncOutboxV4::enqueue(db, id, QStringLiteral("order"), SyncOperation::upsert, payload);
        }
    });
    setFlag(prefs, kOrderCatchUpKey);
}

void recoverUnsyncedAndRejectedEntities(DbGateway &db)
{
    // One transaction, run again as a whole on a lock error.
    db.transaction([&] {
        // Refusals below the limit go back to the push; the fifth makes a dead letter, which
        // stays one (the start-up recovery does the same to rows of five attempts).
        db.rawUpdate(QStringLiteral("UPDATE sync_outbox_v4 SET state = CASE WHEN attempts >= %1 "
                                    "THEN 'DEAD_LETTER' ELSE 'PENDING' END WHERE state = "
                                    "'REJECTED'")
                             .arg(SyncOutboxV4::kMaxAttempts));
        // Both statements below add this to their own condition and rely on their table having an
        // entity_id column. Sales count as settled only when synchronised, the other four kinds
        // also when deleted. All five tables must exist, as SQLite refuses a statement that names
        // a missing one.
        static const QString settledRecord = QStringLiteral(
                "(entity_id IN (SELECT CAST(id AS TEXT) FROM financial_transactions WHERE "
                "is_synced = 1 OR is_deleted = 1) OR entity_id IN (SELECT CAST(id AS TEXT) FROM "
                "orders WHERE is_synced = 1 OR is_deleted = 1) OR entity_id IN (SELECT CAST(id "
                "AS TEXT) FROM customers WHERE is_synced = 1 OR is_deleted = 1) OR entity_id IN "
                "(SELECT CAST(id AS TEXT) FROM products WHERE is_synced = 1 OR is_deleted = 1) "
                "OR entity_id IN (SELECT CAST(id AS TEXT) FROM sales WHERE is_synced = 1))");
        // A conflict about a record synchronised or deleted meanwhile is over.
        db.rawDelete(QStringLiteral("DELETE FROM sync_outbox_v4 WHERE state = 'CONFLICT' AND ")
                     + settledRecord);
        // Only open conflicts are touched, so an earlier resolution time stays.
        db.rawUpdate(QStringLiteral("UPDATE sync_conflicts_v4 SET resolved_at = "
                                    "CURRENT_TIMESTAMP WHERE resolved_at IS NULL AND ")
                     + settledRecord);
        {
            // This has to follow the clean-up above. A deleted but unsent customer whose only
            // outbox row was a conflict has just lost that row, so this loop finds the customer
            // and queues a removal.
            for (const SyncPushedKind &kind : kSyncPushedKinds) {
                const QString name = QLatin1String(kind.table);
                // Skips a kind whose table is missing or has no is_synced column, which would make
                // the query below fail.
                if (!hasColumn(db, name, "is_synced"))
                    continue;
                const QString type = QLatin1String(kind.entityType);
                // Any outbox row of the record, refused or in conflict too, means it is known.
                const Rows rows = db.rawQuery(
                        QStringLiteral("SELECT t.* FROM %1 t WHERE (t.is_synced = 0 OR "
                                       "t.is_synced IS NULL) AND NOT EXISTS (SELECT 1 FROM "
                                       "sync_outbox_v4 o WHERE o.entity_type = ? AND o.entity_id "
                                       "= CAST(t.id AS TEXT)) LIMIT ?")
                                .arg(name),
                        { type.toStdString(), kEveryCycleLimit });
                for (const Json &row : rows) {
                    const QString id = recoveryId(row);
                    if (!id.isEmpty())
                        SyncOutboxV4::enqueue(db,
                                              id,
                                              type,
                                              recoveryOperation(row),
                                              recoveryPayload(db, type, row));
                }
            }
        }
    });
}

// The catch-up follows the snapshot and so replaces the order rows the snapshot has just queued.
// An exception ends the run: passes already finished keep their flags, and the next run starts
// with the one that failed.
void runAll(DbGateway &db, Preferences &prefs)
{
    snapshotPreV4DataOnce(db, prefs);
    recoverUnsyncedImportedProductsOnce(db, prefs);
    reconcileAllOrdersStatusCatchUpOnce(db, prefs);
    recoverUnsyncedAndRejectedEntities(db);
}

} // namespace korvane::SyncRecoveryPasses
