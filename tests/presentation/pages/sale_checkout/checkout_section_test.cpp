#include "presentation/pages/sales/checkout_section.h"

#include "platform/router/router.h"
#include "presentation/pages/customers_form/customer_form_fixture.h"
#include "presentation/widgets/cash_payment_dialog.h"
#include "presentation/widgets/discount_dialog.h"
#include "presentation/widgets/karma_payment_summary_bar.h"
#include "presentation/widgets/keypad.h"
#include "presentation/widgets/overlay_dialog.h"
#include "providers/app/database_providers.h"
#include "providers/app/router_providers.h"
#include "providers/hardware/hardware_providers.h"
#include "providers/sales/sales_flow_controller.h"
#include "providers/settings/settings_providers.h"
#include "support/widget_screenshot.h"

#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace korvane::test {
namespace {

// What the cart held when the submit action ran: the payment choice the sale will read.
struct SubmittedCart
{
    QString method;
    double paid = 0.0;
    double cashTendered = 0.0;
    double card = 0.0;
    double debt = 0.0;
};

// The section over the real cart state holder, in a window over a real legacy database, the
// way the screen wires it: the cart's values in, the cart's actions out, a recorded submit.
class CheckoutSectionTest : public CustomerScreenTest
{
protected:
    void SetUp() override
    {
        CustomerScreenTest::SetUp();
        std::vector<Route> routes = {
            { .path = QStringLiteral("/sales"), .name = QStringLiteral("sales") },
            { .path = QStringLiteral("/hardware"), .name = QStringLiteral("hardware") },
        };
        router = std::make_shared<Router>(std::move(routes), nullptr, QStringLiteral("/sales"));
        std::vector<ProviderOverride> overrides = customerOverrides();
        overrides.push_back(routerProvider.overrideWithValue(router));
        box = std::make_unique<Container>(std::move(overrides));
    }

    void open(int width = 540, int height = 768)
    {
        flow = box->read(salesFlowProvider);
        auto *screen = new QWidget;
        auto *column = new QVBoxLayout(screen);
        column->setContentsMargins(0, 0, 0, 0);
        column->addStretch(1);
        section = new CheckoutSection(*box);
        section->setActions(CheckoutSection::Actions::forCart(flow, [this] {
            const SalesFlowState &s = flow->state();
            submitted.push_back({ s.paymentMethod,
                                  s.paidAmount,
                                  s.karmaCashTendered,
                                  s.karmaCard,
                                  s.karmaDebt });
        }));
        box->listen(salesFlowProvider, section, [this] {
            section->setInputs(CheckoutSection::Inputs::of(flow->state()));
        });
        section->setInputs(CheckoutSection::Inputs::of(flow->state()));
        column->addWidget(section);
        mount(screen, QSize(width, height));
        waitUntil([&] { return box->read(settingsNotifierProvider)->state().hasValue(); });
        processEvents();
    }

    void addProduct(double price, const QString &id = QStringLiteral("p1"))
    {
        ProductEntity product;
        product.id = id;
        product.name = QStringLiteral("Ürün ") + id;
        product.price = price;
        flow->addToCart(product);
        processEvents();
    }

    static CustomerEntity customer()
    {
        CustomerEntity c;
        c.id = QStringLiteral("c-1");
        c.name = QStringLiteral("Ayşe Yılmaz");
        c.phone = QStringLiteral("05321234567");
        return c;
    }

    void setTerminal(bool configured)
    {
        HardwareConfig config;
        config.posHost = configured ? QStringLiteral("127.0.0.1") : QString();
        saveHardwareConfig(*box->read(sharedPreferencesProvider), config);
        box->invalidate(hardwareConfigProvider);
        processEvents();
    }

    void setLocked(bool locked)
    {
        CutoffMaintenanceState state;
        state.phase = locked ? CutoffMaintenancePhase::locked : CutoffMaintenancePhase::idle;
        box->read(cutoffMaintenanceStateProvider)->setState(state);
        processEvents();
    }

    static void typeInto(QLineEdit *field, const QString &text)
    {
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, text);
        processEvents();
    }

    // A dialog on its way out counts as closed: it deletes itself once its animation ends.
    CashPaymentDialog *shownCashDialog() const
    {
        for (auto *dialog : window->findChildren<CashPaymentDialog *>())
            if (HostOverlay *overlay = HostOverlay::containing(dialog); !overlay->isFinishing())
                return dialog;
        return nullptr;
    }
    bool cashDialogOpen() const { return shownCashDialog() != nullptr; }

    void enterKarma()
    {
        click(section->mixButton());
        processEvents();
        ASSERT_EQ(flow->state().paymentMethod, u"karma");
    }

    std::shared_ptr<Router> router;
    std::shared_ptr<SalesFlowNotifier> flow;
    CheckoutSection *section = nullptr;
    std::vector<SubmittedCart> submitted;
};

// Which payment presses are open, under each reason to refuse them.
TEST_F(CheckoutSectionTest, PaymentButtonsFollowTheDisabledState)
{
    struct Row
    {
        const char *name;
        bool items;
        bool discountAll;
        bool submitting;
        bool locked;
        bool terminal;
        bool withCustomer;
        bool cash, card, credit, mix;
        const char *cardLabel;
        const char *creditSubtitle;
    };
    const Row rows[] = {
        { "open with customer",
          true,
          false,
          false,
          false,
          true,
          true,
          true,
          true,
          true,
          true,
          "KART",
          "₺100.00" },
        { "no customer",
          true,
          false,
          false,
          false,
          true,
          false,
          true,
          true,
          false,
          true,
          "KART",
          "Müşteri Seçin" },
        { "no terminal",
          true,
          false,
          false,
          false,
          false,
          true,
          true,
          true,
          true,
          true,
          "POS YOK",
          "₺100.00" },
        { "submitting",
          true,
          false,
          true,
          false,
          true,
          false,
          false,
          false,
          false,
          false,
          "KART",
          "₺100.00" },
        { "locked",
          true,
          false,
          false,
          true,
          true,
          true,
          false,
          false,
          false,
          false,
          "KART",
          "₺100.00" },
        { "locked without terminal",
          true,
          false,
          false,
          true,
          false,
          true,
          false,
          true,
          false,
          false,
          "POS YOK",
          "₺100.00" },
        { "empty cart",
          false,
          false,
          false,
          false,
          true,
          true,
          false,
          false,
          false,
          false,
          "KART",
          "₺0.00" },
        { "discount of the whole subtotal",
          true,
          true,
          false,
          false,
          false,
          false,
          false,
          true,
          false,
          false,
          "POS YOK",
          "₺0.00" },
    };
    open();
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        flow->clearCart();
        if (row.items)
            addProduct(100.0);
        if (row.discountAll)
            flow->setDiscount(100.0);
        flow->selectCustomer(row.withCustomer ? std::optional(customer()) : std::nullopt);
        setTerminal(row.terminal);
        setLocked(row.locked);
        CheckoutSection::Inputs inputs = CheckoutSection::Inputs::of(flow->state());
        inputs.submitting = row.submitting;
        section->setInputs(inputs);
        processEvents();

        EXPECT_EQ(section->cashButton()->isEnabled(), row.cash);
        EXPECT_EQ(section->cardButton()->isEnabled(), row.card);
        EXPECT_EQ(section->creditButton()->isEnabled(), row.credit);
        EXPECT_EQ(section->mixButton()->isEnabled(), row.mix);
        EXPECT_EQ(section->cardButton()->text(), QString::fromUtf8(row.cardLabel));
        EXPECT_EQ(section->creditButton()->subtitle(), QString::fromUtf8(row.creditSubtitle));
        EXPECT_EQ(section->lockWarning()->isVisible(), row.locked);
        EXPECT_EQ(section->discountChip()->isEnabled(), row.items);
        if (!row.terminal) {
            EXPECT_EQ(section->cardButton()->subtitle(), u"Ayarlardan tanımla →");
        }
    }
    // A refused button takes no press.
    click(section->cashButton());
    processEvents();
    EXPECT_FALSE(window->findChild<CashPaymentDialog *>());
    EXPECT_TRUE(submitted.empty());
}

TEST_F(CheckoutSectionTest, LockInMixedModeLeavesOnlyCancel)
{
    open();
    addProduct(100.0);
    enterKarma();
    typeInto(section->cashField(), QStringLiteral("100"));
    EXPECT_TRUE(section->karmaConfirmButton()->isEnabled());
    setLocked(true);
    EXPECT_TRUE(section->lockWarning()->isVisible());
    EXPECT_FALSE(section->karmaConfirmButton()->isEnabled());
    EXPECT_TRUE(section->karmaCancelButton()->isEnabled());
    click(section->karmaCancelButton());
    processEvents();
    EXPECT_EQ(flow->state().paymentMethod, u"cash");
    EXPECT_TRUE(section->cashField()->text().isEmpty());
}

TEST_F(CheckoutSectionTest, NoTerminalButtonOpensTheDeviceSettingsEvenWhileRefused)
{
    open();
    setTerminal(false);
    setLocked(true);
    click(section->cardButton());
    processEvents();
    EXPECT_EQ(router->current().state.path, u"/hardware");
    EXPECT_TRUE(submitted.empty());
}

// The split of a 100.00 total as typed: validity, the hint line, the strip's tiles and the
// confirm button.
TEST_F(CheckoutSectionTest, MixedSplitHintsAndSummaryTiles)
{
    struct Row
    {
        const char *cash;
        const char *card;
        const char *credit;
        bool withCustomer;
        bool valid;
        const char *hint;
        const char *thirdCaption;
        const char *thirdValue;
        const char *thirdBadge;
        const char *remainder;
        const char *confirmSubtitle;
    };
    const Row rows[] = {
        { "50",
          "50",
          "",
          false,
          true,
          "",
          "KALAN",
          "₺0.00",
          "Tamam",
          "Kalan: ₺0.00",
          "₺50.00 N + ₺50.00 K" },
        { "80",
          "50",
          "",
          false,
          true,
          "Para üstü: ₺30.00",
          "KALAN",
          "₺0.00",
          "Tamam",
          "Kalan: ₺0.00",
          "₺80.00 N + ₺50.00 K" },
        { "",
          "80",
          "40",
          true,
          false,
          "Kart ve vadeli toplamı satış tutarını aşıyor",
          "KALAN",
          "₺0.00",
          "",
          "Kalan: ₺0.00",
          "₺0.00 N + ₺80.00 K + ₺40.00 V" },
        { "30",
          "",
          "",
          false,
          false,
          "₺70.00 eksik",
          "KALAN",
          "₺70.00",
          "Eksik",
          "Kalan: ₺70.00",
          "₺30.00 N + ₺0.00 K" },
        { "50",
          "",
          "50",
          true,
          true,
          "",
          "VADELİ BORÇ",
          "₺50.00",
          "Vadeli",
          "Kalan: ₺0.00",
          "₺50.00 N + ₺0.00 K + ₺50.00 V" },
        { "12,5",
          "87,5",
          "",
          false,
          true,
          "",
          "KALAN",
          "₺0.00",
          "Tamam",
          "Kalan: ₺0.00",
          "₺12.50 N + ₺87.50 K" },
        { "1.2.3", "", "", false, false, "", "KALAN", "₺100.00", "Eksik", "", "₺0.00 N + ₺0.00 K" },
    };
    open();
    addProduct(100.0);
    enterKarma();
    for (const Row &row : rows) {
        SCOPED_TRACE(std::string(row.cash) + "/" + row.card + "/" + row.credit);
        flow->selectCustomer(row.withCustomer ? std::optional(customer()) : std::nullopt);
        processEvents();
        typeInto(section->cashField(), QString::fromUtf8(row.cash));
        typeInto(section->cardField(), QString::fromUtf8(row.card));
        if (row.withCustomer)
            typeInto(section->creditField(), QString::fromUtf8(row.credit));

        EXPECT_EQ(section->karmaResult().isValid, row.valid);
        EXPECT_EQ(section->splitBadge()->isVisible(), row.valid);
        EXPECT_EQ(section->karmaConfirmButton()->isEnabled(), row.valid);
        EXPECT_EQ(section->hintLabel()->isVisible() ? section->hintLabel()->text() : QString(),
                  QString::fromUtf8(row.hint));
        const KarmaSummaryTile third
                = KarmaPaymentSummaryBar::thirdTile(section->summaryBar()->values());
        EXPECT_EQ(third.caption, QString::fromUtf8(row.thirdCaption));
        EXPECT_EQ(third.value, QString::fromUtf8(row.thirdValue));
        EXPECT_EQ(third.badge, QString::fromUtf8(row.thirdBadge));
        EXPECT_EQ(section->remainderLabel()->isVisible() ? section->remainderLabel()->text()
                                                         : QString(),
                  QString::fromUtf8(row.remainder));
        EXPECT_EQ(section->karmaConfirmButton()->subtitle(),
                  QString::fromUtf8(row.confirmSubtitle));
        EXPECT_EQ(section->creditFieldBox()->isVisible(), row.withCustomer);
        // Every keystroke reached the cart.
        EXPECT_DOUBLE_EQ(flow->state().karmaCard, section->karmaCard());
        EXPECT_DOUBLE_EQ(flow->state().karmaDebt, section->karmaDebt());
        for (QLineEdit *field :
             { section->cashField(), section->cardField(), section->creditField() })
            field->clear();
    }
}

TEST_F(CheckoutSectionTest, FillButtonWritesWhatIsLeftIntoItsField)
{
    open();
    addProduct(100.0);
    enterKarma();
    // Kuruş survive the subtraction.
    typeInto(section->cashField(), QStringLiteral("33,33"));
    EXPECT_EQ(section->fillButton(1)->text(), u"+₺66.67");
    typeInto(section->cashField(), QStringLiteral("30"));
    QToolButton *cardFill = section->fillButton(1);
    ASSERT_TRUE(cardFill->isVisible());
    EXPECT_EQ(cardFill->text(), u"+₺70.00");
    EXPECT_FALSE(section->fillButton(2)->isVisible()); // no customer, no credit field
    click(cardFill);
    processEvents();
    EXPECT_EQ(section->cardField()->text(), u"70,00");
    EXPECT_DOUBLE_EQ(flow->state().karmaCard, 70.0);
    EXPECT_DOUBLE_EQ(flow->state().karmaCashTendered, 30.0);
    EXPECT_TRUE(section->karmaConfirmButton()->isEnabled());
}

TEST_F(CheckoutSectionTest, EmptiedCartEmptiesTheSplitFields)
{
    open();
    addProduct(100.0);
    enterKarma();
    typeInto(section->cashField(), QStringLiteral("30"));
    typeInto(section->cardField(), QStringLiteral("20"));
    flow->clearCart();
    processEvents();
    EXPECT_TRUE(section->cashField()->text().isEmpty());
    EXPECT_TRUE(section->cardField()->text().isEmpty());
}

// Each press sets the method and the amounts on the cart and only then reaches the sale.
TEST_F(CheckoutSectionTest, PaymentPressesReachTheSaleWithTheirValues)
{
    open();
    addProduct(150.0);
    setTerminal(true);

    // Cash: 200 typed on the keypad.
    click(section->cashButton());
    auto *cash = openOverlay<OverlayDialog>();
    ASSERT_TRUE(cash);
    auto *dialog = shownCashDialog();
    ASSERT_TRUE(dialog);
    for (const char *key : { "2", "0", "0" })
        click(dialog->keypad()->key(QString::fromUtf8(key)));
    click(dialog->completeButton());
    processEvents();
    ASSERT_EQ(submitted.size(), 1u);
    EXPECT_EQ(submitted[0].method, u"cash");
    EXPECT_DOUBLE_EQ(submitted[0].paid, 200.0);
    EXPECT_TRUE(waitUntil([&] { return !cashDialogOpen(); }));

    // "Tam Tutar": exactly the total.
    click(section->cashButton());
    ASSERT_TRUE(openOverlay<OverlayDialog>());
    dialog = shownCashDialog();
    ASSERT_TRUE(dialog);
    click(dialog->exactButton());
    ASSERT_TRUE(waitUntil([&] { return submitted.size() == 2; }));
    EXPECT_EQ(submitted[1].method, u"cash");
    EXPECT_DOUBLE_EQ(submitted[1].paid, 150.0);
    EXPECT_TRUE(waitUntil([&] { return !cashDialogOpen(); }));

    click(section->cardButton());
    ASSERT_EQ(submitted.size(), 3u);
    EXPECT_EQ(submitted[2].method, u"card");
    EXPECT_DOUBLE_EQ(submitted[2].paid, 150.0);

    flow->selectCustomer(customer());
    processEvents();
    click(section->creditButton());
    ASSERT_EQ(submitted.size(), 4u);
    EXPECT_EQ(submitted[3].method, u"debt");
    EXPECT_DOUBLE_EQ(submitted[3].paid, 0.0);

    enterKarma();
    typeInto(section->cashField(), QStringLiteral("100"));
    typeInto(section->cardField(), QStringLiteral("20"));
    typeInto(section->creditField(), QStringLiteral("30"));
    click(section->karmaConfirmButton());
    ASSERT_EQ(submitted.size(), 5u);
    EXPECT_EQ(submitted[4].method, u"karma");
    EXPECT_DOUBLE_EQ(submitted[4].cashTendered, 100.0);
    EXPECT_DOUBLE_EQ(submitted[4].card, 20.0);
    EXPECT_DOUBLE_EQ(submitted[4].debt, 30.0);
    EXPECT_DOUBLE_EQ(submitted[4].paid, 120.0);
}

TEST_F(CheckoutSectionTest, CreditTypedBeforeTheCustomerWentIsRefused)
{
    open();
    addProduct(100.0);
    flow->selectCustomer(customer());
    enterKarma();
    typeInto(section->cashField(), QStringLiteral("100"));
    typeInto(section->creditField(), QStringLiteral("20"));
    flow->selectCustomer(std::nullopt);
    processEvents();
    EXPECT_FALSE(section->creditFieldBox()->isVisible());
    EXPECT_DOUBLE_EQ(section->karmaDebt(), 0.0);
    ASSERT_TRUE(section->karmaConfirmButton()->isEnabled());
    click(section->karmaConfirmButton());
    processEvents();
    EXPECT_TRUE(submitted.empty());
    EXPECT_EQ(shownNotice(), u"Veresiye/Borç kaydı için müşteri seçilmesi zorunludur!");
    EXPECT_EQ(window->shown()->backgroundColor, QColor(0xDC, 0x26, 0x26));
}

TEST_F(CheckoutSectionTest, DiscountChipWritesTheDiscountIntoTheCart)
{
    open();
    addProduct(200.0);
    EXPECT_EQ(section->discountChip()->text(), u"İndirim");
    EXPECT_FALSE(section->subtotalLabel()->isVisible());
    click(section->discountChip());
    ASSERT_TRUE(openOverlay<OverlayDialog>());
    auto *dialog = window->findChild<DiscountDialog *>();
    ASSERT_TRUE(dialog);
    click(dialog->percentageModeButton());
    for (QPushButton *preset : dialog->presetChips())
        if (preset->text().contains(u"10"))
            click(preset);
    click(dialog->applyButton());
    processEvents();
    EXPECT_DOUBLE_EQ(flow->state().discountAmount, 20.0);
    EXPECT_EQ(section->discountChip()->text(), u"İndirim: -₺20.00");
    EXPECT_TRUE(section->subtotalLabel()->isVisible());
    EXPECT_EQ(section->subtotalLabel()->text(), u"₺200.00");
    EXPECT_EQ(section->totalLabel()->text(), u"₺180.00");
    EXPECT_EQ(section->cashButton()->subtitle(), u"₺180.00");
}

TEST_F(CheckoutSectionTest, Screenshots)
{
    for (int width : { 540, 420, 390 }) {
        open(width, 768);
        const QString suffix = QString::number(width);
        flow->clearCart();
        addProduct(240.0);
        flow->setDiscount(24.0);
        setTerminal(width != 390);
        grabToPng(
                window.get(), QSize(width, 768), QStringLiteral("sale_checkout_buttons_") + suffix);
        flow->selectCustomer(customer());
        enterKarma();
        typeInto(section->cashField(), QStringLiteral("100"));
        typeInto(section->cardField(), QStringLiteral("50"));
        grabToPng(window.get(), QSize(width, 768), QStringLiteral("sale_checkout_karma_") + suffix);
        typeInto(section->cashField(), QStringLiteral("200"));
        grabToPng(window.get(),
                  QSize(width, 768),
                  QStringLiteral("sale_checkout_karma_change_") + suffix);
        click(section->karmaCancelButton());
        setLocked(true);
        grabToPng(
                window.get(), QSize(width, 768), QStringLiteral("sale_checkout_locked_") + suffix);
        setLocked(false);
    }
}

} // namespace
} // namespace korvane::test
