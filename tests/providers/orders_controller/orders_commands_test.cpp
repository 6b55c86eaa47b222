#include "providers/orders_controller/orders_controller_fixture.h"

#include "platform/errors/app_error.h"
#include "providers/sync/sync_refresh_groups.h"
#include "support/await_task.h"

#include <gmock/gmock.h>

namespace korvane::test {
namespace {

using ::testing::ElementsAre;

class OrdersCommandsTest : public OrdersControllerTest
{
protected:
    void SetUp() override
    {
        addCustomer(QStringLiteral("c1"), QStringLiteral("AYŞE"));
        addProduct(QStringLiteral("p1"));
    }

    QStringList listedStatuses()
    {
        QStringList statuses;
        for (const OrderEntity &order : controller().requiredOrders())
            statuses << order.status;
        return statuses;
    }
};

// A new order shows in the list and moves the customer's and the stock's views; a status change
// shows at once, and a refused one puts the list back as it was.
TEST_F(OrdersCommandsTest, WritesShowInTheListAndARefusalPutsItBack)
{
    EXPECT_TRUE(listedIds().isEmpty());
    const OrderEntity stored = controller().addOrder(
            newOrder(QStringLiteral("o1"), QStringLiteral("c1"), { orderLine("p1", 2, 10) }),
            OrderCommandService::Payment { QStringLiteral("cash"), 5.0 });
    EXPECT_THAT(listedIds(), ElementsAre("o1"));
    EXPECT_EQ(stored.orderNumber, QStringLiteral("SP-000001"));
    EXPECT_GE(containerSyncs, 1);

    EXPECT_TRUE(controller().updateStatus(QStringLiteral("o1"), QStringLiteral("preparing")));
    EXPECT_THAT(listedStatuses(), ElementsAre("preparing"));
    EXPECT_FALSE(controller().updateStatus(QStringLiteral("o1"), QStringLiteral("preparing")));

    EXPECT_TRUE(controller().updateStatus(QStringLiteral("o1"), QStringLiteral("cancelled")));
    EXPECT_EQ(stock(QStringLiteral("p1")), 100);
    EXPECT_THROW(controller().updateStatus(QStringLiteral("o1"), QStringLiteral("ready")),
                 AppError);
    EXPECT_EQ(storedStatus(QStringLiteral("o1")), QStringLiteral("cancelled"));
    EXPECT_THAT(listedStatuses(), ElementsAre("cancelled"));

    // Removed elsewhere while listed: shown as moved at once, then put back when the write fails.
    storeOrder(QStringLiteral("o2"), 1);
    controller().refresh();
    gateway.rawUpdate(QStringLiteral("UPDATE orders SET is_deleted = 1 WHERE id = 'o2'"));
    QStringList shown;
    box().listen(ordersControllerProvider, &box(), [&] {
        shown << controller().requiredOrders().last().status;
    });
    try {
        controller().updateStatus(QStringLiteral("o2"), QStringLiteral("ready"));
        ADD_FAILURE() << "a removed order was changed";
    } catch (const AppError &error) {
        EXPECT_EQ(error.message(), QStringLiteral("Sipariş bulunamadı: o2"));
    }
    EXPECT_EQ(shown, QStringList({ QStringLiteral("ready"), QStringLiteral("created") }));
}

// The print request takes the settings row when the screen had none.
TEST_F(OrdersCommandsTest, PrintsAfterASaveReadTheSettings)
{
    storeOrder(QStringLiteral("o1"), 1);
    OrderCommandService::PrintRequest request;
    request.order = *orders->findById(QStringLiteral("o1"));
    request.lines = request.order.items;
    request.printReceipt = true;
    awaitTask(controller().queueOrderPrints(request));
    EXPECT_EQ(count(QStringLiteral("print_jobs")), 1);
}

// A sync cycle that pulled orders rebuilds the list and the open order's detail.
TEST_F(OrdersCommandsTest, ASyncCycleOfOrdersReloadsTheList)
{
    storeOrder(QStringLiteral("o1"), 1);
    EXPECT_THAT(listedIds(), ElementsAre("o1"));
    auto keep = box().listen(orderDetailProvider(QStringLiteral("o1")), &box(), [] {});
    storeOrder(QStringLiteral("o2"), 2);
    setStoredStatus(QStringLiteral("o1"), QStringLiteral("ready"));
    invalidateSyncRefreshGroups(box(), syncRefreshGroupsFor({ QStringLiteral("order") }, 0));
    EXPECT_THAT(listedIds(), ElementsAre("o2", "o1"));
    EXPECT_EQ(box().read(orderDetailProvider(QStringLiteral("o1")))->value()->status,
              QStringLiteral("ready"));
    keep.cancel();
}

} // namespace
} // namespace korvane::test
