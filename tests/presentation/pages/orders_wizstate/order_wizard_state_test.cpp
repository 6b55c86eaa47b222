/*
 * Checks the order wizard from its state object up to the dialog that hosts it. The state tests
 * build an OrderCreationDialogState on the fixture's container and read its getters after each
 * setter, with no dialog open. The stepper and quantity field tests wrap a widget around that same
 * state and drive it with real clicks and keys, so the state decides what a tap or an entry may
 * do. The last tests open the overlay itself and close it through its button. Loading and saving
 * run asynchronously, so those tests wait for a condition before they read a result.
 */
#include "providers/orders_controller/orders_controller_fixture.h"

#include "presentation/pages/orders/order_creation_dialog.h"
#include "presentation/pages/orders/order_creation_dialog_state.h"
#include "presentation/pages/orders/order_wizard_quantity_field.h"
#include "presentation/pages/orders/order_wizard_stepper.h"
#include "presentation/widgets/overlay_dialog.h"
#include "presentation/widgets/step_bar.h"
#include "providers/settings/settings_providers.h"
#include "support/await_task.h"
#include "support/test_support.h"
#include "support/widget_screenshot.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QWindow>

#include <gtest/gtest.h>

namespace korvane::test {
namespace {

// Shows a top-level widget and waits, however long a loaded machine takes, until its window is
// exposed, so focus and painting act on a real window.
void showExposed(QWidget &widget)
{
    widget.show();
    // A widget has no window handle until its native window exists, so the pointer is tested
    // before isExposed is asked.
    waitForState([&] { return widget.windowHandle() && widget.windowHandle()->isExposed(); });
}

// Builds a product in memory only. The state takes the whole record in setQuantity, so ids such as
// "a" or "b" need no row in the database.
ProductEntity wizardProduct(const char *id, double price, const char *saleType = "piece")
{
    ProductEntity product;
    product.id = QString::fromLatin1(id);
    product.name = QStringLiteral("Ürün ") + product.id;
    product.price = price;
    product.saleType = QString::fromLatin1(saleType);
    return product;
}

// Carries the same id and name as the customer row that SetUp stores, so the in-memory record and
// the stored one agree.
CustomerEntity wizardCustomer()
{
    CustomerEntity customer;
    customer.id = QStringLiteral("c1");
    customer.name = QStringLiteral("AYŞE");
    return customer;
}

class OrderWizardStateTest : public OrdersControllerTest
{
protected:
    // The edit-mode test finds customer c1 again through the stored order, so that row has to
    // exist before an order is added.
    void SetUp() override
    {
        addCustomer(QStringLiteral("c1"), QStringLiteral("AYŞE"));
        addProduct(QStringLiteral("p1"), QStringLiteral("Fındık"));
    }
};

TEST(OrderWizardFormatQuantity, WritesWholeNumbersPlainAndOthersWithUpToThreeDecimals)
{
    // Three decimals are kept and trailing zeros then go: 2.0004 becomes 2.000 and so "2", while
    // 9.9999 rounds up to 10.000. The trimming must stop at the decimal point, or 10 would shrink
    // to "1".
    const std::vector<std::pair<double, const char *>> cases {
        { 3, "3" },      { 1.5, "1.5" },   { 0.125, "0.125" }, { 2.0004, "2" },
        { 0.0004, "0" }, { 10, "10" },     { 0.25, "0.25" },   { 9.9999, "10" },
    };
    for (const auto &[quantity, expected] : cases)
        EXPECT_EQ(OrderCreationDialogState::_formatQuantity(quantity), QString::fromLatin1(expected))
                << quantity;
}

TEST_F(OrderWizardStateTest, ANewOrderStartsEmptyOnTheCustomerStepWithItsOwnId)
{
    OrderCreationDialogState state(box());
    EXPECT_EQ(state._currentStep(), 0);
    EXPECT_TRUE(state._cart().isEmpty());
    EXPECT_FALSE(state._selectedCustomer());
    EXPECT_EQ(state._paymentMethod(), QString());
    EXPECT_TRUE(state._printReceipt());
    EXPECT_TRUE(state._printLabel());
    EXPECT_EQ(state._receiptCopies(), 1);
    EXPECT_EQ(state._labelCopies(), 1);
    // The default delivery is one day ahead, 24 × 3600 = 86400 seconds. The margin of 5 covers the
    // time that passes between building the state and reading the clock here.
    const qint64 ahead = QDateTime::currentDateTime().secsTo(state._deliveryDate());
    EXPECT_NEAR(double(ahead), 86400.0, 5.0);
    // One id for the wizard's life, different from another wizard's.
    const QString id = state._orderId();
    EXPECT_FALSE(id.isEmpty());
    state.setQuantity(wizardProduct("p1", 10), 1);
    EXPECT_EQ(state._orderId(), id);
    EXPECT_NE(OrderCreationDialogState(box())._orderId(), id);
}

TEST_F(OrderWizardStateTest, CartKeepsInsertionOrderTheFirstRecordAndTotals)
{
    OrderCreationDialogState state(box());
    QSignalSpy changes(&state, &OrderCreationDialogState::changed);
    state.setQuantity(wizardProduct("b", 12.5), 2);
    state.setQuantity(wizardProduct("a", 3.33, "weighed"), 1.5);
    // The second call for "b" replaces the quantity 2 with 3 and does not add to it. The line
    // keeps its first place and its first record, so the price stays 12.5 although 99 is passed
    // now.
    state.setQuantity(wizardProduct("b", 99), 3);
    ASSERT_EQ(state._cart().size(), 2);
    EXPECT_EQ(state._cart().at(0).product.id, QStringLiteral("b"));
    EXPECT_EQ(state._cart().at(0).product.price, 12.5);
    EXPECT_EQ(state._cart().at(0).quantity, 3);
    // One signal for each setQuantity call, the replacement included. Widgets that follow the
    // state rely on this to repaint.
    EXPECT_EQ(changes.count(), 3);
    EXPECT_DOUBLE_EQ(state._subtotalAmount(), 42.5); // 37.5 + 4.995 → 42.50
    // A discount larger than the subtotal stops the total at zero; 42.50 less 50 does not become
    // -7.50.
    state.setDiscount(50);
    EXPECT_EQ(state._totalAmount(), 0.0);
    state.removeProduct(QStringLiteral("b"));
    EXPECT_EQ(state._cart().size(), 1);
    // An absurd typed quantity is refused and leaves the line as it was.
    EXPECT_FALSE(state.setQuantity(wizardProduct("a", 3.33), 1e20));
    EXPECT_EQ(state.quantityOf(QStringLiteral("a")), 1.5);
}

TEST_F(OrderWizardStateTest, KarmaGettersReadCommasAndDropTheDebtWithoutACustomer)
{
    OrderCreationDialogState state(box());
    state.setQuantity(wizardProduct("p1", 100), 1);
    // The total to split is 100. Text that is no number counts as 0, and debt counts as 0 while
    // nobody is selected to owe it, so only 40.50 is covered and 59.50 remains.
    state.setKarmaCashController(QStringLiteral("40,50"));
    state.setKarmaCardController(QStringLiteral("abc"));
    state.setKarmaDebtController(QStringLiteral("59,50"));
    EXPECT_EQ(state._karmaCash(), 40.5);
    EXPECT_EQ(state._karmaCard(), 0.0);
    EXPECT_EQ(state._karmaDebt(), 0.0);
    EXPECT_FALSE(state._karmaValid());
    EXPECT_NEAR(state._karmaRemainder(), 59.5, 0.001);

    // The debt text typed earlier is still held and starts to count once there is a customer:
    // 40.50 + 59.50 = 100, which leaves nothing over and makes the split valid.
    state.setSelectedCustomer(wizardCustomer());
    EXPECT_EQ(state._karmaDebt(), 59.5);
    EXPECT_TRUE(state._karmaValid());
    EXPECT_NEAR(state._karmaRemainder(), 0.0, 0.001);
    // Taking the customer away drops the debt again, so the getter has to look at the current
    // selection and not at the one present when the text was entered.
    state.setSelectedCustomer(std::nullopt);
    EXPECT_EQ(state._karmaDebt(), 0.0);
}

TEST_F(OrderWizardStateTest, StepperTapsFollowTheCustomerAndCartRules)
{
    // One tap on the step bar: the step it starts from, the step tapped, whether a customer and a
    // cart line exist, and the step that must be current afterwards.
    struct Case
    {
        int from;
        int tapped;
        bool customer;
        bool lines;
        int expected;
    };
    // Going forward to step 1 needs a customer, while steps 2 and 3 need a cart line and do
    // without a customer. Going back is free: 2 → 1 works with neither. A refused tap leaves the
    // step as it was, as in 1 → 2 with an empty cart.
    const std::vector<Case> cases {
        { 0, 1, false, false, 0 }, { 0, 1, true, false, 1 },  { 0, 2, false, false, 0 },
        { 0, 2, false, true, 2 },  { 0, 3, false, true, 3 },  { 0, 3, true, false, 0 },
        { 3, 0, false, false, 0 }, { 2, 1, false, false, 1 }, { 1, 2, true, false, 1 },
    };
    for (const Case &c : cases) {
        OrderCreationDialogState state(box());
        OrderWizardStepper stepper(state);
        // The starting step is set on the state directly, because cases such as 2 → 1 begin on a
        // step that a tap could not reach with an empty cart.
        state.setCurrentStep(c.from);
        if (c.customer)
            state.setSelectedCustomer(wizardCustomer());
        if (c.lines)
            state.setQuantity(wizardProduct("p1", 10), 1);
        // The click below aims at the centre of a step's sign, so the bar needs a real size first;
        // otherwise the rectangles would not be laid out for it.
        stepper.resize(stepper.sizeHint().expandedTo(QSize(480, 60)));
        QTest::mouseClick(stepper.bar(), Qt::LeftButton, {},
                          stepper.bar()->signRect(c.tapped).center());
        EXPECT_EQ(state._currentStep(), c.expected)
                << c.from << " → " << c.tapped << " customer " << c.customer << " lines "
                << c.lines;
    }
}

TEST_F(OrderWizardStateTest, StepperBadgeShowsTheCartsQuantity)
{
    OrderCreationDialogState state(box());
    OrderWizardStepper stepper(state);
    // An empty cart gives an empty badge and not "0".
    EXPECT_EQ(stepper.bar()->badge(2), QString());
    state.setQuantity(wizardProduct("k", 10, "weighed"), 1.5);
    EXPECT_EQ(stepper.bar()->badge(2), QStringLiteral("1.5"));
    state.removeProduct(QStringLiteral("k"));
    // The badge adds up quantities and does not count lines: 1 + 2 gives 3, although the cart
    // holds two lines.
    state.setQuantity(wizardProduct("a", 1), 1);
    state.setQuantity(wizardProduct("b", 1), 2);
    state.setCurrentStep(2);
    EXPECT_EQ(stepper.bar()->badge(2), QStringLiteral("3"));
    grabToPng(&stepper, QSize(520, 70), QStringLiteral("order_wizard_stepper"));
}

TEST_F(OrderWizardStateTest, InlineQuantityFieldSubmitsOnLeavingIt)
{
    // One entry typed over a shown 2. An empty changed means that no quantityChanged signal may
    // come, and shownAfter is the text left in the field once the focus has gone.
    struct Case
    {
        const char *typed;
        std::optional<double> changed;
        bool removed;
        const char *shownAfter;
    };
    // A lone comma is no number and 999999999 is refused, so both put the old "2" back without a
    // signal. Zero asks for the line's removal and leaves the "0" standing. An accepted "2,5"
    // stays as typed, comma included, though the signal carries 2.5.
    const std::vector<Case> cases {
        { "2,5", 2.5, false, "2,5" },
        { ",", std::nullopt, false, "2" },
        { "0", std::nullopt, true, "0" },
        { "999999999", std::nullopt, false, "2" },
    };
    for (const Case &c : cases) {
        OrderCreationDialogState state(box());
        QWidget window;
        auto *field = new OrderWizardQuantityField(state, &window);
        // Gives the focus somewhere to go, as leaving the field is what submits it. Both editors
        // are children of the window and are deleted with it at the end of each round.
        auto *other = new QLineEdit(&window);
        other->move(0, 40);
        field->setValue(2);
        showExposed(window);
        // The spies start after setValue and the first showing, so they count only what typing and
        // leaving cause.
        QSignalSpy changed(field, &OrderWizardQuantityField::quantityChanged);
        QSignalSpy removed(field, &OrderWizardQuantityField::removeRequested);
        EXPECT_EQ(field->text(), QStringLiteral("2"));
        field->setFocus();
        field->clear();
        QTest::keyClicks(field, QString::fromLatin1(c.typed));
        other->setFocus();
        processEvents();
        // This has to be an ASSERT: the line below reads the first recorded signal, which must
        // exist by then.
        ASSERT_EQ(changed.count(), c.changed ? 1 : 0) << c.typed;
        if (c.changed) {
            EXPECT_EQ(changed.at(0).at(0).toDouble(), *c.changed);
        }
        EXPECT_EQ(removed.count(), c.removed ? 1 : 0) << c.typed;
        EXPECT_EQ(field->text(), QString::fromLatin1(c.shownAfter)) << c.typed;
    }
}

TEST_F(OrderWizardStateTest, InlineQuantityFieldKeepsTheTypedTextWhileFocused)
{
    OrderCreationDialogState state(box());
    QWidget window;
    auto *field = new OrderWizardQuantityField(state, &window);
    field->setValue(2);
    showExposed(window);
    field->setFocus();
    field->clear();
    QTest::keyClicks(field, QStringLiteral("4"));
    // A value arriving from outside while the user is typing must not overwrite the entry, so the
    // 3 is not shown.
    field->setValue(3);
    EXPECT_EQ(field->text(), QStringLiteral("4"));
    // Once the focus has left, setValue writes the text again, and it formats 1.25 with a point.
    field->clearFocus();
    field->setValue(1.25);
    EXPECT_EQ(field->text(), QStringLiteral("1.25"));
}

TEST_F(OrderWizardStateTest, EditModePresetsComeFromTheStoredOrderAndItsLedger)
{
    // paid is the sum entered in the ledger with the order. The other fields are the method and
    // the two amounts the wizard must preset from it.
    struct Case
    {
        double paid;
        const char *method;
        const char *cash;
        const char *debt;
    };
    // 2 × 21.25 = 42.50, less the discount of 2.50: 40.00
    const std::vector<Case> cases {
        { 40, "cash", "", "" },
        { 20, "karma", "20,00", "20,00" },
        { 0, "debt", "", "" },
    };
    // Numbers the orders o1, o2 and o3, so each round has its own order and ledger entries in the
    // shared database.
    int n = 0;
    for (const Case &c : cases) {
        const QString id = QStringLiteral("o%1").arg(++n);
        OrderEntity order = newOrderOf(id);
        order.notes = QStringLiteral("Kapıya bırakın");
        order.discountAmount = 2.5;
        // A part payment of 20 is stored as cash, yet the wizard must show "karma": the preset
        // follows from 20 paid out of 40, with the other 20 as debt, and not from the stored
        // method alone.
        commands.addOrder(order, OrderCommandService::Payment { c.paid > 0 ? QStringLiteral("cash")
                                                                            : QStringLiteral("debt"),
                                                                c.paid });
        // Read back from the database, so the wizard is given what was stored and not the entity
        // built above.
        const OrderEntity stored = *orders->findById(id);
        OrderCreationDialogState state(box(), stored);
        state.start();
        EXPECT_EQ(state._orderId(), id);
        EXPECT_EQ(state._notesController(), QStringLiteral("Kapıya bırakın"));
        EXPECT_EQ(state._discount(), 2.5);
        // The customer is looked up after start returns, so the selection is empty at first.
        waitForState([&] { return state._selectedCustomer().has_value(); });
        // The lines come back whether or not the catalogue has loaded yet.
        ASSERT_EQ(state._cart().size(), 1);
        EXPECT_EQ(state._cart().front().quantity, 2.0);
        awaitTask(state._loadExistingPaymentInfo());
        EXPECT_EQ(state._selectedCustomer()->id, QStringLiteral("c1"));
        EXPECT_EQ(state._paymentMethod(), QString::fromLatin1(c.method)) << c.paid;
        EXPECT_EQ(state._alreadyPaid(), c.paid);
        EXPECT_EQ(state._karmaCashController(), QString::fromLatin1(c.cash));
        // The card amount is written as "0,00" only for a split payment, so the other methods are
        // not held to it.
        if (QLatin1String(c.method) == u"karma") {
            EXPECT_EQ(state._karmaCardController(), QStringLiteral("0,00"));
        }
        EXPECT_EQ(state._karmaDebtController(), QString::fromLatin1(c.debt));
    }
}

TEST_F(OrderWizardStateTest, TheLabelChoiceIsRememberedForTheNextWizard)
{
    const auto settings = box().read(settingsNotifierProvider);
    waitForState([&] { return !settings->state().isLoading(); });
    if (!settings->state().hasValue())
        GTEST_SKIP() << "no settings row in this database";
    {
        // The first wizard lives only in this block. The next one can therefore learn the choice
        // from the saved settings alone.
        OrderCreationDialogState first(box());
        awaitTask(first._loadLabelPrinterSettings());
        first.setPrintLabel(false);
        first.setLabelCopies(0); // never below one
        EXPECT_EQ(first._labelCopies(), 1);
        first.setLabelCopies(3);
        first._saveLabelPrinterSettings();
    }
    // Saving is not finished when the call returns. The next wizard must wait for the new copy
    // count to appear, or it would load the old values.
    waitForState([&] {
        const Settings *s = settings->state().valueOrNull();
        return s && s->labelPrinterCopies == 3;
    });
    OrderCreationDialogState next(box());
    awaitTask(next._loadLabelPrinterSettings());
    EXPECT_FALSE(next._printLabel());
    EXPECT_EQ(next._labelCopies(), 3);
}

TEST_F(OrderWizardStateTest, OpensAsDialogFullPageOrCentredCard)
{
    // The window size at opening, an optional size to change to while the dialog is open, and
    // whether a centred card or a full page is expected.
    struct Case
    {
        QSize window;
        std::optional<QSize> widenedTo;
        bool card;
        const char *shot;
    };
    // A window 899 wide gets the full page and one 1366 wide gets the card. The third case opens
    // at 899 and grows to 1200, so the form has to be chosen again on a resize and not only at
    // opening.
    const std::vector<Case> cases {
        { { 1366, 768 }, std::nullopt, true, "order_wizard_dialog_1366" },
        { { 899, 768 }, std::nullopt, false, "order_wizard_full_page_899" },
        { { 899, 768 }, QSize(1200, 900), true, "order_wizard_widened_1200" },
    };
    for (const Case &c : cases) {
        QWidget host;
        host.resize(c.window);
        showExposed(host);
        OverlayDialog *dialog = OrderCreationDialog::open(&host, box());
        // A QPointer turns null when its object is deleted, which is how the wait at the end of
        // the round sees that closing destroyed the dialog.
        QPointer<OverlayDialog> guard(dialog);
        if (c.widenedTo)
            host.resize(*c.widenedTo);
        processEvents();
        EXPECT_EQ(dialog->isCard(), c.card) << c.shot;
        if (c.card) {
            EXPECT_LE(dialog->card()->width(), 920);
            EXPECT_LE(dialog->card()->height(), 820);
        } else {
            EXPECT_EQ(dialog->card()->size(), host.size());
        }
        grabToPng(&host, host.size(), QString::fromLatin1(c.shot));
        auto *wizard = qobject_cast<OrderCreationDialog *>(dialog->content());
        QTest::mouseClick(wizard->closeButton(), Qt::LeftButton);
        waitForState([&] { return guard.isNull(); });
    }
}

TEST_F(OrderWizardStateTest, CloseButtonCompletesWithNoValueAndTheCustomerStepIsShown)
{
    QWidget host;
    host.resize(1366, 768);
    showExposed(host);
    // The outer optional stays empty while the dialog is open. The inner one is the dialog's
    // answer, empty when it was closed without a result.
    std::optional<std::optional<QString>> outcome;
    // The pointers are passed as parameters because a coroutine copies those into its own frame,
    // whereas captures would stay in the lambda object. What they point to must still outlive the
    // coroutine.
    auto run = [](QWidget *h, Container *c, std::optional<std::optional<QString>> *into)
            -> QCoro::Task<> { *into = co_await OrderCreationDialog::show(h, *c); };
    // A QCoro task starts running at the call and goes on after the returned object is dropped, so
    // the dialog is already being opened here.
    run(&host, &box(), &outcome);
    processEvents();
    auto *wizard = host.findChild<OrderCreationDialog *>();
    ASSERT_NE(wizard, nullptr);
    EXPECT_NE(wizard->stepWidget(0)->objectName(), QString());
    grabToPng(&host, host.size(), QStringLiteral("order_wizard_customer_step"));
    QTest::mouseClick(wizard->closeButton(), Qt::LeftButton);
    waitForState([&] { return outcome.has_value(); });
    EXPECT_FALSE(outcome->has_value());
}

} // namespace
} // namespace korvane::test
