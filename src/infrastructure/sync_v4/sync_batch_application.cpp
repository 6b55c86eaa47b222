#include "infrastructure/sync_v4/sync_batch_application.h"

#include "infrastructure/database/gateway/local_database.h"

namespace korvane::SyncBatchApplication {

SyncBatchOutcome applyChangeBatchWithQuarantine(LocalDatabase &,
                                                const std::vector<Json> &,
                                                qint64,
                                                QSet<QString> &,
                                                const QString &)
{
    return {};
}

int reconcileCustomerBalances(SQLite::Database &)
{
    return 0;
}

void storeCursor(SQLite::Database &, qint64) {}

} // namespace korvane::SyncBatchApplication
