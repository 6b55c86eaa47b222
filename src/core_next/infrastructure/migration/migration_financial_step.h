#pragma once

// The third step of the copy into Core Next: financial transactions into the ledger and the cash
// rows, the outbox into sync events, then orders, installments, cash counts and expenses and the
// audit events.

#include "core_next/infrastructure/migration/migration_bridge_support.h"

namespace SQLite {
class Database;
}

namespace korvane::core_next::migration {

// Runs inside the run's open target transaction; throws MigrationStateError on an integrity
// abort. Reads state.fullScope, customerIds, productIds and validSalesSet and adds the placeholder
// products it creates to productIds.
FinancialStepCounters migrateFinancialAndOutbox(SQLite::Database &legacy,
                                                SQLite::Database &target,
                                                MigrationRunState &state,
                                                const MigrationProgressSink &progress);

} // namespace korvane::core_next::migration
