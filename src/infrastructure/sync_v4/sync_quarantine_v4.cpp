/*
 * Writes pulled changes that could not be applied into a local table, and tells such failures
 * apart from a database that was only unavailable. Recording first makes sure the table exists,
 * then builds the row from the change and inserts it. The availability test writes nothing, so a
 * caller has to ask it before deciding to record.
 */
#include "infrastructure/sync_v4/sync_quarantine_v4.h"

#include "infrastructure/database/gateway/database_exceptions.h"
#include "infrastructure/database/gateway/local_database.h"
#include "infrastructure/migration/cutoff_maintenance_active_exception.h"
#include "platform/clock/clock.h"

namespace korvane {

void SyncQuarantineV4::ensureTable(const SyncDbExecutor &db)
{
    db.ensureOnce("sync_quarantine_v4", [](DbExecutor &e) {
        createSchemaObjects(e, { "sync_quarantine_v4", "idx_sync_quarantine_v4_created" });
    });
}

Json SyncQuarantineV4::rowFor(const QString &source,
                              const Json &change,
                              const QString &errorMessage)
{
    const QString mutationId = json::text(change, "mutation_id");
    // A change that is not an object gets the end iterator, so the test for a missing payload
    // below covers it too.
    const auto payload = change.is_object() ? change.find("payload") : change.end();
    Json row = Json::object();
    row["source"] = source;
    row["mutation_id"] = mutationId.isEmpty() ? Json() : Json(mutationId);
    row["entity_type"] = json::text(change, "entity_type");
    row["entity_id"] = json::text(change, "entity_id");
    row["operation"]
            = json::text(change,
                         "operation",
                         source == sourceMaterializer ? QStringLiteral("UPSERT") : QString());
    // The end test must come first, because the iterator may be read only when a payload was
    // found. The payload is stored as JSON text.
    row["payload"]
            = payload == change.end() || payload->is_null() ? std::string() : json::dump(*payload);
    row["error_message"] = errorMessage;
    row["quarantined_at"] = json::toIso8601(Clock::instance().nowUtc());
    return row;
}

// The error has to hold an exception: it is thrown again here so that the catch clauses can sort
// it by type, and rethrowing a null pointer is undefined. An unlisted type counts as a failure of
// the change itself.
bool SyncQuarantineV4::isDatabaseUnavailable(const std::exception_ptr &error)
{
    if (LocalDatabase::isDatabaseLocked(error))
        return true;
    try {
        std::rethrow_exception(error);
    } catch (const DatabaseClosedException &) {
        return true;
    } catch (const CutoffMaintenanceActiveException &) {
        return true;
    } catch (...) {
        return false;
    }
}

qint64 SyncQuarantineV4::record(const SyncDbExecutor &db,
                                const QString &source,
                                const Json &change,
                                const QString &errorMessage)
{
    ensureTable(db);
    return db->insert(QStringLiteral("sync_quarantine_v4"),
                      rowFor(source, change, errorMessage),
                      ConflictAlgorithm::none);
}

} // namespace korvane
