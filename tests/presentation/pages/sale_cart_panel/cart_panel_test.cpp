/*
 * Tests the sales cart panel with its line model, line delegate and quantity dialog. Most tests
 * run a full circle: a click or drag calls one of the panel's actions, the action changes the
 * SalesFlowNotifier, and its changed signal hands quantities and products back to the panel
 * through setCart. openCart builds that circle, so it must run before flow or panel is used, and
 * stored preferences must be written before it. The model and painting tests leave the notifier
 * out and call setCart themselves, which lets them compare announced rows and painted pixels
 * exactly.
 */
#include "presentation/pages/sales/cart_line_delegate.h"
#include "presentation/pages/sales/cart_line_model.h"
#include "presentation/pages/sales/cart_panel.h"
#include "presentation/pages/sales/cart_quantity_dialog.h"
#include "providers/sales/sales_flow_controller.h"

#include "infrastructure/database/database_fixture.h"
#include "platform/prefs/json_file_preferences.h"
#include "presentation/widgets/confirm_dialog.h"
#include "support/test_support.h"
#include "support/widget_screenshot.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QVariantAnimation>

#include <gtest/gtest.h>

#include <functional>

namespace korvane::test {
namespace {

// A product sold by the piece. The default stock of 0 means that the stock is unknown, not that
// none is left, and a fraction in the stock is cut off.
ProductEntity cartPiece(const char *id, const char *name, double price, double stock = 0)
{
    ProductEntity product;
    product.id = QString::fromUtf8(id);
    product.name = QString::fromUtf8(name);
    product.price = price;
    product.quantity = Number(static_cast<qint64>(stock));
    return product;
}

// A product sold by weight: the price is per kilogram, while cart quantities are whole grams, so
// 250 at a price of 120 costs 30.
ProductEntity cartWeighed(const char *id, const char *name, double pricePerKg)
{
    ProductEntity product = cartPiece(id, name, pricePerKg);
    product.saleType = QStringLiteral("weighed");
    product.minimumWeightGrams = 1;
    return product;
}

// The panel bound to the real cart state holder, saving to a real preference file.
class CartPanelTest : public LegacyDatabaseTest
{
protected:
    // The order of these members matters. The preference file lives in dir, and the panel's
    // actions call into flow. Members are destroyed in reverse, so the panel goes before the
    // notifier and the directory goes last.
    QTemporaryDir dir;
    std::shared_ptr<JsonFilePreferences> prefs
            = std::make_shared<JsonFilePreferences>(dir.filePath(QStringLiteral("prefs.json")));
    std::unique_ptr<SalesFlowNotifier> flow;
    std::unique_ptr<CartPanel> panel;

    void openCart()
    {
        // The gateway belongs to the fixture, so the shared_ptr made for the audit logger gets a
        // deleter that does nothing. The default one would delete the fixture's member.
        flow = std::make_unique<SalesFlowNotifier>(
                std::make_shared<CartPersistenceService>(prefs),
                std::make_shared<AuditLogger>(
                        std::shared_ptr<DbGateway>(&gateway, [](DbGateway *) {})));
        // Runs before the panel is connected, so nothing restored here reaches the panel by
        // signal.
        flow->restoreSession();
        // The panel never changes the cart itself: each action passes the product on to the
        // notifier, and the panel sees the outcome only through the signal connected below.
        panel = std::make_unique<CartPanel>(CartPanel::Actions {
                .clearCart = [this] { flow->clearCart(); },
                .decrement = [this](const ProductEntity &p) { flow->removeFromCart(p); },
                .increment =
                        [this](const ProductEntity &p) {
                            // The screen weighs on the scale here; a fixed 100 g stands in.
                            if (p.isWeighed())
                                flow->addMeasuredToCart(p, 100);
                            else
                                flow->addToCart(p);
                        },
                .remove = [this](const ProductEntity &p) { flow->deleteFromCart(p); },
                .setQuantity
                = [this](const ProductEntity &p, qint64 q) { flow->updateQuantity(p, q); },
        });
        // The panel is the context object, so the connection ends with it and the lambda cannot
        // run on a deleted panel.
        QObject::connect(flow.get(), &StateNotifierBase::changed, panel.get(), [this] {
            panel->setCart(flow->state().cartQuantities, flow->state().cartProducts);
        });
        // Hands over the restored state, for which no signal came through the connection.
        panel->setCart(flow->state().cartQuantities, flow->state().cartProducts);
        panel->resize(420, 600);
        panel->show();
    }

    QString lineText(int row, int role) const
    {
        return panel->model()->index(row).data(role).toString();
    }

    // Clicks the centre of one part of a line, chosen by a pointer to a Geometry member such as
    // plus or minus. The rectangles come from the delegate's own geometry function and differ for
    // weighed lines. Actions can reorder the lines, so a row number has to be looked up again
    // after each of them.
    void clickOnLine(int row, QRect CartLineDelegate::Geometry::*part)
    {
        const QRect cell = panel->list()->visualRect(panel->model()->index(row));
        const bool weighed = panel->model()->index(row).data(CartLineModel::WeighedRole).toBool();
        QTest::mouseClick(panel->list()->viewport(),
                          Qt::LeftButton,
                          {},
                          (CartLineDelegate::geometry(cell, weighed).*part).center());
    }
};

TEST_F(CartPanelTest, LinesShowPriceQuantityAndTotalNewestFirst)
{
    openCart();
    auto *footer = new QLabel(QStringLiteral("checkout"));
    panel->setFooter(footer);
    processEvents();
    EXPECT_TRUE(footer->isVisible());
    EXPECT_TRUE(panel->showsEmptyState());
    EXPECT_TRUE(panel->countText().isEmpty());
    // isVisibleTo asks whether the button would show inside the panel, whatever the state of the
    // window.
    EXPECT_FALSE(panel->clearButton()->isVisibleTo(panel.get()));

    const ProductEntity cheese = cartWeighed("w1", "Kaşar", 120.0);
    const ProductEntity water = cartPiece("p1", "Su 0,5 L", 2.5);
    flow->addMeasuredToCart(cheese, 250);
    // updateQuantity sets a count outright while addToCart adds to it, so the last of these three
    // calls leaves exactly 1000 whatever the first two made of it.
    flow->updateQuantity(water, 1000);
    flow->addToCart(water);
    flow->updateQuantity(water, 1000);

    ASSERT_EQ(panel->model()->rowCount(), 2);
    EXPECT_FALSE(panel->showsEmptyState());
    struct Row
    {
        const char *price, *quantity, *total;
    };
    // Water was touched last and stands first: 1000 × 2.50 = 2500. The cheese is 0.250 kg × 120 =
    // 30. The dot in "1.000" groups thousands, the one in "0.250 kg" is a decimal point.
    const Row rows[] = { { "₺2.50", "1.000", "₺2500.00" }, { "₺120.00/kg", "0.250 kg", "₺30.00" } };
    for (int row = 0; row < 2; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(lineText(row, CartLineModel::UnitPriceTextRole),
                  QString::fromUtf8(rows[row].price));
        EXPECT_EQ(lineText(row, CartLineModel::QuantityTextRole),
                  QString::fromUtf8(rows[row].quantity));
        EXPECT_EQ(lineText(row, CartLineModel::LineTotalTextRole),
                  QString::fromUtf8(rows[row].total));
    }
    EXPECT_EQ(lineText(0, CartLineModel::StepperTextRole), QStringLiteral("1.000"));
    // A weighed line counts one.
    EXPECT_EQ(panel->countText(), QStringLiteral("1001 ürün"));
}

// Asserts nothing. It brings the panel and the dialog into states worth looking at and saves a
// picture of each.
TEST_F(CartPanelTest, Screenshots)
{
    openCart();
    test::grabToPng(panel.get(), QSize(420, 600), QStringLiteral("sale_cart_panel_empty"));
    flow->addMeasuredToCart(cartWeighed("w1", "Kaşar Peyniri Tam Yağlı", 120.0), 250);
    flow->addToCart(cartPiece("p1", "Su 0,5 L", 2.5));
    flow->updateQuantity(cartPiece("p1", "Su 0,5 L", 2.5), 1000);
    flow->addToCart(cartPiece(
            "p2", "Organik Tam Buğday Ekmeği Ekşi Mayalı Taş Fırın Dilimli Büyük Boy", 45.0));
    for (const int width : { 420, 390 })
        test::grabToPng(panel.get(),
                        QSize(width, 600),
                        QStringLiteral("sale_cart_panel_lines_%1").arg(width));
    // A long cart: the newest line still glowing, another being swiped away.
    for (int i = 0; i < 8; ++i)
        flow->addToCart(cartPiece(QStringLiteral("q%1").arg(i).toUtf8().constData(),
                                  QStringLiteral("Ürün %1").arg(i).toUtf8().constData(),
                                  10.0 + i));
    // Moves every glow to its end, so the picture does not depend on how long the lines took to
    // add. The newest line is then set back to 300 ms, partway through its glow.
    for (int i = 0; i < 8; ++i)
        panel->model()->highlightOf(QStringLiteral("q%1").arg(i))->setCurrentTime(800);
    panel->model()->highlightOf(QStringLiteral("q7"))->setCurrentTime(300);
    panel->delegate()->setSwipe(QStringLiteral("q5"), 120);
    test::grabToPng(panel.get(), QSize(420, 768), QStringLiteral("sale_cart_panel_long"));
    panel->delegate()->setSwipe(QString(), 0);
    auto result = std::make_shared<std::optional<qint64>>();
    CartQuantityDialog dialog(cartPiece("p3", "Çay 1 kg", 5.0, 12), 3, result);
    // The field opens with the current quantity of 3, which has to go before typing. The 13 then
    // exceeds the stock of 12, so the picture includes the error.
    dialog.field()->clear();
    QTest::keyClicks(dialog.field(), QStringLiteral("13"));
    // heightForWidth gives -1 for a widget whose height does not depend on its width, and the size
    // hint is used in that case.
    test::grabToPng(&dialog,
                    QSize(400,
                          dialog.heightForWidth(400) > 0 ? dialog.heightForWidth(400)
                                                         : dialog.sizeHint().height()),
                    QStringLiteral("sale_cart_quantity_dialog"));
}

TEST_F(CartPanelTest, StepperQuantityDialogAndReweighGoThroughTheActions)
{
    openCart();
    const ProductEntity bread = cartPiece("p1", "Ekmek", 10.0);
    const ProductEntity milk = cartPiece("p2", "Süt", 30.0);
    flow->addToCart(bread);
    flow->addToCart(milk);
    // The newest line is on top, so the milk is row 0 and the bread row 1.
    ASSERT_EQ(panel->model()->rowOf(QStringLiteral("p2")), 0);

    // One more of the bottom line brings it to the top.
    clickOnLine(1, &CartLineDelegate::Geometry::plus);
    EXPECT_EQ(panel->model()->rowOf(QStringLiteral("p1")), 0);
    // find returns a pointer that is null for a product not in the cart, so it is dereferenced
    // only where the line must exist.
    EXPECT_EQ(*flow->state().cartQuantities.find(QStringLiteral("p1")), 2);
    EXPECT_EQ(panel->countText(), QStringLiteral("3 ürün"));

    // Minus on a line of one removes it.
    clickOnLine(panel->model()->rowOf(QStringLiteral("p2")), &CartLineDelegate::Geometry::minus);
    EXPECT_EQ(flow->state().cartQuantities.find(QStringLiteral("p2")), nullptr);
    EXPECT_EQ(panel->model()->rowCount(), 1);

    // The typed quantity keeps the line's place.
    flow->addMeasuredToCart(cartWeighed("w1", "Kaşar", 120.0), 250);
    clickOnLine(panel->model()->rowOf(QStringLiteral("p1")), &CartLineDelegate::Geometry::quantity);
    auto *dialog = panel->findChild<CartQuantityDialog *>();
    ASSERT_NE(dialog, nullptr);
    // The dialog starts from the line's current quantity, two after the click on plus.
    EXPECT_EQ(dialog->field()->text(), QStringLiteral("2"));
    dialog->field()->setText(QStringLiteral("7"));
    dialog->updateButton()->click();
    // The answer need not reach the cart within the click itself, so the test lets events run
    // until it does.
    ASSERT_TRUE(waitUntil(
            [&] { return *flow->state().cartQuantities.find(QStringLiteral("p1")) == 7; }));
    // The weighed line was added after the bread and holds row 0. A quantity typed in the dialog
    // does not lift the bread above it, unlike a click on plus.
    EXPECT_EQ(panel->model()->rowOf(QStringLiteral("p1")), 1);

    // A weighed line re-weighs: the new grams join the line, which comes to the top.
    clickOnLine(0, &CartLineDelegate::Geometry::quantity);
    // On a weighed line the quantity area leaves the grams alone; only the reweigh area below
    // changes them.
    EXPECT_EQ(*flow->state().cartQuantities.find(QStringLiteral("w1")), 250);
    // Lifts the bread to the top first, so that the weighed line has a place to rise from when it
    // is weighed again.
    clickOnLine(panel->model()->rowOf(QStringLiteral("p1")), &CartLineDelegate::Geometry::plus);
    clickOnLine(panel->model()->rowOf(QStringLiteral("w1")), &CartLineDelegate::Geometry::reweigh);
    // The 250 grams already there plus the fixed 100 from the increment action.
    EXPECT_EQ(*flow->state().cartQuantities.find(QStringLiteral("w1")), 350);
    EXPECT_EQ(panel->model()->rowOf(QStringLiteral("w1")), 0);
}

TEST_F(CartPanelTest, ALineGlowsWhenShownAndWhenItsQuantityChanges)
{
    openCart();
    const ProductEntity bread = cartPiece("p1", "Ekmek", 10.0);
    const ProductEntity milk = cartPiece("p2", "Süt", 30.0);
    flow->addToCart(bread);
    QVariantAnimation *glow = panel->model()->highlightOf(QStringLiteral("p1"));
    ASSERT_NE(glow, nullptr);
    EXPECT_EQ(glow->state(), QAbstractAnimation::Running);
    EXPECT_EQ(glow->duration(), 800);
    const QModelIndex line = panel->model()->index(0);
    // Read with no event loop in between, so the animation has not moved from its first colour.
    EXPECT_EQ(line.data(CartLineModel::HighlightColorRole).value<QColor>(),
              CartLineModel::kHighlightStart);
    // 800 is the full duration, so this finishes the animation at once, without waiting for the
    // clock.
    glow->setCurrentTime(800);
    EXPECT_EQ(panel->model()->index(0).data(CartLineModel::HighlightColorRole).value<QColor>(),
              CartLineModel::kHighlightEnd);

    // Another line coming leaves this one as it is; its own quantity changing lights it again.
    flow->addToCart(milk);
    // The pointer taken before the milk came is still good: a line keeps its animation object as
    // long as it is in the cart.
    EXPECT_EQ(glow->state(), QAbstractAnimation::Stopped);
    flow->updateQuantity(bread, 4);
    EXPECT_EQ(glow->state(), QAbstractAnimation::Running);

    flow->deleteFromCart(bread);
    // The line's animation goes with the line, so glow must not be used from here on.
    EXPECT_EQ(panel->model()->highlightOf(QStringLiteral("p1")), nullptr);
}

// A long cart repaints only what changed: each change announces the rows that read differently.
TEST(CartLineModelTest, AChangeAnnouncesOnlyTheLinesThatReadDifferently)
{
    struct Case
    {
        const char *label;
        std::function<void(CartQuantities &, CartProducts &)> change;
        // Expected row numbers, newest first: p1, p2 and p3 are added in that order, so p3 is row
        // 0 and p1 is row 2.
        QList<int> rows;
    };
    const Case cases[] = {
        { "nothing", [](CartQuantities &, CartProducts &) {}, {} },
        { "one more of the middle line",
          [](CartQuantities &q, CartProducts &) { q.set(QStringLiteral("p2"), 2); },
          { 1 } },
        { "a new price of the oldest line",
          [](CartQuantities &, CartProducts &p) {
              p.set(QStringLiteral("p1"), cartPiece("p1", "Ekmek", 12.5));
          },
          { 2 } },
        { "a new name and a new quantity",
          [](CartQuantities &q, CartProducts &p) {
              // Changes p3 before p1, rows 0 and 2. The unchanged middle line must not be
              // announced with them, so one span from 0 to 2 would fail.
              p.set(QStringLiteral("p3"), cartPiece("p3", "Peynir (yeni)", 90.0));
              q.set(QStringLiteral("p1"), 4);
          },
          { 0, 2 } },
        { "a field no line shows",
          [](CartQuantities &, CartProducts &p) {
              // Differs from the stored product only in its description, which no line draws, so
              // not a single row may be announced.
              ProductEntity bread = cartPiece("p1", "Ekmek", 10.0);
              bread.description = QStringLiteral("taze");
              p.set(QStringLiteral("p1"), bread);
          },
          {} },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        CartQuantities quantities;
        CartProducts products;
        for (const ProductEntity &p : { cartPiece("p1", "Ekmek", 10.0),
                                        cartPiece("p2", "Süt", 30.0),
                                        cartPiece("p3", "Peynir", 90.0) }) {
            quantities.set(p.id, 1);
            products.set(p.id, p);
        }
        CartLineModel model;
        // The first fill comes before the connections, so only the effect of the change is
        // recorded.
        model.setCart(quantities, products);
        QList<int> announced;
        QObject::connect(
                &model,
                &QAbstractItemModel::dataChanged,
                &model,
                [&](const QModelIndex &from, const QModelIndex &to, const QList<int> &roles) {
                    // The glow of a changed line announces its own colour as it runs.
                    if (roles == QList<int> { CartLineModel::HighlightColorRole })
                        return;
                    // Spreads a span into single rows, so the result does not depend on whether
                    // neighbouring rows are announced together or one by one.
                    for (int row = from.row(); row <= to.row(); ++row)
                        announced << row;
                });
        // A reset would make the view repaint everything, so it fails the test even if the rows
        // come out right.
        QObject::connect(&model, &QAbstractItemModel::modelReset, &model, [&] { ADD_FAILURE(); });
        c.change(quantities, products);
        model.setCart(quantities, products);
        // Compares order and count too: a row announced twice for its content is a failure.
        EXPECT_EQ(announced, c.rows);
    }
}

// What a line drew before must not outlive its change: a panel taken through a run of changes
// paints each state as a panel given that state at once.
TEST(CartLinePaintTest, ALineChangedInPlacePaintsAsANewPanelPaintsIt)
{
    const QString longName
            = QStringLiteral("Organik Tam Buğday Ekmeği Ekşi Mayalı Taş Fırın Dilimli Büyük Boy");
    CartQuantities quantities;
    CartProducts products;
    for (const ProductEntity &p : { cartPiece("p1", "Ekmek", 10.0),
                                    cartWeighed("w1", "Kaşar", 120.0),
                                    cartPiece("p2", longName.toUtf8().constData(), 45.0) }) {
        quantities.set(p.id, p.isWeighed() ? 250 : 1);
        products.set(p.id, p);
    }
    // Moves all glows to their end. Two panels started at different moments would otherwise differ
    // in colour alone. A line without an animation is passed over.
    const auto rest = [](CartPanel &panel) {
        for (int row = 0; row < panel.model()->rowCount(); ++row)
            if (QVariantAnimation *glow
                = panel.model()->highlightOf(panel.model()->lineAt(row)->product.id))
                glow->setCurrentTime(glow->duration());
    };
    // The actions stay empty, since nothing is clicked here.
    CartPanel panel({});
    panel.resize(420, 600);
    panel.show();
    struct Step
    {
        const char *label;
        std::function<void()> change;
        int width;
    };
    // The steps build on each other: quantities and products are shared, so each starts from what
    // the earlier ones left. The last changes only the width, to catch anything still laid out for
    // 340.
    const Step steps[] = {
        { "as first shown", [] {}, 420 },
        { "a new quantity", [&] { quantities.set(QStringLiteral("p1"), 12); }, 420 },
        { "more grams", [&] { quantities.set(QStringLiteral("w1"), 1750); }, 420 },
        { "a new name",
          [&] { products.set(QStringLiteral("p1"), cartPiece("p1", "Çavdar Ekmeği", 10.0)); },
          420 },
        { "a new price",
          [&] { products.set(QStringLiteral("p2"), cartPiece("p2", "Kısa ad", 47.5)); },
          420 },
        { "the long name again on a narrower panel",
          [&] {
              products.set(QStringLiteral("p2"),
                           cartPiece("p2", longName.toUtf8().constData(), 47.5));
          },
          340 },
        { "the panel wide again", [] {}, 460 },
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.label);
        step.change();
        // Resized before the cart is set, so the old lines meet the new width first, while the
        // fresh panel never had another width or another cart.
        panel.resize(step.width, 600);
        panel.setCart(quantities, products);
        rest(panel);
        processEvents();
        CartPanel fresh({});
        fresh.resize(step.width, 600);
        fresh.show();
        fresh.setCart(quantities, products);
        rest(fresh);
        processEvents();
        // Compares the whole images, so one differing pixel or a different size fails.
        EXPECT_TRUE(panel.grab().toImage() == fresh.grab().toImage());
    }
}

TEST_F(CartPanelTest, SwipingTowardsTheStartRemovesTheLine)
{
    openCart();
    flow->addToCart(cartPiece("p1", "Ekmek", 10.0));
    QWidget *viewport = panel->list()->viewport();
    const QRect card
            = CartLineDelegate::geometry(panel->list()->visualRect(panel->model()->index(0)), false)
                      .card;
    // Starts 60 pixels inside the card at half its height, and all three drags begin from this
    // point.
    const QPoint start(card.left() + 60, card.center().y());
    const auto drag = [&](int dx) {
        QTest::mousePress(viewport, Qt::LeftButton, {}, start);
        // Built by hand so that the event says the left button is held down while no button caused
        // it, as in a real drag.
        QMouseEvent move(QEvent::MouseMove,
                         QPointF(start + QPoint(dx, 0)),
                         viewport->mapToGlobal(QPointF(start + QPoint(dx, 0))),
                         Qt::NoButton,
                         Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(viewport, &move);
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, start + QPoint(dx, 0));
    };

    // Three quarters of the width, but towards the end: the distance alone must not remove the
    // line.
    drag(card.width() * 3 / 4);
    EXPECT_EQ(flow->state().cartQuantities.size(), 1);
    // The right direction but too short. The line stays, and the delegate no longer holds any line
    // as swiped.
    drag(-40);
    EXPECT_EQ(flow->state().cartQuantities.size(), 1);
    EXPECT_TRUE(panel->delegate()->swipedId().isEmpty());
    drag(-card.width() * 3 / 4);
    EXPECT_TRUE(flow->state().cartQuantities.isEmpty());
    EXPECT_TRUE(panel->showsEmptyState());
}

TEST_F(CartPanelTest, ClearingAsksFirst)
{
    openCart();
    flow->addToCart(cartPiece("p1", "Ekmek", 10.0));
    // Cancelling comes first, because confirming empties the cart and would leave nothing to
    // refuse.
    for (const bool confirm : { false, true }) {
        panel->clearButton()->click();
        ConfirmDialog *dialog = nullptr;
        // The dialog of the first round may still be a child of the panel while it closes, so only
        // one that is not finishing counts as open.
        for (auto *open : panel->findChildren<ConfirmDialog *>(QStringLiteral("clearCartDialog")))
            if (!open->isFinishing())
                dialog = open;
        ASSERT_NE(dialog, nullptr);
        (confirm ? dialog->confirmButton() : dialog->cancelButton())->click();
        ASSERT_TRUE(waitUntil([&] { return !dialog->isVisible(); }));
        processEvents();
        // The cart must be empty exactly when the question was confirmed.
        EXPECT_EQ(flow->state().cartQuantities.isEmpty(), confirm);
    }
    EXPECT_TRUE(panel->showsEmptyState());
    EXPECT_FALSE(panel->clearButton()->isVisibleTo(panel.get()));
}

TEST_F(CartPanelTest, QuantityDialogValidatesAgainstTheStock)
{
    struct Case
    {
        double stock;
        const char *text;
        const char *error;
    };
    // With a stock of 12 the limit itself is still allowed. A stock of 0 sets no upper limit, so
    // 99999 passes, but the minimum of 1 holds there too. Empty text and the fraction "2,5" get
    // the same message as a number below 1.
    const Case cases[] = {
        { 12, "13", "Stok yetersiz (max 12)" },
        { 12, "12", "" },
        { 12, "0", "En az 1 olmalı" },
        { 12, "-3", "En az 1 olmalı" },
        { 12, "2,5", "En az 1 olmalı" },
        { 12, "", "En az 1 olmalı" },
        { 0, "99999", "" },
        { 0, "0", "En az 1 olmalı" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.text) + " stock " + std::to_string(c.stock));
        EXPECT_EQ(CartQuantityDialog::validate(QString::fromUtf8(c.text),
                                               Number(static_cast<qint64>(c.stock))),
                  QString::fromUtf8(c.error));
    }

    // Shared with the dialog, which writes its answer here. It stays empty until a quantity is
    // accepted.
    auto result = std::make_shared<std::optional<qint64>>();
    // Opens with 1000 against a stock of 12 and still shows no error: the quantity already in the
    // cart is not complained about until the text is edited.
    CartQuantityDialog stocked(cartPiece("p1", "Çay", 5.0, 12), 1000, result);
    EXPECT_EQ(stocked.field()->text(), QStringLiteral("1000"));
    EXPECT_EQ(stocked.stockText(), QStringLiteral("Stokta: 12 adet"));
    EXPECT_EQ(stocked.hintText(), QStringLiteral("Maksimum: 12"));
    EXPECT_TRUE(stocked.errorText().isEmpty());
    stocked.field()->clear();
    QTest::keyClicks(stocked.field(), QStringLiteral("13"));
    EXPECT_EQ(stocked.errorText(), QStringLiteral("Stok yetersiz (max 12)"));
    EXPECT_FALSE(stocked.updateButton()->isEnabled());
    // Return must not get round the disabled button: the text is still 13, so no answer may be
    // written.
    QTest::keyClick(stocked.field(), Qt::Key_Return);
    EXPECT_FALSE(result->has_value());
    // Takes the 3 off "13", and the remaining 1 is valid again.
    QTest::keyClick(stocked.field(), Qt::Key_Backspace);
    EXPECT_TRUE(stocked.updateButton()->isEnabled());
    stocked.updateButton()->click();
    EXPECT_EQ(*result, std::optional<qint64>(1));

    // A stock of 0 is shown as missing information, and the hint with the maximum stays empty.
    CartQuantityDialog unknown(cartPiece("p2", "Şeker", 5.0, 0), 3, result);
    EXPECT_EQ(unknown.stockText(), QStringLiteral("Stok bilgisi yok"));
    EXPECT_TRUE(unknown.hintText().isEmpty());
}

TEST_F(CartPanelTest, AKeyWithoutItsProductIsSkippedAndCounted)
{
    // A saved cart whose product record cannot be read back: its quantity stays, its product not.
    prefs->setString(QStringLiteral("korvane_cart_quantities"),
                     QStringLiteral(R"({"p1":2,"gone":3})"));
    // The record for "gone" is a number where an object is expected, so no product can be built
    // from it.
    prefs->setString(QStringLiteral("korvane_cart_products"),
                     QStringLiteral(R"({"p1":{"id":"p1","name":"Ekmek","price":10},"gone":7})"));
    prefs->setString(QStringLiteral("korvane_cart_fsm_status"), QStringLiteral("paymentPending"));
    openCart();
    ASSERT_EQ(flow->state().cartQuantities.size(), 2);
    ASSERT_EQ(flow->state().cartProducts.size(), 1);

    // Only a key with its product gets a line, but the count still takes in both quantities: 2 + 3
    // = 5.
    ASSERT_EQ(panel->model()->rowCount(), 1);
    EXPECT_EQ(panel->model()->lineAt(0)->product.id, QStringLiteral("p1"));
    EXPECT_EQ(panel->countText(), QStringLiteral("5 ürün"));
    // Forces a full paint, so drawing has to cope with a cart that holds more quantities than
    // products.
    panel->grab();
}

} // namespace
} // namespace korvane::test
