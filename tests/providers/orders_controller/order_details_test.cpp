/*
 * Checks what the order detail screen reads and does: payment information summed from the ledger,
 * the order itself, partial payments, and label and receipt printing. The tests prepare orders
 * through the commands or straight in the store, then read the providers or call the actions from
 * box(), and finally look at the ledger, the print jobs or the list. Failures are provoked by
 * dropping the table that a step depends on, so the drop has to come after the preparation that
 * needs the database. Customer c1 and product p1 exist in every test.
 */
#include "providers/orders_controller/orders_controller_fixture.h"

#include "domain/printing/printing_models.h"
#include "support/await_task.h"

#include <gmock/gmock.h>

namespace korvane::test {
namespace {

class OrderDetailsTest : public OrdersControllerTest
{
protected:
    void SetUp() override
    {
        addCustomer(QStringLiteral("c1"), QStringLiteral("AYŞE"));
        addProduct(QStringLiteral("p1"), QStringLiteral("Fındık"));
    }

    // ASSERT macros cannot be used in a function that returns a value, so a provider without a
    // value is recorded as a failure and an empty result is returned, which lets the test go on
    // without reading a missing value.
    OrderPaymentInfo paymentInfo(const QString &orderId)
    {
        const auto value = box().read(orderPaymentInfoProvider(orderId));
        EXPECT_TRUE(value->hasValue());
        return value->hasValue() ? value->value() : OrderPaymentInfo();
    }

    // Puts a row straight into the ledger, past the payment commands and their checks, so a test
    // can mix types and orders freely. The customer is always c1 and the time is fixed; only the
    // counter in the id keeps rows of one order apart, as in "paid-1" and "paid-2".
    void pay(const QString &orderId, double amount, const char *type = "payment")
    {
        Json row = Json::object();
        row["id"] = QString(orderId + QStringLiteral("-") + QString::number(++m_rows));
        row["customer_id"] = "c1";
        row["type"] = type;
        row["amount"] = amount;
        row["paid_amount"] = amount;
        row["reference_id"] = orderId;
        row["created_at"] = "2026-12-10T10:00:00.000";
        gateway.insert(QStringLiteral("financial_transactions"), row);
    }

    // The document of every stored print job of `kind`, oldest first.
    QList<Json> jobDocuments(const char *kind)
    {
        QList<Json> documents;
        for (const Json &row : gateway.rawQuery(
                     QStringLiteral("SELECT payload_json FROM print_jobs WHERE kind = ? ORDER BY "
                                    "created_at"),
                     { QString::fromLatin1(kind) })) {
            // A receipt job wraps its document; a label job is the document.
            const Json payload = Json::parse(row["payload_json"].get<std::string>());
            documents << (payload.contains("document") ? payload["document"] : payload);
        }
        return documents;
    }

    // Has the label printer both enabled and named. The settings in the refusal test set neither,
    // and label printing is turned down there.
    Settings labelSettings()
    {
        Settings settings(QStringLiteral("Korvane Kuruyemiş"), {}, {});
        settings.labelPrinterEnabled = true;
        settings.labelPrinterName = QStringLiteral("Etiket");
        return settings;
    }

private:
    int m_rows = 0;
};

// The ledger tells the money: the sale row and later payments add up, other rows and other
// orders do not, and an order without rows still finds its customer.
TEST_F(OrderDetailsTest, PaymentInfoFromTheLedger)
{
    addCustomer(QStringLiteral("c2"), QStringLiteral("MEHMET"));
    // A sale of 5 × 10 wholly on credit: the sale row exists, nothing counts as paid, and the
    // customer's balance drops below zero.
    commands.addOrder(
            newOrder(QStringLiteral("credit"), QStringLiteral("c1"), { orderLine("p1", 5, 10) }),
            OrderCommandService::Payment { QStringLiteral("debt"), 0.0 });
    // A sale of 10 × 10 with 50 paid at once. The payment of 20 and the collection of 30 below
    // bring it to 100; the refund of 99 must not count.
    commands.addOrder(
            newOrder(QStringLiteral("paid"), QStringLiteral("c1"), { orderLine("p1", 10, 10) }),
            OrderCommandService::Payment { QStringLiteral("cash"), 50.0 });
    pay(QStringLiteral("paid"), 20);
    pay(QStringLiteral("paid"), 30, "collection");
    pay(QStringLiteral("paid"), 99, "refund");
    // This id begins with "credit" but belongs to another order, so a match on the prefix instead
    // of the whole reference would make the credit order look partly paid.
    pay(QStringLiteral("credit-other"), 40);
    // These two orders get no ledger rows. The first can still be traced to its customer through
    // the order itself, the second has no customer at all.
    storeOrder(QStringLiteral("bare"), 1, QStringLiteral("created"), QStringLiteral("c2"));
    storeOrder(QStringLiteral("walkin"), 2, QStringLiteral("created"), QString());

    const OrderPaymentInfo credit = paymentInfo(QStringLiteral("credit"));
    ASSERT_TRUE(credit.saleTx);
    EXPECT_EQ(credit.saleTx->type, QStringLiteral("sale"));
    EXPECT_DOUBLE_EQ(credit.totalPaid, 0);
    EXPECT_EQ(credit.customerId, QStringLiteral("c1"));
    // The balance is optional, so its presence is asserted before it is dereferenced; a negative
    // value means the customer owes money.
    ASSERT_TRUE(credit.customerBalance);
    EXPECT_LT(*credit.customerBalance, 0);

    EXPECT_DOUBLE_EQ(paymentInfo(QStringLiteral("paid")).totalPaid, 100);

    const OrderPaymentInfo bare = paymentInfo(QStringLiteral("bare"));
    EXPECT_FALSE(bare.saleTx);
    EXPECT_DOUBLE_EQ(bare.totalPaid, 0);
    EXPECT_EQ(bare.customerId, QStringLiteral("c2"));
    // A known customer without any ledger rows has a balance of zero, while the walk-in order
    // below has no balance. Callers have to keep these two apart.
    EXPECT_EQ(bare.customerBalance, 0.0);

    const OrderPaymentInfo walkIn = paymentInfo(QStringLiteral("walkin"));
    EXPECT_TRUE(walkIn.customerId.isEmpty());
    EXPECT_FALSE(walkIn.customerBalance);
}

// A payment on the order shows in its payment information once that is read again; one above
// what is still owed is refused and writes nothing.
TEST_F(OrderDetailsTest, APartialPaymentMovesThePaymentInfo)
{
    commands.addOrder(
            newOrder(QStringLiteral("o1"), QStringLiteral("c1"), { orderLine("p1", 5, 10) }),
            OrderCommandService::Payment { QStringLiteral("cash"), 10.0 });
    // The subscription stands for an open detail screen and lasts until it is cancelled at the end
    // of the test.
    auto keep = box().listen(orderPaymentInfoProvider(QStringLiteral("o1")), &box(), [] {});
    EXPECT_DOUBLE_EQ(paymentInfo(QStringLiteral("o1")).totalPaid, 10);
    const auto actions = box().read(orderDetailsActionsProvider);
    // The last three numbers are the new amount, what is already paid and the order's total: 15 on
    // top of 10 out of 50, so the next reading has to give 25.
    actions->recordPartialPayment(QStringLiteral("c1"),
                                  QStringLiteral("cash"),
                                  QStringLiteral("o1"),
                                  std::nullopt,
                                  15,
                                  10,
                                  50);
    // Drops the value worked out before the payment, so the read that follows adds up the ledger
    // again.
    box().invalidate(orderPaymentInfoProvider(QStringLiteral("o1")));
    EXPECT_DOUBLE_EQ(paymentInfo(QStringLiteral("o1")).totalPaid, 25);
    try {
        // With 25 of 50 paid, 25 is still owed, so 30 is too much. The try block is used instead
        // of a throw macro because the exact message matters too.
        actions->recordPartialPayment(QStringLiteral("c1"),
                                      QStringLiteral("cash"),
                                      QStringLiteral("o1"),
                                      std::nullopt,
                                      30,
                                      25,
                                      50);
        ADD_FAILURE() << "an overpayment was recorded";
    } catch (const AppError &error) {
        EXPECT_EQ(error.message(), QStringLiteral("Ödeme satışın kalan tutarını aşamaz."));
    }
    // The sale and the payment of 15 are the two rows; the refused payment must not have left a
    // third.
    EXPECT_EQ(ledgerRows(QStringLiteral("reference_id = 'o1'")).size(), 2u);
    keep.cancel();
}

// The detail follows the list while the list holds the order with its lines, and reads the store
// otherwise.
TEST_F(OrderDetailsTest, DetailFollowsTheListOrReadsTheStore)
{
    storeOrder(QStringLiteral("o1"), 1);
    QList<OrderEntity> shown = controller().requiredOrders();
    ASSERT_EQ(shown.size(), 1);
    // Only the list is told "ready"; the store still says "created". The status of the detail
    // therefore shows which of the two it was read from.
    shown[0].status = QStringLiteral("ready");
    controller().setOrdersData(shown);
    const auto detail = [&] {
        return box().read(orderDetailProvider(QStringLiteral("o1")))->value();
    };
    auto keep = box().listen(orderDetailProvider(QStringLiteral("o1")), &box(), [] {});
    EXPECT_EQ(detail()->status, QStringLiteral("ready"));

    // An entry without lines is not enough for the detail, so it has to turn to the store, which
    // brings back the status "created" and the single line.
    shown[0].items.clear();
    controller().setOrdersData(shown);
    ASSERT_TRUE(detail());
    EXPECT_EQ(detail()->status, QStringLiteral("created"));
    EXPECT_EQ(detail()->items.size(), 1);
    // An unknown id gives an empty value, not an error.
    EXPECT_FALSE(box().read(orderDetailProvider(QStringLiteral("nope")))->value());
    keep.cancel();
}

// A line whose name is its barcode prints under the catalogue's name; the label counts only the
// order's own 30 + 20 paid, not the customer's other orders.
TEST_F(OrderDetailsTest, TheLabelIsQueuedWithNamesAndWhatThisOrderPaid)
{
    addProduct(QStringLiteral("8690001"), QStringLiteral("Antep Fıstığı"));
    storeOrder(QStringLiteral("o1"),
               1,
               QStringLiteral("created"),
               QStringLiteral("c1"),
               { orderLine("8690001", 1, 60, "8690001"), orderLine("p1", 1, 40, "") });
    // A product gone from the catalogue since the order was taken.
    gateway.rawUpdate(QStringLiteral("PRAGMA foreign_keys = OFF"));
    // The stored order line still refers to p1, so the delete only goes through while foreign keys
    // are off. They are switched back on straight after it, so the rest of the test runs with the
    // usual checks.
    gateway.rawUpdate(QStringLiteral("DELETE FROM products WHERE id = 'p1'"));
    gateway.rawUpdate(QStringLiteral("PRAGMA foreign_keys = ON"));
    // The order is worth 60 + 40 = 100 and 30 + 20 = 50 is paid, which makes it partly paid. The
    // 45 on o2 would give 95 and the same status text, so the exact sum is checked separately
    // below.
    pay(QStringLiteral("o1"), 30, "sale");
    pay(QStringLiteral("o1"), 20);
    pay(QStringLiteral("o2"), 45);
    routePrints();
    const auto actions = box().read(orderDetailsActionsProvider);
    const OrderEntity order = *orders->findById(QStringLiteral("o1"));
    EXPECT_EQ(awaitTask(actions->printLabel(labelSettings(), std::nullopt, order)),
              OrderPrintOutcome::queued);

    const QList<Json> labels = jobDocuments("orderLabel");
    ASSERT_EQ(labels.size(), 1);
    // The QR text joins the word order, the id and the total; the receipt further down must carry
    // the same text.
    EXPECT_EQ(json::text(labels[0], "qrData"), QStringLiteral("order|o1|100.0"));
    EXPECT_EQ(json::text(labels[0], "paymentStatus"), QStringLiteral("Kısmi Ödeme"));
    EXPECT_EQ(json::text(labels[0]["items"][0], "product_name"), QStringLiteral("Antep Fıstığı"));
    // With the product gone, the label falls back to the product's id, whereas the receipt line
    // for the same item shows the general word "Ürün".
    EXPECT_EQ(json::text(labels[0]["items"][1], "product_name"), QStringLiteral("p1"));
    EXPECT_DOUBLE_EQ(actions->paidOnOrder(order), 50);

    EXPECT_EQ(awaitTask(actions->printReceipt(labelSettings(), std::nullopt, order)),
              OrderPrintOutcome::queued);
    const QList<Json> receipts = jobDocuments("receipt");
    ASSERT_EQ(receipts.size(), 1);
    EXPECT_EQ(json::text(receipts[0], "qrData"), QStringLiteral("order|o1|100.0"));
    const QList<Json> receiptLines = actions->receiptLines(order);
    EXPECT_EQ(json::text(receiptLines[0], "product_name"), QStringLiteral("Antep Fıstığı"));
    EXPECT_EQ(json::text(receiptLines[0], "barcode"), QStringLiteral("8690001"));
    EXPECT_EQ(json::text(receiptLines[1], "product_name"), QStringLiteral("Ürün"));
}

TEST_F(OrderDetailsTest, RefusalsBeforeAnythingIsQueued)
{
    storeOrder(QStringLiteral("o1"), 1);
    const OrderEntity order = *orders->findById(QStringLiteral("o1"));
    const auto actions = box().read(orderDetailsActionsProvider);
    Settings noLabelPrinter(QStringLiteral("Korvane"), {}, {});
    // Runs a print task and returns the text of its AppError. If nothing is thrown the result is
    // empty, so a refusal that fails to happen shows up as a mismatch in the comparison.
    const auto message = [&](auto task) -> QString {
        try {
            awaitTask(std::move(task));
        } catch (const AppError &error) {
            return error.message();
        }
        return QString();
    };
    EXPECT_EQ(message(actions->printLabel(noLabelPrinter, std::nullopt, order)),
              QStringLiteral("Lütfen Ayarlar sayfasından bir etiket yazıcısı tanımlayın."));
    // The calls below pass no settings, so the actions have to load them, and without the table
    // that fails. The call above brought its own settings and got as far as the printer check.
    gateway.rawUpdate(QStringLiteral("DROP TABLE settings"));
    EXPECT_EQ(message(actions->printReceipt(std::nullopt, std::nullopt, order)),
              QStringLiteral("Ayarlar yüklenemedi."));
    EXPECT_EQ(message(actions->printLabel(std::nullopt, std::nullopt, order)),
              QStringLiteral("Ayarlar yüklenemedi."));
    EXPECT_TRUE(jobDocuments("orderLabel").isEmpty());
}

// A queue that cannot store the job hands the document to the direct printer.
TEST_F(OrderDetailsTest, AQueueFailureFallsBackToDirectPrinting)
{
    storeOrder(QStringLiteral("o1"),
               1,
               QStringLiteral("created"),
               QStringLiteral("c1"),
               { orderLine("p1", 2, 10, "p1") });
    // Collects one line per direct print in call order, so the final comparison also catches a
    // missing, repeated or swapped call.
    QStringList printed;
    auto direct = std::make_shared<OrderDirectPrinter>();
    direct->printLabel = [&](OrderEntity order,
                             QList<Json> lines,
                             Settings,
                             std::optional<CustomerEntity> customer) -> QCoro::Task<> {
        printed << QStringLiteral("label %1 %2 %3")
                           .arg(order.id,
                                json::text(lines[0], "product_name"),
                                customer ? customer->name : QString());
        co_return;
    };
    // Customer and settings come in the opposite order to the label callback above.
    direct->printReceipt = [&](OrderEntity order,
                               QList<Json> lines,
                               std::optional<CustomerEntity>,
                               Settings) -> QCoro::Task<> {
        printed << QStringLiteral("receipt %1 %2").arg(order.id, json::text(lines[0], "barcode"));
        co_return;
    };
    // The replacement printer has to be registered before the actions are fetched from box(), so
    // that they are built with it.
    moreOverrides.push_back(orderDirectPrinterProvider.overrideWithValue(direct));
    const OrderEntity order = *orders->findById(QStringLiteral("o1"));
    routePrints();
    const auto actions = box().read(orderDetailsActionsProvider);
    // Dropped only after the order has been read and the actions exist, so storing the print job
    // is the step that fails.
    gateway.rawUpdate(QStringLiteral("DROP TABLE print_jobs"));
    EXPECT_EQ(awaitTask(actions->printLabel(labelSettings(), std::nullopt, order)),
              OrderPrintOutcome::printedDirectly);
    EXPECT_EQ(awaitTask(actions->printReceipt(labelSettings(), std::nullopt, order)),
              OrderPrintOutcome::printedDirectly);
    // No customer was passed in, yet the label carries AYŞE, and the line shows the catalogue name
    // Fındık. Customer and names are therefore resolved for the direct printer as well as for the
    // queue.
    EXPECT_EQ(printed,
              QStringList(
                      { QStringLiteral("label o1 Fındık AYŞE"), QStringLiteral("receipt o1 p1") }));
}

// A restore or purge in the recycle bin shows in the list and the order's detail at once.
TEST_F(OrderDetailsTest, ARecoveredOrderReloadsTheListAndItsDetail)
{
    storeOrder(QStringLiteral("o1"), 1);
    controller().deleteOrder(QStringLiteral("o1"));
    EXPECT_TRUE(listedIds().isEmpty());
    // Clears the flag behind the controller's back, so the order can only return to the list
    // through the orderRecovered call that follows.
    gateway.rawUpdate(QStringLiteral("UPDATE orders SET is_deleted = 0 WHERE id = 'o1'"));
    controller().orderRecovered(QStringLiteral("o1"));
    EXPECT_EQ(listedIds(), QStringList { QStringLiteral("o1") });
    // Deleting the open order had cancelled it, and recovering it does not undo that: it returns
    // as cancelled, not as created.
    EXPECT_EQ(box().read(orderDetailProvider(QStringLiteral("o1")))->value()->status,
              QStringLiteral("cancelled"));
}

} // namespace
} // namespace korvane::test
