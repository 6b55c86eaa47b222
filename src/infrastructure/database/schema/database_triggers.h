#pragma once

#include <QString>
#include <QStringList>

#include <array>
#include <string>
#include <string_view>

namespace SQLite {
class Database;
}

namespace korvane {

enum class TriggerRepairOutcome {
    Intact, // all five ledger triggers were there with their current definitions
    Repaired, // some were missing or different and all five were installed again
    Failed, // the reinstall failed; the triggers are as they were before it
};

struct TriggerRepair
{
    TriggerRepairOutcome outcome = TriggerRepairOutcome::Intact;
    QStringList missingOrChanged; // the triggers that made the repair run
    QString error; // the failure's text when the outcome is Failed
};

// The ledger triggers on `financial_transactions`: they make the ledger append-only (a row
// cannot be deleted, and its money, type, customer, reference and date cannot change) and keep
// `customers.balance` equal to the sum of the balance effects of the customer's rows within the
// statement that writes the ledger. Repositories write ledger rows and never a balance.
class DatabaseTriggers
{
public:
    // In the order they are dropped.
    static constexpr std::array<std::string_view, 5> kLedgerTriggerNames = {
        "trg_ft_insert",       "trg_ft_update",       "trg_ft_delete",
        "trg_ft_block_update", "trg_ft_block_delete",
    };

    static constexpr std::string_view kUpdateRefused
            = "Kritik Hata: Finansal defter kayıtları değiştirilemez (Ledger Immutability).";
    static constexpr std::string_view kDeleteRefused
            = "Kritik Hata: Finansal defter kayıtları silinemez (Ledger Immutability).";

    // Drops and recreates all five inside one savepoint, so a failure leaves the previous ones in
    // place. Also makes sure the audit table the insert trigger writes to exists. Returns false,
    // doing nothing, when `financial_transactions` or `customers` is missing.
    static bool createTriggers(SQLite::Database &db);

    // Drops all five (upgrades and resets, which then write the ledger without them).
    static void dropTriggers(SQLite::Database &db);

    // The ledger triggers that are absent or whose stored definition differs from the current.
    static QStringList missingOrChangedTriggers(SQLite::Database &db);

    // Run at every opening: reinstalls the triggers when any is missing or altered. Never
    // throws: it writes the console line of its outcome, and a failure's error comes back for
    // the caller to put in the telemetry log (context "db_trigger_selfheal_failed").
    static TriggerRepair verifyAndRepairTriggers(SQLite::Database &db);

    // The CREATE TRIGGER text of one of the five, as installed.
    static std::string definition(std::string_view name);
};

} // namespace korvane
