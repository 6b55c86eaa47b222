#pragma once

#include "domain/services/audit_service.h"

#include <functional>
#include <memory>

namespace korvane {

// A money write and its audit entry as one unit: both run in one transaction of the file that
// holds the write, and the audit service writes into that same file, so the entry commits with
// the money or not at all. Which file that is (the legacy one or Core Next) is the provider's
// business; the callers only say what to write and what to record.
class AuditedUnitOfWork
{
public:
    // Runs a body in one transaction of the file, joining one that is already open.
    using Transaction = std::function<void(const std::function<void()> &body)>;
    // How many rows the file's connection has changed since it was opened.
    using ChangeCount = std::function<qint64()>;

    AuditedUnitOfWork(Transaction transaction,
                      ChangeCount changes,
                      std::shared_ptr<AuditService> audit);

    // Runs `write`, then `record` with this file's audit service, in one transaction. A failure
    // of either rolls both back and reaches the caller. A write that changed nothing was answered
    // from what the file already holds (a sale or a return sent again under its idempotency key):
    // it records nothing, so an operation is audited once however often it is sent.
    void run(const std::function<void()> &write, const std::function<void(AuditService &)> &record);

private:
    Transaction m_transaction;
    ChangeCount m_changes;
    std::shared_ptr<AuditService> m_audit;
};

} // namespace korvane
