#include "infrastructure/sales/sales_engine.h"
#include "infrastructure/sync_v4/two_device_fixture.h"

#include <QHash>

namespace korvane::test {
namespace {

// A credit sale, its later payment and a return recorded by the real engine on one workstation
// reach the other's pull page with their payloads.
TEST_F(TwoDeviceSyncTest, ASaleItsLaterPaymentAndAReturnReachTheOtherDevice)
{
    gateway.insert(QStringLiteral("customers"),
                   customer(QStringLiteral("c1"), QStringLiteral("AYŞE")));
    gateway.insert(QStringLiteral("products"),
                   Json::object({ { "id", "p1" },
                                  { "name", "Çay" },
                                  { "price", 40.0 },
                                  { "quantity", 10 },
                                  { "created_at", "n" },
                                  { "updated_at", "n" } }));
    SalesEngine engine(gatewayRef, kFirstDevice);

    const SaleEntity sale = engine.service.createSale(QStringLiteral("Kasiyer"),
                                                      QStringLiteral("c1"),
                                                      QStringLiteral("key-1"),
                                                      { salePiece(QStringLiteral("p1"), 2, 40) },
                                                      QStringLiteral("karma"),
                                                      0,
                                                      30);
    engine.service.recordPayment(QStringLiteral("cash"), sale.id, std::nullopt, 50);
    const QString lineId = QStringLiteral("item-") + sale.id + QStringLiteral("-p1-1");
    const QString refundId = engine.refunds.create(
            { { lineId, 1 } }, QStringLiteral("bozuk paket"), QStringLiteral("balance"), sale.id);

    const auto pushed = pushFirstDevice();
    EXPECT_TRUE(pushed.rejected.empty());
    EXPECT_EQ(SyncOutboxV4::getPendingCount(gateway), 0);

    const auto page = pullSecondDevice(0);
    QHash<QString, Json> pulled;
    for (const auto &change : page.changes) {
        EXPECT_EQ(change.deviceId, kFirstDevice);
        QString name = change.entityType;
        if (change.payload.contains("type"))
            name += QLatin1Char(' ') + change.payload["type"].get<QString>();
        pulled.insert(name, change.payload);
    }
    // The sale once, as it stands after the payment; both ledger rows of the store; the refund;
    // the product the sale and the return moved. The refund's own ledger row is the receiver's
    // to write.
    EXPECT_EQ(page.changes.size(), 5u) << QStringList(pulled.keys()).join(u',').toStdString();

    const Json &saleRecord = pulled[QStringLiteral("sale")];
    EXPECT_EQ(saleRecord["id"].get<QString>(), sale.id);
    EXPECT_EQ(saleRecord["customer_id"], "c1");
    EXPECT_EQ(saleRecord["total_amount"], 80.0);
    EXPECT_EQ(saleRecord["paid_amount"], 80.0);
    EXPECT_EQ(saleRecord["status"], "completed");
    ASSERT_EQ(saleRecord["items"].size(), 1u);
    EXPECT_EQ(saleRecord["items"][0]["product_id"], "p1");
    EXPECT_EQ(saleRecord["items"][0]["subtotal_minor"], 8000);

    const Json &saleRow = pulled[QStringLiteral("financial_transaction sale")];
    EXPECT_EQ(saleRow["reference_id"].get<QString>(), sale.id);
    EXPECT_EQ(saleRow["debt_amount_minor"], 5000);
    const Json &paymentRow = pulled[QStringLiteral("financial_transaction payment")];
    EXPECT_EQ(paymentRow["reference_id"].get<QString>(), sale.id);
    EXPECT_EQ(paymentRow["paid_amount_minor"], 5000);
    EXPECT_EQ(paymentRow["payment_method"], "cash");

    const Json &refund = pulled[QStringLiteral("refund")];
    EXPECT_EQ(refund["sale_id"].get<QString>(), sale.id);
    EXPECT_EQ(refund["refund_method"], "balance");
    EXPECT_EQ(refund["reason"], "bozuk paket");
    ASSERT_EQ(refund["items"].size(), 1u);
    EXPECT_EQ(refund["items"][0]["sale_item_id"].get<QString>(), lineId);
    EXPECT_EQ(refund["items"][0]["quantity"], 1.0);
    for (const auto &change : page.changes) {
        if (change.entityType == QLatin1String("refund")) {
            EXPECT_EQ(change.entityId, refundId);
        }
    }
}

} // namespace
} // namespace korvane::test
