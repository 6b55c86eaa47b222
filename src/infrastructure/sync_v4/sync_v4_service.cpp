#include "infrastructure/sync_v4/sync_v4_service.h"

#include "config/device_manager.h"
#include "infrastructure/catalog/product_image_peer_service.h"
#include "infrastructure/database/file/data_reset_service.h"
#include "infrastructure/database/file/database_opening.h"
#include "infrastructure/database/gateway/database_exceptions.h"
#include "infrastructure/database/gateway/db_gateway_impl.h"
#include "infrastructure/database/gateway/local_database.h"
#include "infrastructure/network/api_client.h"
#include "infrastructure/network/api_exception.h"
#include "infrastructure/sync_v4/company_profile_sync.h"
#include "infrastructure/sync_v4/sync_batch_application.h"
#include "infrastructure/sync_v4/sync_bootstrap_response_dto.h"
#include "infrastructure/sync_v4/sync_change_materializer.h"
#include "infrastructure/sync_v4/sync_dependency_order.h"
#include "infrastructure/sync_v4/sync_outbox_v4.h"
#include "infrastructure/sync_v4/sync_pull_response_dto.h"
#include "infrastructure/sync_v4/sync_push_response_dto.h"
#include "infrastructure/sync_v4/sync_quarantine_v4.h"
#include "infrastructure/sync_v4/sync_recovery_passes.h"
#include "infrastructure/sync_v4/sync_requests.h"
#include "infrastructure/sync_v4/sync_resets.h"
#include "infrastructure/sync_v4/sync_stock_effects.h"
#include "infrastructure/sync_v4/sync_values.h"
#include "platform/async/async.h"
#include "platform/async/completer.h"
#include "platform/async/timer_source.h"
#include "platform/logging/log_categories.h"
#include "platform/prefs/preferences.h"

#include <QFileInfo>
#include <QHash>
#include <QLoggingCategory>
#include <QSet>

namespace korvane {
namespace {

const QString kActivationRequired = QStringLiteral("active_device_activation_required");

// Whether a failed push was the server refusing the batch, as opposed to the line, a time-out,
// a server fault or the session: only a refusal may bring a row nearer to a dead letter, so a
// workstation that was offline for a while keeps every row it could not send.
bool isServerRefusal(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const ApiException &api) {
        const int status = api.status().value_or(0);
        return status >= 400 && status < 500 && status != 401 && status != 408 && status != 429;
    } catch (...) {
        return false;
    }
}

// The mutations of `sent` that the answer neither acknowledges, nor reports in conflict, nor
// rejects: the server may or may not hold them, so they are not settled yet.
int unansweredCount(const Rows &sent, const SyncPushResponseDto &answer)
{
    QSet<QString> named;
    for (const SyncPushAckResult &ack : answer.results)
        named.insert(ack.mutationId);
    for (const SyncPushConflict &conflict : answer.conflicts)
        named.insert(conflict.mutationId);
    for (const SyncPushRejected &refusal : answer.rejected)
        named.insert(refusal.mutationId.value_or(QString()));
    int unanswered = 0;
    for (const Json &row : sent)
        unanswered += named.contains(syncText(syncField(row, "mutation_id"))) ? 0 : 1;
    return unanswered;
}

QString resetScope(const Json &change)
{
    if (syncText(syncField(change, "entity_type")) != QLatin1String("system_reset"))
        return {};
    const Json &payload = syncField(change, "payload");
    return payload.is_object() ? syncText(syncField(payload, "scope")) : QString();
}

bool isCatalogReset(const Json &change)
{
    return resetScope(change) == QLatin1String("catalog");
}

bool isProductImageReset(const Json &change)
{
    const QString scope = resetScope(change);
    return scope == QLatin1String("catalog") || scope == QLatin1String("operational");
}

std::vector<Json> changeMaps(const std::vector<SyncPullChangeDto> &changes)
{
    std::vector<Json> maps;
    maps.reserve(changes.size());
    for (const SyncPullChangeDto &change : changes)
        maps.push_back(change.toMap());
    return SyncDependencyOrder::ordered(std::move(maps));
}

// The record as it stands now, laid over what was queued: a change made after the row was
// queued (a stock move, a payment) goes out with it instead of an older figure. Only the fields
// the writer's record carries are refreshed, so a figure the writer left out (a customer's
// balance) is not sent as an absolute one. Ledger rows and refunds never change once written,
// and a deletion sends what it was given.
void refreshPayload(DbGateway &db, Json &mutation)
{
    const QString kind = syncText(syncField(mutation, "entity_type"));
    if (syncText(syncField(mutation, "operation")) != QLatin1String("UPSERT")
        || kind == QLatin1String("financial_transaction") || kind == QLatin1String("refund"))
        return;
    const QString table = SyncChangeMaterializer::syncedFlagTableForKind(kind);
    if (table.isEmpty())
        return;
    const Rows rows = db.rawQuery(QStringLiteral("SELECT * FROM %1 WHERE id = ? LIMIT 1").arg(table),
                                  { syncText(syncField(mutation, "entity_id")).toStdString() });
    if (rows.empty())
        return;
    Json &payload = mutation["payload"];
    for (auto it = rows.front().begin(); it != rows.front().end(); ++it)
        if (payload.contains(it.key()))
            payload[it.key()] = it.value();
    if (kind != QLatin1String("sale"))
        return;
    Json items = Json::array();
    const Json queued = payload.value("items", Json::array());
    for (const Json &line : db.rawQuery(QStringLiteral("SELECT * FROM sale_items WHERE sale_id = ? "
                                                       "ORDER BY rowid"),
                                        { syncText(syncField(mutation, "entity_id")).toStdString() })) {
        Json item = Json::object();
        for (const Json &old : queued.is_array() ? queued : Json::array())
            if (old.is_object() && syncText(syncField(old, "id")) == syncText(syncField(line, "id")))
                item = old;
        for (auto it = line.begin(); it != line.end(); ++it)
            item[it.key()] = it.value();
        items.push_back(std::move(item));
    }
    if (!items.empty())
        payload["items"] = std::move(items);
}

QCoro::Task<void> waitOneStep(TimerSource &timers)
{
    Completer<void> step;
    const auto timer = timers.startSingleShot(SyncV4Service::kWriteWaitStepMs,
                                              [step]() mutable { step.complete(); });
    co_await step.future();
}

} // namespace

QCoro::Task<void> awaitSyncWritePermission(LocalDatabase &db, TimerSource &timers)
{
    for (int step = 0;; ++step) {
        try {
            // Refuses the cut-off lock at once, and a held backup flag.
            db.waitForWriteLock(QStringLiteral("SyncV4Service.sync"));
            co_return;
        } catch (const DatabaseLockedException &) {
            if (!db.backupWriteFlag() || step >= SyncV4Service::kWriteWaitSteps)
                throw;
        }
        co_await waitOneStep(timers);
    }
}

// The steps of one cycle, with what they share.
class SyncV4Cycle
{
public:
    SyncV4Cycle(SyncV4Service &service, DbGateway &db)
        : m_service(service)
        , m_db(db)
    { }

    QCoro::Task<void> pushOutbox(const QString &activationId, const QString &deviceId);
    QCoro::Task<void> pull(const QString &activationId, const QString &deviceId);
    SyncV4Result &result() { return m_result; }
    bool productImageReset() const { return m_productImageReset; }
    bool catalogReset() const { return m_catalogReset; }

private:
    QCoro::Task<void> pushBatch(Rows batch, const QString &activationId, const QString &deviceId);
    void markAnswer(const Rows &sent, const SyncPushResponseDto &answer);
    void deadLetterUnbuildable(const QStringList &mutationIds);
    QCoro::Task<void> applyPage(std::vector<Json> changes,
                                qint64 cursor,
                                QString source,
                                QString activationId,
                                QString deviceId);

    SyncV4Service &m_service;
    DbGateway &m_db;
    SyncV4Result m_result;
    bool m_productImageReset = false;
    bool m_catalogReset = false;
};

QCoro::Task<void> SyncV4Cycle::pushOutbox(const QString &activationId, const QString &deviceId)
{
    SyncOutboxV4::requeueSending(m_db);
    for (;;) {
        Rows batch = SyncOutboxV4::pendingBatch(m_db);
        if (batch.empty())
            co_return;
        co_await pushBatch(std::move(batch), activationId, deviceId);
    }
}

QCoro::Task<void>
SyncV4Cycle::pushBatch(Rows batch, const QString &activationId, const QString &deviceId)
{
    const Rows ordered = SyncDependencyOrder::ordered(std::move(batch));
    SyncPushRequest request { .deviceActivationId = activationId, .deviceId = deviceId };
    Rows sent;
    std::vector<qint64> ids;
    QStringList unbuildable;
    for (const Json &row : ordered) {
        try {
            Json mutation = SyncPushRequest::mutationFromOutboxRow(row);
            Json outgoing = row;
            // A row sent before goes again exactly as it went, since the server may hold it;
            // a first send is built from the record as it now stands and kept as sent.
            if (syncInt(syncField(row, "sent")) == 0) {
                refreshPayload(m_db, mutation);
                // A product is sent with every pulled change applied: its base is what this
                // workstation has seen, so only a change it has not seen conflicts.
                if (syncText(syncField(mutation, "entity_type")) == QLatin1String("product"))
                    mutation["base_revision"] = SyncOutboxV4::readGlobalCursor(m_db).value_or(0);
                outgoing["payload"] = mutation["payload"];
                outgoing["base_revision"] = mutation["base_revision"];
            }
            request.mutations.push_back(std::move(mutation));
            ids.push_back(syncInt(syncField(row, "id")));
            sent.push_back(std::move(outgoing));
        } catch (const SyncFormatError &) {
            unbuildable << syncText(syncField(row, "mutation_id"));
        }
    }
    // A row that can never be sent must not hold back the others, nor the pull.
    if (!unbuildable.isEmpty())
        deadLetterUnbuildable(unbuildable);
    if (ids.empty())
        co_return;

    // One commit for the batch: a commit for each row cost more than building the batch.
    m_db.transaction([&] { SyncOutboxV4::markSent(m_db, sent); });
    std::optional<SyncPushResponseDto> answer;
    std::exception_ptr failure;
    try {
        const ApiResponse response
                = co_await m_service.api().post(SyncPushRequest::path, request.toJson());
        answer = SyncPushResponseDto::fromJson(response.json());
        co_await awaitSyncWritePermission(m_service.database(), m_service.timers());
        m_db.transaction([&] { markAnswer(sent, *answer); });
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        if (isServerRefusal(failure))
            SyncOutboxV4::markPushFailed(m_db);
        else
            SyncOutboxV4::requeueSending(m_db);
        std::rethrow_exception(failure);
    }
    // Such rows go out again in the next cycle; until then this cycle has not sent them.
    if (const int unanswered = unansweredCount(sent, *answer); unanswered > 0)
        m_result.errors << QString::number(unanswered)
                        + QStringLiteral(" kayıt sunucuya gönderildi ama onayı gelmedi; bir "
                                         "sonraki eşitlemede yeniden gönderilecek.");
}

void SyncV4Cycle::deadLetterUnbuildable(const QStringList &mutationIds)
{
    m_db.transaction([&] {
        for (const QString &mutationId : mutationIds) {
            m_db.rawUpdate(QStringLiteral("UPDATE sync_outbox_v4 SET state = 'DEAD_LETTER', "
                                          "attempts = attempts + 1 WHERE mutation_id = ?"),
                           { mutationId.toStdString() });
        }
    });
    m_result.failed += int(mutationIds.size());
    for (const QString &mutationId : mutationIds)
        m_result.errors << mutationId + QStringLiteral(": invalid_payload");
}

void SyncV4Cycle::markAnswer(const Rows &sent, const SyncPushResponseDto &answer)
{
    QStringList acknowledged;
    QHash<QString, qint64> revisions;
    for (const SyncPushAckResult &ack : answer.results) {
        if (!ack.mutationId.isEmpty()) {
            acknowledged << ack.mutationId;
            revisions.insert(ack.mutationId, ack.revision);
        }
    }
    // A product changed elsewhere meanwhile is sent again after the pull, as it then stands:
    // its stock is a sum and its other fields are the server's, so nothing is left to decide.
    QSet<QString> sentProducts;
    for (const Json &row : sent) {
        if (syncText(syncField(row, "entity_type")) == QLatin1String("product"))
            sentProducts.insert(syncText(syncField(row, "mutation_id")));
    }
    QStringList conflicted;
    QStringList rebased;
    for (const SyncPushConflict &conflict : answer.conflicts) {
        if (conflict.mutationId.isEmpty())
            continue;
        if (sentProducts.contains(conflict.mutationId))
            rebased << conflict.mutationId;
        else
            conflicted << conflict.mutationId;
    }
    if (!rebased.isEmpty())
        SyncOutboxV4::markConflict(m_db, rebased);
    QStringList rejected;
    for (const SyncPushRejected &refusal : answer.rejected) {
        if (refusal.mutationId && !refusal.mutationId->isEmpty())
            rejected << *refusal.mutationId;
    }

    if (!acknowledged.isEmpty()) {
        for (const Json &row : sent) {
            const QString entityId = syncText(syncField(row, "entity_id"));
            const QString kind = syncText(syncField(row, "entity_type"));
            const QString mutationId = syncText(syncField(row, "mutation_id"));
            const QString table = SyncChangeMaterializer::syncedFlagTableForKind(kind);
            if (entityId.isEmpty() || table.isEmpty() || !revisions.contains(mutationId))
                continue;
            SyncStockEffects::acknowledge(
                    m_db, kind, entityId, revisions.value(mutationId), syncField(row, "payload"));
            try {
                // A savepoint, so a table this file lacks undoes only this statement.
                // A record changed again after it was read for this push has a newer waiting
                // row and is not yet what the server holds.
                m_db.transaction([&] {
                    m_db.rawUpdate(QStringLiteral("UPDATE %1 SET is_synced = 1 WHERE id = ? AND "
                                                  "NOT EXISTS (SELECT 1 FROM sync_outbox_v4 o "
                                                  "WHERE o.entity_type = ? AND o.entity_id = ? "
                                                  "AND o.state = 'PENDING')")
                                           .arg(table),
                                   { entityId.toStdString(), kind.toStdString(),
                                     entityId.toStdString() });
                });
            } catch (const SqliteException &) {
            }
        }
        SyncOutboxV4::markAcknowledged(m_db, acknowledged);
    }
    if (!conflicted.isEmpty()) {
        SyncOutboxV4::markConflict(m_db, conflicted);
        for (const SyncPushConflict &conflict : answer.conflicts) {
            if (conflicted.contains(conflict.mutationId))
                m_db.insert(QStringLiteral("sync_conflicts_v4"),
                            conflict.toDbRow(),
                            ConflictAlgorithm::replace);
        }
        m_result.failed += int(conflicted.size());
        m_result.errors << QString::number(conflicted.size())
                        + QStringLiteral(" kayıt başka bir aygıttaki daha yeni değişiklikle "
                                         "çakıştı.");
    }
    if (!rejected.isEmpty()) {
        SyncOutboxV4::markRejected(m_db, rejected);
        m_result.failed += int(rejected.size());
        for (const SyncPushRejected &refusal : answer.rejected)
            m_result.errors << refusal.mutationId.value_or(QStringLiteral("bilinmeyen"))
                            + QStringLiteral(": ") + refusal.error;
    }
    m_result.synced += int(acknowledged.size());
}

QCoro::Task<void> SyncV4Cycle::pull(const QString &activationId, const QString &deviceId)
{
    const std::optional<qint64> stored = SyncOutboxV4::readGlobalCursor(m_db);
    qint64 cursor = stored.value_or(0);
    if (!stored) {
        const ApiResponse answer
                = co_await m_service.api().get(syncBootstrapPath(activationId, deviceId));
        const SyncBootstrapResponseDto bootstrap = SyncBootstrapResponseDto::fromJson(answer.json());
        cursor = bootstrap.nextCursor;
        co_await applyPage(changeMaps(bootstrap.changes),
                           cursor,
                           SyncQuarantineV4::sourceBootstrap,
                           activationId,
                           deviceId);
    }
    for (;;) {
        const ApiResponse answer
                = co_await m_service.api().get(syncPullPath(cursor, activationId, deviceId));
        const SyncPullResponseDto page = SyncPullResponseDto::fromJson(answer.json(), cursor);
        co_await applyPage(changeMaps(page.changes),
                           page.nextCursor,
                           SyncQuarantineV4::sourcePull,
                           activationId,
                           deviceId);
        if (page.changes.size() < std::size_t(SyncV4Service::kPullPageSize)
            || page.nextCursor <= cursor)
            co_return;
        cursor = page.nextCursor;
    }
}

QCoro::Task<void> SyncV4Cycle::applyPage(std::vector<Json> changes,
                                         qint64 cursor,
                                         QString source,
                                         QString activationId,
                                         QString deviceId)
{
    bool wipesOutbox = false;
    for (const Json &change : changes) {
        m_catalogReset = m_catalogReset || isCatalogReset(change);
        m_productImageReset = m_productImageReset || isProductImageReset(change);
        wipesOutbox = wipesOutbox || isProductImageReset(change);
    }
    // A pulled reset clears the outbox: what was written here since this cycle's push goes to
    // the server first, after the reset there, so it comes back with a later page.
    if (wipesOutbox && SyncOutboxV4::getPendingCount(m_db) > 0)
        co_await pushOutbox(activationId, deviceId);
    co_await awaitSyncWritePermission(m_service.database(), m_service.timers());
    const int pulled = int(changes.size());
    LocalDatabase &database = m_service.database();
    SyncBatchOutcome outcome;
    if (database.isClosed() || !QFileInfo::exists(database.path())) {
        outcome = SyncBatchApplication::applyChangeBatchWithQuarantine(
                database, changes, cursor, m_result.changedEntityTypes, source, deviceId);
    } else {
        // On a connection of its own, the page's one transaction giving way to the counter's
        // writes: on the GUI thread a sale asked for meanwhile waited for the whole page. The
        // file stands (the GUI thread's opening creates and upgrades it) before the worker opens
        // it.
        database.openConnection();
        const LocalDatabase::WorkerWrite underWay(database);
        auto applying = runInWorker([path = database.path(), changes = std::move(changes), cursor,
                                     source, deviceId, writes = database.writesUnderWay()] {
            std::pair<SyncBatchOutcome, QSet<QString>> applied;
            applied.first = SyncBatchApplication::applyChangeBatchOnFile(
                    path, changes, cursor, applied.second, source, deviceId, writes);
            return applied;
        });
        const auto [applied, types] = co_await applying;
        // The page's commit may have begun a new log; recorded now, as the GUI thread's own
        // commits record theirs, so the next opening takes that log for the file's own.
        DatabaseOpening::recordLogGeneration(database.path());
        outcome = applied;
        m_result.changedEntityTypes.unite(types);
    }
    m_result.reconciled += outcome.reconciledDelta;
    m_result.pulled += pulled;
}

SyncV4Service::SyncV4Service(ApiClient &api,
                             LocalDatabase &db,
                             ProductImagePeerService *peers,
                             std::function<QCoro::Task<void>()> catalogSourceResetter,
                             SyncV4Options options)
    : m_api(api)
    , m_db(db)
    , m_peers(peers)
    , m_catalogSourceResetter(std::move(catalogSourceResetter))
    , m_options(std::move(options))
    , m_gateway(std::make_shared<DbGatewayImpl>(db))
{ }

SyncV4Service::~SyncV4Service() = default;

Preferences &SyncV4Service::preferences() const
{
    return m_options.preferences ? *m_options.preferences : Preferences::instance();
}

TimerSource &SyncV4Service::timers() const
{
    return m_options.timers ? *m_options.timers : TimerSource::system();
}

QString SyncV4Service::companyId() const
{
    return m_options.companyId ? m_options.companyId() : QString();
}

DbGateway &SyncV4Service::gateway() const
{
    return *m_gateway;
}

QString SyncV4Service::deviceId() const
{
    return DeviceManager::resolveDeviceId(preferences());
}

QString SyncV4Service::deviceActivationId() const
{
    const DeviceManager devices(preferences());
    const QString activationId = devices.getDeviceActivationId().trimmed();
    const QString company = companyId();
    // An id issued for another company is not this session's.
    if (activationId.isEmpty()
        || (!company.isEmpty() && devices.deviceActivationCompanyId() != company))
        throw StateError(kActivationRequired);
    return activationId;
}

QCoro::Task<SyncV4Result> SyncV4Service::sync()
{
    co_await awaitSyncWritePermission(m_db, timers());
    DbGateway &db = *m_gateway;

    bool exchanged = false;
    try {
        exchanged = co_await CompanyProfileSync::exchange(m_api, db, preferences());
    } catch (const std::exception &error) {
        qCWarning(lcSync).noquote()
                << QStringLiteral("[SyncV4] Company profile sync failed: ")
                        + QString::fromUtf8(error.what());
    }

    const QString activationId = deviceActivationId();
    const QString device = deviceId();

    if (m_peers) {
        try {
            m_peers->start(companyId());
            m_peers->prepareLocalImages(db);
        } catch (const std::exception &error) {
            qCInfo(lcSync).noquote() << QStringLiteral("[SyncV4] Picture sharing not started: ")
                            + QString::fromUtf8(error.what());
        }
    }

    SyncRecoveryPasses::runAll(db, preferences());

    SyncV4Cycle cycle(*this, db);
    co_await cycle.pushOutbox(activationId, device);

    SyncV4Result &result = cycle.result();
    if (exchanged) {
        result.pulled = 1;
        result.changedEntityTypes.insert(QStringLiteral("settings"));
    }
    co_await cycle.pull(activationId, device);

    co_await awaitSyncWritePermission(m_db, timers());
    db.transaction([&] {
        result.reconciled += SyncBatchApplication::reconcileCustomerBalances(db.connection());
        SyncOutboxV4::rebaseProductConflicts(db);
    });

    if (cycle.productImageReset())
        DataResetService::clearProductImages(m_options.supportDirectory);
    if (cycle.catalogReset() && m_catalogSourceResetter)
        co_await m_catalogSourceResetter();

    if (m_peers) {
        try {
            result.pulled += co_await m_peers->syncMissingImages(m_gateway);
        } catch (const std::exception &error) {
            qCInfo(lcSync).noquote() << QStringLiteral("[SyncV4] Missing pictures not fetched: ")
                            + QString::fromUtf8(error.what());
        }
    }
    co_return result;
}

QCoro::Task<qint64> SyncV4Service::resetOperationalData()
{
    co_return co_await SyncResets::resetOperationalData(*this);
}

QCoro::Task<qint64> SyncV4Service::resetProductCatalog()
{
    co_return co_await SyncResets::resetProductCatalog(*this);
}

} // namespace korvane
