/*
 * Runs the customer screens' actions against a real test database and checks four effects: the
 * stored rows, the audit trail, the rebuilt views and the sync requests. The fixture replaces the
 * card terminal with a recording double and counts syncs through a callback. A test seeds
 * customers and ledger rows, fetches a settled list holder, awaits an action on it and reads the
 * results back with SQL. Because a successful action rebuilds the list, the holder is fetched
 * again before the next one.
 */
#include "providers/customers/customer_providers.h"

#include "domain/hardware/physical_card_payment_service.h"
#include "infrastructure/repositories/customers/customer_fixture.h"
#include "infrastructure/repositories/sqlite_audit_repository.h"
#include "infrastructure/repositories/sqlite_sale_repository.h"
#include "platform/errors/app_error.h"
#include "platform/prefs/in_memory_preferences.h"
#include "providers/auth/audit_providers.h"
#include "providers/customers/installment_providers.h"
#include "providers/sales/card_payment_providers.h"
#include "providers/sync/sync_trigger_providers.h"
#include "support/await_task.h"
#include "support/settled_holder.h"

#include <functional>

namespace korvane::test {
namespace {

// The card contract as a terminal that approves (or declines) and a journal that remembers what
// the caller marked.
class RecordingCardPayments final : public IPhysicalCardPaymentService
{
public:
    // Holds approved charges only; its size also numbers the journal ids.
    QStringList authorized; // idempotency keys, one per charge
    QStringList committed; // journal id + " " + local reference
    QStringList unreconciled; // journal id + " " + error
    bool decline = false;

    // Being a coroutine, it hands a decline to the caller as an exception when the task is
    // awaited. The throw comes before the key is noted, so a declined charge leaves no trace. The
    // first approved charge gets journal-1, the second journal-2.
    QCoro::Task<AuthorizedCardPayment>
    authorize(QString key, double amount, std::optional<QString>, QString) override
    {
        checkAmount(amount);
        if (decline)
            throw HardwareFailure(QStringLiteral("POS_NOT_APPROVED"), QStringLiteral("Red"));
        authorized << key;
        co_return AuthorizedCardPayment { .journalId
                                          = QStringLiteral("journal-%1").arg(authorized.size()),
                                          .result
                                          = { .decision = TerminalDecision::approved,
                                              .terminalTransactionId = QStringLiteral("tt-1"),
                                              .authorizationCode = QStringLiteral("A1") } };
    }
    void markLocalCommit(const AuthorizedCardPayment &payment, const QString &reference) override
    {
        committed << payment.journalId + QLatin1Char(' ') + reference;
    }
    void markUnreconciled(const AuthorizedCardPayment &payment, const QString &error) override
    {
        unreconciled << payment.journalId + QLatin1Char(' ') + error;
    }
};

class CustomerActionsTest : public CustomerStoreTest
{
protected:
    // Overrides are fixed when the container is built, so the card double is added to the list
    // before that. The lambda counts sync requests in the fixture.
    void SetUp() override
    {
        CustomerStoreTest::SetUp();
        std::vector<ProviderOverride> overrides = customerOverrides([this] { ++syncRequests; });
        overrides.push_back(physicalCardPaymentServiceProvider.overrideWithValue(cards));
        box = std::make_unique<Container>(std::move(overrides));
    }

    // The container goes first, because its holders work on the database that the base class tears
    // down.
    void TearDown() override
    {
        box.reset();
        CustomerStoreTest::TearDown();
    }

    // Reads the holder and waits until its first load is over, so an action does not start on a
    // list that is still loading.
    template<class Holder>
    std::shared_ptr<Holder> settled(const Provider<Holder> &p)
    {
        return test::settled(*box, p);
    }

    // The audit trail as "event: notes" texts, oldest first.
    QStringList audits()
    {
        QStringList events;
        // Sorting by rowid gives insertion order, which is what makes last() the newest event.
        for (const Json &row : gateway.rawQuery(
                     QStringLiteral("SELECT event_type, notes FROM audit_events ORDER BY rowid")))
            events << row["event_type"].get<QString>() + QStringLiteral(": ")
                            + row["notes"].get<QString>();
        return events;
    }

    // Returns ledger rows of every type, so a debt seeded by the test counts as one.
    Rows ledger()
    {
        return gateway.rawQuery(QStringLiteral("SELECT * FROM financial_transactions"));
    }

    // The error text a list was left with, empty when it holds data.
    static QString errorOf(const CustomersController &list)
    {
        return list.state().hasError() ? list.state().error().message : QString();
    }

    std::shared_ptr<RecordingCardPayments> cards = std::make_shared<RecordingCardPayments>();
    std::unique_ptr<Container> box;
    int syncRequests = 0;
};

TEST_F(CustomerActionsTest, DeletingNeedsABalanceWithinOneKurusOfZero)
{
    // The limit is inclusive: 0.01 passes and 0.011 is refused, although the message rounds it to
    // ₺0.01. The last sum comes out slightly above 0.01 in binary floating point, so a plain
    // comparison with 0.01 would wrongly refuse it.
    const struct
    {
        const char *id;
        // The sign is the reverse of the stored balance, where a debt is negative.
        double debt; // owed (negative: a credit)
        const char *refusal;
    } cases[] = {
        { "d1", 0.01, "" },
        { "d2",
          0.011,
          "Bakiyesi sıfır olmayan müşteri silinemez. Müşterinin ₺0.01 borcu "
          "bulunmaktadır. Lütfen önce bakiyeyi kapatınız." },
        { "d3",
          -25,
          "Bakiyesi sıfır olmayan müşteri silinemez. Müşterinin ₺25.00 alacağı "
          "bulunmaktadır. Lütfen önce bakiyeyi kapatınız." },
        { "d4", 0.1 + 0.2 - 0.29, "" }, // 0.01 with the noise of summed reals
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        const QString id = QString::fromLatin1(c.id);
        addCustomer({ c.id, "SİLİNECEK" });
        // A credit is created as a collection without a debt: -25 becomes a collection of 25.
        if (c.debt > 0)
            debt(id + QStringLiteral("-t"), id, c.debt, at(1));
        else
            collection(id + QStringLiteral("-t"), id, -c.debt, at(1));
        // The trail grows over the cases, so only the events after this point belong to the
        // current one.
        const QStringList before = audits();

        auto list = settled(customersControllerProvider);
        awaitTask(list->deleteCustomer(id, QStringLiteral("u9"), QStringLiteral("MÜDÜR")));
        // A refused delete does not throw; its message is found in the error state of the same
        // holder.
        EXPECT_EQ(errorOf(*list), QString::fromUtf8(c.refusal));
        // The first character of the refusal tells whether one is expected: the customer must
        // still exist exactly when the text is not empty.
        EXPECT_EQ(customers->findById(id).has_value(), *c.refusal != 0);
        const QStringList written = audits().mid(before.size());
        EXPECT_EQ(written,
                  *c.refusal ? QStringList()
                             : QStringList {
                                     QStringLiteral("entity_deleted: Varlık Silindi (customer): "
                                                    "SİLİNECEK") });
    }
    // An id that names no customer is still recorded, under a name that says so.
    awaitTask(settled(customersControllerProvider)
                      ->deleteCustomer(QStringLiteral("yok"),
                                       QStringLiteral("u9"),
                                       QStringLiteral("MÜDÜR")));
    EXPECT_EQ(audits().last(),
              QStringLiteral("entity_deleted: Varlık Silindi (customer): Bilinmeyen Müşteri"));
}

TEST_F(CustomerActionsTest, AddingRefusesDuplicatesAndUpdatingAllowsASharedPhone)
{
    addCustomer({ "c1", "AYŞE YILMAZ", "05321112233" });
    addCustomer({ "c2", "MEHMET", "05324445566" });
    auto list = settled(customersControllerProvider);
    // Runs an action and returns the text of the AppError it throws, or an empty string on
    // success. Other exception types pass through and fail the test.
    const auto message = [&](const std::function<QCoro::Task<>()> &action) {
        try {
            awaitTask(action());
        } catch (const AppError &e) {
            return e.message();
        }
        return QString();
    };

    // The same name and phone, written differently, is refused even when forced.
    CustomerEntity same { .id = "n1", .name = "ayşe yılmaz", .phone = "0532 111 22 33" };
    EXPECT_EQ(message([&] { return list->addCustomer(same, true); }),
              QStringLiteral("Bu isim ve telefon numarasına sahip müşteri zaten kayıtlı: AYŞE "
                             "YILMAZ (05321112233)"));
    // Runs the refused action a second time, since message() keeps the text but loses the type.
    // That is possible because a refusal writes nothing.
    EXPECT_THROW(awaitTask(list->addCustomer(same, true)), DuplicateCustomerException);
    // Only the phone matches here, so unlike a full duplicate this customer can be added with
    // force.
    CustomerEntity sharing { .id = "n2", .name = "FATMA", .phone = "05321112233" };
    EXPECT_EQ(message([&] { return list->addCustomer(sharing); }),
              QStringLiteral("Bu telefon numarası başka bir müşteride kayıtlı: AYŞE YILMAZ"));
    EXPECT_THROW(awaitTask(list->addCustomer(sharing)), CustomerPhoneConflictException);
    EXPECT_FALSE(customers->exists(QStringLiteral("n2")));
    // Refused attempts leave no audit event, so the first one appears with the forced add below.
    EXPECT_TRUE(audits().isEmpty());

    awaitTask(list->addCustomer(sharing, true));
    EXPECT_TRUE(customers->exists(QStringLiteral("n2")));
    EXPECT_EQ(audits().last(), QStringLiteral("customer_created: Yeni müşteri eklendi: FATMA"));

    // MEHMET takes AYŞE's phone: allowed on update; taking her name too is not.
    list = settled(customersControllerProvider);
    CustomerEntity mehmet = *customers->findById(QStringLiteral("c2"));
    mehmet.phone = QStringLiteral("05321112233");
    // Updating takes no force flag: a shared phone alone is accepted.
    awaitTask(list->updateCustomer(mehmet));
    EXPECT_EQ(customers->findById(QStringLiteral("c2"))->phone, QStringLiteral("05321112233"));
    EXPECT_EQ(audits().last(),
              QStringLiteral("customer_updated: Müşteri Güncellendi: MEHMET "
                             "(Eski bakiye: ₺0.0, Yeni bakiye: ₺0.0)"));
    // With c1's phone already taken over, the matching name makes c2 a full duplicate, and case
    // does not matter.
    mehmet.name = QStringLiteral("Ayşe Yılmaz");
    list = settled(customersControllerProvider);
    EXPECT_EQ(message([&] { return list->updateCustomer(mehmet); }),
              QStringLiteral("Bu isim ve telefon numarasına sahip başka bir müşteri zaten "
                             "kayıtlı: AYŞE YILMAZ (05321112233)"));

    // A write that fails ends in the error state and reaches the caller, so the form says so.
    CustomerEntity clash { .id = "c1", .name = "BAŞKA", .phone = "05550000000" };
    list = settled(customersControllerProvider);
    const QString failure = message([&] { return list->addCustomer(clash, true); });
    EXPECT_FALSE(failure.isEmpty());
    // The same text must arrive both ways: thrown to the caller and kept in the list's state.
    EXPECT_EQ(errorOf(*list), failure);
}

TEST_F(CustomerActionsTest, AManualDebtWithoutANoteIsAuditedInTheCustomersName)
{
    addCustomer({ "c1", "AYŞE" });
    // Empty and blank notes fall back to a sentence with the customer's name; a real note is
    // trimmed and used as it is.
    const struct
    {
        const char *note;
        const char *audited;
    } cases[] = {
        { "", "manual_debt_created: AYŞE için elle borç eklendi" },
        { "   ", "manual_debt_created: AYŞE için elle borç eklendi" },
        { " eski defter ", "manual_debt_created: eski defter" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.note);
        awaitTask(
                settled(customersControllerProvider)
                        ->recordManualDebt(QStringLiteral("c1"), QString::fromUtf8(c.note), 12.5));
        EXPECT_EQ(audits().last(), QString::fromUtf8(c.audited));
    }
    // The query has no order, which does not matter here: the three events carry the same amount.
    EXPECT_EQ(gateway.rawQuery(QStringLiteral("SELECT new_value FROM audit_events"))
                      .at(0)["new_value"],
              "Borç: ₺12.50");
    // Three debts of 12.50 add up to 37.50, stored as a negative balance.
    EXPECT_DOUBLE_EQ(storedBalance(QStringLiteral("c1")), -37.5);
    // A refused amount is thrown and audited nowhere.
    EXPECT_THROW(awaitTask(settled(customersControllerProvider)
                                   ->recordManualDebt(QStringLiteral("c1"), QString(), 0)),
                 ArgumentError);
    EXPECT_EQ(audits().size(), 3);
}

TEST_F(CustomerActionsTest, ADeclinedCardCollectionWritesNothing)
{
    addCustomer({ "c1", "AYŞE" });
    debt(QStringLiteral("t1"), QStringLiteral("c1"), 100, at(1));
    // Set before the collection is submitted, so the terminal refuses before anything is recorded.
    cards->decline = true;
    auto list = settled(collectionCustomersControllerProvider);
    EXPECT_THROW(awaitTask(list->submitCollection(
                         QStringLiteral("c1"), QStringLiteral("card"), QString(), 40)),
                 HardwareFailure);
    // The one row is the seeded debt.
    EXPECT_EQ(ledger().size(), 1u);
    EXPECT_TRUE(audits().isEmpty());
    EXPECT_TRUE(cards->committed.isEmpty());
    // No money was taken, so there is nothing to reconcile.
    EXPECT_TRUE(cards->unreconciled.isEmpty());
    EXPECT_EQ(syncRequests, 0);
}

TEST_F(CustomerActionsTest, AFailedRecordingIsUnreconciledAndItsRetryChargesTheCardOnce)
{
    addCustomer({ "c1", "AYŞE" });
    debt(QStringLiteral("t1"), QStringLiteral("c1"), 100, at(1));
    // Created after the debt is seeded, since it blocks every insert into the ledger from here on.
    // The card is charged first and the recording then fails, which is the state under test. A
    // TEMP trigger exists only on its own connection, so it works because the code under test
    // shares that connection.
    gateway.rawUpdate(QStringLiteral("CREATE TEMP TRIGGER full_disk BEFORE INSERT ON "
                                     "financial_transactions BEGIN SELECT RAISE(ABORT, "
                                     "'disk dolu'); END"));
    // Fetches the holder anew on each call but keeps customer, method, note and amount the same,
    // which makes the second call a retry of the first.
    const auto submit = [&] {
        return settled(collectionCustomersControllerProvider)
                ->submitCollection(
                        QStringLiteral("c1"), QStringLiteral("card"), QStringLiteral("kasa"), 40);
    };
    EXPECT_ANY_THROW(awaitTask(submit()));
    // The charge went through but has no ledger row, so the journal entry is marked with the
    // database's error text.
    ASSERT_EQ(cards->unreconciled.size(), 1);
    EXPECT_TRUE(cards->unreconciled.first().startsWith(u"journal-1 "));
    EXPECT_TRUE(cards->unreconciled.first().contains(u"disk dolu"));
    EXPECT_EQ(ledger().size(), 1u);
    EXPECT_TRUE(audits().isEmpty());

    gateway.rawUpdate(QStringLiteral("DROP TRIGGER full_disk"));
    // The approved payment of the first attempt is used again: one authorization in total, and
    // journal-1 is now committed.
    awaitTask(submit());
    EXPECT_EQ(cards->authorized.size(), 1);
    EXPECT_TRUE(cards->authorized.first().startsWith(u"collection-c1-"));
    EXPECT_EQ(cards->committed, QStringList { QStringLiteral("journal-1 collection-c1") });
    const Rows rows = gateway.rawQuery(QStringLiteral(
            "SELECT metadata FROM financial_transactions WHERE type = 'collection'"));
    // The metadata ties the ledger row to the original charge, with the terminal ids from the
    // first attempt.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(*json::parse(rows[0]["metadata"].get<QString>().toUtf8()),
              Json::object({ { "notes", "kasa" },
                             { "terminal_journal_id", "journal-1" },
                             { "terminal_transaction_id", "tt-1" },
                             { "terminal_authorization_code", "A1" } }));
    // The debt of 100 less the 40 collected once.
    EXPECT_DOUBLE_EQ(storedBalance(QStringLiteral("c1")), -60);
    EXPECT_EQ(audits(),
              QStringList {
                      QStringLiteral("payment_recorded: Tahsilat/Ödeme Yapıldı: AYŞE (card)") });

    // Once recorded, the next collection of the same amount is a new charge.
    awaitTask(submit());
    EXPECT_EQ(cards->authorized.size(), 2);
}

TEST_F(CustomerActionsTest, EachActionRebuildsTheViewsItChangedAndAsksForASync)
{
    addCustomer({ "c1", "AYŞE" });
    addCustomer({ "c2", "ALİ" });
    using Action = std::function<QCoro::Task<>()>;
    const QString c1 = QStringLiteral("c1");
    // The cases run in order on one database: c2 is renamed before it is deleted, and its zero
    // balance is what allows the delete.
    const struct
    {
        const char *name;
        // Works in two steps. The outer function fetches the settled holder, the inner one runs
        // the action, so loading is done before the views are noted. The captured shared pointer
        // keeps the holder alive while the action replaces it in the container.
        std::function<Action()> action;
        bool screenList; // the customers screen's own list
        bool collectionList; // the collection screen's
        bool account; // the five views of c1's account
    } cases[] = {
        { "add",
          [&] {
              return [l = settled(customersControllerProvider)] {
                  return l->addCustomer({ .id = "n1", .name = "YENİ" });
              };
          },
          true,
          true,
          false },
        { "update",
          [&] {
              return [l = settled(customersControllerProvider)] {
                  return l->updateCustomer({ .id = "c2", .name = "ALİ VELİ" });
              };
          },
          true,
          true,
          false },
        { "delete",
          [&] {
              return [l = settled(customersControllerProvider)] {
                  return l->deleteCustomer(QStringLiteral("c2"), {}, {});
              };
          },
          true,
          true,
          false },
        { "collection",
          [&] {
              return [l = settled(customersControllerProvider), c1] {
                  return l->recordCollection(c1, QStringLiteral("cash"), {}, {}, 5);
              };
          },
          true,
          true,
          true },
        { "manual debt",
          [&] {
              return [l = settled(customersControllerProvider), c1] {
                  return l->recordManualDebt(c1, {}, 5);
              };
          },
          true,
          true,
          true },
        // The collection screen's list rebuilds itself, not the customers screen's.
        { "cash collection screen",
          [&] {
              return [l = settled(collectionCustomersControllerProvider), c1] {
                  return l->submitCollection(c1, QStringLiteral("cash"), {}, 5);
              };
          },
          false,
          true,
          true },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Pointers to void let views of different types be compared by address. Holding the old
        // ones also keeps them alive, so a rebuilt view cannot get the same address and look
        // unchanged.
        const auto account = [&] {
            return std::vector<std::shared_ptr<void>> {
                box->read(customerTransactionsProvider(c1)),
                box->read(customerBalanceDetailsProvider(c1)),
                box->read(customerDetailProvider(c1)),
                box->read(customerInstallmentsProvider(c1)),
                box->read(customerInstallmentPlansProvider(c1)),
            };
        };
        // These views must be rebuilt by every action, so the table has no column for them.
        const auto others = [&] {
            return std::vector<std::shared_ptr<void>> {
                settled(salesCustomersControllerProvider),
                settled(ordersCustomersControllerProvider),
                box->read(customerBalanceSummaryProvider),
                box->read(customerLookupMapProvider),
            };
        };
        const Action action = c.action();
        const auto screen = settled(customersControllerProvider);
        const auto collecting = settled(collectionCustomersControllerProvider);
        const auto accountBefore = account();
        const auto othersBefore = others();
        const int syncsBefore = syncRequests;

        awaitTask(action());
        // Exactly one request per action, even when it rebuilds many views.
        EXPECT_EQ(syncRequests, syncsBefore + 1);
        // A different object behind the same provider means that the view was rebuilt.
        EXPECT_EQ(box->read(customersControllerProvider) != screen, c.screenList);
        EXPECT_EQ(box->read(collectionCustomersControllerProvider) != collecting, c.collectionList);
        const auto accountAfter = account();
        for (size_t i = 0; i < accountAfter.size(); ++i)
            EXPECT_EQ(accountAfter[i] != accountBefore[i], c.account) << "account view " << i;
        const auto othersAfter = others();
        for (size_t i = 0; i < othersAfter.size(); ++i)
            EXPECT_NE(othersAfter[i], othersBefore[i]) << "view " << i;
    }
    // The ledger rows read again show what the actions wrote.
    EXPECT_EQ(box->read(customerTransactionsProvider(c1))->valueOrNull()->size(), 3);
}

TEST_F(CustomerActionsTest, TheItemsOfALedgerRowComeFromItsOrderElseItsSale)
{
    Json product = Json::object({ { "id", "p1" },
                                  { "name", "ÇAY" },
                                  { "price", 40.0 },
                                  { "quantity", 10 },
                                  { "created_at", "n" },
                                  { "updated_at", "n" } });
    gateway.insert(QStringLiteral("products"), product);
    // A null name leaves `product_name` out, so the name has to come from the product table or a
    // fallback.
    const auto item = [](const char *productId, const char *name, double quantity) {
        Json i = Json::object(
                { { "product_id", productId }, { "quantity", quantity }, { "unit_price", 2.5 } });
        if (name)
            i["product_name"] = name;
        return i;
    };
    SaleEntity sale;
    sale.id = QStringLiteral("ord-7");
    // Matches the single item: 2 × 2.5.
    sale.totalAmount = sale.paidAmount = 5;
    sale.createdAt = clock->now();
    sale.items = { item("p1", "Çay", 2) };
    SqliteSaleRepository(std::make_shared<DbGatewayImpl>(database)).create(sale);
    // The same sale is stored under a second id, so one is reached after the order lookup fails
    // and the other directly by its prefix.
    sale.id = QStringLiteral("sale-8");
    SqliteSaleRepository(std::make_shared<DbGatewayImpl>(database)).create(sale);

    // An order store that knows "ord-9" and "x-1" only; it is never asked about "sale-" rows.
    QStringList asked;
    // Replaces the container from SetUp; this test needs only the database and the order lookup.
    box = std::make_unique<Container>(std::vector {
            ownDatabase(),
            orderItemsLookupProvider.overrideWithValue(std::make_shared<OrderItemsLookup>(
                    [&](const QString &id) -> std::optional<QList<Json>> {
                        // Notes each id that is looked up, so the test can also prove which
                        // references never got here.
                        asked << id;
                        if (id == u"ord-9")
                            return QList<Json> { item("p1", nullptr, 1),
                                                 item("p404", nullptr, 3),
                                                 item("", nullptr, 1),
                                                 Json("not a map") };
                        // An empty list means a known order without items and ends the search;
                        // nullopt means no such order and leads on to the sale.
                        if (id == u"x-1")
                            return QList<Json> {};
                        return std::nullopt;
                    })),
    });
    // Renders each item as name, "x" and quantity, so 3 of p404 read "Ürün #p404x3".
    const auto names = [&](const char *reference) {
        QStringList shown;
        for (const Json &i :
             *box->read(transactionItemsProvider(QString::fromUtf8(reference)))->valueOrNull())
            shown << i["name"].get<QString>() + QLatin1Char('x')
                            + QString::number(i["quantity"].get<double>());
        return shown;
    };
    // Three fallbacks in turn: the product's name, a label built from an unknown product id, and a
    // general label when the id is empty. The entry that is no map is dropped, so four items give
    // three.
    EXPECT_EQ(names("ord-9"), QStringList({ "ÇAYx1", "Ürün #p404x3", "Hizmet / Kalemx1" }));
    // The name is spelled as in the sale item, "Çay", and not as in the product table, "ÇAY": a
    // name stored with the item wins.
    EXPECT_EQ(names(" ord-7 "), QStringList({ "Çayx2" })); // no such order: the sale
    EXPECT_EQ(names("sale-8"), QStringList({ "Çayx2" }));
    EXPECT_EQ(names("x-1"), QStringList());
    EXPECT_EQ(names(""), QStringList());
    // The ids arrive trimmed, and neither the "sale-" reference nor the empty one was looked up as
    // an order.
    EXPECT_EQ(asked, QStringList({ "ord-9", "ord-7", "x-1" }));
}

} // namespace
} // namespace korvane::test
