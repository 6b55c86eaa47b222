#include "infrastructure/sync_v4/sync_batch_application.h"

#include "infrastructure/database/file/data_reset_service.h"
#include "infrastructure/database/gateway/database_exceptions.h"
#include "infrastructure/migration/cutoff_maintenance_active_exception.h"
#include "infrastructure/sync_apply/sync_apply_fixture.h"
#include "infrastructure/sync_v4/sync_quarantine_v4.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <QTimeZone>

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <thread>

namespace korvane {
namespace {

using test::SyncApplyTest;

// Calls `onNow` with whether a transaction is open whenever the time is asked, so a test can
// make something happen at a known point of a page's application.
class HookedClock final : public Clock
{
public:
    HookedClock(const LocalDatabase &database, std::function<void(bool inTransaction)> onNow)
        : m_database(database)
        , m_onNow(std::move(onNow))
    { }

    QDateTime now() const override
    {
        m_onNow(m_database.inTransaction());
        return QDateTime(QDate(2026, 12, 15), QTime(8, 26, 48, 40), QTimeZone::utc());
    }

private:
    const LocalDatabase &m_database;
    std::function<void(bool)> m_onNow;
};

class BatchApplicationTest : public SyncApplyTest
{
protected:
    static Json customerChange(int i)
    {
        Json payload = Json::object();
        payload["name"] = QStringLiteral("MÜŞTERİ %1").arg(i);
        return change("customer", QStringLiteral("c%1").arg(i), payload);
    }

    // 200 customers; `poisoned` (counted from 1) is a refund of a sale nobody has.
    static std::vector<Json> page(std::optional<int> poisoned = std::nullopt)
    {
        std::vector<Json> changes;
        for (int i = 1; i <= 200; ++i) {
            if (poisoned && i == *poisoned) {
                Json refund = Json::object();
                refund["sale_id"] = "missing";
                refund["items"] = Json::array(
                        { Json::object({ { "sale_item_id", "x" }, { "quantity", 1 } }) });
                changes.push_back(change("refund", "r57", refund));
            } else {
                changes.push_back(customerChange(i));
            }
        }
        return changes;
    }

    SyncBatchOutcome applyPage(const std::vector<Json> &changes, qint64 cursor)
    {
        return SyncBatchApplication::applyChangeBatchWithQuarantine(
                database, changes, cursor, m_types, SyncQuarantineV4::sourcePull);
    }

    Json storedCursor()
    {
        return one("SELECT cursor FROM sync_cursor_v4 WHERE key = 'global'")["cursor"];
    }

    void setCursor(qint64 cursor)
    {
        gateway.transaction(
                [&] { SyncBatchApplication::storeCursor(gateway.connection(), cursor); });
    }

    QSet<QString> m_types;
};

TEST_F(BatchApplicationTest, AGoodPageIsAppliedWithItsCursor)
{
    const SyncBatchOutcome outcome = applyPage(page(), 4200);
    EXPECT_EQ(outcome.applied, 200);
    EXPECT_EQ(outcome.quarantined, 0);
    EXPECT_EQ(writtenCustomers(), 200);
    EXPECT_EQ(storedCursor(), 4200);
    EXPECT_EQ(m_types, QSet<QString> { "customer" });
    EXPECT_EQ(count("sync_quarantine_v4"), 0);
}

TEST_F(BatchApplicationTest, APoisonedChangeIsQuarantinedAndTheRestOfItsPageApplied)
{
    const SyncBatchOutcome outcome = applyPage(page(57), 4200);
    EXPECT_EQ(outcome.applied, 199);
    EXPECT_EQ(outcome.quarantined, 1);
    EXPECT_EQ(writtenCustomers(), 199);
    EXPECT_EQ(storedCursor(), 4200);
    EXPECT_EQ(m_types, (QSet<QString> { "customer", "refund" }));

    const Rows quarantine = gateway.rawQuery("SELECT * FROM sync_quarantine_v4");
    ASSERT_EQ(quarantine.size(), 1u);
    EXPECT_EQ(quarantine[0]["source"], "pull");
    EXPECT_EQ(quarantine[0]["entity_type"], "refund");
    EXPECT_EQ(quarantine[0]["entity_id"], "r57");
    EXPECT_EQ(quarantine[0]["mutation_id"], "m-refund-r57");
    EXPECT_EQ(quarantine[0]["error_message"], "refund_sale_missing");
    EXPECT_EQ(count("refunds"), 0);
}

// A page reads each table's columns once; the next page sees them as they stand by then, so a
// column an upgrade added between two cycles is written from its first page on.
TEST_F(BatchApplicationTest, EachPageWritesTheColumnsItsTablesHaveWhenItBegins)
{
    applyPage({ customerChange(1) }, 1);
    gateway.connection().exec("ALTER TABLE customers ADD COLUMN loyalty_tier TEXT");
    Json tiered = customerChange(2);
    tiered["payload"]["loyalty_tier"] = "gold";
    Json renamed = customerChange(1);
    renamed["payload"]["loyalty_tier"] = "silver";

    const SyncBatchOutcome outcome = applyPage({ tiered, renamed }, 2);

    EXPECT_EQ(outcome.applied, 2);
    EXPECT_EQ(one("SELECT loyalty_tier FROM customers WHERE id = 'c2'")["loyalty_tier"], "gold");
    EXPECT_EQ(one("SELECT loyalty_tier FROM customers WHERE id = 'c1'")["loyalty_tier"], "silver");
}

TEST_F(BatchApplicationTest, AnEmptyPageOnlyMovesTheCursor)
{
    setCursor(10);
    const SyncBatchOutcome outcome = applyPage({}, 11);
    EXPECT_EQ(outcome.applied, 0);
    EXPECT_EQ(outcome.quarantined, 0);
    EXPECT_EQ(outcome.reconciledDelta, 0);
    EXPECT_EQ(storedCursor(), 11);
}

TEST_F(BatchApplicationTest, AChangeWithoutMutationIdOrPayloadIsQuarantinedAsItCame)
{
    Json noMutation = page(1).front();
    noMutation.erase("mutation_id");
    Json noPayload = customerChange(2);
    noPayload.erase("payload");
    const SyncBatchOutcome outcome = applyPage({ noMutation, noPayload, customerChange(3) }, 7);
    EXPECT_EQ(outcome.applied, 1);
    EXPECT_EQ(outcome.quarantined, 2);

    const Rows rows = gateway.rawQuery("SELECT * FROM sync_quarantine_v4 ORDER BY id");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_TRUE(rows[0]["mutation_id"].is_null());
    EXPECT_EQ(rows[1]["mutation_id"], "m-customer-c2");
    EXPECT_EQ(rows[1]["payload"], "");
    EXPECT_EQ(rows[1]["operation"], "UPSERT");
}

TEST_F(BatchApplicationTest, ALockDuringTheOneByOnePassFailsThePageAndKeepsTheCursor)
{
    // Where the lock begins, once the one-by-one pass has committed change 56: before the
    // poisoned change 57 is recorded (another connection takes the file), or while change 58 is
    // applied (a backup takes the write flag, so change 59 cannot start).
    enum class LockAt { quarantineRecord, nextChange };
    for (const LockAt lockAt : { LockAt::quarantineRecord, LockAt::nextChange }) {
        SCOPED_TRACE(int(lockAt));
        DataResetService::clearOperationalTables(gateway);
        gateway.rawDelete("DELETE FROM sync_quarantine_v4");
        setCursor(100);

        SQLite::Database other(database.path().toStdString(), SQLite::OPEN_READWRITE);
        bool armed = false;
        ScopedClock clock(std::make_shared<HookedClock>(database, [&](bool inTransaction) {
            if (!armed && !inTransaction
                && other.execAndGet("SELECT COUNT(*) FROM customers WHERE id = 'c56'").getInt()
                        == 1) {
                armed = true;
                if (lockAt == LockAt::quarantineRecord)
                    other.exec("BEGIN IMMEDIATE");
            } else if (armed && inTransaction && lockAt == LockAt::nextChange) {
                database.setBackupWriteFlag(true);
            }
        }));

        std::exception_ptr failure;
        try {
            applyPage(page(57), 4200);
        } catch (...) {
            failure = std::current_exception();
        }
        ASSERT_TRUE(failure);
        EXPECT_TRUE(LocalDatabase::isDatabaseLocked(failure));
        other.tryExec("ROLLBACK");
        database.setBackupWriteFlag(false);

        EXPECT_EQ(storedCursor(), 100);
        EXPECT_TRUE(rowOf("customers", "c200").is_null()) << "the whole-page attempt left rows";
        EXPECT_FALSE(rowOf("customers", "c56").is_null());
        if (lockAt == LockAt::quarantineRecord) {
            EXPECT_EQ(count("sync_quarantine_v4"), 0);
            EXPECT_TRUE(rowOf("customers", "c58").is_null());
        } else {
            EXPECT_EQ(count("sync_quarantine_v4"), 1);
            EXPECT_FALSE(rowOf("customers", "c58").is_null());
            EXPECT_TRUE(rowOf("customers", "c59").is_null()) << "a locked change is no poison";
        }
    }
}

TEST(SyncQuarantineTest, OnlyAnUnwritableDatabaseSparesAChangeTheQuarantine)
{
    const auto ptr = [](auto error) {
        return std::make_exception_ptr(error);
    };
    struct Case
    {
        const char *name;
        std::exception_ptr error;
        bool unavailable;
    } cases[] = {
        { "backup flag", ptr(DatabaseLockedException()), true },
        { "busy", ptr(SqliteException("database is locked", 5, 5)), true },
        { "locked table", ptr(SqliteException("database table is locked", 6, 6)), true },
        { "closed", ptr(DatabaseClosedException()), true },
        { "cut-off work",
          ptr(CutoffMaintenanceActiveException(CutoffMaintenanceActiveException::kLockActiveMessage,
                                               CutoffMaintenancePhase::locked,
                                               "sync",
                                               QDateTime())),
          true },
        { "constraint",
          ptr(SqliteException("UNIQUE constraint failed: orders.order_number", 19, 2067)),
          false },
        { "bad change", ptr(StateError("refund_sale_missing")), false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SyncQuarantineV4::isDatabaseUnavailable(c.error), c.unavailable);
    }
}

TEST_F(BatchApplicationTest, ChangesOfOneRecordLandInTheOrderTheyCame)
{
    Json product = Json::object();
    product["name"] = "Çay";
    product["price"] = 10.0;
    product["quantity"] = 3;
    Json recreated = product;
    recreated["is_deleted"] = false;
    recreated["is_active"] = true;
    recreated["deleted_at"] = Json();
    recreated["quantity"] = 7;
    // Each change of a page has its own revision, in order.
    const auto at = [](Json c, int revision) {
        c["revision"] = revision;
        return c;
    };
    const std::vector<Json> deleteThenCreate {
        at(change("product", "p1", product), 1),
        at(change("product", "p1", Json::object(), "DELETE"), 2),
        at(change("product", "p1", recreated), 3)
    };
    EXPECT_EQ(applyPage(deleteThenCreate, 5).applied, 3);
    Json row = rowOf("products", "p1");
    EXPECT_EQ(row["is_deleted"], 0);
    EXPECT_EQ(row["quantity"], 7);

    const std::vector<Json> createThenDelete { change("product", "p2", product),
                                               change("product", "p2", Json::object(), "DELETE") };
    applyPage(createThenDelete, 6);
    EXPECT_EQ(rowOf("products", "p2")["is_deleted"], 1);
}

TEST_F(BatchApplicationTest, TheBalanceCorrectionWritesOnlyBalancesThatDiffer)
{
    struct Case
    {
        const char *id;
        double stored;
        double ledger;
        double corrected;
    } cases[] = {
        { "c1", 100.0, 100.004, 100.004 },
        { "c2", 3.0, 0.005, 0.0 },
        { "c3", 50.0, 50.0, 50.0 },
    };
    for (const Case &c : cases) {
        insertCustomer(c.id);
        Json ledger = Json::object();
        ledger["id"] = QString(QStringLiteral("f-") + c.id);
        ledger["type"] = "payment";
        ledger["customer_id"] = c.id;
        ledger["amount"] = c.ledger;
        ledger["paid_amount"] = c.ledger;
        ledger["created_at"] = "2026-12-15T05:26:48.040";
        gateway.insert("financial_transactions", ledger);
        gateway.rawUpdate("UPDATE customers SET balance = ? WHERE id = ?", { c.stored, c.id });
    }
    const int written = gateway.transaction(
            [&] { return SyncBatchApplication::reconcileCustomerBalances(gateway.connection()); });
    EXPECT_EQ(written, 2);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_DOUBLE_EQ(rowOf("customers", c.id)["balance"].get<double>(), c.corrected);
    }
}

// A page corrects the customers whose ledger or record it brings; the cycle's end, all of them.
TEST_F(BatchApplicationTest, APageCorrectsTheBalancesItTouchesAndTheCycleEndTheRest)
{
    const auto ledgerRow = [](const char *id, const char *customer, double paid) {
        Json row = Json::object();
        row["id"] = id;
        row["type"] = "payment";
        row["customer_id"] = customer;
        row["amount"] = paid;
        row["paid_amount"] = paid;
        row["created_at"] = "2026-12-15T05:26:48.040";
        return row;
    };
    for (const char *id : { "c-paid-there", "c-edited-there", "c-quiet" }) {
        insertCustomer(id);
        gateway.insert("financial_transactions",
                       ledgerRow((std::string("f-") + id).c_str(), id, 40.0));
        // Drifted from its ledger, as a balance kept by another rule could be.
        gateway.rawUpdate("UPDATE customers SET balance = 39.5 WHERE id = ?", { id });
    }
    Json edited = customer(QStringLiteral("c-edited-there"));
    edited["name"] = "ADI DEĞİŞTİ";
    edited["balance"] = 12.0;
    const SyncBatchOutcome outcome = applyPage({ change("financial_transaction",
                                                        "f-there",
                                                        ledgerRow("f-there", "c-paid-there", 10.0)),
                                                 change("customer", "c-edited-there", edited) },
                                               7);
    EXPECT_EQ(outcome.quarantined, 0);
    const auto balanceOf = [&](const char *id) {
        return rowOf("customers", id)["balance"].get<double>();
    };
    EXPECT_EQ(balanceOf("c-paid-there"), 50.0);
    EXPECT_EQ(balanceOf("c-edited-there"), 40.0);

    gateway.transaction(
            [&] { return SyncBatchApplication::reconcileCustomerBalances(gateway.connection()); });
    EXPECT_EQ(balanceOf("c-quiet"), 40.0);
    // The page left nothing of its own on the connection.
    EXPECT_EQ(gateway.rawQuery("SELECT name FROM sqlite_temp_master WHERE name LIKE 'sync_page%'")
                      .size(),
              0u);
}

TEST_F(BatchApplicationTest, TheSameLedgerInAnyRowOrderGivesTheSameBalanceToTheLastDigit)
{
    struct Movement
    {
        const char *type;
        double amount;
    };
    // Added up in REAL lira, the first order makes −81.10999999999999, the second −81.11.
    const std::vector<Movement> written { { "manual_debt", 74.07 }, { "collection", 12.35 },
                                          { "payment", 0.1 },       { "payment", 0.2 },
                                          { "payment", 0.3 },       { "manual_debt", 19.99 } };
    const std::vector<std::size_t> orders[] = { { 0, 1, 2, 3, 4, 5 }, { 0, 1, 3, 4, 5, 2 } };
    const QString ids[] = { QStringLiteral("kasa-a"), QStringLiteral("kasa-b") };
    for (int c = 0; c < 2; ++c) {
        insertCustomer(ids[c]);
        int n = 0;
        for (std::size_t i : orders[c]) {
            const Movement &m = written[i];
            const bool debt = QLatin1String(m.type) == QLatin1String("manual_debt");
            Json row = Json::object();
            row["id"] = QString(ids[c] + QStringLiteral("-") + QString::number(++n));
            row["type"] = m.type;
            row["customer_id"] = ids[c];
            row["amount"] = m.amount;
            row["paid_amount"] = debt ? 0.0 : m.amount;
            row["debt_amount"] = debt ? m.amount : 0.0;
            row["created_at"] = "2026-12-15T05:26:48.040";
            gateway.insert("financial_transactions", row);
        }
    }
    const auto balanceOf = [&](const QString &id) {
        return rowOf("customers", id)["balance"].get<double>();
    };
    // The balances the ledger triggers kept, then balances that the correction alone makes.
    for (const bool fromZero : { false, true }) {
        SCOPED_TRACE(fromZero ? "from zero" : "as the triggers kept them");
        if (fromZero)
            gateway.rawUpdate("UPDATE customers SET balance = 0");
        const int written = gateway.transaction(
                [&] { return SyncBatchApplication::reconcileCustomerBalances(gateway.connection()); });
        EXPECT_EQ(written, fromZero ? 2 : 0);
        EXPECT_EQ(balanceOf(ids[0]), -81.11);
        EXPECT_EQ(balanceOf(ids[1]), -81.11);
    }
}

// A page applied on a worker's own connection while the counter writes on the GUI thread's,
// which waits for the file in SQLite's own wait for its lock: long enough that the lock retry
// and its pauses never come into it, and over as soon as the worker lets go.
class WorkerPageTest : public BatchApplicationTest
{
protected:
    void SetUp() override
    {
        database.setBusyTimeoutMs(30'000);
        // Which of the two wrote first among what was kept: a try rolled back takes its mark along.
        gateway.execute(QStringLiteral("CREATE TABLE write_order (who TEXT)"));
        gateway.execute(QStringLiteral(
                "CREATE TRIGGER page_mark AFTER INSERT ON customers WHEN NEW.id = 'c1' "
                "BEGIN INSERT INTO write_order VALUES ('page'); END"));
        gateway.execute(QStringLiteral(
                "CREATE TRIGGER counter_mark AFTER UPDATE OF name ON customers "
                "WHEN NEW.id = 'counter' BEGIN INSERT INTO write_order VALUES ('counter'); END"));
    }

    // Starts the page on a worker and, once it is well into its transaction, makes the counter's
    // write, as a sale would; the worker goes on only once that write has been asked for.
    SyncBatchOutcome applyWhileTheCounterWrites(const std::vector<Json> &changes)
    {
        const auto asked = database.writesUnderWay();
        const std::thread::id gui = std::this_thread::get_id();
        std::atomic<bool> begun { false };
        int workerCalls = 0;
        ScopedClock clock(std::make_shared<HookedClock>(database, [&](bool) {
            if (std::this_thread::get_id() == gui || begun || ++workerCalls < 5)
                return;
            begun = true;
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (asked->load() == 0 && std::chrono::steady_clock::now() < until)
                std::this_thread::yield();
        }));
        SyncBatchOutcome outcome;
        std::exception_ptr failure;
        std::thread worker([&] {
            try {
                outcome = SyncBatchApplication::applyChangeBatchOnFile(
                        database.path(), changes, 4200, m_types, SyncQuarantineV4::sourcePull, {},
                        asked);
            } catch (...) {
                failure = std::current_exception();
            }
            begun = true;
        });
        while (!begun)
            std::this_thread::yield();
        gateway.update(QStringLiteral("customers"), Json { { "name", "SATIŞ" } },
                       QStringLiteral("id = ?"), { "counter" });
        worker.join();
        if (failure)
            std::rethrow_exception(failure);
        return outcome;
    }

    QStringList writeOrder()
    {
        QStringList order;
        for (const Json &row :
             gateway.rawQuery(QStringLiteral("SELECT who FROM write_order ORDER BY rowid")))
            order << row["who"].get<QString>();
        return order;
    }
};

// The counter's write goes in while the page applies instead of after it, and the page, tried
// again after it, lands whole and once — also a page that then falls back to one change at a
// time.
TEST_F(WorkerPageTest, TheCounterWritesBeforeThePageCommitsAndThePageLandsWholeOnce)
{
    for (const std::optional<int> poisoned : { std::optional<int>(), std::optional<int>(57) }) {
        SCOPED_TRACE(poisoned.value_or(0));
        DataResetService::clearOperationalTables(gateway);
        gateway.rawDelete("DELETE FROM sync_quarantine_v4");
        gateway.rawDelete("DELETE FROM write_order");
        insertCustomer(QStringLiteral("counter"));
        setCursor(100);

        const SyncBatchOutcome outcome = applyWhileTheCounterWrites(page(poisoned));

        EXPECT_EQ(writeOrder(), (QStringList { QStringLiteral("counter"), QStringLiteral("page") }));
        EXPECT_EQ(outcome.applied, poisoned ? 199 : 200);
        EXPECT_EQ(outcome.quarantined, poisoned ? 1 : 0);
        EXPECT_EQ(writtenCustomers(), poisoned ? 200 : 201);
        EXPECT_EQ(count("sync_quarantine_v4"), poisoned ? 1 : 0);
        EXPECT_EQ(storedCursor(), 4200);
        EXPECT_EQ(rowOf(QStringLiteral("customers"), QStringLiteral("counter"))["name"], "SATIŞ");
    }
}

} // namespace
} // namespace korvane
