/*
 * Keeps the database row of a card payment and moves its state along as the attempt proceeds.
 * recordPending comes first: it looks the idempotency key up, reuses that row or inserts a new
 * one, and returns the id the later calls need. The public mark and record calls end in the
 * private mark, which updates only the columns it is handed, so what earlier steps stored stays in
 * the row. A stored authorization code, not the state, is what makes a row count as approved when
 * the key is looked up again.
 */
#include "infrastructure/payments/terminal_payment_journal.h"

#include "domain/utils/flexible_date_time.h"
#include "platform/clock/clock.h"
#include "platform/crypto/uuid.h"

namespace korvane {

namespace {

// Used for inserts and updates; the SELECT in findByIdempotencyKey spells the table name out
// itself, so a rename has to touch both.
const QString kIntentsTable = QStringLiteral("terminal_payment_intents");

QString journalNowUtc()
{
    return toIso8601String(Clock::instance().nowUtc());
}

} // namespace

TerminalPaymentJournal::TerminalPaymentJournal(std::shared_ptr<DbGateway> gateway)
    : m_gateway(std::move(gateway))
{ }

std::optional<TerminalPaymentIntent>
TerminalPaymentJournal::findByIdempotencyKey(const QString &idempotencyKey)
{
    const Rows rows = m_gateway->rawQuery(
            QStringLiteral("SELECT id, state, terminal_transaction_id, authorization_code, amount, "
                           "error_message FROM terminal_payment_intents "
                           "WHERE idempotency_key = ? LIMIT 1"),
            { Json(idempotencyKey) });
    if (rows.empty())
        return std::nullopt;
    const Json &row = rows.front();
    // Approval is read from the code column being non-null, not from its text or from the state,
    // so an unreconciled row that holds a code still comes back approved.
    return TerminalPaymentIntent { json::text(row, "id"),
                                   json::text(row, "state"),
                                   json::text(row, "terminal_transaction_id"),
                                   json::text(row, "authorization_code"),
                                   row.value("amount", 0.0),
                                   !row["authorization_code"].is_null(),
                                   json::text(row, "error_message") };
}

QString TerminalPaymentJournal::recordPending(const std::optional<QString> &contextId,
                                              const QString &contextType,
                                              const QString &idempotencyKey,
                                              const QString &terminalTransactionId,
                                              double amount)
{
    const QString now = journalNowUtc();
    // A retry under the same key keeps its row. If a 100.0 attempt stayed pending and the key
    // returns with 120.0, the same id comes back and the row now holds 120.0; had the 100.0 been
    // approved, the row would keep 100.0.
    if (std::optional<TerminalPaymentIntent> existing = findByIdempotencyKey(idempotencyKey)) {
        if (existing->approved)
            return existing->id;
        // Just these four columns change; the key, currency, context and created_at stay as the
        // first attempt wrote them.
        Json values = Json::object();
        values["terminal_transaction_id"] = terminalTransactionId;
        values["amount"] = amount;
        values["state"] = "pending";
        values["updated_at"] = now;
        m_gateway->update(kIntentsTable, values, QStringLiteral("id = ?"), { Json(existing->id) });
        return existing->id;
    }

    const QString id = crypto::uuidV4();
    Json row = Json::object();
    row["id"] = id;
    row["idempotency_key"] = idempotencyKey;
    row["terminal_transaction_id"] = terminalTransactionId;
    row["amount"] = amount;
    row["currency"] = "TRY";
    row["state"] = "pending";
    row["context_type"] = contextType;
    // The context may not exist yet when the terminal is asked, so null is stored and
    // markCommitted can fill it in later.
    row["context_id"] = contextId ? Json(*contextId) : Json(nullptr);
    row["created_at"] = now;
    row["updated_at"] = now;
    m_gateway->insert(kIntentsTable, row);
    return id;
}

void TerminalPaymentJournal::markAuthorized(const QString &journalId,
                                            const QString &authorizationCode,
                                            const QString &terminalTransactionId)
{
    // mark writes every optional that holds a value, even an empty string, so an empty id must
    // become nullopt or it would wipe the one recordPending stored.
    mark(journalId,
         QStringLiteral("authorized"),
         authorizationCode,
         std::nullopt,
         std::nullopt,
         terminalTransactionId.isEmpty() ? std::nullopt : std::optional(terminalTransactionId));
}

void TerminalPaymentJournal::markCommitted(const QString &journalId,
                                           const std::optional<QString> &contextId)
{
    // Without a contextId the column is left out of the update, and the one given to recordPending
    // stands.
    mark(journalId, QStringLiteral("committed"), std::nullopt, contextId);
}

void TerminalPaymentJournal::markUnreconciled(const QString &journalId, const QString &reason)
{
    // The authorization code is not passed, so a row approved earlier keeps it and recordPending
    // will not reopen that row for a new charge.
    mark(journalId, QStringLiteral("unreconciled"), std::nullopt, std::nullopt, reason);
}

bool TerminalPaymentJournal::markUnreconciledUnlessCommitted(const QString &journalId,
                                                             const QString &reason)
{
    return mark(journalId,
                QStringLiteral("unreconciled"),
                std::nullopt,
                std::nullopt,
                reason,
                std::nullopt,
                true);
}

void TerminalPaymentJournal::markUndecided(const QString &journalId, const QString &reason)
{
    // Writing "pending" again keeps undecided() true while the reason lands in error_message.
    mark(journalId, QStringLiteral("pending"), std::nullopt, std::nullopt, reason);
}

void TerminalPaymentJournal::recordCashierAnswer(const QString &journalId,
                                                 bool charged,
                                                 const QString &note)
{
    // The empty QString is a present value, unlike nullopt, so mark does write the code column;
    // that write is what records the approval when there is no code to give.
    if (charged)
        mark(journalId, QStringLiteral("authorized"), QString(), std::nullopt, note);
    else
        markUnreconciled(journalId, note);
}

bool TerminalPaymentJournal::mark(const QString &journalId,
                                  const QString &state,
                                  const std::optional<QString> &authorizationCode,
                                  const std::optional<QString> &contextId,
                                  const std::optional<QString> &errorMessage,
                                  const std::optional<QString> &terminalTransactionId,
                                  bool keepCommitted)
{
    // Starts empty and gains a column per argument given: nullopt means "leave as it is", not
    // "clear".
    Json values = Json::object();
    values["state"] = state;
    if (terminalTransactionId)
        values["terminal_transaction_id"] = *terminalTransactionId;
    if (contextId)
        values["context_id"] = *contextId;
    if (errorMessage)
        values["error_message"] = *errorMessage;
    if (authorizationCode)
        values["authorization_code"] = *authorizationCode;
    values["updated_at"] = journalNowUtc();
    // The committed test sits in the WHERE clause, so checking and writing are one statement and
    // no commit can slip between them. A committed row then matches nothing, the count is 0 and
    // the answer is false.
    return m_gateway->update(kIntentsTable,
                             values,
                             keepCommitted ? QStringLiteral("id = ? AND state <> 'committed'")
                                           : QStringLiteral("id = ?"),
                             { Json(journalId) })
            > 0;
}

} // namespace korvane
