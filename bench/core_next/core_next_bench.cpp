// Core Next sales and refunds against bare SQLite statements doing the same writes in one
// transaction, both on files with WAL and synchronous=FULL:
//   BM_CoreCheckout/0 and /1: a 20-line counter sale through CoreCheckoutUseCase, paid in cash
//     (arg 0) or on account for a customer (arg 1);
//   BM_CoreRefund: a refund of one piece of a sale that has 10 earlier refunds, in a file of
//     125,000 sales, through CoreRefundUseCase; each run's refund is taken away again untimed;
//   BM_CounterSale: the 20-line cash sale as the counter makes it, through SalesController with
//     the Core Next engine on (bridge, adapter, checkout, the legacy file's audit row), beside the
//     bare writes of the checkout (BM_CounterSale_Baseline); BM_LegacyCounterSale makes the same
//     sale through SalesController on a legacy file, for comparison.
// Each baseline prepares its statements once and binds fresh values per run.

#include "core_next/domain/usecases/core_checkout_use_case.h"
#include "core_next/domain/usecases/core_refund_use_case.h"
#include "core_next/infrastructure/database/core_app_database.h"
#include "core_next/infrastructure/repositories/core_next_customer_repository.h"
#include "core_next/infrastructure/repositories/core_next_financial_transaction_repository.h"
#include "core_next/infrastructure/repositories/core_next_product_repository.h"
#include "core_next/infrastructure/repositories/core_next_sale_repository.h"
#include "core_next/infrastructure/sales/core_next_sales_bridge.h"
#include "core_next/infrastructure/sales/sales_engine_adapter.h"
#include "infrastructure/database/gateway/local_database.h"
#include "platform/clock/clock.h"
#include "platform/crypto/uuid.h"
#include "platform/prefs/in_memory_preferences.h"
#include "providers/app/database_providers.h"
#include "providers/app/preferences_providers.h"
#include "providers/app/repository_providers.h"
#include "providers/auth/auth_providers.h"
#include "providers/customers/customer_repository_provider.h"
#include "providers/customers/ledger_providers.h"
#include "providers/sales/sales_controller_providers.h"
#include "providers/sync/sync_trigger_providers.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include <memory>
#include <string>

namespace korvane {
namespace {

using namespace core_next;

// Builds throwaway shop files, then times the writing of one sale or one refund, once through the
// domain classes and once through hand-written statements. BenchFile supplies products and a
// customer; BareCheckout, CounterShop and RefundFile work on top of it. Google Benchmark may call
// a benchmark function several times with growing iteration counts, and each call here makes its
// own file and restarts its counters, so receipts and keys do not meet rows of an earlier call.
// Setup stands before the state loop, outside the timings. A refund run must be undone before the
// next one, because the undo looks for refund number 11 by name.
constexpr int kLines = 20;
constexpr int kSales = 125'000;
constexpr int kEarlierRefunds = 10;
// The name is also written as created_by in the bare stock movements and given to the signed-in
// user of CounterShop, so the compared paths carry the same text.
const ActorContext kActor { QStringLiteral("Kasa"), AppRole::manager };

// Row ids come from the same UUID source on every bare insert, so the baselines pay for id
// generation inside the timed loop too. A bare cash sale draws 44 of them: the sale, 20 lines, 20
// movements, the payment, the cash row and the event.
std::string benchId()
{
    return crypto::uuidV4().toStdString();
}

// Holds a temporary Core Next file with 20 products, p0 to p19, and the customer c1. The other
// helpers name these ids literally, so changing the seed means changing benchCart, BareCheckout
// and the refund statements as well.
struct BenchFile
{
    // Must stay declared before the database: the constructor takes the file path from it, and as
    // members die in reverse order the database pointer is released before the directory is
    // removed.
    QTemporaryDir dir;
    std::shared_ptr<CoreAppDatabase> database;

    BenchFile()
        : database(CoreAppDatabase::open(dir.filePath(QStringLiteral("korvane_core_v2.db"))))
    {
        SQLite::Database &db = database->targetDb();
        SQLite::Transaction tx(db);
        // The stock of 1,000,000 is far above what a run takes. Each sale removes 2 pieces of a
        // product, so the stock reaches zero only after 500,000 sales in one file.
        SQLite::Statement product(db,
                                  "INSERT INTO products (id, barcode, name, price_cents, "
                                  "stock_quantity, updated_at) VALUES (?, ?, ?, 1250, 1000000, 1)");
        for (int i = 0; i < kLines; ++i) {
            const std::string id = "p" + std::to_string(i);
            // Bindings survive a reset, but a stepped statement must be reset before it can be
            // bound again; this is why each exec in these loops is followed by one.
            product.bind(1, id);
            product.bind(2, "869" + id);
            product.bind(3, "ÜRÜN " + id);
            product.exec();
            product.reset();
        }
        // The opening balance of 0 is where the on-account arithmetic starts: debt is kept as a
        // negative balance, so the first bare sale on account leaves -50000.
        db.exec("INSERT INTO customers (id, name, balance_cents, updated_at) VALUES ('c1', "
                "'MÜŞTERİ', 0, 1)");
        // One commit for the whole seed. Without the surrounding transaction each insert would be
        // its own commit, with its own sync to disk.
        tx.commit();
    }
};

// Builds the request for sale number n: 20 lines of 2 pieces at 1250 cents, 50000 cents in all. It
// is called inside the timed loop, so the building of the cart counts toward BM_CoreCheckout just
// as the building of the bound strings counts toward the baseline.
CheckoutRequest benchCart(bool onAccount, BenchFile &file, int n)
{
    CheckoutRequest request;
    for (int i = 0; i < kLines; ++i) {
        const core_next::ProductEntity product { QStringLiteral("p%1").arg(i), QStringLiteral("869p%1").arg(i),
                                      QStringLiteral("ÜRÜN p%1").arg(i), MoneyCents(1250) };
        request.state.items << CoreCartItem { product, 2, MoneyCents(1250), MoneyCents(0), false };
    }
    // The lines must already be in the state here, because the cash branch asks total() for the
    // amount of its single split. The on-account branch selects the customer and leaves
    // paymentSplits untouched.
    if (onAccount)
        request.state.selectedCustomer = core_next::CustomerEntity { QStringLiteral("c1"), QStringLiteral("MÜŞTERİ"),
                                                          MoneyCents(0), MoneyCents(0) };
    else
        request.state.paymentSplits = { { PaymentType::cash, request.state.total(), std::nullopt } };
    // Receipt and key both follow n, so callers must pass a new n for each sale in a file;
    // BM_CoreCheckout counts up from 1.
    request.receiptNo = QStringLiteral("RCP-%1").arg(n);
    request.idempotencyKey = QStringLiteral("key-%1").arg(n);
    request.actor = kActor;
    (void)file;
    return request;
}

void BM_CoreCheckout(benchmark::State &state)
{
    const bool onAccount = state.range(0) == 1;
    // Declared before the use case, which is given its database, so the use case is destroyed
    // first.
    BenchFile file;
    CoreCheckoutUseCase useCase(file.database);
    int n = 0;
    for (auto _ : state) {
        const SaleOrderEntity sale = useCase.execute(benchCart(onAccount, file, ++n));
        benchmark::DoNotOptimize(sale.id);
    }
}
BENCHMARK(BM_CoreCheckout)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The same rows as the use case writes, by prepared statements; the event payloads are texts of
// the same size built once.
struct BareCheckout
{
    // Only a reference: the database must outlive this object and its prepared statements. The
    // benchmarks declare their BenchFile first for that reason.
    SQLite::Database &db;
    // The statements are prepared once in the constructor and reused by each run. Their
    // placeholders are bound by position, so a changed column list needs the bind numbers in run()
    // changed with it.
    SQLite::Statement sale, item, stock, updateStock, movement, payment, cash, customer, ledger,
            balance, event;
    // Filled with 3200 and 420 repeated characters. Only the length matters to the measurement;
    // the text is not valid JSON, so nothing that parses payloads can be pointed at a file written
    // this way.
    std::string salePayload, financialPayload;

    explicit BareCheckout(SQLite::Database &d)
        : db(d)
        , sale(db, "INSERT INTO sales (id, receipt_no, customer_id, branch_id, subtotal_cents, "
                   "discount_cents, vat_total_cents, total_cents, paid_cents, debt_cents, status, "
                   "idempotency_key, created_at) VALUES (?, ?, ?, NULL, ?, 0, ?, ?, ?, ?, "
                   "'COMPLETED', ?, ?)")
        , item(db, "INSERT INTO sale_items (id, sale_id, product_id, barcode, product_name, "
                   "unit_price_cents, quantity, discount_cents, vat_rate, total_cents) VALUES (?, ?, "
                   "?, ?, ?, 1250, 2, 0, 20, 2500)")
        , stock(db, "SELECT stock_quantity FROM products WHERE id = ? LIMIT 1")
        , updateStock(db, "UPDATE products SET stock_quantity = stock_quantity - ?, updated_at = ? "
                          "WHERE id = ?")
        , movement(db, "INSERT INTO stock_movements (id, product_id, branch_id, reference_id, "
                       "reference_type, quantity_delta, previous_stock, new_stock, reason, "
                       "created_by, created_at) VALUES (?, ?, NULL, ?, 'SALE', ?, ?, ?, ?, ?, ?)")
        , payment(db, "INSERT INTO sale_payments (id, sale_id, payment_type, amount_cents, "
                      "reference_note, created_at) VALUES (?, ?, ?, ?, ?, ?)")
        , cash(db, "INSERT INTO cash_transactions (id, type, amount_cents, category, description, "
                   "created_at) VALUES (?, 'INFLOW', ?, 'SALE', ?, ?)")
        , customer(db, "SELECT * FROM customers WHERE id = ? AND is_deleted = 0 LIMIT 1")
        , ledger(db, "INSERT INTO ledger_entries (id, customer_id, reference_sale_id, entry_type, "
                     "amount_cents, balance_after_cents, description, created_at) VALUES (?, ?, ?, "
                     "'debitSale', ?, ?, ?, ?)")
        , balance(db, "UPDATE customers SET balance_cents = ?, updated_at = ? WHERE id = ?")
        , event(db, "INSERT INTO sync_events (event_id, entity_type, entity_id, operation, "
                    "payload_json, base_revision, client_timestamp, sync_state, attempts, "
                    "last_error, group_id, causal_sequence) VALUES (?, ?, ?, 'UPSERT', ?, 0, ?, "
                    "'PENDING', 0, NULL, ?, ?)")
        , salePayload(3200, 'x')
        , financialPayload(420, 'x')
    { }

    // Writes one whole sale in a single transaction. A cash sale makes 64 writes: the sale, 60 for
    // the lines (line, stock, movement), the payment, the cash row and one event. A sale on
    // account makes 66, with a ledger entry, a balance update and a second event in place of the
    // cash row. Both also read the stock 20 times. An exception before the commit rolls everything
    // back when the transaction object is destroyed.
    void run(bool onAccount, int n)
    {
        const std::string saleId = benchId();
        const std::string receipt = "RCP-" + std::to_string(n);
        const long long now = 1765872000000LL + n;
        // 20 lines of 2 pieces at 1250 cents give 50000, the same total that benchCart produces.
        // The 2500 is the line total written into the item statement, so the two must be changed
        // together.
        const int total = kLines * 2500;
        SQLite::Transaction tx(db);
        sale.bind(1, saleId);
        sale.bind(2, receipt);
        // bind with only an index binds NULL. It is needed in the cash case because a reset keeps
        // old bindings: a cash run after an on-account run on the same object would otherwise keep
        // c1.
        if (onAccount)
            sale.bind(3, "c1");
        else
            sale.bind(3);
        sale.bind(4, total);
        sale.bind(5, total / 5);
        sale.bind(6, total);
        // The total goes wholly to paid_cents or wholly to debt_cents, so the two columns add up
        // to total_cents: 50000 and 0 for cash, 0 and 50000 on account.
        sale.bind(7, onAccount ? 0 : total);
        sale.bind(8, onAccount ? total : 0);
        sale.bind(9, "key-" + std::to_string(n));
        sale.bind(10, static_cast<int64_t>(now));
        sale.exec();
        sale.reset();
        for (int i = 0; i < kLines; ++i) {
            const std::string product = "p" + std::to_string(i);
            item.bind(1, benchId());
            item.bind(2, saleId);
            item.bind(3, product);
            item.bind(4, "869" + product);
            item.bind(5, "ÜRÜN " + product);
            item.exec();
            item.reset();
            stock.bind(1, product);
            // The stock must be read before the update below, as the movement row records the
            // level on both sides of the sale. For the first sale in a file this reads 1000000,
            // and the movement gets 1000000 and 999998. A product without a row would count as 0.
            const double previous = stock.executeStep() ? stock.getColumn(0).getDouble() : 0.0;
            // Resetting ends the read before the same table is updated and frees the statement for
            // the next line; the value has already been copied into previous.
            stock.reset();
            // Bound as a positive 2 because the statement subtracts it, while the movement below
            // stores the signed change of -2.
            updateStock.bind(1, 2.0);
            updateStock.bind(2, static_cast<int64_t>(now));
            updateStock.bind(3, product);
            updateStock.exec();
            updateStock.reset();
            movement.bind(1, benchId());
            movement.bind(2, product);
            movement.bind(3, saleId);
            movement.bind(4, -2.0);
            movement.bind(5, previous);
            movement.bind(6, previous - 2.0);
            movement.bind(7, "Perakende Satış: " + receipt);
            movement.bind(8, "Kasa");
            movement.bind(9, static_cast<int64_t>(now));
            movement.exec();
            movement.reset();
        }
        payment.bind(1, benchId());
        payment.bind(2, saleId);
        payment.bind(3, onAccount ? "onAccount" : "cash");
        payment.bind(4, total);
        // The reference note carries the customer's name for a sale on account and is NULL for
        // cash, again bound explicitly because old bindings persist.
        if (onAccount)
            payment.bind(5, "MÜŞTERİ");
        else
            payment.bind(5);
        payment.bind(6, static_cast<int64_t>(now));
        payment.exec();
        payment.reset();
        if (onAccount) {
            customer.bind(1, "c1");
            customer.executeStep();
            // Selling on account lowers the balance: 0 - 50000 = -50000 after the first sale,
            // -100000 after the second. The ledger entry stores the positive amount with this new
            // balance, and the customer row then gets the same value, so the latest entry and the
            // customer agree.
            const long long newBalance = customer.getColumn("balance_cents").getInt64() - total;
            // newBalance is taken before this call, since column values may only be read while the
            // statement stands on its row.
            customer.reset();
            ledger.bind(1, benchId());
            ledger.bind(2, "c1");
            ledger.bind(3, saleId);
            ledger.bind(4, total);
            ledger.bind(5, static_cast<int64_t>(newBalance));
            ledger.bind(6, "Fiş #" + receipt + " Vadeli Satış");
            ledger.bind(7, static_cast<int64_t>(now));
            ledger.exec();
            ledger.reset();
            balance.bind(1, static_cast<int64_t>(newBalance));
            balance.bind(2, static_cast<int64_t>(now));
            balance.bind(3, "c1");
            balance.exec();
            balance.reset();
        } else {
            cash.bind(1, benchId());
            cash.bind(2, total);
            cash.bind(3, "Fiş No: " + receipt);
            cash.bind(4, static_cast<int64_t>(now));
            cash.exec();
            cash.reset();
        }
        // Captures the sale's id and time by reference, so all events of one sale share them. The
        // sale id goes in as group_id, which ties the events together, and the sequence gives
        // their order within the group.
        const auto insertEvent = [&](const char *type, const std::string &entity,
                                     const std::string &payload, int sequence) {
            event.bind(1, benchId());
            event.bind(2, type);
            event.bind(3, entity);
            event.bind(4, payload);
            event.bind(5, static_cast<int64_t>(now));
            event.bind(6, saleId);
            event.bind(7, sequence);
            event.exec();
            event.reset();
        };
        insertEvent("sale", saleId, salePayload, 1);
        // Only a sale on account queues this second event, with sequence 2 after the sale's 1. Its
        // entity id is a fresh one and not that of the ledger entry.
        if (onAccount)
            insertEvent("financial_transaction", benchId(), financialPayload, 2);
        // Makes the sale durable; with synchronous=FULL the wait for the disk falls here and is
        // part of the measured time in both the bare and the full path.
        tx.commit();
    }
};

void BM_CoreCheckout_Baseline(benchmark::State &state)
{
    const bool onAccount = state.range(0) == 1;
    BenchFile file;
    BareCheckout bare(file.database->targetDb());
    int n = 0;
    for (auto _ : state)
        bare.run(onAccount, ++n);
}
BENCHMARK(BM_CoreCheckout_Baseline)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_CounterSale_Baseline(benchmark::State &state)
{
    BenchFile file;
    // The statements belong to the connection of file, so this object has to come after it and be
    // destroyed before it.
    BareCheckout bare(file.database->targetDb());
    int n = 0;
    for (auto _ : state)
        bare.run(false, ++n);
}
BENCHMARK(BM_CounterSale_Baseline)->Unit(benchmark::kMicrosecond);

// The counter's sales controller over a legacy file of its own (audit, and the sales themselves
// when the Core Next engine is off) and, with the engine on, the Core Next file of BenchFile, as
// the cut-over installs it. The clock moves a second per sale, so receipt numbers never meet.
struct CounterShop
{
    QTemporaryDir dir;
    // Built in either mode, but its database is handed to the providers only when the engine is
    // on.
    BenchFile core;
    // Owned here alone. The container gets a pointer that does not delete, so this member must
    // stay above container in order to be destroyed after it.
    std::unique_ptr<LegacyDatabase> legacy;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    // Takes clock as its argument, so clock has to be initialized first. The controller is built
    // and used while this object is alive.
    ScopedClock scopedClock { clock };
    // Declared after the databases and the clock, so it and the providers it holds are torn down
    // before them.
    std::unique_ptr<Container> container;
    QList<SaleItemInput> lines;
    int n = 0;

    explicit CounterShop(bool coreNext)
    {
        // A home already set in the environment is kept. Otherwise the application's home is put
        // inside the temporary directory, before anything of the application is created. The
        // variable holds for the whole process and not just for this shop.
        if (qEnvironmentVariableIsEmpty("KORVANE_HOME"))
            qputenv("KORVANE_HOME", dir.filePath(QStringLiteral("home")).toUtf8());
        legacy = std::make_unique<LegacyDatabase>(dir.filePath(QStringLiteral("korvane_pos.db")));
        SQLite::Database &db = legacy->getDatabase();
        db.exec("PRAGMA journal_mode = WAL");
        db.exec("PRAGMA synchronous = FULL");
        {
            // The inner block finalizes the insert statement and closes the transaction before the
            // controller starts to use this connection.
            SQLite::Transaction tx(db);
            // The legacy file keeps prices as decimal amounts: 12.5 here is the 1250 cents of the
            // Core Next products. Ids, names and stock match as well, so both engines sell the
            // same goods.
            SQLite::Statement product(db, "INSERT INTO products (id, name, price, quantity, "
                                          "created_at, updated_at) VALUES (?, ?, 12.5, 1000000, "
                                          "'2026-01-01T10:00:00.000', '2026-01-01T10:00:00.000')");
            for (int i = 0; i < kLines; ++i) {
                product.bind(1, "p" + std::to_string(i));
                product.bind(2, "ÜRÜN p" + std::to_string(i));
                product.exec();
                product.reset();
            }
            tx.commit();
        }
        AuthUser::Fields who;
        who.id = QStringLiteral("u1");
        who.name = QStringLiteral("Kasa");
        who.role = UserRole::manager;
        // These replace what the running application would supply. The database pointer has an
        // empty deleter because legacy keeps ownership, preferences stay in memory, the sync
        // trigger calls an empty function, and a signed-in manager is provided.
        std::vector<ProviderOverride> overrides {
            databaseProvider.overrideWithValue(
                    std::shared_ptr<LegacyDatabase>(legacy.get(), [](LegacyDatabase *) {})),
            sharedPreferencesProvider.overrideWithValue(std::make_shared<InMemoryPreferences>()),
            syncTriggerProvider.overrideWithValue(std::make_shared<SyncTrigger>([] {})),
            currentUserProvider.overrideWithValue(
                    std::make_shared<std::optional<AuthUser>>(AuthUser(who))),
        };
        // Switches the controller to the new engine. All seven overrides belong together and are
        // built from one database pointer, so the executors and repositories work on the same
        // file. With the flag false none is added and the defaults of these providers stay in
        // force.
        if (coreNext) {
            const std::shared_ptr<CoreAppDatabase> &d = core.database;
            auto adapter = std::make_shared<SalesEngineAdapter>(std::make_shared<CoreSalesFlowNotifier>(
                    std::make_shared<CoreCheckoutUseCase>(d)));
            for (ProviderOverride o :
                 { coreNextSalesEngineEnabledProvider.overrideWithValue(
                           std::make_shared<StateNotifier<bool>>(true)),
                   coreNextSaleExecutorProvider.overrideWithValue(std::make_shared<CoreNextSaleExecutor>(
                           CoreNextSalesBridge::createSaleExecutor(d, adapter))),
                   coreNextRefundExecutorProvider.overrideWithValue(std::make_shared<CoreNextRefundExecutor>(
                           CoreNextSalesBridge::createRefundExecutor(d))),
                   coreNextProductRepositoryProvider.overrideWithValue(
                           CoreNextProductRepository::fromCoreAppDatabase(d)),
                   coreNextSaleRepositoryProvider.overrideWithValue(
                           CoreNextSaleRepository::fromCoreAppDatabase(d)),
                   coreNextFinancialTransactionRepositoryProvider.overrideWithValue(
                           CoreNextFinancialTransactionRepository::fromCoreAppDatabase(d)),
                   coreNextCustomerRepositoryProvider.overrideWithValue(
                           CoreNextCustomerRepository::fromCoreAppDatabase(d)) })
                overrides.push_back(o);
        }
        // Takes the overrides by move, so the list has to be complete before this point.
        container = std::make_unique<Container>(std::move(overrides));
        // The same basket as benchCart in the form the controller takes: 2 pieces at 12.5 make 25
        // a line and 500 for the 20 lines, which is the 50000 cents of the bare sale.
        for (int i = 0; i < kLines; ++i) {
            SaleItemInput line;
            line.productId = QStringLiteral("p%1").arg(i);
            line.quantity = 2;
            line.saleQuantity = 2;
            line.unitPrice = 12.5;
            lines << line;
        }
        // This sale uses key-1, so the timed sales start with key-2. It needs the container and
        // the lines, and therefore comes last.
        sell(); // builds the controller and warms the statements outside the timings
    }

    void sell()
    {
        clock->advanceMs(1000);
        // Reads the controller from the container each time, so that lookup is part of the
        // measured sale. The last argument, kLines * 25.0, is 500, the full price of the basket.
        const std::optional<SaleEntity> sale
                = container->read(salesControllerProvider)
                          ->createSale({}, QStringLiteral("key-%1").arg(++n), lines,
                                       QStringLiteral("cash"), std::nullopt, 0, kLines * 25.0);
        // Without this check a refused sale would be timed as if it were a very fast one. The
        // exception is not caught here, so it ends the run.
        if (!sale)
            throw std::runtime_error("the counter sale was not recorded");
        benchmark::DoNotOptimize(sale->id);
    }
};

void BM_CounterSale(benchmark::State &state)
{
    CounterShop shop(true);
    for (auto _ : state)
        shop.sell();
}
BENCHMARK(BM_CounterSale)->Unit(benchmark::kMicrosecond);

void BM_LegacyCounterSale(benchmark::State &state)
{
    CounterShop shop(false);
    for (auto _ : state)
        shop.sell();
}
BENCHMARK(BM_LegacyCounterSale)->Unit(benchmark::kMicrosecond);

// A file of 125,000 one-line cash sales, the refunded sale among them ("RCP-77777") with a large
// quantity and its 10 earlier refunds.
struct RefundFile : BenchFile
{
    // Set while the sales are generated; the refund request and the baseline's reads both need it.
    std::string saleId;

    // The base constructor has already opened the file and inserted p1 when this body runs. It
    // adds the sales in one transaction, commits, and only then makes the earlier refunds through
    // the use case.
    RefundFile()
    {
        SQLite::Database &db = database->targetDb();
        SQLite::Transaction tx(db);
        SQLite::Statement sale(db,
                               "INSERT INTO sales (id, receipt_no, subtotal_cents, total_cents, "
                               "paid_cents, idempotency_key, created_at) VALUES (?, ?, ?, ?, ?, ?, ?)");
        SQLite::Statement item(db,
                               "INSERT INTO sale_items (id, sale_id, product_id, barcode, product_name, "
                               "unit_price_cents, quantity, vat_rate, total_cents) VALUES (?, ?, 'p1', "
                               "'869p1', 'ÜRÜN p1', 1250, ?, 20, ?)");
        SQLite::Statement pay(db,
                              "INSERT INTO sale_payments (id, sale_id, payment_type, amount_cents, "
                              "created_at) VALUES (?, ?, 'cash', ?, 1)");
        for (int i = 0; i < kSales; ++i) {
            const std::string id = benchId();
            const bool target = i == 77777;
            // The target sale has 1,000,000 pieces, so refunding 11 of them never exhausts it. Its
            // total is 1,250,000,000 cents; an ordinary sale of 2 pieces has 2500.
            const long long quantity = target ? 1'000'000 : 2;
            const long long total = quantity * 1250;
            if (target)
                saleId = id;
            sale.bind(1, id);
            sale.bind(2, "RCP-" + std::to_string(i));
            sale.bind(3, static_cast<int64_t>(total));
            sale.bind(4, static_cast<int64_t>(total));
            sale.bind(5, static_cast<int64_t>(total));
            sale.bind(6, "key-" + std::to_string(i));
            sale.bind(7, static_cast<int64_t>(1700000000000LL + i));
            sale.exec();
            sale.reset();
            item.bind(1, benchId());
            item.bind(2, id);
            item.bind(3, static_cast<double>(quantity));
            item.bind(4, static_cast<int64_t>(total));
            item.exec();
            item.reset();
            pay.bind(1, benchId());
            pay.bind(2, id);
            pay.bind(3, static_cast<int64_t>(total));
            pay.exec();
            pay.reset();
        }
        tx.commit();
        CoreRefundUseCase refunds(database);
        // The earlier refunds are made by the use case itself, one piece at a time, so their rows
        // have the form it will later look up. They take numbers 1 to 10, which is why a measured
        // refund is number 11.
        for (int i = 0; i < kEarlierRefunds; ++i)
            refunds.execute(RefundRequest { QString::fromStdString(saleId),
                                            { RefundItemRequest { QStringLiteral("p1"), 1, std::nullopt } },
                                            QStringLiteral("bench"), kActor, std::nullopt, false });
    }
};

// Takes the refund a run wrote away again, untimed, so every run refunds a sale with exactly
// 10 earlier refunds.
void benchForgetLastRefund(SQLite::Database &db)
{
    // All deletions are one transaction, so a failure midway leaves the refund complete. The
    // caller's own transaction must be finished first, as SQLite does not nest BEGIN.
    SQLite::Transaction tx(db);
    // The id must be read before the sale is deleted, because movements and events are found only
    // through it. If no refund number 11 exists, reading the column throws, so a run that wrote
    // something else does not pass unnoticed.
    const std::string id = db.execAndGet("SELECT id FROM sales WHERE receipt_no = 'REF-RCP-77777-11'")
                                   .getString();
    SQLite::Statement movement(db, "DELETE FROM stock_movements WHERE reference_id = ?");
    movement.bind(1, id);
    movement.exec();
    SQLite::Statement events(db, "DELETE FROM sync_events WHERE group_id = ?");
    events.bind(1, id);
    events.exec();
    // Cash rows are matched by their description, so the baseline has to write exactly this text
    // for its run to be undone.
    db.exec("DELETE FROM cash_transactions WHERE description = 'Satış İadesi (REF-RCP-77777-11)'");
    // Its lines and payments go with it.
    db.exec("DELETE FROM sales WHERE receipt_no = 'REF-RCP-77777-11'");
    // Takes back the one piece the refund returned to stock. Both refund benchmarks refund a
    // quantity of 1; another quantity would need another number here.
    db.exec("UPDATE products SET stock_quantity = stock_quantity - 1 WHERE id = 'p1'");
    tx.commit();
}

void BM_CoreRefund(benchmark::State &state)
{
    RefundFile file;
    CoreRefundUseCase useCase(file.database);
    // One request serves all runs. This works because each refund is removed before the next, so
    // the sale is in the same condition each time.
    const RefundRequest request { QString::fromStdString(file.saleId),
                                  { RefundItemRequest { QStringLiteral("p1"), 1, std::nullopt } },
                                  QStringLiteral("bench"), kActor, std::nullopt, false };
    for (auto _ : state) {
        benchmark::DoNotOptimize(useCase.execute(request).createdAt);
        // The undo commits to disk as well, so it has to lie between the pause and the resume or
        // its sync would be counted as refund time.
        state.PauseTiming();
        benchForgetLastRefund(file.database->targetDb());
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CoreRefund)->Unit(benchmark::kMicrosecond);

// The refund's reads and writes as bare statements: the sale and its line, the earlier refunds
// by the receipt range and their payments and lines joined on it, the sale's payments, then the refund row,
// its line, the stock, the movement, the payment, the cash outflow and the event.
void BM_CoreRefund_Baseline(benchmark::State &state)
{
    RefundFile file;
    SQLite::Database &db = file.database->targetDb();
    SQLite::Statement sale(db, "SELECT * FROM sales WHERE id = ? LIMIT 1");
    SQLite::Statement items(db, "SELECT * FROM sale_items WHERE sale_id = ?");
    SQLite::Statement earlier(db,
                              "SELECT id, receipt_no, total_cents, paid_cents, debt_cents FROM sales "
                              "WHERE receipt_no >= ? AND receipt_no < ? AND status = 'REFUND'");
    SQLite::Statement payments(db,
                               "SELECT s.id, s.receipt_no, p.payment_type, p.amount_cents FROM sales "
                               "s JOIN sale_payments p ON p.sale_id = s.id WHERE s.receipt_no >= ? "
                               "AND s.receipt_no < ? AND s.status = 'REFUND'");
    SQLite::Statement refundItems(db,
                                  "SELECT s.id, s.receipt_no, i.product_id, i.quantity, i.total_cents "
                                  "FROM sales s JOIN sale_items i ON i.sale_id = s.id WHERE "
                                  "s.receipt_no >= ? AND s.receipt_no < ? AND s.status = 'REFUND'");
    SQLite::Statement salePayments(db,
                                   "SELECT * FROM sale_payments WHERE sale_id = ? AND amount_cents > 0");
    // Signs differ from table to table: the sale row and its payment are negative (-1250), while
    // the line, the quantity and the cash outflow are positive, with the type OUTFLOW giving the
    // direction.
    SQLite::Statement insertSale(db,
                                 "INSERT INTO sales (id, receipt_no, customer_id, branch_id, "
                                 "subtotal_cents, discount_cents, vat_total_cents, total_cents, "
                                 "paid_cents, debt_cents, status, idempotency_key, created_at) VALUES "
                                 "(?, ?, NULL, NULL, -1250, 0, 0, -1250, -1250, 0, 'REFUND', ?, ?)");
    SQLite::Statement insertItem(db,
                                 "INSERT INTO sale_items (id, sale_id, product_id, barcode, "
                                 "product_name, unit_price_cents, quantity, discount_cents, vat_rate, "
                                 "total_cents) VALUES (?, ?, 'p1', '869p1', 'ÜRÜN p1', 1250, 1, 0, 20, "
                                 "1250)");
    SQLite::Statement product(db, "SELECT stock_quantity, sale_type, unit FROM products WHERE id = ? LIMIT 1");
    SQLite::Statement updateStock(db,
                                  "UPDATE products SET stock_quantity = stock_quantity + ?, "
                                  "updated_at = ? WHERE id = ?");
    SQLite::Statement movement(db,
                               "INSERT INTO stock_movements (id, product_id, branch_id, reference_id, "
                               "reference_type, quantity_delta, previous_stock, new_stock, reason, "
                               "created_by, created_at) VALUES (?, 'p1', NULL, ?, 'REFUND', 1, ?, ?, "
                               "'İade: bench', 'Kasa', ?)");
    SQLite::Statement payment(db,
                              "INSERT INTO sale_payments (id, sale_id, payment_type, amount_cents, "
                              "created_at) VALUES (?, ?, 'cash', -1250, ?)");
    SQLite::Statement outflow(db,
                              "INSERT INTO cash_transactions (id, type, amount_cents, category, "
                              "description, created_at) VALUES (?, 'OUTFLOW', 1250, 'REFUND', ?, ?)");
    SQLite::Statement event(db,
                            "INSERT INTO sync_events (event_id, entity_type, entity_id, operation, "
                            "payload_json, base_revision, client_timestamp, sync_state, attempts, "
                            "last_error, group_id, causal_sequence) VALUES (?, "
                            "'financial_transaction', ?, 'UPSERT', ?, 0, ?, 'PENDING', 0, NULL, ?, 1)");
    const std::string payload(520, 'x');
    // Steps a statement to its end so SQLite produces every row, then resets it for the next run.
    // The column values are not read.
    const auto drain = [](SQLite::Statement &statement) {
        int rows = 0;
        while (statement.executeStep())
            ++rows;
        statement.reset();
        return rows;
    };
    int n = 0;
    for (auto _ : state) {
        const long long now = 1765872000000LL + ++n;
        // The reads are inside the transaction too, so the receipt number and the previous stock
        // come from the same state of the file the writes are applied to.
        SQLite::Transaction tx(db);
        sale.bind(1, file.saleId);
        drain(sale);
        items.bind(1, file.saleId);
        drain(items);
        earlier.bind(1, "REF-RCP-77777");
        // The upper bound works in byte order: '.' directly follows '-', so the range takes in
        // REF-RCP-77777-1 up to -10 and leaves out REF-RCP-777770-1, whose '0' sorts after '.'.
        earlier.bind(2, "REF-RCP-77777.");
        std::vector<std::string> ids;
        while (earlier.executeStep())
            ids.push_back(earlier.getColumn(0).getString());
        earlier.reset();
        for (SQLite::Statement *joined : { &payments, &refundItems }) {
            joined->bind(1, "REF-RCP-77777");
            joined->bind(2, "REF-RCP-77777.");
            drain(*joined);
        }
        salePayments.bind(1, file.saleId);
        drain(salePayments);
        const std::string refundId = benchId();
        // The number is the count of earlier refunds plus one: 10 found gives REF-RCP-77777-11.
        // This is the name benchForgetLastRefund looks for, so a refund left in place would shift
        // it to 12.
        const std::string receipt = "REF-RCP-77777-" + std::to_string(ids.size() + 1);
        insertSale.bind(1, refundId);
        insertSale.bind(2, receipt);
        insertSale.bind(3, "idemp-ref-" + refundId);
        insertSale.bind(4, static_cast<int64_t>(now));
        insertSale.exec();
        insertSale.reset();
        insertItem.bind(1, benchId());
        insertItem.bind(2, refundId);
        insertItem.exec();
        insertItem.reset();
        product.bind(1, "p1");
        const double previous = product.executeStep() ? product.getColumn(0).getDouble() : 0.0;
        product.reset();
        updateStock.bind(1, 1.0);
        updateStock.bind(2, static_cast<int64_t>(now));
        updateStock.bind(3, "p1");
        updateStock.exec();
        updateStock.reset();
        movement.bind(1, benchId());
        movement.bind(2, refundId);
        // previous was read before the stock update; the movement stores it together with previous
        // + 1, the level after the returned piece.
        movement.bind(3, previous);
        movement.bind(4, previous + 1.0);
        movement.bind(5, static_cast<int64_t>(now));
        movement.exec();
        movement.reset();
        payment.bind(1, benchId());
        payment.bind(2, refundId);
        payment.bind(3, static_cast<int64_t>(now));
        payment.exec();
        payment.reset();
        outflow.bind(1, benchId());
        outflow.bind(2, "Satış İadesi (" + receipt + ")");
        outflow.bind(3, static_cast<int64_t>(now));
        outflow.exec();
        outflow.reset();
        // Both event ids are derived from the refund's id. The id itself is bound as group_id
        // below, and the undo deletes the event by that column.
        event.bind(1, "mut-ref-fin-" + refundId);
        event.bind(2, "tx-ref-" + refundId);
        event.bind(3, payload);
        event.bind(4, static_cast<int64_t>(now));
        event.bind(5, refundId);
        event.exec();
        event.reset();
        // Has to come before the undo, which begins a transaction of its own on the same
        // connection.
        tx.commit();
        state.PauseTiming();
        benchForgetLastRefund(db);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CoreRefund_Baseline)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace korvane
