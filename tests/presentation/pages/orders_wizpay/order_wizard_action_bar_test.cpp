/*
 * Drives the wizard's back and forward buttons and follows a confirmed order into the stores, the
 * card terminal, the sale ledger and the label printer. Most tests build a wizard state, put the
 * bar over it in a notification host, press a button and wait on the event loop for the outcome.
 * Others submit the state directly, where only the amounts or the printed label matter. The last
 * one starts from the orders page instead. Amounts rest on a cart of 10 × p1 at 42 each, which
 * makes 420.
 */
#include "order_wizard_payment_fixture.h"

#include "infrastructure/printing/print_asset_encoder.h"
#include "infrastructure/printing/sqlite_printing_application_service.h"
#include "presentation/pages/orders/order_creation_dialog.h"
#include "presentation/pages/orders/order_wizard_action_bar.h"
#include "presentation/pages/orders/order_wizard_payment_step.h"
#include "presentation/pages/orders/orders_page.h"
#include "presentation/widgets/app_notification_host.h"
#include "presentation/widgets/circular_progress.h"
#include "presentation/widgets/overlay_dialog.h"
#include "providers/printing/printing_providers.h"
#include "support/printer_sink_process.h"
#include "support/test_support.h"
#include "support/widget_screenshot.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace korvane::test {
namespace {

class OrderWizardActionBarTest : public OrderWizardPaymentTest
{
protected:
    void TearDown() override
    {
        // The widgets go first and pending events are handled while the base fixture is still up;
        // only then is that fixture taken down.
        screen.reset();
        processEvents();
        OrderWizardPaymentTest::TearDown();
    }

    // The bar over `state` under a notification host, as the wizard shows it.
    OrderWizardActionBar &bar(OrderCreationDialogState &state)
    {
        // The view is created without a parent and handed to the host, so a test keeps only a
        // reference to it. A second call replaces `screen` and destroys the earlier host.
        auto *view = new OrderWizardActionBar(state, nullptr);
        screen = std::make_unique<AppNotificationHost>(view);
        screen->resize(720, 140);
        screen->show();
        processEvents();
        return *view;
    }

    // Needs `screen` to be set, so bar() has to come first. With no notice on show it answers an
    // empty string, which lets a comparison fail with a readable message.
    QString shownNotice() const
    {
        const std::optional<AppNotification> &shown = screen->shown();
        return shown ? shown->text : QString();
    }

    // A stored order of 10 × p1 (420) for c1 of which 100 was collected in cash, the rest on
    // account; answers it as the wizard's edit mode reads it.
    OrderEntity partlyPaidOrder()
    {
        // The two parts have to add up to the order total: 100 + 320 = 420.
        auto first = wizard(QStringLiteral("karma"));
        first->setKarmaCashController(QStringLiteral("100"));
        first->setKarmaDebtController(QStringLiteral("320"));
        const std::optional<QString> id = submit(*first);
        EXPECT_TRUE(id.has_value());
        return *orders->findById(*id);
    }

    std::unique_ptr<AppNotificationHost> screen;
};

TEST_F(OrderWizardActionBarTest, ButtonsFollowTheStepAndItsForwardRule)
{
    // The wizard helper hands over a state that is already filled, so customer and cart are
    // emptied before the bar is built.
    auto state = wizard(QString());
    state->setSelectedCustomer(std::nullopt);
    state->clearCart();
    OrderWizardActionBar &view = bar(*state);
    // The full cart holds 10 + 1.5 = 11.5 units, worth 420 + 63 = 483. The step 2 row has no
    // customer and is still enabled, so that step does not ask for one again.
    const struct
    {
        int step;
        bool customer;
        bool cart;
        const char *back;
        const char *forward;
        bool enabled;
    } cases[] = {
        { 0, false, false, "Kapat", "Ürün Seçimine Geç", false },
        { 0, true, false, "Kapat", "Ürün Seçimine Geç", true },
        { 1, true, false, "Geri", "Sepete Geç (0 Birim)", false },
        { 1, true, true, "Geri", "Sepete Geç (11.5 Birim)", true },
        { 2, false, true, "Geri", "Ödemeye Geç (₺483.00)", true },
        // No method chosen yet.
        { 3, true, true, "Geri", "Siparişi Onayla", false },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.forward);
        // All rows share one state, so each sets or clears the customer and the cart itself
        // instead of inheriting them from the row before.
        state->setSelectedCustomer(c.customer ? std::optional(ayse()) : std::nullopt);
        state->clearCart();
        if (c.cart) {
            state->setQuantity(hazelnut(), 10);
            // The copy gets its own id so that it becomes a second cart line instead of changing
            // the quantity of p1. It keeps the price of 42.
            ProductEntity weighed = hazelnut();
            weighed.id = QStringLiteral("p2");
            weighed.saleType = QStringLiteral("weighed");
            state->setQuantity(weighed, 1.5);
        }
        state->setCurrentStep(c.step);
        EXPECT_EQ(view.backButton()->text().trimmed(), QString::fromUtf8(c.back));
        // The expected texts hold Turkish letters and the lira sign, so they are decoded as UTF-8.
        EXPECT_EQ(view.forwardButton()->text().trimmed(), QString::fromUtf8(c.forward));
        EXPECT_EQ(view.forwardButton()->isEnabled(), c.enabled);
    }
    // The last row left step 3 with a total of 483. Choosing the split method alone is not enough
    // to confirm; the button opens once the cash part covers the whole 483, with no debt part
    // entered.
    state->setPaymentMethod(QStringLiteral("karma"));
    EXPECT_FALSE(view.forwardButton()->isEnabled());
    state->setKarmaCashController(QStringLiteral("483"));
    EXPECT_TRUE(view.forwardButton()->isEnabled());
    grabToPng(screen.get(), QSize(720, 80), QStringLiteral("order_wizard_action_bar"));

    QTest::mouseClick(view.backButton(), Qt::LeftButton);
    EXPECT_EQ(state->_currentStep(), 2);
    QTest::mouseClick(view.forwardButton(), Qt::LeftButton);
    EXPECT_EQ(state->_currentStep(), 3);
    const auto edited = wizard(QStringLiteral("cash"), newOrderOf(QStringLiteral("ord-e")));
    edited->setCurrentStep(3);
    // The label comes from a static function of the state, so no second bar is needed. Passing a
    // stored order to wizard() is what turns on edit mode.
    EXPECT_EQ(OrderWizardActionBar::forwardLabel(*edited), QStringLiteral("Siparişi Güncelle"));
}

TEST_F(OrderWizardActionBarTest, ConfirmRunsOnceWhileBusyAndClosesWithTheStoredId)
{
    useTerminal();
    auto state = wizard(QStringLiteral("card"));
    state->setCurrentStep(3);
    // The spy is attached before the press so that the close signal cannot be missed.
    QSignalSpy closing(state.get(), &OrderCreationDialogState::closeRequested);
    OrderWizardActionBar &view = bar(*state);
    QTest::mouseClick(view.forwardButton(), Qt::LeftButton);
    // The terminal is being asked: the button is busy and a second press does nothing.
    EXPECT_TRUE(state->_isSubmitting());
    EXPECT_FALSE(view.forwardButton()->isEnabled());
    EXPECT_TRUE(view.busyRing()->isVisible());
    QTest::mouseClick(view.forwardButton(), Qt::LeftButton);
    // A real mouse event and a programmatic click are both tried, and a disabled button ignores
    // each. The single stored order and the single 420 sale below show that neither started
    // another submission.
    view.forwardButton()->click();
    waitForState([&] { return !closing.isEmpty(); });
    EXPECT_EQ(closing.at(0).at(0).toString(), state->_orderId());
    EXPECT_EQ(storedOrders(), 1);
    EXPECT_EQ(terminalSales(), QList<double> { 420 });
    EXPECT_EQ(shownNotice(), QStringLiteral("Sipariş başarıyla oluşturuldu."));
}

TEST_F(OrderWizardActionBarTest, AFailedConfirmShowsTheReasonAndKeepsEveryEntry)
{
    // A stock of 4 cannot cover the 10 in the cart, which makes the save fail. Raising it to 50
    // later is the only change made before the retry succeeds.
    setStock(QStringLiteral("p1"), 4);
    auto state = wizard(QStringLiteral("karma"));
    state->setKarmaCashController(QStringLiteral("400"));
    state->setKarmaDebtController(QStringLiteral("20"));
    state->setNotesController(QStringLiteral("Kapıya bırakın"));
    state->setDiscount(0);
    state->setCurrentStep(3);
    QSignalSpy closing(state.get(), &OrderCreationDialogState::closeRequested);
    OrderWizardActionBar &view = bar(*state);
    QTest::mouseClick(view.forwardButton(), Qt::LeftButton);
    // A failed confirm never asks to close, so the wait is on the busy flag and not on the spy.
    waitForState([&] { return !state->_isSubmitting(); });
    EXPECT_TRUE(shownNotice().startsWith(QStringLiteral("Sipariş kaydedilirken hata: ")))
            << shownNotice().toStdString();
    // The notice must be longer than its fixed prefix, so a failure without a reason would not
    // pass.
    EXPECT_GT(shownNotice().size(), QStringLiteral("Sipariş kaydedilirken hata: ").size());
    EXPECT_EQ(screen->shown()->backgroundColor, QColor(0xDC, 0x26, 0x26));
    EXPECT_EQ(closing.count(), 0);
    EXPECT_EQ(storedOrders(), 0);
    // Everything stays for the next try, and the button takes it again.
    EXPECT_EQ(state->_currentStep(), 3);
    EXPECT_EQ(state->quantityOf(QStringLiteral("p1")), 10);
    EXPECT_EQ(state->_paymentMethod(), QStringLiteral("karma"));
    EXPECT_EQ(state->_karmaCashController(), QStringLiteral("400"));
    EXPECT_EQ(state->_karmaDebtController(), QStringLiteral("20"));
    EXPECT_EQ(state->_notesController(), QStringLiteral("Kapıya bırakın"));
    EXPECT_TRUE(state->_selectedCustomer().has_value());
    EXPECT_TRUE(view.forwardButton()->isEnabled());
    setStock(QStringLiteral("p1"), 50);
    QTest::mouseClick(view.forwardButton(), Qt::LeftButton);
    waitForState([&] { return !closing.isEmpty(); });
    EXPECT_EQ(storedOrders(), 1);
}

// An edited order that already collected 100 of its 420: cash or card now takes only the 320
// still open (the terminal is asked for 320), and the sale row is revised as paid in full.
TEST_F(OrderWizardActionBarTest, AnEditedOrderCollectsOnlyWhatIsStillOpen)
{
    const struct
    {
        const char *method;
        double raisedTo; // the edited quantity of p1
        QList<double> terminal;
        double paid;
    } cases[] = {
        { "card", 10, { 320 }, 420 },
        { "cash", 10, {}, 420 },
        // Raised to 12 (504): 404 is still open.
        { "card", 12, { 404 }, 504 },
    };
    useTerminal();
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + std::to_string(c.raisedTo));
        // Every row stores a fresh order with 100 collected, so no row sees payments made by an
        // earlier one.
        const OrderEntity stored = partlyPaidOrder();
        // The result is dropped on purpose. The expected lists cover one row each, so the later
        // read must return only the sales made since this one.
        terminalSales();
        auto state = wizard(QString::fromLatin1(c.method), stored);
        awaitTask(state->_loadExistingPaymentInfo());
        ASSERT_DOUBLE_EQ(state->_alreadyPaid(), 100);
        // The method is set again after the stored payment has been loaded, so the row's own
        // choice holds whatever the load put there.
        state->setPaymentMethod(QString::fromLatin1(c.method));
        // The quantity is replaced, not added: 10 leaves the total at 420, while 12 gives 504, of
        // which 504 - 100 = 404 is open.
        state->setQuantity(hazelnut(), c.raisedTo);
        ASSERT_TRUE(submit(*state).has_value());
        EXPECT_EQ(terminalSales(), c.terminal);
        // A revision replaces the sale row with a new one.
        const Rows sale = ledgerRows(
                QStringLiteral("type = 'sale' AND reference_id = ? AND is_deleted = 0"),
                { stored.id });
        ASSERT_EQ(sale.size(), 1u);
        EXPECT_DOUBLE_EQ(sale[0]["amount"].get<double>(), c.paid);
        // Equal amount and paid amount mean that nothing stays on account, although 320 of the
        // stored order was debt.
        EXPECT_DOUBLE_EQ(sale[0]["paid_amount"].get<double>(), c.paid);
    }
    // A total lowered below what was collected asks nothing more.
    const OrderEntity stored = partlyPaidOrder();
    terminalSales();
    auto lowered = wizard(QStringLiteral("card"), stored);
    awaitTask(lowered->_loadExistingPaymentInfo());
    lowered->setPaymentMethod(QStringLiteral("card"));
    lowered->setQuantity(hazelnut(), 2);
    // Two units cost 84, less than the 100 already collected. The due amount stops at zero instead
    // of becoming -16, and the submit below still succeeds without the terminal.
    EXPECT_EQ(OrderWizardSubmission::amountDue(*lowered), 0.0);
    EXPECT_EQ(OrderWizardSubmission::cardAmount(*lowered), 0.0);
    ASSERT_TRUE(submit(*lowered).has_value());
    EXPECT_TRUE(terminalSales().isEmpty());
}

// The queued order label reaches the label printer, and its QR code reads back as the order's
// id and net total.
TEST_F(OrderWizardActionBarTest, TheQueuedOrderLabelCarriesTheOrdersCode)
{
    PrinterSinkProcess sink;
    ASSERT_TRUE(sink.isRunning()) << sink.errorString().toStdString();
    // The printing service is built here with a customer lookup that answers nothing for any id,
    // so the label does not depend on customer data from it.
    moreOverrides.push_back(printingApplicationServiceProvider.overrideWith([](Ref &ref) {
        return std::make_shared<SqlitePrintingApplicationService>(
                ref.watch(printingRepositoryProvider), ref.watch(printingRuntimeProvider),
                std::make_shared<PrintAssetEncoder>(),
                [](const QString &) { return std::optional<CustomerEntity>(); });
    }));
    const auto printing = box().read(printingRepositoryProvider);
    PrinterDeviceProfile device;
    device.id = QStringLiteral("labels");
    device.name = QStringLiteral("Etiket");
    device.language = PrinterLanguage::tspl;
    device.transport = PrinterTransportKind::tcp;
    // The device points at the port the sink process listens on, so the bytes travel over a real
    // local TCP connection.
    device.transportConfig = Json { { "host", "127.0.0.1" }, { "port", int(sink.port()) } };
    device.enabled = true;
    device.createdAt = QDateTime::currentDateTime();
    device.updatedAt = device.createdAt;
    printing->saveDevice(device);
    // The route ties order labels to the device by id. Both are saved before the order is
    // submitted, because the submit is what queues the label.
    printing->saveRoute(PrinterRoute { PrintDocumentKind::orderLabel, device.id,
                                       QStringLiteral("order-label-default-v1"),
                                       QDateTime::currentDateTime() });

    auto state = wizard(QStringLiteral("cash"));
    // The discount makes the net total 420 - 0.5 = 419.5, so a code carrying the gross total would
    // not match.
    state->setDiscount(0.5);
    state->setPrintLabel(true);
    const std::optional<QString> id = submit(*state);
    ASSERT_TRUE(id.has_value());

    // The whole job table is turned into text, so the wait can look for the delivered state and a
    // failed wait prints each job's error message.
    const auto jobs = [&] {
        return QString::fromStdString(json::dump(Json(gateway.rawQuery(
                QStringLiteral("SELECT kind, state, error_message FROM print_jobs")))));
    };
    // The queue renders and sends on the event loop.
    ASSERT_TRUE(waitUntil([&] { return jobs().contains(QStringLiteral("delivered")); }, 30000))
            << jobs().toStdString();
    const QByteArray bytes = sink.nextJob(30000);
    ASSERT_FALSE(bytes.isEmpty());
    QTemporaryDir folder;
    const QString input = folder.filePath(QStringLiteral("label.tspl"));
    QFile file(input);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
    // Closing writes out buffered bytes before the decoder opens the file by its path.
    file.close();
    const QString prefix = QDir(screenshotDir()).filePath(QStringLiteral("order_wizard_queued_label"));
    ASSERT_FALSE(PrinterSinkProcess::decodeTspl(input, prefix, 203).isEmpty());
    // A missing zbarimg fails the test instead of skipping it, so the code is never left unread
    // unnoticed.
    if (QStandardPaths::findExecutable(QStringLiteral("zbarimg")).isEmpty())
        GTEST_FAIL() << "zbarimg is not installed (package zbar-tools)";
    QProcess zbar;
    zbar.start(QStringLiteral("zbarimg"),
               { QStringLiteral("--raw"), QStringLiteral("-q"), prefix + QStringLiteral("-1.png") });
    ASSERT_TRUE(zbar.waitForFinished(30000));
    // zbarimg prints one decoded symbol per line, and the label may carry others, so the order's
    // code only has to be among them.
    const QStringList symbols = QString::fromUtf8(zbar.readAllStandardOutput())
                                        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    EXPECT_TRUE(symbols.contains(QStringLiteral("order|%1|419.5").arg(*id)))
            << symbols.join(u'|').toStdString();
}

TEST_F(OrderWizardActionBarTest, NewOrderOnTheOrdersPageOpensTheWizard)
{
    auto *page = new OrdersPage(box());
    screen = std::make_unique<AppNotificationHost>(page);
    screen->resize(1366, 768);
    screen->show();
    processEvents();
    ASSERT_NE(page->newOrderButton(), nullptr);
    QTest::mouseClick(page->newOrderButton(), Qt::LeftButton);
    OrderCreationDialog *wizardShown = nullptr;
    // The condition both stores the found dialog and tests it, so the pointer is set once the wait
    // succeeds.
    waitForState([&] { return (wizardShown = page->findChild<OrderCreationDialog *>()) != nullptr; });
    EXPECT_FALSE(wizardShown->state().isEditMode());
    EXPECT_EQ(wizardShown->state()._currentStep(), 0);
    // The guarded pointer becomes null only when the dialog is destroyed, so the wait below shows
    // that closing deletes the wizard and does not just hide it.
    const QPointer<OrderCreationDialog> guard(wizardShown);
    QTest::mouseClick(wizardShown->closeButton(), Qt::LeftButton);
    waitForState([&] { return guard.isNull(); });
}

} // namespace
} // namespace korvane::test
