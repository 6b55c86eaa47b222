#include "infrastructure/sync_v4/sync_resets.h"

#include "infrastructure/database/file/data_reset_service.h"
#include "infrastructure/database/gateway/database_exceptions.h"
#include "infrastructure/database/gateway/db_gateway.h"
#include "infrastructure/migration/cutoff_maintenance_active_exception.h"
#include "infrastructure/network/api_client.h"
#include "infrastructure/sync_v4/sync_outbox_v4.h"
#include "infrastructure/sync_v4/sync_requests.h"
#include "infrastructure/sync_v4/sync_v4_service.h"
#include "infrastructure/sync_v4/sync_values.h"

#include <functional>

namespace korvane::SyncResets {
namespace {

const QString kBackupRefusal = QStringLiteral(
        "Yedekleme sürdüğü için veriler şimdi sıfırlanamaz. Yedekleme bitince tekrar deneyin.");

// Both resets are refused here, before the server is asked, when this workstation could not
// clear its own data afterwards: the server would be reset while this file stays as it is.
QCoro::Task<void> awaitResetPermission(SyncV4Service &service)
{
    try {
        co_await awaitSyncWritePermission(service.database(), service.timers());
    } catch (const CutoffMaintenanceActiveException &error) {
        throw SyncResetRefused(error.rawMessage());
    } catch (const DatabaseLockedException &) {
        throw SyncResetRefused(kBackupRefusal);
    }
}

// Asks the server for the reset; the revision it was recorded at, or the invalid-revision
// StateError with nothing local changed.
QCoro::Task<qint64> requestReset(SyncV4Service &service, SyncResetScope scope, QString invalidText)
{
    const QString activationId = service.deviceActivationId();
    const ApiResponse answer = co_await service.api().post(
            syncResetPath(scope), syncResetBody(activationId, service.deviceId()));
    const Json body = answer.json();
    requireSyncObject(body);
    const qint64 revision = syncResetRevision(body);
    if (revision < 1)
        throw StateError(invalidText);
    co_return revision;
}

// The server's reset, then `clearLocal` and the cursor moved to the reset's revision in one
// transaction (run again as a whole on a lock error).
QCoro::Task<qint64> runReset(SyncV4Service &service,
                             SyncResetScope scope,
                             QString invalidText,
                             std::function<void(DbGateway &)> clearLocal)
{
    co_await awaitResetPermission(service);
    const qint64 revision = co_await requestReset(service, scope, std::move(invalidText));
    // The answer took time: the write permission is asked again.
    co_await awaitResetPermission(service);
    DbGateway &db = service.gateway();
    db.transaction([&] {
        clearLocal(db);
        SyncOutboxV4::storeGlobalCursor(db, revision);
    });
    co_return revision;
}

} // namespace

QCoro::Task<qint64> resetOperationalData(SyncV4Service &service)
{
    const qint64 revision = co_await runReset(service,
                                              SyncResetScope::operational,
                                              QStringLiteral("invalid_operational_reset_revision"),
                                              &DataResetService::clearOperationalTables);
    DataResetService::clearProductImages(service.supportDirectory());
    co_return revision;
}

QCoro::Task<qint64> resetProductCatalog(SyncV4Service &service)
{
    const qint64 revision = co_await runReset(service,
                                              SyncResetScope::catalog,
                                              QStringLiteral("invalid_catalog_reset_revision"),
                                              &DataResetService::clearProductCatalog);
    if (service.catalogSourceResetter())
        co_await service.catalogSourceResetter()();
    DataResetService::clearProductImages(service.supportDirectory());
    co_return revision;
}

} // namespace korvane::SyncResets
