#pragma once

// The first step of the copy into Core Next: users, categories, customers (with the proof that
// every stored balance equals its ledger) and products.

#include "core_next/infrastructure/migration/migration_bridge_support.h"

namespace korvane::core_next::migration {

// Runs inside the run's open target transaction. Appends to state.discrepancies and fills
// state.productBarcodeMap; throws MigrationStateError when a balance disagrees with its ledger.
CatalogStepCounters migrateCatalogAndCustomers(SQLite::Database &legacy,
                                               SQLite::Database &target,
                                               MigrationRunState &state,
                                               const MigrationProgressSink &progress);

} // namespace korvane::core_next::migration
