/*
 * Checks how a cart becomes sale lines, payment metadata, receipt data and cashier messages, using
 * in-memory values only. The two helpers build a product and a one-line cart, and the first two
 * tests feed variations of that cart through tables of cases. Each test calls static functions of
 * SaleCompletionRules and compares their results with literal expectations, so no state passes
 * from one test to the next. The Turkish messages are compared in full, so a change of wording in
 * the rules must be matched here.
 */
#include "presentation/pages/sales/sale_completion_rules.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

// The name is built from the id, so "p1" becomes "Ürün p1"; later expectations rely on that to
// tell a looked-up name from a bare id.
ProductEntity rulesProduct(const QString &id, double price, bool weighed = false)
{
    ProductEntity product;
    product.id = id;
    product.name = QStringLiteral("Ürün ") + id;
    product.price = price;
    product.saleType = weighed ? QStringLiteral("weighed") : QStringLiteral("piece");
    return product;
}

// A cart of one line worth 150.00 paid as `method` with `paid`.
SalesFlowState rulesCart(const QString &method, double paid)
{
    SalesFlowState cart;
    cart.status = SalesFlowStatus::paymentPending;
    // Two pieces at 75 make the 150.00 total that the payment cases are measured against.
    cart.cartQuantities.set(QStringLiteral("p1"), 2);
    cart.cartProducts.set(QStringLiteral("p1"), rulesProduct(QStringLiteral("p1"), 75));
    cart.paymentMethod = method;
    cart.paidAmount = paid;
    return cart;
}

TEST(SaleCompletionRules, TerminalMetadataAndReceiptBreakdownFollowTheMethod)
{
    const Json approval = Json::parse(R"({"terminal_journal_id":"j1",)"
                                      R"("terminal_transaction_id":"pos-1",)"
                                      R"("terminal_authorization_code":"A1"})");
    const Json manual = Json::parse(R"({"card_entry_mode":"manual","terminal_authorized":false,)"
                                    R"("entry_context":"sale_checkout"})");
    // The customer hands over 60, of which 50 is applied and 10 returned; 50 in cash plus 100 by
    // card covers the 150 total.
    SalesFlowState karma = rulesCart(QStringLiteral("karma"), 150);
    karma.karmaCashTendered = 60;
    karma.karmaCashApplied = 50;
    karma.karmaCard = 100;
    karma.karmaDebt = 0;
    karma.karmaChange = 10;
    // Same cart with no cash at all: 100 by card and 50 left as debt, so paidAmount is 100 rather
    // than the full 150.
    SalesFlowState karmaWithDebt = karma;
    karmaWithDebt.paidAmount = 100;
    karmaWithDebt.karmaCashTendered = karmaWithDebt.karmaCashApplied = karmaWithDebt.karmaChange = 0;
    karmaWithDebt.karmaDebt = 50;

    struct Case
    {
        const char *name;
        SalesFlowState cart;
        std::optional<Json> card;
        double cardAmount;
        double paid;
        // An empty optional means the rules return nothing at all, which differs from returning an
        // empty JSON object.
        std::optional<Json> metadata;
        std::optional<Json> breakdown;
    };
    const Json karmaBreakdown = Json::parse(R"({"cash_tendered":60.0,"cash_applied":50.0,)"
                                            R"("card":100.0,"debt":0.0,"change":10.0})");
    // For a mixed payment the split is nested under payment_breakdown, while the terminal's own
    // keys stay at the top level beside it.
    Json karmaOnTerminal = Json::object();
    karmaOnTerminal["payment_breakdown"] = karmaBreakdown;
    for (const auto &[k, v] : approval.items())
        karmaOnTerminal[k] = v;
    // Cash of 200 counts as only 150 paid, with the 50 change kept in the metadata; exact cash
    // yields neither metadata nor breakdown. Mixed receipts leave out the tendered cash and the
    // change that the metadata keeps.
    const Case cases[] = {
        { "cash 200 for 150.00", rulesCart(QStringLiteral("cash"), 200), std::nullopt, 0, 150,
          Json::parse(R"({"cash_tendered":200.0,"change":50.0})"),
          Json::parse(R"({"cash_tendered":200.0,"change":50.0})") },
        { "exact cash", rulesCart(QStringLiteral("cash"), 150), std::nullopt, 0, 150,
          std::nullopt, std::nullopt },
        { "karma with a card part on the terminal", karma, approval, 100, 150, karmaOnTerminal,
          Json::parse(R"({"cash_applied":50.0,"card":100.0,"debt":0.0})") },
        { "karma with credit, card entered by hand", karmaWithDebt, manual, 100, 100,
          [&] {
              Json m = Json::object();
              m["payment_breakdown"] = Json::parse(R"({"cash_tendered":0.0,"cash_applied":0.0,)"
                                                   R"("card":100.0,"debt":50.0,"change":0.0})");
              for (const auto &[k, v] : manual.items())
                  m[k] = v;
              return m;
          }(),
          Json::parse(R"({"cash_applied":0.0,"card":100.0,"debt":50.0})") },
        { "card without a terminal", rulesCart(QStringLiteral("card"), 150), manual, 150, 150,
          manual, std::nullopt },
        { "card on the terminal", rulesCart(QStringLiteral("card"), 150), approval, 150, 150,
          approval, std::nullopt },
        { "credit", rulesCart(QStringLiteral("debt"), 0), std::nullopt, 0, 0, std::nullopt,
          std::nullopt },
    };
    for (const Case &c : cases) {
        // Names the failing row in the test output, since all rows share the same four
        // expectations.
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(SaleCompletionRules::cardAmount(c.cart), c.cardAmount);
        EXPECT_DOUBLE_EQ(SaleCompletionRules::paidAmount(c.cart), c.paid);
        EXPECT_EQ(SaleCompletionRules::terminalMetadata(c.cart, c.card), c.metadata);
        EXPECT_EQ(SaleCompletionRules::receiptBreakdown(c.cart), c.breakdown);
    }
}

TEST(SaleCompletionRules, ChecksRefuseWhatCannotBeSold)
{
    CustomerEntity customer;
    customer.id = QStringLiteral("c1");
    SalesFlowState withCustomer = rulesCart(QStringLiteral("debt"), 0);
    withCustomer.selectedCustomer = customer;
    // One hundredth below the 150 total is enough to count as leaving a debt, which needs a
    // customer.
    SalesFlowState shortKarma = rulesCart(QStringLiteral("karma"), 149.99);
    SalesFlowState shortKarmaWithCustomer = shortKarma;
    shortKarmaWithCustomer.selectedCustomer = customer;

    struct Case
    {
        const char *name;
        SalesFlowState cart;
        // Empty when the sale may go ahead; otherwise the exact message expected.
        std::optional<QString> refusal;
    };
    const Case cases[] = {
        { "empty", SalesFlowState {}, QStringLiteral("Lütfen sepete ürün ekleyin.") },
        { "credit without a customer", rulesCart(QStringLiteral("debt"), 0),
          QStringLiteral("Vadeli satış için müşteri seçilmesi zorunludur!") },
        { "credit with a customer", withCustomer, std::nullopt },
        { "mixed split short of the total", shortKarma,
          QStringLiteral("Kalan borç tutarı (Vadeli) için müşteri seçilmesi zorunludur!") },
        { "mixed split short, with a customer", shortKarmaWithCustomer, std::nullopt },
        { "mixed split covering the total", rulesCart(QStringLiteral("karma"), 150), std::nullopt },
        { "cash", rulesCart(QStringLiteral("cash"), 150), std::nullopt },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SaleCompletionRules::refusal(c.cart), c.refusal);
    }
    EXPECT_EQ(SaleCompletionRules::maintenanceNotice(QStringLiteral("Satış tamamlama")),
              QStringLiteral("Sistem Bakım Modunda: Satış tamamlama geçici olarak durduruldu."));
}

TEST(SaleCompletionRules, LinesAndReceiptLinesFollowTheCartOrder)
{
    SalesFlowState cart;
    // Weighed quantities are held in thousandths of the priced unit: 250 becomes a saleQuantity of
    // 0.25, while the unit price stays 120. Piece quantities pass through unchanged, as the 3 of
    // p1 shows.
    cart.cartQuantities.set(QStringLiteral("w1"), 250);
    cart.cartProducts.set(QStringLiteral("w1"), rulesProduct(QStringLiteral("w1"), 120, true));
    // A line whose product record went missing is neither priced nor sold.
    cart.cartQuantities.set(QStringLiteral("gone"), 1);
    cart.cartQuantities.set(QStringLiteral("p1"), 3);
    cart.cartProducts.set(QStringLiteral("p1"), rulesProduct(QStringLiteral("p1"), 7.5));

    const QList<SaleItemInput> lines = SaleCompletionRules::lines(cart);
    // Stops the test here on a wrong count, because the checks below index into the list.
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0].productId, QStringLiteral("w1"));
    EXPECT_EQ(lines[0].quantity, 250);
    EXPECT_DOUBLE_EQ(lines[0].saleQuantity, 0.25);
    EXPECT_DOUBLE_EQ(lines[0].unitPrice, 120);
    EXPECT_EQ(lines[1].productName, QStringLiteral("Ürün p1"));
    EXPECT_EQ(lines[1].quantity, 3);
    EXPECT_DOUBLE_EQ(lines[1].saleQuantity, 3);

    SaleEntity sale;
    // Equals the first two lines, 0.25 × 120 + 3 × 7.5 = 52.5, without the two 1.0 lines after
    // them. The notice at the end must therefore print this stored total, not a sum of the items.
    sale.totalAmount = 52.5;
    // The four items step through the name fallbacks: the name recorded on the item, then the name
    // of the matching product, then the product id, and finally the plain word "Ürün".
    sale.items = { Json::parse(R"({"product_id":"w1","product_name":"Peynir","quantity":0.25,)"
                               R"("unit_price":120.0})"),
                   Json::parse(R"({"product_id":"p1","quantity":3.0,"unit_price":7.5})"),
                   Json::parse(R"({"product_id":"x9","quantity":1.0,"unit_price":1.0})"),
                   Json::parse(R"({"quantity":1.0,"unit_price":1.0})") };
    // Only p1 is supplied as a product, so w1 has no record to take a barcode from and its id is
    // expected in that field.
    const QList<Json> receipt
            = SaleCompletionRules::receiptLines(sale, { rulesProduct(QStringLiteral("p1"), 7.5) });
    ASSERT_EQ(receipt.size(), 4);
    EXPECT_EQ(receipt[0],
              Json::parse(R"({"product_id":"w1","product_name":"Peynir","barcode":"w1",)"
                          R"("quantity":0.25,"unit_price":120.0})"));
    EXPECT_EQ(receipt[1]["product_name"], "Ürün p1");
    EXPECT_EQ(receipt[2]["product_name"], "x9");
    EXPECT_EQ(receipt[3]["product_name"], "Ürün");
    EXPECT_EQ(SaleCompletionRules::recordedNotice(sale), QStringLiteral("Satış kaydedildi (₺52.50)"));
}

} // namespace
} // namespace korvane
