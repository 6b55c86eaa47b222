/*
 * Moves waiting sync events from the database to the server and records what became of each. One
 * processOutbox call handles one batch: waitingBatch reads it, a copy carrying server ids is
 * pushed, and the outcome is written back either event by event through applyVerdicts or alike for
 * the whole batch through recordBatchFailure. Both write inside a single transaction and end in
 * outboxSetRow. The sync_events rows hold the state between calls: PENDING and TRANSIENT_ERROR
 * rows are picked up again, while SYNCED, CONFLICT and REJECTED rows are passed over.
 */
#include "core_next/infrastructure/sync/sync_v4_outbox_processor.h"

#include "core_next/infrastructure/database/core_app_database.h"
#include "platform/crypto/uuid.h"

#include <QHash>
#include <QSet>

namespace korvane::core_next {
namespace {

// Matched exactly and with case. A code that is not listed counts as temporary, so its event is
// tried again until the attempt limit.
const QStringList kFatalRejections {
    QStringLiteral("invalid_mutation"),       QStringLiteral("invalid_sale"),
    QStringLiteral("invalid_sale_item"),      QStringLiteral("sale_total_mismatch"),
    QStringLiteral("invalid_credit_payment"), QStringLiteral("invalid_full_payment"),
    QStringLiteral("invalid_customer"),       QStringLiteral("immutable_sale"),
    QStringLiteral("immutable_refund"),       QStringLiteral("stale_before_operational_reset"),
    QStringLiteral("sale_payload_conflict"),  QStringLiteral("mutation_payload_conflict"),
    QStringLiteral("refund_actor_required"),
};

// Put before the last error text, so a row that ran out of attempts can be told from one refused
// outright.
const QString kMaxAttemptsPrefix = QStringLiteral("max_attempts_exceeded: ");

// The row is found by its local event id, so pass events of the original batch, not of the copy
// with server ids. A null lastError clears the text of an earlier failure.
void outboxSetRow(DbExecutor &tx, const SyncMutation &event, const QString &state, qint64 attempts,
                  const Json &lastError, qint64 baseRevision)
{
    tx.rawUpdate(QStringLiteral("UPDATE sync_events SET sync_state = ?, attempts = ?, last_error = ?, "
                                "base_revision = ? WHERE event_id = ?"),
                 { state, attempts, lastError, baseRevision, event.eventId });
}

// A failed attempt: rejected when fatal or at the 25th, otherwise left to try again. A fatal
// rejection of the event itself still names the attempt limit when it reached it.
void outboxFailedAttempt(DbExecutor &tx, const SyncMutation &event, bool fatal, const QString &text,
                         bool ownVerdict = false)
{
    // The attempt just made is counted here: a row holding 23 becomes 24 and waits again, a row
    // holding 24 becomes 25 and is rejected.
    const qint64 attempts = event.attempts + 1;
    const bool atLimit = attempts >= SyncV4OutboxProcessor::kMaxAttempts;
    // With ownVerdict, invalid_sale on attempt 3 is stored as it is, and on attempt 25 as
    // "max_attempts_exceeded: invalid_sale". A fatal failure of the whole batch keeps its plain
    // text even at the limit.
    if (fatal && !(ownVerdict && atLimit))
        outboxSetRow(tx, event, QStringLiteral("REJECTED"), attempts, text, event.baseRevision);
    else if (atLimit)
        outboxSetRow(tx, event, QStringLiteral("REJECTED"), attempts, QString(kMaxAttemptsPrefix + text),
                     event.baseRevision);
    else
        outboxSetRow(tx, event, QStringLiteral("TRANSIENT_ERROR"), attempts, text, event.baseRevision);
}

} // namespace

SyncV4OutboxProcessor::SyncV4OutboxProcessor(std::shared_ptr<CoreAppDatabase> database,
                                             std::shared_ptr<SyncV4HttpClient> client)
    : m_database(std::move(database))
    , m_client(std::move(client))
{ }

// The derived id depends on the event id alone, so each retry sends the same one and applyVerdicts
// can compute it again to find the event in the answer.
QString SyncV4OutboxProcessor::serverMutationId(const QString &eventId)
{
    return SyncMutation::matchesUuidPattern(eventId) ? eventId
                                                     : crypto::uuidV5(crypto::UuidNamespaceOid, eventId).toLower();
}

bool SyncV4OutboxProcessor::isFatalRejection(const QString &code)
{
    return kFatalRejections.contains(code);
}

// With a group stamped 100 and 300 and a lone event at 200, both group events sort under 100 and
// go first. The subquery looks at the group's rows in every state, so a partly sent group keeps
// its place. Without a group id it finds nothing, and the event's own timestamp counts. The limit
// counts rows, so a group can continue in the next batch.
QList<SyncMutation> SyncV4OutboxProcessor::waitingBatch()
{
    // Groups stay together in causal order, and go in the order of their first event.
    const Rows rows = m_database->executor().rawQuery(
            QStringLiteral("SELECT e.* FROM sync_events e WHERE e.sync_state IN ('PENDING', "
                           "'TRANSIENT_ERROR') ORDER BY COALESCE((SELECT MIN(g.client_timestamp) "
                           "FROM sync_events g WHERE g.group_id = e.group_id), e.client_timestamp), "
                           "COALESCE(e.group_id, e.event_id), e.causal_sequence, e.client_timestamp "
                           "LIMIT %1")
                    .arg(kBatchSize),
            {});
    QList<SyncMutation> batch;
    for (const Json &row : rows)
        batch << SyncMutation::fromDbRow(row);
    return batch;
}

QCoro::Task<OutboxProcessResult> SyncV4OutboxProcessor::processOutbox()
{
    const QList<SyncMutation> batch = waitingBatch();
    if (batch.isEmpty())
        co_return OutboxProcessResult {};
    // The ids are replaced in a copy because the row updates need the local ids kept in batch.
    QList<SyncMutation> sent = batch;
    for (SyncMutation &m : sent)
        m.eventId = serverMutationId(m.eventId);

    std::optional<SyncPushResponseDto> answer;
    try {
        QCoro::Task<SyncPushResponseDto> pushing = m_client->push(sent);
        answer = co_await pushing;
    } catch (const SyncBadRequestException &e) {
        // The derived exception kinds must be caught before SyncException, or its handler would
        // take them. A bad request rejects every event of the batch on the first try.
        recordBatchFailure(batch, true, e.message());
        co_return OutboxProcessResult { e.message() };
    } catch (const SyncConflictException &e) {
        // A conflict for the whole request is final only when its code is a listed one. The rows
        // then store that code, while the caller still gets the message.
        const bool fatal = e.errorCode() && isFatalRejection(*e.errorCode());
        recordBatchFailure(batch, fatal, fatal ? *e.errorCode() : e.message());
        co_return OutboxProcessResult { e.message() };
    } catch (const SyncException &e) {
        recordBatchFailure(batch, false, e.message());
        co_return OutboxProcessResult { e.message() };
    } catch (const std::exception &e) {
        const QString text = QString::fromUtf8(e.what());
        recordBatchFailure(batch, false, text);
        co_return OutboxProcessResult { text };
    }
    try {
        // If the verdicts cannot be applied, the batch counts as a failed attempt. Events that go
        // out again do so under the same server ids.
        applyVerdicts(batch, *answer);
    } catch (const std::exception &e) {
        const QString text = QString::fromUtf8(e.what());
        recordBatchFailure(batch, false, text);
        co_return OutboxProcessResult { text };
    }
    // No error here means the push and the write-back went through; single events may still have
    // been rejected or be in conflict.
    co_return OutboxProcessResult {};
}

void SyncV4OutboxProcessor::applyVerdicts(const QList<SyncMutation> &batch,
                                          const SyncPushResponseDto &answer)
{
    QHash<QString, qint64> acked;
    for (const SyncPushAckResult &a : answer.results)
        acked.insert(a.mutationId, a.revision);
    QHash<QString, qint64> conflicts;
    for (const SyncPushConflict &c : answer.conflicts)
        conflicts.insert(c.mutationId, c.serverRevision);
    QHash<QString, QString> rejected;
    // A rejection without an id cannot be tied to an event. Its event ends as unacknowledged
    // unless another list names it.
    for (const SyncPushRejected &r : answer.rejected)
        if (r.mutationId)
            rejected.insert(*r.mutationId, r.error);
    // The answer may name an event by its local id or by the server id, so both are tried, the
    // local one first.
    const auto lookup = [](const auto &map, const SyncMutation &event) {
        auto it = map.constFind(event.eventId);
        if (it == map.constEnd())
            it = map.constFind(serverMutationId(event.eventId));
        return it;
    };

    m_database->writeTransaction(QStringLiteral("SyncV4OutboxProcessor.applyVerdicts"), [&](DbExecutor &tx) {
        for (const SyncMutation &event : batch) {
            // The order of the branches decides when an id is in several lists: acknowledgement
            // wins over conflict, and conflict over rejection.
            if (const auto a = lookup(acked, event); a != acked.constEnd()) {
                // Attempts stay as they were and the old error is cleared. A revision of 0 or less
                // does not replace the known base revision.
                outboxSetRow(tx, event, QStringLiteral("SYNCED"), event.attempts, Json(),
                             *a > 0 ? *a : event.baseRevision);
            } else if (const auto c = lookup(conflicts, event); c != conflicts.constEnd()) {
                outboxSetRow(tx, event, QStringLiteral("CONFLICT"), event.attempts,
                             QString(QStringLiteral("Sunucu revizyonu ile çakışma (rev: %1)").arg(*c)),
                             *c > 0 ? *c : event.baseRevision);
            } else if (const auto r = lookup(rejected, event); r != rejected.constEnd()) {
                outboxFailedAttempt(tx, event, isFatalRejection(*r), *r, true);
            } else {
                // An event that no list names is tried again, but the attempt counts, so a server
                // that keeps silent about it leads to rejection at the limit.
                outboxFailedAttempt(tx, event, false, QStringLiteral("unacknowledged_by_server"));
            }
        }
    });
}

void SyncV4OutboxProcessor::recordBatchFailure(const QList<SyncMutation> &batch, bool fatal,
                                               const QString &text)
{
    m_database->writeTransaction(QStringLiteral("SyncV4OutboxProcessor.recordBatchFailure"),
                                 [&](DbExecutor &tx) {
                                     for (const SyncMutation &event : batch)
                                         outboxFailedAttempt(tx, event, fatal, text);
                                 });
}

} // namespace korvane::core_next
