#include "presentation/pages/orders/order_detail_rules.h"

#include <QUrlQuery>

#include <gtest/gtest.h>

namespace korvane::test {
namespace {

using namespace OrderDetailRules;

FinancialTransactionEntity orderSaleRow(double amount)
{
    FinancialTransactionEntity row;
    row.id = QStringLiteral("sale-row");
    row.type = QStringLiteral("sale");
    row.amount = amount;
    return row;
}

OrderEntity orderOfHundred()
{
    OrderEntity order;
    order.id = QStringLiteral("o-1");
    order.orderNumber = QStringLiteral("SP-000042");
    order.customerId = QStringLiteral("c1");
    order.createdAt = QDateTime(QDate(2026, 12, 10), QTime(9, 0));
    Json line = Json::object();
    line["product_id"] = "p1";
    line["quantity"] = 2;
    line["unit_price"] = 55.0;
    order.items = { line };
    order.discountAmount = 10.0;
    return order;
}

TEST(OrderDetailRulesTest, WhatIsStillOwed)
{
    struct Case
    {
        const char *name;
        std::optional<double> saleAmount;
        double paid;
        std::optional<double> balance;
        double cardDebt;
        const char *state;
        double deliveryDebt;
    };
    const Case cases[] {
        { "exactly 0.01 open is settled", 100.0, 99.99, -50.0, 0.01, "Ödendi", 0.01 },
        { "the balance caps the debt", 100.0, 20.0, -30.0, 30.0, "Kısmi Ödeme", 30.0 },
        { "nothing paid reads on credit", 100.0, 0.0, std::nullopt, 100.0, "Vadeli", 100.0 },
        { "a customer in credit closed it", 100.0, 40.0, 5.0, 0.0, "Cari ile Kapandı", 0.0 },
        // Never charged: the balance does not cap what delivery collects.
        { "no sale row", std::nullopt, 25.0, 5.0, 0.0, "Ödendi", 75.0 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        OrderPaymentInfo info;
        if (c.saleAmount)
            info.saleTx = orderSaleRow(*c.saleAmount);
        info.totalPaid = c.paid;
        info.customerBalance = c.balance;
        const MoneyPosition card = fromSaleRow(info);
        EXPECT_NEAR(card.remainingDebt, c.cardDebt, 1e-9);
        EXPECT_EQ(paymentStateText(info, card), QString::fromUtf8(c.state));
        EXPECT_NEAR(forDelivery(orderOfHundred(), info).remainingDebt, c.deliveryDebt, 1e-9);
    }
}

TEST(OrderDetailRulesTest, DeliveryWithoutSaleRowUsesATemporaryRow)
{
    OrderPaymentInfo info;
    info.totalPaid = 25.0;
    const OrderEntity order = orderOfHundred();
    const MoneyPosition position = forDelivery(order, info);
    const FinancialTransactionEntity row = deliverySaleRow(order, info, position);
    EXPECT_EQ(row.id, QStringLiteral("tx-o-1"));
    EXPECT_EQ(row.type, QStringLiteral("sale"));
    EXPECT_EQ(row.referenceId, QStringLiteral("o-1"));
    EXPECT_EQ(row.customerId, QStringLiteral("c1"));
    EXPECT_DOUBLE_EQ(row.amount, 100.0);
    EXPECT_DOUBLE_EQ(row.paidAmount, 25.0);
    EXPECT_DOUBLE_EQ(row.debtAmount, 75.0);
    EXPECT_EQ(row.createdAt, order.createdAt);

    info.saleTx = orderSaleRow(100.0);
    EXPECT_EQ(deliverySaleRow(order, info, forDelivery(order, info)).id, QStringLiteral("sale-row"));
}

TEST(OrderDetailRulesTest, Countdown)
{
    const QDateTime now(QDate(2026, 12, 10), QTime(12, 0));
    struct Case
    {
        qint64 minutes;
        const char *text;
        bool late;
    };
    const Case cases[] {
        { 30, "Teslimata 30 dakika kaldı", false },
        { 26 * 60, "Teslimata 1 gün kaldı", false },
        { 5 * 60 + 10, "Teslimata 5 saat kaldı", false },
        { -90, "Gecikmiş - 1 saat", true },
        { -20, "Gecikmiş - 0 saat", true },
        { -50 * 60, "Gecikmiş - 2 gün", true },
    };
    OrderEntity order = orderOfHundred();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        order.expectedDeliveryDate = now.addSecs(c.minutes * 60);
        const auto countdown = OrderDetailRules::countdown(order, now);
        ASSERT_TRUE(countdown);
        EXPECT_EQ(countdown->text, QString::fromUtf8(c.text));
        EXPECT_EQ(countdown->late, c.late);
    }
    for (const char *closed : { "delivered", "cancelled", "Teslim" }) {
        order.status = QString::fromUtf8(closed);
        EXPECT_FALSE(OrderDetailRules::countdown(order, now)) << closed;
    }
    order.status = QStringLiteral("created");
    order.expectedDeliveryDate.reset();
    EXPECT_FALSE(OrderDetailRules::countdown(order, now));
}

TEST(OrderDetailRulesTest, StepsQuantitiesAndReturnSteps)
{
    EXPECT_EQ(stepIndex(QStringLiteral("created")), 0);
    EXPECT_EQ(stepIndex(QStringLiteral("READY")), 2);
    EXPECT_EQ(stepIndex(QStringLiteral("delivered")), 3);
    EXPECT_EQ(stepIndex(QStringLiteral("shipped")), -1);
    EXPECT_EQ(stepIndex(QStringLiteral("cancelled")), -1);

    EXPECT_EQ(quantityText(2), QStringLiteral("2"));
    EXPECT_EQ(quantityText(2.5), QStringLiteral("2.5"));
    EXPECT_EQ(quantityDecimalText(2), QStringLiteral("2.0"));
    EXPECT_EQ(quantityDecimalText(2.5), QStringLiteral("2.5"));

    // Below 2 the step is a tenth, from 2 on a whole unit; the value stays in 0…line.
    double q = 1.0;
    for (const double expected : { 0.9, 0.8, 0.7 }) {
        q = steppedReturn(q, 1.0, -1);
        EXPECT_DOUBLE_EQ(q, expected);
    }
    EXPECT_DOUBLE_EQ(steppedReturn(1.0, 1.0, +1), 1.0);
    EXPECT_DOUBLE_EQ(steppedReturn(0.05, 1.5, -1), 0.0);
    EXPECT_DOUBLE_EQ(steppedReturn(3.0, 3.0, -1), 2.0);
    EXPECT_DOUBLE_EQ(steppedReturn(0.0, 3.0, -1), 0.0);
    EXPECT_DOUBLE_EQ(returnStep(1.99), 0.1);
    EXPECT_DOUBLE_EQ(returnStep(2.0), 1.0);
}

TEST(OrderDetailRulesTest, ContactLinksCarryTheDigitsAndTheDisplayNumber)
{
    EXPECT_EQ(phoneLink(QStringLiteral("tel"), QStringLiteral("0532 123 45 67")).toString(),
              QStringLiteral("tel:05321234567"));
    EXPECT_EQ(phoneLink(QStringLiteral("sms"), QStringLiteral("+90 (532) 123")).toString(),
              QStringLiteral("sms:+90532123"));

    OrderEntity order = orderOfHundred();
    order.customerName = QStringLiteral("AYŞE & OĞUZ?");
    const QUrl url = whatsAppLink(QStringLiteral("0532 123 45 67"), order);
    EXPECT_EQ(url.scheme(), QStringLiteral("https"));
    EXPECT_EQ(url.host(), QStringLiteral("wa.me"));
    EXPECT_EQ(url.path(), QStringLiteral("/905321234567"));
    // The name's "&" and "?" stay inside the text and cannot start another parameter.
    const QUrlQuery query(url);
    EXPECT_EQ(query.queryItems().size(), 1);
    const QString text = query.queryItemValue(QStringLiteral("text"), QUrl::FullyDecoded);
    EXPECT_TRUE(text.startsWith(QStringLiteral("Sayın *AYŞE & OĞUZ?*,\n#SP-000042 numaralı")))
            << text.toStdString();
    EXPECT_FALSE(text.contains(order.id));
}

} // namespace
} // namespace korvane::test
