#include "infrastructure/sync_v4/sync_batch_application.h"

#include "infrastructure/database/file/opening_repairs.h"
#include "infrastructure/database/gateway/db_gateway_impl.h"
#include "infrastructure/database/gateway/local_database.h"
#include "infrastructure/sync_v4/sync_change_materializer.h"
#include "infrastructure/sync_v4/sync_quarantine_v4.h"
#include "platform/logging/log_categories.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <QDebug>

namespace korvane::SyncBatchApplication {
namespace {

QString batchErrorText(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

void addEntityType(QSet<QString> &changedEntityTypes, const Json &change)
{
    const QString type = json::text(change, "entity_type");
    if (!type.isEmpty())
        changedEntityTypes.insert(type);
}

} // namespace

SyncBatchOutcome applyChangeBatchWithQuarantine(LocalDatabase &db,
                                                const std::vector<Json> &changes,
                                                qint64 cursor,
                                                QSet<QString> &changedEntityTypes,
                                                const QString &source,
                                                const QString &localDeviceId)
{
    DbGatewayImpl gateway(db);
    if (changes.empty()) {
        gateway.transaction([&] { storeCursor(gateway.connection(), cursor); });
        return {};
    }
    SyncQuarantineV4::ensureTable(gateway);

    SyncBatchOutcome outcome;
    try {
        gateway.transaction([&] {
            for (const Json &change : changes) {
                addEntityType(changedEntityTypes, change);
                SyncChangeMaterializer::apply(gateway, change, localDeviceId);
            }
            outcome.reconciledDelta = reconcileCustomerBalances(gateway.connection());
            storeCursor(gateway.connection(), cursor);
        });
        outcome.applied = int(changes.size());
        return outcome;
    } catch (...) {
        qCWarning(lcSync).noquote() << "[SyncV4] ⚠️ Batch application failed ("
                        + batchErrorText(std::current_exception())
                        + "). Switching to isolated row quarantine mode.";
    }

    outcome = {};
    for (const Json &change : changes) {
        try {
            gateway.transaction([&] {
                addEntityType(changedEntityTypes, change);
                SyncChangeMaterializer::apply(gateway, change, localDeviceId);
            });
            ++outcome.applied;
            continue;
        } catch (...) {
            const std::exception_ptr error = std::current_exception();
            if (db.isClosed() || SyncQuarantineV4::isDatabaseUnavailable(error))
                throw;
            const QString text = batchErrorText(error);
            qCWarning(lcSync).noquote() << "[SyncV4] 🛡️ Poisonous change quarantined ("
                            + json::text(change, "entity_type") + ":"
                            + json::text(change, "entity_id") + "): " + text;
            try {
                SyncQuarantineV4::record(gateway, source, change, text);
            } catch (...) {
                const std::exception_ptr recordError = std::current_exception();
                // Unrecorded, the change would be passed over without a trace.
                if (db.isClosed() || SyncQuarantineV4::isDatabaseUnavailable(recordError))
                    throw;
                qCWarning(lcSync).noquote() << "[SyncV4] Failed to record quarantine log: "
                                + batchErrorText(recordError);
            }
            ++outcome.quarantined;
        }
    }

    gateway.transaction([&] {
        outcome.reconciledDelta
                = outcome.applied > 0 ? reconcileCustomerBalances(gateway.connection()) : 0;
        storeCursor(gateway.connection(), cursor);
    });
    qCInfo(lcSync).noquote() << QStringLiteral("[SyncV4] ✅ Quarantine recovery complete: %1 "
                                               "applied, %2 quarantined, cursor -> %3")
                                        .arg(outcome.applied)
                                        .arg(outcome.quarantined)
                                        .arg(cursor);
    return outcome;
}

int reconcileCustomerBalances(SQLite::Database &db)
{
    try {
        // Every workstation that holds the same ledger ends the page with the same balances.
        return OpeningRepairs::setCustomerBalancesFromLedger(
                db, 0.000001, OpeningRepairs::BalanceFit::exact);
    } catch (...) {
        sql::rethrowTranslated(std::current_exception());
    }
}

void storeCursor(SQLite::Database &db, qint64 cursor)
{
    try {
        SQLite::Statement statement(
                db, "INSERT OR REPLACE INTO sync_cursor_v4 (key, cursor) VALUES ('global', ?)");
        statement.bind(1, static_cast<int64_t>(cursor));
        statement.exec();
    } catch (...) {
        sql::rethrowTranslated(std::current_exception());
    }
}

} // namespace korvane::SyncBatchApplication
