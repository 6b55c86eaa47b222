/*
 * Drives the orders page and its wizard through real widgets, from one new order to its later
 * revision, and checks each effect in the store, on the card terminal and at the printers. The
 * single test is a chain: the order stored by the wizard is found by its printed label, moved to
 * another status with a second order, then reopened for editing. Local helpers tap steps, press
 * the way forward and look cards up. Because work finishes asynchronously, checks that depend on
 * it first wait for a visible state.
 */
#include "presentation/pages/orders_e2e/orders_e2e_fixture.h"

#include "config/theme/app_colors.h"
#include "presentation/pages/orders/order_wizard_cart_step.h"
#include "presentation/pages/orders/order_wizard_customer_step.h"
#include "presentation/pages/orders/order_wizard_line_stepper.h"
#include "presentation/pages/orders/order_wizard_product_step.h"
#include "presentation/pages/orders/order_wizard_scan_input.h"
#include "presentation/pages/orders/order_wizard_stepper.h"
#include "presentation/pages/orders/order_wizard_action_bar.h"
#include "presentation/pages/orders/order_wizard_payment_step.h"
#include "presentation/pages/orders/order_wizard_submission.h"
#include "presentation/pages/orders/order_wizard_weight_dialog.h"
#include "presentation/pages/products/product_list_model.h"
#include "presentation/widgets/customer_entry_fields.h"
#include "presentation/widgets/customer_picker_widget.h"
#include "presentation/widgets/discount_dialog.h"
#include "presentation/widgets/money_field.h"
#include "presentation/widgets/pos_page_layout.h"
#include "presentation/widgets/step_bar.h"
#include "support/await_task.h"

#include <QCalendarWidget>
#include <QPlainTextEdit>
#include <QToolButton>

#include <gtest/gtest.h>

namespace korvane::test {
namespace {

using namespace Qt::StringLiterals;

// The cart as "id=quantity" in its order.
QStringList orderE2eCart(const OrderCreationDialogState &state)
{
    // QString::number keeps six significant digits by default, so a weight such as 1.2 less 0.1,
    // which binary arithmetic may leave slightly off, still reads "1.1" and a whole piece reads
    // "1".
    QStringList lines;
    for (const OrderCartLine &line : state._cart())
        lines << line.product.id + u'=' + QString::number(line.quantity);
    return lines;
}

// Adds the gestures the test repeats to the shared fixture. The fatal checks in these helpers end
// only the helper itself, so the test body goes on after a failure here and its own checks must
// guard what it dereferences.
class OrdersE2e : public OrdersE2eTest
{
protected:
    // Keys carrying each character, Turkish letters too (the key simulator's own table knows
    // only ASCII).
    static void typeKeys(QWidget *widget, const QString &text)
    {
        // The text travels in the event while the key code stays unknown, so a text field inserts
        // the character without a key table being consulted.
        for (const QChar c : text)
            QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }

    // A tap on the wizard's step header, as the user moves between steps.
    void tapStep(OrderCreationDialog *w, int step)
    {
        // The tap lands on the centre of the step's sign, in the bar's own coordinates, so the
        // bar's hit testing is exercised rather than the state being set directly.
        StepBar *bar = w->stepper()->bar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->signRect(step).center());
        processEvents();
        ASSERT_EQ(w->state()._currentStep(), step);
    }

    OrderWizardActionBar *actionBar(OrderCreationDialog *w)
    {
        // The wizard hands out its bar under a more general type; the cast gives null if it is
        // anything other than an order action bar.
        return qobject_cast<OrderWizardActionBar *>(w->actionBar());
    }

    // The action bar's way forward, which on the payment step stores the order; waits for the
    // submission to end.
    void forward(OrderCreationDialog *w, const QString &label)
    {
        // A stored order closes the wizard, and the bar goes with it.
        const QPointer<OrderWizardActionBar> bar = actionBar(w);
        ASSERT_TRUE(bar);
        // The expected label is checked before the press, so a wrong step, unit count or amount
        // stops the helper before an order can be stored.
        ASSERT_EQ(bar->forwardButton()->text().trimmed(), label);
        press(bar->forwardButton());
        // The null check must come first: once the wizard has closed, the guarded pointer is empty
        // and there is no submission left to ask. The lambda counts that as finished too.
        ASSERT_TRUE(waitUntil([&] { return !bar || !bar->submission()->isRunning(); }, 30000));
        processEvents();
    }

    // Looks the card up by its displayed number among the cards shown now, giving null when there
    // is none. Call it again after the list may have been redrawn instead of keeping the pointer,
    // since the redraw can replace the card widgets.
    OrderCard *cardNumbered(const QString &number)
    {
        for (OrderCard *card : orders->cards())
            if (card->order().displayNumber() == number)
                return card;
        return nullptr;
    }

    // A press held until the card reports it, then released.
    void longPress(OrderCard *card)
    {
        // The spy is attached before the press so the signal cannot slip past, and the button is
        // released only after it fired; an earlier release would make this an ordinary tap.
        QSignalSpy fired(card, &OrderCard::longPressed);
        QTest::mousePress(card, Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return !fired.isEmpty(); }));
        QTest::mouseRelease(card, Qt::LeftButton);
        processEvents();
    }

    Rows saleRowsOf(const QString &orderId)
    {
        // Deleted rows are left out, so the row count tells how many sales currently stand for the
        // order, which is how a revision is told from a second sale.
        return gateway.rawQuery(u"SELECT amount, paid_amount, metadata FROM financial_transactions "
                                u"WHERE type = 'sale' AND reference_id = ? AND is_deleted = 0"_s,
                                { Json(orderId) });
    }
};

// The stages share one order and must keep their sequence: quantities, amounts and stock asserted
// late in the test are sums of everything done before.
TEST_F(OrdersE2e, AnOrderTakenInTheWizardIsStoredChargedPrintedFoundByItsLabelAndMovedOn)
{
    seedShop();
    openOrders(1);
    startTerminal();

    // "Yeni Sipariş" opens the wizard on its customer step.
    press(orders->newOrderButton());
    OrderCreationDialog *w = wizard();
    ASSERT_TRUE(w);
    // This reference points into the wizard's own state, so it must not be used after the order is
    // stored and the wizard closes. What is needed later is copied out first.
    OrderCreationDialogState &state = w->state();
    EXPECT_EQ(state._currentStep(), 0);
    takeShown();

    // A customer created in the picker's add form becomes the order's and moves the wizard on.
    auto *customerStep = qobject_cast<OrderWizardCustomerStep *>(w->stepWidget(0));
    ASSERT_TRUE(customerStep);
    CustomerPickerWidget *picker = customerStep->picker();
    // The picker fills its list asynchronously; the button for a new customer is pressed only once
    // the list state is reached.
    ASSERT_TRUE(waitUntil([&] { return picker->listState() == u"list"_s; }));
    press(picker->newCustomerButton());
    CustomerPickerAddForm *form = picker->addForm();
    ASSERT_TRUE(form);
    QTest::keyClicks(form->fields()->nameField(), u"Zeynep Arslan"_s);
    QTest::keyClicks(form->fields()->phoneField(), u"0533 444 55 66"_s);
    press(form->saveButton());
    ASSERT_TRUE(waitUntil([&] { return state._currentStep() == 1; }));
    ASSERT_TRUE(state._selectedCustomer());
    // A copy, not a reference: the name and id are compared again with the card and with the
    // edited order, long after this wizard is gone.
    const CustomerEntity customer = *state._selectedCustomer();
    EXPECT_EQ(gateway.rawQuery(u"SELECT id FROM customers WHERE id = ?"_s, { customer.id }).size(),
              1u);
    EXPECT_TRUE(noticeShown(customer.name + u" seçildi ve siparişe atandı."_s));

    // A piece by a tap, a weighed cheese through the kilogram entry, another by its scale label.
    auto *products = qobject_cast<OrderWizardProductStep *>(w->stepWidget(1));
    ASSERT_TRUE(products);
    // Both the grid view and the two product rows are awaited, because the rows looked up below
    // are turned straight into model indexes and a missing row would give an invalid one.
    ASSERT_TRUE(waitUntil([&] {
        return products->view() == OrderWizardProductStep::View::grid
                && products->model()->rowOf(u"77"_s) >= 0
                && products->model()->rowOf(u"42"_s) >= 0;
    }, 10000));
    tapProductCard(products->grid(), products->model()->index(products->model()->rowOf(u"77"_s)));
    EXPECT_EQ(orderE2eCart(state), QStringList { u"77=1"_s });
    tapProductCard(products->grid(), products->model()->index(products->model()->rowOf(u"42"_s)));
    auto *weight = overlay<OrderWizardWeightDialog>();
    ASSERT_TRUE(weight);
    // The entry is selected first so that the typed weight replaces what the field holds. The
    // decimal comma is read as 1.2 kilograms.
    weight->field()->selectAll();
    QTest::keyClicks(weight->field(), u"1,2"_s);
    EXPECT_EQ(weight->kilograms(), 1.2);
    press(weight->addButton());
    ASSERT_TRUE(waitUntil([&] { return state.quantityOf(u"42"_s) == 1.2; }));
    // Deferred deletions are delivered by hand, as a nested wait need not process them, so the
    // scan starts with no weight dialog left in the program.
    ASSERT_TRUE(waitUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return program->findChild<OrderWizardWeightDialog *>() == nullptr;
    }));
    takeShown();
    // The label carries 500 grams for product 43, which the cart holds as 0.5 kilograms, in a line
    // of its own after the two already there.
    scanKeys(weightLabel("00043", 500));
    EXPECT_EQ(orderE2eCart(state), (QStringList { u"77=1"_s, u"42=1.2"_s, u"43=0.5"_s }));
    EXPECT_TRUE(noticeShown(u"Beyaz Peynir (500 gr) siparişe eklendi."_s));

    // The cart: one line up, one down, a note, a delivery day and a discount.
    forward(w, u"Sepete Geç (2.7 Birim)"_s);
    // The label just pressed gave 2.7 units because pieces and kilograms are added together: 1 +
    // 1.2 + 0.5.
    ASSERT_EQ(state._currentStep(), 2);
    auto *cart = qobject_cast<OrderWizardCartStep *>(w->stepWidget(2));
    ASSERT_TRUE(cart);
    processEvents();
    // The same stepper moves by a whole piece for the loaf, 1 to 2, but by a tenth of a kilogram
    // for the weighed cheese, 1.2 to 1.1.
    press(cart->lineCard(u"77"_s)->stepper()->plusButton());
    press(cart->lineCard(u"42"_s)->stepper()->minusButton());
    EXPECT_EQ(orderE2eCart(state), (QStringList { u"77=2"_s, u"42=1.1"_s, u"43=0.5"_s }));
    EXPECT_EQ(cart->subtotalLabel()->text(), u"₺242.00"_s);
    cart->noteField()->setFocus();
    typeKeys(cart->noteField(), u"Kapıda zili çalın"_s);
    EXPECT_EQ(state._notesController(), u"Kapıda zili çalın"_s);

    press(cart->changeDeliveryButton());
    auto *calendar = overlay<QCalendarWidget>();
    ASSERT_TRUE(calendar);
    const QDate deliveryDay(2026, 12, 18);
    calendar->setSelectedDate(deliveryDay);
    press(calendar->window()->findChild<QPushButton *>(u"orderDeliveryChoose"_s));
    ASSERT_TRUE(waitUntil([&] { return state._deliveryDate().date() == deliveryDay; }));

    press(cart->discountButton());
    auto *discount = overlay<DiscountDialog>();
    ASSERT_TRUE(discount);
    // Amount mode must be chosen before typing, so that 22 is taken off as money: 242 - 22 = 220.
    press(discount->amountModeButton());
    QTest::keyClicks(discount->field(), u"22"_s);
    press(discount->applyButton());
    ASSERT_TRUE(waitUntil([&] { return state._discount() == 22; }));
    EXPECT_EQ(cart->totalLabel()->text(), u"₺220.00"_s);

    // "Miks": 100 in cash, 120 on the terminal.
    forward(w, u"Ödemeye Geç (₺220.00)"_s);
    ASSERT_EQ(state._currentStep(), 3);
    auto *payment = qobject_cast<OrderWizardPaymentStep *>(w->stepWidget(3));
    ASSERT_TRUE(payment);
    press(payment->methodTile(u"karma"_s));
    EXPECT_EQ(payment->methodTile(u"karma"_s)->text().trimmed(), u"Miks"_s);
    ASSERT_TRUE(payment->karmaPanel()->isVisible());
    // Each part gets the focus before its digits are typed. The two parts have to cover the total,
    // 100 + 120 = 220, for the split to count as valid.
    payment->splitField(OrderWizardPaymentStep::CashPart)->setFocus();
    QTest::keyClicks(payment->splitField(OrderWizardPaymentStep::CashPart), u"100"_s);
    payment->splitField(OrderWizardPaymentStep::CardPart)->setFocus();
    QTest::keyClicks(payment->splitField(OrderWizardPaymentStep::CardPart), u"120"_s);
    EXPECT_TRUE(state._karmaValid());
    shoot(u"orders_e2e_wizard_karma"_s);
    takeShown();
    forward(w, u"Siparişi Onayla"_s);
    EXPECT_TRUE(noticeShown(u"Sipariş başarıyla oluşturuldu."_s));
    // The wizard is deleted later rather than at once, so the deferred deletion is pushed through
    // until the program no longer contains it; only then is the page itself examined.
    ASSERT_TRUE(waitUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return program->findChild<OrderCreationDialog *>() == nullptr;
    }));

    // The card under today's day, stock reserved, the ledger and the outbox, the bus.
    OrderCard *created = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (created = cardNumbered(u"SP-000001"_s)) != nullptr; }));
    // The id is copied because the card may be replaced at the next redraw, while the id is used
    // in queries to the end of the test.
    const QString id = created->order().id;
    ASSERT_EQ(orders->dayHeaders().size(), 2);
    EXPECT_TRUE(orders->dayHeaders()[0]->text().startsWith(u"Bugün • "_s))
            << orders->dayHeaders()[0]->text().toStdString();
    EXPECT_TRUE(orders->dayHeaders()[1]->text().startsWith(u"Dün • "_s));
    EXPECT_EQ(orders->cards().first(), created);
    shoot(u"orders_e2e_page_created"_s);
    EXPECT_EQ(created->amountText(), u"₺220.00"_s);
    EXPECT_EQ(created->struckText(), u"₺242.00"_s);
    EXPECT_EQ(created->title().toUpper(), customer.name.toUpper());
    // Stock falls by the quantities finally ordered, not those first added: 2 loaves, 1.1 and 0.5
    // kilograms. The weighed ones are compared with a tolerance because such fractions are not
    // exact in binary.
    EXPECT_DOUBLE_EQ(stockOf("77"), 28);
    EXPECT_NEAR(stockOf("42"), 8.9, 1e-9);
    EXPECT_NEAR(stockOf("43"), 7.5, 1e-9);
    const Rows sale = saleRowsOf(id);
    ASSERT_EQ(sale.size(), 1u);
    EXPECT_DOUBLE_EQ(sale[0]["amount"].get<double>(), 220);
    EXPECT_DOUBLE_EQ(sale[0]["paid_amount"].get<double>(), 220);
    EXPECT_EQ(gateway.rawQuery(u"SELECT 1 FROM sync_outbox_v4 WHERE entity_type = 'order' "
                               u"AND entity_id = ? AND operation = 'UPSERT'"_s,
                               { Json(id) })
                      .size(),
              1u);
    EXPECT_EQ(createdEvents, QStringList { u"SP-000001 220.00"_s });
    // Only the card part reaches the terminal, as a whole number of hundredths: 120.00 becomes
    // 12000. The 100 in cash never appears there.
    EXPECT_EQ(terminalSaleAmounts(), QList<qint64> { 12000 });
    EXPECT_EQ(intents(), QStringList { u"committed"_s });

    // The label and the receipt reached their printers; the label's QR names the order.
    ASSERT_TRUE(jobsDelivered(PrintDocumentKind::orderLabel, 1));
    ASSERT_TRUE(jobsDelivered(PrintDocumentKind::receipt, 1));
    // The printed picture is decoded again, so the test reads what a scanner would read. The same
    // decoded text, not a rebuilt one, is scanned into the page below.
    const QStringList labelCodes = scannedLabels(labelSink.nextJob(), u"orders_e2e_label"_s);
    ASSERT_EQ(labelCodes, QStringList { u"order|%1|220.0"_s.arg(id) });
    const QString labelCode = labelCodes.first();
    const QString receipt
            = printE2ePicture(receiptSink.nextJob(), u"orders_e2e_receipt"_s, 58);
    for (const QString &printed : { u"#SP-000001"_s, u"220.00 TL"_s, u"- Kart:"_s })
        EXPECT_TRUE(receipt.contains(printed)) << receipt.toStdString();

    // The label scanned into the page finds the order.
    takeShown();
    scanKeys(labelCode);
    // The search field receives just the id from between the bars; the leading word and the amount
    // of the scanned code are dropped.
    EXPECT_EQ(orders->frame()->searchField()->text(), id);
    ASSERT_TRUE(waitUntil([&] { return orders->cards().size() == 1; }));
    EXPECT_EQ(orders->cards().first()->order().id, id);
    // Emptying the field with one key over the selected text ends the search, and both orders must
    // be listed again before two can be selected.
    orders->frame()->searchField()->selectAll();
    QTest::keyClick(orders->frame()->searchField(), Qt::Key_Backspace);
    ASSERT_TRUE(waitUntil([&] { return orders->cards().size() == 2; }));

    // Two orders selected by a long press and a tap, then "Hazır".
    const qint64 createdBefore = orders->statusCounts().value(u"created"_s);
    // Counts are compared as differences. Both orders start as created, so that count must lose 2
    // while the ready count gains 2.
    const qint64 readyBefore = orders->statusCounts().value(u"ready"_s);
    longPress(cardNumbered(u"SP-000001"_s));
    QTest::mouseClick(cardNumbered(u"K2-000014"_s), Qt::LeftButton);
    processEvents();
    ASSERT_EQ(orders->selectedIds().size(), 2);
    shoot(u"orders_e2e_page_two_selected"_s);
    orders->quickActionBar()->button(u"Hazır"_s)->click();
    ASSERT_TRUE(waitUntil([&] { return !orders->isSelectionMode(); }));
    EXPECT_TRUE(noticeShown(u"2 sipariş durumu güncellendi."_s));
    EXPECT_EQ(orders->statusCounts().value(u"ready"_s), readyBefore + 2);
    EXPECT_EQ(orders->statusCounts().value(u"created"_s), createdBefore - 2);
    // The cards are drawn again once the list has read the orders back.
    EXPECT_TRUE(waitUntil([&] {
        OrderCard *card = cardNumbered(u"SP-000001"_s);
        return card && card->badgeLabel() == u"Hazır"_s;
    }));

    // "Teslim Edildi" is refused in red and keeps the selection.
    longPress(cardNumbered(u"SP-000001"_s));
    orders->quickActionBar()->button(u"Teslim Edildi"_s)->click();
    // The notice is taken whole rather than just matched by text, because its colour is checked as
    // well.
    std::optional<AppNotification> refusal;
    ASSERT_TRUE(waitUntil([&] { return (refusal = takeOne()).has_value(); }));
    EXPECT_TRUE(refusal->text.startsWith(u"Durum güncellenemedi: "_s))
            << refusal->text.toStdString();
    EXPECT_EQ(refusal->backgroundColor, AppColors::error);
    EXPECT_TRUE(orders->isSelectionMode());
    EXPECT_EQ(orders->selectedIds(), QStringList { id });
    // The status is read from the database and not from the card, to show that the refused change
    // left the stored order at ready.
    EXPECT_EQ(gateway.rawQuery(u"SELECT status FROM orders WHERE id = ?"_s, { Json(id) })
                      .at(0)["status"]
                      .get<QString>(),
              u"ready"_s);

    // The stored order edited in the wizard: its entries come back, one more loaf goes in and
    // the terminal is asked only for what the order did not yet collect.
    orders->clearSelection();
    // The edit starts from the order as the store now holds it, including the status change made
    // above, not from the card's copy.
    const std::optional<OrderEntity> stored = orderStore().findById(id);
    ASSERT_TRUE(stored);
    // Opened at once, while the catalogue still reloads after the first order: the edited
    // order's lines come from the store then.
    OrderCreationDialog::open(orders, *box, stored);
    OrderCreationDialog *edit = wizard();
    ASSERT_TRUE(edit);
    OrderCreationDialogState &editing = edit->state();
    // What was already paid arrives asynchronously, so the entries are examined only after it
    // reads 220, the cash and card parts together.
    ASSERT_TRUE(waitUntil([&] { return editing._alreadyPaid() == 220; }));
    EXPECT_TRUE(editing.isEditMode());
    EXPECT_EQ(editing._orderId(), id);
    ASSERT_TRUE(editing._selectedCustomer());
    EXPECT_EQ(editing._selectedCustomer()->id, customer.id);
    // In the order they were taken in.
    EXPECT_EQ(orderE2eCart(editing), (QStringList { u"77=2"_s, u"42=1.1"_s, u"43=0.5"_s }));
    EXPECT_EQ(editing._notesController(), u"Kapıda zili çalın"_s);
    EXPECT_EQ(editing._deliveryDate().date(), deliveryDay);
    EXPECT_EQ(editing._discount(), 22);
    shoot(u"orders_e2e_wizard_edit"_s);
    // The step header leads straight to the cart.
    tapStep(edit, 2);
    auto *editCart = qobject_cast<OrderWizardCartStep *>(edit->stepWidget(2));
    ASSERT_TRUE(editCart);
    processEvents();
    press(editCart->lineCard(u"77"_s)->stepper()->plusButton());
    // One more loaf adds 10 while the fixed discount stays: 252 - 22 = 230.
    EXPECT_EQ(editing._totalAmount(), 230);
    forward(edit, u"Ödemeye Geç (₺230.00)"_s);
    auto *editPayment = qobject_cast<OrderWizardPaymentStep *>(edit->stepWidget(3));
    ASSERT_TRUE(editPayment);
    EXPECT_FALSE(editPayment->alreadyPaidLabel()->text().isEmpty());
    press(editPayment->methodTile(u"card"_s));
    takeShown();
    forward(edit, u"Siparişi Güncelle"_s);
    EXPECT_TRUE(noticeShown(u"Sipariş başarıyla güncellendi."_s));
    // The second charge is the difference alone, 230 - 220 = 10, sent as 1000. The first charge
    // stays in the list, and each of the two has its own committed intent.
    EXPECT_EQ(terminalSaleAmounts(), (QList<qint64> { 12000, 1000 }));
    EXPECT_EQ(intents(), (QStringList { u"committed"_s, u"committed"_s }));
    const Rows revised = saleRowsOf(id);
    // There is still a single live sale row, now for the full 230, rather than a second row for
    // the extra 10.
    ASSERT_EQ(revised.size(), 1u);
    EXPECT_DOUBLE_EQ(revised[0]["amount"].get<double>(), 230);
    EXPECT_DOUBLE_EQ(revised[0]["paid_amount"].get<double>(), 230);
    // Only the added loaf is taken from stock, 28 to 27; counting the whole order again would have
    // taken 3.
    EXPECT_DOUBLE_EQ(stockOf("77"), 27);
}

} // namespace
} // namespace korvane::test
