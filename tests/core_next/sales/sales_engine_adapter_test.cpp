/*
 * Drives checkouts through the sales engine adapter and checks the result it returns, the state
 * left in the notifier and the rows written to the database. The fixture tests load a cart through
 * the adapter and then read the same notifier the adapter was built on, so a refusal or a merge
 * shows up in that shared state. Amounts go in as whole cents and weights as grams, while the
 * legacy row map gives decimal money and kilograms. One test uses no fixture and compares two ways
 * of turning a result into a SaleEntity.
 */
#include "../checkout/core_next_shop.h"
#include "core_next/infrastructure/sales/sales_engine_adapter.h"

#include <QTimeZone>

namespace korvane::test {
namespace {

class CoreNextAdapterTest : public CoreNextShop
{
protected:
    CoreNextAdapterTest()
    {
        addProduct(QStringLiteral("p1"), 1250);
        addProduct(
                QStringLiteral("w1"), 4550, 50.0, QStringLiteral("kg"), QStringLiteral("weighed"));
    }

    void load(QList<core_next::CoreCartItem> items, QList<core_next::PaymentSplitEntity> splits)
    {
        adapter.syncFromCartItems(std::nullopt, MoneyCents(0), items, splits);
    }

    std::shared_ptr<core_next::CoreSalesFlowNotifier> notifier
            = std::make_shared<core_next::CoreSalesFlowNotifier>(
                    std::make_shared<core_next::CoreCheckoutUseCase>(database));
    // Takes the notifier in its initialiser, so it must stay declared after it: members are
    // initialised in declaration order.
    core_next::SalesEngineAdapter adapter { notifier };
};

TEST_F(CoreNextAdapterTest, OneCheckoutAtATime)
{
    load({ line(QStringLiteral("p1"), 2) }, { pay(core_next::PaymentType::cash, 2500) });
    // A second sale arriving while the first one is being written is refused, and the first
    // one goes on with the cart it started with.
    QString second;
    int submits = 0;
    QObject::connect(notifier.get(), &StateNotifierBase::changed, [&] {
        // The short circuit makes submits count only changes seen while submitting. The second
        // attempt therefore runs once, and changes raised by its own calls cannot start a third.
        if (!notifier->state().isSubmitting || submits++ > 0)
            return;
        load({ line(QStringLiteral("p1"), 9) }, { pay(core_next::PaymentType::cash, 11250) });
        second = failureOf(
                [&] { adapter.executeCheckout(manager, std::nullopt, QStringLiteral("RCP-2")); });
    });
    // The handler runs inside this call, because a connection without a context object invokes its
    // functor directly. When this returns, the second attempt has already been made.
    const core_next::SalesEngineCheckoutResult first
            = adapter.executeCheckout(manager, std::nullopt, QStringLiteral("RCP-1"));
    // The handler refers to locals of this test, while the notifier belongs to the fixture and
    // outlives them.
    QObject::disconnect(notifier.get(), &StateNotifierBase::changed, nullptr, nullptr);

    EXPECT_EQ(second, "Şu anda başka bir satış işlemi devam ediyor.");
    ASSERT_TRUE(first.isSuccess) << first.errorMessage.value_or(QString()).toStdString();
    // 2 pieces at 1250 cents. Had the nested load replaced the cart, the total would be 9 * 1250 =
    // 11250.
    EXPECT_EQ(first.total->value(), 2500);
    EXPECT_EQ(count(QStringLiteral("sales")), 1);
    EXPECT_FALSE(adapter.isProcessing());

    // Without a key the result carries the receipt number; the row map is the legacy sale's.
    EXPECT_EQ(first.idempotencyKey, "RCP-1");
    const Json map = first.toSaleEntityMap(std::nullopt, QStringLiteral("cash"));
    EXPECT_EQ(text(map["status"]), "completed");
    EXPECT_EQ(map["is_synced"].get<int>(), 0);
    EXPECT_EQ(text(map["created_by"]), "Kasiyer");
    EXPECT_DOUBLE_EQ(map["total_amount"].get<double>(), 25.0);
    EXPECT_EQ(text(map["idempotency_key"]), "RCP-1");
    EXPECT_TRUE(notifier->state().isEmpty());
    EXPECT_TRUE(notifier->state().lastSale);

    // The next call after a result is accepted; weighed lines map back in kilograms.
    load({ line(QStringLiteral("w1"), 750, true) }, { pay(core_next::PaymentType::cash, 3413) });
    // 750 g at 4550 cents per kg is 3412.5 cents, rounded up to the 3413 that the split pays.
    const auto weighed
            = adapter.executeCheckout(manager, QStringLiteral("k-3"), QStringLiteral("RCP-3"));
    ASSERT_TRUE(weighed.isSuccess);
    EXPECT_EQ(weighed.idempotencyKey, "k-3");
    const Json item
            = weighed.toSaleEntityMap(QStringLiteral("Ali"), QStringLiteral("cash"))["items"].at(0);
    EXPECT_DOUBLE_EQ(item["quantity"].get<double>(), 0.75);
    EXPECT_DOUBLE_EQ(item["total"].get<double>(), 34.13);
}

// The counter takes a sale's result as the SaleEntity that fromMap makes of its legacy row.
TEST(SalesEngineCheckoutResult, TheSaleEntityIsTheOneItsRowMapsTo)
{
    // Flattens an entity into one string so that a single comparison covers it. Seventeen digits
    // distinguish any two doubles, and offset and time spec are listed because two times can name
    // the same instant in different zones.
    const auto described = [](const SaleEntity &s) {
        return QStringList { s.id,
                             s.customerId,
                             QString::number(s.totalAmount, 'g', 17),
                             QString::number(s.paidAmount, 'g', 17),
                             QString::number(s.discountAmount, 'g', 17),
                             s.paymentMethod,
                             s.status,
                             s.createdAt.toString(Qt::ISODateWithMs),
                             QString::number(s.createdAt.offsetFromUtc()),
                             QString::number(int(s.createdAt.timeSpec())),
                             QString::number(s.items.size()),
                             s.idempotencyKey.value_or(u"-"_qs),
                             QString::number(s.isSynced),
                             s.createdBy.value_or(u"-"_qs),
                             QString::number(s.refundedAmount),
                             s.refundState }
                .join(u'|');
    };
    core_next::SalesEngineCheckoutResult full;
    full.isSuccess = true;
    full.saleId = QStringLiteral("s-1");
    full.customerId = QStringLiteral("c1");
    full.discount = MoneyCents(150);
    full.total = MoneyCents(123457);
    full.paid = MoneyCents(3);
    // Given without a zone, this is local time, whereas the bare result uses UTC. Both kinds have
    // to survive the trip through the map, milliseconds included.
    full.createdAt = QDateTime(QDate(2026, 12, 16), QTime(10, 0, 0, 789));
    full.idempotencyKey = QStringLiteral("k-1");
    core_next::SaleOrderItemEntity line;
    line.productId = QStringLiteral("p1");
    line.quantity = 750;
    line.isWeighed = true;
    full.items << line;
    core_next::SalesEngineCheckoutResult bare;
    bare.isSuccess = true;
    bare.saleId = QStringLiteral("s-2");
    bare.createdAt = QDateTime::fromMSecsSinceEpoch(1765872000123, Qt::UTC);
    const struct
    {
        const core_next::SalesEngineCheckoutResult *result;
        std::optional<QString> cashier;
        QString method;
    } cases[] = {
        { &full, QStringLiteral("Ayşe"), QStringLiteral("veresiye") },
        { &bare, std::nullopt, QString() },
        { &bare, QStringLiteral(""), QStringLiteral("card") },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.method.toStdString());
        EXPECT_EQ(described(c.result->toSaleEntity(c.cashier, c.method)),
                  described(SaleEntity::fromMap(c.result->toSaleEntityMap(c.cashier, c.method))));
    }
}

TEST_F(CoreNextAdapterTest, ARefusedCheckoutKeepsTheCartWithItsError)
{
    load({ line(QStringLiteral("p1"), 1) }, { pay(core_next::PaymentType::onAccount, 1250) });
    const core_next::SalesEngineCheckoutResult refused
            = adapter.executeCheckout(manager, QStringLiteral("k-1"), QStringLiteral("RCP-1"));
    EXPECT_FALSE(refused.isSuccess);
    EXPECT_TRUE(refused.errorMessage->endsWith(u"veresiye borç için müşteri seçilmelidir."));
    EXPECT_EQ(refused.idempotencyKey, "k-1");
    EXPECT_FALSE(refused.saleId);
    EXPECT_TRUE(refused.items.isEmpty());
    // The refusal leaves the line in the cart and ends the submitting state, so the sale can be
    // corrected and tried again.
    EXPECT_EQ(notifier->state().items.size(), 1);
    EXPECT_EQ(notifier->state().errorMessage, refused.errorMessage);
    EXPECT_FALSE(notifier->state().isSubmitting);

    notifier->clearCart();
    const auto empty = adapter.executeCheckout(manager, std::nullopt, QStringLiteral("RCP-2"));
    EXPECT_EQ(empty.errorMessage, "Sepet boş; satış yapılamaz.");
    // A refused checkout without a key returns none; the receipt number stands in only on a
    // completed sale.
    EXPECT_FALSE(empty.idempotencyKey);
    EXPECT_EQ(count(QStringLiteral("sales")), 0);
}

TEST_F(CoreNextAdapterTest, LinesKeepTheirPriceAndMergeOnlyAtTheSamePrice)
{
    core_next::CoreCartItem edited = line(QStringLiteral("p1"), 1);
    edited.unitPrice = MoneyCents(1000);
    load({ line(QStringLiteral("p1"), 1),
           line(QStringLiteral("p1"), 2),
           edited,
           line(QStringLiteral("w1"), 100, true),
           line(QStringLiteral("w1"), 100, true) },
         {});
    const auto &items = notifier->state().items;
    // Five lines become four: the two p1 lines at 1250 merge into quantity 3, the one edited to
    // 1000 stays apart, and weighed lines do not merge even at the same price.
    ASSERT_EQ(items.size(), 4);
    EXPECT_EQ(items[0].quantity, 3);
    EXPECT_EQ(items[1].unitPrice.value(), 1000);
    // Each weighed line is 100 g at 4550 per kg, so 455 cents; the sum is 3750 + 1000 + 910 =
    // 5660.
    EXPECT_EQ(notifier->state().subtotal().value(), 3 * 1250 + 1000 + 455 + 455);
    // A weight of zero adds no line.
    notifier->addWeighedProduct(product(QStringLiteral("w1")), 0);
    EXPECT_EQ(notifier->state().items.size(), 4);
}

} // namespace
} // namespace korvane::test
