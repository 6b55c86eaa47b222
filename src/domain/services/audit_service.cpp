#include "domain/services/audit_service.h"

#include "platform/crypto/uuid.h"

namespace korvane {

AuditService::AuditService(std::shared_ptr<IAuditRepository> repository,
                           ActorSource actor,
                           QString deviceId,
                           StoredCallback onStored)
    : m_repository(std::move(repository))
    , m_actor(std::move(actor))
    , m_deviceId(std::move(deviceId))
    , m_onStored(std::move(onStored))
{ }

AuditEvent AuditService::logEvent(const QString &entityType,
                                  const QString &eventType,
                                  const EventDetails &details)
{
    const std::optional<AuditActor> actor = m_actor ? m_actor() : std::nullopt;
    AuditEvent::Fields f;
    f.id = crypto::uuidV4();
    f.eventType = eventType;
    f.entityType = entityType;
    f.entityId = details.entityId;
    f.userId = details.approvedByUserId ? details.approvedByUserId
                                        : (actor ? std::optional(actor->id) : std::nullopt);
    f.userName = details.approvedByUserName ? details.approvedByUserName
                                            : (actor ? std::optional(actor->name) : std::nullopt);
    f.oldValue = details.oldValue;
    f.newValue = details.newValue;
    f.timestamp = AuditTimestamp::nowUtc();
    f.deviceId = m_deviceId;
    f.notes = details.notes;
    const AuditEvent stored = m_repository->logEvent(AuditEvent(std::move(f)));
    if (m_onStored)
        m_onStored(stored);
    return stored;
}

AuditEvent AuditService::logPayment(const QString &customerId,
                                    const QString &customerName,
                                    const QString &description,
                                    double amount)
{
    return logEvent(QStringLiteral("payment"),
                    QStringLiteral("payment_recorded"),
                    { .entityId = customerId,
                      .newValue = formatAmount(amount),
                      .notes = QStringLiteral("Tahsilat/Ödeme Yapıldı: ") + customerName
                              + QStringLiteral(" (") + description + QLatin1Char(')') });
}

AuditEvent AuditService::logPriceChange(const QString &productId,
                                        const QString &productName,
                                        double oldPrice,
                                        double newPrice)
{
    return logEvent(QStringLiteral("product"),
                    QStringLiteral("price_changed"),
                    { .entityId = productId,
                      .oldValue = formatAmount(oldPrice),
                      .newValue = formatAmount(newPrice),
                      .notes = QStringLiteral("Ürün Fiyatı Değiştirildi: ") + productName });
}

AuditEvent AuditService::logCustomerUpdate(const QString &customerId,
                                           const QString &customerName,
                                           const QString &changeDescription)
{
    return logEvent(QStringLiteral("customer"),
                    QStringLiteral("customer_updated"),
                    { .entityId = customerId,
                      .notes = QStringLiteral("Müşteri Güncellendi: ") + customerName
                              + QStringLiteral(" (") + changeDescription + QLatin1Char(')') });
}

AuditEvent AuditService::logDelete(const QString &entityType,
                                   const QString &entityId,
                                   const QString &description,
                                   const std::optional<QString> &approvedByUserId,
                                   const std::optional<QString> &approvedByUserName)
{
    return logEvent(entityType,
                    QStringLiteral("entity_deleted"),
                    { .entityId = entityId,
                      .notes = QStringLiteral("Varlık Silindi (") + entityType
                              + QStringLiteral("): ") + description,
                      .approvedByUserId = approvedByUserId,
                      .approvedByUserName = approvedByUserName });
}

AuditEvent AuditService::logSystemAction(const QString &action,
                                         const QString &details,
                                         const std::optional<QString> &approvedByUserId,
                                         const std::optional<QString> &approvedByUserName)
{
    return logEvent(
            QStringLiteral("system"),
            QStringLiteral("system_action"),
            { .notes = QStringLiteral("Sistem İşlemi (") + action + QStringLiteral("): ") + details,
              .approvedByUserId = approvedByUserId,
              .approvedByUserName = approvedByUserName });
}

QString AuditService::formatAmount(double amount)
{
    return QStringLiteral("₺") + QString::number(amount, 'f', 2);
}

} // namespace korvane
