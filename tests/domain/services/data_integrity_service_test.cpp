/*
 * Checks that a customer's stored balance is compared with the one their ledger rows add up to,
 * and that a mismatch raises a critical telemetry alarm. The first test feeds rows straight to the
 * static calculation and needs no service. The second puts mocked repositories and a telemetry
 * capture around the service, then changes the stored balance from case to case while the ledger
 * stays the same. Debt is negative throughout, so a customer who owes 60 has a balance of -60.
 */
#include "domain/services/data_integrity_service.h"

#include "domain/repositories/i_customer_repository.h"
#include "domain/repositories/i_financial_transaction_repository.h"
#include "support/telemetry_capture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace korvane {
namespace {

using ::testing::NiceMock;
using ::testing::Return;

class CustomerRepositoryMock : public ICustomerRepository
{
public:
    MOCK_METHOD(qint64, count, (), (override));
    MOCK_METHOD(qint64, create, (const CustomerEntity &), (override));
    MOCK_METHOD(qint64, update, (const CustomerEntity &), (override));
    MOCK_METHOD(bool, exists, (const QString &), (override));
    MOCK_METHOD(std::optional<CustomerEntity>, findById, (const QString &), (override));
    MOCK_METHOD(QList<CustomerEntity>, findAll, (), (override));
    MOCK_METHOD(QList<CustomerEntity>, search, (const QString &), (override));
    MOCK_METHOD(QList<CustomerEntity>,
                findFiltered,
                (CustomerBalanceFilter, int, int, const QString &, CustomerSortOption),
                (override));
    MOCK_METHOD(CustomerBalanceSummary, getBalanceSummary, (const QString &), (override));
    MOCK_METHOD(QList<CustomerEntity>, getDebtors, (), (override));
    MOCK_METHOD(double, getBalance, (const QString &), (override));
    MOCK_METHOD(double, getTotalDebt, (const QString &), (override));
    MOCK_METHOD(double, getTotalPaid, (const QString &), (override));
    using LookupMap = QHash<QString, QString>;
    // The alias hides the comma of the template arguments, which the macro would otherwise read as
    // a separator between its own arguments.
    MOCK_METHOD(LookupMap, getLookupMap, (), (override));
    MOCK_METHOD(CustomerDuplicateCheckResult,
                checkDuplicates,
                (const std::optional<QString> &, const QString &, const QString &),
                (override));
    MOCK_METHOD(qint64, remove, (const QString &), (override));
};

class LedgerRepositoryMock : public IFinancialTransactionRepository
{
public:
    MOCK_METHOD(qint64, count, (), (override));
    MOCK_METHOD(qint64, create, (const FinancialTransactionEntity &), (override));
    MOCK_METHOD(QList<FinancialTransactionEntity>, getByCustomerId, (const QString &), (override));
    MOCK_METHOD(QList<FinancialTransactionEntity>, getByReferenceId, (const QString &), (override));
    MOCK_METHOD(bool, existsByReferenceId, (const QString &, const QString &), (override));
    MOCK_METHOD(qint64,
                updateOrderSaleTransaction,
                (const QString &, const QString &, double, double, double),
                (override));
};

// The numbers go in as amount, paid, debt; a swap compiles without complaint. Fields not set here
// keep their defaults.
FinancialTransactionEntity row(const char *type, double amount, double paid, double debt)
{
    FinancialTransactionEntity entity;
    entity.type = QString::fromLatin1(type);
    entity.amount = amount;
    entity.paidAmount = paid;
    entity.debtAmount = debt;
    return entity;
}

// A sale lowers the balance by its debt, or by amount less paid when no debt is recorded: 100 with
// 40 paid gives -60. Money collected raises it, so -100 plus 40 is -60 again. Refunds and
// cancellations raise it by the part not paid: 30 refunded with nothing paid out gives 30, with 30
// paid out gives 0.
TEST(DataIntegrityService, ExpectedBalanceMovesAsTheLedgerTriggersDo)
{
    struct Case
    {
        const char *name;
        QList<FinancialTransactionEntity> rows;
        double expected;
    };
    const Case cases[] = {
        { "none", {}, 0.0 },
        { "sale and collection",
          { row("sale", 100, 0, 100), row("collection", 40, 40, 0) },
          -60.0 },
        { "manual debt", { row("manual_debt", 25, 0, 25) }, -25.0 },
        { "sale without a recorded debt owes what was not paid",
          { row("sale", 100, 40, 0) },
          -60.0 },
        { "cancellation gives the open debt back", { row("cancellation", 100, 40, 0) }, 60.0 },
        { "payment counts what was paid", { row("payment", 50, 0, 0) }, 0.0 },
        { "refund that paid nothing out", { row("refund", 30, 0, 0) }, 30.0 },
        { "refund paid out in money", { row("refund", 30, 30, 0) }, 0.0 },
        { "other types", { row("adjustment", 99, 99, 99) }, 0.0 },
    };
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ(DataIntegrityService::calculateExpectedBalance(c.rows), c.expected)
                << c.name;
}

TEST(DataIntegrityService, RaisesTheAlarmOnlyBeyondTheTolerance)
{
    auto customers = std::make_shared<NiceMock<CustomerRepositoryMock>>();
    auto ledger = std::make_shared<NiceMock<LedgerRepositoryMock>>();
    TelemetryService telemetry;
    test::TelemetryCapture capture(telemetry);
    DataIntegrityService service(customers, ledger, telemetry);
    // Fixes the expected balance at -60 for the whole loop: 100 owed, 40 collected.
    ON_CALL(*ledger, getByCustomerId(QStringLiteral("c1")))
            .WillByDefault(
                    Return(QList { row("sale", 100, 0, 100), row("collection", 40, 40, 0) }));

    struct Case
    {
        double stored;
        bool passes;
    };
    // The limit lies between 0.01, which passes on either side of -60, and 0.02, which does not.
    // The last case has the right size with the wrong sign and is 120 off.
    for (const Case c : { Case { -60.004, true },
                          Case { -60.01, true },
                          Case { -59.99, true },
                          Case { -60.02, false },
                          Case { 60.0, false } }) {
        CustomerEntity customer;
        customer.id = QStringLiteral("c1");
        customer.balance = c.stored;
        ON_CALL(*customers, findById(QStringLiteral("c1"))).WillByDefault(Return(customer));
        // One capture serves all cases; without clearing, the alarm for -60.02 would still be
        // there for 60.0 and make the count two.
        capture.entries.clear();
        EXPECT_EQ(service.verifyLedgerInvariant(QStringLiteral("c1")), c.passes) << c.stored;
        const auto alarms = capture.named(QStringLiteral("silent_data_corruption_alarm"));
        // Stops here on a wrong count, since the checks below index the first alarm.
        ASSERT_EQ(alarms.size(), c.passes ? 0u : 1u) << c.stored;
        if (!c.passes) {
            EXPECT_EQ(alarms[0].level(), LogLevel::critical);
            EXPECT_EQ(alarms[0].data()["customerId"], "c1");
            EXPECT_DOUBLE_EQ(alarms[0].data()["expectedBalance"].get<double>(), -60.0);
            EXPECT_DOUBLE_EQ(alarms[0].data()["actualBalance"].get<double>(), c.stored);
        }
    }

    // With no customer there is no balance to compare, so the service must answer true and not
    // read the ledger at all.
    EXPECT_CALL(*customers, findById(QStringLiteral("nobody")))
            .WillOnce(Return(std::optional<CustomerEntity>()));
    EXPECT_CALL(*ledger, getByCustomerId(QStringLiteral("nobody"))).Times(0);
    EXPECT_TRUE(service.verifyLedgerInvariant(QStringLiteral("nobody")));
}

} // namespace
} // namespace korvane
