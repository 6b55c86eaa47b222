// Core Next refunds on a real file: partial and repeated refunds up to what remains, the money
// back through the channel the sale was paid in or the one the user chose, the sale's discount,
// receipts that only look alike, repeated requests, and that every refused refund leaves the file
// as it was.

#include "core_next_shop.h"

namespace korvane {
namespace {

using namespace core_next;
using test::CoreNextShop;

// Without a line id the quantity is taken from whichever lines of the sale hold the product, and
// can spread over several of them. With a line id it draws on that line alone.
RefundItemRequest item(const char *product, qint64 quantity, std::optional<QString> line = std::nullopt)
{
    return RefundItemRequest { QString::fromUtf8(product), quantity, std::move(line) };
}

class CoreRefundTest : public CoreNextShop
{
protected:
    CoreRefundTest()
    {
        // The nuts start with no stock, so selling them takes the stock below zero. The customer's
        // credit limit is 0, and the tests still expect sales on account to her to go through.
        addProduct(QStringLiteral("tea"), 2500);
        addProduct(QStringLiteral("pen"), 1000);
        addProduct(QStringLiteral("nuts"), 8000, 0.0, QStringLiteral("kg"), QStringLiteral("weighed"));
        addCustomer(QStringLiteral("ayse"));
    }

    // A cash sale of `items`, paid in full.
    SaleOrderEntity cashSale(QList<CoreCartItem> items, const QString &receipt, qint64 discount = 0)
    {
        // The request is built without payments first, because the amount to pay is the total
        // after the discount. Four teas with 2 off give 4 x 2500 - 2 = 9998, paid as one cash
        // part.
        CheckoutRequest r = request(items, {}, receipt, std::nullopt, discount);
        r.state.paymentSplits = { pay(PaymentType::cash, r.state.total().value()) };
        return checkout(r);
    }

    // A refund is a row of the sales table too, with negative amounts. Its receipt is "REF-" and
    // the sale's receipt; from the second refund on a number follows, as in "REF-R1-2".
    Json refundRow(const QString &receipt)
    {
        return one(QStringLiteral("SELECT * FROM sales WHERE receipt_no = ?"), { receipt });
    }
};

TEST_F(CoreRefundTest, PartialRefundsAreNumberedAndStopAtWhatWasSold)
{
    const SaleOrderEntity sale = cashSale({ line(QStringLiteral("tea"), 3) }, QStringLiteral("R1"));
    refund(sale.id, { item("tea", 1) });
    refund(sale.id, { item("tea", 2) });
    EXPECT_EQ(refundRow(QStringLiteral("REF-R1"))["total_cents"], -2500);
    EXPECT_EQ(refundRow(QStringLiteral("REF-R1-2"))["total_cents"], -5000);
    // Asking for a quantity and asking for the rest fail with different messages once nothing
    // remains: the first names the quantities, the second the product that is already fully
    // refunded.
    EXPECT_EQ(failureOf([&] { refund(sale.id, { item("tea", 1) }); }),
              QStringLiteral("İade miktarı (1), kalan iade edilebilir miktarı (0) aşamaz."));
    EXPECT_EQ(failureOf([&] { refund(sale.id, {}); }),
              QStringLiteral("Ürün (ÜRÜN TEA) daha önce tamamen iade edilmiş."));
    // Stock goes from 10 to 7 with the sale, to 8 with the first refund and back to 10 with the
    // second, which is why the second movement below runs from 8 to 10.
    EXPECT_DOUBLE_EQ(stockOf(QStringLiteral("tea")), 10.0);
    const Rows movements = rows(QStringLiteral("SELECT * FROM stock_movements WHERE reference_type = 'REFUND' "
                                               "ORDER BY rowid"));
    // This has to be an ASSERT: with fewer rows the indexing below would read past the end.
    ASSERT_EQ(movements.size(), 2u);
    EXPECT_EQ(movements[1]["previous_stock"], 8.0);
    EXPECT_EQ(movements[1]["new_stock"], 10.0);
    EXPECT_EQ(movements[1]["reason"], "İade: Müşteri İadesi");
}

TEST_F(CoreRefundTest, ARefundWithoutItemsTakesExactlyWhatRemains)
{
    const SaleOrderEntity sale = cashSale({ line(QStringLiteral("tea"), 3), line(QStringLiteral("pen"), 2) },
                                          QStringLiteral("R1"));
    refund(sale.id, { item("tea", 1) });
    // An empty list asks for everything still open. One tea went back before, so 2 teas (5000) and
    // 2 pens (2000) remain, 7000 together.
    refund(sale.id, {});
    const Rows lines = rows(QStringLiteral("SELECT product_id, quantity, total_cents FROM sale_items WHERE "
                                           "sale_id = (SELECT id FROM sales WHERE receipt_no = 'REF-R1-2') "
                                           "ORDER BY rowid"));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]["quantity"], 2.0);
    EXPECT_EQ(lines[0]["total_cents"], 5000);
    EXPECT_EQ(lines[1]["quantity"], 2.0);
    EXPECT_EQ(lines[1]["total_cents"], 2000);
    EXPECT_EQ(refundRow(QStringLiteral("REF-R1-2"))["paid_cents"], -7000);
}

TEST_F(CoreRefundTest, LineAmountsRoundAndTheLastRefundTakesTheRest)
{
    addProduct(QStringLiteral("box"), 333);
    // 3 boxes for 1000 kuruş: an edited line total the unit price does not divide.
    CheckoutRequest r = request({ line(QStringLiteral("box"), 3) }, {}, QStringLiteral("R1"));
    r.state.items[0].unitPrice = MoneyCents(333);
    r.state.items[0].quantity = 3;
    r.state.paymentSplits = { pay(PaymentType::cash, 999) };
    const SaleOrderEntity sale = checkout(r);
    // Line, sale and payment are raised to 1000 together so that they still agree; a payment left
    // at 999 would cap the cash that can go back below the line's total. No WHERE is needed, as
    // this is the file's one sale. One box is then worth 333.33, rounded to 333, and the other two
    // get 1000 - 333 = 667.
    database->targetDb().exec("UPDATE sale_items SET total_cents = 1000");
    database->targetDb().exec("UPDATE sales SET subtotal_cents = 1000, total_cents = 1000, paid_cents = 1000");
    database->targetDb().exec("UPDATE sale_payments SET amount_cents = 1000");
    refund(sale.id, { item("box", 1) });
    EXPECT_EQ(refundRow(QStringLiteral("REF-R1"))["total_cents"], -333);
    refund(sale.id, { item("box", 2) });
    EXPECT_EQ(refundRow(QStringLiteral("REF-R1-2"))["total_cents"], -667);
}

TEST_F(CoreRefundTest, ADiscountedLineReturnedPieceByPiecePaysEachPieceItsShare)
{
    // 4 teas of 2500 with 2 off: each return pays the line's share of all returned so far less
    // what the earlier ones paid, as the legacy refund does, so no piece makes up for the others.
    const SaleOrderEntity sale
            = cashSale({ line(QStringLiteral("tea"), 4) }, QStringLiteral("R1"), 2);
    const char *receipts[] = { "REF-R1", "REF-R1-2", "REF-R1-3", "REF-R1-4" };
    // The line is worth 9998 after the discount, so the running shares are 2499.5, 4999, 7498.5
    // and 9998, rounded to 2500, 4999, 7499 and 9998. Each return pays the step between two of
    // them: 2500, 2499, 2500, 2499. Rounding each piece by itself would pay 2500 four times, 2
    // more than was taken.
    const qint64 pieces[] = { 2500, 2499, 2500, 2499 };
    RefundRequest asked;
    asked.saleId = sale.id;
    asked.items = { item("tea", 1) };
    for (int i = 0; i < 4; ++i) {
        // The quote is asked before the refund is stored and must name the amount the refund then
        // pays. The same request gets a different answer on each turn because the quote counts the
        // refunds already in the file.
        EXPECT_EQ(CoreRefundUseCase(database).quote(asked).amountCents, pieces[i]) << i;
        refund(sale.id, { item("tea", 1) });
        EXPECT_EQ(refundRow(QString::fromLatin1(receipts[i]))["total_cents"], -pieces[i]) << i;
    }
}

TEST_F(CoreRefundTest, AWeighedLineReturnsKilogramsToStock)
{
    // The cart and the refund request count grams while stock and movements count kilograms. 1250
    // g take the stock from 0 to -1.25, and 500 g bring it back to -0.75. At 8000 a kilogram those
    // 500 g are worth 4000.
    const SaleOrderEntity sale = cashSale({ line(QStringLiteral("nuts"), 1250, true) }, QStringLiteral("R1"));
    EXPECT_DOUBLE_EQ(stockOf(QStringLiteral("nuts")), -1.25);
    refund(sale.id, { item("nuts", 500) });
    EXPECT_DOUBLE_EQ(stockOf(QStringLiteral("nuts")), -0.75);
    EXPECT_EQ(refundRow(QStringLiteral("REF-R1"))["total_cents"], -4000);
    EXPECT_EQ(one(QStringLiteral("SELECT quantity_delta FROM stock_movements WHERE reference_type = "
                                 "'REFUND'"))["quantity_delta"],
              0.5);
}

TEST_F(CoreRefundTest, MoneyGoesBackThroughTheChannelTheSaleWasPaidIn)
{
    // Each case sells 4 teas for 10000. Whatever the parts don't cover goes on the customer's
    // account, so an empty list means a sale wholly on credit.
    struct Case
    {
        const char *name;
        QList<PaymentSplitEntity> parts;
        bool withCustomer;
        bool allowCashForCard;
        const char *outcome; // "cash", "account" or the refusal
    };
    // A single channel decides by itself where the money goes. Cash mixed with account or card is
    // refused because the channel would have to be guessed, and allowing cash for a card sale does
    // not change that. A card sale alone needs that permission, and a bank transfer does not count
    // as a payment to refund from.
    const std::vector<Case> cases {
        { "cash", { pay(PaymentType::cash, 10000) }, false, false, "cash" },
        { "on account", {}, true, false, "account" },
        { "cash and account", { pay(PaymentType::cash, 5000) }, true, false,
          "Karma ödemeli satışlarda iade tutarının hangi ödeme kanalından yapılacağı "
          "(paymentDistributions) açıkça belirtilmelidir. Otomatik tahmin yapılamaz." },
        { "card", { pay(PaymentType::creditCard, 10000) }, false, false,
          "Kredi kartı ile tahsil edilmiş satışlar için harici POS/kart terminali iade "
          "entegrasyonu bulunmamaktadır. Otomatik kart iadesi yapılamaz." },
        { "card, cash allowed", { pay(PaymentType::creditCard, 10000) }, false, true, "cash" },
        { "card and cash", { pay(PaymentType::creditCard, 5000), pay(PaymentType::cash, 5000) }, false,
          true, "Karma ödemeli satışlarda" },
        { "bank transfer", { pay(PaymentType::bankTransfer, 10000) }, false, false,
          "Orijinal satışta geçerli bir ödeme kaydı bulunamadı." },
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new receipt for each case also gives each sale its own key, as all cases share one
        // file.
        const QString receipt = QStringLiteral("R%1").arg(++n);
        const SaleOrderEntity sale = checkout(request(
                { line(QStringLiteral("tea"), 4) }, c.parts, receipt,
                c.withCustomer ? std::optional<QString>(QStringLiteral("ayse")) : std::nullopt));
        // The balance is read after the sale, so what is compared below is the effect of the
        // refund alone. The customer is the same in each case and her balance carries over between
        // them.
        const qint64 balance = balanceOf(QStringLiteral("ayse"));
        const QString before = dump();
        const QString failure = failureOf([&] {
            // Two items of one tea each, not one item of two, so that the payload check below can
            // see that they stay separate entries.
            refund(sale.id, { item("tea", 1), item("tea", 1) }, std::nullopt, c.allowCashForCard);
        });
        const QString outcome = QString::fromUtf8(c.outcome);
        // An outcome other than these two words is the start of the expected message. The checks
        // after the continue read the refund's rows, which a refused refund does not have.
        if (outcome != QLatin1String("cash") && outcome != QLatin1String("account")) {
            EXPECT_TRUE(failure.startsWith(outcome)) << failure;
            EXPECT_EQ(dump(), before);
            continue;
        }
        ASSERT_TRUE(failure.isEmpty()) << failure;
        const bool cash = outcome == QLatin1String("cash");
        const Json row = refundRow(QStringLiteral("REF-") + receipt);
        EXPECT_EQ(row["status"], "REFUND");
        EXPECT_EQ(row["total_cents"], -5000);
        // The refund's 5000 is either paid or taken off the debt, and the other column stays 0.
        EXPECT_EQ(row["paid_cents"], cash ? -5000 : 0);
        EXPECT_EQ(row["debt_cents"], cash ? 0 : -5000);
        EXPECT_TRUE(text(row["idempotency_key"]).startsWith(QStringLiteral("idemp-ref-")));
        const QString refundId = row["id"].get<QString>();
        const Json payment = one(QStringLiteral("SELECT payment_type, amount_cents FROM sale_payments "
                                                "WHERE sale_id = ?"),
                                 { refundId });
        EXPECT_EQ(payment["payment_type"], cash ? "cash" : "on_account");
        EXPECT_EQ(payment["amount_cents"], -5000);
        // The drawer's row holds the amount as a positive number and marks its direction with
        // OUTFLOW, unlike the negative amounts in sales and sale_payments. An account refund must
        // leave no such row.
        const Json outflow = one(QStringLiteral("SELECT * FROM cash_transactions WHERE type = 'OUTFLOW' AND "
                                                "description = ?"),
                                 { QString(QStringLiteral("Satış İadesi (REF-") + receipt + QLatin1Char(')')) });
        EXPECT_EQ(outflow.is_null(), !cash);
        if (cash) {
            EXPECT_EQ(outflow["amount_cents"], 5000);
            EXPECT_EQ(outflow["category"], "REFUND");
        }
        // An account refund adds its amount to balance_cents; a cash refund leaves the balance
        // alone.
        EXPECT_EQ(balanceOf(QStringLiteral("ayse")), balance + (cash ? 0 : 5000));
        if (!cash) {
            EXPECT_EQ(text(one(QStringLiteral("SELECT description FROM ledger_entries WHERE "
                                              "reference_sale_id = ?"),
                               { refundId })["description"]),
                      QStringLiteral("Satış İadesi (REF-") + receipt + QStringLiteral("): Borç Düşümü"));
        }

        // The event is found by the refund's id as its group, and its own id and entity id are
        // built from that same id.
        const Json event = one(QStringLiteral("SELECT * FROM sync_events WHERE group_id = ?"), { refundId });
        EXPECT_EQ(text(event["event_id"]), QStringLiteral("mut-ref-fin-") + refundId);
        EXPECT_EQ(text(event["entity_id"]), QStringLiteral("tx-ref-") + refundId);
        EXPECT_EQ(event["entity_type"], "financial_transaction");
        EXPECT_EQ(event["causal_sequence"], 1);
        const Json payload = *json::parse(event["payload_json"].get<std::string>());
        // The sale has one line, so this finds the id that both refunded items must point to.
        const QString line = text(one(QStringLiteral("SELECT id FROM sale_items WHERE sale_id = ?"),
                                      { sale.id })["id"]);
        // The payload is compared as text, so the order of the keys and the form of the numbers
        // count too: amounts are in lira as 50.0, item prices in whole cents. An account refund is
        // "on_account" in sale_payments but "veresiye" and "balance" here. The date is the
        // fixture's 10:00 local time written in UTC, so the test expects a local zone three hours
        // ahead. Without a customer the id is an empty string, not null.
        EXPECT_EQ(json::dump(payload),
                  QStringLiteral(R"({"id":"tx-ref-%1","type":"refund","customer_id":"%2","amount":50.0,)"
                                 R"("paid_amount":%3,"debt_amount":%4,"reference_id":"%5",)"
                                 R"("payment_method":"%6","date":"2026-12-16T07:00:00.000Z",)"
                                 R"("description":"Müşteri İadesi","reason":"Müşteri İadesi",)"
                                 R"("refund_id":"%1","sale_id":"%5","refund_method":"%7","items":[)"
                                 R"({"sale_item_id":"%8","product_id":"tea","quantity":1,"unit_price_cents":2500,"total_cents":2500},)"
                                 R"({"sale_item_id":"%8","product_id":"tea","quantity":1,"unit_price_cents":2500,"total_cents":2500}],)"
                                 R"("payment_distributions":null})")
                          .arg(refundId, c.withCustomer ? QStringLiteral("ayse") : QString(),
                               cash ? QStringLiteral("50.0") : QStringLiteral("0.0"),
                               cash ? QStringLiteral("0.0") : QStringLiteral("50.0"), sale.id,
                               cash ? QStringLiteral("cash") : QStringLiteral("veresiye"),
                               cash ? QStringLiteral("cash") : QStringLiteral("balance"), line)
                          .toStdString());
    }
}

// With the method the user chose, the money goes where it says: cash out of the drawer up to
// the money the sale took (its card money too when cash was asked for) less the cash paid back
// before, or to the customer's account, whatever the sale was paid with.
TEST_F(CoreRefundTest, TheChosenMethodDecidesWhereTheMoneyGoes)
{
    struct Case
    {
        const char *name;
        QList<PaymentSplitEntity> parts;
        bool withCustomer;
        RefundMethod method;
        const char *outcome; // "cash", "account" or the refusal
    };
    // Each refund asks for 2 teas, 5000. In cash that passes when the sale took at least as much:
    // 5000 in cash is just enough, 2000 is not, and 2000 in cash with 3000 by card is, since card
    // money counts here. Going to the account needs a customer but sets no condition on how the
    // sale was paid.
    const std::vector<Case> cases {
        { "cash sale to the balance", { pay(PaymentType::cash, 10000) }, true, RefundMethod::account,
          "account" },
        { "cash sale, no customer, to the balance", { pay(PaymentType::cash, 10000) }, false,
          RefundMethod::account, "Müşterisi olmayan satış bakiyeye iade edilemez." },
        { "credit sale in cash", {}, true, RefundMethod::cash,
          "İade edilecek nakit tutarı (5000 kuruş), orijinal satışta kalan iade edilebilir nakit "
          "tutarını (0 kuruş) aşamaz." },
        { "cash and account in cash", { pay(PaymentType::cash, 5000) }, true, RefundMethod::cash, "cash" },
        { "less cash than asked", { pay(PaymentType::cash, 2000) }, true, RefundMethod::cash,
          "İade edilecek nakit tutarı (5000 kuruş), orijinal satışta kalan iade edilebilir nakit "
          "tutarını (2000 kuruş) aşamaz." },
        { "cash, card and account in cash",
          { pay(PaymentType::cash, 2000), pay(PaymentType::creditCard, 3000) }, true, RefundMethod::cash,
          "cash" },
        { "cash, card and account to the balance",
          { pay(PaymentType::cash, 2000), pay(PaymentType::creditCard, 3000) }, true,
          RefundMethod::account, "account" },
        { "card to the balance", { pay(PaymentType::creditCard, 10000) }, true, RefundMethod::account,
          "account" },
        { "bank transfer in cash", { pay(PaymentType::bankTransfer, 10000) }, false, RefundMethod::cash,
          "Orijinal satışta geçerli bir ödeme kaydı bulunamadı." },
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString receipt = QStringLiteral("M%1").arg(++n);
        const SaleOrderEntity sale = checkout(request(
                { line(QStringLiteral("tea"), 4) }, c.parts, receipt,
                c.withCustomer ? std::optional<QString>(QStringLiteral("ayse")) : std::nullopt));
        const qint64 balance = balanceOf(QStringLiteral("ayse"));
        const QString before = dump();
        // The key is given, not generated, because the refund is sent again under it below.
        const QString key = QStringLiteral("key-ref-") + receipt;
        // Cash for card money is allowed just when cash is the chosen method, so the account cases
        // show that they don't need that permission.
        const QString failure = failureOf(
                [&] { refund(sale.id, { item("tea", 2) }, key, c.method == RefundMethod::cash, c.method); });
        const QString outcome = QString::fromUtf8(c.outcome);
        if (outcome != QLatin1String("cash") && outcome != QLatin1String("account")) {
            EXPECT_EQ(failure, outcome);
            EXPECT_EQ(dump(), before);
            continue;
        }
        ASSERT_TRUE(failure.isEmpty()) << failure;
        const bool cash = outcome == QLatin1String("cash");
        const Json row = refundRow(QStringLiteral("REF-") + receipt);
        EXPECT_EQ(row["paid_cents"], cash ? -5000 : 0);
        EXPECT_EQ(row["debt_cents"], cash ? 0 : -5000);
        EXPECT_EQ(balanceOf(QStringLiteral("ayse")), balance + (cash ? 0 : 5000));
        EXPECT_EQ(one(QStringLiteral("SELECT COUNT(*) AS n FROM cash_transactions WHERE type = 'OUTFLOW' "
                                     "AND description = ?"),
                      { QString(QStringLiteral("Satış İadesi (REF-") + receipt + QLatin1Char(')')) })["n"],
                  cash ? 1 : 0);

        // Sent again it is the stored refund; under the other method it is another one.
        const QString stored = dump();
        // The first call repeats the request exactly and must succeed without writing. The second
        // changes the method under the same key, which counts as a different refund and is
        // refused. The dump after both covers the two calls together.
        refund(sale.id, { item("tea", 2) }, key, cash, c.method);
        EXPECT_EQ(failureOf([&] {
                      refund(sale.id, { item("tea", 2) }, key, !cash,
                             cash ? RefundMethod::account : RefundMethod::cash);
                  }),
                  QStringLiteral("İdempotency Çakışması: \"") + key
                          + QStringLiteral("\" anahtarı daha önce farklı kalem, miktar, tutar veya ödeme "
                                           "dağılımı içeren bir iade ile kullanılmıştır."));
        EXPECT_EQ(dump(), stored);
    }
}

TEST_F(CoreRefundTest, ItemsOfOneProductOrOneLineAreCheckedTogether)
{
    const SaleOrderEntity sale = cashSale({ line(QStringLiteral("tea"), 3), line(QStringLiteral("tea"), 1) },
                                          QStringLiteral("R1"));
    const QString before = dump();
    // The two lines hold 3 + 1 = 4 teas. The first two items use up all 4, so the third finds 0
    // left: each item is checked against what the earlier items of the same request leave over.
    EXPECT_EQ(failureOf([&] { refund(sale.id, { item("tea", 2), item("tea", 2), item("tea", 1) }); }),
              QStringLiteral("İade miktarı (1), kalan iade edilebilir miktarı (0) aşamaz."));
    const QString firstLine = sale.items[0].id;
    // Both items name the first line, which holds 3. After the first takes 2, 1 is left; the tea
    // on the other line does not help, as a named line is not topped up from elsewhere.
    EXPECT_EQ(failureOf([&] { refund(sale.id, { item("tea", 2, firstLine), item("tea", 2, firstLine) }); }),
              QStringLiteral("İade miktarı (2), kalan iade edilebilir miktarı (1) aşamaz."));
    EXPECT_EQ(dump(), before);
    // The named item takes 2 of the first line's 3. The other item, with no line given, takes the
    // 1 left there and the 1 on the second line, which makes 4 teas or 10000.
    refund(sale.id, { item("tea", 2, firstLine), item("tea", 2) });
    EXPECT_EQ(refundRow(QStringLiteral("REF-R1"))["total_cents"], -10000);
}

TEST_F(CoreRefundTest, ADiscountedSaleIsRefundedAtWhatWasPaidUpToItsTotal)
{
    // Lines of 7500 and 3000 with 1000 off: 10.00 lira of discount spread over 105.00.
    const SaleOrderEntity sale = cashSale({ line(QStringLiteral("tea"), 3), line(QStringLiteral("pen"), 3) },
                                          QStringLiteral("R1"), 1000);
    EXPECT_EQ(sale.total, MoneyCents(9500));
    refund(sale.id, { item("tea", 1), item("pen", 2) });
    refund(sale.id, {});
    // After the discount the teas are worth 6786 and the pens 2714. One tea of three is 2262, and
    // two pens of three are 1809.33, rounded to 1809, so the first refund pays 4071. The second
    // pays what is left of each line, 4524 and 905, which is 5429 and brings the sum to exactly
    // 9500.
    const qint64 first = -refundRow(QStringLiteral("REF-R1"))["total_cents"].get<qint64>();
    const qint64 second = -refundRow(QStringLiteral("REF-R1-2"))["total_cents"].get<qint64>();
    // 1 tea of 7500 less its 714 share, 2 pens of 3000 less their 286 share.
    EXPECT_EQ(first, 2262 + 1809);
    EXPECT_EQ(first + second, 9500);
    EXPECT_EQ(failureOf([&] { refund(sale.id, { item("pen", 1) }); }),
              QStringLiteral("İade miktarı (1), kalan iade edilebilir miktarı (0) aşamaz."));
}

TEST_F(CoreRefundTest, RefundsOfASaleWhoseReceiptStartsAlikeAreNotCounted)
{
    // "R1" is the beginning of "R10", while "_" and "%" are wildcards in an SQL LIKE pattern. A
    // search for earlier refunds by receipt pattern would take the other sale's refund for one of
    // this sale.
    const std::vector<std::pair<const char *, const char *>> pairs { { "R1", "R10" }, { "R_", "RA" },
                                                                     { "R%", "R%9" } };
    for (const auto &[mine, other] : pairs) {
        SCOPED_TRACE(mine);
        const SaleOrderEntity first = cashSale({ line(QStringLiteral("tea"), 2) }, QString::fromUtf8(mine));
        const SaleOrderEntity look = cashSale({ line(QStringLiteral("tea"), 2) }, QString::fromUtf8(other));
        // The look-alike is refunded first. Were it counted for the other sale, its 2 teas would
        // seem to be back already and its refund would be refused or numbered "-2" instead of
        // getting the plain "REF-" receipt.
        refund(look.id, {});
        refund(first.id, { item("tea", 2) });
        EXPECT_EQ(refundRow(QStringLiteral("REF-") + QString::fromUtf8(mine))["total_cents"], -5000);
        EXPECT_EQ(refundRow(QStringLiteral("REF-") + QString::fromUtf8(other))["total_cents"], -5000);
    }
}

TEST_F(CoreRefundTest, ARepeatedRequestIsAnsweredWithTheStoredRefund)
{
    const SaleOrderEntity sale = cashSale({ line(QStringLiteral("tea"), 3) }, QStringLiteral("R1"));
    const SaleOrderEntity other = cashSale({ line(QStringLiteral("tea"), 3) }, QStringLiteral("R2"));
    const RefundResultEntity stored = refund(sale.id, { item("tea", 1) }, QStringLiteral("k1"));
    const RefundResultEntity whole = refund(other.id, {}, QStringLiteral("k2"));
    // A minute passes so that a refund made anew would carry a later time. An equal createdAt
    // therefore shows that the stored refund was returned.
    clock->advanceMs(60000);
    const QString before = dump();
    EXPECT_EQ(refund(sale.id, { item("tea", 1) }, QStringLiteral("k1")).createdAt, stored.createdAt);
    // Nothing is left to refund on this sale, so the repeat can succeed only if the key is looked
    // up before the remaining quantities are checked.
    EXPECT_EQ(refund(other.id, {}, QStringLiteral("k2")).createdAt, whole.createdAt);
    // A key belongs to the sale it was first used for. On another sale it is refused even though
    // the items are the same, and the message names the first sale.
    EXPECT_EQ(failureOf([&] { refund(other.id, { item("tea", 1) }, QStringLiteral("k1")); }),
              QStringLiteral("İdempotency Çakışması: \"k1\" anahtarı daha önce farklı bir satış (ID: ")
                      + sale.id + QStringLiteral(") için kullanılmıştır."));
    EXPECT_EQ(failureOf([&] { refund(sale.id, { item("tea", 2) }, QStringLiteral("k1")); }),
              QStringLiteral("İdempotency Çakışması: \"k1\" anahtarı daha önce farklı kalem, miktar, "
                             "tutar veya ödeme dağılımı içeren bir iade ile kullanılmıştır."));
    EXPECT_EQ(dump(), before);
}

TEST_F(CoreRefundTest, RefusedRequestsNameTheirReasonAndWriteNothing)
{
    const SaleOrderEntity sale = cashSale({ line(QStringLiteral("tea"), 2) }, QStringLiteral("R1"));
    const SaleOrderEntity pens = cashSale({ line(QStringLiteral("pen"), 2) }, QStringLiteral("R2"));
    refund(pens.id, { item("pen", 1) });
    // One pen, 1000, has already been paid back, and now the sale's payment is cut to 500. What
    // remains would be -500, and the message below must give it as 0. The refund's own payment is
    // stored under the refund's id, so this statement does not touch it.
    database->targetDb().exec("UPDATE sale_payments SET amount_cents = 500 WHERE sale_id = '" +
                              pens.id.toStdString() + "'");
    const QString before = dump();
    struct Case
    {
        const char *name;
        std::function<void()> action;
        const char *message;
    };
    const std::vector<Case> cases {
        { "staff", [&] {
              // Built by hand because the fixture's refund() acts as the manager. The values go in
              // by position, so they must follow the order of the struct's fields.
              RefundRequest r { sale.id, {}, QStringLiteral("x"),
                                ActorContext { QStringLiteral("Ali"), AppRole::staff }, std::nullopt, false };
              CoreRefundUseCase(database).execute(r);
          },
          "Yetkisiz işlem: Satış iadesi yapma. Gerekli izin: refund, Kullanıcı rolü: staff" },
        { "no such sale", [&] { refund(QStringLiteral("ghost"), {}); },
          "İade edilecek orijinal satış bulunamadı (ID: ghost)." },
        { "product not sold", [&] { refund(sale.id, { item("pen", 1) }); },
          "İade edilmek istenen ürün orijinal satışta yok (ID: pen)." },
        { "nothing asked", [&] { refund(sale.id, { item("tea", 0) }); }, "İade miktarı pozitif olmalıdır." },
        { "more cash than remains", [&] { refund(pens.id, { item("pen", 1) }); },
          "İade edilecek nakit tutarı (1000 kuruş), orijinal satışta kalan iade edilebilir nakit "
          "tutarını (0 kuruş) aşamaz." },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(failureOf(c.action), QString::fromUtf8(c.message));
        EXPECT_EQ(dump(), before);
    }
}

TEST_F(CoreRefundTest, AFailureAtAnyWriteStepLeavesTheFileAsItWas)
{
    const SaleOrderEntity cashSaleRow = cashSale({ line(QStringLiteral("tea"), 4), line(QStringLiteral("pen"), 4) },
                                                 QStringLiteral("R1"));
    const SaleOrderEntity credit = checkout(request({ line(QStringLiteral("tea"), 4), line(QStringLiteral("pen"), 4) },
                                                    {}, QStringLiteral("R2"), QStringLiteral("ayse")));
    // Each step names a trigger that stops one write, and the flag picks the sale: the ledger and
    // balance steps are reached only when the money goes to an account. The conditions on 'pen'
    // let the tea's writes go through first, so the failure comes when the refund is half done.
    const std::vector<std::tuple<const char *, const char *, bool>> steps {
        { "the refund row", "BEFORE INSERT ON sales", false },
        { "the second line", "BEFORE INSERT ON sale_items WHEN NEW.product_id = 'pen'", false },
        { "the stock", "BEFORE UPDATE OF stock_quantity ON products WHEN NEW.id = 'pen'", false },
        { "a movement", "BEFORE INSERT ON stock_movements WHEN NEW.product_id = 'pen'", false },
        { "the cash payment", "BEFORE INSERT ON sale_payments", false },
        { "the cash row", "BEFORE INSERT ON cash_transactions", false },
        { "the event", "BEFORE INSERT ON sync_events", false },
        { "the ledger entry", "BEFORE INSERT ON ledger_entries", true },
        { "the balance", "BEFORE UPDATE OF balance_cents ON customers", true },
        { "the account payment", "BEFORE INSERT ON sale_payments", true },
        { "the account event", "BEFORE INSERT ON sync_events", true },
    };
    for (const auto &[name, trigger, onAccount] : steps) {
        SCOPED_TRACE(name);
        // A temporary trigger lives in the connection's temp schema, not in the database file.
        // RAISE(ABORT) undoes just the statement that fired it and leaves the transaction open, so
        // an unchanged dump shows that the use case itself rolled back its earlier writes.
        database->targetDb().exec(
                std::string("CREATE TEMP TRIGGER injected ") + trigger
                + " BEGIN SELECT RAISE(ABORT, 'injected failure'); END");
        const QString before = dump();
        // The init capture is there because a C++17 lambda can't portably capture a structured
        // binding by name. Finding the trigger's text in the message also proves that the refund
        // got as far as this step.
        EXPECT_TRUE(failureOf([&, onAccount = onAccount] {
                        refund(onAccount ? credit.id : cashSaleRow.id, { item("tea", 1), item("pen", 1) });
                    }).contains(QStringLiteral("injected failure")));
        EXPECT_EQ(dump(), before);
        // The next step creates a trigger of the same name, so this one has to go first.
        database->targetDb().exec("DROP TRIGGER injected");
    }
    // With the triggers gone the same refunds succeed, so the failed attempts used up no quantity.
    // The two ledger entries are the credit sale's and its refund's; none stayed behind from the
    // attempts that failed.
    refund(cashSaleRow.id, { item("tea", 1), item("pen", 1) });
    refund(credit.id, { item("tea", 1), item("pen", 1) });
    EXPECT_EQ(count(QStringLiteral("ledger_entries")), 2);
}

} // namespace
} // namespace korvane
