/*
 * Checks how a scanned or typed code is resolved to an order, a sale or a product, first on the
 * lookup alone and then through the dialog that runs it. The fixture refills the stores before
 * each test, so both tests search the same rows. The dialog answers later, from the event loop, so
 * its test submits, waits for a visible change and only then checks.
 */
#include "presentation/pages/orders_page/orders_page_fixture.h"

#include "config/app_routes.h"
#include "presentation/pages/orders/scan_to_open_dialog.h"
#include "support/widget_screenshot.h"

#include <QImage>

#include <QLineEdit>
#include <QPushButton>

namespace korvane::test {
namespace {

// The lookup over the real order, sale and product stores: order ORD-1 of customer c1 (phone
// 05321112233), sale S-1, product 8690001 and a deleted order DEL-1.
class ScanToOpenTest : public OrdersPageTest
{
protected:
    void SetUp() override
    {
        OrdersPageTest::SetUp();
        addProduct(QStringLiteral("8690001"), QStringLiteral("Süt"));
        addSale(QStringLiteral("S-1"), QStringLiteral("c1"), { { "8690001", 1, 10 } }, 10);
        storeOrder(QStringLiteral("ORD-1"), 1);
        storeOrder(QStringLiteral("DEL-1"), 2);
        // The row stays in the table and only its flag changes, so DEL-1 tests that deleted orders
        // are skipped, not that a row is absent.
        gateway.rawUpdate(QStringLiteral("UPDATE orders SET is_deleted = 1 WHERE id = ?"),
                          { QStringLiteral("DEL-1") });
    }
};

TEST_F(ScanToOpenTest, CodesResolveToTheOrderSaleOrProductTheyName)
{
    using Kind = OrderScanResolution::Kind;
    // The number is read back from the store, since only its SP- prefix is fixed here.
    const QString number = orders->findById(QStringLiteral("ORD-1"))->orderNumber;
    ASSERT_TRUE(number.startsWith(QLatin1String("SP-")));
    // The typed digits 1112233 are the last seven of the phone 05321112233, so part of a number is
    // enough to reach that customer's order.
    const struct
    {
        QString code;
        Kind kind;
        const char *id;
    } cases[] = {
        { QStringLiteral("order|ORD-1|10.00"), Kind::order, "ORD-1" },
        { QStringLiteral(" sale|S-1 "), Kind::sale, "S-1" },
        { number, Kind::order, "ORD-1" },
        { QStringLiteral("1112233"), Kind::order, "ORD-1" },
        { QStringLiteral("S-1"), Kind::sale, "S-1" },
        { QStringLiteral("8690001"), Kind::product, "8690001" },
        // A printed code of a gone order falls through to the whole text and finds nothing.
        { QStringLiteral("order|DEL-1"), Kind::notFound, "" },
        { QStringLiteral("DEL-1"), Kind::notFound, "" },
        { QStringLiteral("   "), Kind::blank, "" },
    };
    OrderScanLookup lookup(box());
    for (const auto &c : cases) {
        const OrderScanResolution found = lookup.resolve(c.code);
        EXPECT_EQ(found.kind, c.kind) << c.code.toStdString();
        EXPECT_EQ(found.id, QString::fromLatin1(c.id)) << c.code.toStdString();
        if (c.kind == Kind::product) {
            ASSERT_TRUE(found.product.has_value());
            EXPECT_EQ(found.product->name, QStringLiteral("Süt"));
        }
    }
    // The message quotes the code with its outer spaces removed.
    EXPECT_EQ(lookup.resolve(QStringLiteral(" order|DEL-1 ")).message,
              QStringLiteral("\"order|DEL-1\" koduna ait sipariş veya satış bulunamadı."));
}

TEST_F(ScanToOpenTest, PanelRefusesASecondDetectionWhileSearchingAndOpensWhatItFinds)
{
    QStringList went;
    ScanToOpenDialog dialog(box(), [&](const QString &location) { went << location; });
    bool closed = false;
    QObject::connect(&dialog, &ScanToOpenDialog::closeRequested, [&] { closed = true; });
    dialog.QWidget::show();
    EXPECT_FALSE(dialog.findButton()->isEnabled());
    EXPECT_FALSE(dialog.submit(QStringLiteral("  ")));

    // A true result means only that a search began, since even a code that matches nothing gets
    // it. No events run before the next submit, so the first search is still open then.
    ASSERT_TRUE(dialog.submit(QStringLiteral("nothing-here")));
    EXPECT_TRUE(dialog.isSearching());
    EXPECT_FALSE(dialog.submit(QStringLiteral("order|ORD-1"))) << "a second detection is refused";
    ASSERT_TRUE(waitUntil([&] { return !dialog.isSearching(); }));
    EXPECT_EQ(dialog.errorText(),
              QStringLiteral("\"nothing-here\" koduna ait sipariş veya satış bulunamadı."));
    EXPECT_FALSE(closed);
    EXPECT_TRUE(went.isEmpty());
    EXPECT_FALSE(grabToPng(&dialog, QSize(540, 560), QStringLiteral("scan_to_open_not_found")).isNull());

    dialog.field()->setText(QStringLiteral("order|ORD-1"));
    EXPECT_TRUE(dialog.findButton()->isEnabled());
    dialog.findButton()->click();
    // The close request must have arrived by the time the location is recorded, because it is
    // checked without another wait.
    ASSERT_TRUE(waitUntil([&] { return !went.isEmpty(); }));
    EXPECT_TRUE(closed);
    EXPECT_EQ(went, QStringList { AppRoutes::orderDetail(QStringLiteral("ORD-1")) });
}

} // namespace
} // namespace korvane::test
