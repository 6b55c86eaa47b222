#pragma once

#include "platform/json/json.h"

#include <QSet>
#include <QString>

#include <atomic>
#include <memory>
#include <vector>

namespace SQLite {
class Database;
}

namespace korvane {

class LocalDatabase;

// What applying one pulled page did.
struct SyncBatchOutcome
{
    int applied = 0;
    int quarantined = 0;
    // Customers whose stored balance the correction rewrote.
    int reconciledDelta = 0;
};

// Applies pages of pulled changes (maps in the form of SyncPullChangeDto::toMap, already in the
// cycle's order, which is kept) to the legacy database. Called outside any transaction, after
// the caller waited for the write permission: each transaction here is the gateway's own, which
// asks the write lock and runs again on a lock error.
namespace SyncBatchApplication {

// The whole page, the balance correction of the customers it touched and `cursor` in one
// transaction; when that fails, each
// change on its own with the failing ones recorded in `sync_quarantine_v4` (`source` says where the
// page came from: SyncQuarantineV4::sourcePull or sourceBootstrap), then the correction and the
// cursor. A change that failed only because the file was locked, busy or closed is not
// quarantined: the page fails (throws) and the stored cursor stays, so the next cycle gets the
// page again. `changedEntityTypes` collects the kinds of the changes tried.
SyncBatchOutcome applyChangeBatchWithQuarantine(LocalDatabase &db,
                                                const std::vector<Json> &changes,
                                                qint64 cursor,
                                                QSet<QString> &changedEntityTypes,
                                                const QString &source,
                                                const QString &localDeviceId = {});

// The same on a connection of the calling worker's own to the file at `path`, which must stand.
// The page's one transaction gives way to `giveWayTo` (LocalDatabase::writesUnderWay of the
// file's main connection), so the counter's writes go between its tries instead of after it; it
// is tried again once they have stopped, at most worker_writes::kMaxGiveWays times before it
// holds the file to its end. All of the page lands once, or none of it.
SyncBatchOutcome applyChangeBatchOnFile(const QString &path,
                                        const std::vector<Json> &changes,
                                        qint64 cursor,
                                        QSet<QString> &changedEntityTypes,
                                        const QString &source,
                                        const QString &localDeviceId,
                                        std::shared_ptr<const std::atomic<int>> giveWayTo);

// Sets every customer's balance to the exact sum of its ledger effects (below 0.009 in size
// counts as 0), to the last digit, whatever order the rows came in; gives how many were more
// than 0.000001 away from it. Runs inside the caller's open transaction. With `customersIn`, a
// table with an `id` column, only the customers it lists.
int reconcileCustomerBalances(SQLite::Database &db, const char *customersIn = nullptr);

// The "global" row of `sync_cursor_v4`.
void storeCursor(SQLite::Database &db, qint64 cursor);

} // namespace SyncBatchApplication

} // namespace korvane
