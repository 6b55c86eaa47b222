#include "presentation/pages/orders_detail/order_detail_fixture.h"

#include "infrastructure/printing/labels/tspl_label_renderers.h"

#include "presentation/pages/orders/order_creation_dialog.h"
#include "presentation/pages/orders/order_creation_dialog_state.h"
#include "presentation/pages/orders/order_return_dialog.h"
#include "presentation/widgets/confirm_dialog.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace korvane::test {
namespace {

TEST_F(OrderDetailsPageTest, NothingOwedDeliversAtOnceAndQueuesTheReceipt)
{
    take(QStringLiteral("o1"), 60.0);
    open(QStringLiteral("o1"));
    EXPECT_EQ(textOf(QStringLiteral("paymentState")), QStringLiteral("Ödendi"));
    EXPECT_EQ(child(QStringLiteral("takePayment")), nullptr);

    click(child(QStringLiteral("step:delivered")));
    EXPECT_TRUE(waitUntil([&] { return storedStatus(QStringLiteral("o1")) == "delivered"; }));
    EXPECT_TRUE(waitUntil([&] { return notice().startsWith(QStringLiteral("Sipariş teslim edildi")); }));
    const Rows jobs = gateway.rawQuery(
            QStringLiteral("SELECT payload_json FROM print_jobs WHERE kind = 'receipt'"));
    ASSERT_EQ(jobs.size(), 1);
    EXPECT_NE(jobs.at(0)["payload_json"].get<std::string>().find("60"), std::string::npos);
    EXPECT_NE(child(QStringLiteral("deliveredPanel")), nullptr);
}

TEST_F(OrderDetailsPageTest, OwedOpensTheSheetInsteadOfDelivering)
{
    // Half paid; and an order never charged, whose customer is in credit, still owes it all.
    take(QStringLiteral("half"), 30.0);
    take(QStringLiteral("bare"), std::nullopt);
    for (const char *id : { "half", "bare" }) {
        SCOPED_TRACE(id);
        if (QLatin1String(id) == QLatin1String("bare"))
            gateway.rawUpdate(QStringLiteral("UPDATE customers SET balance = 50 WHERE id = 'c1'"));
        open(QString::fromLatin1(id));
        click(child(QStringLiteral("step:delivered")));
        EXPECT_NE(storedStatus(QString::fromLatin1(id)), QStringLiteral("delivered"));
        grabToPng(window.get(), QSize(1366, 768), QStringLiteral("order_detail_cash_out_") + id);
    }
}

TEST_F(OrderDetailsPageTest, TheStepperByStatus)
{
    take(QStringLiteral("o1"), 60.0);
    setStoredStatus(QStringLiteral("o1"), QStringLiteral("shipped"));
    controller().refresh();
    open(QStringLiteral("o1"));
    EXPECT_EQ(child<QProgressBar>(QStringLiteral("stepProgress"))->value(), 0);
    for (const char *step : { "created", "preparing", "ready", "delivered" })
        EXPECT_FALSE(child(QStringLiteral("step:") + step)->property("current").toBool()) << step;
    EXPECT_NE(child(QStringLiteral("cancelOrder")), nullptr);
    grabToPng(window.get(), QSize(1366, 768), QStringLiteral("order_detail_shipped"));

    click(child(QStringLiteral("step:preparing")));
    EXPECT_EQ(storedStatus(QStringLiteral("o1")), QStringLiteral("preparing"));
    EXPECT_EQ(notice(), QStringLiteral("Durum güncellendi: Hazırlanıyor"));
    EXPECT_TRUE(child(QStringLiteral("step:preparing"))->property("current").toBool());

    // The current step does nothing.
    window->showNext();
    processEvents();
    click(child(QStringLiteral("step:preparing")));
    EXPECT_EQ(storedStatus(QStringLiteral("o1")), QStringLiteral("preparing"));
    EXPECT_EQ(notice(), QString());
    grabToPng(window.get(), QSize(1366, 768), QStringLiteral("order_detail_preparing"));
}

TEST_F(OrderDetailsPageTest, CancelConfirmationLeavesTheCancelledNotice)
{
    take(QStringLiteral("o1"), 0.0);
    open(QStringLiteral("o1"));
    grabToPng(window.get(), QSize(1366, 768), QStringLiteral("order_detail_created"));
    click(child(QStringLiteral("cancelOrder")));
    auto *confirm = window->window()->findChild<ConfirmDialog *>(QStringLiteral("cancelConfirm"));
    ASSERT_NE(confirm, nullptr);
    grabToPng(window.get(), QSize(1366, 768), QStringLiteral("order_detail_cancel_confirm"));
    click(confirm->confirmButton());
    EXPECT_TRUE(waitUntil([&] { return storedStatus(QStringLiteral("o1")) == "cancelled"; }));
    EXPECT_TRUE(waitUntil([&] { return child(QStringLiteral("cancelledNotice")) != nullptr; }));
    EXPECT_EQ(child(QStringLiteral("step:created")), nullptr);
    EXPECT_EQ(child(QStringLiteral("cancelOrder")), nullptr);
    grabToPng(window.get(), QSize(1366, 768), QStringLiteral("order_detail_cancelled"));
}

TEST_F(OrderDetailsPageTest, CountdownBannersAndTheInfoCard)
{
    take(QStringLiteral("soon"), 0.0);
    take(QStringLiteral("late"), 0.0);
    gateway.rawUpdate(QStringLiteral("UPDATE orders SET expected_delivery_date = ? WHERE id = 'soon'"),
                      { QStringLiteral("2026-12-10T12:30:00.000") });
    gateway.rawUpdate(QStringLiteral("UPDATE orders SET expected_delivery_date = ? WHERE id = 'late'"),
                      { QStringLiteral("2026-12-10T10:30:00.000") });
    controller().refresh();
    open(QStringLiteral("soon"));
    EXPECT_EQ(textOf(QStringLiteral("countdown")), QStringLiteral("Teslimata 30 dakika kaldı"));
    EXPECT_EQ(textOf(QStringLiteral("customerName")), QStringLiteral("AYŞE YILMAZ"));
    EXPECT_EQ(textOf(QStringLiteral("paymentState")), QStringLiteral("Vadeli"));
    EXPECT_NE(child(QStringLiteral("takePayment")), nullptr);
    grabToPng(window.get(), QSize(1366, 768), QStringLiteral("order_detail_countdown_ahead"));

    click(child(QStringLiteral("WhatsApp")));
    click(child(QStringLiteral("Ara")));
    ASSERT_EQ(links->opened.size(), 2);
    EXPECT_EQ(links->opened[0].host(), QStringLiteral("wa.me"));
    EXPECT_EQ(links->opened[1].toString(), QStringLiteral("tel:05321234567"));

    open(QStringLiteral("late"));
    EXPECT_EQ(textOf(QStringLiteral("countdown")), QStringLiteral("Gecikmiş - 1 saat"));
    EXPECT_NE(child(QStringLiteral("overdueTag")), nullptr);
    grabToPng(window.get(), QSize(1366, 768), QStringLiteral("order_detail_countdown_late"));
}

TEST_F(OrderDetailsPageTest, DialogFromNineHundredPageBelow)
{
    take(QStringLiteral("o1"), 60.0);
    auto *page = open(QStringLiteral("o1"), QSize(1366, 768));
    ASSERT_NE(page, nullptr);
    EXPECT_LE(page->width(), 960);
    EXPECT_NE(child<QToolButton>(QStringLiteral("closeButton")), nullptr);
    grabToPng(window.get(), QSize(1366, 768), QStringLiteral("order_detail_dialog_1366"));
    page = open(QStringLiteral("o1"), QSize(899, 768));
    EXPECT_EQ(page->window()->width(), 899);
    EXPECT_GE(page->width(), 899 - 2);
    grabToPng(window.get(), QSize(899, 768), QStringLiteral("order_detail_page_899"));

    // The route builds it without the close button.
    OrderDetailsPage routed(box(), QStringLiteral("o1"), false);
    EXPECT_EQ(routed.findChild<QToolButton *>(QStringLiteral("closeButton")), nullptr);
}

TEST_F(OrderDetailsPageTest, ReturnDialogShowsAndBooksTheGoodsShareOfTheNet)
{
    // 3 × 20 with a discount of 10: the goods are worth 60, the order 50.
    OrderEntity order = newOrder(QStringLiteral("o1"), QString(), { orderLine("p1", 3, 20, "Fındık") }, 10.0);
    controller().addOrder(order, OrderCommandService::Payment { QStringLiteral("cash"), 50.0 });
    controller().updateStatus(QStringLiteral("o1"), QStringLiteral("delivered"));
    const double stockBefore = stock(QStringLiteral("p1"));
    open(QStringLiteral("o1"));
    click(child(QStringLiteral("takeReturn")));
    auto *dialog = window->window()->findChild<OrderReturnDialog *>();
    ASSERT_NE(dialog, nullptr);
    const auto shownTotal = [&] {
        return dialog->findChild<QLabel *>(QStringLiteral("returnTotal"))->text();
    };
    EXPECT_EQ(shownTotal(), QStringLiteral("₺50.00"));
    auto *method = dialog->findChild<QComboBox *>(QStringLiteral("refundMethod"));
    EXPECT_EQ(method->count(), 1); // no customer: cash only
    auto *confirm = dialog->findChild<QPushButton *>(QStringLiteral("İadeyi Onayla"));
    EXPECT_FALSE(confirm->isEnabled()); // the reason is required
    dialog->findChild<QLineEdit *>(QStringLiteral("reasonField"))->setText(QStringLiteral("   "));
    EXPECT_FALSE(confirm->isEnabled());
    click(dialog->findChild<QPushButton *>(QStringLiteral("minus:0")));
    EXPECT_EQ(dialog->rows()[0].returnQty, 2.0);
    EXPECT_EQ(shownTotal(), QStringLiteral("₺33.33"));
    dialog->findChild<QLineEdit *>(QStringLiteral("reasonField"))->setText(QStringLiteral("Kusurlu"));
    click(dialog->findChild<QPushButton *>(QStringLiteral("plus:0")));
    EXPECT_FALSE(dialog->findChild<QPushButton *>(QStringLiteral("plus:0"))->isEnabled());
    grabToPng(window.get(), QSize(1366, 768), QStringLiteral("order_detail_return_dialog"));
    click(confirm);

    EXPECT_TRUE(waitUntil([&] { return storedStatus(QStringLiteral("o1")) == "cancelled"; }));
    EXPECT_DOUBLE_EQ(stock(QStringLiteral("p1")), stockBefore + 3);
    EXPECT_EQ(ledgerRows(QStringLiteral("type = 'refund' AND reference_id = 'refund-o1'")).size(), 1);
    // The progress notice comes first, the booked amount after it.
    EXPECT_EQ(notice(), QStringLiteral("İade işlemi yapılıyor..."));
    window->showNext();
    processEvents();
    EXPECT_EQ(notice(), QStringLiteral("Sipariş başarıyla iade alındı. ₺50.00 iade edildi."));
    const Rows note = gateway.rawQuery(QStringLiteral("SELECT notes FROM orders WHERE id = 'o1'"));
    EXPECT_NE(note.at(0)["notes"].get<std::string>().find("Kusurlu"), std::string::npos);

    // An order discounted to nothing pays nothing back, and its goods can still come back.
    OrderEntity free = newOrder(QStringLiteral("o2"), QString(), { orderLine("p1", 1, 20, "Fındık") }, 20.0);
    controller().addOrder(free, OrderCommandService::Payment { QStringLiteral("cash"), 0.0 });
    controller().updateStatus(QStringLiteral("o2"), QStringLiteral("delivered"));
    open(QStringLiteral("o2"));
    click(child(QStringLiteral("takeReturn")));
    dialog = window->window()->findChild<OrderReturnDialog *>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(shownTotal(), QStringLiteral("₺0.00"));
    dialog->findChild<QLineEdit *>(QStringLiteral("reasonField"))->setText(QStringLiteral("Hediye"));
    EXPECT_TRUE(dialog->findChild<QPushButton *>(QStringLiteral("İadeyi Onayla"))->isEnabled());
}

// The print buttons over the real print queue, with a direct printer that records what it is
// handed when the queue cannot store the job.
class OrderPrintNoticeTest : public OrderDetailsPageTest
{
protected:
    OrderPrintNoticeTest()
    {
        buildContainerInSetUp = false;
        direct->printLabel = [this](OrderEntity order, QList<Json>, Settings,
                                    std::optional<CustomerEntity>) -> QCoro::Task<> {
            printed << QStringLiteral("label ") + order.id;
            co_return;
        };
        direct->printReceipt = [this](OrderEntity order, QList<Json>,
                                      std::optional<CustomerEntity>, Settings) -> QCoro::Task<> {
            printed << QStringLiteral("receipt ") + order.id;
            co_return;
        };
        moreOverrides.push_back(orderDirectPrinterProvider.overrideWithValue(direct));
    }

    std::shared_ptr<OrderDirectPrinter> direct = std::make_shared<OrderDirectPrinter>();
    QStringList printed;
};

// A job in the print queue is not on paper yet: only a direct print says it was printed.
TEST_F(OrderPrintNoticeTest, APrintSaysWhetherItWasQueuedOrPrinted)
{
    take(QStringLiteral("o1"), 60.0);
    routePrints();
    open(QStringLiteral("o1"));
    const struct
    {
        const char *button;
        const char *queued;
        const char *printed;
    } prints[] = {
        { "Sipariş Etiketi Yazdır", "Sipariş etiketi yazdırma sırasına alındı.",
          "Sipariş etiketi başarıyla yazdırıldı." },
        { "Sipariş Fişi Yazdır", "Sipariş fişi yazdırma sırasına alındı.",
          "Sipariş fişi başarıyla yazdırıldı." },
    };
    const auto press = [&](const char *button, const char *expected) {
        SCOPED_TRACE(button);
        click(child<QToolButton>(QString::fromUtf8(button)));
        EXPECT_TRUE(waitUntil([&] { return notice() == QString::fromUtf8(expected); }))
                << notice().toStdString();
        window->showNext();
        processEvents();
    };
    for (const auto &p : prints)
        press(p.button, p.queued);
    EXPECT_EQ(count(QStringLiteral("print_jobs")), 2);
    EXPECT_TRUE(printed.isEmpty());

    gateway.rawUpdate(QStringLiteral("DROP TABLE print_jobs"));
    for (const auto &p : prints)
        press(p.button, p.printed);
    EXPECT_EQ(printed, (QStringList { QStringLiteral("label o1"), QStringLiteral("receipt o1") }));
}

// An order of 1,75 kg of cheese: its line and its label count in kilograms. The label is the
// queued job as the printer is sent it, on the printer's own text fonts.
TEST_F(OrderPrintNoticeTest, AWeighedLineCountsInKilogramsOnScreenAndLabel)
{
    addProduct(QStringLiteral("k1"), QStringLiteral("Kaşar"));
    gateway.rawUpdate(QStringLiteral("UPDATE products SET sale_type = 'weighed' WHERE id = 'k1'"));
    take(QStringLiteral("o3"),
         210.0,
         QStringLiteral("c1"),
         { orderLine("k1", 1.75, 120, "Kaşar") });
    routePrints();
    open(QStringLiteral("o3"));
    EXPECT_EQ(textOf(QStringLiteral("quantityBadge")), QStringLiteral("1,75 kg"));
    EXPECT_EQ(textOf(QStringLiteral("linePrice")), QStringLiteral("120.00 TL x 1,75 kg"));

    click(child<QToolButton>(QStringLiteral("Sipariş Etiketi Yazdır")));
    ASSERT_TRUE(waitUntil([&] {
        return notice() == QStringLiteral("Sipariş etiketi yazdırma sırasına alındı.");
    })) << notice().toStdString();
    const Rows jobs = gateway.rawQuery(
            QStringLiteral("SELECT id FROM print_jobs WHERE kind = 'orderLabel'"));
    ASSERT_EQ(jobs.size(), 1u);
    PrintJobRecord job = *box().read(printingRepositoryProvider)->getJob(json::text(jobs[0], "id"));
    job.designSnapshotJson = QStringLiteral("{\"useCanvas\":false}");
    const QByteArray tspl = TsplOrderLabelRenderer().render(job).bytes();
    EXPECT_TRUE(tspl.contains("\"1,75 kg = 210.00 TL\"")) << tspl.toStdString();
    EXPECT_FALSE(tspl.contains("adet")) << tspl.toStdString();
}

TEST_F(OrderDetailsPageTest, PaymentDialogTakesAtMostWhatIsOwed)
{
    take(QStringLiteral("o1"), 0.0, QStringLiteral("c1"), { orderLine("p1", 5, 20, "Fındık") });
    open(QStringLiteral("o1"));
    click(child(QStringLiteral("takePayment")));
    auto *dialog = window->window()->findChild<QWidget *>(QStringLiteral("orderPaymentDialog"));
    ASSERT_NE(dialog, nullptr);
    auto *amount = dialog->findChild<QLineEdit *>(QStringLiteral("amountField"));
    auto *submit = dialog->findChild<QPushButton *>(QStringLiteral("submitButton"));
    EXPECT_EQ(amount->text(), QStringLiteral("100,00"));
    grabToPng(window.get(), QSize(1366, 768), QStringLiteral("order_detail_payment_dialog"));

    // Refused here, before any card is charged, exactly where the ledger would refuse it.
    const struct
    {
        const char *typed;
        bool accepted;
    } cases[] { { "0,01", false },   { "0", false },      { "100,00", true }, { "100.00", false },
                { "100,01", false }, { "100,02", false }, { "99,5", true },   { "40", true } };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        amount->setText(QString::fromLatin1(c.typed));
        EXPECT_EQ(submit->isEnabled(), c.accepted);
    }
    // Typed, "1.500" stays whole and means one thousand five hundred, above what is owed.
    amount->clear();
    QTest::keyClicks(amount, QStringLiteral("1.500"));
    EXPECT_EQ(amount->text(), QStringLiteral("1.500"));
    EXPECT_EQ(dialog->findChild<QLabel *>(QStringLiteral("effectiveAmount"))->text(),
              QStringLiteral("₺1500.00"));
    EXPECT_FALSE(submit->isEnabled());
    amount->setText(QStringLiteral("40"));

    // The chips offer only amounts below what is owed.
    for (const auto &[name, shown] : { std::pair { "chip50", true }, std::pair { "chip100", false },
                                       std::pair { "chip500", false } })
        EXPECT_EQ(dialog->findChild<QPushButton *>(QString::fromLatin1(name))->isVisible(), shown)
                << name;
    click(dialog->findChild<QPushButton *>(QStringLiteral("cardTab")));
    EXPECT_EQ(amount->text(), QStringLiteral("40"));
    grabToPng(window.get(), QSize(1366, 768), QStringLiteral("order_detail_payment_card"));
    click(dialog->findChild<QPushButton *>(QStringLiteral("cashTab")));

    // 40 in cash: posted against the order's sale row, the rest still owed.
    click(submit);
    EXPECT_TRUE(waitUntil([&] {
        return notice() == QStringLiteral("₺40.00 tahsil edildi. Kalan Borç: ₺60.00");
    }));
    EXPECT_TRUE(waitUntil([&] {
        return window->window()->findChild<QWidget *>(QStringLiteral("orderPaymentDialog")) == nullptr;
    }));
    double paid = 0;
    for (const Json &row : ledgerRows(QStringLiteral("reference_id = 'o1' AND type <> 'sale'")))
        paid += row["paid_amount"].get<double>();
    EXPECT_DOUBLE_EQ(paid, 40.0);
    EXPECT_TRUE(waitUntil([&] { return textOf(QStringLiteral("paymentState")) == QStringLiteral("Kısmi Ödeme"); }));
}

TEST_F(OrderDetailsPageTest, PaymentDialogSplitsEvenlyByWholeLira)
{
    take(QStringLiteral("o1"), 0.0, QStringLiteral("c1"), { orderLine("p1", 1, 101.5, "Fındık") });
    open(QStringLiteral("o1"));
    click(child(QStringLiteral("takePayment")));
    auto *dialog = window->window()->findChild<QWidget *>(QStringLiteral("orderPaymentDialog"));
    ASSERT_NE(dialog, nullptr);
    click(dialog->findChild<QPushButton *>(QStringLiteral("karmaTab")));
    auto *cash = dialog->findChild<QLineEdit *>(QStringLiteral("karmaCashField"));
    auto *card = dialog->findChild<QLineEdit *>(QStringLiteral("karmaCardField"));
    EXPECT_EQ(cash->text(), QStringLiteral("51,00"));
    EXPECT_EQ(card->text(), QStringLiteral("50,50"));
    EXPECT_TRUE(dialog->findChild<QPushButton *>(QStringLiteral("submitButton"))->isEnabled());
    // One kuruş more on the card part puts the sum above what is owed.
    card->setText(QStringLiteral("50,51"));
    EXPECT_FALSE(dialog->findChild<QPushButton *>(QStringLiteral("submitButton"))->isEnabled());
    grabToPng(window.get(), QSize(1366, 768), QStringLiteral("order_detail_payment_split"));
}

TEST_F(OrderDetailsPageTest, DeleteConfirmations)
{
    take(QStringLiteral("done"), 60.0);
    controller().updateStatus(QStringLiteral("done"), QStringLiteral("delivered"));
    open(QStringLiteral("done"));
    click(child(QStringLiteral("Siparişi Sil")));
    auto *offer = window->window()->findChild<ConfirmDialog *>(QStringLiteral("deliveredDeleteOffer"));
    ASSERT_NE(offer, nullptr);
    grabToPng(window.get(), QSize(1366, 768), QStringLiteral("order_detail_delete_delivered"));
    click(offer->confirmButton());
    EXPECT_TRUE(waitUntil([&] { return window->window()->findChild<OrderReturnDialog *>() != nullptr; }));
    EXPECT_FALSE(isDeleted(QStringLiteral("done")));

    take(QStringLiteral("open"), 0.0);
    open(QStringLiteral("open"));
    click(child(QStringLiteral("Siparişi Sil")));
    auto *confirm = window->window()->findChild<ConfirmDialog *>(QStringLiteral("deleteConfirm"));
    ASSERT_NE(confirm, nullptr);
    grabToPng(window.get(), QSize(1366, 768), QStringLiteral("order_detail_delete_confirm"));
    click(confirm->confirmButton());
    EXPECT_TRUE(waitUntil([&] { return isDeleted(QStringLiteral("open")); }));
    EXPECT_TRUE(waitUntil([&] { return notice() == QStringLiteral("Sipariş başarıyla silindi."); }));
    EXPECT_TRUE(waitUntil([&] { return window->window()->findChild<OrderDetailsPage *>() == nullptr; }));
}

TEST_F(OrderDetailsPageTest, EditOpensTheWizardOnTheOrder)
{
    take(QStringLiteral("o1"), 0.0);
    open(QStringLiteral("o1"));
    click(child<QToolButton>(QStringLiteral("Siparişi Düzenle")));
    OrderCreationDialog *wizard = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        wizard = window->window()->findChild<OrderCreationDialog *>();
        return wizard != nullptr;
    }));
    ASSERT_TRUE(wizard->state().order().has_value());
    EXPECT_EQ(wizard->state().order()->id, QStringLiteral("o1"));

    // Closing the wizard leaves the screen on the order.
    click(wizard->closeButton());
    EXPECT_TRUE(waitUntil([&] { return !window->window()->findChild<OrderCreationDialog *>(); }));
    ASSERT_NE(window->window()->findChild<OrderDetailsPage *>(), nullptr);
    EXPECT_NE(child(QStringLiteral("step:created")), nullptr);
}

} // namespace
} // namespace korvane::test
