#pragma once

#include "infrastructure/database/gateway/sql_value.h"
#include "infrastructure/sync_v4/sync_db_executor.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace korvane {

// What a change does to its record on the server.
enum class SyncOperation { upsert, remove };

// "UPSERT" or "DELETE".
QString syncOperationText(SyncOperation operation);

// Where an outbox row stands. A row the server acknowledged is deleted, so it has no state.
enum class SyncOutboxState {
    pending, // waiting to be pushed
    sending, // in the batch being pushed
    conflict, // the server holds a newer change of the record from another device
    rejected, // refused by the server; pushed again later
    deadLetter, // refused too often; never pushed again
};

// "PENDING", "SENDING", "CONFLICT", "REJECTED" or "DEAD_LETTER".
QString syncOutboxStateText(SyncOutboxState state);

// The outbox of the legacy database (`sync_outbox_v4`) and its pull cursor (`sync_cursor_v4`).
//
// Every legacy repository calls `enqueue` inside the transaction that changes a synchronised
// record, so the change and its outbox row commit or roll back together. The sync cycle reads the
// waiting rows oldest first and moves them by the server's answer. Every call runs on the
// executor it is given and fails with its database error; nothing is caught here, so a record
// change is never committed without its row.
class SyncOutboxV4
{
public:
    static constexpr int kPushBatchSize = 100;
    // The refusal that makes a row a dead letter.
    static constexpr int kMaxAttempts = 5;

    // Creates the outbox, its index and the cursor table when missing, and adds `base_revision`
    // to an outbox of an older version; once per database for the run of the program.
    static void ensureSchema(const SyncDbExecutor &db);

    // Records a change of one record. When the record already has a PENDING row (a change not yet
    // pushed), that row takes the new operation and payload and keeps its place, mutation id and
    // base revision; otherwise a new PENDING row is added with a new mutation id and the current
    // pull cursor as its base revision.
    static void enqueue(const SyncDbExecutor &db,
                        const QString &entityId,
                        const QString &entityType,
                        SyncOperation operation,
                        const Json &payload);
    // The same with the payload given as its JSON text, as json::dump writes it: for a writer
    // that spells the record's text without building it as a value first.
    static void enqueueText(const SyncDbExecutor &db,
                            const QString &entityId,
                            const QString &entityType,
                            SyncOperation operation,
                            std::string payloadText);
    // `enqueue` for a record this transaction has just inserted under a primary key its table
    // never gives back (no row of it is ever deleted): no row can name it yet, so none is looked
    // for among the waiting ones, which would read every one of them.
    static void enqueueInserted(const SyncDbExecutor &db,
                                const QString &entityId,
                                const QString &entityType,
                                const Json &payload);
    static void enqueueInsertedText(const SyncDbExecutor &db,
                                    const QString &entityId,
                                    const QString &entityType,
                                    std::string payloadText);

    // Rows still to be pushed: PENDING and SENDING.
    static qint64 getPendingCount(const SyncDbExecutor &db);
    static qint64 countInState(const SyncDbExecutor &db, SyncOutboxState state);

    // The server revision up to which changes have been pulled (the "global" cursor row); none
    // before the first pull. Throws StateError when the stored cursor is not a number.
    static std::optional<qint64> readGlobalCursor(const SyncDbExecutor &db);
    static void storeGlobalCursor(const SyncDbExecutor &db, qint64 cursor);

    // --- the push loop ---------------------------------------------------------------------

    // Rows a cycle left SENDING go back to PENDING with their attempts (the cycle's first step).
    static int requeueSending(const SyncDbExecutor &db);
    // The oldest PENDING rows (ascending `id`), every column.
    static Rows pendingBatch(const SyncDbExecutor &db, int limit = kPushBatchSize);
    // Product pushes refused for a newer change from elsewhere go out again, with a base of the
    // cursor the pull has reached; the push builds them from the row as it then stands.
    static int rebaseProductConflicts(const SyncDbExecutor &db);
    static void markSending(const SyncDbExecutor &db, const std::vector<qint64> &ids);
    // The rows of a push, each with the payload and base it goes with: kept, so a send again
    // carries what the server may hold already.
    static void markSent(const SyncDbExecutor &db, const Rows &rows);
    // Deletes the acknowledged rows.
    static int markAcknowledged(const SyncDbExecutor &db, const QStringList &mutationIds);
    static int markConflict(const SyncDbExecutor &db, const QStringList &mutationIds);
    // One more attempt each; REJECTED, or DEAD_LETTER at the kMaxAttempts-th refusal.
    static int markRejected(const SyncDbExecutor &db, const QStringList &mutationIds);
    // A push that failed as a whole: every SENDING row is PENDING again with one more attempt.
    static int markPushFailed(const SyncDbExecutor &db);
};

} // namespace korvane
