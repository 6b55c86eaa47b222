#pragma once

#include "infrastructure/database/gateway/db_gateway.h"

#include <QString>

#include <memory>
#include <optional>

namespace korvane {

// One card payment attempt as the journal remembers it.
struct TerminalPaymentIntent
{
    QString id {};
    QString state {};
    QString terminalTransactionId {};
    QString authorizationCode {};
    double amount = 0;
    // The terminal approved it: an authorisation code was stored, whatever became of the row
    // afterwards (a failed recording marks an approved row unreconciled).
    bool approved = false;
    QString errorMessage {};

    // Still "pending" once its attempt is over: the terminal's answer never came (a time-out, an
    // answer that decides nothing, the program stopped while it waited), so the card may have
    // been charged.
    bool undecided() const { return state == QLatin1String("pending"); }
};

// The journal of card payment intents (`terminal_payment_intents`): a row is written before the
// terminal is asked and moved on with each outcome, so money taken on the terminal always leaves
// a row. One statement per call, through the gateway, so the cut-off lock and the backup flag
// hold; times are UTC.
class TerminalPaymentJournal
{
public:
    explicit TerminalPaymentJournal(std::shared_ptr<DbGateway> gateway);

    // The intent of an idempotency key, if one was written.
    std::optional<TerminalPaymentIntent> findByIdempotencyKey(const QString &idempotencyKey);

    // The id of the key's "pending" row for a new attempt. A row the terminal approved is returned
    // unchanged; any other row of the key takes the new attempt's transaction id and amount, so
    // an approval that follows is journaled with the figures that were charged.
    QString recordPending(const std::optional<QString> &contextId,
                          const QString &contextType,
                          const QString &idempotencyKey,
                          const QString &terminalTransactionId,
                          double amount);

    // The approval with the transaction id the terminal answered (the one the ledger keeps); an
    // empty id keeps the attempt's own.
    void markAuthorized(const QString &journalId,
                        const QString &authorizationCode,
                        const QString &terminalTransactionId = {});
    void markCommitted(const QString &journalId, const std::optional<QString> &contextId);
    void markUnreconciled(const QString &journalId, const QString &reason);
    // The same, except for a row already committed: its record exists whatever failed since.
    // False when the row was committed (or is not in the journal).
    bool markUnreconciledUnlessCommitted(const QString &journalId, const QString &reason);
    // The attempt ended without a decision: the row stays "pending", with why.
    void markUndecided(const QString &journalId, const QString &reason);
    // What the cashier read on the terminal about an undecided attempt, with `note` as its
    // trace: charged makes it an approval without a code, not charged a refused attempt.
    void recordCashierAnswer(const QString &journalId, bool charged, const QString &note);

private:
    // The one update of a row: the last call wins (unless `keepCommitted` and the row is
    // committed), an unknown id changes nothing. Answers whether the row changed.
    bool mark(const QString &journalId,
              const QString &state,
              const std::optional<QString> &authorizationCode = std::nullopt,
              const std::optional<QString> &contextId = std::nullopt,
              const std::optional<QString> &errorMessage = std::nullopt,
              const std::optional<QString> &terminalTransactionId = std::nullopt,
              bool keepCommitted = false);

    std::shared_ptr<DbGateway> m_gateway;
};

} // namespace korvane
