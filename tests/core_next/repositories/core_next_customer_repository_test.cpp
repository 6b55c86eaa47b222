/*
 * Runs the customer repository against the fixture's database and checks the rows it leaves, the
 * entities it reads back and the sync events it records. Tests write through the repository, or
 * seed customers and ledger entries straight into the tables when they need chosen balances, flags
 * and dates. Rows hold money as whole kurus and entities as lira, and a negative balance is a
 * debt. Customers must be seeded before the ledger entries that point at them.
 */
#include "../checkout/core_next_shop.h"
#include "core_next/domain/models/sync_mutation.h"
#include "core_next/infrastructure/repositories/core_next_customer_repository.h"

namespace korvane::test {
namespace {

class CoreNextCustomersTest : public CoreNextShop
{
protected:
    void person(const QString &id, const QString &name, const QString &phone, qint64 balance = 0,
                int active = 1, int deleted = 0)
    {
        Json row = Json::object();
        row["id"] = id;
        row["name"] = name;
        row["phone"] = phone.isEmpty() ? Json() : Json(phone);
        row["balance_cents"] = balance;
        row["is_active"] = active;
        row["is_deleted"] = deleted;
        row["updated_at"] = 1765000000000LL;
        database->executor().insert(QStringLiteral("customers"), row, ConflictAlgorithm::abort);
    }

    // Adds a ledger row without touching the customer's balance: what was given to person stands
    // whatever entries follow. A test that needs the two to agree must seed both to match.
    void entry(const QString &id, const QString &customerId, const char *type, qint64 amount,
               qint64 createdAt)
    {
        Json row = Json::object();
        row["id"] = id;
        row["customer_id"] = customerId;
        row["entry_type"] = type;
        row["amount_cents"] = amount;
        row["balance_after_cents"] = 0;
        row["description"] = "";
        row["created_at"] = createdAt;
        database->executor().insert(QStringLiteral("ledger_entries"), row, ConflictAlgorithm::abort);
    }

    // Row order is insertion order, and the tests match events with writes by index. The clock can
    // stand still between writes, so a timestamp would not tell them apart.
    Rows events() { return rows(QStringLiteral("SELECT * FROM sync_events ORDER BY rowid")); }
    Json payloadOf(const Json &event)
    {
        return *json::parse(event["payload_json"].get<QString>().toUtf8());
    }

    static QStringList idsOf(const QList<CustomerEntity> &list)
    {
        QStringList ids;
        for (const CustomerEntity &c : list)
            ids << c.id;
        return ids;
    }

    core_next::CoreNextCustomerRepository repo { database };
};

// The spaces around phone and email are there for the repository to trim, and 1500.5 lira becomes
// 150050 kurus.
CustomerEntity legacyCustomer(const char *id, const char *name, double balance = 0)
{
    CustomerEntity c;
    c.id = QString::fromUtf8(id);
    c.name = QString::fromUtf8(name);
    c.phone = QStringLiteral(" 0532 111 22 33 ");
    c.email = QStringLiteral("ayse@ornek.com ");
    c.address = QStringLiteral("Çarşı Cad. 5");
    c.balance = balance;
    c.creditLimit = 1500.5;
    return c;
}

TEST_F(CoreNextCustomersTest, WritesStoreKurusAndRecordOneSyncEventEach)
{
    // The padded id is trimmed before it is stored, which is why the row is found under c1.
    // -12.345 lira is -1234.5 kurus and has to be rounded.
    EXPECT_EQ(repo.create(legacyCustomer(" c1 ", "AYŞE", -12.345)), 1);
    const Json row = one(QStringLiteral("SELECT * FROM customers WHERE id = 'c1'"));
    EXPECT_EQ(row["balance_cents"].get<qint64>(), -1235); // halves away from zero
    EXPECT_EQ(row["credit_limit_cents"].get<qint64>(), 150050);
    EXPECT_EQ(text(row["phone"]), "0532 111 22 33");
    EXPECT_EQ(text(row["email"]), "ayse@ornek.com");
    // The address is kept in the notes column, and findById turns it back into the address.
    EXPECT_EQ(text(row["notes"]), "Çarşı Cad. 5");

    const CustomerEntity back = *repo.findById(QStringLiteral("c1"));
    // The half kurus does not survive the round trip: -1235 kurus reads as -12.35.
    EXPECT_DOUBLE_EQ(back.balance, -12.35);
    EXPECT_EQ(back.address, QStringLiteral("Çarşı Cad. 5"));
    EXPECT_EQ(back.creditLimit, 1500.5);
    EXPECT_EQ(back.createdAt.toMSecsSinceEpoch(), clock->now().toMSecsSinceEpoch());

    // The customer's ledger holds the row: a second create keeps the balance and the ledger
    // entry (a replace would reset one and trip the ledger's foreign key).
    entry(QStringLiteral("le1"), QStringLiteral("c1"), "debitSale", 1000, 5);
    CustomerEntity edited = legacyCustomer("c1", "AYŞE KAYA", 99);
    edited.creditLimit = 20;
    EXPECT_EQ(repo.create(edited), 1);
    // In the same millisecond: an update with another balance, of a stored and of an unknown id.
    edited.balance = -500;
    edited.creditLimit.reset();
    EXPECT_EQ(repo.update(edited), 1);
    // No row matches, so 0 is returned, yet an event is still recorded: it is the fourth one
    // expected below.
    EXPECT_EQ(repo.update(legacyCustomer("nobody", "YOK")), 0);
    EXPECT_EQ(balanceOf(QStringLiteral("c1")), -1235);
    EXPECT_EQ(count(QStringLiteral("ledger_entries")), 1);
    EXPECT_EQ(repo.findById(QStringLiteral("c1"))->creditLimit, 20.0); // no limit given: kept

    EXPECT_EQ(repo.remove(QStringLiteral(" c1 ")), 1);
    EXPECT_EQ(repo.remove(QStringLiteral("  ")), 0);
    EXPECT_EQ(repo.findById(QStringLiteral("c1")), std::nullopt);
    EXPECT_FALSE(repo.exists(QStringLiteral("c1")));
    // Removal marks the row as deleted and keeps it. findById, exists and the lookup map pass over
    // it, while getBalance still reads the stored balance.
    EXPECT_DOUBLE_EQ(repo.getBalance(QStringLiteral("c1")), -12.35);
    EXPECT_FALSE(repo.getLookupMap().contains(QStringLiteral("c1")));

    const Rows written = events();
    ASSERT_EQ(written.size(), 5u);
    // The events carry balance and limit as stored, not as passed in: the second shows -1235
    // although create was given 99, and the third shows 2000 although update had no limit. The
    // delete event sends zero for both with is_deleted set, even though the row keeps its balance.
    // The blank id given to remove adds no event.
    const struct
    {
        const char *operation;
        const char *entity;
        qint64 balance, limit;
        int deleted;
    } expected[] = {
        { "UPSERT", "c1", -1235, 150050, 0 }, { "UPSERT", "c1", -1235, 2000, 0 },
        { "UPSERT", "c1", -1235, 2000, 0 },   { "UPSERT", "nobody", 0, 150050, 0 },
        { "DELETE", "c1", 0, 0, 1 },
    };
    QSet<QString> ids;
    for (size_t i = 0; i < written.size(); ++i) {
        SCOPED_TRACE(i);
        const Json &event = written[i];
        ids << text(event["event_id"]);
        EXPECT_TRUE(core_next::SyncMutation::matchesUuidPattern(text(event["event_id"])));
        EXPECT_EQ(text(event["entity_type"]), "customer");
        EXPECT_EQ(text(event["entity_id"]), expected[i].entity);
        EXPECT_EQ(text(event["operation"]), expected[i].operation);
        const Json payload = payloadOf(event);
        EXPECT_EQ(payload["balance_cents"].get<qint64>(), expected[i].balance);
        EXPECT_EQ(payload["credit_limit_cents"].get<qint64>(), expected[i].limit);
        EXPECT_EQ(payload["is_deleted"].get<int>(), expected[i].deleted);
    }
    EXPECT_EQ(ids.size(), 5); // unique even within one millisecond
    EXPECT_EQ(text(payloadOf(written[1])["name"]), "AYŞE KAYA");
}

// A blank name makes the sync event invalid. The customer write and its event stand or fall
// together, so the exception must leave the database as it was, for a stored customer and for a
// new id alike.
TEST_F(CoreNextCustomersTest, AWriteWhoseEventIsRefusedLeavesNothingBehind)
{
    person(QStringLiteral("k1"), QStringLiteral("KALAN"), {});
    const QString before = dump();
    CustomerEntity unnamed = legacyCustomer("k1", "   ");
    for (auto write : { &core_next::CoreNextCustomerRepository::create,
                        &core_next::CoreNextCustomerRepository::update }) {
        EXPECT_EQ(failureOf([&] { (repo.*write)(unnamed); }),
                  "Müşteri adı (name) boş olamaz (invalid_mutation).");
    }
    unnamed.id = QStringLiteral("yeni");
    EXPECT_FALSE(failureOf([&] { repo.create(unnamed); }).isEmpty());
    EXPECT_EQ(dump(), before);
}

// Seven customers are seeded but the lists show at most five: pasif is inactive and gone is
// deleted. Both have IŞIK in the name and a negative balance, so a query that forgot either flag
// would show them in the searches and among the debtors.
TEST_F(CoreNextCustomersTest, ListsSearchFilterAndSortLikeTheCustomerScreens)
{
    person(QStringLiteral("ayse"), QStringLiteral("AYŞE YILMAZ"), QStringLiteral("+90 532 111 22 33"), -10000);
    person(QStringLiteral("sukru"), QStringLiteral("şükrü öz"), QStringLiteral("0555 444 55 66"), -5000);
    person(QStringLiteral("isik"), QStringLiteral("IŞIK KAYA"), {}, 2500);
    person(QStringLiteral("ali"), QStringLiteral("Ali Işıkçı"), QStringLiteral("5321234567"), -1);
    person(QStringLiteral("yuzde"), QStringLiteral("%50 İNDİRİM"), {});
    person(QStringLiteral("pasif"), QStringLiteral("PASİF IŞIK"), {}, -900, 0);
    person(QStringLiteral("gone"), QStringLiteral("SİLİNMİŞ IŞIK"), {}, -800, 1, 1);
    // For ayse the debt dates start at 300. If the DEBIT at 100 counted, ayse would come before
    // sukru, whose debts are at 200 and 400, in the oldest-first order.
    entry(QStringLiteral("e1"), QStringLiteral("ayse"), "debitSale", 10000, 300);
    entry(QStringLiteral("e2"), QStringLiteral("ayse"), "DEBIT", 1, 100); // not a debt kind
    entry(QStringLiteral("e3"), QStringLiteral("sukru"), "MANUAL_DEBT", 5000, 200);
    entry(QStringLiteral("e4"), QStringLiteral("sukru"), "sale", 5000, 400);
    entry(QStringLiteral("e5"), QStringLiteral("ali"), "debitAdjustment", 1, 500);

    using F = CustomerBalanceFilter;
    using S = CustomerSortOption;
    // Letters are folded for the search, so sukru finds şükrü and isik finds both IŞIK and Işıkçı.
    // Phone queries are reduced to a key: 0532 123 45 67 finds the stored 5321234567. The
    // characters % and _ match literally; as wildcards they would return everyone. The date sorts
    // go by the earliest or latest debt entry, giving 200, 300, 500 for oldest and 500, 400, 300
    // for newest.
    const struct
    {
        const char *query;
        F filter;
        S sort;
        QStringList ids;
    } cases[] = {
        { "", F::all, S::nameAsc, { "yuzde", "ali", "ayse", "isik", "sukru" } },
        { "", F::all, S::nameDesc, { "sukru", "isik", "ayse", "ali", "yuzde" } },
        { "ŞÜKRÜ", F::all, S::nameAsc, { "sukru" } },
        { "sukru", F::all, S::nameAsc, { "sukru" } },
        { "IŞIK", F::all, S::nameAsc, { "ali", "isik" } },
        { "isik", F::all, S::nameAsc, { "ali", "isik" } },
        { "0532 123 45 67", F::all, S::nameAsc, { "ali" } },
        { "532 111 22 33", F::all, S::nameAsc, { "ayse" } },
        { "5551", F::all, S::nameAsc, {} },
        { "%50", F::all, S::nameAsc, { "yuzde" } },
        { "%", F::all, S::nameAsc, { "yuzde" } },
        { "_", F::all, S::nameAsc, {} },
        { "", F::debt, S::highestDebt, { "ayse", "sukru", "ali" } },
        { "", F::debt, S::lowestDebt, { "ali", "sukru", "ayse" } },
        { "", F::credit, S::nameAsc, { "isik" } },
        { "", F::clear, S::nameAsc, { "yuzde" } },
        { "", F::all, S::oldestDebt, { "sukru", "ayse", "ali", "isik", "yuzde" } },
        { "", F::all, S::newestDebt, { "ali", "sukru", "ayse", "isik", "yuzde" } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.query);
        QStringList got = idsOf(repo.findFiltered(c.filter, 50, 0, QString::fromUtf8(c.query), c.sort));
        // The first three places belong to customers with debt entries and are compared as
        // returned. Only isik and yuzde are sorted by id, and the offset of 3 needs at least three
        // results.
        if (c.sort == S::oldestDebt || c.sort == S::newestDebt) // no order among the debt-free
            std::sort(got.begin() + 3, got.end());
        EXPECT_EQ(got, c.ids) << toString(c.filter).toStdString() << " " << toString(c.sort).toStdString();
    }
    // Limit 2 after skipping 1: yuzde comes first by name and is passed over.
    EXPECT_EQ(idsOf(repo.findFiltered(F::all, 2, 1, {}, S::nameAsc)), QStringList({ "ali", "ayse" }));

    const CustomerEntity ayse = *repo.findById(QStringLiteral("ayse"));
    EXPECT_EQ(ayse.oldestDebtDate->toMSecsSinceEpoch(), 300);
    const CustomerEntity sukru = *repo.findById(QStringLiteral("sukru"));
    EXPECT_EQ(sukru.oldestDebtDate->toMSecsSinceEpoch(), 200);
    EXPECT_EQ(sukru.latestDebtDate->toMSecsSinceEpoch(), 400);
    EXPECT_EQ(repo.findById(QStringLiteral("isik"))->oldestDebtDate, std::nullopt);
    EXPECT_TRUE(repo.findById(QStringLiteral("pasif"))); // inactive customers are found

    // The plain search compares without folding, and reads phones by their key.
    EXPECT_EQ(idsOf(repo.search(QStringLiteral("532 111 22 33"))), QStringList({ "ayse" }));
    EXPECT_EQ(idsOf(repo.search(QStringLiteral("0 532 123 45 67"))), QStringList({ "ali" }));
    // A blank search gives nothing, unlike a blank query in findFiltered, which does not filter.
    EXPECT_EQ(idsOf(repo.search(QStringLiteral("  "))), QStringList());
    EXPECT_EQ(idsOf(repo.findAll()), QStringList({ "yuzde", "ali", "ayse", "isik", "sukru" }));
    EXPECT_EQ(idsOf(repo.getDebtors()), QStringList({ "ayse", "sukru", "ali" }));
    EXPECT_EQ(repo.count(), 5);
}

TEST_F(CoreNextCustomersTest, FiguresLookupsAndDuplicates)
{
    // a and b hold the same number written differently. Both reduce to the key 5321112233, which
    // the duplicate cases below build on.
    person(QStringLiteral("a"), QStringLiteral("ayşe"), QStringLiteral("0532 111 22 33"), -1234);
    person(QStringLiteral("b"), QStringLiteral("Berk"), QStringLiteral("5321112233"), 5000);
    person(QStringLiteral("c"), QStringLiteral("CEM"), {}, 0);
    person(QStringLiteral("p"), QStringLiteral("PASİF"), {}, -300, 0);
    entry(QStringLiteral("k1"), QStringLiteral("a"), "collection", 700, 1);
    entry(QStringLiteral("k2"), QStringLiteral("a"), "CREDIT_COLLECTION", 300, 2);
    entry(QStringLiteral("k3"), QStringLiteral("a"), "creditAdjustment", 5, 3);
    entry(QStringLiteral("k4"), QStringLiteral("a"), "creditRefund", 1000, 4); // not a payment

    EXPECT_DOUBLE_EQ(repo.getTotalDebt(QStringLiteral("a")), 12.34);
    EXPECT_DOUBLE_EQ(repo.getTotalDebt(QStringLiteral("b")), 0.0);
    // 700 + 300 + 5 = 1005 kurus; with the refund of 1000 it would be 20.05.
    EXPECT_DOUBLE_EQ(repo.getTotalPaid(QStringLiteral("a")), 10.05);
    EXPECT_DOUBLE_EQ(repo.getBalance(QStringLiteral("yok")), 0.0);

    const CustomerBalanceSummary all = repo.getBalanceSummary({});
    // The inactive customer's 300 kurus of debt is left out, or this would be 15.34.
    EXPECT_DOUBLE_EQ(all.totalDebt, 12.34);
    EXPECT_DOUBLE_EQ(all.totalCredit, 50.0);
    EXPECT_EQ(std::tuple(all.debtorCount, all.creditCount, all.clearCount), std::tuple(1, 1, 1));
    const CustomerBalanceSummary phone = repo.getBalanceSummary(QStringLiteral("532 111"));
    EXPECT_EQ(std::tuple(phone.debtorCount, phone.creditCount, phone.clearCount), std::tuple(1, 1, 0));

    const QHash<QString, QString> lookup = repo.getLookupMap();
    // Names come back in upper case, and inactive customers are included.
    EXPECT_EQ(lookup.value(QStringLiteral("a")), "AYŞE");
    EXPECT_EQ(lookup.value(QStringLiteral("p")), "PASİF");

    using D = CustomerDuplicateStatus;
    // A name alone is no duplicate: CEM without a phone gives none. Once the phone key matches, a
    // customer with the same name wins as an exact match, ignoring case and outer spaces;
    // otherwise the phone is a conflict, reported here with b of the two holders. Excluding b
    // leaves a as the conflict.
    const struct
    {
        const char *exclude;
        const char *name;
        const char *phone;
        D status;
        const char *id;
    } cases[] = {
        { "", "CEM", "", D::none, "" },
        { "", "", "", D::none, "" },
        { "", "AYŞE", "+90 532 111 22 33", D::exactMatch, "a" },
        { "", "AYLA", "+90 532 111 22 33", D::phoneConflict, "b" },
        { "", " Berk ", "0532 111 22 33", D::exactMatch, "b" },
        { "b", "Berk", "0532 111 22 33", D::phoneConflict, "a" },
        { "", "x", "0555 000 00 00", D::none, "" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const CustomerDuplicateCheckResult r = repo.checkDuplicates(
                QString::fromUtf8(c.exclude), QString::fromUtf8(c.name), QString::fromUtf8(c.phone));
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.customer ? r.customer->id : QString(), c.id);
    }
}

// Only digits are kept, then a leading 90 or 0 is dropped: +90 (532) 111-22-33 becomes
// 905321112233, then 5321112233. The prefix goes even from a short text, so 905 leaves 5.
TEST(CoreNextCustomerKeys, PhoneKey)
{
    using R = core_next::CoreNextCustomerRepository;
    const struct
    {
        const char *phone, *key;
    } cases[] = { { "+90 (532) 111-22-33", "5321112233" }, { "0532 111 22 33", "5321112233" },
                  { "905", "5" }, { "abc", "" }, { "5321112233", "5321112233" } };
    for (const auto &c : cases)
        EXPECT_EQ(R::normalizePhone(QString::fromUtf8(c.phone)), c.key) << c.phone;
}

} // namespace
} // namespace korvane::test
