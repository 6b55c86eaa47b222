/*
 * Drives the counter screen through key, mouse and signal input and checks the resulting cart,
 * notices, dialogs and saved sales. A test seeds the database, opens the counter and then acts;
 * the cart is read back from the sales flow as "id=quantity" strings, where a weighed line's
 * quantity is its grams. Notices pile up in the window until they are taken, so tests empty them
 * before a step whose own notice matters. Dialogs open and close over several event loop turns and
 * are therefore waited for before the next step.
 */
#include "presentation/pages/sales_page/sales_page_fixture.h"

#include "config/theme/app_colors.h"
#include "presentation/pages/sales/cart_line_delegate.h"
#include "presentation/pages/sales/cart_line_model.h"
#include "presentation/pages/sales/checkout_section.h"
#include "presentation/pages/sales/live_scale_dialog.h"
#include "presentation/pages/sales/sale_scan_entry.h"
#include "presentation/widgets/cash_payment_dialog.h"
#include "presentation/widgets/host_overlay.h"
#include "presentation/widgets/keyboard_wedge_scanner.h"
#include "presentation/widgets/pos_header.h"
#include "presentation/widgets/product_filter_sort_dialog.h"
#include "providers/catalog/product_filter_providers.h"
#include "providers/hardware/scale_providers.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>

namespace korvane {
namespace {

using test::processEvents;
using test::waitUntil;

// Takes the name of the shared fixture inside this file's own namespace, so TEST_F below picks
// this class with its tapping, weighing and reset helpers.
class SalesPageTest : public test::SalesPageTest
{
protected:
    // The click lands at the centre of the card's cell, mapped from the list's viewport to the
    // window. Nothing is scrolled, so the card has to be in view already. An id missing from the
    // list fails the assertion, which ends this helper but not the test that called it.
    void tapCard(const QString &id)
    {
        QListView *grid = page->catalogPanel()->grid();
        const int row = page->catalogPanel()->model()->rowOf(id);
        ASSERT_GE(row, 0) << id.toStdString();
        const QRect cell = grid->visualRect(page->catalogPanel()->model()->index(row));
        // Through the window, as the platform delivers a tap, so whatever lies on top gets it.
        QTest::mouseClick(window->windowHandle(),
                          Qt::LeftButton,
                          {},
                          grid->viewport()->mapTo(window.get(), cell.center()));
        processEvents();
    }

    // The part is passed as a pointer to a member of the geometry, for example &Geometry::plus,
    // and picked from the rectangles the delegate computes for this row. Whether the line is
    // weighed has to be read first because the geometry takes it as an argument. Unlike tapCard,
    // the click goes straight to the list's viewport, so something lying over the list would not
    // stop it.
    void clickOnLine(const QString &id, QRect CartLineDelegate::Geometry::*part)
    {
        QListView *list = page->cartPanel()->list();
        const QModelIndex index = page->cartPanel()->model()->index(
                page->cartPanel()->model()->rowOf(id));
        const bool weighed = index.data(CartLineModel::WeighedRole).toBool();
        QTest::mouseClick(list->viewport(),
                          Qt::LeftButton,
                          {},
                          (CartLineDelegate::geometry(list->visualRect(index), weighed).*part)
                                  .center());
        processEvents();
    }

    // `grams` on the scale until it is stable: three steady readings 200 ms apart.
    void weighOnScale(qint64 grams)
    {
        auto scale = box->read(scaleHardwareProvider);
        // The clock moves before each reading, so the three timestamps span 400 ms. The sequence
        // number carries on from one weighing to the next: a second weighing in the same test
        // sends 4, 5 and 6, never a number already used.
        for (int i = 0; i < 3; ++i) {
            clock->advanceMs(200);
            ScaleReading reading;
            reading.sequence = ++scaleSequence;
            reading.grams = grams;
            reading.stable = true;
            reading.timestamp = clock->now();
            scale->setState(scale->state().copyWith(reading, std::nullopt, nullptr, true));
        }
        processEvents();
    }

    // Accepts the weight shown in the open scale dialog.
    void acceptWeight(qint64 grams)
    {
        // The caller must already have opened the dialog, and the readings are sent only once it
        // exists. If the add button stays disabled, the failure prints the dialog's status text,
        // which tells why. Waiting for the dialog to be gone keeps a later lookup from finding
        // this one, but the cart may still change after the return, so callers wait for it
        // themselves.
        LiveScaleDialog *dialog = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (dialog = window->findChild<LiveScaleDialog *>()); }));
        weighOnScale(grams);
        ASSERT_TRUE(dialog->addButton()->isEnabled()) << dialog->statusText().toStdString();
        QTest::mouseClick(dialog->addButton(), Qt::LeftButton);
        ASSERT_TRUE(closed<LiveScaleDialog>());
    }

    qint64 scaleSequence = 0;

    // Each scan starts on an empty cart without a customer.
    void resetCart()
    {
        // Each call is made only when there is something to clear. Notices are taken last, so one
        // caused by the clearing itself cannot be mistaken for the next scan's.
        if (!flow->state().cartQuantities.isEmpty())
            flow->clearCart();
        if (flow->state().selectedCustomer)
            flow->selectCustomer(std::nullopt);
        takeNotices();
    }
};

TEST_F(SalesPageTest, AScannedCodeIsAWeightLabelThenAProductThenACustomer)
{
    // All rows are written before the counter opens, because opening is what loads the product
    // list.
    seedCounter();
    // A product whose id is a whole label code: its item code finds nothing, so the code is
    // looked up as it stands.
    const QString wholeLabel = weightLabel("99999", 250);
    addProduct({ .id = "tmp", .name = "Etiketli Kutu", .price = 3.0 });
    gateway.rawUpdate(QStringLiteral("UPDATE products SET id = ? WHERE id = 'tmp'"),
                      { Json(wholeLabel) });
    // No product has item code 88888 or this whole code as its id, so the lookup gets as far as
    // the customers.
    const QString customerLabel = weightLabel("88888", 250);
    gateway.insert(QStringLiteral("customers"),
                   customer(customerLabel, QStringLiteral("Etiket Müşterisi")));
    openCounter();

    struct Case
    {
        QString code;
        QStringList cart;
        QString customer;
        QString notice;
        QColor colour;
    };
    const QString badCheckDigit = weightLabel("00042", 250, false);
    // A label is "20", five digits of item code, five of grams and a check digit: 250 g of item
    // 00042 is 2000042002503, and the wrong variant ends in 4. The item code matches id 42 despite
    // its leading zeros. The bread is not sold by weight, so its label for 640 g adds one piece.
    // With a wrong check digit the code is no longer read as a label, and the lookup of the whole
    // code finds nothing.
    const Case cases[] = {
        { weightLabel("00042", 250), { "42=250" }, {}, "Kaşar (250 gr) sepete eklendi.",
          AppColors::primary },
        { weightLabel("00042", 30), {}, {},
          "Kaşar için okunan ağırlık (30 gr) minimum ağırlığın (50 gr) altındadır.",
          AppColors::error },
        { weightLabel("00077", 640), { "77=1" }, {}, "Ekmek sepete eklendi.", AppColors::primary },
        { wholeLabel, { wholeLabel + "=1" }, {}, "Etiketli Kutu sepete eklendi.",
          AppColors::primary },
        { customerLabel, {}, "Etiket Müşterisi", "Etiket Müşterisi cari müşteri olarak seçildi.",
          AppColors::primary },
        { badCheckDigit, {}, {},
          "Barkod ile eşleşen ürün veya müşteri bulunamadı: " + badCheckDigit, AppColors::error },
        { "8690000000035", { "8690000000035=1" }, {}, "Süt 1 L sepete eklendi.",
          AppColors::primary },
        { "C-100", {}, "Ayşe Yılmaz", "Ayşe Yılmaz cari müşteri olarak seçildi.",
          AppColors::primary },
        { "ZZZ-404", {}, {}, "Barkod ile eşleşen ürün veya müşteri bulunamadı: ZZZ-404",
          AppColors::error },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code.toStdString());
        resetCart();
        // Focus is put in the search field on purpose, so that the scanner's keys land there as
        // text as well.
        page->catalogPanel()->searchField()->setFocus();
        scan(c.code);
        // Every case ends in a notice, success or refusal, so its arrival marks the scan as
        // handled. The colour has to be read before takeNotices, which empties the strip.
        ASSERT_TRUE(waitUntil([&] { return window->shown().has_value(); }));
        EXPECT_EQ(shownColour(), c.colour);
        EXPECT_EQ(takeNotices(), QStringList { c.notice });
        EXPECT_EQ(cart(), c.cart);
        const auto &selected = flow->state().selectedCustomer;
        EXPECT_EQ(selected ? selected->name : QString(), c.customer);
        // The scanner also typed into the focused search field; the scan empties it again.
        EXPECT_TRUE(page->catalogPanel()->searchField()->text().isEmpty());
        // The query has to be cleared along with the text, or the catalogue would stay filtered by
        // the scanned code.
        EXPECT_TRUE(box->read(salesProductSearchQueryProvider)->state().isEmpty());
    }
}

TEST_F(SalesPageTest, AScannedWeighedProductGoesOnTheScaleAndCancellingAddsNothing)
{
    seedCounter();
    openCounter();
    scan(QStringLiteral("8690000000073"));
    LiveScaleDialog *dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (dialog = window->findChild<LiveScaleDialog *>()); }));
    EXPECT_EQ(dialog->statusText(), QStringLiteral("Terazi bağlı değil"));

    // The dialog over the screen keeps the scanner from the counter.
    EXPECT_FALSE(page->canHandleBarcodeScan());
    scan(QStringLiteral("8690000000035"));
    EXPECT_TRUE(cart().isEmpty());

    QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
    ASSERT_TRUE(closed<LiveScaleDialog>());
    // The dialog being deleted and the page accepting scans again are waited for separately. The
    // empty cart and notices after that also show that the scan made under the dialog was dropped,
    // not kept for later.
    ASSERT_TRUE(waitUntil([&] { return page->canHandleBarcodeScan(); }));
    EXPECT_TRUE(cart().isEmpty());
    EXPECT_TRUE(takeNotices().isEmpty());

    // A tapped weighed card opens the same dialog; a tapped piece card is added at once.
    tapCard(QStringLiteral("8690000000073"));
    ASSERT_TRUE(waitUntil([&] { return window->findChild<LiveScaleDialog *>() != nullptr; }));
    QTest::mouseClick(window->findChild<LiveScaleDialog *>()->cancelButton(), Qt::LeftButton);
    ASSERT_TRUE(closed<LiveScaleDialog>());
    tapCard(QStringLiteral("8690000000035"));
    EXPECT_EQ(cart(), QStringList { "8690000000035=1" });
    EXPECT_TRUE(takeNotices().isEmpty()) << "a tap shows no notice";
}

TEST_F(SalesPageTest, AWeighedCardAddsTheStableWeightAndWeighingAgainAddsToTheLine)
{
    seedCounter();
    openCounter();
    tapCard(QStringLiteral("42"));
    acceptWeight(250);
    // The expected cart is polled for, since the weight may reach it only after the dialog has
    // closed. The second weighing of 100 g gives 350, so reweighing adds to the 250 g and does not
    // replace them.
    ASSERT_TRUE(waitUntil([&] { return cart() == QStringList { "42=250" }; })) << cart().join(u' ').toStdString();
    clickOnLine(QStringLiteral("42"), &CartLineDelegate::Geometry::reweigh);
    acceptWeight(100);
    ASSERT_TRUE(waitUntil([&] { return cart() == QStringList { "42=350" }; })) << cart().join(u' ').toStdString();
    EXPECT_TRUE(takeNotices().isEmpty());
}

TEST_F(SalesPageTest, AfterARestartTheCounterShowsTheSavedCart)
{
    seedCounter();
    openCounter();
    scanTwoMilksAndCheese();
    const QStringList saved = cart();
    // A new container over the same database and preferences, as the next start builds it.
    openCounter();
    EXPECT_EQ(cart(), saved);
    EXPECT_EQ(page->cartPanel()->model()->rowCount(), 2);
    // The badge adds up quantities whatever their unit: 2 pieces and 250 grams make 252. The total
    // is two milks at 32.50 plus 0.250 kg at 120.00, so 65 + 30 = 95.
    EXPECT_EQ(page->cartTab()->badgeText(), QStringLiteral("252"));
    EXPECT_EQ(page->checkout()->inputs().total, 95.0);
}

TEST_F(SalesPageTest, ScansAreTakenOnlyWithTheSalesBranchInFrontAndNothingOverIt)
{
    seedCounter();
    openCounter();
    const QString code = QStringLiteral("8690000000035");

    // Index 4 brings the products branch to the front and index 1 the sales branch. The page
    // itself stays built, so it has to notice that it is no longer the one shown.
    box->read(activeShellIndexProvider)->setState(4);
    scan(code);
    EXPECT_TRUE(cart().isEmpty()) << "the products branch is in front";

    box->read(activeShellIndexProvider)->setState(1);
    QTest::mouseClick(page->catalogPanel()->filterButton(), Qt::LeftButton);
    ProductFilterSortDialog *filters = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (filters = window->findChild<ProductFilterSortDialog *>()); }));
    scan(code);
    EXPECT_TRUE(cart().isEmpty()) << "the filter dialog is open";

    // The filter dialog writes the counter's own settings.
    filters->sortCard(QStringLiteral("price_desc"))->click();
    filters->applyButton()->click();
    ASSERT_TRUE(closed<ProductFilterSortDialog>());
    EXPECT_EQ(box->read(salesProductSortProvider)->state(), QStringLiteral("price_desc"));
    // The orders screen has a sort setting of its own, which must stay unset.
    EXPECT_EQ(box->read(ordersProductSortProvider)->state(), std::nullopt);

    ASSERT_TRUE(waitUntil([&] { return page->canHandleBarcodeScan(); }));
    scan(code);
    // One piece after three scans of the same code: the two refused ones were not queued.
    EXPECT_EQ(cart(), QStringList { code + "=1" });
}

TEST_F(SalesPageTest, EveryCartChangeUnderTheMaintenanceLockIsRefusedWithItsName)
{
    seedCounter();
    openCounter();
    scanTwoMilksAndCheese();
    const QStringList before = cart();
    ASSERT_EQ(before, (QStringList { "8690000000035=2", "42=250" }));
    installLock(R"({"phase":"locked"})");

    const ProductEntity milk = product(QStringLiteral("8690000000035"));
    struct Case
    {
        const char *action;
        std::function<void()> run;
    };
    // The same lock is met by each route into the cart: the scanner, a card, the buttons on a line
    // and direct calls to the cart actions. The first column is the action's name as the notice
    // must spell it; adding by card and by the plus button share one.
    const Case cases[] = {
        { "Barkodla ürün ekleme", [&] { scan(QStringLiteral("12345")); } },
        { "Ürün ekleme", [&] { tapCard(QStringLiteral("12345")); } },
        { "Ürün ekleme",
          [&] { clickOnLine(QStringLiteral("8690000000035"), &CartLineDelegate::Geometry::plus); } },
        { "Ürün azaltma",
          [&] { clickOnLine(QStringLiteral("8690000000035"), &CartLineDelegate::Geometry::minus); } },
        { "Ürün silme", [&] { page->cartActions().remove(milk); } },
        { "Miktar güncelleme", [&] { page->cartActions().setQuantity(milk, 5); } },
        { "Sepeti temizleme", [&] { page->cartActions().clearCart(); } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.action);
        c.run();
        ASSERT_TRUE(waitUntil([&] { return window->shown().has_value(); }));
        EXPECT_EQ(shownColour(), AppColors::error);
        EXPECT_EQ(takeNotices(),
                  QStringList { QStringLiteral("Sistem Bakım Modunda: ") + QString::fromUtf8(c.action)
                                + QStringLiteral(" geçici olarak durduruldu.") });
        EXPECT_EQ(cart(), before);
    }

    // Idle again, the same actions change the cart.
    installLock(nullptr);
    // This is the call refused above, so only the lifted lock can explain the change from 2 to 5.
    // The line also keeps its place before the cheese.
    page->cartActions().setQuantity(milk, 5);
    EXPECT_EQ(cart(), (QStringList { "8690000000035=5", "42=250" }));
}

TEST_F(SalesPageTest, WhileASaleIsBeingCompletedPointersAreEatenButTheScannerStillHears)
{
    seedCounter();
    openCounter();
    tapCard(QStringLiteral("8690000000035"));
    ASSERT_EQ(cart(), QStringList { "8690000000035=1" });
    // Sets the processing state directly, so it lasts until the test ends it and no payment is
    // needed.
    flow->setSubmitting(true);
    ASSERT_EQ(flow->state().status, SalesFlowStatus::processing);
    processEvents();
    EXPECT_TRUE(page->inputBlocker()->isVisible());
    EXPECT_EQ(page->inputBlocker()->geometry(), page->rect());
    // The page is covered, not disabled, which is what lets the scanner go on working beneath the
    // blocker.
    EXPECT_TRUE(page->isEnabled());

    // One spy serves both halves of the test: it stays at 0 while the blocker is up and reaches 1
    // with the same tap once it is gone.
    QSignalSpy taps(page->catalogPanel(), &CatalogPanel::productSelected);
    tapCard(QStringLiteral("12345"));
    EXPECT_EQ(taps.count(), 0) << "the tap never reached the card";
    EXPECT_EQ(cart(), QStringList { "8690000000035=1" });
    EXPECT_TRUE(page->canHandleBarcodeScan());
    QSignalSpy scans(page->scanner(), &KeyboardWedgeScanner::scanned);
    scan(QStringLiteral("12345"));
    // Only the scanner's signal is checked here; what the sales flow does with a code during
    // processing is left open.
    EXPECT_EQ(scans.count(), 1);

    flow->setSubmitting(false);
    processEvents();
    EXPECT_FALSE(page->inputBlocker()->isVisible());
    tapCard(QStringLiteral("12345"));
    EXPECT_EQ(taps.count(), 1);
}

TEST_F(SalesPageTest, ACashPaymentInTheCheckoutRecordsTheSaleWithPointersBlockedMeanwhile)
{
    seedCounter();
    openCounter();
    scan(QStringLiteral("8690000000035"));
    scan(QStringLiteral("8690000000035"));
    takeNotices();
    EXPECT_EQ(page->checkout()->inputs().total, 65.0);
    // Processing may be over by the time a wait returns, so the blocker is sampled inside the
    // change signal. The flag stays false if the state was never entered, which makes the later
    // check cover that too.
    bool blockedWhileProcessing = false;
    QObject::connect(flow.get(), &StateNotifierBase::changed, page, [&] {
        if (flow->state().status == SalesFlowStatus::processing)
            blockedWhileProcessing = page->inputBlocker()->isVisible();
    });

    QTest::mouseClick(page->checkout()->cashButton(), Qt::LeftButton);
    CashPaymentDialog *cash = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (cash = window->findChild<CashPaymentDialog *>()); }));
    ASSERT_FALSE(cash->quickCashChips().isEmpty());
    cash->quickCashChips().first()->click();
    cash->completeButton()->click();
    // The sale's row and the emptied cart are waited for one after the other, since neither is
    // assumed to come first.
    ASSERT_TRUE(waitUntil([&] { return count(QStringLiteral("sales")) == 1; }));
    ASSERT_TRUE(waitUntil([&] { return flow->state().cartQuantities.isEmpty(); }));
    EXPECT_TRUE(blockedWhileProcessing);
    EXPECT_FALSE(page->inputBlocker()->isVisible());
    EXPECT_EQ(receipts->sales.size(), 1);
    const Rows sale = gateway.rawQuery(QStringLiteral("SELECT payment_method, total_amount_minor FROM sales"));
    EXPECT_EQ(json::text(sale.at(0), "payment_method"), QStringLiteral("cash"));
    // Amounts are stored in minor units: two milks at 32.50 are 65.00, saved as 6500.
    EXPECT_EQ(sale.at(0).at("total_amount_minor").get<qint64>(), 6500);
}

TEST_F(SalesPageTest, TheHeaderButtonsOpenTheHistoryAndTheCameraNotice)
{
    seedCounter();
    openCounter();
    QSignalSpy history(page, &SalesPage::historyRequested);
    QTest::mouseClick(page->catalogPanel()->historyButton(), Qt::LeftButton);
    EXPECT_EQ(history.count(), 1);

    QTest::mouseClick(page->catalogPanel()->cameraButton(), Qt::LeftButton);
    EXPECT_EQ(takeNotices(), QStringList { BarcodeScannerDialog::cameraNotice });
    EXPECT_TRUE(cart().isEmpty());
}

TEST_F(SalesPageTest, BelowNineHundredPixelsCatalogueAndCartAreTabsWithAPulsingBadge)
{
    seedCounter();
    struct Size
    {
        int width;
        bool twoPane;
    };
    openCounter(QSize(1366, 768));
    // 900 is the narrowest width with both panes and 899 the widest with tabs. The first tab is
    // current throughout, so below the limit the catalogue stays and the cart is hidden. The loop
    // leaves the window 390 wide, and the tab steps that follow depend on that.
    for (const Size s : { Size { 1366, true }, { 900, true }, { 899, false }, { 600, false },
                          { 390, false } }) {
        SCOPED_TRACE(s.width);
        window->resize(s.width, 768);
        processEvents();
        EXPECT_EQ(page->isTwoPane(), s.twoPane);
        EXPECT_EQ(page->tabBar()->isVisible(), !s.twoPane);
        EXPECT_TRUE(page->catalogPanel()->isVisible());
        EXPECT_EQ(page->cartPanel()->isVisible(), s.twoPane);
    }

    AnimatedCartTab *icon = page->cartTab();
    EXPECT_EQ(icon->badgeText(), QString());
    scan(QStringLiteral("8690000000035"));
    // The pulse count is a running total and is never reset, so each later check compares with the
    // count so far.
    EXPECT_EQ(icon->pulses(), 1);
    scan(weightLabel("00042", 250));
    EXPECT_EQ(icon->pulses(), 2);
    EXPECT_EQ(icon->badgeText(), QStringLiteral("251")) << "a weighed line counts its grams";

    // The "Sepet" tab shows the cart in place of the catalogue.
    QTest::mouseClick(page->tabBar(), Qt::LeftButton, {}, page->tabBar()->tabRect(1).center());
    processEvents();
    EXPECT_EQ(page->tabBar()->currentIndex(), 1);
    EXPECT_TRUE(page->cartPanel()->isVisible());
    EXPECT_FALSE(page->catalogPanel()->isVisible());

    // The milk line holds one piece, so minus removes the line altogether and leaves only the
    // cheese's 250 grams on the badge.
    clickOnLine(QStringLiteral("8690000000035"), &CartLineDelegate::Geometry::minus);
    EXPECT_EQ(cart(), QStringList { "42=250" });
    EXPECT_EQ(icon->badgeText(), QStringLiteral("250"));
    EXPECT_EQ(icon->pulses(), 2) << "taking something off does not pulse";
    clickOnLine(QStringLiteral("42"), &CartLineDelegate::Geometry::reweigh);
    ASSERT_TRUE(waitUntil([&] { return window->findChild<LiveScaleDialog *>() != nullptr; }));
    QTest::mouseClick(window->findChild<LiveScaleDialog *>()->cancelButton(), Qt::LeftButton);
    ASSERT_TRUE(closed<LiveScaleDialog>());
    EXPECT_EQ(icon->pulses(), 2);

    // Clearing the cart empties the badge text instead of showing a zero, and like any removal it
    // adds no pulse.
    page->cartActions().clearCart();
    EXPECT_EQ(icon->badgeText(), QString());
    EXPECT_EQ(icon->pulses(), 2);

    QTest::mouseClick(page->tabBar(), Qt::LeftButton, {}, page->tabBar()->tabRect(0).center());
    processEvents();
    EXPECT_TRUE(page->catalogPanel()->isVisible());
    EXPECT_FALSE(page->cartPanel()->isVisible());
}

} // namespace
} // namespace korvane
