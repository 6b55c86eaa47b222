#pragma once

// What a migration run answers and how the bootstrap reaches the run: the runner is a function
// given both databases, the path of the verified backup copy and a progress sink.

#include "core_next/infrastructure/migration/migration_bridge_support.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace SQLite {
class Database;
}

namespace korvane::core_next {

class CoreAppDatabase;

struct MigrationReport
{
    int productsMigrated = 0;
    int customersMigrated = 0;
    int salesMigrated = 0;
    int ledgerEntriesMigrated = 0;
    int categoriesMigrated = 0;
    int saleItemsMigrated = 0;
    int usersMigrated = 0;
    int outboxEventsMigrated = 0;
    qint64 durationMs = 0;
    bool isSuccess = false;
    std::optional<QString> errorMessage;
    std::vector<migration::CustomerDiscrepancy> discrepancies;
    int ordersMigrated = 0;
    int installmentsMigrated = 0;
    int auditEventsMigrated = 0;
    int cashTransactionsMigrated = 0;

    QString toString() const;
};

struct MigrationRunnerArgs
{
    // The legacy file; a run on a worker thread opens its own connection to it.
    QString legacyPath;
    // The GUI thread's legacy connection (may be used only on that thread).
    SQLite::Database *legacyDb = nullptr;
    std::shared_ptr<CoreAppDatabase> targetDb;
    // The verified backup copy of the legacy file.
    std::optional<QString> legacyFilePath;
    bool fullScope = true;
    // Called on whatever thread runs the copy; may be empty.
    migration::MigrationProgressSink onProgress;
};

using MigrationRunner = std::function<QCoro::Task<MigrationReport>(MigrationRunnerArgs)>;

} // namespace korvane::core_next
