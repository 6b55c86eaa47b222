#pragma once

#include "domain/repositories/i_recovery_repository.h"

#include <memory>

namespace korvane {

class DbGateway;

// The recycle bin over the legacy tables, through the database gateway: every restore and purge
// is one gateway transaction (so it honours the cut-off lock and the backup flag, retries on a
// busy file and joins a caller's transaction), and every row it gives back or removes is queued
// for synchronisation inside it, so the server learns of the change.
//
// A restore gives back exactly what the deletion took: the row's flags, deletion time and
// deleting user are cleared, and for a sale only the ledger rows deleted together with it come
// back (a payment cancelled on its own before stays cancelled). A purge removes the row and its
// lines; a sale whose ledger still counts in a balance is refused, and the append-only ledger
// keeps its deleted rows.
class SqliteRecoveryRepository final : public IRecoveryRepository
{
public:
    // Ledger rows deleted within this many seconds of their sale count as deleted with it.
    static constexpr qint64 kSameDeletionSeconds = 5;

    explicit SqliteRecoveryRepository(std::shared_ptr<DbGateway> gateway);

    std::vector<Json> getDeletedItems(const QString &kind) override;
    bool restore(const QString &kind, const QString &id) override;
    bool purge(const QString &kind, const QString &id, PurgeConfirmation confirmation) override;

private:
    void restoreSaleLedger(const QString &saleId, const Json &saleDeletedAt);

    std::shared_ptr<DbGateway> m_gateway;
};

} // namespace korvane
