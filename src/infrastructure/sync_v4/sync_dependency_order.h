#pragma once

#include "platform/json/json.h"

#include <QString>

#include <vector>

namespace korvane {

// The order in which pushed mutations and pulled changes are sent and applied: parents before
// children, deletions after everything else with children first, never across a "system_reset".
//
// Two entries of one record (same `entity_type` and `entity_id`) always keep their relative
// order, so a delete followed by a re-creation never ends deleted and an older write never lands
// after a newer one; they only take the places the ordering gives that record. Entries of equal
// rank and operation keep their given order.
namespace SyncDependencyOrder {

// The rank kSyncPushedKinds gives: "product" 0, "customer" 1, "order" 2, "sale" 3, "refund" 4,
// "financial_transaction" 5, "customer_installment_plan" 6, "customer_installment" 7,
// "cash_count" 8, "cash_expense" 9, "gib_invoice" 10; anything else 99.
int rank(const QString &entityType);

// `entries` are change or outbox maps with `entity_type`, `entity_id` and `operation`.
std::vector<Json> ordered(std::vector<Json> entries);

} // namespace SyncDependencyOrder

} // namespace korvane
