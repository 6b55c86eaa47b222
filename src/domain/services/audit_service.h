#pragma once

#include "domain/models/audit_event.h"
#include "domain/repositories/i_audit_repository.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace korvane {

// Who acts, as the audit records name them.
struct AuditActor
{
    QString id;
    QString name;
};

// Builds the audit trail's events for the business subsystems: stamps each with the acting
// user, the workstation and the time, and stores it through the repository, which chains it.
// The acting user is asked for at every event, so events after a change of user name the user
// who is signed in then.
class AuditService
{
public:
    // The signed-in user now; nullopt when nobody is.
    using ActorSource = std::function<std::optional<AuditActor>()>;
    // Run once for every stored event (the telemetry metric).
    using StoredCallback = std::function<void(const AuditEvent &)>;

    struct EventDetails
    {
        std::optional<QString> entityId;
        std::optional<QString> oldValue;
        std::optional<QString> newValue;
        std::optional<QString> notes;
        std::optional<QString> approvedByUserId;
        std::optional<QString> approvedByUserName;
    };

    AuditService(std::shared_ptr<IAuditRepository> repository,
                 ActorSource actor,
                 QString deviceId,
                 StoredCallback onStored = {});

    // Stores one event; the approving user, when given, stands in for the acting user (id and
    // name each on their own). Failures of the repository (nothing stored) and of the callback
    // (already stored) reach the caller.
    AuditEvent
    logEvent(const QString &entityType, const QString &eventType, const EventDetails &details = {});

    AuditEvent logPayment(const QString &customerId,
                          const QString &customerName,
                          const QString &description,
                          double amount);
    AuditEvent logPriceChange(const QString &productId,
                              const QString &productName,
                              double oldPrice,
                              double newPrice);
    AuditEvent logCustomerUpdate(const QString &customerId,
                                 const QString &customerName,
                                 const QString &changeDescription);
    AuditEvent logDelete(const QString &entityType,
                         const QString &entityId,
                         const QString &description,
                         const std::optional<QString> &approvedByUserId = {},
                         const std::optional<QString> &approvedByUserName = {});
    AuditEvent logSystemAction(const QString &action,
                               const QString &details,
                               const std::optional<QString> &approvedByUserId = {},
                               const std::optional<QString> &approvedByUserName = {});

    // "₺" and the amount with two decimals ("₺12.50").
    static QString formatAmount(double amount);

private:
    std::shared_ptr<IAuditRepository> m_repository;
    ActorSource m_actor;
    QString m_deviceId;
    StoredCallback m_onStored;
};

} // namespace korvane
