#pragma once

#include "domain/repositories/i_recovery_repository.h"

#include <functional>
#include <memory>

namespace korvane {

class AuditService;

// What the recovery centre lists, restores and purges through. Every restore or purge that gave
// back or removed a row is recorded as a system action of the acting user; one that changed
// nothing records nothing. An audit failure never undoes or fails the change itself. It holds no
// state: the repository and the audit service are looked up at every call.
class RecoveryController
{
public:
    using RepositorySource = std::function<std::shared_ptr<IRecoveryRepository>()>;
    using AuditSource = std::function<std::shared_ptr<AuditService>()>;

    RecoveryController(RepositorySource repository, AuditSource audit);

    std::vector<Json> getDeletedItems(const QString &kind);

    // True when the item was in the bin and is back. Repository failures reach the caller.
    bool restoreItem(const QString &userId,
                     const QString &userName,
                     const QString &itemId,
                     const QString &itemName,
                     const QString &kind);

    // True when the item was in the bin and is gone for good; runs only with the user's
    // confirmation.
    bool purgeItem(const QString &userId,
                   const QString &userName,
                   const QString &itemId,
                   const QString &itemName,
                   const QString &kind,
                   PurgeConfirmation confirmation);

private:
    void record(const QString &action,
                const QString &userId,
                const QString &userName,
                const QString &itemId,
                const QString &itemName,
                const QString &kind) noexcept;

    RepositorySource m_repository;
    AuditSource m_audit;
};

} // namespace korvane
