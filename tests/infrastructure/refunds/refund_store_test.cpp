/*
 * Checks how returns of sold goods are priced, recorded and refused. The arithmetic tests call
 * RefundAmount alone; the others run SqliteRefundMutationStore against a real database that SetUp
 * fills with one indebted customer and a set of sales, each shaped for one pricing or payment
 * rule. A return passes through the argument checks, then the checks against the sale and its
 * earlier returns, and then writes refund, ledger, stock and outbox rows together. Refusals are
 * proved by comparing a numeric snapshot of the affected tables before and after the call.
 */
#include "infrastructure/refunds/refunds_fixture.h"

#include "domain/events/stock_changed_event.h"
#include "domain/utils/refund_amount.h"
#include "infrastructure/repositories/sqlite_refund_mutation_store.h"
#include "platform/errors/app_error.h"

#include <gmock/gmock.h>

namespace korvane::test {
namespace {

class RefundStoreTest : public RefundsDatabaseTest
{
protected:
    // Sales are inserted last because their lines name the products and most of them name the
    // customer.
    void SetUp() override
    {
        addCustomer(QStringLiteral("c1"), QStringLiteral("AYŞE"));
        for (const char *id : { "p1", "p2", "p3" })
            addProduct(QString::fromLatin1(id));
        // This ledger row alone puts c1's balance at -100. addSale writes no ledger row, so even
        // the unpaid sales leave the balance there, and a change seen later comes from a return.
        Json debt = Json::object();
        debt["id"] = "debt-1";
        debt["type"] = "manual_debt";
        debt["customer_id"] = "c1";
        debt["amount"] = 100.0;
        debt["debt_amount"] = 100.0;
        debt["created_at"] = "2026-11-01T10:00:00.000";
        gateway.insert(QStringLiteral("financial_transactions"), debt);

        // Each line is product, quantity and subtotal for the whole quantity, not a unit price:
        // three p1 for 10 together, so one piece is worth 3.33 and a third. After the lines come
        // the amount paid and the discount.
        addSale("s-three", "c1", { { "p1", 3, 10 } }, 10);
        addSale("s-walkin", "", { { "p1", 2, 20 } }, 20);
        // Lines of 60 and 40 less 10 leave 90. The first line's share of the discount is 6, so its
        // two pieces are worth 54 together and 27 each.
        addSale("s-two", "c1", { { "p1", 2, 60 }, { "p2", 1, 40 } }, 90, 10);
        addSale("s-odd", "c1", { { "p1", 1, 10 }, { "p2", 1, 10 }, { "p3", 1, 10 } }, 29, 1);
        // Sold for 100 with only 30 paid, which separates what a return is worth from what may be
        // handed back in cash.
        addSale("s-credit", "c1", { { "p2", 4, 100 } }, 30);
        addSale("s-cash40", "c1", { { "p3", 1, 40 } }, 40);
        // 9.98 over four pieces is 2.495 each, and 9.99 over two is 4.995. Neither divides into
        // whole kuruş, so returning the pieces one at a time shows whether rounding adds up to the
        // exact price.
        addSale("s-four", "c1", { { "p2", 4, 10 } }, 9.98, 0.02);
        addSale("s-halves", "", { { "p3", 2, 9.99 } }, 9.99);
        addSale("s-unpaid", "c1", { { "p3", 2, 30 } }, 0);
    }

    // Everything a refund writes, to show that a refused one wrote none of it.
    QList<qint64> footprint()
    {
        // The order of the entries is fixed, so two lists can be compared directly: four row
        // counts, three stocks, then two numbers for each sale.
        QList<qint64> counts;
        for (const char *table :
             { "refunds", "refund_items", "financial_transactions", "sync_outbox_v4" })
            counts << count(QString::fromLatin1(table));
        // Stock is counted in thousandths, so a change in a fraction of a unit shows as well.
        for (const char *id : { "p1", "p2", "p3" })
            counts << qint64(stock(QString::fromLatin1(id)) * 1000);
        // Sorting by id keeps each sale at the same place in both snapshots. The state is text, so
        // its hash stands in for it in a list of numbers.
        for (const Json &row : gateway.rawQuery(
                     QStringLiteral("SELECT refunded_amount, fsm_state FROM sales ORDER BY id")))
            counts << SafeMoney::toCents(row["refunded_amount"].get<double>())
                   << qint64(qHash(row["fsm_state"].get<QString>()));
        return counts;
    }

    // Built from the base class's gateway and stock service, which exist before this member does,
    // so rows read through the gateway are the ones the store wrote.
    SqliteRefundMutationStore store { gatewayRef, inventory };
};

// Amounts are whole kuruş. The first table splits a sale's discount over its lines; the second
// takes one such net line amount and prices returns of parts of it.
TEST(RefundAmount, SpreadsTheDiscountOverTheLinesToTheKurus)
{
    // The net amounts must add up to the subtotals less the discount. For three lines of 1000 and
    // a discount of 100 that is 2900, so one line bears 34 and the others 33, giving 966, 967 and
    // 967. With 333 and 667 the single kuruş falls on the larger line. A discount of 5000 on 1200
    // stops at zero for each line.
    const struct
    {
        QList<qint64> subtotals;
        qint64 discount;
        QList<qint64> net;
    } cases[] = {
        { { 6000, 4000 }, 1000, { 5400, 3600 } }, { { 1000, 1000, 1000 }, 100, { 966, 967, 967 } },
        { { 1000, 2000 }, 0, { 1000, 2000 } },    { { 1, 1 }, 1, { 0, 1 } },
        { { 500, 700 }, 5000, { 0, 0 } },         { { 333, 667 }, 1, { 333, 666 } },
    };
    for (const auto &c : cases)
        EXPECT_EQ(RefundAmount::netLineCents(c.subtotals, c.discount), c.net)
                << c.subtotals.first() << " discount " << c.discount;

    // A line returned in parts: each pays its share of all returned so far less what the
    // earlier parts paid, never below nothing.
    const struct
    {
        // The net amount is for the whole quantity sold, after the discount.
        qint64 net;
        double sold;
        // Quantity and kuruş of the earlier returns of this line; the default is none.
        RefundAmount::Returned earlier;
        double returning;
        qint64 cents;
    } parts[] = {
        { 1000, 3, {}, 1, 333 },
        { 1000, 3, { 1, 333 }, 1, 334 },
        { 1000, 3, { 2, 667 }, 1, 333 },
        { 1000, 3, {}, 3, 1000 },
        { 999, 2, { 1, 500 }, 1, 499 },
        { 998, 4, { 3, 750 }, 1, 248 },
        { 337, 0.337, {}, 0.1, 100 }, // a weighed line in kilograms
        { 337, 0.337, { 0.1 + 0.2, 300 }, 0.037, 37 },
        { 5, 10, { 4, 4 }, 1, 0 },
        { 0, 2, {}, 1, 0 },
    };
    for (const auto &c : parts)
        EXPECT_EQ(RefundAmount::lineCents(c.net, c.sold, c.earlier, c.returning), c.cents)
                << c.net << " after " << c.earlier.quantity << " of " << c.sold;
}

TEST_F(RefundStoreTest, ArgumentsAreCheckedInOrderBeforeAnyDatabaseWork)
{
    // A valid line of a real sale, so a refusal below can only come from the other arguments. The
    // last call reuses it to show that it is accepted.
    const QList<RefundLineRequest> one { { QStringLiteral("s-three-1"), 1 } };
    // Several cases break more than one rule, and the expected message shows which check runs
    // first: lines, then method, then reason, then the card reference. A reason is measured
    // without its outer spaces, so " ab " is too short, while "abc" passes at the end.
    const struct
    {
        QList<RefundLineRequest> lines;
        const char *reason, *method, *error;
    } cases[] = {
        { {}, "x", "wire", "İade kalemi zorunludur." },
        { one, "x", "wire", "Geçersiz iade yöntemi." },
        { one, "ab", "cash", "İade gerekçesi zorunludur." },
        { one, "     ", "balance", "İade gerekçesi zorunludur." },
        { one, " ab ", "card", "İade gerekçesi zorunludur." },
        { one, "bozuk", "card", "Kart iadesi işlem referansı zorunludur." },
        { one, "bozuk", "mixed", "Kart iadesi işlem referansı zorunludur." },
    };
    const QList<qint64> before = footprint();
    for (const auto &c : cases) {
        // The sale does not exist, so a lookup made before these checks would end in a different
        // error. Only ArgumentError is caught here; another exception type would fail the test.
        try {
            store.create(c.lines,
                         QString::fromUtf8(c.reason),
                         QString::fromLatin1(c.method),
                         QStringLiteral("no-such-sale"));
            ADD_FAILURE() << c.error;
        } catch (const ArgumentError &e) {
            EXPECT_EQ(e.message(), QString::fromUtf8(c.error));
        }
    }
    EXPECT_EQ(footprint(), before);
    EXPECT_NO_THROW(store.create(
            one, QStringLiteral("abc"), QStringLiteral("cash"), QStringLiteral("s-three")));
}

// Each case runs its returns in order: a step either records its amount or is refused with its
// message and leaves every table as it was. Then the sale's state, the customer's balance (−100
// before) and the stock (100 of each before) show what the returns did together.
TEST_F(RefundStoreTest, ReturnsRecordTheirAmountsOrAreRefusedWithoutATrace)
{
    // Shared by the cases where a cash return would exceed what the customer paid. On s-credit 30
    // was paid: the first 25 in cash passes, a second 25 would make 50 and is refused, and the
    // remaining 75 goes to the balance.
    const QString cashOverPaid = QStringLiteral(
            "Nakit iade, satışta ödenen tutarı aşamaz; kalanı bakiyeye iade edilebilir.");
    // One call to the store. An empty error means the return must succeed with the given amount.
    struct Step
    {
        const char *sale;
        QList<RefundLineRequest> lines;
        const char *method;
        double amount; // when refused: 0
        QString error = {};
    };
    // A case may hold several steps, because some rules depend on earlier returns: two pieces of
    // three pay 6.67, and asking for two more is then refused as four would exceed the three sold.
    const struct
    {
        const char *name;
        QList<Step> steps;
        const char *sale, *state;
        // Only returns to the balance move it. The 40 of s-cash40 takes the customer from -100 to
        // -60 when booked to the balance, and leaves -100 when paid in cash.
        double refunded, balance;
        QList<double> stock; // p1, p2, p3
    } cases[] = {
        { "a third of a line of 10",
          { { "s-three", { { "s-three-1", 1 } }, "cash", 3.33 } },
          "s-three",
          "partially_refunded",
          3.33,
          -100,
          { 101, 100, 100 } },
        { "everything back, then nothing more",
          { { "s-three", { { "s-three-1", 3 } }, "cash", 10 },
            { "s-three", { { "s-three-1", 1 } }, "cash", 0, "Satış iade edilemez." } },
          "s-three",
          "refunded",
          10,
          -100,
          { 103, 100, 100 } },
        { "a walk-in sale by cash",
          { { "s-walkin", { { "s-walkin-1", 2 } }, "cash", 20 } },
          "s-walkin",
          "refunded",
          20,
          -100,
          { 102, 100, 100 } },
        { "40 to the balance of a debtor of 100",
          { { "s-cash40", { { "s-cash40-1", 1 } }, "balance", 40 } },
          "s-cash40",
          "refunded",
          40,
          -60,
          { 100, 100, 101 } },
        { "40 in cash to a debtor of 100",
          { { "s-cash40", { { "s-cash40-1", 1 } }, "cash", 40 } },
          "s-cash40",
          "refunded",
          40,
          -100,
          { 100, 100, 101 } },
        { "a line of another sale",
          { { "s-three", { { "s-walkin-1", 1 } }, "cash", 0, "Geçersiz iade kalemi." } },
          "s-three",
          "completed",
          0,
          -100,
          { 100, 100, 100 } },
        { "a quantity of nothing",
          { { "s-three", { { "s-three-1", 0 } }, "cash", 0, "Geçersiz iade kalemi." } },
          "s-three",
          "completed",
          0,
          -100,
          { 100, 100, 100 } },
        { "more than sold over two returns",
          { { "s-three", { { "s-three-1", 2 } }, "cash", 6.67 },
            { "s-three",
              { { "s-three-1", 2 } },
              "cash",
              0,
              "Satılandan fazla ürün iade edilemez." } },
          "s-three",
          "partially_refunded",
          6.67,
          -100,
          { 102, 100, 100 } },
        { "an unknown sale",
          { { "s-none", { { "s-three-1", 1 } }, "cash", 0, "Satış bulunamadı." } },
          "s-three",
          "completed",
          0,
          -100,
          { 100, 100, 100 } },
        { "a discounted sale comes back in full",
          { { "s-two", { { "s-two-1", 2 }, { "s-two-2", 1 } }, "cash", 90 } },
          "s-two",
          "refunded",
          90,
          -100,
          { 102, 101, 100 } },
        { "a part of a discounted sale pays its share",
          { { "s-two", { { "s-two-1", 1 } }, "cash", 27 } },
          "s-two",
          "partially_refunded",
          27,
          -100,
          { 101, 100, 100 } },
        { "an uneven discount comes back to the kuruş, line by line",
          { { "s-odd", { { "s-odd-1", 1 } }, "balance", 9.66 },
            { "s-odd", { { "s-odd-2", 1 }, { "s-odd-3", 1 } }, "balance", 19.34 } },
          "s-odd",
          "refunded",
          29,
          -71,
          { 101, 101, 101 } },
        { "cash a credit sale never took",
          { { "s-credit", { { "s-credit-1", 4 } }, "cash", 0, cashOverPaid } },
          "s-credit",
          "completed",
          0,
          -100,
          { 100, 100, 100 } },
        { "cash up to what was paid, the rest to the balance",
          { { "s-credit", { { "s-credit-1", 1 } }, "cash", 25 },
            { "s-credit", { { "s-credit-1", 1 } }, "cash", 0, cashOverPaid },
            { "s-credit", { { "s-credit-1", 3 } }, "balance", 75 } },
          "s-credit",
          "refunded",
          100,
          -25,
          { 100, 104, 100 } },
        { "a discounted line piece by piece: the pieces pay exactly what it cost",
          { { "s-four", { { "s-four-1", 1 } }, "cash", 2.50 },
            { "s-four", { { "s-four-1", 1 } }, "cash", 2.49 },
            { "s-four", { { "s-four-1", 1 } }, "cash", 2.50 },
            { "s-four", { { "s-four-1", 1 } }, "cash", 2.49 } },
          "s-four",
          "refunded",
          9.98,
          -100,
          { 100, 104, 100 } },
        { "a walk-in line in two halves, in cash, pays back what was paid",
          { { "s-halves", { { "s-halves-1", 1 } }, "cash", 5.00 },
            { "s-halves", { { "s-halves-1", 1 } }, "cash", 4.99 } },
          "s-halves",
          "refunded",
          9.99,
          -100,
          { 100, 100, 102 } },
        { "an unpaid credit sale comes back to the balance, never in cash",
          { { "s-unpaid", { { "s-unpaid-1", 1 } }, "cash", 0, cashOverPaid },
            { "s-unpaid", { { "s-unpaid-1", 2 } }, "balance", 30 } },
          "s-unpaid",
          "refunded",
          30,
          -70,
          { 100, 100, 102 } },
        { "the balance of nobody",
          { { "s-walkin",
              { { "s-walkin-1", 1 } },
              "balance",
              0,
              "Müşterisi olmayan satış bakiyeye iade edilemez." } },
          "s-walkin",
          "completed",
          0,
          -100,
          { 100, 100, 100 } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A private empty type, so that the catch below swallows the deliberate rollback and
        // nothing else. A real error from the store or the database still reaches the test
        // framework.
        struct Undo
        {
        };
        try {
            // The whole case runs in an outer transaction that is left by an exception. The store
            // is called inside it, so a refused step must leave no rows of its own behind while
            // the earlier steps of the case stay visible.
            gateway.transaction([&] {
                for (const Step &step : c.steps) {
                    SCOPED_TRACE(step.sale);
                    // Taken anew for each step, since an accepted step before it has legitimately
                    // changed the tables.
                    const QList<qint64> before = footprint();
                    // The return screen shows what the return will book.
                    if (step.error.isEmpty())
                        EXPECT_EQ(store.previewCents(step.lines, QString::fromLatin1(step.sale)),
                                  SafeMoney::toCents(step.amount));
                    // Both outcomes are checked in both directions: a return that succeeds where
                    // an error was expected fails on the empty-error check, and an unexpected
                    // refusal fails because its message differs from the empty one.
                    try {
                        const QString id = store.create(step.lines,
                                                        QStringLiteral("Bozuk ürün"),
                                                        QString::fromLatin1(step.method),
                                                        QString::fromLatin1(step.sale));
                        EXPECT_TRUE(step.error.isEmpty()) << step.error.toStdString();
                        // Amounts are stored as floating-point numbers, so they are compared in
                        // whole kuruş; 3.33 becomes 333 on both sides.
                        EXPECT_EQ(SafeMoney::toCents(row::real(
                                          gateway.rawQuery(QStringLiteral("SELECT amount FROM "
                                                                          "refunds WHERE id = ?"),
                                                           { id })
                                                  .at(0),
                                          "amount")),
                                  SafeMoney::toCents(step.amount));
                    } catch (const StateError &e) {
                        EXPECT_EQ(e.message(), step.error);
                        EXPECT_EQ(footprint(), before);
                    }
                }
                // Read inside the transaction, before the rollback removes what the steps wrote.
                const Json sale = saleRow(QString::fromLatin1(c.sale));
                EXPECT_EQ(sale["fsm_state"].get<QString>(), QString::fromLatin1(c.state));
                EXPECT_EQ(SafeMoney::toCents(sale["refunded_amount"].get<double>()),
                          SafeMoney::toCents(c.refunded));
                // The sale holds the refunded total twice, as a decimal and as whole kuruş. Both
                // must follow each return.
                EXPECT_EQ(sale["refunded_amount_minor"].get<qint64>(),
                          SafeMoney::toCents(c.refunded));
                EXPECT_EQ(SafeMoney::toCents(balance(QStringLiteral("c1"))),
                          SafeMoney::toCents(c.balance));
                EXPECT_EQ((QList<double> { stock("p1"), stock("p2"), stock("p3") }), c.stock);
                // Each case starts from the same rows.
                throw Undo {};
            });
        } catch (const Undo &) { }
    }
}

// The rows of one return as the other workstation will see them: the refund and its outbox
// entry, a ledger row kept out of the outbox, and the stock put back by the stock service with
// its event delivered after the commit.
TEST_F(RefundStoreTest, AReturnWritesItsRowsAndOneOutboxEntry)
{
    int stockEvents = 0;
    // The publisher is shared by the whole process, so the subscription has to be ended before the
    // counter it refers to goes out of scope.
    const auto subscription = EventPublisher::instance().subscribe<StockChangedEvent>(
            [&](const StockChangedEvent &) { ++stockEvents; });
    // Delivers events still queued from the set-up; the counter is then reset so that only the
    // return's own event is counted.
    processEvents();
    stockEvents = 0;
    const qint64 outboxBefore = count(QStringLiteral("sync_outbox_v4"));

    const QString id = store.create({ { QStringLiteral("s-three-1"), 1 } },
                                    QStringLiteral("  Bozuk ürün "),
                                    QStringLiteral("balance"),
                                    QStringLiteral("s-three"));
    // The stock event is delivered through the event loop, so the counter is only meaningful after
    // this.
    processEvents();
    EventPublisher::instance().unsubscribe<StockChangedEvent>(subscription);

    // The database starts without refunds, so the first row is the one just written. The reason
    // was passed with outer spaces and must be stored without them.
    const Json refund = gateway.rawQuery(QStringLiteral("SELECT * FROM refunds")).at(0);
    EXPECT_EQ(refund["id"].get<QString>(), id);
    EXPECT_EQ(refund["reason"].get<QString>(), QStringLiteral("Bozuk ürün"));
    EXPECT_TRUE(refund["external_reference"].is_null());
    EXPECT_TRUE(refund["created_at"].get<QString>().endsWith(u'Z'));
    const Json item = gateway.rawQuery(QStringLiteral("SELECT * FROM refund_items")).at(0);
    // The unit amount keeps the unrounded 10 / 3, while the subtotal is the rounded 3.33 that is
    // actually returned.
    EXPECT_DOUBLE_EQ(item["unit_refund_amount"].get<double>(), 10.0 / 3);
    EXPECT_DOUBLE_EQ(item["subtotal"].get<double>(), 3.33);
    EXPECT_EQ(item["product_id"].get<QString>(), QStringLiteral("p1"));

    // The ledger id is derived from the refund's id, and the reference points to the sale; the
    // refund itself is named in the metadata.
    const Json ledger = ledgerRows(QStringLiteral("type = 'refund'")).at(0);
    EXPECT_EQ(ledger["id"].get<QString>(), QStringLiteral("refund-") + id);
    EXPECT_EQ(ledger["reference_id"].get<QString>(), QStringLiteral("s-three"));
    EXPECT_DOUBLE_EQ(ledger["paid_amount"].get<double>(), 0.0);
    EXPECT_EQ(ledger["payment_method"].get<QString>(), QStringLiteral("balance"));
    // Inserted as already synced, which goes with the row having no outbox entry of its own.
    EXPECT_EQ(ledger["is_synced"].get<int>(), 1);
    // Parsed before comparing, so spacing in the stored text does not matter.
    EXPECT_EQ(*json::parse(ledger["metadata"].get<std::string>()),
              Json::object({ { "refund_id", id.toStdString() } }));

    // The return and the product whose stock it put back.
    EXPECT_EQ(count(QStringLiteral("sync_outbox_v4")) - outboxBefore, 2);
    EXPECT_TRUE(outbox().contains(QStringLiteral("refund ") + id + QStringLiteral(" UPSERT")));
    EXPECT_TRUE(outbox().contains(QStringLiteral("product p1 UPSERT")));
    // The other workstation gets the items inside the refund's payload, with the product and the
    // rounded subtotal, so there are no separate entries for the lines.
    EXPECT_EQ(outboxPayload(id), *json::parse(R"({"sale_id":"s-three","refund_method":"balance",
              "external_reference":null,"reason":"Bozuk ürün",
              "items":[{"sale_item_id":"s-three-1","product_id":"p1","quantity":1.0,"subtotal":3.33}]})"));

    EXPECT_EQ(stock(QStringLiteral("p1")), 101);
    // The restocked product is marked as unsynced, matching its outbox entry.
    EXPECT_EQ(
            row::integer(gateway.rawQuery(QStringLiteral(
                                                  "SELECT is_synced FROM products WHERE id = 'p1'"))
                                 .at(0),
                         "is_synced"),
            0);
    EXPECT_EQ(stockEvents, 1);
}

TEST_F(RefundStoreTest, AMissingProductOrALineTwiceWritesNothing)
{
    gateway.execute(QStringLiteral("PRAGMA foreign_keys = OFF"));
    addSale("s-ghost", "c1", { { "p1", 1, 5 }, { "ghost", 1, 5 } }, 10);
    gateway.execute(QStringLiteral("PRAGMA foreign_keys = ON"));
    const QList<qint64> before = footprint();
    try {
        // The first line is valid and the second names the missing product, so the refusal must
        // also leave nothing of the first: no stock put back and no refund row.
        store.create({ { QStringLiteral("s-ghost-1"), 1 }, { QStringLiteral("s-ghost-2"), 1 } },
                     QStringLiteral("abc"),
                     QStringLiteral("cash"),
                     QStringLiteral("s-ghost"));
        ADD_FAILURE();
    } catch (const StateError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("İade ürünü bulunamadı."));
    }
    EXPECT_EQ(footprint(), before);

    // One piece twice makes two of the three sold, so the quantity is not the problem; naming the
    // same line twice in one return is. Just the failure and the unchanged tables are required,
    // not a particular message.
    EXPECT_ANY_THROW(
            store.create({ { QStringLiteral("s-three-1"), 1 }, { QStringLiteral("s-three-1"), 1 } },
                         QStringLiteral("abc"),
                         QStringLiteral("cash"),
                         QStringLiteral("s-three")));
    EXPECT_EQ(footprint(), before);
}
} // namespace
} // namespace korvane::test
