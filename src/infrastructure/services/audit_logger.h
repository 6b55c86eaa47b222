#pragma once

#include "infrastructure/services/async_lock.h"
#include "infrastructure/database/gateway/db_gateway.h"

#include <memory>
#include "platform/json/json.h"

namespace korvane {

// Writes the transitions of the point-of-sale cart into `audit_logs`, in the order they happened,
// without making the cart wait or fail for the database.
class AuditLogger
{
public:
    explicit AuditLogger(std::shared_ptr<DbGateway> gateway);

    // Never throws; a refused or failed write leaves no row and no trace.
    QCoro::Task<void>
    logAction(QString action, QString newState, QString previousState, Json metadata);

private:
    QCoro::Task<void> write(QString action, QString details);

    std::shared_ptr<DbGateway> m_gateway;
    AsyncLock m_lock;
};

} // namespace korvane
