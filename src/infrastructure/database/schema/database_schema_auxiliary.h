#pragma once

#include "platform/json/json.h"

#include <string>
#include <string_view>
#include <vector>

namespace SQLite {
class Database;
}

namespace korvane {

// A design profile seeded with the print tables: its identity and its layout options. Upgrades
// reuse the identities with definitions taken from the old settings row.
struct DesignProfileSeed
{
    std::string id;
    std::string name;
    std::string kind;
    std::string rendererVersion;
    Json definition;
};

// Table groups of the legacy database that the schema creates through here, and that upgrades
// bring to older databases. Each runs on the connection it is given, inside whatever transaction
// is open there; every table and index is IF NOT EXISTS and every seed INSERT OR IGNORE (or
// guarded), so each can run again without harm. SQLite errors reach the caller.
class DatabaseSchemaAuxiliary
{
public:
    static constexpr std::string_view kDefaultWarehouseId = "wh-main";

    // `trigger_audit_logs` (written by the ledger insert trigger) and the one-row
    // `ledger_bypass_flag`.
    static void createAuditLogsTable(SQLite::Database &db);
    // `terminal_payment_intents`, `customer_installment_plans`, `customer_installments`.
    static void createTerminalAndInstallmentTables(SQLite::Database &db);
    // Warehouses, escrow lots, movements and price cuts, and the default warehouse "wh-main".
    static void createHazelnutTables(SQLite::Database &db);

    // The five print tables and the three default design profiles of a new database.
    static void createPrintingV2Tables(SQLite::Database &db);
    // The same tables without any profile, for upgrades that seed from the old settings.
    static void createPrintingV2TablesWithoutProfiles(SQLite::Database &db);
    // "receipt-default-v1", "product-label-default-v1", "order-label-default-v1", each with the
    // definition a new database gets.
    static std::vector<DesignProfileSeed> newDatabaseDesignProfiles();
    // Stores a profile as the default of its kind (schema version 1) unless its id, or a default
    // of its kind, already exists.
    static void insertDesignProfile(SQLite::Database &db,
                                    const DesignProfileSeed &profile,
                                    const std::string &now);
};

} // namespace korvane
