#pragma once

#include "platform/json/json.h"

#include <optional>

namespace korvane {

class DbGateway;

// A return taken on the Core Next core reaches the cloud as one record only: the customer
// ledger row of its money (`financial_transaction` of type "refund"), which also names the
// refund, its sale, its method and the sold lines it takes back (`refund_id`, `sale_id`,
// `refund_method`, items with `sale_item_id`). The legacy core records that return as a
// refund of the sale, as it records one pulled as a `refund`; otherwise it would keep the
// goods returnable and pay them back a second time.
namespace SyncCarriedRefund {

// The pulled `refund` change that the pulled ledger row `change` carries, or none when it
// carries no refund (any other ledger row, or one of a workstation that does not name its
// refund). The lines are in the sale lines' own units: a Core Next line of goods sold by
// weight counts grams, the sale line kilograms. Reads products through `gateway`, inside the
// caller's transaction.
std::optional<Json> refundChangeOf(DbGateway &gateway, const Json &change);

} // namespace SyncCarriedRefund

} // namespace korvane
