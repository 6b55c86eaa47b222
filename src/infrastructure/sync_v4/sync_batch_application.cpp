#include "infrastructure/sync_v4/sync_batch_application.h"

#include "infrastructure/database/file/opening_repairs.h"
#include "infrastructure/database/gateway/db_gateway_impl.h"
#include "infrastructure/database/gateway/local_database.h"
#include "infrastructure/database/gateway/worker_writes.h"
#include "infrastructure/sync_v4/sync_change_materializer.h"
#include "infrastructure/sync_v4/sync_quarantine_v4.h"
#include "platform/logging/log_categories.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <sqlite3.h>

#include <QDebug>

#include <string>
#include <string_view>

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

// Names, while it lives, every customer whose ledger rows or balance the connection changes, so
// a page corrects only those balances: summing the whole ledger on every page was most of a
// pull's time on a shop with a long ledger. The rest were exact when the last correction ended,
// and the cycle's end corrects every balance once. Lives inside the page's transaction, so a
// rollback takes the table and its triggers with it.
class LedgerTouches
{
public:
    static constexpr const char *table = "temp.sync_page_ledger_touched";

    explicit LedgerTouches(SQLite::Database &db)
        : m_db(db)
    {
        drop();
        m_db.exec("CREATE TEMP TABLE sync_page_ledger_touched (id TEXT PRIMARY KEY)");
        for (const Trigger &trigger : kTriggers) {
            std::string body;
            for (const char *row : { "OLD", "NEW" }) {
                if (std::string_view(trigger.rows).find(row) == std::string_view::npos)
                    continue;
                const std::string id = std::string(row) + '.' + trigger.column;
                body += "INSERT OR IGNORE INTO sync_page_ledger_touched (id) SELECT " + id
                        + " WHERE " + id + " IS NOT NULL; ";
            }
            m_db.exec(std::string("CREATE TEMP TRIGGER ") + trigger.name + " AFTER " + trigger.event
                      + " ON main." + trigger.table + " BEGIN " + body + "END");
        }
    }
    ~LedgerTouches()
    {
        try {
            drop();
        } catch (...) {
            // The transaction this ran in is being rolled back, which drops them too.
        }
    }
    LedgerTouches(const LedgerTouches &) = delete;
    LedgerTouches &operator=(const LedgerTouches &) = delete;

private:
    struct Trigger
    {
        const char *name, *event, *table, *column, *rows;
    };
    static constexpr Trigger kTriggers[] = {
        { "sync_page_touch_ft_insert", "INSERT", "financial_transactions", "customer_id", "NEW" },
        { "sync_page_touch_ft_update",
          "UPDATE",
          "financial_transactions",
          "customer_id",
          "OLD NEW" },
        { "sync_page_touch_ft_delete", "DELETE", "financial_transactions", "customer_id", "OLD" },
        { "sync_page_touch_customer_insert", "INSERT", "customers", "id", "NEW" },
        { "sync_page_touch_customer_update", "UPDATE", "customers", "id", "OLD NEW" },
    };

    void drop()
    {
        for (const Trigger &trigger : kTriggers)
            m_db.exec(std::string("DROP TRIGGER IF EXISTS temp.") + trigger.name);
        m_db.exec("DROP TABLE IF EXISTS temp.sync_page_ledger_touched");
    }

    SQLite::Database &m_db;
};

void addEntityType(QSet<QString> &changedEntityTypes, const Json &change)
{
    const QString type = json::text(change, "entity_type");
    if (!type.isEmpty())
        changedEntityTypes.insert(type);
}

SyncBatchOutcome applyPage(LocalDatabase &db,
                           const std::vector<Json> &changes,
                           qint64 cursor,
                           QSet<QString> &changedEntityTypes,
                           const QString &source,
                           const QString &localDeviceId,
                           const std::shared_ptr<const std::atomic<int>> &giveWayTo)
{
    DbGatewayImpl gateway(db);
    if (changes.empty()) {
        gateway.transaction([&] { storeCursor(gateway.connection(), cursor); });
        return {};
    }
    SyncQuarantineV4::ensureTable(gateway);
    SyncChangeMaterializer::TableShapes shapes;

    SyncBatchOutcome outcome;
    try {
        worker_writes::runGivingWay(giveWayTo, [&](const worker_writes::GiveWay &giveWay) {
            gateway.transaction([&] {
                const LedgerTouches touched(gateway.connection());
                for (const Json &change : changes) {
                    giveWay.point();
                    addEntityType(changedEntityTypes, change);
                    SyncChangeMaterializer::apply(gateway, change, shapes, localDeviceId);
                }
                giveWay.point();
                outcome.reconciledDelta
                        = reconcileCustomerBalances(gateway.connection(), LedgerTouches::table);
                storeCursor(gateway.connection(), cursor);
            });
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
                SyncChangeMaterializer::apply(gateway, change, shapes, localDeviceId);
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

} // namespace

SyncBatchOutcome applyChangeBatchWithQuarantine(LocalDatabase &db,
                                                const std::vector<Json> &changes,
                                                qint64 cursor,
                                                QSet<QString> &changedEntityTypes,
                                                const QString &source,
                                                const QString &localDeviceId)
{
    return applyPage(db, changes, cursor, changedEntityTypes, source, localDeviceId, nullptr);
}

SyncBatchOutcome applyChangeBatchOnFile(const QString &path,
                                        const std::vector<Json> &changes,
                                        qint64 cursor,
                                        QSet<QString> &changedEntityTypes,
                                        const QString &source,
                                        const QString &localDeviceId,
                                        std::shared_ptr<const std::atomic<int>> giveWayTo)
{
    LocalDatabase database(path, worker_writes::connectionOpener());
    database.setBusyTimeoutMs(worker_writes::kBusyTimeoutMs);
    const SyncBatchOutcome outcome = applyPage(database, changes, cursor, changedEntityTypes,
                                               source, localDeviceId, giveWayTo);
    // The log the page grew is folded into the file here, off the GUI thread, rather than by the
    // counter's next commit. A passive checkpoint neither waits for a writer nor holds one up; one
    // that does not finish is finished by the main connection's next.
    sqlite3_wal_checkpoint_v2(database.openConnection().getHandle(), nullptr,
                              SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    return outcome;
}

int reconcileCustomerBalances(SQLite::Database &db, const char *customersIn)
{
    try {
        // Every workstation that holds the same ledger ends the page with the same balances.
        return OpeningRepairs::setCustomerBalancesFromLedger(
                db, 0.000001, OpeningRepairs::BalanceFit::exact, customersIn);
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
