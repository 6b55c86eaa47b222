// The two readings of the customer ledger, and the one expression of a row's effect on its
// customer's balance that the effect view and the ledger triggers share, so a balance kept by the
// triggers and one summed from the view agree row by row.

#include "infrastructure/database/schema/database_schema.h"

#include <SQLiteCpp/SQLiteCpp.h>

namespace korvane {
namespace {

// "$." stands for the column prefix. The first matching branch wins: a deleted row moves
// nothing; a debt lowers the balance by its open part; a payment raises it by what was paid; a
// cancellation gives the open debt back; a refund that paid nothing out is credited.
constexpr std::string_view kBalanceEffect = R"sql(CASE
  WHEN COALESCE($.is_deleted, 0) != 0 OR $.deleted_at IS NOT NULL THEN 0.0
  WHEN $.type IN ('sale', 'manual_debt') THEN -(CASE WHEN $.debt_amount > 0 THEN $.debt_amount ELSE ($.amount - $.paid_amount) END)
  WHEN $.type IN ('payment', 'collection') THEN $.paid_amount
  WHEN $.type = 'cancellation' THEN (CASE WHEN $.debt_amount > 0 THEN $.debt_amount ELSE ($.amount - $.paid_amount) END)
  WHEN $.type = 'refund' AND $.paid_amount = 0 THEN $.amount
  ELSE 0.0
END)sql";

// Live rows as debit and credit, for totals of debt and payment.
constexpr const char *kFinancialLedgerView = R"sql(
CREATE VIEW v_financial_ledger AS
SELECT
  id,
  type,
  customer_id,
  amount,
  paid_amount,
  debt_amount,
  reference_id,
  created_at,
  CASE
    WHEN type = 'sale' THEN amount
    WHEN type = 'manual_debt' THEN amount
    WHEN type = 'cancellation' THEN -amount
    ELSE 0
  END AS debit,
  CASE
    WHEN type = 'sale' THEN paid_amount
    WHEN type = 'payment' THEN amount
    WHEN type = 'collection' THEN amount
    WHEN type = 'refund' AND paid_amount = 0 THEN amount
    WHEN type = 'cancellation' THEN -paid_amount
    ELSE 0
  END AS credit
FROM financial_transactions
WHERE COALESCE(is_deleted, 0) = 0 AND deleted_at IS NULL)sql";

// Every row, deleted or not, with its signed effect: what balances are recomputed from.
constexpr const char *kCustomerLedgerEffectView = R"sql(
CREATE VIEW v_customer_ledger_effect AS
SELECT
  id,
  customer_id,
  type,
  amount,
  paid_amount,
  debt_amount,
  reference_id,
  created_at,
  is_deleted,
  deleted_at,
  )sql";

} // namespace

std::string DatabaseSchema::balanceEffectSql(std::string_view prefix)
{
    const std::string replacement = prefix.empty() ? std::string() : std::string(prefix) + '.';
    std::string sql;
    sql.reserve(kBalanceEffect.size() + 16 * replacement.size());
    for (std::size_t i = 0; i < kBalanceEffect.size(); ++i) {
        if (kBalanceEffect.compare(i, 2, "$.") == 0) {
            sql += replacement;
            ++i;
        } else {
            sql += kBalanceEffect[i];
        }
    }
    return sql;
}

void DatabaseSchema::createViews(SQLite::Database &db)
{
    db.exec("DROP VIEW IF EXISTS v_financial_ledger;");
    db.exec(kFinancialLedgerView);
    db.exec("DROP VIEW IF EXISTS v_customer_ledger_effect;");
    db.exec(std::string(kCustomerLedgerEffectView) + balanceEffectSql()
            + " AS balance_effect\nFROM financial_transactions");
}

} // namespace korvane
