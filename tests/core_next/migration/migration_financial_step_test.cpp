// The third step of the copy into Core Next, run on a real legacy fixture file and a fresh Core
// Next file inside one target transaction, with faulty legacy rows written by the tests.

#include "core_next/infrastructure/database/core_app_database.h"
#include "core_next/infrastructure/migration/migration_financial_step.h"
#include "fixtures/legacy_fixture.h"
#include "platform/clock/clock.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <QDateTime>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace korvane::core_next::migration {
namespace {

using test::rowsOf;
using test::valueOf;
using FinancialRows = std::vector<std::vector<std::string>>;

// Carries no zone suffix, so Qt reads it as local time. It is the created_at that movement()
// writes by default, which puts such rows at the same instant and leaves their id to decide the
// order.
constexpr const char *kFinancialStepStamp = "2024-01-15T09:30:00.000";

// Turns a legacy time text into the epoch milliseconds expected in the target. Expected values go
// through the same local-time reading instead of fixed numbers, so the tests do not depend on the
// machine's zone. Pass well-formed text here; the unreadable dates in the tests are compared with
// the clock, with null or with another column.
qint64 financialStepMs(const char *iso)
{
    return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODateWithMs).toMSecsSinceEpoch();
}

// Gives each test its own temporary directory, a legacy file it may spoil freely, and a target
// prepared as if the earlier steps had run. A test writes legacy rows, calls run() or
// abortMessage(), then reads the target with plain SQL. The run state is shared between runs on
// one target and starts anew with openTarget().
class MigrationFinancialStepTest : public ::testing::Test
{
protected:
    // The clock is installed before the legacy file and the target are made, and openTarget()
    // comes last. A directory that could not be created ends the setup at once, since both
    // databases live in it.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        Clock::setInstance(m_clock);
        const QString legacyPath = m_dir.filePath(QStringLiteral("korvane_pos.db"));
        test::writeLegacyFixture(legacyPath, 62);
        legacy = std::make_unique<SQLite::Database>(legacyPath.toStdString(), SQLite::OPEN_READWRITE);
        // The faulty rows below are what older builds left behind; the ledger's guards of today
        // would refuse to write them.
        for (const char *trigger : { "trg_ft_block_update", "trg_ft_block_delete", "trg_ft_insert",
                                     "trg_ft_update", "trg_ft_delete" })
            legacy->exec(std::string("DROP TRIGGER IF EXISTS ") + trigger);
        openTarget();
    }

    // The installed clock is global, so without this the next test would start with this fixture's
    // fixed time still in place.
    void TearDown() override { Clock::setInstance(nullptr); }

    // Starts over with an empty target and a fresh run state. The customers and the product are
    // written by hand in place of the earlier steps, and the id sets below must name the same
    // rows: a customer missing from either side would no longer stand for one that was copied.
    // 'c-gone', used by several tests, is left out of both on purpose.
    void openTarget()
    {
        // The counter gives each target a new file name, core_1.db, then core_2.db, so a test that
        // opens several never meets rows of an earlier one.
        m_target = CoreAppDatabase::open(
                m_dir.filePath(QStringLiteral("core_%1.db").arg(++m_targets)));
        for (const char *id : { "c-1", "c-2", "c-3" })
            target().exec(std::string("INSERT INTO customers (id, name, updated_at) VALUES ('") + id
                          + "', 'Müşteri', 0)");
        target().exec("INSERT INTO products (id, barcode, name, price_cents, updated_at) VALUES "
                      "('1234567', '1234567', 'Cola', 1000, 0)");
        // The step adds to this state while it runs, for example the ids of placeholder products,
        // so ids from an earlier target must not leak into the new one.
        state = MigrationRunState();
        state.customerIds = { QStringLiteral("c-1"), QStringLiteral("c-2"), QStringLiteral("c-3") };
        state.productIds = { QStringLiteral("1234567") };
        // The two sales are known here by id alone; no sales rows are inserted into the target. A
        // reference such as 's-404' is therefore an unknown sale.
        state.validSalesSet = { QStringLiteral("s-1"), QStringLiteral("s-2") };
    }

    // Looks the connection up through m_target on each call. Do not keep the reference across
    // openTarget(), which replaces the database behind it.
    SQLite::Database &target() { return m_target->targetDb(); }

    // Runs the step once, without a progress callback, and lets its exceptions pass to the caller
    // after the transaction has ended.
    FinancialStepCounters run()
    {
        // The executor goes unused because the step writes through target(). That has to be the
        // connection the transaction was opened on, or an abort would leave rows behind.
        return m_target->transaction([&](DbExecutor &) {
            return migrateFinancialAndOutbox(*legacy, target(), state, {});
        });
    }

    // Runs the step expecting an integrity abort; returns its message.
    std::string abortMessage()
    {
        // Just the step's own integrity error is turned into text. Another exception, such as an
        // SQL error, leaves this method and fails the test instead of passing for an abort.
        try {
            run();
        } catch (const MigrationStateError &error) {
            return error.what();
        }
        // A run that completes gives a text no case expects, so the comparison fails and shows
        // why.
        return "<no abort>";
    }

    // Writes one legacy movement, with amounts in whole currency units, so 5.5 means 550 cents. An
    // empty customer or reference becomes NULL. One more column can be set through extra: its name
    // is pasted into the SQL and must be a literal column name, while its value is bound as text,
    // also for is_deleted.
    void movement(const std::string &id,
                  const std::string &type,
                  const std::string &customer,
                  double amount,
                  double paid,
                  double debt,
                  const std::string &reference = "",
                  const std::string &extra = "",
                  const std::string &extraValue = "",
                  const char *created = kFinancialStepStamp)
    {
        // The column list and the placeholders grow together: the ninth placeholder exists only
        // when extra is given, and the last bind below follows the same condition. Binding an
        // index the statement lacks would throw.
        SQLite::Statement insert(
                *legacy,
                "INSERT INTO financial_transactions (id, type, customer_id, amount, paid_amount, "
                "debt_amount, reference_id, created_at"
                        + (extra.empty() ? std::string() : ", " + extra)
                        + ") VALUES (?, ?, ?, ?, ?, ?, ?, ?" + (extra.empty() ? "" : ", ?") + ")");
        insert.bind(1, id);
        insert.bind(2, type);
        // Binding without a value stores NULL, so the row has no customer at all instead of one
        // with an empty id.
        if (customer.empty())
            insert.bind(3);
        else
            insert.bind(3, customer);
        insert.bind(4, amount);
        insert.bind(5, paid);
        insert.bind(6, debt);
        if (reference.empty())
            insert.bind(7);
        else
            insert.bind(7, reference);
        insert.bind(8, created);
        if (!extra.empty())
            insert.bind(9, extraValue);
        insert.exec();
    }

    // Declared first and so destroyed last: the database handles declared below are released
    // before the directory and its files are removed.
    QTemporaryDir m_dir;
    // Noon on a day that none of the legacy rows written here uses. A time in the target that
    // equals this one therefore shows that the step fell back to the clock.
    std::shared_ptr<ManualClock> m_clock = std::make_shared<ManualClock>(
            QDateTime(QDate(2026, 12, 16), QTime(12, 0), QTimeZone::systemTimeZone()));
    std::unique_ptr<SQLite::Database> legacy;
    std::shared_ptr<CoreAppDatabase> m_target;
    int m_targets = 0;
    // Passed to each run and changed by it; openTarget() resets it.
    MigrationRunState state;
};

// Debt counts as negative. For c-1 the balance goes 0 after a1, which was paid in full, then -6000
// for the open part of a2, -1000 after 5000 collected, and -3000 after the manual debt. The cash
// refund a5 leaves it there, the unpaid refund a6 brings it to 0, the cancellation a7 to 3000, and
// a8 takes 600 off, leaving 2400.
TEST_F(MigrationFinancialStepTest, MovementsBookTheirAmountTypeAndRunningBalance)
{
    // The fixture's own movements would shift the running balances, so they go first.
    legacy->exec("DELETE FROM financial_transactions");
    movement("a1", "sale", "c-1", 100.0, 100.0, 0.0, "s-1", "", "", "2024-01-01T10:00:00.000");
    movement("a2", "sale", "c-1", 100.0, 40.0, 60.0, "s-2", "", "", "2024-01-01T10:00:01.000");
    // 'ord-9' here and 'refund-x' below reach the target although neither is in validSalesSet,
    // while the 'zzz' of the manual debt comes out as null.
    movement("a3", "collection", "c-1", 50.0, 50.0, 0.0, "ord-9", "", "", "2024-01-01T10:00:02.000");
    movement("a4", "manual_debt", "c-1", 20.0, 0.0, 20.0, "zzz", "", "", "2024-01-01T10:00:03.000");
    movement("a5", "refund", "c-1", 30.0, 30.0, 0.0, "refund-x", "", "", "2024-01-01T10:00:04.000");
    movement("a6", "refund", "c-1", 30.0, 0.0, 0.0, "", "", "", "2024-01-01T10:00:05.000");
    movement("a7", "cancellation", "c-1", 50.0, 20.0, 30.0, "", "", "", "2024-01-01T10:00:06.000");
    // This description already carries an [ft:...] marker. It is kept as it stands and gets no
    // second one, even though its figures differ from the row's amounts.
    movement("a8", "sale", "c-1", 10.0, 4.0, 6.0, "", "description", "Fiş [ft:total=1,paid=0,debt=1]",
             "2024-01-01T10:00:07.000");
    // Read in created_at, id order: the earlier time first although written last.
    movement("a0", "manual_debt", "c-2", 1.0, 0.0, 1.0, "", "", "", "2023-12-31T23:59:59.000");
    // A deleted_at of nothing but blanks does not make a row deleted, so b1 is booked.
    movement("b1", "manual_debt", "c-2", 2.0, 0.0, 2.0, "", "deleted_at", "   ");
    // Either sign of deletion is enough to leave a row out. The balance of c-2 shows it: -100
    // after a0 and -300 after b1, with neither the 400 of this row nor the 800 of b3 in it.
    movement("b2", "manual_debt", "c-2", 4.0, 0.0, 4.0, "", "is_deleted", "1");
    movement("b3", "manual_debt", "c-2", 8.0, 0.0, 8.0, "", "deleted_at", "2024-01-02");

    const FinancialStepCounters counters = run();
    // Twelve movements were written; b2 and b3 are left out.
    EXPECT_EQ(counters.lCount, 10);
    EXPECT_EQ(counters.cashTxCount, 0);
    // The amount is the part that moves the balance, except for a1 and a5, which were settled in
    // cash and book their full sum with no effect on it. Rows with both a paid and an open part,
    // a2 and a7, have the split appended to the description, so the original total can still be
    // read from the ledger.
    const FinancialRows expected {
        { "a1", "c-1", "s-1", "SALE_PAID", "10000", "0", "Eski Finansal Hareket" },
        { "a2", "c-1", "s-2", "SALE", "6000", "-6000",
          "Eski Finansal Hareket [ft:total=10000,paid=4000,debt=6000]" },
        { "a3", "c-1", "ord-9", "COLLECTION", "5000", "-1000", "Eski Finansal Hareket" },
        { "a4", "c-1", "<null>", "MANUAL_DEBT", "2000", "-3000", "Eski Finansal Hareket" },
        { "a5", "c-1", "refund-x", "REFUND_CASH", "3000", "-3000", "Eski Finansal Hareket" },
        { "a6", "c-1", "<null>", "REFUND", "3000", "0", "Eski Finansal Hareket" },
        { "a7", "c-1", "<null>", "CANCELLATION", "3000", "3000",
          "Eski Finansal Hareket [ft:total=5000,paid=2000,debt=3000]" },
        { "a8", "c-1", "<null>", "SALE", "600", "2400", "Fiş [ft:total=1,paid=0,debt=1]" },
        { "a0", "c-2", "<null>", "MANUAL_DEBT", "100", "-100", "Eski Finansal Hareket" },
        { "b1", "c-2", "<null>", "MANUAL_DEBT", "200", "-300", "Eski Finansal Hareket" },
    };
    EXPECT_EQ(rowsOf(target(),
                     "SELECT id, customer_id, reference_sale_id, entry_type, amount_cents, "
                     "balance_after_cents, description FROM ledger_entries ORDER BY customer_id, "
                     "created_at, id"),
              expected);
    EXPECT_EQ(valueOf(target(), "SELECT created_at FROM ledger_entries WHERE id = 'a1'"),
              std::to_string(financialStepMs("2024-01-01T10:00:00.000")));
}

// One legacy movement and what must become of it in the cash table. The debt is 0 in each case,
// and the row's id is 'x', which is why the abort messages name that id.
struct FinancialCustomerlessCase
{
    const char *name;
    // Stored exactly as written here, blanks and capitals included; the step has to normalise it,
    // as the ' REFUND ' case shows.
    const char *type;
    const char *customer; // a legacy customer the target does not have counts as none
    double amount;
    double paid;
    const char *reference;
    const char *expectedCash; // "type|category|cents|description", "" for nothing, or the abort
    // Decides how expectedCash is read: as the error message when true, as the joined cash row
    // when false.
    bool aborts = false;
};

// One movement per case, each on a new target.
TEST_F(MigrationFinancialStepTest, CustomerlessMovementsBecomeCashRowsOrStopTheCopy)
{
    // This customer exists in the legacy file alone, so the movement names a real legacy customer
    // and still has to be handled as customerless.
    legacy->exec("INSERT INTO customers (id, name, balance, created_at, updated_at) VALUES "
                 "('c-gone', 'Eski', 0, '2024-01-01', '2024-01-01')");
    // A reference passes if it names a known sale or an order such as the fixture's 'o-a'; a
    // refund carries it behind 'refund-'. Money in becomes INFLOW and money paid out OUTFLOW. The
    // cancellation is accepted but writes no cash row. A refund that pays nothing out stops the
    // copy even though its sale is known, because without a customer there is no ledger to book it
    // in.
    const std::vector<FinancialCustomerlessCase> cases {
        { "sale of a copied sale", "sale", "", 5.5, 5.5, "s-2", "INFLOW|SALE|550|Nakit Satış (s-2)" },
        { "sale of a customer the target lacks", "sale", "c-gone", 5.5, 5.5, "s-1",
          "INFLOW|SALE|550|Nakit Satış (s-1)" },
        { "walk-in order paid", "sale", "", 30.0, 30.0, "o-a", "INFLOW|SALE|3000|Nakit Satış (o-a)" },
        { "walk-in order returned in cash", "refund", "", 25.0, 25.0, "refund-o-a",
          "OUTFLOW|REFUND|2500|Nakit İade (refund-o-a)" },
        { "walk-in order cancelled", "cancellation", "", 30.0, 30.0, "o-a", "" },
        { "sale of no legacy sale", "sale", "", 5.0, 5.0, "s-404",
          "GEÇERSİZ MÜŞTERİSİZ SATIŞ REFERANSI: İşlem x için reference_id (s-404) sales tablosunda "
          "bulunamadı!",
          true },
        { "sale without a reference", "sale", "", 5.0, 5.0, "",
          "GEÇERSİZ MÜŞTERİSİZ SATIŞ REFERANSI: İşlem x için reference_id (null) sales tablosunda "
          "bulunamadı!",
          true },
        { "collection without a customer", "collection", "", 5.0, 5.0, "",
          "TANIMSIZ MÜŞTERİSİZ FİNANSAL HAREKET: İşlem x müşterisiz ancak türü \"collection\". "
          "Finansal bütünlük gereği durduruldu.",
          true },
        { "refund of -25 paying nothing out", " REFUND ", "", -25.0, 0.0, "s-1",
          "TANIMSIZ MÜŞTERİSİZ FİNANSAL HAREKET: İşlem x müşterisiz ancak türü \"refund\". "
          "Finansal bütünlük gereği durduruldu.",
          true },
        { "refund of an unknown sale", "refund", "", 25.0, 25.0, "refund-s-404",
          "TANIMSIZ MÜŞTERİSİZ FİNANSAL HAREKET: İşlem x müşterisiz ancak türü \"refund\". "
          "Finansal bütünlük gereği durduruldu.",
          true },
    };
    for (const FinancialCustomerlessCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Leaves the movement under test as the single one in the file and frees the id 'x' for
        // the next case.
        legacy->exec("DELETE FROM financial_transactions");
        movement("x", c.type, c.customer, c.amount, c.paid, 0.0, c.reference);
        openTarget();
        if (c.aborts) {
            EXPECT_EQ(abortMessage(), c.expectedCash);
            // The transaction is gone: nothing of the step stays.
            EXPECT_EQ(valueOf(target(), "SELECT COUNT(*) FROM cash_transactions"), "0");
            // The fixture holds waiting outbox rows that a completed run would have copied here,
            // so a zero shows that they were not kept either.
            EXPECT_EQ(valueOf(target(), "SELECT COUNT(*) FROM sync_events"), "0");
            continue;
        }
        const FinancialStepCounters counters = run();
        // Without a customer there is no account to charge, so these movements never count as
        // ledger entries.
        EXPECT_EQ(counters.lCount, 0);
        const FinancialRows rows = rowsOf(target(),
                                  "SELECT type || '|' || category || '|' || amount_cents || '|' || "
                                  "description FROM cash_transactions WHERE id = 'x'");
        // The empty expectation still requires the run to complete: an abort would throw out of
        // run() and fail the case.
        if (std::string(c.expectedCash).empty()) {
            EXPECT_TRUE(rows.empty());
            EXPECT_EQ(counters.cashTxCount, 0);
        } else {
            EXPECT_EQ(rows, FinancialRows { { c.expectedCash } });
            EXPECT_EQ(counters.cashTxCount, 1);
        }
    }
}

// PENDING, SENDING, IN_FLIGHT and TRANSIENT_ERROR rows still have to be sent and restart as
// PENDING; the other five states in the data stay behind. The rows are inserted out of id order to
// show that the causal sequence comes from the legacy id.
TEST_F(MigrationFinancialStepTest, WaitingOutboxRowsBecomePendingSyncEventsOnce)
{
    // An older outbox layout that allowed missing values, to see every fallback.
    legacy->exec("DROP TABLE sync_outbox_v4");
    // Every column except the id may be null here, which lets row 42 exercise the default of each
    // field at once.
    legacy->exec("CREATE TABLE sync_outbox_v4 (id INTEGER PRIMARY KEY AUTOINCREMENT, mutation_id "
                 "TEXT, entity_type TEXT, entity_id TEXT, operation TEXT, payload TEXT, "
                 "base_revision INTEGER, state TEXT, attempts INTEGER, created_at TEXT)");
    legacy->exec(
            "INSERT INTO sync_outbox_v4 (id, mutation_id, entity_type, entity_id, operation, "
            "payload, base_revision, state, attempts, created_at) VALUES "
            "(7, 'm-sending', 'sale', 's-1', 'UPSERT', '{\"b\":1, \"a\":2}', 4, 'SENDING', 1, "
            "'2024-01-15T09:30:00.000'),"
            "(3, 'm-pending', 'financial_transaction', 'ft-1', 'DELETE', '{}', 0, 'PENDING', 0, "
            "'2024-01-15T09:30:00.000'),"
            "(5, 'm-flight', 'customer', 'c-1', 'UPSERT', '{}', 2, 'IN_FLIGHT', 3, NULL),"
            "(6, 'm-transient', 'product', 'p', 'UPSERT', '{}', 0, 'TRANSIENT_ERROR', 2, 'bozuk'),"
            "(42, NULL, NULL, NULL, NULL, NULL, NULL, 'PENDING', NULL, NULL),"
            "(8, 'm-synced', 'product', 'p', 'UPSERT', '{}', 0, 'SYNCED', 0, NULL),"
            "(9, 'm-rejected', 'product', 'p', 'UPSERT', '{}', 0, 'REJECTED', 0, NULL),"
            "(10, 'm-sent', 'product', 'p', 'UPSERT', '{}', 0, 'SENT', 0, NULL),"
            "(11, 'm-dead', 'product', 'p', 'UPSERT', '{}', 0, 'DEAD_LETTER', 9, NULL),"
            "(12, 'm-conflict', 'product', 'p', 'UPSERT', '{}', 0, 'CONFLICT', 0, NULL)");

    // Five of the ten rows are in a waiting state.
    EXPECT_EQ(run().outboxCount, 5);
    const std::string now = std::to_string(m_clock->nowMs());
    const std::string stamp = std::to_string(financialStepMs(kFinancialStepStamp));
    // The number of attempts survives the reset to PENDING, and the payload is copied as text,
    // with its spacing and key order untouched. A missing created_at (m-flight) and an unreadable
    // one (m-transient) both take the time of the copy. Row 42 gets an event id built from its
    // legacy id.
    const FinancialRows expected {
        { "m-pending", "financial_transaction", "ft-1", "DELETE", "{}", "0", stamp, "PENDING", "0", "3" },
        { "m-flight", "customer", "c-1", "UPSERT", "{}", "2", now, "PENDING", "3", "5" },
        { "m-transient", "product", "p", "UPSERT", "{}", "0", now, "PENDING", "2", "6" },
        { "m-sending", "sale", "s-1", "UPSERT", "{\"b\":1, \"a\":2}", "4", stamp, "PENDING", "1", "7" },
        { "legacy-mutation-42", "unknown", "", "UPSERT", "{}", "0", now, "PENDING", "0", "42" },
    };
    const char *query = "SELECT event_id, entity_type, entity_id, operation, payload_json, "
                        "base_revision, client_timestamp, sync_state, attempts, causal_sequence "
                        "FROM sync_events ORDER BY causal_sequence";
    EXPECT_EQ(rowsOf(target(), query), expected);
    EXPECT_EQ(valueOf(target(), "SELECT COUNT(*) FROM sync_events WHERE last_error IS NOT NULL "
                                "OR group_id IS NOT NULL"),
              "0");

    // A second run over the same target counts the rows again and adds none.
    EXPECT_EQ(run().outboxCount, 5);
    // The unchanged list depends on stable event ids: 'legacy-mutation-42' comes out the same in
    // each run, whereas an id made up at run time would add a second event.
    EXPECT_EQ(rowsOf(target(), query), expected);
}

// An order survives an unknown customer and unreadable dates, and a line survives an unknown
// product, because the step creates a placeholder product for it. A line whose order does not
// exist is dropped.
TEST_F(MigrationFinancialStepTest, OrdersAndLinesKeepTheirProductsAndSkipOrphans)
{
    // Tests several fallbacks in one row: an empty order number that stays empty, a customer the
    // target lacks, and two unreadable dates that are treated differently.
    legacy->exec("INSERT INTO orders (id, order_number, customer_id, status, total_amount, "
                 "order_date, expected_delivery_date, created_at, updated_at, discount_amount) "
                 "VALUES ('o-x', '', 'c-gone', 'delivered', 7.5, 'bozuk', 'yarın', "
                 "'2024-02-01T08:00:00.000', '2024-02-02T08:00:00.000', 1.25)");
    // Two lines share the missing product 'p-gone', so its placeholder must be created once and
    // then reused. 'oi-y' has no product id at all and falls to the common 'p-order-orphaned'.
    // 'oi-orphan' names a good product but no existing order.
    legacy->exec("INSERT INTO order_items (id, order_id, product_id, product_name, quantity, "
                 "unit_price, created_at) VALUES "
                 "('oi-x', 'o-x', 'p-gone', 'Simit', 3, 2.5, '2024-02-01T08:00:00.000'),"
                 "('oi-y', 'o-x', '', 'Boş', 1, 1.0, '2024-02-01T08:00:00.000'),"
                 "('oi-z', 'o-x', 'p-gone', 'Simit', 1, 2.5, '2024-02-01T08:00:00.000'),"
                 "('oi-orphan', 'o-none', '1234567', 'Cola', 1, 10.0, '2024-02-01T08:00:00.000')");

    const FinancialStepCounters counters = run();
    // Four orders of the fixture and 'o-x'.
    EXPECT_EQ(counters.orderCount, 5);
    const std::string now = std::to_string(m_clock->nowMs());
    // Unlike a deleted movement, the deleted order 'o-d' is copied and keeps its mark. The unknown
    // customer of 'o-x' becomes null, and 7.5 with a discount of 1.25 becomes 750 and 125 cents.
    EXPECT_EQ(rowsOf(target(),
                     "SELECT id, order_number, COALESCE(customer_id, '<none>'), status, "
                     "total_amount_cents, discount_amount_cents, is_deleted FROM orders ORDER BY id"),
              (FinancialRows { { "o-a", "SP-000007", "c-1", "created", "3000", "0", "0" },
                       { "o-b", "SP-000009", "c-1", "created", "3000", "0", "0" },
                       { "o-c", "SP-000008", "c-1", "created", "3000", "0", "0" },
                       { "o-d", "SP-000006", "c-1", "created", "3000", "0", "1" },
                       { "o-x", "", "<none>", "delivered", "750", "125", "0" } }));
    // An unreadable order date takes the time of the copy, while an unreadable delivery date
    // becomes null, so no delivery day is invented.
    EXPECT_EQ(rowsOf(target(),
                     "SELECT order_date, expected_delivery_date, created_at, updated_at FROM orders "
                     "WHERE id = 'o-x'"),
              (FinancialRows { { now, "<null>", std::to_string(financialStepMs("2024-02-01T08:00:00.000")),
                         std::to_string(financialStepMs("2024-02-02T08:00:00.000")) } }));
    // The fixture's order without an order date takes the time of the copy.
    EXPECT_EQ(valueOf(target(), "SELECT order_date FROM orders WHERE id = 'o-a'"), now);

    // The line total is quantity times unit price in cents: 3 × 250 gives 750 for 'oi-x'. The
    // quantity is a real number, hence '3.0' in the text.
    EXPECT_EQ(rowsOf(target(),
                     "SELECT id, product_id, COALESCE(barcode, '<none>'), product_name, quantity, "
                     "unit_price_cents, total_cents FROM order_items ORDER BY id"),
              (FinancialRows { { "oi-1", "1234567", "<none>", "", "2.0", "1000", "2000" },
                       { "oi-x", "p-gone", "<none>", "Simit", "3.0", "250", "750" },
                       { "oi-y", "p-order-orphaned", "<none>", "Boş", "1.0", "100", "100" },
                       { "oi-z", "p-gone", "<none>", "Simit", "1.0", "250", "250" } }));
    // A placeholder takes its name and price from an order line and is both inactive and deleted,
    // so it gives the line a product to point to without counting as one on sale. The prefixed
    // barcode is built from the product id.
    EXPECT_EQ(rowsOf(target(),
                     "SELECT id, barcode, name, price_cents, is_active, is_deleted FROM products "
                     "WHERE id != '1234567' ORDER BY id"),
              (FinancialRows { { "p-gone", "ORPHAN-p-gone", "Simit", "250", "0", "1" },
                       { "p-order-orphaned", "ORPHAN-p-order-orphaned", "Boş", "100", "0", "1" } }));
    // The new id has to enter the state too, so that later lookups in the same run find the
    // placeholder.
    EXPECT_TRUE(state.productIds.contains(QStringLiteral("p-gone")));
}

TEST_F(MigrationFinancialStepTest, InstallmentsOfAnUnknownCustomerOrPlanAreLeftOut)
{
    // This plan belongs to a customer the target lacks, so it is left out and its installment
    // 'i-gone' with it.
    legacy->exec("INSERT INTO customer_installment_plans (id, customer_id, total_amount, "
                 "installment_count, created_at, updated_at) VALUES "
                 "('plan-gone', 'c-gone', 50.0, 2, '2024-01-01', '2024-01-01')");
    legacy->exec("UPDATE customer_installment_plans SET created_at = 1700000000000 WHERE id = 'plan-1'");
    // 'i-stray' belongs to a good plan but names an unknown customer, which alone is enough to
    // leave it out. The unreadable dates of 'i-1' and 'i-2' sit in different columns, as each
    // column has its own fallback.
    legacy->exec("INSERT INTO customer_installments (id, plan_id, customer_id, installment_no, "
                 "amount, paid_amount, due_date, status, paid_at, created_at, updated_at) VALUES "
                 "('i-1', 'plan-1', 'c-2', 1, 20.0, 20.0, '2024-02-15T00:00:00.000', 'paid', "
                 "'2024-02-10T12:00:00.000', '2024-01-15T09:30:00.000', 'bozuk'),"
                 "('i-2', 'plan-1', 'c-2', 2, 20.0, 0.0, 'bozuk', 'pending', 'bozuk', "
                 "'2024-01-15T09:30:00.000', '2024-01-15T09:30:00.000'),"
                 "('i-gone', 'plan-gone', 'c-gone', 1, 25.0, 0.0, '2024-02-15', 'pending', NULL, "
                 "'2024-01-15', '2024-01-15'),"
                 "('i-stray', 'plan-1', 'c-gone', 3, 20.0, 0.0, '2024-02-15', 'pending', NULL, "
                 "'2024-01-15', '2024-01-15')");

    // The target ends up with one plan and two installments, so this counter must not be read as
    // the number of installments stored.
    EXPECT_EQ(run().installmentCount, 4);
    const std::string now = std::to_string(m_clock->nowMs());
    // An epoch number is not a time for plans: the copy's time stands in.
    EXPECT_EQ(rowsOf(target(),
                     "SELECT id, customer_id, total_amount_cents, down_payment_cents, "
                     "installment_count, status, created_at FROM customer_installment_plans"),
              (FinancialRows { { "plan-1", "c-2", "10000", "2000", "4", "active", now } }));
    const std::string created = std::to_string(financialStepMs(kFinancialStepStamp));
    // An unreadable updated_at falls back to the row's own created_at, an unreadable due date to
    // the time of the copy, and an unreadable paid_at to null, so that a pending installment does
    // not look paid.
    EXPECT_EQ(rowsOf(target(),
                     "SELECT id, amount_cents, paid_amount_cents, due_date, status, "
                     "COALESCE(paid_at, '<none>'), created_at, updated_at FROM "
                     "customer_installments ORDER BY id"),
              (FinancialRows { { "i-1", "2000", "2000", std::to_string(financialStepMs("2024-02-15T00:00:00.000")),
                         "paid", std::to_string(financialStepMs("2024-02-10T12:00:00.000")), created,
                         created },
                       { "i-2", "2000", "0", now, "pending", "<none>", created, created } }));
}

TEST_F(MigrationFinancialStepTest, CashCountsExpensesAndAuditEvents)
{
    // The difference is negative when less cash was counted than expected: 980.5 - 1000.0 is
    // -19.5, stored as -1950 cents with its sign.
    legacy->exec("INSERT INTO cash_counts (id, date, counted_cash, expected_cash, difference, "
                 "notes, created_at, updated_at) VALUES ('cc-1', '2024-03-01T20:00:00.000', "
                 "980.5, 1000.0, -19.5, 'akşam', '2024-03-01T20:05:00.000', "
                 "'2024-03-01T20:05:00.000')");
    legacy->exec("INSERT INTO cash_expenses (id, amount, category, description, created_at, "
                 "is_deleted) VALUES "
                 "('ex-1', 150.75, 'kira', 'Mart kirası', '2024-03-02T10:00:00.000', 0),"
                 "('ex-deleted', 99.0, 'genel', 'Yanlış giriş', '2024-03-02T11:00:00.000', 1)");
    // The event has a user name but no user id, and the target row leaves the id null.
    legacy->exec("INSERT INTO audit_events (id, event_type, entity_type, entity_id, user_name, "
                 "timestamp, previous_hash, record_hash) VALUES ('ae-1', 'sale_created', 'sale', "
                 "'s-1', 'Ayşe', '2024-03-03T09:00:00.000', 'GENESIS', 'abc123')");

    EXPECT_EQ(run().auditCount, 1);
    EXPECT_EQ(rowsOf(target(),
                     "SELECT id, count_date, expected_amount_cents, actual_amount_cents, "
                     "difference_cents, notes, created_at FROM cash_counts"),
              (FinancialRows { { "cc-1", std::to_string(financialStepMs("2024-03-01T20:00:00.000")), "100000",
                         "98050", "-1950", "akşam",
                         std::to_string(financialStepMs("2024-03-01T20:05:00.000")) } }));
    // The deleted expense stays behind; the live one keeps the day it was recorded.
    const std::string recorded = std::to_string(financialStepMs("2024-03-02T10:00:00.000"));
    // The legacy row is written with no separate expense date, so created_at fills both columns.
    EXPECT_EQ(rowsOf(target(),
                     "SELECT id, amount_cents, category, description, expense_date, created_at "
                     "FROM cash_expenses"),
              (FinancialRows { { "ex-1", "15075", "kira", "Mart kirası", recorded, recorded } }));
    // Both hashes arrive exactly as stored and are not computed again, which keeps the link from
    // one audit record to the next as it was.
    EXPECT_EQ(rowsOf(target(),
                     "SELECT id, entity_id, user_name, COALESCE(user_id, '<none>'), timestamp, "
                     "previous_hash, record_hash FROM audit_events"),
              (FinancialRows { { "ae-1", "s-1", "Ayşe", "<none>",
                         std::to_string(financialStepMs("2024-03-03T09:00:00.000")), "GENESIS", "abc123" } }));
}

// The running balance has to carry over from one batch to the next. Each movement adds one cent of
// debt, so a balance lost or restarted on the way would show in the last entry.
TEST_F(MigrationFinancialStepTest, ManyMovementsCrossBatchesAndReportProgress)
{
    // One transaction around the inserts spares a commit for each of the 2500 rows.
    legacy->exec("BEGIN");
    // The ids are padded to five digits because all rows share one created_at and are read in id
    // order. Unpadded, 'm10' would come before 'm2' and 'm2499' would not be the last entry.
    for (int i = 0; i < 2500; ++i)
        movement(QStringLiteral("m%1").arg(i, 5, 10, QLatin1Char('0')).toStdString(),
                 "manual_debt", "c-3", 0.01, 0.0, 0.01);
    legacy->exec("COMMIT");
    std::vector<std::pair<QString, double>> seen;
    // Calls the step directly because run() passes no progress callback.
    const FinancialStepCounters counters = m_target->transaction([&](DbExecutor &) {
        return migrateFinancialAndOutbox(*legacy, target(), state,
                                         [&](const QString &, const QString &detail, double share) {
                                             seen.emplace_back(detail, share);
                                         });
    });
    // The 2500 movements written here and the fixture's four live ones, which this test keeps.
    EXPECT_EQ(counters.lCount, 2504);
    EXPECT_EQ(valueOf(target(), "SELECT balance_after_cents FROM ledger_entries WHERE id = 'm02499'"),
              "-2500");
    // Stops the test here if nothing was reported, since back() on an empty vector is undefined.
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), std::make_pair(QStringLiteral("Finansal kayıtlar aktarıldı"), 0.95));
    bool sawCount = false;
    for (std::size_t i = 0; i < seen.size(); ++i) {
        SCOPED_TRACE(seen[i].first.toStdString());
        // This step owns the stretch from 0.65 to 0.95 of the whole progress, and within it the
        // share may stand still but must not go back.
        EXPECT_GE(seen[i].second, 0.65);
        EXPECT_LE(seen[i].second, 0.95);
        if (i > 0) {
            EXPECT_GE(seen[i].second, seen[i - 1].second);
        }
        sawCount = sawCount || seen[i].first == QStringLiteral("2000 cari hareket");
    }
    EXPECT_TRUE(sawCount);
}

// The last balance of each customer is taken from the entry with the highest rowid, which works
// because entries are inserted in the order they are booked. For c-1 that is -1206 + 28 - 4000 =
// -5178.
TEST_F(MigrationFinancialStepTest, TheFixtureCopiesWholeAndANarrowRunCopiesNothing)
{
    // With the full scope off the step has to complete normally and write nothing, although the
    // legacy file holds rows of these kinds.
    state.fullScope = false;
    const FinancialStepCounters narrow = run();
    EXPECT_EQ(narrow.lCount + narrow.outboxCount + narrow.orderCount + narrow.installmentCount, 0);
    EXPECT_EQ(valueOf(target(), "SELECT COUNT(*) FROM ledger_entries"), "0");
    EXPECT_EQ(valueOf(target(), "SELECT COUNT(*) FROM orders"), "0");

    // The same target and state are used again, so the narrow run must not have left anything that
    // blocks a full one.
    state.fullScope = true;
    const FinancialStepCounters counters = run();
    // Four live movements of c-1 and c-2 (the cancellation is deleted), three waiting outbox rows.
    EXPECT_EQ(counters.lCount, 4);
    EXPECT_EQ(counters.outboxCount, 3);
    // The deleted order 'o-d' counts among the four.
    EXPECT_EQ(counters.orderCount, 4);
    // c-1: a part-paid sale books its open 12.06, the payment of 0.285 rounds to 28 kuruş back,
    // then a manual debt of 40.
    EXPECT_EQ(rowsOf(target(),
                     "SELECT customer_id, balance_after_cents FROM ledger_entries e WHERE rowid = "
                     "(SELECT MAX(rowid) FROM ledger_entries WHERE customer_id = e.customer_id) "
                     "ORDER BY customer_id"),
              (FinancialRows { { "c-1", "-5178" }, { "c-2", "-8000" } }));
}

} // namespace
} // namespace korvane::core_next::migration
