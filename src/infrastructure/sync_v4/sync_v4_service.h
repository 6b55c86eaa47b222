#pragma once

// The legacy record synchronisation cycle: push the outbox, pull the server's changes, apply
// them, correct balances. Also home of the two server-side resets (sync_resets.h) and of the
// wait for the database's write permission that every writing sync step passes first.
//
// Callers: the sync state holder runs one cycle at a time through sync(); the bootstrap sync
// service runs one directly. A test driver builds the service over its own ApiClient,
// LocalDatabase and preferences (SyncV4Options) and may leave the picture peers out (nullptr).
//
// How the workstations of one shop converge:
// - A push sends each record as it stands when the push is built, not as it was queued; a
//   record changed again while its push is on the way has a newer waiting row, so the answer
//   does not call it synced and that row goes out next. Every stock move queues its product.
// - Stock is a sum of what happened, never the last writer's figure (SyncStockEffects). The
//   server derives a product's stock from each sale and return it first receives. A sale or
//   return made here moves the stock here in its own transaction and is recorded as unsent
//   work until its push is acknowledged; another workstation's sale or return moves it here
//   once, by its id, unless the pulled product figure already holds it. A pulled product takes
//   the server's figure plus what that figure cannot hold yet: this workstation's unsent sales
//   and returns, and the effects applied here above the figure's revision.
// - A product's push waits until the sales and returns made here that moved it are
//   acknowledged, so the figure it carries is never counted again by the server's derivation;
//   it is based on the cursor the pull has reached, and when it still meets a change made
//   elsewhere meanwhile, it goes out again after the next pull, as the row then stands.
// - While a change of the product made here waits in the outbox (a stock receipt, an order's
//   reservation, an edit), a pulled copy does not bring back an older stock figure: the local
//   stock stays until the waiting change has gone out. Such moves travel inside the product's
//   figure, so two workstations setting one product's stock by hand at once keep the later one.
// - A sale's line ids are made once, by the selling workstation, and travel in the sale's
//   items, so returns and payments name the same lines everywhere. A workstation's own sale
//   coming back from the server (its echo) changes nothing.
// - A sale's paid and refunded amounts are sums of what happened, not the last writer's figure:
//   the "sale" ledger row and every later payment, and every refund, each stored once by its id
//   wherever it was taken; a pulled sale row is settled to those sums, so it never takes away a
//   payment or return recorded here that the server has not seen yet.
// - Two workstations that each take back the last pieces of a line, or each collect what a sale
//   still owed, before either has seen the other's record both keep both records: a pulled
//   return is stored at what its workstation paid (its lines carry their amounts), a pulled
//   payment as it came, so refunds, payments and balances match everywhere. Such a record is
//   never quarantined; it is noted (SyncOverlapsV4) and the sync state names the sale and the
//   amount that went out twice.

#include "platform/json/json.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace korvane {

class ApiClient;
class DbGateway;
class LocalDatabase;
class Preferences;
class ProductImagePeerService;
class TimerSource;

// The outcome of one cycle.
struct SyncV4Result
{
    // Mutations the server acknowledged.
    int synced = 0;
    // 1 for an exchanged company profile, plus every change received (quarantined ones too),
    // plus the pictures fetched from peers.
    int pulled = 0;
    // Customer balances corrected.
    int reconciled = 0;
    // Mutations in conflict plus mutations rejected.
    int failed = 0;
    // One text per conflict batch and one per rejection.
    QStringList errors;
    // The kinds of the pulled changes applied or tried, and "settings" for an exchanged profile.
    QSet<QString> changedEntityTypes;

    bool success() const { return failed == 0 && errors.isEmpty(); }
};

// What a cycle reads besides the server and the database; the defaults are the program's own.
struct SyncV4Options
{
    // Flags of the company exchange and of the once-only recovery passes, and the installation's
    // identity. Null: Preferences::instance().
    Preferences *preferences = nullptr;
    // Where the wait for a backup's write flag gets its 50 ms steps. Null: the event loop's.
    TimerSource *timers = nullptr;
    // The signed-in company (the picture peers' scope, and the company the activation id must
    // belong to); empty when nobody is signed in.
    std::function<QString()> companyId;
    // The folder holding "product_images"; empty: the application-support folder.
    QString supportDirectory;
};

class SyncV4Service
{
public:
    static constexpr int kPullPageSize = 200;
    // The write-permission wait: steps of 50 ms, 600 of them.
    static constexpr int kWriteWaitStepMs = 50;
    static constexpr int kWriteWaitSteps = 600;

    SyncV4Service(ApiClient &api,
                  LocalDatabase &db,
                  ProductImagePeerService *peers,
                  std::function<QCoro::Task<void>()> catalogSourceResetter = {},
                  SyncV4Options options = {});
    ~SyncV4Service();
    SyncV4Service(const SyncV4Service &) = delete;
    SyncV4Service &operator=(const SyncV4Service &) = delete;

    // Runs one cycle. Fails with the error that stopped it (a missing activation id as a
    // StateError "active_device_activation_required"); conflicts and rejections do not fail it.
    QCoro::Task<SyncV4Result> sync();

    // The server-side resets (see sync_resets.h for what they do); each returns the reset's
    // server revision. The caller runs them while no cycle runs.
    QCoro::Task<qint64> resetOperationalData();
    QCoro::Task<qint64> resetProductCatalog();

    ApiClient &api() const { return m_api; }
    LocalDatabase &database() const { return m_db; }
    Preferences &preferences() const;
    TimerSource &timers() const;
    QString companyId() const;
    // The gateway over `database()` the cycle's steps write through (each transaction of it
    // passes the write lock and the lock retry).
    DbGateway &gateway() const;
    const QString &supportDirectory() const { return m_options.supportDirectory; }
    const std::function<QCoro::Task<void>()> &catalogSourceResetter() const
    {
        return m_catalogSourceResetter;
    }

    // The installation's id, and the activation id the server issued for the signed-in company;
    // throws StateError "active_device_activation_required" when none is stored for it.
    QString deviceId() const;
    QString deviceActivationId() const;

private:
    ApiClient &m_api;
    LocalDatabase &m_db;
    ProductImagePeerService *m_peers;
    std::function<QCoro::Task<void>()> m_catalogSourceResetter;
    SyncV4Options m_options;
    std::shared_ptr<DbGateway> m_gateway;
};

// Waits until `db` may be written: fails at once with CutoffMaintenanceActiveException while
// the cut-off lock is not idle; while a backup holds the write flag waits in steps of 50 ms on
// `timers` and fails with DatabaseLockedException after 600 of them.
QCoro::Task<void> awaitSyncWritePermission(LocalDatabase &db, TimerSource &timers);

} // namespace korvane
