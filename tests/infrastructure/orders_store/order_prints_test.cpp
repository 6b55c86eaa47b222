#include "infrastructure/orders_store/orders_store_fixture.h"

#include "support/await_task.h"
#include "support/recording_receipt_queue.h"

#include <gmock/gmock.h>

namespace korvane::test {
namespace {

using ::testing::IsEmpty;

OrderCommandService::PrintRequest karmaPrint()
{
    OrderCommandService::PrintRequest request;
    request.order = OrdersStoreTest::newOrderOf(QStringLiteral("o1"));
    request.lines = request.order.items;
    request.paymentMethod = QStringLiteral("karma");
    request.paymentBreakdown = Json { { "cash_applied", 30.0 }, { "card", 0.0 }, { "debt", 12.5 } };
    request.paidAmount = 30;
    request.totalAmount = 42.5;
    request.previousDebt = 7;
    request.labelCopies = 2;
    request.receiptCopies = 1;
    request.printLabel = true;
    request.printReceipt = true;
    request.settings = Settings(QStringLiteral("Korvane Kuruyemiş"), {}, {});
    return request;
}

TEST(OrderPrints, QueueTheLabelAndReceiptAskedFor)
{
    auto queue = std::make_shared<RecordingReceiptQueue>();
    awaitTask(OrderCommandService::queueOrderPrints(queue, karmaPrint()));
    ASSERT_EQ(queue->orderLabels.size(), 1);
    EXPECT_EQ(queue->orderLabels[0].orderId, QStringLiteral("o1"));
    EXPECT_EQ(queue->orderLabels[0].options.copies, 2);
    EXPECT_EQ(queue->orderLabels[0].options.paymentStatusOverride,
              QStringLiteral("Kısmi Ödeme (Borç: ₺12.50)"));
    EXPECT_EQ(queue->orderLabels[0].options.previousDebt, 7.0);
    EXPECT_EQ(queue->others, QStringList { QStringLiteral("order") });

    OrderCommandService::PrintRequest labelOnly = karmaPrint();
    labelOnly.printReceipt = false;
    awaitTask(OrderCommandService::queueOrderPrints(queue, labelOnly));
    EXPECT_EQ(queue->orderLabels.size(), 2);
    EXPECT_EQ(queue->others.size(), 1);
}

TEST(OrderPrints, WithoutSettingsOrPrinterNothingFails)
{
    auto queue = std::make_shared<RecordingReceiptQueue>();
    OrderCommandService::PrintRequest noSettings = karmaPrint();
    noSettings.settings.reset();
    awaitTask(OrderCommandService::queueOrderPrints(queue, noSettings));
    EXPECT_THAT(queue->orderLabels, IsEmpty());
    EXPECT_THAT(queue->others, IsEmpty());

    queue->refuse = true;
    EXPECT_NO_THROW(awaitTask(OrderCommandService::queueOrderPrints(queue, karmaPrint())));
}

} // namespace
} // namespace korvane::test
