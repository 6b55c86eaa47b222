#pragma once

#include "infrastructure/sync_v4/sync_db_executor.h"
#include "platform/json/json.h"

#include <QString>

#include <exception>

namespace korvane {

// The record of pulled changes that could not be applied (`sync_quarantine_v4`): each is kept
// here and skipped, so one bad record never blocks the rest of the synchronisation. Only added
// to; the rows stay for support.
class SyncQuarantineV4
{
public:
    // Where a quarantined change came from.
    static inline const QString sourceBootstrap = QStringLiteral("bootstrap");
    static inline const QString sourcePull = QStringLiteral("pull");
    // A change of a kind the applying code does not know.
    static inline const QString sourceMaterializer = QStringLiteral("materializer");
    static inline const QString unknownEntityType = QStringLiteral("unknown_entity_type");

    // Creates the table and its index when missing; once per database for the run.
    static void ensureTable(const SyncDbExecutor &db);

    // The row that records `change` (a pulled change map: mutation_id, entity_type, entity_id,
    // operation, payload): values as text, a missing or empty mutation id as null, a missing
    // payload as "", a missing operation as "" (or "UPSERT" for the materializer's), stamped
    // with the clock's time in UTC.
    static Json rowFor(const QString &source, const Json &change, const QString &errorMessage);

    // Whether `error` says only that the database could not be written just then (locked, busy,
    // closed, or held by the cut-off work) rather than anything about the change: a change that
    // failed so is not quarantined, its page fails and comes again.
    static bool isDatabaseUnavailable(const std::exception_ptr &error);

    // Inserts rowFor(...) and gives the new row's id; the caller decides whether this runs inside
    // its transaction and what a failure does.
    static qint64 record(const SyncDbExecutor &db,
                         const QString &source,
                         const Json &change,
                         const QString &errorMessage);
};

} // namespace korvane
