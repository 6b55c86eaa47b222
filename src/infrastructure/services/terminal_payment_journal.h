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

    // The id of the key's row: the existing one unchanged, or a new "pending" row.
    QString recordPending(const std::optional<QString> &contextId,
                          const QString &contextType,
                          const QString &idempotencyKey,
                          const QString &terminalTransactionId,
                          double amount);

    void markAuthorized(const QString &journalId, const QString &authorizationCode);
    void markCommitted(const QString &journalId, const std::optional<QString> &contextId);
    void markUnreconciled(const QString &journalId, const QString &reason);

private:
    // The one update of a row: the last call wins, an unknown id changes nothing.
    void mark(const QString &journalId,
              const QString &state,
              const std::optional<QString> &authorizationCode = std::nullopt,
              const std::optional<QString> &contextId = std::nullopt,
              const std::optional<QString> &errorMessage = std::nullopt);

    std::shared_ptr<DbGateway> m_gateway;
};

} // namespace korvane
