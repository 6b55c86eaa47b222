/*
 * Drives the wizard's payment step as a shown widget over a real order state and checks both
 * directions: what clicks, keys and menu actions leave in the state, and what tiles, labels and
 * chips show for it. A test prepares a state with wizard(), mounts it with step() and then acts on
 * the returned view. That state starts at 10 × 42 = 420, and the expected change, remainders and
 * totals are worked out from this sum. Dialogs and saved settings arrive later than the click that
 * causes them, so those tests poll with waitForState() before they compare.
 */
#include "order_wizard_payment_fixture.h"

#include "presentation/pages/orders/order_wizard_cart_step.h"
#include "presentation/pages/orders/order_wizard_line_stepper.h"
#include "presentation/pages/orders/order_wizard_payment_step.h"
#include "presentation/pages/orders/order_wizard_quantity_field.h"
#include "presentation/widgets/cash_payment_dialog.h"
#include "presentation/widgets/karma_payment_summary_bar.h"
#include "presentation/widgets/keypad.h"
#include "presentation/widgets/money_field.h"
#include "providers/settings/settings_providers.h"
#include "support/test_support.h"
#include "support/widget_screenshot.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace korvane::test {
namespace {

// Adds the window that the step lives in; the database, the wizard state and its helpers come from
// the base fixture.
class OrderWizardPaymentStepTest : public OrderWizardPaymentTest
{
protected:
    // The payment step over `state` in a window of `width`.
    OrderWizardPaymentStep &step(OrderCreationDialogState &state, int width = 720)
    {
        // Replacing the host deletes the earlier window together with its step, so a reference
        // returned by an earlier call is dead once step() runs again.
        host = std::make_unique<QWidget>();
        host->resize(width, 900);
        auto *view = new OrderWizardPaymentStep(state, host.get());
        // The host has no layout, so the step is sized by hand; this is what makes `width` the
        // width the step arranges itself for.
        view->resize(host->size());
        host->show();
        // Showing and laying out happen through events, which must have run before a caller reads
        // visibility or geometry.
        processEvents();
        return *view;
    }

    // Parent of the current step, so the step lives exactly as long as this window.
    std::unique_ptr<QWidget> host;
};

TEST_F(OrderWizardPaymentStepTest, VadeliIsOfferedOnlyWithACustomerAndTheCreditRowFollowsIt)
{
    const struct
    {
        bool customer;
        QStringList methods;
    } cases[] = {
        { true, { "cash", "card", "debt", "karma" } },
        { false, { "cash", "card", "karma" } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.customer);
        auto state = wizard(QStringLiteral("karma"));
        // wizard() puts a customer in every state, so the row without one has to take it off
        // again.
        if (!c.customer)
            state->setSelectedCustomer(std::nullopt);
        state->setKarmaDebtController(QStringLiteral("100"));
        OrderWizardPaymentStep &view = step(*state);
        EXPECT_EQ(OrderWizardPaymentStep::methodsFor(c.customer), c.methods);
        // methodTile() gives null for a method that is not offered, so the tile's existence is
        // what is compared.
        EXPECT_EQ(view.methodTile(QStringLiteral("debt")) != nullptr, c.customer);
        EXPECT_EQ(view.splitField(OrderWizardPaymentStep::DebtPart)->isEnabled(), c.customer);
        // Without a customer nothing can be left on an account, whatever the field says.
        EXPECT_EQ(state->_karmaDebt(), c.customer ? 100.0 : 0.0);
        EXPECT_EQ(view.customerLabel()->text(),
                  c.customer ? QStringLiteral("AYŞE") : QStringLiteral("Genel Müşteri"));
        // No terminal is configured here.
        EXPECT_EQ(view.methodTile(QStringLiteral("card"))->text().trimmed(),
                  QStringLiteral("Kredi Kartı"));
    }
    // With true the card is labelled for the terminal, against the plain label the tile showed
    // above without one.
    EXPECT_EQ(OrderWizardPaymentStep::methodLabel(QStringLiteral("card"), true),
              QStringLiteral("Kart (POS)"));

    // A debt chosen before the customer was taken off cannot be confirmed.
    auto state = wizard(QStringLiteral("debt"));
    EXPECT_TRUE(OrderWizardSubmission::canSubmit(*state));
    // Only the customer changes between the two checks, so the refusal comes from its absence and
    // not from the method.
    state->setSelectedCustomer(std::nullopt);
    EXPECT_FALSE(OrderWizardSubmission::canSubmit(*state));
}

TEST_F(OrderWizardPaymentStepTest, MixedFieldsCutWhatIsNotAnAmountAndFillTheRemainder)
{
    // An empty method means nothing is chosen yet, so the mixed panel must start hidden and appear
    // through the click alone.
    auto state = wizard(QString());
    OrderWizardPaymentStep &view = step(*state);
    EXPECT_TRUE(view.karmaPanel()->isHidden());
    QTest::mouseClick(view.methodTile(QStringLiteral("karma")), Qt::LeftButton);
    EXPECT_EQ(state->_paymentMethod(), QStringLiteral("karma"));
    EXPECT_FALSE(view.karmaPanel()->isHidden());
    // Choosing the mixed payment fills nothing in.
    EXPECT_EQ(state->_karmaCashController(), QString());
    EXPECT_EQ(state->_karmaCardController(), QString());

    MoneyField *cash = view.splitField(OrderWizardPaymentStep::CashPart);
    // The comma is the decimal mark and the dot groups thousands: "1.250,5" counts as 1250.5,
    // while "12.5" stays in the field but counts as 0. Text is kept up to the first character that
    // cannot continue an amount, so "12a5" leaves "12", "1,2,3" leaves "1,2", and the third
    // decimal of "7,505" is dropped.
    const struct
    {
        const char *typed;
        const char *kept;
        double value;
    } typing[] = {
        { "12,50", "12,50", 12.5 }, { "12.5", "12.5", 0 }, { "1.250,5", "1.250,5", 1250.5 },
        { "1,2,3", "1,2", 1.2 },    { "12a5", "12", 12 },  { "-5", "", 0 },
        { "7,505", "7,50", 7.5 },
    };
    for (const auto &t : typing) {
        SCOPED_TRACE(t.typed);
        cash->clear();
        // Field and state are both emptied, so each row's result can only come from its own paste.
        state->setKarmaCashController(QString());
        // Pasted whole, so the cut is seen at once.
        QGuiApplication::clipboard()->setText(QString::fromUtf8(t.typed));
        cash->setFocus();
        QTest::keySequence(cash, QKeySequence::Paste);
        EXPECT_EQ(cash->text(), QString::fromUtf8(t.kept));
        EXPECT_EQ(state->_karmaCashController(), QString::fromUtf8(t.kept));
        EXPECT_DOUBLE_EQ(state->_karmaCash(), t.value);
    }

    cash->clear();
    QTest::keyClicks(cash, QStringLiteral("300"));
    // Cash of 300 and a credit of 0 leave 120 of the 420 uncovered, so the split is not valid and
    // its badge stays hidden.
    state->setKarmaDebtController(QStringLiteral("0"));
    EXPECT_FALSE(state->_karmaValid());
    EXPECT_TRUE(view.karmaBadge()->isHidden());
    // The fill writes what the other parts leave open, 420 − 300 − 0 = 120, to the state and the
    // field alike; the parts then add up to the total and the split becomes valid.
    view.fillAction(OrderWizardPaymentStep::CardPart)->trigger();
    EXPECT_EQ(state->_karmaCardController(), QStringLiteral("120,00"));
    EXPECT_EQ(view.splitField(OrderWizardPaymentStep::CardPart)->text(), QStringLiteral("120,00"));
    EXPECT_TRUE(state->_karmaValid());
    EXPECT_FALSE(view.karmaBadge()->isHidden());
    EXPECT_DOUBLE_EQ(view.summaryBar()->values().paid, 420);
    EXPECT_TRUE(view.summaryBar()->values().balanced);
    // Nothing left for the credit row: its fill empties it.
    view.fillAction(OrderWizardPaymentStep::DebtPart)->trigger();
    EXPECT_EQ(state->_karmaDebtController(), QString());
}

TEST_F(OrderWizardPaymentStepTest, TenderedCashShowsItsChangeAgainstWhatIsDue)
{
    // The change is the tender less what is still due: 500 − 420 = 80, and with 100 collected
    // earlier 400 − (420 − 100) = 80. A null chip stands for a row where no chip may show, as with
    // an empty tender.
    const struct
    {
        const char *tendered;
        double alreadyPaid;
        const char *chip;
    } cases[] = {
        { "500,00", 0, "Alınan: ₺500.00  •  Para Üstü: ₺80.00 (Değiştir)" },
        { "420,00", 0, "Alınan: ₺420.00  •  Para Üstü: ₺0.00 (Değiştir)" },
        { "", 0, nullptr },
        // An edited order that already collected 100 is due only the rest.
        { "320,00", 100, "Alınan: ₺320.00  •  Para Üstü: ₺0.00 (Değiştir)" },
        { "400,00", 100, "Alınan: ₺400.00  •  Para Üstü: ₺80.00 (Değiştir)" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.tendered);
        std::optional<OrderEntity> edited;
        // Rows with an earlier collection run over an edited order, the others over a new one.
        if (c.alreadyPaid > 0)
            edited = newOrder(QStringLiteral("ord-e"), QStringLiteral("c1"), { orderLine("p1", 10, 42) });
        auto state = wizard(QStringLiteral("cash"), edited);
        state->setAlreadyPaid(c.alreadyPaid);
        // Set before the step is built, so the chip is checked as first drawn and not after a
        // change.
        state->setCashReceivedController(QString::fromUtf8(c.tendered));
        OrderWizardPaymentStep &view = step(*state);
        // isVisible() also depends on the window around the chip being shown, which step() has
        // seen to.
        EXPECT_EQ(view.tenderedChip()->isVisible(), c.chip != nullptr);
        if (c.chip) {
            EXPECT_EQ(view.tenderedChip()->text(), QString::fromUtf8(c.chip));
        }
        EXPECT_EQ(view.alreadyPaidLabel()->isVisible(), c.alreadyPaid > 0);
        if (c.alreadyPaid > 0) {
            EXPECT_EQ(view.alreadyPaidLabel()->text(),
                      QStringLiteral("Önceden Tahsil Edilen: ₺100.00 • Kalan Ödenecek: ₺320.00"));
        }
    }
    // A remainder of 0.005 counts as nothing left: 419.995 of 420 is printed as ₺420.00 and the
    // order reads as fully paid.
    EXPECT_EQ(OrderWizardPaymentStep::alreadyPaidText(419.995, 420),
              QStringLiteral("Bu sipariş için daha önce ₺420.00 tahsil edilmiştir. (Tamamı Ödenmiş)"));
}

TEST_F(OrderWizardPaymentStepTest, CashTileOpensTheCashDialogWhoseAmountBecomesTheTender)
{
    auto state = wizard(QString());
    OrderWizardPaymentStep &view = step(*state);
    QTest::mouseClick(view.methodTile(QStringLiteral("cash")), Qt::LeftButton);
    EXPECT_EQ(state->_paymentMethod(), QStringLiteral("cash"));
    CashPaymentDialog *dialog = nullptr;
    // The click sets the method at once but the dialog may open later, so it is looked for among
    // the host's descendants until it turns up.
    waitForState([&] { return (dialog = host->findChild<CashPaymentDialog *>()) != nullptr; });
    for (const QChar digit : QStringLiteral("500"))
        dialog->keypad()->key(QString(digit))->click();
    processEvents();
    EXPECT_EQ(dialog->input(), QStringLiteral("500"));
    QTest::mouseClick(dialog->completeButton(), Qt::LeftButton);
    // The dialog holds the keys as "500", while the state receives the amount with two decimals;
    // the later check of the chip needs this to have arrived.
    waitForState([&] { return state->_cashReceivedController() == QLatin1String("500,00"); });
    processEvents();
    EXPECT_EQ(view.tenderedChip()->text(),
              QStringLiteral("Alınan: ₺500.00  •  Para Üstü: ₺80.00 (Değiştir)"));
}

TEST_F(OrderWizardPaymentStepTest, CopiesNeverGoBelowOneAndOnlyTheLabelChoiceIsSaved)
{
    const auto settings = box().read(settingsNotifierProvider);
    // The label choice is stored through these settings, so they must have loaded before the step
    // is used.
    waitForState([&] { return !settings->state().isLoading(); });
    ASSERT_TRUE(settings->state().hasValue());
    auto state = wizard(QStringLiteral("cash"));
    OrderWizardPaymentStep &view = step(*state);
    for (OrderWizardPrintChoice *choice : { view.receiptChoice(), view.labelChoice() }) {
        // A single copy is the lowest count, so minus is disabled from the start.
        EXPECT_FALSE(choice->minusButton()->isEnabled());
        QTest::mouseClick(choice->plusButton(), Qt::LeftButton);
        QTest::mouseClick(choice->plusButton(), Qt::LeftButton);
        EXPECT_EQ(choice->copiesLabel()->text(), QStringLiteral("3"));
        // From 3 copies four presses would end at -1 without a limit; click() does nothing on a
        // disabled button, so the count rests at 1.
        for (int i = 0; i < 4; ++i)
            choice->minusButton()->click();
        EXPECT_EQ(choice->copiesLabel()->text(), QStringLiteral("1"));
        EXPECT_FALSE(choice->minusButton()->isEnabled());
    }
    EXPECT_EQ(state->_receiptCopies(), 1);
    EXPECT_EQ(state->_labelCopies(), 1);

    // The fixture's wizard switched both off; switching the label on stores it.
    EXPECT_TRUE(view.labelChoice()->minusButton()->isHidden());
    // One press on plus takes the label from 1 copy to 2, the count awaited in the settings below.
    QTest::mouseClick(view.labelChoice()->toggleButton(), Qt::LeftButton);
    QTest::mouseClick(view.labelChoice()->plusButton(), Qt::LeftButton);
    EXPECT_EQ(view.labelChoice()->toggleButton()->toolTip(),
              QStringLiteral("Sipariş Etiketi yazdırmayı kapat"));
    // Saving finishes some time after the clicks, and the settings may hold no value in between,
    // hence the null check.
    waitForState([&] {
        const Settings *s = settings->state().valueOrNull();
        return s && s->labelPrinterEnabled && s->labelPrinterCopies == 2;
    });
    QTest::mouseClick(view.receiptChoice()->toggleButton(), Qt::LeftButton);
    EXPECT_TRUE(state->_printReceipt());
    EXPECT_EQ(view.receiptChoice()->toggleButton()->toolTip(),
              QStringLiteral("Fiş Yazdır yazdırmayı kapat"));
}

TEST_F(OrderWizardPaymentStepTest, MethodsStandInOneRowFrom460AndInTwoColumnsBelow)
{
    // 460 is the narrowest width with a single row, where the columns equal the methods offered: 4
    // with a customer, 3 without. At 459 there are 2 columns either way.
    const struct
    {
        int width;
        bool customer;
        int columns;
        const char *shot;
    } cases[] = {
        { 460, true, 4, "order_wizard_payment_460" },
        { 459, true, 2, "order_wizard_payment_459" },
        { 459, false, 2, nullptr },
        { 720, false, 3, nullptr },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.width);
        auto state = wizard(QStringLiteral("karma"));
        if (!c.customer)
            state->setSelectedCustomer(std::nullopt);
        // The discount lowers the total to 420 − 20 = 400 while the gross label keeps 420.
        state->setDiscount(20);
        state->setKarmaCashController(QStringLiteral("300"));
        state->setKarmaCardController(QStringLiteral("50"));
        state->setPrintReceipt(true);
        state->setReceiptCopies(2);
        OrderWizardPaymentStep &view = step(*state, c.width);
        EXPECT_EQ(view.gridColumns(), c.columns);
        EXPECT_EQ(view.totalLabel()->text(), QStringLiteral("₺400.00"));
        EXPECT_EQ(view.grossLabel()->text(), QStringLiteral("₺420.00"));
        EXPECT_EQ(view.itemsBadge()->text(), QStringLiteral("1 çeşit • 10 birim"));
        if (c.columns == 2) {
            // Tiles 3.6 times as wide as high, the second one beside the first.
            QPushButton *cash = view.methodTile(QStringLiteral("cash"));
            QPushButton *card = view.methodTile(QStringLiteral("card"));
            EXPECT_NEAR(double(cash->width()) / cash->height(), 3.6, 0.2);
            EXPECT_EQ(card->y(), cash->y());
            // The mixed payment is the fourth method with a customer and the third without, so in
            // two columns it falls in the second row both times.
            EXPECT_GT(view.methodTile(QStringLiteral("karma"))->y(), cash->y());
        }
        if (c.shot)
            grabToPng(host.get(), QSize(c.width, 900), QString::fromLatin1(c.shot));
    }
}

// The cart lines type their quantity in the wizard's inline box, which refuses absurd numbers.
TEST_F(OrderWizardPaymentStepTest, CartLinesTypeTheirQuantityInTheInlineBox)
{
    auto state = wizard(QStringLiteral("cash"));
    // The window is built here because step() would mount the payment step, not the cart.
    QWidget window;
    window.resize(720, 700);
    auto *cart = new OrderWizardCartStep(*state, &window);
    cart->resize(window.size());
    window.show();
    processEvents();
    // The stepper hands out its field as a more general type; submitValue() needs the wizard's own
    // class.
    auto *field = qobject_cast<OrderWizardQuantityField *>(
            cart->lineCard(QStringLiteral("p1"))->stepper()->field());
    ASSERT_NE(field, nullptr);
    // The rows build on each other: a lone comma is no number and 999999 is refused, so both leave
    // the 2.5 of the first row standing.
    const struct
    {
        const char *typed;
        double quantity;
    } cases[] = { { "2,5", 2.5 }, { ",", 2.5 }, { "999999", 2.5 }, { "12", 12 } };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        field->setText(QString::fromUtf8(c.typed));
        field->submitValue();
        processEvents();
        EXPECT_EQ(state->quantityOf(QStringLiteral("p1")), c.quantity);
    }
    // Zero takes the product out of the cart instead of keeping an empty line, which is why this
    // entry comes last.
    field->setText(QStringLiteral("0"));
    field->submitValue();
    processEvents();
    EXPECT_FALSE(state->hasProduct(QStringLiteral("p1")));
}

} // namespace
} // namespace korvane::test
