#pragma once

// Proves, after the migration copied the legacy file into Core Next, that the copy holds what the
// legacy file holds: counts, stock, balances to the kuruş, sale and payment totals, each sale,
// each customer's ledger, the sale lines, the refunds and each line's quantity in its unit, then
// SQLite's own integrity and foreign-key checks of the Core Next file. Reads both files and
// writes nothing.

#include "platform/errors/app_error.h"

#include <QString>

#include <functional>
#include <optional>

namespace SQLite {
class Database;
}

namespace korvane::core_next {

// The first disagreement found; the message names the figure and both values.
class ReconciliationException : public AppError
{
public:
    using AppError::AppError;
    QString toString() const { return QStringLiteral("ReconciliationException: ") + message(); }
};

class MigrationReconciliation
{
public:
    // Runs every check in order and stops at the first that fails with ReconciliationException;
    // a database error (a legacy table without the columns a check needs) reaches the caller as
    // it is. `beforeFinalChecks` runs before the Core Next file's own checks.
    static void verify(SQLite::Database &legacy,
                       SQLite::Database &target,
                       const std::function<void()> &beforeFinalChecks = {});
};

} // namespace korvane::core_next
