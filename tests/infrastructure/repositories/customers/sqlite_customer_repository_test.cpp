#include "infrastructure/repositories/customers/customer_fixture.h"

#include "domain/utils/flexible_date_time.h"

#include <QRandomGenerator>

#include <algorithm>
#include <map>

namespace korvane::test {
namespace {

class CustomerRepositoryTest : public CustomerStoreTest
{ };

QStringList namesOf(const QList<CustomerEntity> &list)
{
    QStringList names;
    for (const CustomerEntity &c : list)
        names << c.name;
    return names;
}

// The ledger row as the oracle sees it.
struct Posted
{
    QString id;
    QString type;
    double amount, paid, debt;
    QString createdAt;
};

double effectOf(const Posted &p)
{
    if (p.type == u"sale" || p.type == u"manual_debt")
        return -(p.debt > 0 ? p.debt : p.amount - p.paid);
    if (p.type == u"collection" || p.type == u"payment")
        return p.paid;
    if (p.type == u"cancellation")
        return p.debt > 0 ? p.debt : p.amount - p.paid;
    return 0;
}

// Credits pay the oldest debts first, walked one row at a time.
std::optional<QString> oldestOracle(std::vector<Posted> rows)
{
    double credit = 0;
    for (const Posted &p : rows)
        credit += std::max(effectOf(p), 0.0);
    std::sort(rows.begin(), rows.end(), [](const Posted &a, const Posted &b) {
        return std::pair(a.createdAt, a.id) < std::pair(b.createdAt, b.id);
    });
    double running = 0;
    for (const Posted &p : rows) {
        const double d = -std::min(effectOf(p), 0.0);
        if (d <= 0)
            continue;
        running += d;
        if (running > credit + 0.001)
            return p.createdAt;
    }
    return std::nullopt;
}

std::optional<QString> latestOracle(const std::vector<Posted> &rows)
{
    std::optional<QString> latest;
    for (const Posted &p : rows) {
        if ((p.type == u"sale" || p.type == u"manual_debt") && p.debt > 0
            && (!latest || p.createdAt > *latest))
            latest = p.createdAt;
    }
    return latest;
}

std::optional<QString> textOf(const std::optional<QDateTime> &when)
{
    if (!when)
        return std::nullopt;
    return toIso8601String(*when);
}

TEST_F(CustomerRepositoryTest, DebtDatesFollowTheLedgerAsCreditsPayTheOldestDebtsFirst)
{
    // Random histories: few distinct times so ties are common, ids out of time order, and
    // payment and cancellation rows that carry debt amounts of their own.
    QRandomGenerator rng(20260315);
    const char *types[] = { "sale", "manual_debt", "collection", "payment", "cancellation" };
    std::map<QString, std::vector<Posted>> histories;
    for (int c = 0; c < 40; ++c) {
        const QString id = QStringLiteral("c%1").arg(c);
        addCustomer({ qPrintable(id), "MÜŞTERİ" });
        const int n = rng.bounded(0, 9);
        for (int i = 0; i < n; ++i) {
            const QString type = QString::fromUtf8(types[rng.bounded(0, 5)]);
            const double x = rng.bounded(1, 20) * 5.0;
            Posted p { QStringLiteral("t-%1-%2-%3").arg(rng.bounded(0, 1000)).arg(c).arg(i), type, x, 0, 0,
                       at(rng.bounded(0, 4)) };
            if (type == u"sale" || type == u"manual_debt") {
                p.paid = rng.bounded(0, 2) ? 0 : x / 5;
                p.debt = x - p.paid;
            } else if (type == u"cancellation") {
                p.debt = x;
            } else {
                p.paid = x;
                p.debt = rng.bounded(0, 2) ? 10.0 : 0.0; // what the sale still owes
            }
            addLedger(p.id, qPrintable(type), id, p.amount, p.paid, p.debt, p.createdAt);
            histories[id].push_back(p);
        }
    }
    for (const auto &[id, rows] : histories) {
        SCOPED_TRACE(id.toStdString());
        const std::optional<CustomerEntity> found = customers->findById(id);
        ASSERT_TRUE(found);
        EXPECT_EQ(textOf(found->oldestDebtDate), oldestOracle(rows));
        EXPECT_EQ(textOf(found->latestDebtDate), latestOracle(rows));
    }
    // The page read computes the same dates as the single read.
    for (const CustomerEntity &c : customers->findFiltered(CustomerBalanceFilter::all, 100, 0, {},
                                                           CustomerSortOption::nameAsc)) {
        EXPECT_EQ(textOf(c.oldestDebtDate), oldestOracle(histories[c.id])) << c.id;
    }
}

TEST_F(CustomerRepositoryTest, DebtDateEdgeCases)
{
    addCustomer({ "two-of-three", "A" });
    debt("d1", "two-of-three", 100, at(1));
    debt("d2", "two-of-three", 50, at(2));
    debt("d3", "two-of-three", 30, at(3));
    collection("k1", "two-of-three", 150, at(4));

    addCustomer({ "shortfall", "B" });
    debt("e1", "shortfall", 100, at(1));
    collection("e2", "shortfall", 99.999, at(2));

    addCustomer({ "ties", "C" });
    debt("z-first-by-id-is-a", "ties", 10, at(1)); // same time: "a-..." comes first by id
    debt("a-same-time", "ties", 10, at(1));
    debt("later", "ties", 10, at(5));
    collection("k2", "ties", 10, at(6));

    addCustomer({ "no-ledger", "D" });

    EXPECT_EQ(textOf(customers->findById("two-of-three")->oldestDebtDate), at(3));
    EXPECT_EQ(customers->findById("shortfall")->oldestDebtDate, std::nullopt);
    // The credit pays "a-same-time"; the unpaid debt still carries the shared time.
    EXPECT_EQ(textOf(customers->findById("ties")->oldestDebtDate), at(1));
    EXPECT_EQ(textOf(customers->findById("ties")->latestDebtDate), at(5));
    const auto none = customers->findById("no-ledger");
    EXPECT_EQ(none->oldestDebtDate, std::nullopt);
    EXPECT_EQ(none->latestDebtDate, std::nullopt);
    // The balances are the triggers' alone.
    EXPECT_DOUBLE_EQ(storedBalance("two-of-three"), -30.0);
    EXPECT_DOUBLE_EQ(storedBalance("ties"), -20.0);
}

class CustomerSearchTest : public CustomerStoreTest
{
protected:
    void SetUp() override
    {
        CustomerStoreTest::SetUp();
        gateway.transaction([&] {
            addCustomer({ "ayse", "AYŞE YILMAZ", "+90 532 111 22 33", "ayse@ornek.com" });
            addCustomer({ "sukru", "ŞÜKRÜ ÖZ", "0555 444 55 66" });
            addCustomer({ "isik", "IŞIK KAYA", "", "kaya@ornek.com" });
            addCustomer({ "mail", "BERK", "", "isikli@posta.com" });
            addCustomer({ "ali", "ALİ IŞIKÇI", "532 123 45 67" });
            addCustomer({ "kayahan", "KAYAHAN" });
            addCustomer({ "edge", "EDGE", "5000" });
            addCustomer({ "credit", "KREDİ", "" });
            addCustomer({ "gone", "SİLİNMİŞ IŞIK", "", "", 0 });
            debt("t1", "ayse", 100, at(1));
            debt("t2", "sukru", 50, at(2));
            debt("t3", "ali", 0.0091, at(3));
            debt("t4", "edge", 0.009, at(4));
            collection("t5", "credit", 25, at(5));
        });
    }
};

TEST_F(CustomerSearchTest, TextSearchFoldsTurkishAndMatchesPhoneFragments)
{
    const struct
    {
        const char *query;
        CustomerBalanceFilter filter;
        CustomerSortOption sort;
        QStringList names;
    } cases[] = {
        // A name beginning with the text ranks before one containing it.
        { "kaya", CustomerBalanceFilter::all, CustomerSortOption::nameAsc,
          { "KAYAHAN", "IŞIK KAYA" } },
        // The folded text finds every spelling, but the rank compares plain lower case: the
        // names with I and İ rank last, after the e-mail that begins with the text.
        { "ışık", CustomerBalanceFilter::all, CustomerSortOption::nameAsc,
          { "BERK", "ALİ IŞIKÇI", "IŞIK KAYA" } },
        { "ISIK", CustomerBalanceFilter::all, CustomerSortOption::nameAsc,
          { "BERK", "ALİ IŞIKÇI", "IŞIK KAYA" } },
        { "sukru", CustomerBalanceFilter::all, CustomerSortOption::nameAsc, { "ŞÜKRÜ ÖZ" } },
        // A leading 0 is dropped and the stored number's 90 prefix is no obstacle.
        { "0 (532) 111 22 33", CustomerBalanceFilter::all, CustomerSortOption::nameAsc,
          { "AYŞE YILMAZ" } },
        { "90555444", CustomerBalanceFilter::all, CustomerSortOption::nameAsc, { "ŞÜKRÜ ÖZ" } },
        // The list drops only the 90 of "900…": "05321234567" is not in "5321234567".
        { "9005321234567", CustomerBalanceFilter::all, CustomerSortOption::nameAsc, {} },
        { "05321234567", CustomerBalanceFilter::all, CustomerSortOption::nameAsc,
          { "ALİ IŞIKÇI" } },
        { "ornek", CustomerBalanceFilter::debt, CustomerSortOption::nameAsc, { "AYŞE YILMAZ" } },
        // -0.0091 is a debt, -0.009 is clear.
        { "e", CustomerBalanceFilter::debt, CustomerSortOption::highestDebt,
          { "AYŞE YILMAZ" } },
        { "i", CustomerBalanceFilter::debt, CustomerSortOption::lowestDebt,
          { "ALİ IŞIKÇI", "AYŞE YILMAZ" } },
        { "edge", CustomerBalanceFilter::clear, CustomerSortOption::nameAsc, { "EDGE" } },
        { "i", CustomerBalanceFilter::credit, CustomerSortOption::nameDesc, { "KREDİ" } },
        { "i", CustomerBalanceFilter::all, CustomerSortOption::oldestDebt,
          { "AYŞE YILMAZ", "ALİ IŞIKÇI", "BERK", "IŞIK KAYA", "KREDİ" } },
        { "silinmis", CustomerBalanceFilter::all, CustomerSortOption::nameAsc, {} },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.query);
        EXPECT_EQ(namesOf(customers->findFiltered(c.filter, 50, 0, QString::fromUtf8(c.query),
                                                  c.sort)),
                  c.names);
    }
    // The plain search never matches on the phone.
    EXPECT_TRUE(customers->search(QStringLiteral("0532 111")).isEmpty());
    EXPECT_EQ(namesOf(customers->search(QStringLiteral("ışık"))),
              QStringList({ "ALİ IŞIKÇI", "BERK", "IŞIK KAYA" }));
}

TEST_F(CustomerSearchTest, PagesWithAndWithoutTextAgree)
{
    const auto page = [&](int limit, int offset, const char *q, CustomerSortOption sort) {
        return namesOf(customers->findFiltered(CustomerBalanceFilter::all, limit, offset,
                                               QString::fromUtf8(q), sort));
    };
    EXPECT_EQ(page(3, 0, "", CustomerSortOption::nameAsc),
              QStringList({ "ALİ IŞIKÇI", "AYŞE YILMAZ", "BERK" }));
    EXPECT_EQ(page(50, 0, "", CustomerSortOption::oldestDebt).mid(0, 3),
              QStringList({ "AYŞE YILMAZ", "ŞÜKRÜ ÖZ", "ALİ IŞIKÇI" }));
    EXPECT_EQ(page(2, 0, "", CustomerSortOption::highestDebt),
              QStringList({ "AYŞE YILMAZ", "ŞÜKRÜ ÖZ" }));
    // Windows of the in-memory path: past the end is empty, a large limit gives the rest.
    EXPECT_EQ(page(2, 1, "ışık", CustomerSortOption::nameAsc),
              QStringList({ "ALİ IŞIKÇI", "IŞIK KAYA" }));
    EXPECT_TRUE(page(5, 3, "ışık", CustomerSortOption::nameAsc).isEmpty());
    EXPECT_TRUE(page(5, 30, "ışık", CustomerSortOption::nameAsc).isEmpty());
    EXPECT_EQ(page(1000, 2, "ışık", CustomerSortOption::nameAsc), QStringList({ "IŞIK KAYA" }));
    // The page read carries the dates the order was made from.
    const QList<CustomerEntity> dated = customers->findFiltered(
            CustomerBalanceFilter::debt, 1, 0, QStringLiteral("ayse"), CustomerSortOption::nameAsc);
    ASSERT_EQ(dated.size(), 1);
    EXPECT_EQ(textOf(dated[0].oldestDebtDate), at(1));
    EXPECT_EQ(customers->count(), 8);
}

// The store keeps its folded names and e-mails from one search to the next; whatever was written
// in between, and however, the next search answers as a store that never searched before.
TEST_F(CustomerSearchTest, ASearchSeesEveryWriteSinceTheOneBefore)
{
    const auto search = [&](const char *q) {
        SqliteCustomerRepository first(std::shared_ptr<DbGateway>(&gateway, [](DbGateway *) {}));
        const QString text = QString::fromUtf8(q);
        const QStringList names = namesOf(customers->findFiltered(
                CustomerBalanceFilter::all, 50, 0, text, CustomerSortOption::nameAsc));
        EXPECT_EQ(names,
                  namesOf(first.findFiltered(CustomerBalanceFilter::all, 50, 0, text,
                                             CustomerSortOption::nameAsc)));
        EXPECT_EQ(customers->getBalanceSummary(text).debtorCount,
                  first.getBalanceSummary(text).debtorCount);
        return names;
    };
    EXPECT_EQ(search("kaya"), QStringList({ "KAYAHAN", "IŞIK KAYA" }));

    // Written behind the store's back: a name and an e-mail changed, a customer switched off, and
    // a new one sorting first, which moves every row after it one place on.
    gateway.rawUpdate(QStringLiteral("UPDATE customers SET name = 'KOYAHAN' WHERE id = 'kayahan'"));
    gateway.rawUpdate(
            QStringLiteral("UPDATE customers SET email = 'kaya@posta.com' WHERE id = 'mail'"));
    gateway.rawUpdate(QStringLiteral("UPDATE customers SET is_active = 0 WHERE id = 'isik'"));
    addCustomer({ "first", "AAA KAYALI" });
    EXPECT_EQ(search("kaya"), QStringList({ "AAA KAYALI", "BERK" }));

    // Written through the store, and a row removed, which moves the rest back.
    CustomerEntity ayse = *customers->findById(QStringLiteral("ayse"));
    ayse.name = QStringLiteral("AYŞE KAYA");
    customers->update(ayse);
    gateway.rawDelete(QStringLiteral("DELETE FROM customers WHERE id = 'first'"));
    EXPECT_EQ(search("kaya"), QStringList({ "AYŞE KAYA", "BERK" }));
    EXPECT_EQ(search("yilmaz"), QStringList());
    EXPECT_EQ(customers->getBalanceSummary(QStringLiteral("kaya")).debtorCount, 1);
}

TEST_F(CustomerSearchTest, BalanceSummaryWithAndWithoutText)
{
    const CustomerBalanceSummary all = customers->getBalanceSummary({});
    EXPECT_NEAR(all.totalDebt, 150.0091, 1e-9);
    EXPECT_DOUBLE_EQ(all.totalCredit, 25);
    EXPECT_EQ(all.debtorCount, 3);
    EXPECT_EQ(all.creditCount, 1);
    EXPECT_EQ(all.clearCount, 4);

    const CustomerBalanceSummary folded = customers->getBalanceSummary(QStringLiteral("IŞIK"));
    EXPECT_EQ(folded.debtorCount, 1);
    EXPECT_EQ(folded.clearCount, 2);
    // The summary drops 90 and then 0 from "900…": "5321234567" are the stored digits.
    const CustomerBalanceSummary phone
            = customers->getBalanceSummary(QStringLiteral("9005321234567"));
    EXPECT_EQ(phone.debtorCount, 1);
    EXPECT_EQ(customers->getDebtors().size(), 3);
    EXPECT_EQ(customers->getDebtors().first().name, QStringLiteral("AYŞE YILMAZ"));
}

// The matches of a text come in the stored names' byte order, equal names in the order they were
// written: every in-memory order keeps it among its ties, and the summary adds the balances up in
// it. Written out of that order, with two equal names and one the bytes put last.
TEST_F(CustomerRepositoryTest, TextMatchesKeepTheStoredNameOrder)
{
    addCustomer({ "cg", "ÇAĞRI KAYA" });
    addCustomer({ "e", "EMRE KAYA" });
    addCustomer({ "c", "CEM KAYA" });
    addCustomer({ "b2", "BURAK KAYA" });
    addCustomer({ "a", "ALİ KAYA" });
    addCustomer({ "b1", "BURAK KAYA" });
    debt("t1", "c", 0.3, at(1));
    debt("t2", "b2", 0.2, at(2));
    debt("t3", "a", 0.1, at(3));

    const auto ids = [](const QList<CustomerEntity> &list) {
        QStringList out;
        for (const CustomerEntity &c : list)
            out << c.id;
        return out;
    };
    const struct
    {
        CustomerSortOption sort;
        QStringList ids;
    } cases[] = {
        { CustomerSortOption::nameAsc, { "a", "b2", "b1", "c", "e", "cg" } },
        { CustomerSortOption::nameDesc, { "cg", "e", "c", "b2", "b1", "a" } },
        { CustomerSortOption::highestDebt, { "c", "b2", "a", "b1", "e", "cg" } },
        { CustomerSortOption::lowestDebt, { "a", "b2", "c", "b1", "e", "cg" } },
        { CustomerSortOption::oldestDebt, { "c", "b2", "a", "b1", "e", "cg" } },
        { CustomerSortOption::newestDebt, { "a", "b2", "c", "b1", "e", "cg" } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.sort));
        EXPECT_EQ(ids(customers->findFiltered(
                          CustomerBalanceFilter::all, 50, 0, QStringLiteral("kaya"), c.sort)),
                  c.ids);
    }
    EXPECT_EQ(ids(customers->search(QStringLiteral("kaya"))),
              QStringList({ "a", "b2", "b1", "c", "e", "cg" }));

    // Added in name order the debts make one sum, in the order written another.
    const double byName = -storedBalance("a") + -storedBalance("b2") + -storedBalance("c");
    ASSERT_NE(byName, -storedBalance("c") + -storedBalance("b2") + -storedBalance("a"));
    const CustomerBalanceSummary summary = customers->getBalanceSummary(QStringLiteral("kaya"));
    EXPECT_EQ(summary.totalDebt, byName);
    EXPECT_EQ(summary.debtorCount, 3);
    EXPECT_EQ(summary.clearCount, 3);
}

// Names outside plain ASCII (é, a letter beyond the Basic Multilingual Plane) fold the long way
// and are kept folded between searches; they match beside the plain ones and follow writes.
TEST_F(CustomerRepositoryTest, NamesBeyondTurkishAndAsciiMatchAndFollowWrites)
{
    addCustomer({ "jose", "JOSÉ ÇAKIR" });
    addCustomer({ "deseret", "\U00010400 ÇAKIR" });
    addCustomer({ "plain", "ÇAKIR", "", "CAFÉ@posta.com" });
    addCustomer({ "cem", "CEM" });
    const auto search = [&](const char *text) {
        QStringList ids;
        for (const CustomerEntity &c : customers->findFiltered(CustomerBalanceFilter::all,
                                                               50,
                                                               0,
                                                               QString::fromUtf8(text),
                                                               CustomerSortOption::nameAsc))
            ids << c.id;
        return ids;
    };
    EXPECT_EQ(search("çakır"), QStringList({ "jose", "plain", "deseret" }));
    EXPECT_EQ(search("josé"), QStringList({ "jose" }));
    EXPECT_EQ(search("é"), QStringList({ "jose", "plain" }));
    EXPECT_EQ(search("\U00010428"), QStringList({ "deseret" }));
    EXPECT_EQ(search("e"), QStringList({ "cem" }));

    gateway.rawUpdate(QStringLiteral("UPDATE customers SET name = 'JOSÉ ÖZ' WHERE id = 'jose'"));
    gateway.rawUpdate(QStringLiteral("UPDATE customers SET name = 'CÉM' WHERE id = 'cem'"));
    EXPECT_EQ(search("çakır"), QStringList({ "plain", "deseret" }));
    EXPECT_EQ(search("é"), QStringList({ "cem", "jose", "plain" }));
    EXPECT_EQ(search("e"), QStringList());
}

TEST_F(CustomerRepositoryTest, DuplicateCheck)
{
    addCustomer({ "p1", "MEHMET DEMİR", "+90 532 123 45 67" });
    addCustomer({ "p2", "AHMET KARA", "" });
    addCustomer({ "p3", "ZEYNEP", "00905551234567" });
    addCustomer({ "pc", "CEM", "05440000000" });
    addCustomer({ "p4", "AHMET KARA", "0544 000 00 00" });
    const struct
    {
        const char *what;
        const char *exclude;
        const char *name;
        const char *phone;
        CustomerDuplicateStatus status;
        const char *match;
    } cases[] = {
        { "same name, same national digits", nullptr, "mehmet demir", "0 (532) 123-45-67",
          CustomerDuplicateStatus::exactMatch, "p1" },
        { "other name, same phone", nullptr, "CAN", "5321234567",
          CustomerDuplicateStatus::phoneConflict, "p1" },
        { "stored phone ends with the digits", nullptr, "YENİ", "5551234567",
          CustomerDuplicateStatus::phoneConflict, "p3" },
        { "six digits never match", nullptr, "YENİ", "234567", CustomerDuplicateStatus::none,
          nullptr },
        { "same name, unusable phone, stored has none", nullptr, "Ahmet Kara", "12",
          CustomerDuplicateStatus::exactMatch, "p2" },
        { "same name, different usable phones", nullptr, "MEHMET DEMİR", "5449998877",
          CustomerDuplicateStatus::none, nullptr },
        { "empty name never matches", nullptr, "", "1", CustomerDuplicateStatus::none, nullptr },
        { "the edited customer is left out", "p1", "MEHMET DEMİR", "5321234567",
          CustomerDuplicateStatus::none, nullptr },
        // CEM's phone conflict is seen first; the exact match with p4 still wins.
        { "exact match after a conflict", nullptr, "AHMET KARA", "5440000000",
          CustomerDuplicateStatus::exactMatch, "p4" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const auto exclude = c.exclude ? std::optional<QString>(QString::fromUtf8(c.exclude))
                                       : std::nullopt;
        const CustomerDuplicateCheckResult r = customers->checkDuplicates(
                exclude, QString::fromUtf8(c.name), QString::fromUtf8(c.phone));
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.customer ? r.customer->id : QString(),
                  c.match ? QString::fromUtf8(c.match) : QString());
    }
}

TEST_F(CustomerRepositoryTest, WritesKeepTheBalanceAndQueueOneRowEach)
{
    CustomerEntity c { .id = "n1", .name = "İPEK", .email = "Ipek@Ornek.com", .phone = "555",
                       .balance = 0, .creditLimit = 500.0 };
    customers->create(c);
    debt("t1", "n1", 40, at(1));
    c.creditLimit.reset();
    c.balance = 999; // an update never writes the balance
    EXPECT_EQ(customers->update(c), 1);
    const Json stored = gateway.query(QStringLiteral("customers"),
                                      { .where = QStringLiteral("id = 'n1'") })
                                .at(0);
    EXPECT_DOUBLE_EQ(stored["balance"].get<double>(), -40);
    EXPECT_TRUE(stored["credit_limit"].is_null());
    EXPECT_TRUE(stored["credit_limit_minor"].is_null());
    EXPECT_EQ(stored["normalized_name"], "ipek");
    EXPECT_EQ(stored["normalized_email"], "ipek@ornek.com");
    Rows queued = outbox(QStringLiteral("customer"));
    ASSERT_EQ(queued.size(), 1u); // the pending create took the update
    EXPECT_EQ(payloadOf(queued[0]).begin().key(), "id");
    EXPECT_FALSE(payloadOf(queued[0]).contains("balance"));

    // An unknown id changes nothing and tells the server nothing.
    EXPECT_EQ(customers->remove(QStringLiteral("nobody")), 0);
    EXPECT_EQ(customers->remove(QString()), 0);
    EXPECT_EQ(outbox(QStringLiteral("customer")).size(), 1u);
    EXPECT_EQ(customers->remove(QStringLiteral("n1")), 1);
    queued = outbox(QStringLiteral("customer"));
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0]["operation"], "DELETE");
    EXPECT_FALSE(customers->exists(QStringLiteral("n1")));
    EXPECT_EQ(customers->findById(QStringLiteral("n1")), std::nullopt);
    // Past names stay resolvable, upper-cased the Turkish way; the walk-in customer is left out.
    const QHash<QString, QString> names = customers->getLookupMap();
    EXPECT_EQ(names.value(QStringLiteral("n1")), QStringLiteral("İPEK"));
    EXPECT_FALSE(names.contains(QString()));
    EXPECT_DOUBLE_EQ(customers->getBalance(QStringLiteral("n1")), -40);
    EXPECT_DOUBLE_EQ(customers->getTotalDebt(QStringLiteral("n1")), 40);
}

} // namespace
} // namespace korvane::test
