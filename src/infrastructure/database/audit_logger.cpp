/*
 * Appends rows to the audit_logs table through a gateway built on the shared DatabaseManager. The
 * insert runs inside m_lock, and a failure there ends in logAction's catch instead of reaching the
 * caller.
 */
#include "infrastructure/database/audit_logger.h"

#include "infrastructure/database/database_manager.h"
#include "platform/clock/clock.h"
#include "platform/crypto/uuid.h"

namespace korvane {

AuditLogger::AuditLogger()
    : m_gateway(DatabaseManager::instance())
{ }

QCoro::Task<void>
AuditLogger::logAction(QString action, QString newState, QString previousState, Json metadata)
{
    try {
        // The texts and metadata are captured by copy, so the task does not refer to the caller's
        // objects. Awaiting it here brings its exceptions into this try.
        co_await m_lock.run<void>(
                [this, action, newState, previousState, metadata]() -> QCoro::Task<void> {
                    Json details = Json::object();
                    details["before"] = previousState;
                    details["after"] = newState;
                    details["metadata"] = metadata;
                    Json row = Json::object();
                    row["id"] = crypto::uuidV4();
                    row["user_id"] = "system";
                    row["user_name"] = "AuditLogger";
                    row["action"] = action;
                    // Both states and the metadata share one column as a single JSON text.
                    row["details"] = json::dump(details);
                    row["created_at"] = json::toIso8601(Clock::instance().now());
                    m_gateway.insert(QStringLiteral("audit_logs"), row);
                    co_return;
                });
    } catch (...) {
        // The audit trail of the cart is best effort: the sale itself must never fail for it.
    }
}

} // namespace korvane
