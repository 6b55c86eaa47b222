// Three workstations of one shop against the loopback cloud, each a process with its own home
// folder, device and activation: A and B sell through Core Next, L still runs the legacy core.
// Once each has run its cycles, A and B must hold the same stock and the same balances in
// kuruş, every foreign sale must have moved stock once, and what L wrote must work on A.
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

class CoreNextConvergenceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(cloud.isRunning()) << cloud.errorString().toStdString();
        signUpOwner(cloud, kEmail, kPassword, "Çınar Market", "1111111111");
        control("sync/options", Json { { "derived_records", true } });
        a = std::make_unique<SyncWorkstationProcess>(QStringLiteral("A"), cloud.baseUrl(),
                                                     QStringList { QStringLiteral("core-next") });
        b = std::make_unique<SyncWorkstationProcess>(QStringLiteral("B"), cloud.baseUrl(),
                                                     QStringList { QStringLiteral("core-next") });
        l = std::make_unique<SyncWorkstationProcess>(QStringLiteral("L"), cloud.baseUrl());
        ASSERT_TRUE(a->ready() && b->ready() && l->ready());
        const QString signIn = QStringLiteral("signin %1 %2")
                                       .arg(QLatin1String(kEmail), QLatin1String(kPassword));
        const QString devices[] = { a->must(signIn), b->must(signIn), l->must(signIn) };
        ASSERT_FALSE(HasFailure());
        ASSERT_NE(devices[0], devices[1]);
        ASSERT_NE(devices[1], devices[2]);
    }

    void control(const char *name, Json args)
    {
        ApiClient client(cloud.origin());
        awaitTask(client.post(QStringLiteral("/__control/") + QLatin1String(name), std::move(args)),
                  30000);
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
    std::unique_ptr<SyncWorkstationProcess> a;
    std::unique_ptr<SyncWorkstationProcess> b;
    std::unique_ptr<SyncWorkstationProcess> l;
    QStringList history;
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

} // namespace
} // namespace korvane::test
