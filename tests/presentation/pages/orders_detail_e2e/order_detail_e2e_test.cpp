#include "presentation/pages/orders_e2e/orders_e2e_fixture.h"

#include "domain/services/detached_task.h"
#include "presentation/pages/orders/order_details_page.h"
#include "presentation/pages/orders/order_return_dialog.h"
#include "presentation/pages/orders/scan_to_open_dialog.h"
#include "presentation/widgets/confirm_dialog.h"
#include "providers/orders/orders_controller_providers.h"

#include <QLineEdit>
#include <QToolButton>

namespace korvane::test {
namespace {

// The order detail screen through the program's window: orders taken through the orders core,
// the receipt and label printers each a printer sink, the card terminal the simulator.
class OrderDetailE2eTest : public OrdersE2eTest
{
protected:
    // An order of `quantity` loaves (10 each) taken now, with `paid` on it by `method`.
    QString take(const char *id, const QString &customer, double quantity, const QString &method,
                 double paid)
    {
        OrderEntity order;
        order.id = QString::fromLatin1(id);
        order.customerId = customer;
        if (!customer.isEmpty())
            order.customerName = QStringLiteral("Ayşe Yılmaz");
        order.createdAt = clock->now();
        Json line = Json::object();
        line["product_id"] = "77";
        line["product_name"] = "Ekmek";
        line["quantity"] = quantity;
        line["unit_price"] = 10.0;
        order.items = { line };
        box->read(ordersControllerProvider)
                ->addOrder(order, OrderCommandService::Payment { method, paid });
        return order.id;
    }

    QString status(const QString &id)
    {
        return json::text(gateway.rawQuery(QStringLiteral("SELECT status FROM orders WHERE id = ?"),
                                           { id })
                                  .at(0),
                          "status");
    }

    QStringList postings(const QString &id)
    {
        QStringList found;
        for (const Json &row : gateway.rawQuery(
                     QStringLiteral("SELECT type, payment_method, paid_amount FROM "
                                    "financial_transactions WHERE reference_id = ? ORDER BY rowid"),
                     { id }))
            found << QStringLiteral("%1 %2 %3")
                             .arg(json::text(row, "type"), json::text(row, "payment_method"))
                             .arg(row["paid_amount"].get<double>(), 0, 'f', 2);
        return found;
    }

    // Taps the order's card and answers its detail screen.
    OrderDetailsPage *openOrder(const QString &id)
    {
        for (OrderCard *card : orders->cards())
            if (card->order().id == id) {
                press(card);
                break;
            }
        return detailOf(id);
    }

    OrderDetailsPage *detailOf(const QString &id)
    {
        OrderDetailsPage *found = nullptr;
        waitUntil([&] {
            found = nullptr;
            for (OrderDetailsPage *p : program->findChildren<OrderDetailsPage *>())
                if (p->isVisible() && p->orderId() == id)
                    found = p;
            return found != nullptr;
        });
        return found;
    }

    template<class W = QWidget>
    W *named(const QString &name)
    {
        W *found = nullptr;
        waitUntil([&] {
            found = nullptr;
            for (W *w : program->findChildren<W *>(name))
                if (w->isVisible())
                    found = w;
            return found != nullptr;
        });
        return found;
    }

    bool gone(const QString &name)
    {
        return waitUntil([&] {
            for (QWidget *w : program->findChildren<QWidget *>(name))
                if (w->isVisible())
                    return false;
            return true;
        }, 15000);
    }

    void closeDetail(OrderDetailsPage *page)
    {
        press(page->findChild<QToolButton *>(QStringLiteral("closeButton")));
        ASSERT_TRUE(waitUntil([&] {
            for (OrderDetailsPage *p : program->findChildren<OrderDetailsPage *>())
                if (p->isVisible())
                    return false;
            return true;
        }));
    }

    // What the receipt queue holds: each job's document kind and paid figure.
    QStringList receiptJobs()
    {
        QStringList jobs;
        for (const Json &row : gateway.rawQuery(QStringLiteral(
                     "SELECT payload_json FROM print_jobs WHERE kind = 'receipt' ORDER BY rowid"))) {
            const std::optional<Json> payload = json::parse(json::text(row, "payload_json").toUtf8());
            const Json document = payload && payload->contains("document") ? (*payload)["document"]
                                                                         : payload.value_or(Json());
            jobs << QStringLiteral("%1 %2")
                            .arg(json::text(document, "kind"))
                            .arg(document.value("paid", -1.0), 0, 'f', 2);
        }
        return jobs;
    }

};

TEST_F(OrderDetailE2eTest, DeliverCollectReturnDeleteAndScan)
{
    seedCounter();
    setStock("77", 50);
    openOrders(0);
    startTerminal();
    const QString customer = QStringLiteral("C-100");
    const QString deposit = take("ord-deposit", customer, 10, QStringLiteral("cash"), 30);
    const QString credit = take("ord-credit", customer, 5, QStringLiteral("debt"), 0);
    const QString kept = take("ord-return", QString(), 3, QStringLiteral("cash"), 30);
    box->read(ordersControllerProvider)->updateStatus(kept, QStringLiteral("delivered"));
    const QString open = take("ord-open", customer, 1, QStringLiteral("cash"), 10);
    EXPECT_DOUBLE_EQ(stockOf("77"), 31);
    box->read(ordersControllerProvider)->refresh();
    ASSERT_TRUE(waitUntil([&] { return orders->cards().size() == 4; }));

    // The order taken with a deposit goes through its steps; delivery asks for the 70 owed.
    OrderDetailsPage *page = openOrder(deposit);
    ASSERT_TRUE(page);
    for (const char *step : { "preparing", "ready" }) {
        press(page->findChild<QWidget *>(QStringLiteral("step:") + step));
        ASSERT_TRUE(waitUntil([&] { return status(deposit) == QLatin1String(step); })) << step;
        ASSERT_TRUE(waitUntil([&] {
            QWidget *current = page->findChild<QWidget *>(QStringLiteral("step:") + step);
            return current && current->property("current").toBool();
        }));
    }
    press(page->findChild<QWidget *>(QStringLiteral("step:delivered")));
    ASSERT_TRUE(named(QStringLiteral("deliveryCashOutSheet")));
    EXPECT_EQ(named<QLabel>(QStringLiteral("owedAmount"))->text(), QStringLiteral("₺70.00"));
    press(named(QStringLiteral("karmaMethod")));
    named<QLineEdit>(QStringLiteral("karmaCashField"))->setText(QStringLiteral("30"));
    named<QLineEdit>(QStringLiteral("karmaCardField"))->setText(QStringLiteral("40"));
    shoot(QStringLiteral("order_detail_e2e_cash_out"));
    press(named(QStringLiteral("deliverButton")));
    ASSERT_TRUE(waitUntil([&] { return status(deposit) == QLatin1String("delivered"); }, 20000));
    EXPECT_TRUE(noticeShown(QStringLiteral("Ödeme alındı, sipariş teslim edildi ve teslimat fişi yazdırıldı.")));
    EXPECT_EQ(terminalSaleAmounts(), QList<qint64> { 4000 });
    EXPECT_EQ(postings(deposit),
              (QStringList { "sale cash 30.00", "payment cash 30.00", "payment card 40.00" }));
    ASSERT_TRUE(jobsDelivered(PrintDocumentKind::receipt, 1));
    const QByteArray deliveryReceipt = receiptSink.nextJob();
    EXPECT_FALSE(deliveryReceipt.isEmpty());
    printE2ePicture(deliveryReceipt, QStringLiteral("order_detail_e2e_delivery_receipt"), 80);
    ASSERT_TRUE(waitUntil([&] { return page->findChild<QWidget *>(QStringLiteral("deliveredPanel")); }));
    closeDetail(page);

    // Part of the credit order's debt by card; its collection receipt goes to the printer.
    page = openOrder(credit);
    ASSERT_TRUE(page);
    press(page->findChild<QWidget *>(QStringLiteral("takePayment")));
    ASSERT_TRUE(named(QStringLiteral("orderPaymentDialog")));
    press(named(QStringLiteral("cardTab")));
    named<QLineEdit>(QStringLiteral("amountField"))->setText(QStringLiteral("20"));
    press(named(QStringLiteral("submitButton")));
    EXPECT_TRUE(noticeShown(QStringLiteral("₺20.00 tahsil edildi. Kalan Borç: ₺30.00")));
    EXPECT_TRUE(gone(QStringLiteral("orderPaymentDialog")));
    EXPECT_EQ(terminalSaleAmounts(), (QList<qint64> { 4000, 2000 }));
    EXPECT_EQ(postings(credit), (QStringList { "sale debt 0.00", "payment card 20.00" }));
    ASSERT_TRUE(jobsDelivered(PrintDocumentKind::receipt, 2));
    const QByteArray collectionReceipt = receiptSink.nextJob();
    EXPECT_FALSE(collectionReceipt.isEmpty());
    printE2ePicture(collectionReceipt, QStringLiteral("order_detail_e2e_collection_receipt"), 80);
    EXPECT_EQ(receiptJobs(), (QStringList { "order 100.00", "collection 20.00" }));
    EXPECT_EQ(intents(), (QStringList { "committed", "committed" }));

    // Its label, printed through the queue, scanned back later.
    press(page->findChild<QToolButton *>(QStringLiteral("Sipariş Etiketi Yazdır")));
    ASSERT_TRUE(jobsDelivered(PrintDocumentKind::orderLabel, 1));
    const QStringList labelCodes
            = scannedLabels(labelSink.nextJob(), QStringLiteral("order_detail_e2e_label"));
    ASSERT_EQ(labelCodes, QStringList { QStringLiteral("order|%1|50.0").arg(credit) });
    const QString labelCode = labelCodes.first();
    closeDetail(page);

    // One of three loaves back with a reason: stock, refund row, the order cancelled with it.
    page = openOrder(kept);
    ASSERT_TRUE(page);
    press(page->findChild<QWidget *>(QStringLiteral("takeReturn")));
    auto *refund = named<OrderReturnDialog>(QString());
    ASSERT_TRUE(refund);
    press(refund->findChild<QPushButton *>(QStringLiteral("minus:0")));
    press(refund->findChild<QPushButton *>(QStringLiteral("minus:0")));
    EXPECT_EQ(refund->rows()[0].returnQty, 1.0);
    refund->findChild<QLineEdit *>(QStringLiteral("reasonField"))->setText(QStringLiteral("Bayat"));
    shoot(QStringLiteral("order_detail_e2e_return"));
    press(refund->findChild<QPushButton *>(QStringLiteral("İadeyi Onayla")));
    ASSERT_TRUE(waitUntil([&] { return status(kept) == QLatin1String("cancelled"); }, 15000));
    EXPECT_TRUE(noticeShown(QStringLiteral("Sipariş başarıyla iade alındı. ₺10.00 iade edildi.")));
    EXPECT_DOUBLE_EQ(stockOf("77"), 32);
    EXPECT_EQ(gateway.rawQuery(QStringLiteral("SELECT id FROM financial_transactions WHERE "
                                              "type = 'refund' AND reference_id = ?"),
                               { Json(QString(QStringLiteral("refund-") + kept)) })
                      .size(),
              1u);
    EXPECT_TRUE(json::text(gateway.rawQuery(QStringLiteral("SELECT notes FROM orders WHERE id = ?"),
                                            { kept })
                                   .at(0),
                           "notes")
                        .contains(QStringLiteral("Bayat")));
    closeDetail(page);

    // An open order deleted: cancelled, its loaf back, soft-deleted, the screen closed.
    page = openOrder(open);
    ASSERT_TRUE(page);
    press(page->findChild<QToolButton *>(QStringLiteral("Siparişi Sil")));
    auto *confirm = named<ConfirmDialog>(QStringLiteral("deleteConfirm"));
    ASSERT_TRUE(confirm);
    press(confirm->confirmButton());
    EXPECT_TRUE(noticeShown(QStringLiteral("Sipariş başarıyla silindi.")));
    EXPECT_EQ(status(open), QStringLiteral("cancelled"));
    EXPECT_EQ(gateway.rawQuery(QStringLiteral("SELECT is_deleted FROM orders WHERE id = ?"), { open })
                      .at(0)["is_deleted"]
                      .get<int>(),
              1);
    EXPECT_DOUBLE_EQ(stockOf("77"), 33);
    EXPECT_TRUE(waitUntil([&] {
        for (OrderDetailsPage *p : program->findChildren<OrderDetailsPage *>())
            if (p->isVisible())
                return false;
        return true;
    }));

    // The printed label typed into the scan-to-open dialog lands on its order.
    runDetached(ScanToOpenDialog::show(app, *box), QStringLiteral("test.scanner"));
    auto *scanner = named<ScanToOpenDialog>(QStringLiteral("scanToOpen"));
    ASSERT_TRUE(scanner);
    QTest::keyClicks(scanner->field(), labelCode);
    QTest::keyClick(scanner->field(), Qt::Key_Return);
    page = detailOf(credit);
    ASSERT_TRUE(page);
    EXPECT_TRUE(gone(QStringLiteral("scanToOpen")));
    // As from the list: over the window, with its close button.
    EXPECT_NE(page->findChild<QToolButton *>(QStringLiteral("closeButton")), nullptr);
    shoot(QStringLiteral("order_detail_e2e_scanned"));
}

} // namespace
} // namespace korvane::test
