/*
 * Turns an action and its details into one row of the audit table: it asks the actor source who is
 * acting now, stamps a new id and the clock's time, and inserts the entry through the gateway.
 */
#include "infrastructure/audit/audit_log_service.h"

#include "domain/models/audit_log.h"
#include "platform/clock/clock.h"
#include "platform/crypto/uuid.h"
#include "platform/logging/log_categories.h"

namespace korvane {

AuditLogService::AuditLogService(std::shared_ptr<DbGateway> gateway,
                                 AuditService::ActorSource actor)
    : m_gateway(std::move(gateway))
    , m_actor(std::move(actor))
{ }

void AuditLogService::log(const QString &action, const QString &details) noexcept
{
    // The actor source is called inside the try as well, since an exception leaving a noexcept
    // method would end the program.
    try {
        // With no source, or none signed in, the row goes to the system identity.
        const std::optional<AuditActor> actor = m_actor ? m_actor() : std::nullopt;
        AuditLog entry;
        entry.id = crypto::uuidV4();
        entry.userId = actor ? actor->id : QStringLiteral("system");
        entry.userName = actor ? actor->name : QStringLiteral("System");
        entry.action = action;
        entry.details = details;
        entry.createdAt = Clock::instance().now();
        m_gateway->insert(QStringLiteral("audit_logs"), entry.toMap());
    } catch (...) {
        qCWarning(lcAudit).noquote()
                << "Audit log entry" << action << "not written:" << currentErrorText();
    }
}

} // namespace korvane
