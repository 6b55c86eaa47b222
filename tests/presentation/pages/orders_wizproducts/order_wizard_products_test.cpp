/*
 * Runs the wizard's product step, cart step and weight dialog over a small catalogue in SQLite and
 * checks mainly what ends up in the cart. A test calls seedWizardCatalogue() first and then one of
 * the open functions, which go through openState() to sign in and create the order state that test
 * and widgets share. Scans are sent as timed key presses to the window, with the gaps measured on
 * a manual clock, and reach the cart through the scan input tied to the product step.
 */
#include "presentation/pages/products/product_page_fixture.h"

#include "domain/services/scale_barcode_parser.h"
#include "infrastructure/repositories/sqlite_product_repository.h"
#include "presentation/pages/orders/order_creation_dialog_state.h"
#include "presentation/pages/orders/order_wizard_cart_step.h"
#include "presentation/pages/orders/order_wizard_line_stepper.h"
#include "presentation/pages/orders/order_wizard_product_card.h"
#include "presentation/pages/orders/order_wizard_product_step.h"
#include "presentation/pages/orders/order_wizard_scan_input.h"
#include "presentation/pages/orders/order_wizard_weight_dialog.h"
#include "presentation/pages/products/product_list_model.h"
#include "providers/catalog/product_filter_providers.h"
#include "providers/catalog/product_providers.h"
#include "support/widget_screenshot.h"

#include <QAbstractButton>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace korvane {
namespace {

using test::processEvents;
using test::waitUntil;

// The wizard's product and cart steps over a real catalogue, in a window with the notification
// strip, the program's clock a manual one so scanner keys can be timed.
class OrderWizardProductsTest : public test::ProductPageTest
{
protected:
    void TearDown() override
    {
        // The steps were built on the state and the state on the box, so they are let go in
        // reverse order before the base class cleans up.
        window.reset();
        state.reset();
        ProductPageTest::TearDown();
    }

    // The four products differ on purpose: 42 is sold by weight, 77 has 3 in stock against a
    // minimum of 5, 88 has none, and 99 has a long name and ample stock. Each sku is "8690"
    // followed by the id, so 77 is scanned as 869077. Seed before opening a step, so that the
    // lists load with these rows.
    void seedWizardCatalogue()
    {
        gateway.transaction([&] {
            addProduct({ .id = "42", .name = "Kaşar", .category = "Şarküteri", .price = 120.0,
                         .quantity = 30, .saleType = "weighed" });
            addProduct({ .id = "77", .name = "Ekmek", .category = "Fırın", .price = 10.0,
                         .quantity = 3, .minStock = 5 });
            addProduct({ .id = "88", .name = "Süt 1 L", .category = "içecek", .price = 32.5,
                         .quantity = 0 });
            addProduct({ .id = "99", .name = "Zeytinyağı Sızma 1 L Teneke Kutu", .category = "Gıda",
                         .price = 289.9, .quantity = 40 });
            // A scanner code has at least three characters; the short ids stand for typed codes.
            gateway.rawUpdate(QStringLiteral("UPDATE products SET sku = '8690' || id"), {});
        });
    }

    void openState()
    {
        // A fixed starting time, from which wedgeScan() is handed the clock to time its keys.
        clock->set(QDateTime(QDate(2026, 12, 15), QTime(10, 0)));
        // The override makes the product lists read the test's own database, where the seeded rows
        // are.
        signIn(user(UserRole::owner),
               { productRepositoryProvider.overrideWithValue(
                       std::make_shared<SqliteProductRepository>(
                               std::make_shared<DbGatewayImpl>(database))) });
        state = std::make_unique<OrderCreationDialogState>(*box);
    }

    // The product step with the wizard's scans, on step 1, once both lists have loaded.
    void openProductStep(QSize size = QSize(1000, 700))
    {
        openState();
        auto *wizard = new QWidget;
        auto *column = new QVBoxLayout(wizard);
        column->setContentsMargins(0, 0, 0, 0);
        productStep = new OrderWizardProductStep(*state, wizard);
        column->addWidget(productStep);
        scans = new OrderWizardScanInput(*state, wizard);
        productStep->setScanInput(scans);
        // Scans are taken on step 1 alone, so without this line they would leave the cart
        // untouched.
        state->setCurrentStep(1);
        mount(wizard, size);
        // The order page's list and the catalogue load separately, and further pages may still be
        // on their way; product() looks things up in the second list.
        ASSERT_TRUE(waitUntil([&] {
            return box->read(ordersProductsControllerProvider)->state().hasValue()
                    && box->read(productsControllerProvider)->state().hasValue()
                    && !box->read(productLoadingMoreProvider)->state();
        }, 5000));
        processEvents();
    }

    OrderWizardCartStep *openCartStep(QSize size = QSize(1000, 700))
    {
        openState();
        auto *step = new OrderWizardCartStep(*state, nullptr);
        mount(step, size);
        return step;
    }

    // The id must belong to a seeded product, as the result of the lookup is dereferenced at once.
    ProductEntity product(const char *id)
    {
        return *box->read(productsControllerProvider)->findProductByIdOrBarcode(QString::fromLatin1(id));
    }

    // The keys go to the window and not to a field, as from a scanner that types wherever the
    // focus is.
    void scan(const QString &code) { wedgeScan(window.get(), *clock, code); }

    // Builds a 13-digit scale label from "20", the item, the grams padded to five digits and a
    // check digit. Item "00042" with 1250 g gives 200004201250 before the check digit. The item
    // must have five characters, or the first part is not 12 digits long.
    static QString weightLabel(const char *item, int grams, bool rightCheckDigit = true)
    {
        const QString first12 = QStringLiteral("20") + QString::fromLatin1(item)
                + QStringLiteral("%1").arg(grams, 5, 10, QLatin1Char('0'));
        const int check = ScaleBarcodeParser::calculateEan13CheckDigit(first12);
        // Adding one modulo 10 gives a digit that is wrong for sure yet still single: 9 turns into
        // 0.
        return first12 + QString::number(rightCheckDigit ? check : (check + 1) % 10);
    }

    // The cart as "id=quantity" in its order.
    QStringList cart() const
    {
        // QString::number() prints six significant digits, so 3.0 reads "3", but
        // 0.7999999999999999 would read "0.8"; an exact check has to use quantityOf().
        QStringList lines;
        for (const OrderCartLine &line : state->_cart())
            lines << line.product.id + u'=' + QString::number(line.quantity);
        return lines;
    }

    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    // Takes the clock above, so it must stay declared after it: members are initialised in the
    // order of their declaration.
    ScopedClock scopedClock { clock };
    std::unique_ptr<OrderCreationDialogState> state;
    // Both stay null until openProductStep() and belong to the widget tree, so they are not valid
    // after the window is reset.
    OrderWizardProductStep *productStep = nullptr;
    OrderWizardScanInput *scans = nullptr;
};

TEST_F(OrderWizardProductsTest, CartStepsMoveByATenthOfAKiloOrOnePieceWithoutRemainders)
{
    seedWizardCatalogue();
    OrderWizardCartStep *step = openCartStep();
    enum class Press { plus, minus, type };
    // `start` is put straight into the state, and `typed` matters only for Press::type.
    struct Case
    {
        const char *name;
        const char *id;
        double start;
        Press press;
        double typed;
        QStringList expected;
    };
    // A press moves 42 by 0.1 and 77 by 1, and a line that would reach zero or less is removed, as
    // with 0.5 − 1. Typing may leave part of a piece, and minus then goes from 1.5 to 0.5.
    const Case cases[] = {
        { "0.7 kg plus", "42", 0.7, Press::plus, 0, { "42=0.8" } },
        { "1.2 kg minus", "42", 1.2, Press::minus, 0, { "42=1.1" } },
        { "0.1 kg minus removes", "42", 0.1, Press::minus, 0, {} },
        { "one piece minus removes", "77", 1, Press::minus, 0, {} },
        { "typed 1.5 pieces", "77", 2, Press::type, 1.5, { "77=1.5" } },
        { "1.5 pieces minus", "77", 1.5, Press::minus, 0, { "77=0.5" } },
        { "0.5 pieces minus removes", "77", 0.5, Press::minus, 0, {} },
        { "typed 0 removes", "77", 3, Press::type, 0, {} },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each row starts from a cart holding its own line only, so its card is fetched afresh.
        state->clearCart();
        state->setQuantity(product(c.id), c.start);
        OrderWizardCartLineCard *card = step->lineCard(QString::fromLatin1(c.id));
        ASSERT_TRUE(card);
        if (c.press == Press::plus) {
            QTest::mouseClick(card->stepper()->plusButton(), Qt::LeftButton);
        } else if (c.press == Press::minus) {
            QTest::mouseClick(card->stepper()->minusButton(), Qt::LeftButton);
        } else {
            QLineEdit *field = card->stepper()->field();
            field->setFocus();
            // QString::number() writes a dot, while the quantity is typed with a comma: 1.5 is
            // entered as "1,5".
            type(field, QString::number(c.typed).replace(u'.', u','));
            // Return hands the typed quantity over to the cart.
            QTest::keyClick(field, Qt::Key_Return);
        }
        processEvents();
        EXPECT_EQ(cart(), c.expected);
        EXPECT_EQ(step->isEmptyShown(), c.expected.isEmpty());
    }
    // The plain sum would be 0.7999999999999999.
    state->setQuantity(product("42"), 0.7);
    step->plusLine(QStringLiteral("42"));
    EXPECT_EQ(state->quantityOf(QStringLiteral("42")), 0.8);
}

TEST_F(OrderWizardProductsTest, TheCartSummaryCountsLinesQuantitiesAndTheDiscount)
{
    seedWizardCatalogue();
    OrderWizardCartStep *step = openCartStep();
    // 1.25 × 120 = 150 and 3 × 10 = 30 make the subtotal of 180; the badge simply adds kilograms
    // and pieces, 1.25 + 3 = 4.25.
    state->setQuantity(product("42"), 1.25);
    state->setQuantity(product("77"), 3);
    EXPECT_EQ(step->badgeLabel()->text(), "2 çeşit • 4.25 birim");
    EXPECT_EQ(step->totalQuantityLabel()->text(), "4.25 birim");
    EXPECT_EQ(step->subtotalLabel()->text(), "₺180.00");
    EXPECT_EQ(step->customerLabel()->text(), "Müşteri Seçilmedi");
    EXPECT_FALSE(step->phoneLabel()->isVisible());
    EXPECT_EQ(step->discountButton()->text(), "İskonto / İndirim Ekle");
    EXPECT_EQ(step->lineCard(QStringLiteral("77"))->categoryLabel()->text(), "FIRIN");
    EXPECT_EQ(step->lineCard(QStringLiteral("42"))->unitPriceLabel()->text(), "₺120.00 / kg");

    // The discount of 200 exceeds the subtotal of 180; it is still shown in full, and only the
    // total is held at 0.
    state->setDiscount(200);
    EXPECT_EQ(step->discountButton()->text(), "İndirimi Düzenle (-₺200.00)");
    EXPECT_EQ(step->discountLabel()->text(), "-₺200.00");
    // A discount above the lines leaves a total of 0, never below.
    EXPECT_EQ(step->totalLabel()->text(), "₺0.00");

    state->clearCart();
    // Built by hand because each seeded product has a price; with a subtotal of 0 there is nothing
    // to discount, so the button is disabled.
    ProductEntity gift;
    gift.id = QStringLiteral("free");
    gift.name = QStringLiteral("Hediye");
    gift.price = 0;
    state->setQuantity(gift, 1);
    EXPECT_FALSE(step->discountButton()->isEnabled());
}

TEST_F(OrderWizardProductsTest, TheCartIsSideBySideFrom720AndALineStacksBelow430)
{
    seedWizardCatalogue();
    // 720 is the narrowest width with both columns, and the resize to 719 below crosses that limit
    // by a single pixel.
    OrderWizardCartStep *step = openCartStep(QSize(720, 600));
    state->setQuantity(product("99"), 2);
    processEvents();
    EXPECT_TRUE(step->isSideBySide());
    window->resize(719, 600);
    processEvents();
    EXPECT_FALSE(step->isSideBySide());
    // The line follows a limit of its own: at 719 the page has lost its second column, but the
    // line stacks only when narrower still.
    EXPECT_FALSE(step->lineCard(QStringLiteral("99"))->isStacked());
    window->resize(420, 700);
    processEvents();
    EXPECT_TRUE(step->lineCard(QStringLiteral("99"))->isStacked());
}

TEST_F(OrderWizardProductsTest, ScansAddTheirProductOnlyOnTheProductStepWithTheSearchUnfocused)
{
    seedWizardCatalogue();
    openProductStep();
    state->setQuantity(product("42"), 0.5);

    // The label's 1250 g are added to the line and do not replace it: 0.5 + 1.25 = 1.75.
    scan(weightLabel("00042", 1250));
    EXPECT_EQ(cart(), QStringList { "42=1.75" });

    // A label that cannot be trusted is looked up as it stands and finds nothing.
    scan(weightLabel("00042", 1250, false));
    // The check digit is right this time, so it is the weight of 0 that makes the label unusable.
    scan(weightLabel("00042", 0));
    EXPECT_EQ(cart(), QStringList { "42=1.75" });

    // Three scans of a piece product, the last two in quick succession: one line of 3; an
    // out-of-stock product is added all the same.
    scan(QStringLiteral("869077"));
    scan(QStringLiteral("869077"));
    scan(QStringLiteral("869077"));
    scan(QStringLiteral("869088"));
    EXPECT_EQ(cart(), (QStringList { "42=1.75", "77=3", "88=1" }));

    // 99 is not in the cart yet, so a scan that got through on one of these steps would show as a
    // fourth line.
    for (int step : { 0, 2, 3 }) {
        SCOPED_TRACE(step);
        state->setCurrentStep(step);
        scan(QStringLiteral("869099"));
        EXPECT_EQ(cart().size(), 3);
    }

    // Back on step 1, so that the focus in the search field is the only thing left to hold the
    // scan off.
    state->setCurrentStep(1);
    state->setSearchOpen(true);
    processEvents();
    productStep->searchField()->setFocus();
    processEvents();
    // The state has to know about the focus before the scan, or the next check would prove
    // nothing.
    ASSERT_TRUE(state->_searchFocused());
    scan(QStringLiteral("869099"));
    EXPECT_EQ(cart().size(), 3);
    // The keys are not lost: they arrive in the search field as ordinary text.
    EXPECT_EQ(productStep->searchField()->text(), "869099");
}

TEST_F(OrderWizardProductsTest, KeysFurtherApartThanTheScannerTypesAreNoScan)
{
    seedWizardCatalogue();
    openProductStep();
    // A gap of 81 is just too long and 80 just short enough. The second scan yields one piece, so
    // the slow keys before it leave nothing behind that spoils it.
    wedgeScan(window.get(), *clock, QStringLiteral("869077"), 81);
    EXPECT_TRUE(cart().isEmpty());
    wedgeScan(window.get(), *clock, QStringLiteral("869077"), 80);
    EXPECT_EQ(cart(), QStringList { "77=1" });
}

TEST_F(OrderWizardProductsTest, TheKilogramEntryTakesPresetsAndCommasAndKeepsTheLastWeight)
{
    seedWizardCatalogue();
    openState();
    auto result = std::make_shared<std::optional<double>>();
    // The earlier weight of 0.75 fills the field and marks the matching 750 gr chip.
    OrderWizardWeightDialog dialog(product("42"), 0.75, result);
    EXPECT_EQ(dialog.field()->text(), "0.75");
    const auto checked = [&] {
        QStringList labels;
        for (QAbstractButton *chip : dialog.presetChips())
            if (chip->isChecked())
                labels << chip->text();
        return labels;
    };
    EXPECT_EQ(checked(), QStringList { "750 gr" });

    // The fifth chip stands for 1.5 kg, and 1.5 × 120 gives the line amount of 180.
    QTest::mouseClick(dialog.presetChips().at(4), Qt::LeftButton);
    EXPECT_EQ(dialog.kilograms(), 1.5);
    EXPECT_EQ(dialog.field()->text(), "1.5");
    EXPECT_EQ(dialog.lineAmountLabel()->text(), "₺180.00");

    // The comma is read as a decimal mark; 1.2 matches none of the presets, so no chip stays
    // checked.
    type(dialog.field(), QStringLiteral("1,2"));
    EXPECT_EQ(dialog.kilograms(), 1.2);
    EXPECT_TRUE(checked().isEmpty());
    type(dialog.field(), QStringLiteral("1a"));
    EXPECT_EQ(dialog.field()->text(), "1");

    dialog.field()->clear();
    // QLineEdit emits textEdited only for edits by the user and not for clear(), so the signal is
    // sent by hand.
    Q_EMIT dialog.field()->textEdited(QString());
    // An emptied field keeps the last weight, the 1 left over from "1a", and can still be added; a
    // typed 0 cannot.
    EXPECT_EQ(dialog.kilograms(), 1.0);
    EXPECT_TRUE(dialog.addButton()->isEnabled());
    type(dialog.field(), QStringLiteral("0"));
    EXPECT_FALSE(dialog.addButton()->isEnabled());

    // With an earlier weight of 0 the dialog starts at half a kilogram.
    OrderWizardWeightDialog fresh(product("42"), 0, result);
    EXPECT_EQ(fresh.kilograms(), 0.5);
}

TEST_F(OrderWizardProductsTest, ACardReadsItsStockAndATapAddsOrRefuses)
{
    seedWizardCatalogue();
    openProductStep();
    using Stock = OrderWizardProductCardLook::Stock;
    struct Case { const char *id; Stock stock; const char *badge; const char *category; };
    // 77 is low because 3 lies under its minimum of 5, and its badge names the unit; with ample
    // stock the badge is the bare number.
    const Case cases[] = {
        { "77", Stock::low, "3 adet", "FIRIN" },
        { "88", Stock::out, "Tükendi", "IçECEK" },
        { "99", Stock::normal, "40", "GıDA" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        const auto look = OrderWizardProductCardLook::of(product(c.id), 0);
        EXPECT_EQ(look.stock, c.stock);
        EXPECT_EQ(look.badgeText, QString::fromUtf8(c.badge));
        // QString::toUpper() follows no locale, so the expected texts become "IÇECEK" and "GIDA",
        // with a dotless capital I.
        EXPECT_EQ(look.category, QString::fromUtf8(c.category).toUpper());
    }
    EXPECT_DOUBLE_EQ(OrderWizardProductCardLook::of(product("88"), 0).opacity, 0.85);

    // A tap refuses a product without stock and says why, whereas a scan of the same product adds
    // it.
    test::awaitTask(productStep->_handleProductTap(product("88")));
    EXPECT_TRUE(cart().isEmpty());
    EXPECT_EQ(shownNotice(), "\"Süt 1 L\" stokta bulunmamaktadır (Stok: 0).");

    test::awaitTask(productStep->_handleProductTap(product("77")));
    // A second tap raises the existing line to 2 and opens no new one.
    test::awaitTask(productStep->_handleProductTap(product("77")));
    EXPECT_EQ(cart(), QStringList { "77=2" });
    processEvents();
    // The card has a stepper only while its product is in the cart, so the events above must have
    // run first.
    OrderWizardLineStepper *stepper = productStep->stepperOf(QStringLiteral("77"));
    ASSERT_TRUE(stepper);
    QTest::mouseClick(stepper->plusButton(), Qt::LeftButton);
    EXPECT_EQ(cart(), QStringList { "77=3" });
    // Three presses take the line from 3 to 0, which removes it and, once events have run, the
    // stepper too.
    QTest::mouseClick(stepper->minusButton(), Qt::LeftButton);
    QTest::mouseClick(stepper->minusButton(), Qt::LeftButton);
    QTest::mouseClick(stepper->minusButton(), Qt::LeftButton);
    processEvents();
    EXPECT_TRUE(cart().isEmpty());
    EXPECT_FALSE(productStep->stepperOf(QStringLiteral("77")));
}

TEST_F(OrderWizardProductsTest, Screenshots)
{
    seedWizardCatalogue();
    openProductStep(QSize(1000, 700));
    state->setQuantity(product("99"), 2);
    processEvents();
    test::grabToPng(window.get(), QSize(1000, 700), QStringLiteral("order_wizard_product_grid"));

    auto result = std::make_shared<std::optional<double>>();
    OrderWizardWeightDialog dialog(product("42"), 0.75, result);
    test::grabToPng(&dialog, dialog.sizeHint(), QStringLiteral("order_wizard_kilogram_entry"));

    // The first state and window are released before openCartStep() signs in again and creates new
    // ones.
    state.reset();
    window.reset();
    OrderWizardCartStep *step = openCartStep(QSize(720, 640));
    test::grabToPng(window.get(), QSize(720, 640), QStringLiteral("order_wizard_cart_empty"));
    state->setQuantity(product("42"), 1.25);
    state->setQuantity(product("99"), 2);
    state->setDiscount(20);
    state->setNotesController(QStringLiteral("Kapıya bırakılsın."));
    Q_UNUSED(step);
    test::grabToPng(window.get(), QSize(720, 640), QStringLiteral("order_wizard_cart_720"));
    // The same cart just under the 720 limit for two columns, and next at a width where its lines
    // stack.
    test::grabToPng(window.get(), QSize(719, 900), QStringLiteral("order_wizard_cart_719"));
    test::grabToPng(window.get(), QSize(420, 900), QStringLiteral("order_wizard_cart_line_420"));
}

} // namespace
} // namespace korvane
