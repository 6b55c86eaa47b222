#include "infrastructure/orders_store/orders_store_fixture.h"

#include "platform/prefs/in_memory_preferences.h"
#include "providers/orders/order_providers.h"
#include "providers/sync/sync_trigger_providers.h"

#include <gtest/gtest.h>

namespace korvane::test {
namespace {

class OrderProvidersTest : public OrdersStoreTest
{ };

// The container's order commands write through the container's store and ask its sync trigger
// for a cycle.
TEST_F(OrderProvidersTest, CommandsWriteThroughTheSharedStoreAndAskForSync)
{
    addCustomer(QStringLiteral("c1"), QStringLiteral("AYŞE"));
    addProduct(QStringLiteral("p1"));
    int cycles = 0;
    Container c({ ownDatabase(),
                  sharedPreferencesProvider.overrideWithValue(
                          std::make_shared<InMemoryPreferences>()),
                  syncTriggerProvider.overrideWithValue(
                          std::make_shared<SyncTrigger>([&cycles] { ++cycles; })) });
    const auto service = c.read(orderCommandServiceProvider);
    service->addOrder(newOrder(QStringLiteral("o1"), QStringLiteral("c1"), { orderLine("p1", 2, 10) }),
                      OrderCommandService::Payment { QStringLiteral("cash"), 20 });
    service->updateStatus(QStringLiteral("o1"), QStringLiteral("cancelled"));

    const std::optional<OrderEntity> stored = c.read(orderRepositoryProvider)->findById(QStringLiteral("o1"));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->status, QStringLiteral("cancelled"));
    EXPECT_EQ(stock(QStringLiteral("p1")), 100);
    EXPECT_EQ(cycles, 2);
    processEvents();
}

} // namespace
} // namespace korvane::test
