#pragma once

// The server-side resets: the server records a "system_reset" change at a new revision, then
// this workstation clears the same data and moves its pull cursor to that revision, so it does
// not pull the history before the reset again.
//
// The sync state holder calls them through SyncV4Service::resetOperationalData and
// resetProductCatalog, which forward here, while no cycle runs. Both fail before the server is
// asked when the database may not be written (the cut-off lock, a backup that does not end),
// with a Turkish SyncResetRefused text; a failing request or a revision below 1 fails before
// anything local changes.

#include "platform/errors/app_error.h"

#include <QCoro/QCoroTask>

namespace korvane {

class SyncV4Service;

// A reset refused on this workstation before the server was asked; the message is Turkish and
// may be shown as it stands.
class SyncResetRefused final : public AppError
{
public:
    using AppError::AppError;
};

namespace SyncResets {

// Clears the operational tables (sales, orders, ledger, products, customers, the outbox and the
// conflicts) and the product pictures; returns the reset revision.
QCoro::Task<qint64> resetOperationalData(SyncV4Service &service);
// Marks every product inactive and deleted, runs the catalogue source resetter and clears the
// product pictures; returns the reset revision.
QCoro::Task<qint64> resetProductCatalog(SyncV4Service &service);

} // namespace SyncResets

} // namespace korvane
