/*
 * Follows an installment plan from one device to another: it is created and partly paid through
 * the repositories on the first device, pushed, then pulled as the second device. The test counts
 * the changes by kind and checks the final state of the plan and its first installment.
 */
#include "infrastructure/sync_v4/two_device_fixture.h"

#include "infrastructure/repositories/sqlite_customer_repository.h"
#include "infrastructure/repositories/sqlite_installment_repository.h"

#include <map>

namespace korvane {
namespace {

using test::TwoDeviceSyncTest;

TEST_F(TwoDeviceSyncTest, AnInstallmentPlanAndItsPaymentReachTheOtherDevice)
{
    SqliteCustomerRepository customers(gatewayRef);
    SqliteInstallmentRepository installments(gatewayRef);
    customers.create({ .id = QStringLiteral("c-1"), .name = QStringLiteral("AYŞE") });
    // Two installments, 50 down, 250 in all: 200 remains to be paid in parts.
    const auto plan = installments.createPlan(QStringLiteral("c-1"), QStringLiteral("Fırın"),
                                              QStringLiteral("cash"),
                                              QDateTime(QDate(2026, 5, 1), QTime(0, 0)), 2, 50,
                                              250);
    const QString first = installments.getInstallmentsForPlan(plan.id).first().id;
    // 40 does not cover the first installment's share of the 200, hence "partial" below.
    installments.payInstallment(first, {}, QStringLiteral("cash"), 40);

    const auto pushed = pushFirstDevice();
    EXPECT_TRUE(pushed.rejected.empty());
    // The push must also empty the outbox; a row left pending would be sent again.
    EXPECT_EQ(SyncOutboxV4::getPendingCount(gateway), 0);

    std::map<QString, int> kinds;
    std::map<QString, Json> byId;
    for (const auto &change : pullSecondDevice(0).changes) {
        ++kinds[change.entityType];
        // Later changes overwrite earlier ones, so the map ends with the last payload pulled for
        // an entity.
        byId[change.entityId] = change.payload;
        EXPECT_EQ(change.deviceId, kFirstDevice);
    }
    // The customer, the plan, two installments, the debt, the down payment and the payment;
    // the cloud stores the customer again after each of the three money movements, with the
    // balance it derives.
    EXPECT_EQ(kinds, (std::map<QString, int> { { "customer", 4 },
                                               { "customer_installment_plan", 1 },
                                               { "customer_installment", 2 },
                                               { "financial_transaction", 3 } }));
    EXPECT_DOUBLE_EQ(byId[plan.id]["total_amount"].get<double>(), 250);
    EXPECT_EQ(byId[first]["status"], "partial");
    EXPECT_DOUBLE_EQ(byId[first]["paid_amount"].get<double>(), 40);
}

} // namespace
} // namespace korvane
