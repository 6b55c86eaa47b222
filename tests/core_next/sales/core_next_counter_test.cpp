/*
 * Sells through the counter's sales controller with the Core Next engine switched on and reads
 * back what was written. sell() leads through the controller to the executors of the bridge, whose
 * rows land in a Core Next file of its own; coreRows() and coreCount() read that file. One test
 * follows five sales and a return from cents in the tables to lira in the history and the customer
 * statement, the other compares a dump of the rows with a stored text. A manual clock moves on
 * before each sale, so the sales have distinct times to be sorted by.
 */
#include "../core_next_files.h"
#include "core_next/domain/usecases/core_checkout_use_case.h"
#include "core_next/infrastructure/database/core_app_database.h"
#include "core_next/infrastructure/repositories/core_next_customer_repository.h"
#include "core_next/infrastructure/repositories/core_next_financial_transaction_repository.h"
#include "core_next/infrastructure/repositories/core_next_sale_repository.h"
#include "core_next/infrastructure/sales/core_next_sales_bridge.h"
#include "core_next/infrastructure/sales/sales_engine_adapter.h"
#include "infrastructure/database/file/database_manager.h"
#include "infrastructure/ledger/ledger_fixture.h"
#include "platform/prefs/in_memory_preferences.h"
#include "providers/app/preferences_providers.h"
#include "providers/auth/auth_providers.h"
#include "providers/customers/customer_providers.h"
#include "providers/customers/ledger_providers.h"
#include "providers/sales/sales_controller_providers.h"
#include "providers/sales/sales_history_providers.h"
#include "providers/sync/sync_trigger_providers.h"
#include "support/golden_lines.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace korvane::test {
namespace {

// The counter's own sales controller with the Core Next engine switched on, as the cut-over
// installs it: every sale and return lands in the Core Next file and reads back in lira.
class CoreNextCounterTest : public LedgerDatabaseTest
{
protected:
    // The members below are already built when this body runs, so the Core Next file is open.
    // Prices are in cents: 12.50 lira a piece for p1 and 45.50 lira a kilogram for w1, with 10 kg
    // in stock. The customer's credit limit of 0 does not keep the sales on account below from
    // going through.
    CoreNextCounterTest()
    {
        core("INSERT INTO products (id, barcode, name, price_cents, vat_rate, unit, sale_type, "
             "stock_quantity, updated_at) VALUES ('p1', 'p1', 'ÇAY', 1250, 20, 'piece', 'piece', "
             "20, 1), "
             "('w1', 'w1', 'PEYNİR', 4550, 10, 'kg', 'weighed', 10, 1)");
        core("INSERT INTO customers (id, name, balance_cents, credit_limit_cents, updated_at) "
             "VALUES "
             "('c1', 'AYŞE', 0, 0, 1)");
    }
    // The database manager is one object for the whole process, so a lock left on its database
    // could reach the next test. It is taken off before the base class does its own clean-up.
    void TearDown() override
    {
        DatabaseManager::instance().database().setCutoffLock(nullptr);
        LedgerDatabaseTest::TearDown();
    }

    void core(const char *sql) { coreDb->executor().rawInsert(QString::fromUtf8(sql), {}); }
    Rows coreRows(const QString &sql, const SqlArgs &args = {})
    {
        return coreDb->executor().rawQuery(sql, args);
    }
    // Takes everything that follows FROM, so a call can add a condition: "sync_events WHERE
    // entity_type = 'sale'".
    qint64 coreCount(const QString &sql)
    {
        return coreRows(QStringLiteral("SELECT COUNT(*) AS n FROM ") + sql)
                .at(0)["n"]
                .get<qint64>();
    }

    std::optional<SaleEntity> sell(const QString &customer,
                                   QList<SaleItemInput> lines,
                                   const char *method,
                                   double paid,
                                   std::optional<Json> metadata = std::nullopt)
    {
        // One second between sales gives each its own time, and the queries and the history sort
        // by time. The counter in the key gives each sale a key of its own. Prices and `paid` are
        // in lira; the cents appear only in the Core Next file.
        clock->advanceMs(1000);
        return container.read(salesControllerProvider)
                ->createSale(customer,
                             QStringLiteral("key-%1").arg(++sales),
                             lines,
                             QString::fromUtf8(method),
                             metadata,
                             0,
                             paid);
    }

    static AuthUser cashier()
    {
        AuthUser::Fields f;
        f.id = QStringLiteral("u1");
        f.name = QStringLiteral("Ali");
        f.role = UserRole::manager;
        return AuthUser(f);
    }

    // The order of the members from here on matters, as each is built from the ones above it: the
    // clock before its scope, the directory before the file in it, the database before the
    // adapter, and all of them before the container. They are destroyed the other way round, so
    // the database goes before its directory.
    std::shared_ptr<ManualClock> clock
            = std::make_shared<ManualClock>(QDateTime(QDate(2026, 12, 16), QTime(10, 0)));
    ScopedClock scopedClock { clock };
    TempDir coreDir;
    std::shared_ptr<core_next::CoreAppDatabase> coreDb = core_next::CoreAppDatabase::open(
            coreDir.filePath(QStringLiteral("korvane_core_v2.db")));
    std::shared_ptr<core_next::SalesEngineAdapter> adapter
            = std::make_shared<core_next::SalesEngineAdapter>(
                    std::make_shared<core_next::CoreSalesFlowNotifier>(
                            std::make_shared<core_next::CoreCheckoutUseCase>(coreDb)));
    int sales = 0;
    int syncs = 0;
    // Both executors and the three repositories work on the same open database, so what a sale
    // writes is what the history and the statement read. The legacy database stays connected too,
    // which lets the test check that nothing is written there.
    Container container {
        { ownDatabase(),
          sharedPreferencesProvider.overrideWithValue(std::make_shared<InMemoryPreferences>()),
          syncTriggerProvider.overrideWithValue(std::make_shared<SyncTrigger>([this] { ++syncs; })),
          currentUserProvider.overrideWithValue(
                  std::make_shared<std::optional<AuthUser>>(cashier())),
          coreNextSalesEngineEnabledProvider.overrideWithValue(
                  std::make_shared<StateNotifier<bool>>(true)),
          coreNextSaleExecutorProvider.overrideWithValue(std::make_shared<CoreNextSaleExecutor>(
                  core_next::CoreNextSalesBridge::createSaleExecutor(coreDb, adapter))),
          coreNextRefundExecutorProvider.overrideWithValue(std::make_shared<CoreNextRefundExecutor>(
                  core_next::CoreNextSalesBridge::createRefundExecutor(coreDb))),
          coreNextSaleRepositoryProvider.overrideWithValue(
                  core_next::CoreNextSaleRepository::fromCoreAppDatabase(coreDb)),
          coreNextFinancialTransactionRepositoryProvider.overrideWithValue(
                  core_next::CoreNextFinancialTransactionRepository::fromCoreAppDatabase(coreDb)),
          coreNextCustomerRepositoryProvider.overrideWithValue(
                  core_next::CoreNextCustomerRepository::fromCoreAppDatabase(coreDb)) }
    };
};

TEST_F(CoreNextCounterTest, TheCounterSellsAndTakesBackThroughCoreNext)
{
    SaleItemInput weighed = ledgerSaleLine(QStringLiteral("w1"), 0.75, 45.5);
    // The line is built with 0.75 kg and then carries 750 as its quantity. At 45.50 a kilogram
    // that is 34.125, which is sold as 34.13, and the stock falls from 10 to 9.25.
    weighed.quantity = 750;
    const std::optional<SaleEntity> cash
            = sell({}, { ledgerSaleLine(QStringLiteral("p1"), 2, 12.5) }, "cash", 25);
    ASSERT_TRUE(cash);
    ASSERT_TRUE(sell({}, { ledgerSaleLine(QStringLiteral("p1"), 1, 12.5) }, "card", 12.5));
    ASSERT_TRUE(sell(
            QStringLiteral("c1"), { ledgerSaleLine(QStringLiteral("p1"), 4, 12.5) }, "debt", 0));
    Json karma = Json::object();
    // The parts add up to the sale: 5 + 10 + 10 = 25 lira for two pieces at 12.50. The 15 passed
    // as paid is cash and card together; the remaining 10 go on the customer's account.
    karma["payment_breakdown"]
            = *json::parse(QByteArray(R"({"cash_applied": 5, "card": 10, "debt": 10})"));
    ASSERT_TRUE(sell(QStringLiteral("c1"),
                     { ledgerSaleLine(QStringLiteral("p1"), 2, 12.5) },
                     "karma",
                     15,
                     karma));
    ASSERT_TRUE(sell({}, { weighed }, "cash", 34.13));

    // What each sale wrote: its payment parts, the drawer's cash, the customer's ledger.
    QStringList payments;
    for (const Json &row :
         coreRows(QStringLiteral("SELECT s.receipt_no, group_concat(p.payment_type || ' ' || "
                                 "p.amount_cents, ', ') AS parts "
                                 "FROM sales s JOIN sale_payments p ON p.sale_id = s.id GROUP BY "
                                 "s.id ORDER BY s.created_at")))
        payments << row["parts"].get<QString>();
    // The names change on the way: "card" is stored as creditCard and "debt" as onAccount, while
    // "karma" is not stored as a type but split into its three parts.
    EXPECT_EQ(payments,
              (QStringList { "cash 2500",
                             "creditCard 1250",
                             "onAccount 5000",
                             "cash 500, creditCard 1000, onAccount 1000",
                             "cash 3413" }));
    // Only cash reaches the drawer: the first sale, the cash part of the mixed one and the weighed
    // one, 6413 cents in all. The card amounts of 1250 and 1000 are not in it.
    EXPECT_EQ(coreRows(QStringLiteral("SELECT SUM(amount_cents) AS s FROM cash_transactions"))
                      .at(0)["s"]
                      .get<qint64>(),
              2500 + 500 + 3413);
    // What the customer owes is a negative balance: 5000 from the sale on account and 1000 from
    // the mixed one.
    EXPECT_EQ(coreRows(QStringLiteral("SELECT balance_cents FROM customers WHERE id = 'c1'"))
                      .at(0)["balance_cents"]
                      .get<qint64>(),
              -6000);
    EXPECT_EQ(coreCount(QStringLiteral("ledger_entries")), 2);
    EXPECT_DOUBLE_EQ(coreRows(QStringLiteral("SELECT stock_quantity FROM products WHERE id = 'w1'"))
                             .at(0)["stock_quantity"]
                             .get<double>(),
                     9.25);
    // One sale event each, and a financial event for the two on account.
    EXPECT_EQ(coreCount(QStringLiteral("sync_events WHERE entity_type = 'sale'")), 5);
    EXPECT_EQ(coreCount(QStringLiteral("sync_events WHERE entity_type = 'financial_transaction'")),
              2);
    // The legacy file holds nothing of the sales, not even their audit: each entry was written
    // with its sale into the Core Next file.
    EXPECT_EQ(count(QStringLiteral("sales")), 0);
    EXPECT_EQ(count(QStringLiteral("audit_events")), 0);
    EXPECT_EQ(coreCount(QStringLiteral("audit_events WHERE event_type = 'sale_created'")), 5);

    // A return of one piece of the cash sale, back in cash.
    const QString lineId
            = coreRows(QStringLiteral("SELECT id FROM sale_items WHERE sale_id = ?"), { cash->id })
                      .at(0)["id"]
                      .get<QString>();
    SaleItemInput back = ledgerSaleLine(QStringLiteral("p1"), 1, 12.5);
    // Ties the return to the line that was sold. The cash sale has a single line, so the first row
    // is the right one.
    back.saleItemId = lineId;
    // The return does not go through sell(), so the clock is moved by hand. This makes it the
    // newest entry, which the history below relies on.
    clock->advanceMs(1000);
    container.read(salesControllerProvider)
            ->returnItems({ back }, QStringLiteral("bozuk"), QStringLiteral("cash"), cash->id);
    // A return is a sale row of its own with a negative total. The drawer row below keeps the
    // amount positive, and its type OUTFLOW gives the direction.
    EXPECT_EQ(coreRows(QStringLiteral("SELECT total_cents FROM sales WHERE status = 'REFUND'"))
                      .at(0)["total_cents"]
                      .get<qint64>(),
              -1250);
    EXPECT_EQ(coreRows(QStringLiteral(
                               "SELECT amount_cents FROM cash_transactions WHERE type = 'OUTFLOW'"))
                      .at(0)["amount_cents"]
                      .get<qint64>(),
              1250);

    // The history and the customer statement read it all in lira.
    const QList<SaleEntity> history
            = *container.read(salesHistoryControllerProvider)->state().valueOrNull();
    // Five sales and the return, newest first: the return at 0, the weighed sale at 1, the mixed
    // one at 2 and the sale on account at 3.
    ASSERT_EQ(history.size(), 6);
    EXPECT_EQ(history[0].status, "refund");
    EXPECT_EQ(history[1].paymentMethod, "cash");
    EXPECT_DOUBLE_EQ(history[1].items.at(0)["quantity"].get<double>(), 0.75);
    EXPECT_DOUBLE_EQ(history[1].totalAmount, 34.13);
    EXPECT_EQ(history[2].paymentMethod, "mixed");
    // 5 in cash and 10 by card; the part on account does not count as paid.
    EXPECT_DOUBLE_EQ(history[2].paidAmount, 15.0);
    const QList<FinancialTransactionEntity> statement
            = *container.read(customerTransactionsProvider(QStringLiteral("c1")))->valueOrNull();
    ASSERT_EQ(statement.size(), 2);
    EXPECT_EQ(statement[0].type, "sale");
    // Newest first again, so the mixed sale's 10 lira come before the 50 of the sale on account.
    // Debts are positive here, although the balance in the table is negative.
    EXPECT_DOUBLE_EQ(statement[0].debtAmount, 10.0);
    EXPECT_DOUBLE_EQ(statement[1].debtAmount, 50.0);
    // Links the 50 lira to the sale on account itself and not merely to an equal amount.
    EXPECT_EQ(statement[1].referenceId, history[3].id);
}

// Every row the counter's sales write into the Core Next file (sales, lines, stock and its
// movements, payments, drawer, ledger, audit, sync events), against the rows the program wrote
// for the same sales before the bridge and the checkout were made faster. Random ids and the
// audit chain's hashes become numbered marks in the order they first appear, so the text is the
// same from run to run.
TEST_F(CoreNextCounterTest, TheRowsOfCounterSalesStayAsTheyWere)
{
    SaleItemInput weighed = ledgerSaleLine(QStringLiteral("w1"), 0.75, 45.5);
    weighed.quantity = 750;
    Json karma = Json::object();
    karma["payment_breakdown"]
            = *json::parse(QByteArray(R"({"cash_applied": 5, "card": 10, "debt": 10})"));
    // Two lines in one sale, one by the piece and one weighed: 25 + 34.13 = 59.13.
    ASSERT_TRUE(
            sell({}, { ledgerSaleLine(QStringLiteral("p1"), 2, 12.5), weighed }, "cash", 59.13));
    // Sold at 11.00 although the product costs 12.50, so the rows also cover a price changed at
    // the counter.
    ASSERT_TRUE(sell({}, { ledgerSaleLine(QStringLiteral("p1"), 1, 11.0) }, "card", 11));
    ASSERT_TRUE(sell(
            QStringLiteral("c1"), { ledgerSaleLine(QStringLiteral("p1"), 4, 12.5) }, "debt", 0));
    ASSERT_TRUE(sell(QStringLiteral("c1"),
                     { ledgerSaleLine(QStringLiteral("p1"), 2, 12.5) },
                     "karma",
                     15,
                     karma));

    // Matches ids in UUID form and hashes of 64 hex digits. Times need no mark because the manual
    // clock starts at a fixed moment and moves in whole seconds.
    static const QRegularExpression random(QStringLiteral(
            "[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}|[0-9a-f]{64}"));
    // A new column, another order of rows or a different rounding in what these sales write shows
    // up as a changed line, so such a change needs the stored text to be updated with it.
    expectGoldenLines(numberedInOrder(coreNextDump(coreDb->targetDb()), random) + u'\n',
                      QStringLiteral(KORVANE_TEST_SOURCE_DIR
                                     "/core_next/sales/counter_sale_rows.txt"));
}

} // namespace
} // namespace korvane::test
