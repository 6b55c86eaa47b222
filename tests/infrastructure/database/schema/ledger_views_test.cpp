/*
 * Checks the two ledger views and the SQL expression for a row's balance effect. A table of sample
 * rows is inserted for one customer, and each row's effect, debit and credit are compared with the
 * expected figures; the effects are then summed and matched against both the view and the balance
 * kept by the triggers. Further tests pin the views' column order, their replacement by
 * createViews, and the column prefixing done by balanceEffectSql.
 */
#include "infrastructure/database/schema/database_schema.h"

#include "infrastructure/database/schema/schema_fixture.h"

#include <gmock/gmock.h>

#include <cmath>
#include <optional>
#include <regex>

namespace korvane::test {
namespace {

using LedgerViewsTest = LegacySchemaTest;

// Filled by position in kCases, so the order of the fields matters: swapping two of the doubles
// would still compile and silently change the cases.
struct LedgerCase
{
    const char *id;
    const char *type;
    double amount;
    double paid;
    double debt;
    int isDeleted;
    const char *deletedAt; // nullptr for a live row
    // Signed change to the customer's balance. A sale of 100 with 40 paid gives -60 whether the
    // debt column says 60 or 0, a cancellation turns that into +60, and a refund counts only what
    // was not paid out: 30 - 0 = 30, but 30 - 30 = 0.
    double effect;
    // Debit first, then credit. They are not the effect split in two: the unpaid payment of 50 has
    // credit 50 and effect 0.
    std::optional<std::pair<double, double>> debitCredit; // nullopt: absent from v_financial_ledger
};

// A small ledger of one customer: every type, the two ways a sale states its open debt, a
// payment that paid nothing, both kinds of refund and both ways a row counts as deleted.
const LedgerCase kCases[] = {
    { "sale-debt", "sale", 100, 40, 60, 0, nullptr, -60, { { 100, 40 } } },
    { "sale-no-debt-column", "sale", 100, 40, 0, 0, nullptr, -60, { { 100, 40 } } },
    { "sale-paid", "sale", 100, 100, 0, 0, nullptr, 0, { { 100, 100 } } },
    { "manual-debt", "manual_debt", 20, 0, 20, 0, nullptr, -20, { { 20, 0 } } },
    { "payment", "payment", 50, 50, 0, 0, nullptr, 50, { { 0, 50 } } },
    { "payment-unpaid", "payment", 50, 0, 0, 0, nullptr, 0, { { 0, 50 } } },
    { "collection", "collection", 10, 10, 0, 0, nullptr, 10, { { 0, 10 } } },
    { "cancellation", "cancellation", 100, 40, 60, 0, nullptr, 60, { { -100, -40 } } },
    { "refund-to-account", "refund", 30, 0, 0, 0, nullptr, 30, { { 0, 30 } } },
    { "refund-paid-out", "refund", 30, 30, 0, 0, nullptr, 0, { { 0, 0 } } },
    { "other-type", "adjustment", 70, 5, 9, 0, nullptr, 0, { { 0, 0 } } },
    { "deleted", "sale", 100, 0, 100, 1, nullptr, 0, std::nullopt },
    { "deleted-at-only", "sale", 100, 0, 100, 0, "2026-01-02T10:00:00.000", 0, std::nullopt },
};

TEST_F(LedgerViewsTest, ViewsReadEachRowAsTheLedgerRulesSay)
{
    exec("INSERT INTO customers (id, name, created_at, updated_at) VALUES ('c', 'A', 'n', 'n')");
    for (const LedgerCase &row : kCases) {
        // NULLIF turns the text bound for live rows back into NULL, so one text parameter serves
        // both kinds of row. Deleted rows go in already marked, so the insert itself must leave
        // the balance alone for them.
        exec("INSERT INTO financial_transactions (id, type, customer_id, amount, paid_amount, "
             "debt_amount, is_deleted, deleted_at, created_at) VALUES (?, ?, 'c', ?, ?, ?, ?, "
             "NULLIF(?, ''), "
             "'2026-01-01T10:00:00.000')",
             row.id,
             row.type,
             row.amount,
             row.paid,
             row.debt,
             row.isDeleted,
             row.deletedAt ? row.deletedAt : "");
    }

    double total = 0;
    for (const LedgerCase &row : kCases) {
        // Adds the case id to any failure below, as the compared numbers alone would not tell
        // which row was wrong.
        SCOPED_TRACE(row.id);
        const SQLite::Column effect = scalar(
                "SELECT balance_effect FROM v_customer_ledger_effect WHERE id = ?", row.id);
        EXPECT_DOUBLE_EQ(effect.getDouble(), row.effect);
        total += row.effect;

        SQLite::Statement ledger(db(), "SELECT debit, credit FROM v_financial_ledger WHERE id = ?");
        ledger.bind(1, row.id);
        // executeStep returns false when the view has no such row, which is what deleted rows
        // expect. The assertion also keeps the column reads below from running without a result
        // row.
        ASSERT_EQ(ledger.executeStep(), row.debitCredit.has_value());
        if (row.debitCredit) {
            EXPECT_DOUBLE_EQ(ledger.getColumn(0).getDouble(), row.debitCredit->first);
            EXPECT_DOUBLE_EQ(ledger.getColumn(1).getDouble(), row.debitCredit->second);
        }
    }
    // The effect view lists deleted rows too, and the balance the triggers kept is its sum.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM v_customer_ledger_effect").getInt(),
              int(std::size(kCases)));
    // The sample effects add up to 10. The tolerance allows for floating-point sums taken in a
    // different order.
    EXPECT_NEAR(scalar("SELECT SUM(balance_effect) FROM v_customer_ledger_effect").getDouble(),
                total,
                1e-9);
    EXPECT_NEAR(scalar("SELECT balance FROM customers WHERE id = 'c'").getDouble(), total, 1e-9);
}

TEST_F(LedgerViewsTest, ViewsKeepTheirColumnOrderAndAreReplacedOnEachRun)
{
    const auto columns = [this](const std::string &view) {
        std::vector<std::string> names;
        SQLite::Statement query(db(), "SELECT name FROM pragma_table_info(?)");
        query.bind(1, view);
        while (query.executeStep())
            names.push_back(query.getColumn(0).getString());
        return names;
    };
    const std::vector<std::string> ledger
            = { "id",          "type",         "customer_id", "amount", "paid_amount",
                "debt_amount", "reference_id", "created_at",  "debit",  "credit" };
    const std::vector<std::string> effect
            = { "id",          "customer_id", "type",          "amount",
                "paid_amount", "debt_amount", "reference_id",  "created_at",
                "is_deleted",  "deleted_at",  "balance_effect" };
    EXPECT_EQ(columns("v_financial_ledger"), ledger);
    EXPECT_EQ(columns("v_customer_ledger_effect"), effect);

    exec("DROP VIEW v_financial_ledger");
    exec("CREATE VIEW v_financial_ledger AS SELECT 1 AS stale");
    DatabaseSchema::createViews(db());
    DatabaseSchema::createViews(db());
    EXPECT_EQ(columns("v_financial_ledger"), ledger);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM sqlite_master WHERE type = 'view'").getInt(), 2);
}

TEST(BalanceEffectSql, PrefixQualifiesEveryColumn)
{
    // Matches a column name at the start or after a character that is neither a dot nor a word
    // character. NEW.amount is therefore not bare, and the amount inside paid_amount does not
    // count as a column of its own.
    const std::regex bareColumn(
            R"((^|[^.\w])(is_deleted|deleted_at|type|debt_amount|amount|paid_amount)\b)");

    const std::string bare = DatabaseSchema::balanceEffectSql();
    // Proves that the pattern finds bare columns at all; without this, the negative check on the
    // prefixed form could pass for nothing.
    EXPECT_TRUE(std::regex_search(bare, bareColumn));
    EXPECT_FALSE(std::regex_search(bare, std::regex(R"(\w\.[a-z])")));
    EXPECT_EQ(bare.find('$'), std::string::npos);

    const std::string qualified = DatabaseSchema::balanceEffectSql("NEW");
    EXPECT_FALSE(std::regex_search(qualified, bareColumn)) << qualified;
    // Finding no bare column would also hold for SQL that dropped a column altogether, so the
    // prefixed names are looked for as well.
    for (const char *column :
         { "NEW.is_deleted", "NEW.deleted_at", "NEW.type", "NEW.debt_amount", "NEW.paid_amount" })
        EXPECT_THAT(qualified, ::testing::HasSubstr(column));
}

} // namespace
} // namespace korvane::test
