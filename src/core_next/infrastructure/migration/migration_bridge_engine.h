#pragma once

// Copies the whole legacy database into the Core Next file in one transaction, proving on the
// way that every balance equals its ledger and that the sales and the ledger hold together; a
// failure anywhere leaves the target as it was and comes back as a failed report. The legacy file
// is only read.

#include "core_next/infrastructure/migration/migration_bridge_support.h"
#include "core_next/infrastructure/migration/migration_runner.h"

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

namespace SQLite {
class Database;
}

namespace korvane::core_next {

class CoreAppDatabase;

class MigrationBridgeEngine
{
public:
    // `target` must be a handle no other thread uses while a run is going on.
    explicit MigrationBridgeEngine(std::shared_ptr<CoreAppDatabase> target);

    // The run, synchronously on the calling thread. `legacyFilePath`, when it names a file, is
    // first copied beside itself with ".backup" appended; a failure of that copy throws (nothing
    // is written then). Every other failure is in the report.
    MigrationReport run(SQLite::Database &legacy,
                        bool fullScope,
                        const std::optional<QString> &legacyFilePath,
                        const migration::MigrationProgressSink &progress = {}) const;

    // The run on a worker thread, reading the legacy file at `legacyPath` through a read-only
    // connection of its own. `progress` is called on that worker thread.
    QCoro::Task<MigrationReport> migrateFromLegacy(QString legacyPath,
                                                   bool fullScope,
                                                   std::optional<QString> legacyFilePath,
                                                   migration::MigrationProgressSink progress = {}) const;

    static qint64 resolveAmountCents(std::optional<double> amount, std::optional<double> minorAmount)
    {
        return migration::resolveAmountCents(amount, minorAmount);
    }

private:
    std::shared_ptr<CoreAppDatabase> m_target;
};

// The migration runner the start-up installs as coreNextMigrationRunnerProvider's value: runs the
// engine over args.targetDb, on a worker thread when args.legacyPath names the legacy file, else
// on the calling thread over args.legacyDb.
MigrationRunner makeMigrationRunner();

} // namespace korvane::core_next
