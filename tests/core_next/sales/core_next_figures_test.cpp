// The owner's figures on a shop switched to Core Next: what the counter sold and took back on
// Core Next, the payments taken there, and what stays in the legacy file (a sale made before the
// switch and copied over, an order, a hazelnut intake paid out of the drawer, an expense), read
// by the program's day report, reports summary and dashboard and again by the statements below
// over both files, which must agree to the kuruş.

#include "core_next/domain/usecases/core_checkout_use_case.h"
#include "core_next/infrastructure/database/core_app_database.h"
#include "core_next/infrastructure/repositories/core_next_customer_repository.h"
#include "core_next/infrastructure/repositories/core_next_financial_transaction_repository.h"
#include "core_next/infrastructure/repositories/core_next_product_repository.h"
#include "core_next/infrastructure/repositories/core_next_sale_repository.h"
#include "core_next/infrastructure/sales/core_next_sales_bridge.h"
#include "core_next/infrastructure/sales/sales_engine_adapter.h"
#include "domain/models/hazelnut_models.h"
#include "domain/utils/flexible_date_time.h"
#include "infrastructure/database/file/database_manager.h"
#include "infrastructure/ledger/ledger_fixture.h"
#include "infrastructure/repositories/sqlite_hazelnut_repository.h"
#include "infrastructure/sales/payment_service.h"
#include "platform/prefs/in_memory_preferences.h"
#include "providers/app/preferences_providers.h"
#include "providers/app/repository_providers.h"
#include "providers/auth/auth_providers.h"
#include "providers/customers/customer_repository_provider.h"
#include "providers/customers/ledger_providers.h"
#include "providers/reports/dashboard_providers.h"
#include "providers/reports/end_of_day_providers.h"
#include "providers/reports/report_providers.h"
#include "providers/sales/sales_controller_providers.h"
#include "providers/sync/sync_trigger_providers.h"
#include "support/await_task.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <gtest/gtest.h>

#include <cmath>

namespace korvane::test {
namespace {

// The longest wait, in milliseconds, passed to each awaitTask in the test: one minute for one
// report to be read.
constexpr int kFigureWaitMs = 60'000;

// Brings the program's lira, which are doubles, to the whole kuruş that the statements give. It
// rounds and does not cut: 0.29 * 100 is 28.999999999999996 as a double, so a plain cast would
// give 28 where llround gives 29.
qint64 figureKurus(double lira)
{
    return std::llround(lira * 100.0);
}

// One shop over two files. The base class brings the legacy file and its gateway, coreDb is the
// Core Next file, and two containers run the program on them: legacy as before the switch,
// container as after it. The figures are then read a third way, by plain SQL through m_both, so
// that an error in the repositories cannot hide in the expected values.
class CoreNextFiguresTest : public LedgerDatabaseTest
{
protected:
    // The body runs after the members below are built, so coreDb is already open here. Where a row
    // is stored matters to the test: p1 is put in both files because both cores sell it, w1 and c1
    // are put in the Core Next file, and farmer is added through the legacy fixture.
    CoreNextFiguresTest()
    {
        // Prices are in kuruş, and the weighed product's price is per kilogram. The stocks are
        // chosen for the last check of the test: 50 pieces of p1 stay well above 10 after the
        // sales, while the 10 kg of w1 fall below it with the first sale by weight.
        core("INSERT INTO products (id, barcode, name, price_cents, vat_rate, unit, sale_type, "
             "stock_quantity, updated_at) VALUES ('p1', 'p1', 'ÇAY', 1250, 20, 'piece', 'piece', 50, 1), "
             "('w1', 'w1', 'PEYNİR', 4550, 10, 'kg', 'weighed', 10, 1)");
        core("INSERT INTO customers (id, name, balance_cents, credit_limit_cents, updated_at) VALUES "
             "('c1', 'AYŞE', 0, 0, 1)");
        addProduct(QStringLiteral("p1"), QStringLiteral("ÇAY"));
        addCustomer(QStringLiteral("farmer"), QStringLiteral("HASAN ÇİFTÇİ"));
    }
    void TearDown() override
    {
        // DatabaseManager is a single instance that outlives the fixture, so a lock left on its
        // database would reach into the next test. It is taken off before the base class tears its
        // own part down.
        DatabaseManager::instance().database().setCutoffLock(nullptr);
        LedgerDatabaseTest::TearDown();
    }

    void core(const char *sql) { coreDb->executor().rawInsert(QString::fromUtf8(sql), {}); }

    // Rings up one sale on the container given, so the same call serves both cores. The clock
    // moves a minute first, which gives each sale its own time, and the counter gives each its own
    // key (key-1, key-2 and so on) across both containers. The amount paid is in lira; the 0
    // before it is fixed for all sales here.
    std::optional<SaleEntity> sell(Container &on, const QString &customer, QList<SaleItemInput> lines,
                                   const char *method, double paid, std::optional<Json> metadata = std::nullopt)
    {
        clock->advanceMs(60'000);
        return on.read(salesControllerProvider)
                ->createSale(customer, QStringLiteral("key-%1").arg(++sales), lines,
                             QString::fromUtf8(method), metadata, 0, paid);
    }

    // What the copy at the switch does with a legacy sale: the same id in the Core Next file.
    void copyToCoreNext(const QString &saleId)
    {
        // The sale must already be in the legacy file, since at(0) takes the first row without
        // asking whether there is one.
        const Json sale = gateway.rawQuery(QStringLiteral("SELECT * FROM sales WHERE id = ?"), { saleId }).at(0);
        // The legacy column holds lira as a real and Core Next holds kuruş, so 30.0 becomes 3000.
        // The one total serves as subtotal, total and paid amount, and the payment below is cash,
        // so this copy fits only a sale without a discount that was paid in full in cash.
        const qint64 total = figureKurus(sale["total_amount"].get<double>());
        coreDb->executor().rawInsert(
                QStringLiteral("INSERT INTO sales (id, receipt_no, subtotal_cents, total_cents, paid_cents, "
                               "status, created_at) VALUES (?, ?, ?, ?, ?, 'COMPLETED', ?)"),
                { saleId, QString(QStringLiteral("COPY-") + saleId), total, total, total,
                  clock->nowMs() });
        // The payment row makes the copy look like real drawer money in Core Next. A report that
        // added up both files without matching ids would count these 30 lira twice. No sale lines
        // are written and no stock is moved.
        coreDb->executor().rawInsert(
                QStringLiteral("INSERT INTO sale_payments (id, sale_id, payment_type, amount_cents, "
                               "created_at) VALUES (?, ?, 'cash', ?, ?)"),
                { QString(saleId + QStringLiteral("-pay")), saleId, total, clock->nowMs() });
    }

    // One whole number from the statement over both files (0 for NULL).
    qint64 both(const QString &sql)
    {
        // openBoth must have run before this, as m_both is empty until then and the views exist
        // only on that connection.
        SQLite::Statement query(*m_both, sql.toStdString());
        // A statement may hold one question mark, and it always gets the clock's day; a statement
        // without one, such as the receivables, runs over all days.
        if (query.getBindParameterCount() > 0)
            query.bind(1, today().toStdString());
        if (!query.executeStep())
            throw std::runtime_error("no row: " + sql.toStdString());
        // SUM over no rows gives one row holding NULL, not an empty result, so a day without such
        // entries counts as 0. A missing row is therefore a fault in the statement itself and
        // throws above.
        return query.getColumn(0).isNull() ? 0 : query.getColumn(0).getInt64();
    }
    void openBoth()
    {
        // Opened read-only so that the checking side cannot change what it measures. The TEMP
        // views can still be made, because they live in the connection's own temporary database
        // and not in either file.
        m_both = std::make_unique<SQLite::Database>(m_dir.filePath(QStringLiteral("korvane_pos.db")).toStdString(),
                                                    SQLite::OPEN_READONLY);
        // The Core Next file joins under the name cn, which lets one statement compare ids across
        // both files; the legacy file is main. The path is bound as a value, so it needs no
        // quoting.
        SQLite::Statement attach(*m_both, "ATTACH DATABASE ? AS cn");
        attach.bind(1, coreDb->targetDb().getFilename());
        attach.exec();
        // The day of a stored time: Core Next keeps epoch milliseconds, the legacy file local text.
        const std::string views[] = {
            // Core Next's own sales: the copy of a legacy sale carries its id.
            "CREATE TEMP VIEW y_sale AS SELECT s.id, s.total_cents AS total, s.paid_cents AS paid, "
            "s.debt_cents AS debt, date(s.created_at / 1000, 'unixepoch', 'localtime') AS day, "
            "(SELECT COALESCE(SUM(amount_cents), 0) FROM cn.sale_payments p WHERE p.sale_id = s.id "
            "AND p.payment_type = 'cash') AS cash, "
            "(SELECT COALESCE(SUM(amount_cents), 0) FROM cn.sale_payments p WHERE p.sale_id = s.id "
            "AND p.payment_type = 'creditCard') AS card "
            "FROM cn.sales s WHERE s.status = 'COMPLETED' AND s.id NOT IN (SELECT id FROM main.sales)",
            "CREATE TEMP VIEW y_return AS SELECT -p.amount_cents AS amount, p.payment_type AS method, "
            "date(s.created_at / 1000, 'unixepoch', 'localtime') AS day FROM cn.sales s "
            "JOIN cn.sale_payments p ON p.sale_id = s.id WHERE s.status = 'REFUND'",
            // Later payments on Core Next, with the method their sync event carried.
            "CREATE TEMP VIEW y_payment AS SELECT l.amount_cents AS amount, "
            "date(l.created_at / 1000, 'unixepoch', 'localtime') AS day, "
            "EXISTS (SELECT 1 FROM main.orders o WHERE o.id = l.reference_sale_id) AS for_order, "
            "COALESCE((SELECT json_extract(e.payload_json, '$.payment_method') FROM cn.sync_events e "
            "WHERE e.entity_id = l.id AND e.entity_type = 'financial_transaction'), 'cash') AS method "
            "FROM cn.ledger_entries l WHERE l.entry_type IN ('PAYMENT', 'COLLECTION')",
            // The legacy file's own: its sales paid in cash, its expenses and delivered orders.
            "CREATE TEMP VIEW y_legacy_sale AS SELECT total_amount_minor AS total, "
            "substr(created_at, 1, 10) AS day FROM main.sales WHERE payment_method = 'cash'",
            "CREATE TEMP VIEW y_expense AS SELECT CAST(ROUND(amount * 100) AS INTEGER) AS amount, "
            "substr(created_at, 1, 10) AS day FROM main.cash_expenses WHERE is_deleted = 0",
            "CREATE TEMP VIEW y_delivered AS SELECT CAST(ROUND(total_amount * 100) AS INTEGER) AS total, "
            "substr(actual_delivery_date, 1, 10) AS day FROM main.orders WHERE status = 'delivered'",
        };
        // The views depend on the attached file and on each other's naming: each has a day column
        // as yyyy-MM-dd text, which is what today() gives. Refund payments are stored as negative
        // amounts and y_return turns them positive, so the test subtracts them. A payment whose
        // sync event names no method counts as cash.
        for (const std::string &view : views)
            m_both->exec(view);
    }
    // Taken from the test's clock and not from the machine's. The clock starts at 09:00 and the
    // test moves it ten times by a minute, so everything stays within one day.
    QString today() const { return clock->now().date().toString(QStringLiteral("yyyy-MM-dd")); }

    // The signed-in user has the manager role in spite of the method's name. The cash return in
    // the test needs the right to refund, which a manager has.
    static AuthUser cashier()
    {
        AuthUser::Fields f;
        f.id = QStringLiteral("u1");
        f.name = QStringLiteral("Ali");
        f.role = UserRole::manager;
        return AuthUser(f);
    }

    // The members from here on are built in this order and destroyed in reverse, and several are
    // made from the ones above them: scopedClock from clock, coreDb from coreDir, adapter from
    // coreDb, and container from coreDb and adapter. Moving one above what it uses would read a
    // member that is not yet built.
    std::shared_ptr<ManualClock> clock
            = std::make_shared<ManualClock>(QDateTime(QDate(2026, 12, 16), QTime(9, 0)));
    ScopedClock scopedClock { clock };
    TempDir coreDir;
    std::shared_ptr<core_next::CoreAppDatabase> coreDb
            = core_next::CoreAppDatabase::open(coreDir.filePath(QStringLiteral("korvane_core_v2.db")));
    std::shared_ptr<core_next::SalesEngineAdapter> adapter = std::make_shared<core_next::SalesEngineAdapter>(
            std::make_shared<core_next::CoreSalesFlowNotifier>(
                    std::make_shared<core_next::CoreCheckoutUseCase>(coreDb)));
    int sales = 0;
    // What both containers share: the legacy database, the signed-in user and a sync trigger that
    // does nothing when it fires. Each call makes new preferences, so the two containers do not
    // see each other's settings.
    std::vector<ProviderOverride> common()
    {
        return { ownDatabase(),
                 sharedPreferencesProvider.overrideWithValue(std::make_shared<InMemoryPreferences>()),
                 syncTriggerProvider.overrideWithValue(std::make_shared<SyncTrigger>([] { })),
                 currentUserProvider.overrideWithValue(
                         std::make_shared<std::optional<AuthUser>>(cashier())) };
    }
    // The shop before the switch, on the legacy core alone.
    Container legacy { common() };
    // The same shop as the cut-over sets it up.
    Container container { [this] {
        // The lambda runs while container is being built, and starts from the same overrides as
        // the legacy shop. What it adds is the switch itself, set to true, the sale and refund
        // executors, and the Core Next repositories. The order tables, the hazelnut intake and the
        // expenses get no override and stay on the legacy side.
        std::vector<ProviderOverride> overrides = common();
        overrides.insert(
                overrides.end(),
                { coreNextSalesEngineEnabledProvider.overrideWithValue(std::make_shared<StateNotifier<bool>>(true)),
                  coreNextSaleExecutorProvider.overrideWithValue(std::make_shared<CoreNextSaleExecutor>(
                          core_next::CoreNextSalesBridge::createSaleExecutor(coreDb, adapter))),
                  coreNextRefundExecutorProvider.overrideWithValue(std::make_shared<CoreNextRefundExecutor>(
                          core_next::CoreNextSalesBridge::createRefundExecutor(coreDb))),
                  coreNextSaleRepositoryProvider.overrideWithValue(
                          core_next::CoreNextSaleRepository::fromCoreAppDatabase(coreDb)),
                  coreNextFinancialTransactionRepositoryProvider.overrideWithValue(
                          core_next::CoreNextFinancialTransactionRepository::fromCoreAppDatabase(coreDb)),
                  coreNextCustomerRepositoryProvider.overrideWithValue(
                          core_next::CoreNextCustomerRepository::fromCoreAppDatabase(coreDb)),
                  coreNextProductRepositoryProvider.overrideWithValue(
                          core_next::CoreNextProductRepository::fromCoreAppDatabase(coreDb)) });
        return overrides;
    }() };
    // Declared last and so closed first, before the databases and the directory it reads from go
    // away.
    std::unique_ptr<SQLite::Database> m_both;
};

// The money of the day in lira: the legacy sale is 30.00; on Core Next the cash sale is 25.00, the
// card sale 12.50, the sale on account 50.00, the mixed one 25.00 and the weighed one 34.13. Then
// 12.50 goes back, 20.00 and 15.00 are collected, and an order brings 40.00. The expected values
// are still read from the files and not written out here, so a changed amount above needs no
// change below.
TEST_F(CoreNextFiguresTest, EveryFigureCountsWhatEachCoreRecorded)
{
    // Before the switch: a cash sale on the legacy core, carried into Core Next by the copy.
    const std::optional<SaleEntity> before
            = sell(legacy, {}, { ledgerSaleLine(QStringLiteral("p1"), 3, 10.0) }, "cash", 30);
    // The id is needed for the copy on the next line, so the test stops here if the sale was not
    // made.
    ASSERT_TRUE(before);
    copyToCoreNext(before->id);

    // After it, at the counter on Core Next: cash, card, on account, mixed, weighed.
    SaleItemInput weighed = ledgerSaleLine(QStringLiteral("w1"), 0.75, 45.5);
    // A weighed line carries its weight twice: 0.75 as the amount in kilograms and 750 here as the
    // count in grams.
    weighed.quantity = 750;
    const std::optional<SaleEntity> cash
            = sell(container, {}, { ledgerSaleLine(QStringLiteral("p1"), 2, 12.5) }, "cash", 25);
    ASSERT_TRUE(cash);
    // Nothing is paid on the account sale after this one, so its whole 4 × 12.50 = 50.00 becomes
    // the debt of c1.
    ASSERT_TRUE(sell(container, {}, { ledgerSaleLine(QStringLiteral("p1"), 1, 12.5) }, "card", 12.5));
    ASSERT_TRUE(sell(container, QStringLiteral("c1"), { ledgerSaleLine(QStringLiteral("p1"), 4, 12.5) }, "debt", 0));
    Json karma = Json::object();
    // The parts make up the whole price: 5 + 10 + 10 = 25 = 2 × 12.50. The 15 passed as paid is
    // the cash and the card together, and the last 10 raises the debt of c1 to 60.00.
    karma["payment_breakdown"] = *json::parse(QByteArray(R"({"cash_applied": 5, "card": 10, "debt": 10})"));
    ASSERT_TRUE(sell(container, QStringLiteral("c1"), { ledgerSaleLine(QStringLiteral("p1"), 2, 12.5) }, "karma",
                     15, karma));
    // 0.75 kg at 45.50 is 34.125, paid as 34.13: the one sale of the test whose price does not
    // fall on a whole kuruş.
    ASSERT_TRUE(sell(container, {}, { weighed }, "cash", 34.13));

    // A piece of the cash sale taken back in cash.
    const QString lineId = coreDb->executor()
                                   .rawQuery(QStringLiteral("SELECT id FROM sale_items WHERE sale_id = ?"), { cash->id })
                                   .at(0)["id"]
                                   .get<QString>();
    SaleItemInput back = ledgerSaleLine(QStringLiteral("p1"), 1, 12.5);
    // Ties the return to the line that was sold, in which one of two pieces comes back. The id has
    // to be read from the file, as the line was made during the sale.
    back.saleItemId = lineId;
    clock->advanceMs(60'000);
    container.read(salesControllerProvider)->returnItems({ back }, QStringLiteral("bozuk"), QStringLiteral("cash"), cash->id);

    // Later payments of the customer's debt, in cash and by card.
    clock->advanceMs(60'000);
    // Two payments by different methods, so that the report must keep them apart: 20.00 belongs to
    // the drawer and 15.00 to the card terminal. Together they bring the debt of c1 from 60.00
    // down to 25.00.
    container.read(paymentServiceProvider)
            ->recordCollection(QStringLiteral("c1"), QStringLiteral("cash"), QStringLiteral("Elden"), std::nullopt, 20);
    clock->advanceMs(60'000);
    container.read(paymentServiceProvider)
            ->recordCollection(QStringLiteral("c1"), QStringLiteral("card"), QStringLiteral("Kartla"), std::nullopt, 15);

    // An order delivered today on the legacy tables, paid at the door in cash into the ledger.
    const QString now = toIso8601String(clock->now());
    // Written straight into the table as already delivered, so no order code runs and no payment
    // arises by itself. The delivery date is what puts its 40.00 into today's order revenue.
    gateway.rawInsert(QStringLiteral("INSERT INTO orders (id, order_number, status, total_amount, order_date, "
                                     "actual_delivery_date, created_at, updated_at) VALUES "
                                     "('ord-1', 'S-0001', 'delivered', 40.0, ?, ?, ?, ?)"),
                      { now, now, now, now });
    gateway.rawInsert(QStringLiteral("INSERT INTO order_items (id, order_id, product_id, product_name, quantity, "
                                     "unit_price, created_at) VALUES ('oi-1', 'ord-1', 'p1', 'ÇAY', 2, 20.0, ?)"),
                      { now });
    FinancialTransactionEntity delivery;
    delivery.id = QStringLiteral("ft-ord-1");
    delivery.type = QStringLiteral("payment");
    delivery.amount = 40.0;
    delivery.paidAmount = 40.0;
    // This reference is what makes the payment one for an order: y_payment looks the id up in the
    // legacy orders. Without the match the 40.00 would count as a collected debt and not as cash
    // at delivery.
    delivery.referenceId = QStringLiteral("ord-1");
    delivery.paymentMethod = QStringLiteral("cash");
    delivery.createdAt = clock->now();
    // The container's repository is the Core Next one, so the order and its payment end up in
    // different files, and the report has to bring them together.
    container.read(financialTransactionRepositoryProvider)->create(delivery);

    // A hazelnut intake whose price is paid out of the drawer, and an expense: legacy tables.
    SqliteHazelnutRepository hazelnut(container.read(dbGatewayProvider));
    WarehouseEntity warehouse;
    warehouse.id = QStringLiteral("wh-1");
    warehouse.name = QStringLiteral("Ana Depo");
    warehouse.createdAt = warehouse.updatedAt = clock->now();
    // The batch below names this warehouse by its id, so the warehouse is saved first.
    hazelnut.saveWarehouse(warehouse);
    clock->advanceMs(60'000);
    const CustomerHazelnutEscrowEntity batch = hazelnut.addEscrowBatch(
            QStringLiteral("farmer"), warehouse.id, 100.0, 2, 2.0, 1.0, 50.0, std::nullopt, std::nullopt);
    // Settled as cashPaid, the intake takes its price out of the drawer, and the test expects to
    // find that as a row among the legacy cash expenses.
    hazelnut.cutEscrowPrice(batch.id, 100.0, 0.5, HazelnutSettlement::cashPaid, QStringLiteral("HASAN ÇİFTÇİ"),
                            std::nullopt);
    container.read(endOfDayRepositoryProvider)
            ->addCashExpense(QStringLiteral("Temizlik"), clock->now(), QStringLiteral("Deterjan"), 7.5);

    openBoth();
    // The cleaning expense alone is 7.50, or 750 kuruş, so only a larger sum proves that the
    // intake left its own expense. Without this check both sides could leave it out and still
    // agree.
    ASSERT_GT(both(QStringLiteral("SELECT SUM(amount) FROM y_expense WHERE day = ?")), 750)
            << "the hazelnut intake paid its farmer out of the drawer";
    // Five sales, with the copied one left out by its id. A Core Next sale that was also written
    // into the legacy file would drop out of y_sale too, and this count would show it.
    ASSERT_EQ(both(QStringLiteral("SELECT COUNT(*) FROM y_sale WHERE day = ?")), 5);

    // The day report and the drawer's reconciliation.
    const EndOfDayReport report = awaitTask(
            container.read(endOfDayRepositoryProvider)->getReport(clock->now()), kFigureWaitMs);
    // Cash is added up from the payment rows and not from the sale totals, since the mixed sale
    // has only 5.00 of its 25.00 in cash.
    const qint64 coreCash = both(QStringLiteral("SELECT SUM(cash) FROM y_sale WHERE day = ?"));
    const qint64 legacyCash = both(QStringLiteral("SELECT SUM(total) FROM y_legacy_sale WHERE day = ?"));
    const qint64 card = both(QStringLiteral("SELECT SUM(card) FROM y_sale WHERE day = ?"));
    const qint64 onCredit = both(QStringLiteral("SELECT SUM(debt) FROM y_sale WHERE day = ?"));
    const qint64 returnedCash
            = both(QStringLiteral("SELECT SUM(amount) FROM y_return WHERE day = ? AND method = 'cash'"));
    const qint64 returned = both(QStringLiteral("SELECT SUM(amount) FROM y_return WHERE day = ?"));
    const qint64 collectedCash = both(
            QStringLiteral("SELECT SUM(amount) FROM y_payment WHERE day = ? AND NOT for_order AND method = 'cash'"));
    const qint64 collectedCard = both(
            QStringLiteral("SELECT SUM(amount) FROM y_payment WHERE day = ? AND NOT for_order AND method = 'card'"));
    const qint64 deliveryCash = both(
            QStringLiteral("SELECT SUM(amount) FROM y_payment WHERE day = ? AND for_order AND method = 'cash'"));
    const qint64 expenses = both(QStringLiteral("SELECT SUM(amount) FROM y_expense WHERE day = ?"));
    const qint64 delivered = both(QStringLiteral("SELECT SUM(total) FROM y_delivered WHERE day = ?"));
    // Revenue counts a sale in full however it was paid, so the debts are in it. The legacy sale
    // is added from its own file, because y_sale leaves out its copy.
    const qint64 counter = both(QStringLiteral("SELECT SUM(total) FROM y_sale WHERE day = ?"))
            + both(QStringLiteral("SELECT SUM(total) FROM y_legacy_sale WHERE day = ?"));
    // The legacy sale was paid in full in cash, so its total is also what was paid for it.
    const qint64 paidAtSale = both(QStringLiteral("SELECT SUM(paid) FROM y_sale WHERE day = ?")) + legacyCash;
    // A customer who owes has a negative balance, which is why the sum is turned round. Core Next
    // holds it in kuruş and the legacy file in lira. A customer found in both files is taken from
    // Core Next alone, so no debt counts twice. For c1 this gives 2500.
    const qint64 receivables
            = both(QStringLiteral("SELECT -SUM(balance_cents) FROM cn.customers WHERE balance_cents < 0"))
            + both(QStringLiteral("SELECT CAST(ROUND(-SUM(balance) * 100) AS INTEGER) FROM main.customers m "
                                  "WHERE balance < 0 AND id NOT IN (SELECT id FROM cn.customers)"));
    const CashFlowSummary &drawer = report.cashFlow;
    // Each row sets a figure of the report beside the sum made from the views. Expected cash and
    // card terminal are put together from several of them, so a part that lands under the wrong
    // heading shows even where the totals still agree.
    const struct
    {
        const char *name;
        double program;
        qint64 expected;
    } figures[] = {
        { "cash sales", drawer.cashSales, coreCash + legacyCash },
        { "card sales", drawer.cardSales, card },
        { "cash collections", drawer.collectionCash, collectedCash },
        { "card collections", drawer.collectionCard, collectedCard },
        { "cash at delivery", drawer.orderDeliveryCash, deliveryCash },
        { "cash refunds", drawer.cashRefunds, returnedCash },
        { "expenses", drawer.totalExpenses, expenses },
        { "expected cash",
          drawer.expectedCash(),
          coreCash + legacyCash + collectedCash + deliveryCash - returnedCash - expenses },
        { "card terminal", drawer.totalPosCard(), card + collectedCard },
        { "new receivables", report.receivables.newReceivables, onCredit },
        { "collected", report.receivables.collectedToday, collectedCash + collectedCard },
        { "receivables", report.receivables.totalReceivables, receivables },
        { "counter revenue", report.directSalesGross, counter },
        { "order revenue", report.orderRevenue, delivered },
        { "refunds", report.totalRefunds, returned },
        { "net turnover", report.netTurnover(), counter + delivered - returned },
    };
    // EXPECT and not ASSERT, so one run names each figure that is off.
    for (const auto &f : figures)
        EXPECT_EQ(figureKurus(f.program), f.expected) << "day report: " << f.name;
    // The five Core Next sales and the legacy one. Seven would mean that the copy was listed
    // beside its original.
    EXPECT_EQ(report.saleDetails.size(), 6);
    EXPECT_EQ(report.skippedRows, 0);

    // The reports summary of the day.
    const ReportSummary summary
            = awaitTask(container.read(reportRepositoryProvider)->getSummary(DateRange::today()), kFigureWaitMs);
    // The return does not count as a sale, though Core Next keeps it in the same table with the
    // status REFUND.
    EXPECT_EQ(summary.totalSales, 6);
    // The summary's revenue is the counter's alone: the order's 40.00 is not in it, unlike the day
    // report's net turnover.
    EXPECT_EQ(figureKurus(summary.totalRevenue), counter - returned);
    EXPECT_EQ(figureKurus(summary.totalCollected), paidAtSale);
    // What was sold on account today, 50.00 + 10.00, stays as it is although 35.00 of it was paid
    // later the same day.
    EXPECT_EQ(figureKurus(summary.totalDebt), onCredit);
    EXPECT_EQ(summary.newCustomers,
              both(QStringLiteral("SELECT COUNT(*) FROM main.customers WHERE id <> '' AND "
                                  "substr(created_at, 1, 10) = ?")));

    // The dashboard, which the home screen shows.
    const DashboardSummary dashboard
            = awaitTask(container.read(dashboardRepositoryProvider)->getTodaySummary(), kFigureWaitMs);
    EXPECT_EQ(dashboard.totalSales, 6);
    EXPECT_EQ(figureKurus(dashboard.totalRevenue), counter - returned);
    EXPECT_EQ(figureKurus(dashboard.totalDebt), onCredit);
    // Here the dashboard differs from the summary: it adds the later collections and the cash
    // taken at delivery to what was paid at the sales.
    EXPECT_EQ(figureKurus(dashboard.totalCollected), paidAtSale + collectedCash + collectedCard + deliveryCash);
    EXPECT_EQ(figureKurus(dashboard.totalReceivables), receivables);
    const QList<ProductEntity> low
            = awaitTask(container.read(dashboardRepositoryProvider)->getLowStockProducts(10, 10), kFigureWaitMs);
    // The 10 kg less the 0.75 kg sold leave 9.25, while p1 has 42 pieces left. This test adds w1
    // to the Core Next file alone, so a reader of legacy stock would not find it.
    ASSERT_EQ(low.size(), 1) << "the weighed cheese's stock as Core Next keeps it";
    EXPECT_EQ(low.at(0).id, QStringLiteral("w1"));
}

} // namespace
} // namespace korvane::test
