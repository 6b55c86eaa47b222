#include "domain/services/audited_unit_of_work.h"

namespace korvane {

AuditedUnitOfWork::AuditedUnitOfWork(Transaction transaction,
                                     ChangeCount changes,
                                     std::shared_ptr<AuditService> audit)
    : m_transaction(std::move(transaction))
    , m_changes(std::move(changes))
    , m_audit(std::move(audit))
{ }

void AuditedUnitOfWork::run(const std::function<void()> &write,
                            const std::function<void(AuditService &)> &record)
{
    m_transaction([&] {
        // Counted inside the body, so a body run again after a lock error counts afresh.
        const qint64 before = m_changes();
        write();
        if (m_changes() != before)
            record(*m_audit);
    });
}

} // namespace korvane
