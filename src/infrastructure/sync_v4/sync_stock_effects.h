#pragma once

#include "infrastructure/sync_v4/sync_db_executor.h"
#include "platform/json/json.h"

#include <QString>

#include <optional>

namespace korvane {

// What sales and returns did to stock, recorded per line in `sync_applied_events` so that a
// product's stock converges as the sum of what happened on every workstation, never as the last
// writer's figure. The server derives a product's stock from each sale and return it receives.
//
// - A sale or return made here is recorded when it is queued, without a revision; the server's
//   revision is set when the push is acknowledged. Until then it is this workstation's own work
//   that no server figure can hold.
// - A sale or return of another workstation is applied here for its effect once, by its id,
//   unless the product's pulled figure already holds it (its revision is not above the
//   product's).
// - A pulled product's stock is the server's figure plus what it cannot hold yet: own work not
//   acknowledged (unsent sales and returns, and stock moves a waiting product push carries), and
//   effects recorded here above the product change's revision.
//
// Every call runs inside its caller's transaction and fails with its database error.
namespace SyncStockEffects {

// Whether records of the type (a sale, a return) move stock as their payloads list it.
bool movesStock(const QString &entityType);

// A sale or return made here, as its outbox payload lists its lines (`product_id`, `quantity`).
void recordQueued(const SyncDbExecutor &db,
                  const QString &entityType,
                  const QString &entityId,
                  const Json &payload);

// The server took the sale, return or product push made here at `revision`; `payload` is what
// went (a product's figure).
void acknowledge(const SyncDbExecutor &db,
                 const QString &entityType,
                 const QString &entityId,
                 qint64 revision,
                 const Json &payload);

// A pulled sale or return of another workstation, whose lines are stored here already (sale
// lines, or refund lines naming their product): moves stock once. `presentBefore` is whether
// the record was here before this change (an earlier copy, or one made before effects were
// recorded): then only its marker is written.
void applyForeign(const SyncDbExecutor &db,
                  const QString &entityType,
                  const QString &entityId,
                  qint64 revision,
                  const QString &deviceId,
                  bool presentBefore);

// The stock a pulled product figure of `revision` leaves here (pieces, or kilograms for goods
// sold by weight), or nothing when the figure is older than one taken already. Here the stock is
// the server's view (the last figure plus what was applied above its revision) plus this
// workstation's unsent work: a new figure moves the view and keeps the unsent work. `local` is
// the stock now, `waiting` whether a change of the product made here waits to be sent.
std::optional<double> pulledStock(const SyncDbExecutor &db,
                                  const QString &productId,
                                  qint64 revision,
                                  double figure,
                                  std::optional<double> local,
                                  bool waiting);

// The SQL condition, over an outbox row `o`, of a product push that must wait: a sale or return
// made here that moved it has not been acknowledged yet, so the figure the push would carry is
// one the server is still to derive.
QString heldProductCondition();

} // namespace SyncStockEffects

} // namespace korvane
