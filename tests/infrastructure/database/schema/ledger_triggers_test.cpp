/*
 * Exercises the SQLite triggers that keep customers.balance in step with financial_transactions,
 * write audit rows and refuse changes to posted ledger rows. The balance tests insert ledger rows
 * through the fixture, then compare the stored balance with worked figures or with the sum of
 * v_customer_ledger_effect, computed afresh from the rows. A second group drops or alters triggers
 * and checks what verifyAndRepairTriggers and createTriggers report and leave behind. Debt is
 * negative throughout: a sale with 100 open puts its customer at -100.
 */
#include "infrastructure/database/schema/database_triggers.h"

#include "infrastructure/database/schema/schema_fixture.h"

#include <gmock/gmock.h>
#include <sqlite3.h>

#include <random>
#include <regex>

namespace korvane::test {
namespace {

using ::testing::HasSubstr;

class LedgerTriggersTest : public LegacySchemaTest
{
protected:
    // The base class must run first, because the inserts need its database and customers table.
    // With two customers, a test can notice a balance moved on the wrong one.
    void SetUp() override
    {
        LegacySchemaTest::SetUp();
        for (const char *id : { "c1", "c2" }) {
            exec("INSERT INTO customers (id, name, created_at, updated_at) VALUES (?, ?, 'n', 'n')",
                 id,
                 id);
        }
    }

    // Leaves is_deleted and deleted_at to the table's defaults, so the row starts live. A null
    // customer gives a ledger row that belongs to nobody.
    void insertLedger(const std::string &id,
                      const std::string &type,
                      double amount,
                      double paid,
                      double debt,
                      const char *customer = "c1")
    {
        exec("INSERT INTO financial_transactions (id, type, customer_id, amount, paid_amount, "
             "debt_amount, reference_id, created_at) "
             "VALUES (?, ?, ?, ?, ?, ?, 'sale-1', '2026-01-01T10:00:00.000')",
             id,
             type,
             customer,
             amount,
             paid,
             debt);
    }

    // Reads the stored column rather than summing the ledger, so a trigger that did not fire shows
    // up as a wrong figure.
    double balance(const char *customer = "c1")
    {
        return scalar("SELECT balance FROM customers WHERE id = ?", customer).getDouble();
    }

    int auditRows() { return scalar("SELECT COUNT(*) FROM trigger_audit_logs").getInt(); }

    // The ledger's view of every customer's balance, against what the triggers kept.
    void expectBalancesMatchTheLedger()
    {
        // SUM over no rows is NULL, so COALESCE makes it 0 and a customer without ledger rows
        // compares equal to an untouched balance.
        SQLite::Statement query(db(),
                                "SELECT c.id, c.balance, COALESCE((SELECT SUM(balance_effect) "
                                "FROM v_customer_ledger_effect e WHERE e.customer_id = c.id), 0) "
                                "FROM customers c");
        while (query.executeStep()) {
            EXPECT_NEAR(query.getColumn(1).getDouble(), query.getColumn(2).getDouble(), 1e-6)
                    << query.getColumn(0).getString();
        }
    }
};

TEST_F(LedgerTriggersTest, InsertMovesTheBalanceByTheEffectAndAuditsIt)
{
    insertLedger("t1", "sale", 100, 0, 100);
    EXPECT_DOUBLE_EQ(balance(), -100);

    const auto audit = rowText("SELECT trigger_name, customer_id, transaction_id, before_balance, "
                               "after_balance, timestamp FROM trigger_audit_logs");
    // Must stop the test on a short row, since the next check takes an iterator five places past
    // begin().
    ASSERT_EQ(audit.size(), 6u);
    EXPECT_EQ(std::vector<std::string>(audit.begin(), audit.begin() + 5),
              (std::vector<std::string> { "trg_ft_insert", "c1", "t1", "0.0", "-100.0" }));
    // The time of the run is unpredictable, so only its shape is checked: a space between date and
    // time, and whole seconds.
    EXPECT_TRUE(std::regex_match(audit[5], std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)")));
    EXPECT_EQ(auditRows(), 1);

    insertLedger("t2", "payment", 30, 30, 0);
    EXPECT_DOUBLE_EQ(balance(), -70);
    EXPECT_EQ(auditRows(), 2);
    EXPECT_DOUBLE_EQ(balance("c2"), 0);

    // A ledger row without a customer moves nothing and is not audited.
    insertLedger("t3", "sale", 5, 0, 5, nullptr);
    EXPECT_EQ(auditRows(), 2);
    expectBalancesMatchTheLedger();
}

TEST_F(LedgerTriggersTest, SoftDeleteAndRestoreMoveTheBalance)
{
    insertLedger("t1", "sale", 100, 0, 100);

    // Marking the row deleted takes its effect of -100 back out, so the balance rises to 0;
    // restoring applies the -100 again.
    exec("UPDATE financial_transactions SET is_deleted = 1, deleted_by = 'u' WHERE id = 't1'");
    EXPECT_DOUBLE_EQ(balance(), 0);
    exec("UPDATE financial_transactions SET is_deleted = 0 WHERE id = 't1'");
    EXPECT_DOUBLE_EQ(balance(), -100);

    // A deletion time alone also takes the row out of the balance, and clearing it restores it.
    exec("UPDATE financial_transactions SET deleted_at = '2026-01-02T00:00:00.000' WHERE id = "
         "'t1'");
    EXPECT_DOUBLE_EQ(balance(), 0);
    exec("UPDATE financial_transactions SET deleted_at = NULL WHERE id = 't1'");
    EXPECT_DOUBLE_EQ(balance(), -100);

    // Still the single row from the insert: the four updates moved the balance without writing to
    // the audit table.
    EXPECT_EQ(auditRows(), 1);
    expectBalancesMatchTheLedger();
}

// Each change is tried on the same debt row; the money, its kind, owner, reference and date are
// fixed, the bookkeeping columns are not.
TEST_F(LedgerTriggersTest, OnlyBookkeepingColumnsMayChange)
{
    insertLedger("t1", "sale", 100, 40, 60);
    // The flag says whether the update must be refused. Mixing an allowed column with a fixed one
    // is refused as a whole, while the last entry writes the values already stored and passes, so
    // the trigger has to compare old and new values rather than react to a column being named.
    const std::vector<std::pair<std::string, bool>> changes = {
        { "id = 't9'", true },
        { "type = 'payment'", true },
        { "customer_id = 'c2'", true },
        { "customer_id = NULL", true },
        { "amount = 1", true },
        { "paid_amount = 100", true },
        { "debt_amount = 0", true },
        { "reference_id = 'sale-2'", true },
        { "reference_id = NULL", true },
        { "created_at = '2027-01-01T00:00:00.000'", true },
        { "is_deleted = 1, amount = 0", true },
        { "is_synced = 0", false },
        { "description = 'not'", false },
        { "metadata = '{}'", false },
        { "payment_method = 'cash'", false },
        { "logical_clock = 7", false },
        { "device_id = 'd'", false },
        { "amount_minor = 10000, paid_amount_minor = 4000, debt_amount_minor = 6000", false },
        { "amount = 100.0, type = 'sale'", false },
    };
    for (const auto &[change, refused] : changes) {
        const std::string error
                = failure("UPDATE financial_transactions SET " + change + " WHERE id = 't1'");
        if (refused)
            EXPECT_THAT(error, HasSubstr(std::string(DatabaseTriggers::kUpdateRefused))) << change;
        else
            EXPECT_EQ(error, "") << change;
    }
    EXPECT_THAT(failure("DELETE FROM financial_transactions WHERE id = 't1'"),
                HasSubstr(std::string(DatabaseTriggers::kDeleteRefused)));

    // is_deleted is still 0 although one refused statement set it together with amount, which
    // shows that no part of a refused update sticks.
    EXPECT_EQ(rowText("SELECT type, customer_id, amount, reference_id, is_deleted FROM "
                      "financial_transactions WHERE id = 't1'"),
              (std::vector<std::string> { "sale", "c1", "100.0", "sale-1", "0" }));
    // Open debt of 60 from the sale of 100 with 40 paid; none of the accepted updates may shift
    // it.
    EXPECT_DOUBLE_EQ(balance(), -60);
    EXPECT_EQ(scalar("SELECT balance_minor FROM customers WHERE id = 'c1'").getInt(), 0);

    // A row that had no customer cannot be given one later either.
    insertLedger("t2", "sale", 5, 0, 5, nullptr);
    // Going from NULL to a value needs a NULL-aware comparison in the trigger: with a plain <> the
    // condition would be NULL, which SQLite does not count as true, and the update would slip
    // through.
    EXPECT_THAT(failure("UPDATE financial_transactions SET customer_id = 'c1' WHERE id = 't2'"),
                HasSubstr(std::string(DatabaseTriggers::kUpdateRefused)));
    EXPECT_DOUBLE_EQ(balance(), -60);
}

TEST_F(LedgerTriggersTest, RefusalUndoesOnlyTheStatementAndKeepsTheTransactionOpen)
{
    // The refusal must abort the statement alone. If it rolled back the whole transaction, the
    // insert of t1 would be lost and the commit below would fail.
    SQLite::Transaction transaction(db());
    insertLedger("t1", "sale", 100, 0, 100);
    try {
        exec("UPDATE financial_transactions SET amount = 1 WHERE id = 't1'");
        FAIL() << "the update passed";
    } catch (const SQLite::Exception &error) {
        EXPECT_EQ(error.getErrorCode(), SQLITE_CONSTRAINT);
        EXPECT_EQ(error.getExtendedErrorCode(), SQLITE_CONSTRAINT_TRIGGER);
    }
    transaction.commit();
    EXPECT_DOUBLE_EQ(balance(), -100);
    EXPECT_DOUBLE_EQ(scalar("SELECT amount FROM financial_transactions").getDouble(), 100);
}

TEST_F(LedgerTriggersTest, DeleteMovesTheBalanceOnlyWhileTheGuardIsDropped)
{
    insertLedger("t1", "sale", 100, 0, 100);
    // With the blocking trigger gone, the delete goes through and another trigger gives the row's
    // effect back, from -100 to 0.
    exec("DROP TRIGGER trg_ft_block_delete");
    exec("DELETE FROM financial_transactions WHERE id = 't1'");
    EXPECT_DOUBLE_EQ(balance(), 0);
}

// Random ledger work of two customers: whatever passes, the kept balance equals the ledger's.
TEST_F(LedgerTriggersTest, RandomLedgerWorkKeepsBalancesEqualToTheLedger)
{
    // The fixed seed makes a failing sequence repeatable on the same build.
    std::mt19937 random(20260101);
    const char *types[]
            = { "sale", "manual_debt", "payment", "collection", "cancellation", "refund", "other" };
    const char *customers[] = { "c1", "c2" };
    std::uniform_int_distribution<int> pick(0, 99);
    int rows = 0;
    for (int step = 0; step < 400; ++step) {
        // Actions 0 and 1 insert, 2 sets or clears is_deleted, 3 toggles deleted_at, 4 tries to
        // change the customer and 5 tries to delete. The first step inserts whatever was drawn, as
        // there is no row to act on yet.
        const int action = pick(random) % 6;
        // Ids run from t0 upwards, so the remainder names an existing row: with 40 rows, a draw of
        // 87 gives t7.
        const std::string id = "t" + std::to_string(rows > 0 ? pick(random) % rows : 0);
        if (action <= 1 || rows == 0) {
            // Amounts are whole numbers from 1 to 100 and paid stays below the amount: 50 with a
            // draw of 33 gives floor(16.5) = 16, and debt is then either 34 or 0. The zero covers
            // rows that do not state their open debt.
            const double amount = 1 + pick(random);
            const double paid
                    = (pick(random) % 3 == 0) ? 0 : std::floor(amount * pick(random) / 100);
            const double debt = (pick(random) % 2 == 0) ? 0 : amount - paid;
            insertLedger("t" + std::to_string(rows++),
                         types[pick(random) % 7],
                         amount,
                         paid,
                         debt,
                         customers[pick(random) % 2]);
        } else if (action == 2) {
            exec("UPDATE financial_transactions SET is_deleted = ? WHERE id = ?",
                 pick(random) % 2,
                 id);
        } else if (action == 3) {
            // CASE without ELSE yields NULL, so a row already marked is cleared. This mark is
            // independent of is_deleted, so a row can carry both, and clearing one must not bring
            // its effect back while the other remains.
            exec("UPDATE financial_transactions SET deleted_at = CASE WHEN deleted_at IS NULL "
                 "THEN 'now' END WHERE id = ?",
                 id);
        } else if (action == 4) {
            // A refusal is an expected outcome here and is ignored; drawing the customer the row
            // already has leaves it unchanged. Only the final balances are judged.
            failure("UPDATE financial_transactions SET customer_id = ? WHERE id = ?",
                    customers[pick(random) % 2],
                    id);
        } else {
            failure("DELETE FROM financial_transactions WHERE id = ?", id);
        }
    }
    expectBalancesMatchTheLedger();
}

class LedgerTriggerRepairTest
    : public LegacySchemaTest
    , public ::testing::WithParamInterface<std::string_view>
{
};

TEST_P(LedgerTriggerRepairTest, MissingTriggerIsReinstalled)
{
    const std::string name(GetParam());
    // SQLite cannot bind an identifier as a parameter, so the name is joined into the statement.
    exec("DROP TRIGGER " + name);

    const TriggerRepair repair = DatabaseTriggers::verifyAndRepairTriggers(db());

    EXPECT_EQ(repair.outcome, TriggerRepairOutcome::Repaired);
    // Exactly one name is expected, so intact triggers must not be reported along with the dropped
    // one.
    EXPECT_EQ(repair.missingOrChanged, QStringList { QString::fromStdString(name) });
    EXPECT_TRUE(DatabaseTriggers::missingOrChangedTriggers(db()).isEmpty());
    EXPECT_EQ(DatabaseTriggers::verifyAndRepairTriggers(db()).outcome,
              TriggerRepairOutcome::Intact);
}

// The suite follows kLedgerTriggerNames, so a trigger added there gets its own case. The name
// becomes the test suffix, which GoogleTest limits to letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(EachLedgerTrigger,
                         LedgerTriggerRepairTest,
                         ::testing::ValuesIn(DatabaseTriggers::kLedgerTriggerNames),
                         [](const auto &info) { return std::string(info.param); });

TEST_F(LedgerTriggersTest, AlteredTriggerIsReinstalled)
{
    // A guard that lets everything through, as a tampered file would carry it.
    exec("DROP TRIGGER trg_ft_block_delete");
    exec("CREATE TRIGGER trg_ft_block_delete BEFORE DELETE ON financial_transactions "
         "WHEN 0 BEGIN SELECT 1; END");

    // The altered trigger still exists under its usual name, so the check has to compare
    // definitions and not just look names up.
    const TriggerRepair repair = DatabaseTriggers::verifyAndRepairTriggers(db());

    EXPECT_EQ(repair.outcome, TriggerRepairOutcome::Repaired);
    EXPECT_EQ(repair.missingOrChanged, QStringList { QStringLiteral("trg_ft_block_delete") });
    // A row trigger fires only for rows that are actually deleted, so the table needs one for the
    // refusal to appear.
    insertLedger("t1", "sale", 10, 0, 10);
    EXPECT_THAT(failure("DELETE FROM financial_transactions"),
                HasSubstr(std::string(DatabaseTriggers::kDeleteRefused)));
}

TEST_F(LedgerTriggersTest, FailedRepairKeepsTheTriggersThatWereThere)
{
    exec("DROP TRIGGER trg_ft_update");
    // An audit "table" that is a view cannot be indexed, so the reinstall fails part way.
    exec("DROP TABLE trigger_audit_logs");
    exec("CREATE VIEW trigger_audit_logs AS SELECT 1 AS customer_id");

    const TriggerRepair repair = DatabaseTriggers::verifyAndRepairTriggers(db());

    EXPECT_EQ(repair.outcome, TriggerRepairOutcome::Failed);
    EXPECT_FALSE(repair.error.isEmpty());
    // Only the trigger dropped beforehand may be missing. A reinstall that stopped halfway without
    // being undone would leave a different list.
    EXPECT_EQ(DatabaseTriggers::missingOrChangedTriggers(db()),
              QStringList { QStringLiteral("trg_ft_update") });
}

TEST(LedgerTriggersWithoutLedger, NothingIsInstalledWhereTheTablesAreMissing)
{
    // Declared before the database so that, with locals destroyed in reverse order, the connection
    // closes before the directory object goes.
    TempDir dir;
    SQLite::Database db(dir.filePath("empty.db").toStdString(),
                        SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    db.exec("CREATE TABLE customers (id TEXT PRIMARY KEY, balance REAL)");

    EXPECT_FALSE(DatabaseTriggers::createTriggers(db));
    const TriggerRepair repair = DatabaseTriggers::verifyAndRepairTriggers(db);
    EXPECT_EQ(repair.outcome, TriggerRepairOutcome::Failed);
    // Neither the direct install nor the repair may leave a partial set of triggers behind.
    EXPECT_EQ(db.execAndGet("SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger'").getInt(),
              0);
}

// Upgraded files may lack the audit table; installing the triggers brings it.
TEST_F(LedgerTriggersTest, InstallingTheTriggersBringsTheAuditTable)
{
    exec("DROP TABLE trigger_audit_logs");
    exec("DROP TABLE ledger_bypass_flag");
    ASSERT_TRUE(DatabaseTriggers::createTriggers(db()));
    insertLedger("t1", "sale", 10, 0, 10);
    EXPECT_EQ(auditRows(), 1);
    // The flag table is recreated as well, holding a row whose active value is 0.
    EXPECT_EQ(scalar("SELECT active FROM ledger_bypass_flag").getInt(), 0);
}

} // namespace
} // namespace korvane::test
