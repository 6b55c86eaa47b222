#include "infrastructure/services/audit_logger.h"

#include "platform/clock/clock.h"
#include "platform/crypto/uuid.h"
#include "platform/logging/log_categories.h"

namespace korvane {

AuditLogger::AuditLogger(std::shared_ptr<DbGateway> gateway)
    : m_gateway(std::move(gateway))
{ }

QCoro::Task<void>
AuditLogger::logAction(QString action, QString newState, QString previousState, Json metadata)
{
    // Encoded before anything suspends: the coroutine below carries only plain text.
    QString details;
    try {
        Json json = Json::object();
        json["before"] = previousState;
        json["after"] = newState;
        json["metadata"] = std::move(metadata);
        details = QString::fromStdString(json::dump(json));
    } catch (...) {
        return QCoro::Task<void>([]() -> QCoro::Task<void> {
            co_return;
        }());
    }
    return write(std::move(action), std::move(details));
}

QCoro::Task<void> AuditLogger::write(QString action, QString details)
{
    try {
        // Named, not a temporary inside the co_await: g++ 12 destroys such temporaries twice.
        std::function<QCoro::Task<void>()> insertRow
                = [this, action, details]() -> QCoro::Task<void> {
            Json row = Json::object();
            row["id"] = crypto::uuidV4();
            row["user_id"] = "system";
            row["user_name"] = "AuditLogger";
            row["action"] = action;
            row["details"] = details;
            row["created_at"] = json::nowIso8601();
            m_gateway->insert(QString::fromLatin1("audit_logs"), row);
            co_return;
        };
        co_await m_lock.run<void>(std::move(insertRow));
    } catch (...) {
        // The cart's audit trail is best effort: a sale must never fail for it.
        qCWarning(lcAudit).noquote() << "Cart audit entry not written:" << currentErrorText();
    }
}

} // namespace korvane
