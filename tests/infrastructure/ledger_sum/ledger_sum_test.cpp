// The ledger sum the store works out in SQL stands in for walking every row of the customer when
// a sale checks the balance: both must give the same balance on any ledger, and the integrity
// check must raise the same alarm either way.

#include "domain/services/data_integrity_service.h"
#include "domain/services/telemetry_service.h"
#include "infrastructure/ledger/ledger_fixture.h"

#include <gtest/gtest.h>

namespace korvane::test {
namespace {

struct LedgerLine
{
    const char *type;
    double amount;
    double paid;
    double debt;
    bool deleted = false;
};

struct LedgerCase
{
    const char *name;
    std::vector<LedgerLine> lines;
};

class LedgerSumTest : public LedgerDatabaseTest
{
protected:
    // Raw inserts, so rows no service writes (deleted ones, unknown types) are in too.
    void addLines(const QString &customerId, const std::vector<LedgerLine> &lines)
    {
        int n = 0;
        for (const LedgerLine &line : lines) {
            Json row = Json::object();
            row["id"] = QString(customerId + QStringLiteral("-t") + QString::number(++n));
            row["type"] = line.type;
            row["customer_id"] = customerId;
            row["amount"] = line.amount;
            row["paid_amount"] = line.paid;
            row["debt_amount"] = line.debt;
            row["created_at"] = "2026-03-01T10:00:00.000";
            row["logical_clock"] = n;
            row["is_deleted"] = line.deleted ? 1 : 0;
            gateway.insert(QStringLiteral("financial_transactions"), row);
        }
    }

    double walked(const QString &customerId)
    {
        return DataIntegrityService::calculateExpectedBalance(ledger.getByCustomerId(customerId));
    }
};

TEST_F(LedgerSumTest, SumEqualsTheWalkOverEveryKindOfRow)
{
    const std::vector<LedgerCase> cases {
        { "empty", {} },
        { "sale with debt, later payment",
          { { "sale", 100.0, 40.0, 60.0 }, { "payment", 25.0, 25.0, 35.0 } } },
        { "sale without a debt amount uses amount less paid", { { "sale", 80.5, 20.25, 0.0 } } },
        { "manual debt and collection",
          { { "manual_debt", 50.0, 0.0, 50.0 }, { "collection", 30.0, 30.0, 0.0 } } },
        { "cancellation gives the open debt back",
          { { "sale", 100.0, 20.0, 80.0 },
            { "cancellation", 100.0, 20.0, 80.0 },
            { "cancellation", 30.0, 10.0, 0.0 } } },
        { "refund to the balance credits, cash refund moves nothing",
          { { "sale", 60.0, 0.0, 60.0 },
            { "refund", 15.0, 0.0, 0.0 },
            { "refund", 12.0, 12.0, 0.0 } } },
        { "deleted rows and unknown types count nothing",
          { { "sale", 70.0, 0.0, 70.0, true },
            { "payment", 5.0, 5.0, 0.0, true },
            { "adjustment", 9.0, 9.0, 9.0 },
            { "sale", 10.1, 0.0, 10.1 } } },
        { "small reals",
          { { "sale", 0.1, 0.0, 0.1 },
            { "sale", 0.2, 0.0, 0.2 },
            { "payment", 0.3, 0.3, 0.0 },
            { "sale", 337 * 12.99 / 1000, 1.0, 0.0 } } },
    };
    int n = 0;
    for (const LedgerCase &c : cases) {
        const QString id = QStringLiteral("c") + QString::number(++n);
        addCustomer(id, QStringLiteral("MÜŞTERİ"));
        addLines(id, c.lines);
        const std::optional<double> summed = ledger.sumLedgerBalance(id);
        ASSERT_TRUE(summed) << c.name;
        EXPECT_NEAR(*summed, walked(id), 1e-9) << c.name;
    }
    EXPECT_EQ(ledger.sumLedgerBalance(QStringLiteral("nobody")), 0.0);
}

TEST_F(LedgerSumTest, IntegrityCheckAlarmsOnDriftThroughTheSum)
{
    TelemetryService telemetry;
    auto customers = std::make_shared<SqliteCustomerRepository>(gatewayRef);
    DataIntegrityService integrity(
            customers,
            std::shared_ptr<IFinancialTransactionRepository>(&ledger, [](auto *) {}),
            telemetry);
    addCustomer(QStringLiteral("c-drift"), QStringLiteral("MÜŞTERİ"));
    addLines(QStringLiteral("c-drift"),
             { { "sale", 100.0, 0.0, 100.0 }, { "payment", 40.0, 40.0, 60.0 } });
    EXPECT_TRUE(integrity.verifyLedgerInvariant(QStringLiteral("c-drift")));

    // A balance written behind the triggers' back drifts from its ledger.
    gateway.rawUpdate(QStringLiteral("UPDATE customers SET balance = balance + 0.02 WHERE id = ?"),
                      { QStringLiteral("c-drift") });
    EXPECT_FALSE(integrity.verifyLedgerInvariant(QStringLiteral("c-drift")));
}

} // namespace
} // namespace korvane::test
