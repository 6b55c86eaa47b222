#include "domain/services/recovery_controller.h"

#include "domain/services/audit_service.h"
#include "platform/logging/log_categories.h"

#include <QDebug>

namespace korvane {

RecoveryController::RecoveryController(RepositorySource repository, AuditSource audit)
    : m_repository(std::move(repository))
    , m_audit(std::move(audit))
{ }

std::vector<Json> RecoveryController::getDeletedItems(const QString &kind)
{
    return m_repository()->getDeletedItems(kind);
}

bool RecoveryController::restoreItem(const QString &userId,
                                     const QString &userName,
                                     const QString &itemId,
                                     const QString &itemName,
                                     const QString &kind)
{
    const bool restored = m_repository()->restore(kind, itemId);
    if (restored)
        record(QStringLiteral("entity_restored"), userId, userName, itemId, itemName, kind);
    return restored;
}

bool RecoveryController::purgeItem(const QString &userId,
                                   const QString &userName,
                                   const QString &itemId,
                                   const QString &itemName,
                                   const QString &kind,
                                   PurgeConfirmation confirmation)
{
    const bool purged = m_repository()->purge(kind, itemId, confirmation);
    if (purged)
        record(QStringLiteral("entity_purged"), userId, userName, itemId, itemName, kind);
    return purged;
}

void RecoveryController::record(const QString &action,
                                const QString &userId,
                                const QString &userName,
                                const QString &itemId,
                                const QString &itemName,
                                const QString &kind) noexcept
{
    try {
        const QString details = QStringLiteral("Tur: ") + kind + QStringLiteral(", ID: ") + itemId
                + QStringLiteral(", Name: ") + itemName;
        if (const std::shared_ptr<AuditService> audit = m_audit())
            audit->logSystemAction(action, details, userId, userName);
    } catch (const std::exception &error) {
        qCWarning(lcAudit).noquote() << QStringLiteral("Audit kaydı yazılamadı: ")
                        + QString::fromUtf8(error.what());
    } catch (...) {
        qCWarning(lcAudit).noquote() << "Audit kaydı yazılamadı.";
    }
}

} // namespace korvane
