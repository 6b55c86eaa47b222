/*
 * Runs money operations against a small shop kept in temporary database files and checks that the
 * money row and its audit entry are committed together or not at all. A typical case builds a
 * fresh Shop, calls the table entry's prepare, counts rows as a baseline, perhaps installs an SQL
 * fault, then calls run and counts again in both files. That order matters: a fault installed
 * earlier would hit the setup, and an earlier baseline would charge the setup's rows to the
 * operation. Ids made by prepare reach run through static variables, so both must be called in
 * turn on the same shop.
 */
#include "core_next/infrastructure/database/core_app_database.h"
#include "core_next/infrastructure/repositories/core_next_audit_repository.h"
#include "domain/events/collection_recorded_event.h"
#include "domain/events/event_publisher.h"
#include "domain/hardware/physical_card_payment_service.h"
#include "domain/services/permission_guard.h"
#include "infrastructure/database/database_fixture.h"
#include "infrastructure/database/file/database_manager.h"
#include "infrastructure/ledger/ledger_fixture.h"
#include "platform/prefs/in_memory_preferences.h"
#include "providers/app/core_next_routing_overrides.h"
#include "providers/app/preferences_providers.h"
#include "providers/auth/auth_providers.h"
#include "providers/customers/customer_providers.h"
#include "providers/customers/customers_controller.h"
#include "providers/customers/installment_providers.h"
#include "providers/customers/installments_notifier.h"
#include "providers/hazelnut/hazelnut_controller.h"
#include "providers/hazelnut/hazelnut_providers.h"
#include "providers/sales/card_payment_providers.h"
#include "providers/sales/sales_controller_providers.h"
#include "providers/sync/sync_trigger_providers.h"
#include "support/await_task.h"
#include "support/signed_in_user.h"

#include <gtest/gtest.h>

namespace korvane::test {
namespace {

// A terminal that approves every charge, counting them.
class ApprovingCardPayments final : public IPhysicalCardPaymentService
{
public:
    // Read by the resend test through Shop::cards; one charge after a failed attempt and its retry
    // shows that the retry did not go to the terminal again.
    int charges = 0;

    QCoro::Task<AuthorizedCardPayment>
    authorize(QString, double amount, std::optional<QString>, QString) override
    {
        // The check comes before the counter, so an amount it throws on is not counted as a
        // charge.
        checkAmount(amount);
        ++charges;
        // The journal id follows the counter, journal-1 for the first charge and journal-2 for a
        // second, while the terminal transaction id and the authorization code are the same for
        // every charge.
        co_return AuthorizedCardPayment { .journalId = QStringLiteral("journal-%1").arg(charges),
                                          .result
                                          = { .decision = TerminalDecision::approved,
                                              .terminalTransactionId = QStringLiteral("tt-1"),
                                              .authorizationCode = QStringLiteral("A1") } };
    }
    void markLocalCommit(const AuthorizedCardPayment &, const QString &) override { }
    void markUnreconciled(const AuthorizedCardPayment &, const QString &) override { }
};

// The two files of a shop on real disk: the legacy one and, when the shop has moved, the Core
// Next one with the counter, the customers and the ledger switched to it as the cut-over does.
struct Shop
{
    // Both files are opened and filled whichever mode is chosen; coreNext only decides whether the
    // providers are routed to the Core Next repositories. That is what lets a test look for stray
    // audit rows in the file the operation should not touch. Passing std::nullopt as the user
    // means nobody is signed in, which differs from omitting the argument.
    explicit Shop(bool coreNext, std::optional<AuthUser> user = cashier())
    {
        // With no busy timeout, a statement that meets a lock on the legacy file fails at once
        // instead of waiting, so contention between connections shows up as an error and not as a
        // slow test.
        legacy.setBusyTimeoutMs(0);
        // The customer has the id c1 in both files, so the same calls, such as collect(), work in
        // either mode.
        gateway.insert(QStringLiteral("customers"),
                       Json::object({ { "id", "c1" },
                                      { "name", "AYŞE" },
                                      { "created_at", "2026-12-15T05:26:48.040" },
                                      { "updated_at", "2026-12-15T05:26:48.040" } }));
        // The price of 1250 cents is the 12.5 that sell() and giveBack() put on their lines, and
        // the stock of 20 covers the two pieces sold.
        core.executor().rawInsert(
                QStringLiteral(
                        "INSERT INTO products (id, barcode, name, price_cents, vat_rate, unit, "
                        "sale_type, stock_quantity, updated_at) VALUES ('p1', 'p1', 'ÇAY', 1250, "
                        "20, 'piece', 'piece', 20, 1)"),
                {});
        core.executor().rawInsert(
                QStringLiteral("INSERT INTO customers (id, name, balance_cents, "
                               "credit_limit_cents, updated_at) VALUES ('c1', 'AYŞE', "
                               "-5000, 0, 1)"),
                {});
        // The container gets the legacy database through a shared_ptr with an empty deleter,
        // because the Shop holds that object as a plain member and destroys it itself. Preferences
        // stay in memory and the sync trigger does nothing, so a run leaves its effects in the two
        // files and in the card counter the test can read.
        std::vector<ProviderOverride> overrides {
            databaseProvider.overrideWithValue(
                    std::shared_ptr<LegacyDatabase>(&legacy, [](LegacyDatabase *) {})),
            sharedPreferencesProvider.overrideWithValue(std::make_shared<InMemoryPreferences>()),
            syncTriggerProvider.overrideWithValue(std::make_shared<SyncTrigger>([] {})),
            currentUserProvider.overrideWithValue(
                    std::make_shared<std::optional<AuthUser>>(std::move(user))),
            physicalCardPaymentServiceProvider.overrideWithValue(cards),
        };
        if (coreNext) {
            for (ProviderOverride &o :
                 CoreNextRoutingOverrides::createRepositoryOverrides(coreDb, true))
                overrides.push_back(std::move(o));
        }
        // The container is built last, once the rows are inserted and the override list is
        // complete, because the list is moved into it.
        box = std::make_unique<Container>(std::move(overrides));
    }

    // The default user holds the manager role with that role's default permission keys, so the
    // operations of MoneyAuditTest pass the permission check and fail only through an installed
    // fault.
    static AuthUser cashier()
    {
        AuthUser::Fields f;
        f.id = QStringLiteral("u1");
        f.name = QStringLiteral("Ali");
        f.role = UserRole::manager;
        f.permissions = permissionKeys(permissionsForRole(UserRole::manager));
        return AuthUser(f);
    }

    HazelnutController &hazelnut() { return *box->read(hazelnutControllerProvider); }
    InstallmentsNotifier &installments() { return *box->read(installmentsControllerProvider); }

    // A farmer's 1000 kg batch in the main warehouse.
    QString escrow()
    {
        hazelnut().getWarehouses();
        return hazelnut()
                .addEscrowBatch(QStringLiteral("c1"), QStringLiteral("wh-main"), 1000, 0, 0, 1.0, 52,
                                std::nullopt, std::nullopt)
                .id;
    }
    // A plan of three installments of 100.
    CustomerInstallmentPlanEntity plan()
    {
        // The plan goes straight to the repository and not through the installments notifier, so
        // it can be prepared even when the signed-in user would be refused. The total of 300 over
        // 3 installments gives the 100 that the payment case later pays.
        return box->read(installmentRepositoryProvider)
                ->createPlan(QStringLiteral("c1"), QStringLiteral("buzdolabı"),
                             QStringLiteral("cash"),
                             QDateTime(QDate(2027, 1, 15), QTime(12, 0)), 3, 0, 300);
    }

    // The key is the idempotency key: calling this twice with the same one must leave a single
    // sale. The amount of 25 is the line total, 2 pieces at 12.5.
    std::optional<SaleEntity> sell(const QString &key)
    {
        return box->read(salesControllerProvider)
                ->createSale({},
                             key,
                             { ledgerSaleLine(QStringLiteral("p1"), 2, 12.5) },
                             QStringLiteral("cash"),
                             std::nullopt,
                             0,
                             25);
    }
    // Returns one of the two pieces sold. The sale line is looked up in the Core Next file, so
    // this works only for a sale booked there.
    void giveBack(const QString &saleId, const QString &key)
    {
        SaleItemInput one = ledgerSaleLine(QStringLiteral("p1"), 1, 12.5);
        // The return line must point at the stored line of the sale, whose id is known only after
        // the sale is written. sell() writes one line per sale, so the first row is the right one;
        // at(0) throws if the sale has none.
        one.saleItemId
                = core.executor()
                          .rawQuery(QStringLiteral("SELECT id FROM sale_items WHERE sale_id = ?"),
                                    { saleId })
                          .at(0)["id"]
                          .get<QString>();
        box->read(salesControllerProvider)
                ->returnItems(
                        { one }, QStringLiteral("bozuk"), QStringLiteral("cash"), saleId, key);
    }
    void collect()
    {
        // The task is awaited here so that a failure inside it comes out of collect() as an
        // exception, which the fault tests expect from run. Paying by card sends the amount
        // through ApprovingCardPayments.
        awaitTask(box->read(collectionCustomersControllerProvider)
                          ->submitCollection(QStringLiteral("c1"),
                                             QStringLiteral("card"),
                                             QStringLiteral("kasa"),
                                             10));
    }

    // The argument is the tail of a SELECT, a table name with an optional WHERE, and is appended
    // unchanged. This is why the case tables can store their row conditions as plain text for
    // either file.
    qint64 legacyCount(const QString &sql)
    {
        return gateway.rawQuery(QStringLiteral("SELECT COUNT(*) AS n FROM ") + sql)
                .at(0)["n"]
                .get<qint64>();
    }
    qint64 coreCount(const QString &sql)
    {
        return core.executor()
                .rawQuery(QStringLiteral("SELECT COUNT(*) AS n FROM ") + sql, {})
                .at(0)["n"]
                .get<qint64>();
    }

    // Members are destroyed in reverse order, so the directory, declared first, outlives the
    // databases whose files lie in it.
    TempDir dir;
    LegacyDatabase legacy { dir.filePath(QStringLiteral("korvane_pos.db")) };
    DbGatewayImpl gateway { legacy };
    // Held by shared_ptr because the routing overrides and the audit repository take it in that
    // form.
    std::shared_ptr<core_next::CoreAppDatabase> coreDb
            = core_next::CoreAppDatabase::open(dir.filePath(QStringLiteral("korvane_core_v2.db")));
    // Bound to the object above, so it must stay declared after coreDb.
    core_next::CoreAppDatabase &core = *coreDb;
    std::shared_ptr<ApprovingCardPayments> cards = std::make_shared<ApprovingCardPayments>();
    // Declared last so that it is destroyed first, while the databases its providers refer to
    // still exist.
    std::unique_ptr<Container> box;
};

// What goes wrong on the file that holds the operation, installed with a real trigger.
enum class Fault {
    // The audit entry's insert is refused.
    auditRefused,
    // Both rows are written and the commit fails: a deferred foreign key the audit row breaks.
    commitFails,
};

const char *faultSql(Fault fault)
{
    switch (fault) {
    case Fault::auditRefused:
        // RAISE(ABORT) undoes the audit insert and reports an error but leaves the surrounding
        // transaction open. A money row written earlier in it therefore vanishes only if the
        // caller rolls back, which is what the tests check.
        return "CREATE TRIGGER audit_refused BEFORE INSERT ON audit_events BEGIN "
               "SELECT RAISE(ABORT, 'denetim yazılamadı'); END";
    case Fault::commitFails:
        // Nothing is ever put in audit_anchor, so each audit row leaves an audit_tail row whose
        // reference has no target. Because the key is deferred, SQLite accepts both inserts and
        // raises the error only at COMMIT. This needs foreign keys enforced on the connection, and
        // execute must run all three statements of the string.
        return "CREATE TABLE audit_anchor (id TEXT PRIMARY KEY); "
               "CREATE TABLE audit_tail (event_id TEXT REFERENCES audit_anchor (id) "
               "DEFERRABLE INITIALLY DEFERRED); "
               "CREATE TRIGGER audit_tail_row AFTER INSERT ON audit_events BEGIN "
               "INSERT INTO audit_tail VALUES (NEW.id); END";
    }
    return "";
}

const char *faultName(Fault fault)
{
    return fault == Fault::auditRefused ? "the audit write is refused"
                                        : "the commit fails after both writes";
}

// One money operation of the counter: where it is booked, how its rows and its audit entries
// are counted, what it runs (with its idempotency key), and what the shop needs before it.
struct Operation
{
    const char *name;
    bool coreNext;
    const char *moneyRows; // table and condition, in the operation's own file
    // Matched against event_type when audit entries and metrics are counted. The resend test also
    // uses it to recognise collections, by the value payment_recorded.
    const char *auditEvent;
    std::function<void(Shop &)> prepare;
    // May be called more than once on the same shop. The sale and return keys are fixed inside the
    // callback, so a second call is a resend and not a new operation.
    std::function<void(Shop &)> run;
};

class MoneyAuditTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // The database manager is a singleton, so a cutoff lock left on it would outlast the test
        // and its shop and reach the next test.
        DatabaseManager::instance().database().setCutoffLock(nullptr);
        processEvents();
    }

    static qint64 money(Shop &shop, const Operation &op)
    {
        const QString rows = QString::fromLatin1(op.moneyRows);
        return op.coreNext ? shop.coreCount(rows) : shop.legacyCount(rows);
    }
    // The operation's audit entries in its own file, and in the other one.
    static std::pair<qint64, qint64> audits(Shop &shop, const Operation &op)
    {
        // Filtering by event type keeps setup out of the count: in the return case the first sale
        // leaves its own sale_created entry, which does not match items_returned.
        const QString rows = QStringLiteral("audit_events WHERE event_type = '%1'")
                                     .arg(QLatin1String(op.auditEvent));
        const qint64 inLegacy = shop.legacyCount(rows);
        const qint64 inCore = shop.coreCount(rows);
        // The operation's own file always comes first in the pair, so a test can expect (1, 0) or
        // (0, 0) without asking which file that is.
        return op.coreNext ? std::pair(inCore, inLegacy) : std::pair(inLegacy, inCore);
    }
    // The "audit_event" metrics of the operation's entries, as the legacy file's telemetry store
    // holds them: a metric reports an entry that was kept, wherever the entry is.
    static Rows auditMetrics(Shop &shop, const Operation &op)
    {
        // Pending events are run first so that a metric whose write is still queued is in the
        // table before it is read.
        processEvents();
        Rows metrics;
        for (Json &row : shop.gateway.rawQuery(QStringLiteral(
                     "SELECT metric_value, metadata FROM client_telemetry_logs WHERE "
                     "metric_name = 'audit_event' ORDER BY id"))) {
            // Metadata that does not parse becomes an empty value, which matches no event type, so
            // such a row is passed over instead of ending the test.
            const Json entry = json::parse(json::text(row, "metadata").toUtf8()).value_or(Json());
            if (json::text(entry, "event_type") == QLatin1String(op.auditEvent))
                metrics.push_back(std::move(row));
        }
        return metrics;
    }
    static void install(Shop &shop, const Operation &op, const char *sql)
    {
        // The fault must go into the file that holds the operation, since a trigger sees only the
        // inserts of its own database. The text is read as UTF-8 because the refusal message has
        // letters outside ASCII.
        if (op.coreNext)
            shop.core.executor().execute(QString::fromUtf8(sql));
        else
            shop.gateway.execute(QString::fromUtf8(sql));
    }
    static qint64 collectionEvents()
    {
        // The publisher's history is shared by the whole process and may hold events from earlier
        // cases, so only the difference between two calls means anything.
        qint64 n = 0;
        for (const auto &event : EventPublisher::instance().history())
            n += dynamic_cast<const CollectionRecordedEvent *>(event.get()) != nullptr;
        return n;
    }

    // The sale every return of these cases takes goods back from.
    static inline QString soldId;

    // The callbacks capture nothing and get the shop as an argument, so one table serves a new
    // Shop in every iteration. The row conditions must match only what run writes: a return is
    // counted as a REFUND row, which leaves out the COMPLETED sale made in prepare.
    const std::vector<Operation> operations {
        { "legacy collection",
          false,
          "financial_transactions WHERE type = 'collection'",
          "payment_recorded",
          [](Shop &) {},
          [](Shop &shop) {
              shop.collect();
          } },
        { "Core Next sale",
          true,
          "sales WHERE status = 'COMPLETED'",
          "sale_created",
          [](Shop &) {},
          [](Shop &shop) {
              shop.sell(QStringLiteral("sale-key"));
          } },
        { "Core Next return",
          true,
          "sales WHERE status = 'REFUND'",
          "items_returned",
          // The sale is made before the fault is installed; only the return meets it.
          [](Shop &shop) { soldId = shop.sell(QStringLiteral("first-sale"))->id; },
          [](Shop &shop) {
              // Uses the id that prepare stored for this same shop; an id left from another shop
              // would not be found in this one's file.
              shop.giveBack(soldId, QStringLiteral("return-key"));
          } },
        { "Core Next collection",
          true,
          "ledger_entries WHERE entry_type = 'COLLECTION'",
          "payment_recorded",
          [](Shop &) {},
          [](Shop &shop) {
              shop.collect();
          } },
    };
};

// A failure anywhere between the money write and its commit takes both rows with it: neither the
// money nor its audit entry is left in either file, and the caller learns of it.
TEST_F(MoneyAuditTest, AFailureBeforeTheCommitLeavesNeitherTheMoneyNorItsAuditEntry)
{
    for (const Operation &op : operations) {
        for (const Fault fault : { Fault::auditRefused, Fault::commitFails }) {
            SCOPED_TRACE(std::string(op.name) + ", " + faultName(fault));
            // A new shop for each fault, because the triggers and tables of one fault stay in the
            // file and would mix with the next.
            Shop shop(op.coreNext);
            op.prepare(shop);
            // Counted after prepare, so that rows belonging to the setup are part of the baseline.
            const qint64 moneyBefore = money(shop, op);
            const qint64 eventsBefore = collectionEvents();
            install(shop, op, faultSql(fault));
            EXPECT_ANY_THROW(op.run(shop));
            // Work queued during the failed run is carried out before counting, so a late write or
            // a late event would be noticed.
            processEvents();
            EXPECT_EQ(money(shop, op), moneyBefore);
            EXPECT_EQ(audits(shop, op), std::pair(qint64(0), qint64(0)));
            EXPECT_EQ(auditMetrics(shop, op).size(), 0u) << "a metric of the undone entry";
            // Nor does a rolled-back collection tell anyone it happened.
            EXPECT_EQ(collectionEvents(), eventsBefore);
        }
    }
}

// The same operation sent again books it once and audits it once, in the file that holds it: a
// sale or a return under its idempotency key, a card collection after its first attempt failed.
TEST_F(MoneyAuditTest, AnOperationSentAgainIsBookedAndAuditedOnce)
{
    for (const Operation &op : operations) {
        SCOPED_TRACE(op.name);
        Shop shop(op.coreNext);
        op.prepare(shop);
        const bool collection = QLatin1String(op.auditEvent) == QLatin1String("payment_recorded");
        if (collection) {
            // collect() takes no key, so two successful calls would be two collections. The resend
            // is played as a first attempt that charges the card and is then refused at the audit
            // write, followed by a retry once the trigger is dropped.
            install(shop, op, faultSql(Fault::auditRefused));
            EXPECT_ANY_THROW(op.run(shop));
            install(shop, op, "DROP TRIGGER audit_refused");
        } else {
            op.run(shop);
        }
        // For a sale or a return this repeats a success under the same key; for a collection it is
        // the first attempt that can commit. Either way one money row and one entry must remain.
        op.run(shop);
        EXPECT_EQ(money(shop, op), 1);
        EXPECT_EQ(audits(shop, op), std::pair(qint64(1), qint64(0)));
        // One metric, carrying the entry as it was stored.
        const Rows metrics = auditMetrics(shop, op);
        // An ASSERT, because the lines below index the first metric and would read past the end of
        // an empty list.
        ASSERT_EQ(metrics.size(), 1u);
        EXPECT_EQ(metrics[0]["metric_value"], 1.0);
        if (op.coreNext) {
            const std::vector<AuditEvent> stored
                    = core_next::CoreNextAuditRepository(shop.coreDb)
                              .getEvents(QString::fromLatin1(op.auditEvent));
            ASSERT_EQ(stored.size(), 1u);
            // The store reads the time back in local time; the metric keeps it as recorded.
            Json reported = *json::parse(json::text(metrics[0], "metadata").toUtf8());
            Json entry = stored[0].toMap();
            EXPECT_EQ(json::readDateTime(reported["timestamp"]),
                      json::readDateTime(entry["timestamp"]));
            // The times were compared as instants just above. Their text may differ between local
            // and recorded form, so they are removed before the remaining fields are compared as a
            // whole.
            reported.erase("timestamp");
            entry.erase("timestamp");
            EXPECT_EQ(reported, entry);
        }
        if (collection)
            EXPECT_EQ(shop.cards->charges, 1) << "the retry is charged again";
    }
}

// Every other way money moves on a customer's account: each needs the payments permission and
// writes its audit entry in the transaction of its rows. (Installments and hazelnut stay in the
// legacy file wherever the ledger is.)
struct MoneyMove
{
    const char *name;
    bool coreNext;
    const char *moneyRows;
    const char *auditEvent;
    // Compared with the label carried by PermissionDeniedError, and also used to build the message
    // expected with it.
    QString action; // the label a refusal names
    std::function<void(Shop &)> prepare;
    std::function<void(Shop &)> run;
};

std::vector<MoneyMove> moneyMoves()
{
    // Static because the callbacks outlive this function inside the returned vector, where
    // references to ordinary locals would dangle. Every call shares the same two variables, so
    // prepare must run on each new shop before run reads them.
    static QString batch;
    static QString planId;
    const auto escrowed = [](Shop &shop) { batch = shop.escrow(); };
    const auto planned = [](Shop &shop) { planId = shop.plan().id; };
    return {
        { "legacy collection", false, "financial_transactions WHERE type = 'collection'",
          "payment_recorded", CustomersController::kCollectionAction, [](Shop &) {},
          [](Shop &shop) { shop.collect(); } },
        { "legacy manual debt", false, "financial_transactions WHERE type = 'manual_debt'",
          "manual_debt_created", CustomersController::kManualDebtAction, [](Shop &) {},
          [](Shop &shop) {
              awaitTask(shop.box->read(customersControllerProvider)
                                ->recordManualDebt(QStringLiteral("c1"), QStringLiteral("veresiye"),
                                                   40));
          } },
        { "Core Next manual debt", true, "ledger_entries", "manual_debt_created",
          CustomersController::kManualDebtAction, [](Shop &) {},
          [](Shop &shop) {
              // The row condition of this case is the whole ledger_entries table, which works
              // because the tests compare with a count taken before the move and expect exactly
              // one more.
              awaitTask(shop.box->read(customersControllerProvider)
                                ->recordManualDebt(QStringLiteral("c1"), QString(), 40));
          } },
        { "installment plan", false, "customer_installment_plans", "installment_plan_created",
          InstallmentsNotifier::kInstallmentAction, [](Shop &) {},
          [](Shop &shop) {
              shop.installments().createPlan(QStringLiteral("c1"), QStringLiteral("televizyon"),
                                             QStringLiteral("cash"),
                                             QDateTime(QDate(2027, 1, 15), QTime(12, 0)), 4, 100,
                                             900);
          } },
        { "installment payment", false, "customer_installments WHERE paid_amount > 0",
          "payment_recorded", InstallmentsNotifier::kInstallmentAction, planned,
          [](Shop &shop) {
              // Paying changes an installment row that already exists. The count is therefore of
              // rows with a paid amount above zero, which goes from 0 to 1 when the first of the
              // three is paid.
              const auto due = shop.installments().getInstallmentsForPlan(planId);
              shop.installments().payInstallment(QStringLiteral("c1"), due.at(0).id, QString(),
                                                 QStringLiteral("cash"), 100);
          } },
        { "plan cancellation", false, "customer_installment_plans WHERE status = 'cancelled'",
          "installment_plan_cancelled", InstallmentsNotifier::kInstallmentAction, planned,
          [](Shop &shop) { shop.installments().cancelPlan(QStringLiteral("c1"), planId); } },
        { "hazelnut price cut", false, "hazelnut_price_cuts", "hazelnut_price_cut",
          HazelnutController::kPriceCutAction, escrowed,
          [](Shop &shop) {
              shop.hazelnut().cutEscrowPrice(QStringLiteral("c1"), QStringLiteral("AYŞE"), batch,
                                             100, 400, QStringLiteral("ACCOUNT_CREDIT"),
                                             std::nullopt);
          } },
        { "hazelnut bulk price cut", false, "hazelnut_price_cuts", "hazelnut_price_cut",
          HazelnutController::kPriceCutAction, escrowed,
          [](Shop &shop) {
              // No batch is named here, unlike in the single cut. The prepared shop has one batch
              // of this customer, so one price cut row is expected.
              shop.hazelnut().cutBulkEscrowPrice(QStringLiteral("c1"), QStringLiteral("AYŞE"), 100,
                                                 400, QStringLiteral("CASH_PAID"), std::nullopt);
          } },
        { "hazelnut advance", false, "financial_transactions WHERE type = 'manual_debt'",
          "hazelnut_advance", HazelnutController::kAdvanceAction, [](Shop &) {},
          [](Shop &shop) {
              // The advance is booked as a manual_debt transaction but audited as
              // hazelnut_advance, so its money condition equals that of the legacy manual debt
              // while its audit condition does not.
              shop.hazelnut().recordAdvancePayment(QStringLiteral("c1"), QStringLiteral("AYŞE"),
                                                   2500, QStringLiteral("cash"), 1500,
                                                   QStringLiteral("2027"), std::nullopt);
          } },
    };
}

// The static helpers below hide those of the same name in MoneyAuditTest, so the tests here count
// and install by MoneyMove. The TearDown of the base still runs after each test.
class MoneyMoveTest : public MoneyAuditTest
{
protected:
    static qint64 count(Shop &shop, const MoneyMove &move, const QString &rows)
    {
        return move.coreNext ? shop.coreCount(rows) : shop.legacyCount(rows);
    }
    static qint64 money(Shop &shop, const MoneyMove &move)
    {
        return count(shop, move, QString::fromLatin1(move.moneyRows));
    }
    // The move's audit entries: in its own file, then in the other one.
    static std::pair<qint64, qint64> audits(Shop &shop, const MoneyMove &move)
    {
        // The entry must also name the customer c1 as its entity; one filed under a plan, batch or
        // transaction id would not be counted.
        const QString rows = QStringLiteral("audit_events WHERE event_type = '%1' AND "
                                            "entity_id = 'c1'")
                                     .arg(QLatin1String(move.auditEvent));
        const qint64 own = count(shop, move, rows);
        const qint64 other = move.coreNext ? shop.legacyCount(rows) : shop.coreCount(rows);
        return { own, other };
    }
    static void install(Shop &shop, const MoneyMove &move, const char *sql)
    {
        if (move.coreNext)
            shop.core.executor().execute(QString::fromUtf8(sql));
        else
            shop.gateway.execute(QString::fromUtf8(sql));
    }
};

TEST_F(MoneyMoveTest, EachMoveCommitsWithItsAuditEntryOrNotAtAll)
{
    for (const MoneyMove &move : moneyMoves()) {
        SCOPED_TRACE(move.name);
        {
            // The run without a fault has its own shop and scope. It shows that the move really
            // adds a row and an entry, without which the unchanged counts under a fault would
            // prove nothing.
            Shop shop(move.coreNext);
            move.prepare(shop);
            const qint64 before = money(shop, move);
            move.run(shop);
            EXPECT_EQ(money(shop, move), before + 1);
            EXPECT_EQ(audits(shop, move), std::pair(qint64(1), qint64(0)));
        }
        for (const Fault fault : { Fault::auditRefused, Fault::commitFails }) {
            SCOPED_TRACE(faultName(fault));
            Shop shop(move.coreNext);
            move.prepare(shop);
            const qint64 before = money(shop, move);
            install(shop, move, faultSql(fault));
            EXPECT_ANY_THROW(move.run(shop));
            processEvents();
            EXPECT_EQ(money(shop, move), before);
            EXPECT_EQ(audits(shop, move), std::pair(qint64(0), qint64(0)));
        }
    }
}

// Without the payments permission a move is refused before anything is written, naming the
// action for the refusal dialog; seeing the customers is not enough.
TEST_F(MoneyMoveTest, AMoveNeedsThePaymentsPermission)
{
    struct Refused
    {
        const char *who;
        std::optional<AuthUser> user;
    };
    const Refused refused[] = {
        { "nobody signed in", std::nullopt },
        { "staff with the defaults", roleUser(UserRole::staff) },
        { "a cashier who may only see customers",
          roleUser(UserRole::cashier, QStringList { QStringLiteral("customers:view") }) },
    };
    for (const MoneyMove &move : moneyMoves()) {
        for (const Refused &r : refused) {
            SCOPED_TRACE(std::string(move.name) + ", " + r.who);
            Shop shop(move.coreNext, r.user);
            move.prepare(shop); // the batch and the plan need no permission of their own
            const qint64 before = money(shop, move);
            // Counts entries of every type in the legacy file, after prepare, so that whatever the
            // setup recorded there is already included.
            const qint64 auditsBefore = shop.legacyCount(QStringLiteral("audit_events"));
            try {
                move.run(shop);
                // Reached only when run returns normally. The handlers below then separate the
                // expected refusal from any other exception, so a move that fails for another
                // reason does not pass as refused.
                ADD_FAILURE() << "not refused";
            } catch (const PermissionDeniedError &e) {
                EXPECT_EQ(e.actionLabel(), move.action);
                EXPECT_EQ(e.message(), PermissionGuard::denialMessage(move.action));
            } catch (...) {
                ADD_FAILURE() << "failed otherwise";
            }
            EXPECT_EQ(money(shop, move), before);
            EXPECT_EQ(shop.legacyCount(QStringLiteral("audit_events")), auditsBefore);
        }
    }
}

// The default roles that record money today go on doing so: owners and system administrators
// through the guard, the other roles through the payments key of their default lists.
TEST_F(MoneyMoveTest, TheDefaultRolesThatRecordMoneyStillDo)
{
    for (const UserRole role : { UserRole::owner, UserRole::admin, UserRole::sysadmin,
                                 UserRole::manager, UserRole::cashier }) {
        for (const MoneyMove &move : moneyMoves()) {
            SCOPED_TRACE(userRoleName(role).toStdString() + ", " + move.name);
            // The owner is given an explicitly empty permission list, so success can come only
            // from the role itself. The other roles pass std::nullopt and get the list roleUser
            // chooses for them.
            Shop shop(move.coreNext, roleUser(role, role == UserRole::owner
                                                            ? std::optional(QStringList())
                                                            : std::nullopt));
            move.prepare(shop);
            // Taken after prepare, as in the other tests; an increase of one shows that the move
            // was really booked, which the absence of an exception alone would not.
            const qint64 before = money(shop, move);
            EXPECT_NO_THROW(move.run(shop));
            EXPECT_EQ(money(shop, move), before + 1);
        }
    }
}

} // namespace
} // namespace korvane::test
