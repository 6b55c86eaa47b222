#include "infrastructure/database/file/opening_repairs.h"
#include "platform/logging/log_categories.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <sqlite3.h>

#include <QDebug>

#include <string>

namespace korvane {
namespace {

QString repairFailureText(const std::exception &error)
{
    return QString::fromUtf8(error.what());
}

// Each customer's ledger total as whole millionths of a lira: every row's effect is taken to
// that grid and the integers are added, so the total is exact and the same whatever order the
// rows were written or are read in (a sum of REAL lira differs in its last digits between two
// workstations that hold the same ledger). A millionth is far below a kuruş and far above what
// a double loses on any amount a shop books. A total below 0.009 lira in size counts as 0.
// `%s` is where the customers are chosen.
constexpr const char *kLedgerBalances = R"sql(
WITH totals AS (
  SELECT c.id AS id,
         COALESCE(SUM(CAST(ROUND(e.balance_effect * 1000000) AS INTEGER)), 0) AS units
  FROM customers c LEFT JOIN v_customer_ledger_effect e ON e.customer_id = c.id
  %s
  GROUP BY c.id
), ledger AS (
  SELECT id, CASE WHEN ABS(units) < 9000 THEN 0.0 ELSE units / 1000000.0 END AS balance
  FROM totals
))sql";

std::string ledgerBalancesOf(const char *customersIn)
{
    std::string where;
    if (customersIn)
        where = std::string("WHERE c.id IN (SELECT id FROM ") + customersIn + ")";
    std::string sql = kLedgerBalances;
    sql.replace(sql.find("%s"), 2, where);
    return sql;
}

} // namespace

int OpeningRepairs::setCustomerBalancesFromLedger(SQLite::Database &db,
                                                  double tolerance,
                                                  BalanceFit fit,
                                                  const char *customersIn)
{
    // The whole ledger is summed once, into a table of the connection's own, and both the count
    // and the correction read it: the sum is most of the work, and a pulled page runs this.
    db.exec("DROP TABLE IF EXISTS temp.ledger_fit");
    db.exec("CREATE TEMP TABLE ledger_fit (id TEXT PRIMARY KEY, balance REAL NOT NULL)");
    db.exec(std::string("INSERT INTO temp.ledger_fit (id, balance) ")
            + ledgerBalancesOf(customersIn) + " SELECT id, balance FROM ledger");
    SQLite::Statement beyond(db, R"sql(
SELECT COUNT(*) FROM customers JOIN temp.ledger_fit ledger ON ledger.id = customers.id
WHERE ABS(customers.balance - ledger.balance) > ?)sql");
    beyond.bind(1, tolerance);
    beyond.executeStep();
    const int corrected = beyond.getColumn(0).getInt();
    beyond.reset();
    SQLite::Statement update(db, R"sql(
UPDATE customers SET balance = ledger.balance FROM temp.ledger_fit ledger
WHERE customers.id = ledger.id AND customers.balance IS NOT ledger.balance
  AND (? OR ABS(customers.balance - ledger.balance) > ?))sql");
    update.bind(1, fit == BalanceFit::exact ? 1 : 0);
    update.bind(2, tolerance);
    update.exec();
    db.exec("DROP TABLE temp.ledger_fit");
    return corrected;
}

int OpeningRepairs::reconcileAllCustomerBalances(SQLite::Database &db)
{
    try {
        const int changed = setCustomerBalancesFromLedger(db, 0.001, BalanceFit::beyondTolerance);
        if (changed > 0) {
            qCWarning(lcDatabase).noquote() << QStringLiteral(
                                            "⚠️ Bakiye sapması tespit "
                                            "edildi: %1 müşterinin bakiyesi deftere "
                                            "eşitlendi.")
                                            .arg(changed);
        }
        return changed;
    } catch (const std::exception &error) {
        qCWarning(lcDatabase).noquote() << "Customer balance reconciliation error: "
                        + repairFailureText(error);
        return 0;
    }
}

int OpeningRepairs::standardizeCustomerNamesToTurkishUppercase(SQLite::Database &db,
                                                               const CustomerNameForms &forms)
{
    try {
        if (!db.execAndGet("SELECT EXISTS (SELECT 1 FROM customers WHERE (normalized_name IS "
                           "NULL OR normalized_name = '') AND name != '' LIMIT 1)")
                     .getInt())
            return 0;

        struct Change
        {
            std::string id, name, searchable;
        };
        std::vector<Change> changes;
        SQLite::Statement named(db, "SELECT id, name FROM customers WHERE id != '' AND name != ''");
        while (named.executeStep()) {
            const QString id = QString::fromStdString(named.getColumn(0).getString());
            const QString name = QString::fromStdString(named.getColumn(1).getString());
            if (id.isEmpty() || name.isEmpty())
                continue;
            const QString standard = forms.stored(name);
            if (standard != name)
                changes.push_back({ id.toStdString(),
                                    standard.toStdString(),
                                    forms.searchable(standard).toStdString() });
        }
        if (changes.empty())
            return 0;

        SQLite::Transaction transaction(db);
        SQLite::Statement update(db,
                                 "UPDATE customers SET name = ?, normalized_name = ? WHERE id = ?");
        for (const Change &change : changes) {
            update.reset();
            update.bind(1, change.name);
            update.bind(2, change.searchable);
            update.bind(3, change.id);
            update.exec();
        }
        transaction.commit();
        qCInfo(lcDatabase).noquote() << QStringLiteral("🔠 Standardized %1 customer names "
                                            "to Turkish uppercase.")
                                     .arg(changes.size());
        return static_cast<int>(changes.size());
    } catch (const std::exception &error) {
        qCWarning(lcDatabase).noquote() << "Customer name uppercase standardization error: "
                        + repairFailureText(error);
        return 0;
    }
}

} // namespace korvane
