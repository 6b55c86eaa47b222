/*
 * Follows one product from the repository of the first device through the outbox and the cloud to
 * the pull page of the second. The same product is then edited and sent again, which shows that
 * the cursor separates changes already seen from new ones.
 */
#include "infrastructure/sync_v4/two_device_fixture.h"

#include "infrastructure/repositories/sqlite_product_repository.h"

namespace korvane {
namespace {

using test::TwoDeviceSyncTest;

TEST_F(TwoDeviceSyncTest, AProductSavedOnOneDeviceReachesTheOtherWithItsOrigin)
{
    SqliteProductRepository products(gatewayRef);
    ProductEntity product;
    product.id = QStringLiteral("8690000000011");
    product.name = QStringLiteral("Fındık İçi 500 g");
    product.price = 189.9;
    product.quantity = 12;
    products.create(product);
    // Saving through the repository has queued the mutation by itself; the test never touches the
    // outbox directly.
    ASSERT_EQ(SyncOutboxV4::getPendingCount(gateway), 1);

    const auto pushed = pushFirstDevice();
    ASSERT_EQ(pushed.results.size(), 1u);
    EXPECT_TRUE(pushed.conflicts.empty());
    EXPECT_TRUE(pushed.rejected.empty());
    EXPECT_EQ(SyncOutboxV4::getPendingCount(gateway), 0);

    const auto page = pullSecondDevice(0);
    ASSERT_EQ(page.changes.size(), 1u);
    const auto &change = page.changes.front();
    EXPECT_EQ(change.deviceId, kFirstDevice);
    EXPECT_EQ(change.entityType, QStringLiteral("product"));
    EXPECT_EQ(change.entityId, product.id);
    EXPECT_EQ(change.operation, QStringLiteral("UPSERT"));
    // The revision acknowledged to the sender is the one the receiver sees. As this is the only
    // change on the page, the next cursor equals it too.
    EXPECT_EQ(change.revision, pushed.results.front().revision);
    EXPECT_EQ(change.payload["name"], "Fındık İçi 500 g");
    EXPECT_EQ(page.nextCursor, change.revision);

    // The pulled cursor is the other device's next starting point: nothing is delivered twice.
    EXPECT_TRUE(pullSecondDevice(page.nextCursor).changes.empty());

    // A later edit is one more change after that cursor, still marked with its origin.
    product.price = 199.9;
    products.update(product);
    // The answer is ignored here, because the pull below shows whether the edit arrived.
    pushFirstDevice();
    const auto next = pullSecondDevice(page.nextCursor);
    ASSERT_EQ(next.changes.size(), 1u);
    EXPECT_EQ(next.changes.front().deviceId, kFirstDevice);
    EXPECT_DOUBLE_EQ(next.changes.front().payload["price"].get<double>(), 199.9);
}

} // namespace
} // namespace korvane
