// A hazelnut intake and a price cut made at one workstation of a shop reach the other one
// through the cloud: the batch with what is left of it, the cut, the warehouse stock and the
// farmer's account, each as the first workstation holds them.
#include "infrastructure/network/api_client.h"
#include "platform/json/json.h"
#include "support/await_task.h"
#include "support/child_process.h"
#include "support/cloud_double_process.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>

namespace korvane {
namespace {

// One workstation process, answering one command at a time.
class HazelnutPairStation
{
public:
    explicit HazelnutPairStation(const QString &baseUrl)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("KORVANE_HOME"), m_home.path());
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral(KORVANE_SYNC_WORKSTATION_DRIVER_PATH), { baseUrl });
        m_ready = m_process.waitForStarted(10000)
                && test::readChildLine(m_process, 20000) == QLatin1String("ready");
    }
    ~HazelnutPairStation()
    {
        m_process.write("quit\n");
        if (!m_process.waitForFinished(10000))
            test::stopChild(m_process);
    }
    bool ready() const { return m_ready; }

    // Every line of the answer; the last is "ok …" or "failed …".
    QStringList call(const QString &command)
    {
        m_process.write(command.toUtf8() + '\n');
        QStringList lines;
        while (true) {
            const QString line = test::readChildLine(m_process, 60000);
            lines << (line.isEmpty() ? QStringLiteral("failed no answer") : line);
            if (line.isEmpty() || line.startsWith(QLatin1String("ok"))
                || line.startsWith(QLatin1String("failed")))
                return lines;
        }
    }
    QString must(const QString &command)
    {
        const QString last = call(command).last();
        EXPECT_TRUE(last.startsWith(QLatin1String("ok"))) << command.toStdString() << " -> "
                                                          << last.toStdString();
        return last.mid(3);
    }
    std::vector<Json> rows(const char *query)
    {
        std::vector<Json> found;
        for (const QString &line : call(QStringLiteral("query ") + QLatin1String(query)))
            if (line.startsWith(QLatin1String("row ")))
                found.push_back(*json::parse(line.mid(4).toStdString()));
        return found;
    }

private:
    QTemporaryDir m_home;
    QProcess m_process;
    bool m_ready = false;
};

TEST(HazelnutPairTest, AnIntakeAndAPriceCutAtOneWorkstationAreSeenAtTheOther)
{
    test::CloudDoubleProcess cloud;
    ASSERT_TRUE(cloud.isRunning()) << cloud.errorString().toStdString();
    // The double hashes the password slowly under the sanitiser: the program's own limits.
    ApiClient api(cloud.baseUrl());
    test::awaitTask(api.post(QStringLiteral("/auth/register"),
                             test::ownerRegistration("findik@example.com", "Gizli-Parola-1",
                                                     "Fındık Evi", "4444444444")),
                    60000);
    HazelnutPairStation a(cloud.baseUrl());
    HazelnutPairStation b(cloud.baseUrl());
    ASSERT_TRUE(a.ready() && b.ready());
    a.must(QStringLiteral("signin findik@example.com Gizli-Parola-1"));
    b.must(QStringLiteral("signin findik@example.com Gizli-Parola-1"));

    a.must(QStringLiteral("customer c-hasan HASAN ÇİFTÇİ"));
    // 1000 kg in 20 sacks at 52 R, then 400 kg of it cut at 100 ₺ for 50 R: 104 ₺/kg, 41,600 ₺
    // owed to the farmer.
    const QString batch = a.must(QStringLiteral("escrow c-hasan 1000 20 52"));
    const QString cut = a.must(QStringLiteral("pricecut c-hasan ") + batch
                               + QStringLiteral(" 100 400 ACCOUNT_CREDIT"));
    ASSERT_FALSE(batch.isEmpty());
    ASSERT_FALSE(cut.isEmpty());

    // A pushes, B pulls; a second round finds both at rest.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(a.must(QStringLiteral("sync")).section(u' ', 0, 1), QStringLiteral("success 0"));
        EXPECT_EQ(b.must(QStringLiteral("sync")).section(u' ', 0, 1), QStringLiteral("success 0"));
    }

    const std::vector<Json> escrows = b.rows("escrows");
    ASSERT_EQ(escrows.size(), 1u);
    EXPECT_EQ(escrows[0]["id"], batch.toStdString());
    EXPECT_EQ(escrows[0]["customer_id"], "c-hasan");
    EXPECT_EQ(escrows[0]["warehouse_id"], "wh-main");
    EXPECT_DOUBLE_EQ(escrows[0]["net_kg"].get<double>(), 1000.0);
    EXPECT_DOUBLE_EQ(escrows[0]["remaining_kg"].get<double>(), 600.0);

    const std::vector<Json> cuts = b.rows("price_cuts");
    ASSERT_EQ(cuts.size(), 1u);
    EXPECT_EQ(cuts[0]["id"], cut.toStdString());
    EXPECT_DOUBLE_EQ(cuts[0]["effective_price"].get<double>(), 104.0);
    EXPECT_DOUBLE_EQ(cuts[0]["total_amount"].get<double>(), 41600.0);
    EXPECT_EQ(cuts[0]["settlement_type"], "ACCOUNT_CREDIT");

    // Everything B holds of it is what A holds, the warehouse and the account included.
    for (const char *query : { "escrows", "price_cuts", "warehouses", "balances" })
        EXPECT_EQ(json::dump(Json(b.rows(query))), json::dump(Json(a.rows(query)))) << query;
    for (const Json &warehouse : b.rows("warehouses")) {
        // A cut buys the farmer's escrow; the hazelnuts stay in the warehouse.
        if (warehouse["id"] == "wh-main") {
            EXPECT_DOUBLE_EQ(warehouse["current_stock_kg"].get<double>(), 1000.0);
            EXPECT_DOUBLE_EQ(warehouse["average_rendiment"].get<double>(), 52.0);
        }
    }
    for (const Json &customer : b.rows("balances")) {
        if (customer["id"] == "c-hasan") {
            EXPECT_DOUBLE_EQ(customer["balance"].get<double>(), 41600.0);
        }
    }
}

} // namespace
} // namespace korvane
