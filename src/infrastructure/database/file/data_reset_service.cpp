/*
 * Clears local data at several depths: hiding the catalogue, emptying the operational tables,
 * removing the image folder or resetting the whole database. The table operations work through the
 * gateway's transaction, whereas the image folder is deleted on disk, where no rollback brings it
 * back. Emptying the tables depends on its order of steps: triggers off, rows deleted, triggers on
 * again.
 */
#include "infrastructure/database/file/data_reset_service.h"

#include "infrastructure/database/gateway/database_exceptions.h"
#include "infrastructure/database/file/database_manager.h"
#include "infrastructure/database/gateway/db_gateway.h"
#include "infrastructure/database/schema/database_schema.h"
#include "infrastructure/database/schema/database_triggers.h"
#include "infrastructure/database/gateway/sql_value.h"
#include "platform/clock/clock.h"
#include "platform/json/json.h"
#include "platform/paths/app_paths.h"

#include <QDir>

namespace korvane {

void DataResetService::clearProductCatalog(DbGateway &gateway)
{
    const QString now = json::toIso8601(Clock::instance().nowUtc());
    gateway.transaction([&] {
        // An earlier deletion time survives: NULLIF turns an empty deleted_at into NULL, and
        // COALESCE then fills only NULL with the present time. There is no WHERE, so rows deleted
        // long ago also get the new updated_at.
        gateway.rawUpdate(QStringLiteral("UPDATE products SET is_active = 0, is_deleted = 1, "
                                         "deleted_at = COALESCE(NULLIF(deleted_at, ''), ?), "
                                         "updated_at = ?, is_synced = 1"),
                          { now, now });
        gateway.rawDelete(
                QStringLiteral("DELETE FROM sync_outbox_v4 WHERE entity_type = 'product'"));
        gateway.rawDelete(
                QStringLiteral("DELETE FROM sync_conflicts_v4 WHERE entity_type = 'product'"));
    });
}

void DataResetService::clearOperationalTables(DbGateway &gateway)
{
    // Item tables stand before the tables that own them, and products come last. Where foreign
    // keys are enforced, a remaining child row could block the delete of its parent, so keep this
    // order when adding a table.
    static const char *const kTables[] = {
        "refund_items", "refunds", "inventory_movements",
        "sale_items",   "sales",   "customer_order_items",
        "order_items",  "orders",  "financial_transactions",
        "products",
    };
    gateway.transaction([&] {
        // The triggers are dropped and installed on the transaction's own connection.
        SQLite::Database &db = gateway.connection();
        DatabaseTriggers::dropTriggers(db);
        try {
            for (const char *table : kTables)
                deleteIfPresent(gateway, QString::fromLatin1(table));
            gateway.rawDelete(QStringLiteral("DELETE FROM customers WHERE id != '' AND id != "
                                             "'default'"));
            deleteIfPresent(gateway, QStringLiteral("sync_outbox_v4"));
            deleteIfPresent(gateway, QStringLiteral("sync_conflicts_v4"));
            deleteIfPresent(gateway, QStringLiteral("sync_applied_events"));
        } catch (...) {
            // The triggers return before the error travels on, so the ledger is guarded again even
            // if an enclosing transaction carries on.
            DatabaseTriggers::createTriggers(db);
            throw;
        }
        DatabaseTriggers::createTriggers(db);
    });
}

void DataResetService::deleteIfPresent(DbGateway &gateway, const QString &table)
{
    try {
        // A table name cannot be bound as a parameter, so it is checked as an identifier before
        // being joined to the statement.
        gateway.rawDelete(QStringLiteral("DELETE FROM ") + sql::checkedIdentifier(table));
    } catch (const SqliteException &error) {
        // SQLite reports a missing table with its general error code, which other mistakes share,
        // so only the message text tells them apart. Other errors go on to the caller.
        if (!error.message().toLower().contains(QLatin1String("no such table")))
            throw;
    }
}

void DataResetService::clearProductImages(const QString &supportDirectory)
{
    const QString base
            = supportDirectory.isEmpty() ? AppPaths::applicationSupport() : supportDirectory;
    QDir folder(QDir(base).filePath(QStringLiteral("product_images")));
    // A missing folder counts as cleared. On failure some of the images may already be gone, since
    // removeRecursively goes on past files it cannot delete.
    if (folder.exists() && !folder.removeRecursively())
        throw DatabaseFileException(QStringLiteral("Ürün görselleri klasörü silinemedi: ")
                                    + folder.path());
}

void DataResetService::resetLocalDatabase(LocalDatabase &database)
{
    DatabaseManager::resetDatabase(database);
}

} // namespace korvane
