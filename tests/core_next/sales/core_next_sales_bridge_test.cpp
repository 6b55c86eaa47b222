/*
 * Checks the passage between the counter's requests, in lira and in the counter's own words, and
 * the records of Core Next, in kuruş, grams and fixed types. The first tests call the translating
 * steps by themselves: lines to cart items, payment details to splits, role names to roles. The
 * later ones send whole sales and refunds through the executors into a fresh shop and read the
 * rows back. Refusals are checked by their wording and by a dump of the database before and after,
 * which must be equal.
 */
#include "../checkout/core_next_shop.h"
#include "core_next/infrastructure/repositories/sqlite_product_repository.h"
#include "core_next/infrastructure/sales/core_next_sales_bridge.h"
#include "core_next/infrastructure/sales/sales_engine_adapter.h"

namespace korvane::test {
namespace {

using core_next::CoreNextSalesBridge;
using core_next::PaymentType;

// The count and the amount are set apart on purpose, since the tests need lines in which the two
// disagree. A price of 0 stands for no price given, and the catalogue's is then expected.
SaleItemInput bridgeLine(const char *product, qint64 count, double amount, double price = 0)
{
    SaleItemInput line;
    line.productId = QString::fromUtf8(product);
    line.quantity = count;
    line.saleQuantity = amount;
    line.unitPrice = price;
    return line;
}

class CoreNextBridgeTest : public CoreNextShop
{
protected:
    // One product by the piece at 12.50 and one by weight at 45.50 a kilogram with 200 kg in
    // stock, which the stock checks below count from.
    CoreNextBridgeTest()
    {
        addProduct(QStringLiteral("p1"), 1250);
        addProduct(
                QStringLiteral("w1"), 4550, 200.0, QStringLiteral("kg"), QStringLiteral("weighed"));
        addCustomer(QStringLiteral("c1"));
    }

    core_next::SaleOrderEntity storedSale(const QString &id)
    {
        const Json row = one(QStringLiteral("SELECT * FROM sales WHERE id = ?"), { id });
        core_next::SaleOrderEntity sale;
        sale.id = id;
        sale.total = MoneyCents(row["total_cents"].get<qint64>());
        sale.paid = MoneyCents(row["paid_cents"].get<qint64>());
        sale.debt = MoneyCents(row["debt_cents"].get<qint64>());
        return sale;
    }
    // Gives each payment as its type and its kuruş, such as "cash 4275", in the order the rows
    // were written, so one comparison covers type, amount, number and order.
    QStringList paymentsOf(const QString &saleId)
    {
        QStringList out;
        for (const Json &row :
             rows(QStringLiteral("SELECT payment_type, amount_cents FROM "
                                 "sale_payments WHERE sale_id = ? ORDER BY rowid"),
                  { saleId }))
            out << text(row["payment_type"]) + QLatin1Char(' ')
                            + QString::number(row["amount_cents"].get<qint64>());
        return out;
    }

    // A request that has nothing against it: the role is manager, so a test that wants a refusal
    // over rights must take the role away itself. An empty customer means a sale to nobody in
    // particular, and the amount paid is in lira.
    CoreNextSaleRequest
    sale(QList<SaleItemInput> items, const char *method, double paid, const QString &customer = {})
    {
        CoreNextSaleRequest r;
        r.cashierName = QStringLiteral("Ali");
        r.customerId = customer;
        r.items = std::move(items);
        r.paymentMethod = QString::fromUtf8(method);
        r.paidAmount = paid;
        r.userRole = QStringLiteral("manager");
        return r;
    }

    // Kept as a member, though only the sale executor needs it, so that a test can look at the
    // state its notifier is left in. It must stand above sell, which is made from it.
    std::shared_ptr<core_next::SalesEngineAdapter> adapter
            = std::make_shared<core_next::SalesEngineAdapter>(
                    std::make_shared<core_next::CoreSalesFlowNotifier>(
                            std::make_shared<core_next::CoreCheckoutUseCase>(database)));
    CoreNextSaleExecutor sell = CoreNextSalesBridge::createSaleExecutor(database, adapter);
    CoreNextRefundExecutor giveBack = CoreNextSalesBridge::createRefundExecutor(database);
};

// For pieces the rows fix how a count and an amount that disagree are settled: 0.4 still sells one
// piece, 2.5 beside a count of 2 sells three, a count of 3 wins over an amount of 1, and 1e10
// stops at 1,000,000,000. Weighed lines come out in grams, so 0.75 kg is 750.
TEST_F(CoreNextBridgeTest, LinesBecomeGramsOrWholePiecesAtTheirOwnPrice)
{
    const struct
    {
        const char *product;
        qint64 count;
        double amount;
        double price;
        qint64 quantity;
        // In kuruş, for one piece or one kilogram, where the price given above is in lira: 9.99
        // becomes 999.
        qint64 unitPrice;
        bool weighed;
    } cases[] = {
        { "w1", 750, 0.75, 45.5, 750, 4550, true },
        { "w1", 1000, 1.0, 45.5, 1000, 4550, true },
        // 150 kg is 150,000 g, never 150 g.
        { "w1", 150000, 150.0, 45.5, 150000, 4550, true },
        { "p1", 0, 0.4, 12.5, 1, 1250, false },
        { "p1", 2, 2.5, 12.5, 3, 1250, false },
        { "p1", 3, 1.0, 12.5, 3, 1250, false },
        { "p1", 0, 1e10, 12.5, 1000000000, 1250, false },
        // An edited price is the line's price; no price takes the catalogue's.
        { "p1", 1, 1.0, 9.99, 1, 999, false },
        { "p1", 1, 1.0, 0, 1, 1250, false },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.product) + " " + std::to_string(c.amount));
        const core_next::CoreCartItem item
                = CoreNextSalesBridge::cartLine(bridgeLine(c.product, c.count, c.amount, c.price),
                                                product(QString::fromUtf8(c.product)));
        EXPECT_EQ(item.quantity, c.quantity);
        EXPECT_EQ(item.unitPrice.value(), c.unitPrice);
        EXPECT_EQ(item.isWeighed, c.weighed);
    }
}

// Each case splits a sale of 120.00. Cash of 150 is recorded as 120.00, so the change given back
// is not a payment; cash of 60 leaves 60.00 on account. For a mixed payment the details decide:
// entries that are no object or have no amount are passed over, an entry without a type is cash,
// and details without any positive part make the whole sum cash.
TEST_F(CoreNextBridgeTest, PaymentMethodsAndDetailsBecomeSplits)
{
    const core_next::CustomerEntity ayse = customer(QStringLiteral("c1"));
    const struct
    {
        const char *method;
        double paid;
        const char *metadata;
        QStringList splits;
    } cases[] = {
        { "VERESIYE", 0, nullptr, { "onAccount 12000" } },
        { "cash", 150, nullptr, { "cash 12000" } },
        { "cash", 60, nullptr, { "cash 6000", "onAccount 6000" } },
        { "cash", 0, nullptr, { "onAccount 12000" } },
        { "card", 120, nullptr, { "creditCard 12000" } },
        { "havale", 120, nullptr, { "bankTransfer 12000" } },
        { "mixed",
          0,
          R"({"cash_amount": 40, "card_amount": 60})",
          { "cash 4000", "creditCard 6000" } },
        { "mixed", 0, R"({"cash_amount": 0})", { "cash 12000" } },
        { "mixed",
          0,
          R"({"splits": [{"type": "KART", "amount": 50}, "x", {"amount": 0}]})",
          { "creditCard 5000" } },
        { "mixed",
          0,
          R"({"splits": [{"type": "veresiye", "amount": 20, "note": 7}, {"amount": 100}]})",
          { "onAccount 2000", "cash 10000" } },
        // The counter's own mixed payment: the card part stays card money.
        { "karma",
          90,
          R"({"payment_breakdown": {"cash_applied": 30, "card": 60, "debt": 30}})",
          { "cash 3000", "creditCard 6000" } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + (c.metadata ? c.metadata : ""));
        // The request has no lines, because the total is handed to paymentSplits as its own
        // argument.
        CoreNextSaleRequest r = sale({}, c.method, c.paid);
        if (c.metadata)
            r.terminalMetadata = *json::parse(QByteArray(c.metadata));
        QStringList got;
        for (const core_next::PaymentSplitEntity &s :
             CoreNextSalesBridge::paymentSplits(r, MoneyCents(12000), ayse))
            got << core_next::nameOf(s.type) + QLatin1Char(' ') + QString::number(s.amount.value());
        // Compared as a list, so the order of the splits counts too. In the karma case the 30 of
        // debt gives no split of its own; only the 30.00 in cash and the 60.00 by card do.
        EXPECT_EQ(got, c.splits);
    }
    // What is left on account carries the customer's name.
    const auto onAccount
            = CoreNextSalesBridge::paymentSplits(sale({}, "debt", 0), MoneyCents(500), ayse);
    EXPECT_EQ(onAccount.at(0).note, ayse.name);
    // An amount that is not a number is refused before anything is written.
    CoreNextSaleRequest bad = sale({}, "mixed", 0);
    // The amount is the text "40" and not a number. The refusal has to name the field, so that the
    // cashier can tell which part is wrong.
    bad.terminalMetadata = *json::parse(QByteArray(R"({"cash_amount": "40"})"));
    EXPECT_EQ(failureOf([&] {
                  CoreNextSalesBridge::paymentSplits(bad, MoneyCents(1), std::nullopt);
              }),
              "Ödeme ayrıntısındaki \"cash_amount\" tutarı sayı değil.");
}

// Names are matched whole and without regard to case: ADMIN is an admin, sysadmin is not. Whatever
// is not on the list, and a missing name too, becomes a cashier, the role that the tests below
// show being refused discounts and refunds, so an unknown name gains no rights.
TEST(CoreNextBridgeRoles, RoleNamesMapToCoreNextRoles)
{
    using core_next::AppRole;
    const std::pair<std::optional<QString>, AppRole> cases[] = {
        { QStringLiteral("owner"), AppRole::owner },
        { QStringLiteral("Patron"), AppRole::owner },
        { QStringLiteral("ADMIN"), AppRole::admin },
        { QStringLiteral("administrator"), AppRole::admin },
        { QStringLiteral("yonetici"), AppRole::admin },
        { QStringLiteral("manager"), AppRole::manager },
        { QStringLiteral("mudur"), AppRole::manager },
        { QStringLiteral("müdür"), AppRole::cashier },
        { QStringLiteral("yönetici"), AppRole::cashier },
        { QStringLiteral("sysadmin"), AppRole::cashier },
        { QStringLiteral("cashier"), AppRole::cashier },
        { std::nullopt, AppRole::cashier },
    };
    for (const auto &[name, role] : cases)
        EXPECT_EQ(CoreNextSalesBridge::mapRole(name), role) << name.value_or("none").toStdString();
}

// Goes through the whole path: the executor takes lira, Core Next stores kuruş (the payment row
// says 4275), and the returned entity is in lira again. The price of 10.00 for p1 differs from the
// catalogue's 12.50, so a sale rung up at the catalogue price would show in the total.
TEST_F(CoreNextBridgeTest, ASaleIsRecordedAtTheRungUpPricesAndReadsBackInLira)
{
    CoreNextSaleRequest r = sale(
            { bridgeLine("p1", 2, 2.0, 10.0), bridgeLine("w1", 500, 0.5, 45.5) }, "cash", 42.75);
    r.idempotencyKey = QStringLiteral("key-1");
    const SaleEntity recorded = *sell(r);
    // 2 × 10,00 + 0,5 kg × 45,50: the edited price stands, nothing is left as debt.
    EXPECT_DOUBLE_EQ(recorded.totalAmount, 42.75);
    EXPECT_DOUBLE_EQ(recorded.paidAmount, 42.75);
    EXPECT_EQ(recorded.paymentMethod, "cash");
    EXPECT_EQ(recorded.idempotencyKey, "key-1");
    EXPECT_EQ(recorded.createdBy, "Ali");
    EXPECT_EQ(paymentsOf(recorded.id), (QStringList { "cash 4275" }));
    // The line was sold as 500 grams but the stock is kept in kilograms: 200 - 0.5.
    EXPECT_DOUBLE_EQ(stockOf(QStringLiteral("w1")), 199.5);
    // The adapter serves one sale after another, so nothing of a recorded sale may stay behind for
    // the next one.
    EXPECT_TRUE(adapter->notifier().state().isEmpty());

    // Failures: the checkout's refusal is wrapped, a product outside the catalogue is refused
    // before anything is written.
    const QString before = dump();
    clock->advanceMs(1);
    // Nothing is paid, so the whole 12.50 would go on account, and there is no customer to owe it.
    CoreNextSaleRequest unpaid = sale({ bridgeLine("p1", 1, 1.0, 12.5) }, "cash", 0);
    const QString unpaidFailure = failureOf([&] { sell(unpaid); });
    // Only the beginning and the end are compared; the remaining amount, which stands between
    // them, is left open.
    EXPECT_TRUE(unpaidFailure.startsWith(
            u"CoreNext satış motoru hatası: Satış başarısız. Sebep: Kalan "));
    EXPECT_TRUE(unpaidFailure.endsWith(u"veresiye borç için müşteri seçilmelidir."));
    CoreNextSaleRequest unknown = sale({ bridgeLine("yok", 1, 1.0, 5) }, "cash", 5);
    // The refusal must show the name the cashier sees and not the id "yok".
    unknown.items[0].productName = QStringLiteral("Simit");
    EXPECT_EQ(failureOf([&] { sell(unknown); }),
              "\"Simit\" ürünü katalogda bulunamadı (barkod yok). Satış kaydedilmedi.");
    // A cashier may not give a discount.
    CoreNextSaleRequest discounted = sale({ bridgeLine("p1", 1, 1.0, 12.5) }, "cash", 10);
    // 12.50 less 2.50 is the 10.00 paid, so the money is in order and the missing right is the
    // only thing left to refuse. Without a role the request counts as a cashier's.
    discounted.discountAmount = 2.5;
    discounted.userRole = std::nullopt;
    EXPECT_TRUE(failureOf([&] { sell(discounted); }).contains(u"Gerekli izin: applyDiscount"));
    EXPECT_EQ(dump(), before);
}

// The bridge reads a product straight from its columns; whatever a row holds, the record (or the
// refusal) is the one ProductEntity::fromMap makes of the whole row.
TEST_F(CoreNextBridgeTest, AProductReadsAsItsRowMapsIt)
{
    // Puts the fields the comparison is about into one text. Columns such as the stock or the
    // image are not in it; they matter here only when their content makes the reading fail.
    const auto described = [](const core_next::ProductEntity &p) {
        return QStringList { p.id,
                             p.barcode,
                             p.name,
                             QString::number(p.price.value()),
                             QString::number(p.vatRate),
                             core_next::nameOf(p.unit),
                             p.saleType }
                .join(u'|');
    };
    const struct
    {
        const char *name;
        // SQLite lets a column hold a value of another type than the declared one, so rows like
        // these can exist. 9e999 is too large for a double and is read as infinity.
        const char *change; // SQL on products row 'x'
    } cases[] = {
        { "as the catalogue writes it", "UPDATE products SET unit = 'kg' WHERE id = 'x'" },
        { "optional columns filled",
          "UPDATE products SET category_id = NULL, image_url = 'a.png', "
          "cost_price_cents = 990.5, stock_quantity = 3, is_active = 0 "
          "WHERE id = 'x'" },
        { "a price stored as a real", "UPDATE products SET price_cents = 1250.75 WHERE id = 'x'" },
        { "a rate stored as a real", "UPDATE products SET vat_rate = 8.9 WHERE id = 'x'" },
        { "a price stored as text", "UPDATE products SET price_cents = 'on iki' WHERE id = 'x'" },
        { "a barcode stored as a number", "UPDATE products SET barcode = 869 WHERE id = 'x'" },
        { "an unknown unit", "UPDATE products SET unit = 'düzine' WHERE id = 'x'" },
        { "a text where a count belongs",
          "UPDATE products SET stock_quantity = 'çok' WHERE id = 'x'" },
        { "an endless count", "UPDATE products SET critical_threshold = 9e999 WHERE id = 'x'" },
        { "a flag stored as a real", "UPDATE products SET is_active = 1.5 WHERE id = 'x'" },
        { "an image stored as bytes", "UPDATE products SET image_url = x'01' WHERE id = 'x'" },
    };
    addProduct(QStringLiteral("x"), 1250, 4.0);
    const QString original = dump();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case changes the same row, so it runs inside a savepoint and the next one starts
        // from the row as it was added.
        database->targetDb().exec("SAVEPOINT one_case");
        database->targetDb().exec(c.change);
        const Json row = one(QStringLiteral("SELECT * FROM products WHERE id = 'x'"));
        QString expected, actual;
        // A refusal is kept as its message in place of the record. The two readers must then fail
        // on the same rows and in the same words, and a case in which only one of them fails does
        // not pass.
        try {
            expected = described(core_next::ProductEntity::fromMap(row));
        } catch (const std::exception &error) {
            expected = QString::fromUtf8(error.what());
        }
        try {
            actual = described(
                    *core_next::SqliteProductRepository(*database).getById(QStringLiteral("x")));
        } catch (const std::exception &error) {
            actual = QString::fromUtf8(error.what());
        }
        EXPECT_EQ(actual, expected);
        // ROLLBACK TO undoes the change but leaves the savepoint open; the RELEASE after it closes
        // it, so the same name can be used again.
        database->targetDb().exec("ROLLBACK TO one_case");
        database->targetDb().exec("RELEASE one_case");
    }
    EXPECT_EQ(dump(), original);
    // A product marked as deleted reads as if it were not there, with the same empty result as an
    // id that never existed.
    database->targetDb().exec("UPDATE products SET is_deleted = 1 WHERE id = 'x'");
    EXPECT_FALSE(core_next::SqliteProductRepository(*database).getById(QStringLiteral("x")));
    EXPECT_FALSE(core_next::SqliteProductRepository(*database).getById(QStringLiteral("yok")));
}

// The sale is 2 × 12.50 + 1.5 × 45.50 = 93.25, paid by card and without a customer. Those two
// facts are what the refusals further down rest on.
TEST_F(CoreNextBridgeTest, ReturnsGoBackInTheSalesUnitsWithTheirReasonAndMethod)
{
    const SaleEntity card = *sell(sale(
            { bridgeLine("p1", 2, 2.0, 12.5), bridgeLine("w1", 1500, 1.5, 45.5) }, "card", 93.25));
    const QString itemW
            = text(one(QStringLiteral("SELECT id FROM sale_items WHERE product_id = 'w1'"))["id"]);
    // The count says 1 and the amount 0.75; for a weighed line the amount must decide, giving 750
    // grams and not 1.
    SaleItemInput backW = bridgeLine("w1", 1, 0.75);
    backW.saleItemId = itemW;

    // The method is read without regard to spaces and case, and a blank reason gets a standard
    // one. Only a request for cash allows cash back on a card sale. For "card" no method is set,
    // while "balance" and "credit" both mean the customer's account.
    const struct
    {
        const char *method;
        const char *reason;
        bool allowCash;
        const char *storedReason;
        std::optional<core_next::RefundMethod> refundTo;
    } cases[] = {
        { " Cash ", "  ", true, "Müşteri İadesi", core_next::RefundMethod::cash },
        { "card", "bozuk", false, "bozuk", std::nullopt },
        { "balance", "x", false, "x", core_next::RefundMethod::account },
        { "credit", "x", false, "x", core_next::RefundMethod::account },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.method);
        CoreNextRefundRequest r {
            QStringLiteral("Ali"),       { backW }, QString::fromUtf8(c.reason),
            QString::fromUtf8(c.method), card.id,   std::nullopt,
            QStringLiteral("owner")
        };
        // Builds the Core Next request without carrying it out, so the same line can be returned
        // in each case without being used up.
        const core_next::RefundRequest made = CoreNextSalesBridge::refundRequest(*database, r);
        EXPECT_EQ(made.allowCashRefundForCardSale, c.allowCash);
        EXPECT_EQ(made.method, c.refundTo);
        EXPECT_EQ(made.reason, QString::fromUtf8(c.storedReason));
        ASSERT_EQ(made.items.size(), 1);
        // 0.75 kg of a sale held in grams.
        EXPECT_EQ(made.items[0].quantity, 750);
        EXPECT_EQ(made.items[0].saleItemId, itemW);
        EXPECT_EQ(made.actor.role, core_next::AppRole::owner);
    }

    // A card sale is never paid back as cash the drawer did not take unless cash was asked for,
    // and a balance refund needs the sale's customer.
    const QString before = dump();
    CoreNextRefundRequest onBalance { QStringLiteral("Ali"),     { backW }, QStringLiteral("x"),
                                      QStringLiteral("balance"), card.id,   std::nullopt,
                                      QStringLiteral("owner") };
    EXPECT_EQ(failureOf([&] { giveBack(onBalance); }),
              QStringLiteral("Müşterisi olmayan satış bakiyeye iade edilemez."));
    CoreNextRefundRequest byCard = onBalance;
    byCard.refundMethod = QStringLiteral("card");
    EXPECT_TRUE(failureOf([&] { giveBack(byCard); }).startsWith(u"Kredi kartı ile tahsil edilmiş"));
    // Without a role nobody may refund.
    CoreNextRefundRequest noRole = onBalance;
    // Cash is asked for, so the rule about card sales no longer stands in the way and the missing
    // role alone is tested.
    noRole.refundMethod = QStringLiteral("cash");
    noRole.userRole = std::nullopt;
    EXPECT_TRUE(failureOf([&] { giveBack(noRole); }).contains(u"Gerekli izin: refund"));
    EXPECT_EQ(dump(), before);

    // The request just refused, with nothing but the role changed, now goes through.
    CoreNextRefundRequest cash = noRole;
    cash.userRole = QStringLiteral("manager");
    giveBack(cash);
    EXPECT_DOUBLE_EQ(stockOf(QStringLiteral("w1")), 200.0 - 1.5 + 0.75);
    // The refund is a row of its own in sales beside the sale it belongs to, and the refused
    // attempts left none.
    EXPECT_EQ(count(QStringLiteral("sales")), 2);
}

} // namespace
} // namespace korvane::test
