#pragma once

#include "infrastructure/database/gateway/db_gateway.h"
#include "infrastructure/support/async_lock.h"

#include "platform/json/json.h"
#include <memory>

namespace korvane {

// Writes the transitions of the point-of-sale cart into `audit_logs`, in the order they happened,
// without making the cart wait or fail for the database.
class AuditLogger
{
public:
    struct Transition
    {
        QString action;
        QString newState;
        QString previousState;
        Json metadata;
    };

    explicit AuditLogger(std::shared_ptr<DbGateway> gateway);

    // Never throws; a refused or failed write leaves no row and no trace.
    QCoro::Task<void>
    logAction(QString action, QString newState, QString previousState, Json metadata);
    // The transitions of one step in one commit, each row under a savepoint of its own, so a
    // failed row still leaves the others. Never throws.
    QCoro::Task<void> logActions(QList<Transition> transitions);

private:
    // The action and its details text, in call order.
    using Entry = std::pair<QString, QString>;
    QCoro::Task<void> write(QList<Entry> entries);
    void insertRow(const Entry &entry);

    std::shared_ptr<DbGateway> m_gateway;
    AsyncLock m_lock;
};

} // namespace korvane
