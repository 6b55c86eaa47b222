#pragma once

// The second step of the copy into Core Next: sales with their payment rows, the legacy refunds
// as Core Next refund records, and the sale lines (with hidden placeholder products for lines
// whose product is gone).

#include "core_next/infrastructure/migration/migration_bridge_support.h"

namespace korvane::core_next::migration {

// Runs inside the run's open target transaction. Fills state.validSalesSet, adds placeholder
// products to state.productIds; throws MigrationStateError when a sale's amounts cannot hold.
SalesStepCounters migrateSalesAndItems(SQLite::Database &legacy,
                                       SQLite::Database &target,
                                       MigrationRunState &state,
                                       const MigrationProgressSink &progress);

// A legacy row's deleted mark: `is_deleted` 1 (or true, or the text "1"), or a non-blank
// `deleted_at`.
bool legacyRowDeleted(const Row &row);

} // namespace korvane::core_next::migration
