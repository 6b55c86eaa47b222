#include "infrastructure/sync_v4/sync_outbox_v4.h"

#include "infrastructure/sync_v4/sync_stock_effects.h"
#include "platform/clock/clock.h"
#include "platform/crypto/uuid.h"
#include "platform/errors/app_error.h"
#include "platform/logging/log_categories.h"

#include <algorithm>
#include <cmath>

namespace korvane {
namespace {

// Far below SQLite's limit on bound parameters, whatever a server's answer lists.
constexpr qsizetype kIdsPerStatement = 500;

// Every queued row is stamped: its UTC text is written straight from the instant, with no
// local time worked out and converted back first.
QString nowUtcText()
{
    return json::utcIso8601(Clock::instance().nowMs());
}

// Runs `statement` (SQL holding one "%1" for the placeholder list) over `values` in chunks and
// sums the rows it changed; `leading` arguments come before each chunk's values.
template<typename Values>
int updateEach(const SyncDbExecutor &db,
               const QString &statement,
               const Values &values,
               const SqlArgs &leading = {})
{
    int changed = 0;
    for (qsizetype start = 0; start < qsizetype(values.size()); start += kIdsPerStatement) {
        const qsizetype end = std::min<qsizetype>(start + kIdsPerStatement, values.size());
        SqlArgs args = leading;
        for (qsizetype i = start; i < end; ++i)
            args.emplace_back(values[i]);
        const QString marks = QStringList(end - start, QStringLiteral("?")).join(QLatin1Char(','));
        changed += db->rawUpdate(statement.arg(marks), args);
    }
    return changed;
}

} // namespace

QString syncOperationText(SyncOperation operation)
{
    return operation == SyncOperation::remove ? QStringLiteral("DELETE") : QStringLiteral("UPSERT");
}

QString syncOutboxStateText(SyncOutboxState state)
{
    switch (state) {
    case SyncOutboxState::pending:
        return QStringLiteral("PENDING");
    case SyncOutboxState::sending:
        return QStringLiteral("SENDING");
    case SyncOutboxState::conflict:
        return QStringLiteral("CONFLICT");
    case SyncOutboxState::rejected:
        return QStringLiteral("REJECTED");
    case SyncOutboxState::deadLetter:
        return QStringLiteral("DEAD_LETTER");
    }
    return QStringLiteral("PENDING");
}

void SyncOutboxV4::ensureSchema(const SyncDbExecutor &db)
{
    db.ensureOnce("sync_outbox_v4", [](DbExecutor &e) {
        createSchemaObjects(e,
                            { "sync_outbox_v4",
                              "idx_sync_outbox_v4_state",
                              "idx_sync_outbox_v4_entity",
                              "sync_cursor_v4",
                              "sync_applied_events",
                              "idx_sync_applied_events_product",
                              "idx_sync_applied_events_entity" });
        try {
            const Rows columns
                    = e.rawQuery(QStringLiteral("PRAGMA table_info(sync_outbox_v4)"), {});
            const auto has = [&](const char *name) {
                return std::any_of(columns.begin(), columns.end(), [&](const Json &c) {
                    return json::text(c, "name") == QLatin1String(name);
                });
            };
            if (!has("base_revision"))
                e.execute(QStringLiteral("ALTER TABLE sync_outbox_v4 ADD COLUMN base_revision "
                                         "INTEGER NOT NULL DEFAULT 0"));
            if (!has("sent"))
                e.execute(QStringLiteral("ALTER TABLE sync_outbox_v4 ADD COLUMN sent INTEGER NOT "
                                         "NULL DEFAULT 0"));
        } catch (...) {
            // A column that cannot be added shows in the first insert that needs it.
            qCWarning(lcSync).noquote() << "Outbox column not added:" << currentErrorText();
        }
    });
}

namespace {

void outboxAddPending(const SyncDbExecutor &db,
                      const QString &entityId,
                      const QString &entityType,
                      SyncOperation operation,
                      qint64 baseRevision,
                      const std::string &payloadText,
                      const QString &now)
{
    // The payload is dump's text, well-formed UTF-8 (it replaces what is not), bound as it is
    // without a trip through UTF-16 and back. Every write queues its rows here: one prepared
    // statement, its arguments bound as they are, with no row map or Json values between.
    static const std::string insert
            = "INSERT INTO sync_outbox_v4 (mutation_id, entity_type, entity_id, operation, "
              "payload, base_revision, state, attempts, created_at) "
              "VALUES (?, ?, ?, ?, ?, ?, ?, 0, ?)";
    const QString mutationId = crypto::uuidV4();
    db->rawInsertBound(insert, [&](SqlBinding &row) {
        row.text(mutationId)
                .text(entityType)
                .text(entityId)
                .text(syncOperationText(operation))
                .heldText(payloadText)
                .integer(baseRevision)
                .text(syncOutboxStateText(SyncOutboxState::pending))
                .text(now);
    });
}

// Runs one enqueue. The schema is checked once per connection; a row that then fails to go in may
// have met a table dropped or rebuilt since, so the next row checks again.
template<typename Work>
void queueChecked(const SyncDbExecutor &db, Work &&work)
{
    try {
        SyncOutboxV4::ensureSchema(db);
        work();
    } catch (...) {
        db.forgetChecks();
        throw;
    }
}

} // namespace

void SyncOutboxV4::enqueue(const SyncDbExecutor &db,
                           const QString &entityId,
                           const QString &entityType,
                           SyncOperation operation,
                           const Json &payload)
{
    enqueueText(db, entityId, entityType, operation, json::dump(payload));
}

void SyncOutboxV4::enqueueText(const SyncDbExecutor &db,
                               const QString &entityId,
                               const QString &entityType,
                               SyncOperation operation,
                               std::string payloadText)
{
    queueChecked(db, [&] {
        const qint64 baseRevision = readGlobalCursor(db).value_or(0);
        const Json payload(std::move(payloadText));
        const QString now = nowUtcText();

        // A row that went out once may be stored by the server already under its mutation id,
        // which then answers a second send from what it holds: a newer change gets a row of its
        // own.
        const Rows waiting = db->rawQuery(
                QStringLiteral("SELECT id FROM sync_outbox_v4 WHERE entity_type = ? AND "
                               "entity_id = ? AND state = 'PENDING' AND sent = 0 ORDER BY id "
                               "DESC LIMIT 1"),
                { entityType, entityId });
        if (!waiting.empty()) {
            db->rawUpdate(QStringLiteral("UPDATE sync_outbox_v4 SET operation = ?, payload = ?, "
                                         "attempts = 0, created_at = ? WHERE id = ?"),
                          { syncOperationText(operation), payload, now, waiting.front()["id"] });
            return;
        }
        outboxAddPending(db,
                         entityId,
                         entityType,
                         operation,
                         baseRevision,
                         payload.get_ref<const std::string &>(),
                         now);
    });
}

void SyncOutboxV4::enqueueInserted(const SyncDbExecutor &db,
                                   const QString &entityId,
                                   const QString &entityType,
                                   const Json &payload)
{
    queueChecked(db, [&] {
        outboxAddPending(db,
                         entityId,
                         entityType,
                         SyncOperation::upsert,
                         readGlobalCursor(db).value_or(0),
                         json::dump(payload),
                         nowUtcText());
        SyncStockEffects::recordQueued(db, entityType, entityId, payload);
    });
}

void SyncOutboxV4::enqueueInsertedText(const SyncDbExecutor &db,
                                       const QString &entityId,
                                       const QString &entityType,
                                       std::string payloadText)
{
    queueChecked(db, [&] {
        // A sale or a return lists the stock it moved in its payload, read back as a value.
        const std::optional<Json> payload = SyncStockEffects::movesStock(entityType)
                ? json::parse(payloadText)
                : std::nullopt;
        outboxAddPending(db,
                         entityId,
                         entityType,
                         SyncOperation::upsert,
                         readGlobalCursor(db).value_or(0),
                         payloadText,
                         nowUtcText());
        if (payload)
            SyncStockEffects::recordQueued(db, entityType, entityId, *payload);
    });
}

qint64 SyncOutboxV4::getPendingCount(const SyncDbExecutor &db)
{
    ensureSchema(db);
    const Rows rows = db->rawQuery(QStringLiteral("SELECT COUNT(*) AS count FROM sync_outbox_v4 "
                                                  "WHERE state = 'PENDING' OR state = 'SENDING'"),
                                   {});
    return rows.empty() || !rows.front()["count"].is_number() ? 0
                                                              : rows.front()["count"].get<qint64>();
}

qint64 SyncOutboxV4::countInState(const SyncDbExecutor &db, SyncOutboxState state)
{
    const Rows rows = db->rawQuery(
            QStringLiteral("SELECT COUNT(*) AS count FROM sync_outbox_v4 WHERE state = ?"),
            { syncOutboxStateText(state) });
    return rows.empty() ? 0 : rows.front()["count"].get<qint64>();
}

std::optional<qint64> SyncOutboxV4::readGlobalCursor(const SyncDbExecutor &db)
{
    const Rows rows = db->rawQuery(
            QStringLiteral("SELECT cursor FROM sync_cursor_v4 WHERE key = 'global' LIMIT 1"), {});
    if (rows.empty())
        return std::nullopt;
    const Json &cursor = rows.front()["cursor"];
    if (cursor.is_number_integer())
        return cursor.get<qint64>();
    if (cursor.is_number_float() && std::isfinite(cursor.get<double>()))
        return static_cast<qint64>(std::trunc(cursor.get<double>()));
    throw StateError(QStringLiteral("The stored sync cursor is not a number: ")
                     + QString::fromStdString(json::dump(cursor)));
}

void SyncOutboxV4::storeGlobalCursor(const SyncDbExecutor &db, qint64 cursor)
{
    db->rawInsert(QStringLiteral("INSERT OR REPLACE INTO sync_cursor_v4 (key, cursor) "
                                 "VALUES ('global', ?)"),
                  { cursor });
}

int SyncOutboxV4::requeueSending(const SyncDbExecutor &db)
{
    return db->rawUpdate(QStringLiteral("UPDATE sync_outbox_v4 SET state = 'PENDING' "
                                        "WHERE state = 'SENDING'"),
                         {});
}

Rows SyncOutboxV4::pendingBatch(const SyncDbExecutor &db, int limit)
{
    ensureSchema(db);
    // A product waits for the sales and returns made here that moved it: sent first, each is
    // counted once by the server, and the product's figure then already holds them.
    return db->rawQuery(QStringLiteral("SELECT * FROM sync_outbox_v4 o WHERE state = 'PENDING' "
                                       "AND NOT ")
                                + SyncStockEffects::heldProductCondition()
                                + QStringLiteral(" ORDER BY id ASC LIMIT ?"),
                        { limit });
}

void SyncOutboxV4::markSending(const SyncDbExecutor &db, const std::vector<qint64> &ids)
{
    updateEach(db,
               QStringLiteral("UPDATE sync_outbox_v4 SET state = 'SENDING', sent = 1 WHERE id IN "
                              "(%1)"),
               ids);
}

void SyncOutboxV4::markSent(const SyncDbExecutor &db, const Rows &rows)
{
    for (const Json &row : rows) {
        const Json &payload = row["payload"];
        db->rawUpdate(QStringLiteral("UPDATE sync_outbox_v4 SET state = 'SENDING', sent = 1, "
                                     "payload = ?, base_revision = ? WHERE id = ?"),
                      { payload.is_string() ? payload : Json(json::dump(payload)),
                        row["base_revision"],
                        row["id"] });
    }
}

int SyncOutboxV4::markAcknowledged(const SyncDbExecutor &db, const QStringList &mutationIds)
{
    return updateEach(db,
                      QStringLiteral("DELETE FROM sync_outbox_v4 WHERE mutation_id IN (%1)"),
                      mutationIds);
}

int SyncOutboxV4::markConflict(const SyncDbExecutor &db, const QStringList &mutationIds)
{
    return updateEach(db,
                      QStringLiteral("UPDATE sync_outbox_v4 SET state = 'CONFLICT' "
                                     "WHERE mutation_id IN (%1)"),
                      mutationIds);
}

int SyncOutboxV4::rebaseProductConflicts(const SyncDbExecutor &db)
{
    // The server refused them and holds nothing of them: they are built anew.
    return db->rawUpdate(QStringLiteral("UPDATE sync_outbox_v4 SET state = 'PENDING', sent = 0, "
                                        "base_revision = ? WHERE state = 'CONFLICT' AND "
                                        "entity_type = 'product'"),
                         { readGlobalCursor(db).value_or(0) });
}

int SyncOutboxV4::markRejected(const SyncDbExecutor &db, const QStringList &mutationIds)
{
    // One statement, so the state follows the attempts the row had before this refusal.
    return updateEach(db,
                      QStringLiteral("UPDATE sync_outbox_v4 SET state = CASE WHEN attempts >= ? "
                                     "THEN 'DEAD_LETTER' ELSE 'REJECTED' END, "
                                     "attempts = attempts + 1 WHERE mutation_id IN (%1)"),
                      mutationIds,
                      { kMaxAttempts - 1 });
}

int SyncOutboxV4::markPushFailed(const SyncDbExecutor &db)
{
    return db->rawUpdate(QStringLiteral("UPDATE sync_outbox_v4 SET state = 'PENDING', "
                                        "attempts = attempts + 1 WHERE state = 'SENDING'"),
                         {});
}

} // namespace korvane
