// Workstations of one shop against the loopback cloud, each a process with its own home folder,
// device and activation, some selling through Core Next, some still on the legacy core. Once
// each has run its cycles, all must hold the same stock and the same balances, every foreign
// sale and return must have moved stock once, and what one core wrote must work on the other.
#include "platform/json/json.h"
#include "support/cloud_owner_sign_in.h"
#include "support/sync_workstation_process.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>

namespace korvane::test {
namespace {

// What the `core` command reports of a Core Next file.
// Texts as std::string, so that a failure prints them.
struct CoreState
{
    std::map<std::string, std::string> stock;
    std::map<std::string, qint64> balance;
    std::map<std::string, qint64> events;
    std::map<std::string, std::string> moved;
    std::string cursor;
};

CoreState coreState(SyncWorkstationProcess &workstation)
{
    CoreState state;
    for (const QString &line : workstation.call(QStringLiteral("core"))) {
        const QStringList words = line.split(u' ');
        const auto word = [&](int i) { return words.value(i).toStdString(); };
        if (words.first() == QLatin1String("stock"))
            state.stock[word(1)] = word(2);
        else if (words.first() == QLatin1String("balance"))
            state.balance[word(1)] = words.at(2).toLongLong();
        else if (words.first() == QLatin1String("events"))
            state.events[word(1)] = words.at(2).toLongLong();
        else if (words.first() == QLatin1String("moved"))
            state.moved[word(1)] = word(2) + ' ' + word(3);
        else if (words.first() == QLatin1String("cursor"))
            state.cursor = word(1);
    }
    return state;
}

// The legacy file's figures: "stock <product>" (its quantity) and "balance <customer>" (lira,
// debt negative), the walk-in customer left out.
std::map<std::string, double> legacyFigures(SyncWorkstationProcess &workstation)
{
    std::map<std::string, double> figures;
    const auto add = [&](const QString &line, const char *prefix, const char *key, const char *value) {
        if (!line.startsWith(QLatin1String(prefix)))
            return;
        const Json row = *json::parse(line.mid(qsizetype(std::strlen(prefix))).toStdString());
        const std::string id = row["id"].get<std::string>();
        if (!id.empty())
            figures[std::string(key) + ' ' + id] = row[value].get<double>();
    };
    for (const QString &line : workstation.call(QStringLiteral("query balances")))
        add(line, "row ", "balance", "balance");
    for (const QString &line : workstation.call(QStringLiteral("digest")))
        add(line, "row products ", "stock", "quantity");
    return figures;
}

// Rows of a fixed read of the legacy file, one JSON object each.
std::vector<Json> legacyRows(SyncWorkstationProcess &workstation, const QString &query)
{
    std::vector<Json> rows;
    for (const QString &line : workstation.call(QStringLiteral("query ") + query))
        if (line.startsWith(QLatin1String("row ")))
            rows.push_back(*json::parse(line.mid(4).toStdString()));
    return rows;
}

// The loopback cloud with one signed-up company; workstations are added by each test.
class ShopTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(cloud.isRunning()) << cloud.errorString().toStdString();
        signUpOwner(cloud, kEmail, kPassword, "Çınar Market", "1111111111");
        control("sync/options", Json { { "derived_records", true } });
    }

    void control(const char *name, Json args)
    {
        ApiClient client(cloud.origin());
        awaitTask(client.post(QStringLiteral("/__control/") + QLatin1String(name), std::move(args)),
                  30000);
    }

    // A workstation process, signed in: its device id, or an empty text when it failed.
    QString open(std::unique_ptr<SyncWorkstationProcess> &workstation, const char *name, bool coreNext)
    {
        workstation = std::make_unique<SyncWorkstationProcess>(
                QLatin1String(name), cloud.baseUrl(),
                coreNext ? QStringList { QStringLiteral("core-next") } : QStringList());
        if (!workstation->ready()) {
            ADD_FAILURE() << name << " did not start";
            return QString();
        }
        return workstation->must(QStringLiteral("signin %1 %2")
                                         .arg(QLatin1String(kEmail), QLatin1String(kPassword)));
    }

    // One cycle through the workstation's sync state holder.
    void sync(SyncWorkstationProcess &workstation)
    {
        const QString answer = workstation.must(QStringLiteral("sync"));
        history << workstation.name() + QStringLiteral(": ") + answer;
    }

    static constexpr const char *kEmail = "cinar@example.com";
    static constexpr const char *kPassword = "Gizli-Parola-1";
    CloudDoubleProcess cloud;
    QStringList history;
};

class CoreNextConvergenceTest : public ShopTest
{
protected:
    void SetUp() override
    {
        ShopTest::SetUp();
        ASSERT_FALSE(HasFailure());
        const QString devices[] = { open(a, "A", true), open(b, "B", true), open(l, "L", false) };
        ASSERT_FALSE(HasFailure());
        ASSERT_NE(devices[0], devices[1]);
        ASSERT_NE(devices[1], devices[2]);
    }

    std::unique_ptr<SyncWorkstationProcess> a;
    std::unique_ptr<SyncWorkstationProcess> b;
    std::unique_ptr<SyncWorkstationProcess> l;
};

TEST_F(CoreNextConvergenceTest, CoreNextAndLegacyWorkstationsEndWithTheSameStockAndBalances)
{
    // A sets the shop up: a piece product, cheese sold by the kilogram, one customer.
    a->must(QStringLiteral("product p1 10.00 20"));
    a->must(QStringLiteral("product w1 40.00 10 kg"));
    a->must(QStringLiteral("customer c1 Ayşe Yılmaz"));
    sync(*a);
    sync(*b);

    // A sells in cash, on account, by weight, and takes one piece of the cash sale back.
    const QString cash = a->must(QStringLiteral("sale a-1 - all p1:2:10"));
    a->must(QStringLiteral("sale a-2 c1 0 p1:3:10"));
    a->must(QStringLiteral("sale a-3 - all w1:750g:40"));
    a->must(QStringLiteral("return ") + cash + QStringLiteral(" p1:1"));
    // B sells in cash and on account, before it has seen any of A's sales.
    b->must(QStringLiteral("sale b-1 - all p1:1:10"));
    b->must(QStringLiteral("sale b-2 c1 0 p1:1:10"));
    sync(*a);
    sync(*b);

    // L, on the legacy core, catches up, then edits the product and the customer and adds its
    // own product in the legacy unit "adet".
    sync(*l);
    l->must(QStringLiteral("reprice p1 12.50"));
    l->must(QStringLiteral("rephone c1 05321234567"));
    l->must(QStringLiteral("product l1 7.50 5"));
    sync(*l);
    sync(*a);
    sync(*b);

    // L's product sells on A.
    a->must(QStringLiteral("sale a-4 - all l1:1:7.5"));
    for (SyncWorkstationProcess *workstation : { a.get(), b.get(), a.get(), b.get() })
        sync(*workstation);
    ASSERT_FALSE(HasFailure()) << history.join(u'\n').toStdString();

    const CoreState onA = coreState(*a);
    const CoreState onB = coreState(*b);
    SCOPED_TRACE(history.join(u'\n').toStdString());
    // p1: 20 − 2 − 3 + 1 (A) − 1 − 1 (B); w1: 10 kg − 750 g; l1: 5 − 1.
    const std::map<std::string, std::string> stock { { "l1", "4.000" }, { "p1", "14.000" }, { "w1", "9.250" } };
    EXPECT_EQ(onA.stock, stock);
    EXPECT_EQ(onB.stock, stock);
    // c1 owes 30.00 from A and 10.00 from B, counted once each (debt is negative), and L's
    // edit of the phone, whose record names no balance, left it so.
    const std::map<std::string, qint64> balance { { "c1", -4000 } };
    EXPECT_EQ(onA.balance, balance);
    EXPECT_EQ(onB.balance, balance);
    // Everything went out and nothing waits or conflicts.
    for (const CoreState *state : { &onA, &onB }) {
        for (const auto &[syncState, count] : state->events)
            EXPECT_EQ(syncState, "SYNCED") << count;
    }
    EXPECT_EQ(onA.cursor, onB.cursor);
    // Each foreign sale moved stock once: on B, A's two p1 sales, its w1 and its l1 sale (A's
    // return reached B only through the cloud's updated p1 record); on A, B's two sales.
    EXPECT_EQ(onB.moved, (std::map<std::string, std::string> { { "l1", "-1.000 1" },
                                                       { "p1", "-5.000 2" },
                                                       { "w1", "-0.750 1" } }));
    EXPECT_EQ(onA.moved, (std::map<std::string, std::string> { { "p1", "-2.000 2" } }));

    // L, after catching up once more, holds the same figures in its own form.
    sync(*l);
    EXPECT_EQ(legacyFigures(*l), (std::map<std::string, double> { { "balance c1", -40.0 },
                                                                  { "stock l1", 4.0 },
                                                                  { "stock p1", 14.0 },
                                                                  { "stock w1", 9.25 } }));
}

// One Core Next workstation (A) and one legacy workstation (L) of a shop: a sale and a return on
// each, both see both.
class MixedShopTest : public ShopTest
{
protected:
    void SetUp() override
    {
        ShopTest::SetUp();
        ASSERT_FALSE(HasFailure());
        const QString devices[] = { open(a, "A", true), open(l, "L", false) };
        ASSERT_FALSE(HasFailure());
        ASSERT_NE(devices[0], devices[1]);
    }

    std::unique_ptr<SyncWorkstationProcess> a;
    std::unique_ptr<SyncWorkstationProcess> l;
};

TEST_F(MixedShopTest, EachCoreHoldsTheOthersSaleAndReturn)
{
    a->must(QStringLiteral("product p1 10.00 20"));
    a->must(QStringLiteral("product w1 40.00 10 kg"));
    a->must(QStringLiteral("customer c1 Ayşe Yılmaz"));
    sync(*a);
    sync(*l);

    // A sells to c1 on account, pieces and cheese by weight, and credits part of it back; L
    // sells to c1 in cash and pays one piece back, before either has seen the other's work.
    const QString onA = a->must(QStringLiteral("sale a-1 c1 0 p1:3:10,w1:500g:40"));
    a->must(QStringLiteral("return ") + onA + QStringLiteral(" p1:1,w1:250g balance"));
    const QString onL = l->must(QStringLiteral("sale l-1 c1 all p1:2:10"));
    l->must(QStringLiteral("return ") + onL + QStringLiteral(" p1:1"));
    for (SyncWorkstationProcess *workstation : { a.get(), l.get(), a.get(), l.get() })
        sync(*workstation);
    ASSERT_FALSE(HasFailure()) << history.join(u'\n').toStdString();
    SCOPED_TRACE(history.join(u'\n').toStdString());

    // p1: 20 − 3 + 1 (A) − 2 + 1 (L); w1: 10 kg − 500 g + 250 g. c1 owes A's 50.00 less the
    // 20.00 credited back; L's sale and return were paid in cash.
    const CoreState core = coreState(*a);
    EXPECT_EQ(core.stock, (std::map<std::string, std::string> { { "p1", "17.000" }, { "w1", "9.750" } }));
    EXPECT_EQ(core.balance, (std::map<std::string, qint64> { { "c1", -3000 } }));
    for (const auto &[syncState, count] : core.events)
        EXPECT_EQ(syncState, "SYNCED") << count;
    // L's sale and its return each moved A's stock once.
    EXPECT_EQ(core.moved, (std::map<std::string, std::string> { { "p1", "-1.000 2" } }));

    const std::string saleA = onA.toStdString();
    const std::string saleL = onL.toStdString();
    // L credited A's return to c1 once (a refund row paying nothing out is a credit), so its
    // balance, its ledger's, is A's.
    EXPECT_EQ(legacyFigures(*l)["balance c1"], -30.0);
    // And L's shelf holds what both cores sold and took back.
    EXPECT_EQ(legacyFigures(*l)["stock p1"], 17.0);
    EXPECT_EQ(legacyFigures(*l)["stock w1"], 9.75);
    std::map<std::string, std::string> ledger;
    for (const Json &row : legacyRows(*l, QStringLiteral("ledger")))
        if (row["type"] == "refund")
            ledger[row["reference_id"].get<std::string>()] += row["customer_id"].get<std::string>() + ' '
                    + QString::number(row["amount"].get<double>(), 'f', 2).toStdString() + ' '
                    + QString::number(row["paid_amount"].get<double>(), 'f', 2).toStdString() + ';';
    EXPECT_EQ(ledger, (std::map<std::string, std::string> { { saleA, "c1 20.00 0.00;" },
                                                           { saleL, "c1 10.00 10.00;" } }));
    // L holds A's return as a refund of A's sale, line by line in the sale's own units, credited
    // to the account; the sale's refunded amount is its sum.
    std::map<std::string, std::string> refunds;
    for (const Json &row : legacyRows(*l, QStringLiteral("refunds")))
        refunds[row["sale_id"].get<std::string>() + ' ' + row["product_id"].get<std::string>()]
                = QStringLiteral("%1 %2 %3")
                          .arg(row["quantity"].get<double>())
                          .arg(row["amount"].get<double>(), 0, 'f', 2)
                          .arg(row["refund_method"].get<QString>())
                          .toStdString();
    EXPECT_EQ(refunds, (std::map<std::string, std::string> { { saleA + " p1", "1 20.00 balance" },
                                                            { saleA + " w1", "0.25 20.00 balance" },
                                                            { saleL + " p1", "1 10.00 cash" } }));
    std::map<std::string, std::string> sales;
    for (const Json &row : legacyRows(*l, QStringLiteral("sales")))
        sales[row["id"].get<std::string>()] = QStringLiteral("%1 %2 %3")
                                                      .arg(row["total_amount"].get<double>(), 0, 'f', 2)
                                                      .arg(row["refunded_amount"].get<double>(), 0, 'f', 2)
                                                      .arg(row["fsm_state"].get<QString>())
                                                      .toStdString();
    EXPECT_EQ(sales, (std::map<std::string, std::string> {
                             { saleA, "50.00 20.00 partially_refunded" },
                             { saleL, "20.00 10.00 partially_refunded" } }));
    // So L can no longer take back the piece A took back: two of the three remain.
    const QStringList again = l->call(QStringLiteral("return ") + onA + QStringLiteral(" p1:3 balance"));
    EXPECT_TRUE(again.last().startsWith(QStringLiteral("failed Satılandan fazla")))
            << again.join(u'\n').toStdString();
    EXPECT_TRUE(legacyRows(*l, QStringLiteral("quarantine")).empty());
}

} // namespace
} // namespace korvane::test
