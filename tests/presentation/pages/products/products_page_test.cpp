/*
 * Drives the products page as a user would and checks the list, search, filter, scanning, quick
 * price, label selection and permission dialogs. Most tests seed a catalogue, build the page for a
 * chosen user, show it, act on its widgets, and then compare the outcome with the database, the
 * providers or the notices. Dialogs run as tasks: a test starts one, waits until the dialog is
 * found, closes it and then awaits the task, so that its effects are in place before they are
 * checked. Lists load asynchronously and are therefore waited for.
 */
#include "products_page_fixture.h"

#include "presentation/pages/products/category_filter_sheet.h"
#include "presentation/pages/products/product_card_delegate.h"
#include "presentation/pages/products/product_stock_status.h"
#include "presentation/pages/products/products_summary_bar.h"
#include "presentation/pages/products/quick_price_dialog.h"
#include "presentation/widgets/keyboard_wedge_scanner.h"
#include "presentation/widgets/permission_denied_dialog.h"
#include "presentation/widgets/pos_page_layout.h"
#include "support/telemetry_capture.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

namespace korvane {
namespace {

using test::awaitTask;
using test::processEvents;
using test::waitUntil;

class ProductsPageTest : public test::ProductsPageTest
{
};

TEST(ProductStockStatusTest, StatesAndCategoryIconsFollowTheirTables)
{
    struct Stock
    {
        Number quantity;
        Number minStock;
        const char *label;
    };
    // Zero and negative stock count as sold out before the minimum is looked at. The minimum
    // itself is still critical, so 5 of 5 is critical and 5.5 is not, and 1.2 over a minimum of 1
    // shows that fractions are not rounded away.
    const Stock stocks[] = {
        { 0, 5, "Tükendi" },      { -2, 5, "Tükendi" },     { 5, 5, "Kritik Stok" },
        { 5.5, 5, "Stokta Var" }, { 1.2, 1, "Stokta Var" }, { 3, 5, "Kritik Stok" },
    };
    for (const Stock &s : stocks) {
        ProductEntity p;
        p.quantity = s.quantity;
        p.minStock = s.minStock;
        EXPECT_EQ(ProductStockStatus::of(p).label, QString::fromUtf8(s.label))
                << s.quantity.toString().toStdString();
    }

    // Outer blanks, letter case and the Turkish letters make no difference, but the name has to
    // match as a whole: "Su Ürünleri" begins with "Su" and still gets the box, as does an empty
    // category.
    const std::pair<const char *, const char *> icons[] = {
        { " Su ", "drink" },      { "SU", "drink" },     { "ICECEK", "drink" },
        { "IÇECEK", "drink" },    { "İçecek", "drink" }, { "Gıda", "food" },
        { "Su Ürünleri", "box" }, { "Cips", "cookie" },  { "Deterjan", "cleaning" },
        { "Meyve", "leaf" },      { "Süt", "bakery" },   { "", "box" },
    };
    for (const auto &[category, icon] : icons)
        EXPECT_EQ(ProductCategoryIcon::forCategory(QString::fromUtf8(category)),
                  QString::fromLatin1(icon))
                << category;
}

TEST_F(ProductsPageTest, ScrollingToWithin400PixelsOfTheEndLoadsTheNextPageOf150)
{
    seedGenerated(2000);
    makePage();
    showAt({ 1366, 768 });
    ASSERT_EQ(page->model()->products().size(), 150);
    EXPECT_EQ(page->columnCount(), 3);

    QScrollBar *bar = page->listView()->verticalScrollBar();
    // The list must be much longer than the 400 pixel margin, or the first page alone would
    // already lie within reach of the end.
    ASSERT_GT(bar->maximum(), 1000);
    bar->setValue(bar->maximum() - 401);
    processEvents(5);
    EXPECT_EQ(page->model()->products().size(), 150) << "401 pixels before the end";

    // Exactly 400 pixels is inside the margin. The maximum has not changed since the step before,
    // because nothing was loaded; it grows once the rows arrive, while the scroll position stays.
    bar->setValue(bar->maximum() - 400);
    ASSERT_TRUE(waitUntil([&] { return page->model()->products().size() == 300; }));
    // The next page was appended: the rows before it stay where they were.
    EXPECT_LT(bar->value(), bar->maximum() - 400);
    EXPECT_FALSE(page->model()->isLoadingMore());

    // The same list as the catalogue in name order.
    auto direct = newRepository();
    // One query for 300 rows is set against the two pages of 150, so a row repeated or skipped
    // where the pages meet would show up.
    QStringList expected;
    for (const ProductEntity &p :
         direct->findFiltered(std::nullopt, 300, 0, QString(), std::nullopt, std::nullopt))
        expected << p.id;
    EXPECT_EQ(shownIds(), expected);
}

TEST_F(ProductsPageTest, SearchAndCategoryFilterReachTheListThroughTheirSettings)
{
    seedCatalogue();
    makePage();
    showAt({ 1366, 768 });
    EXPECT_EQ(page->model()->products().size(), 9);

    // Typing is applied once, 300 ms after the last key.
    QStringList searches;
    // Records each published change of the query, so a single entry at the end proves that the
    // four keys were applied together.
    QObject::connect(box->read(productSearchQueryProvider).get(),
                     &StateNotifierBase::changed,
                     page,
                     [&] { searches << box->read(productSearchQueryProvider)->state(); });
    page->frame()->setSearchOpen(true);
    QTest::keyClicks(page->frame()->searchField(), QStringLiteral("igne"), {}, 20);
    // Four keys 20 ms apart take roughly 80 ms, well short of the 300 ms pause, so nothing may
    // have been published yet.
    EXPECT_TRUE(searches.isEmpty());
    ASSERT_TRUE(waitUntil([&] { return shownIds().size() == 3; }, 3000));
    EXPECT_EQ(searches, QStringList { QStringLiteral("igne") });
    // Closing the search keeps its text.
    page->frame()->searchToggle()->click();
    EXPECT_FALSE(page->frame()->isSearchOpen());
    EXPECT_EQ(page->frame()->searchField()->text(), QStringLiteral("igne"));

    // The category sheet: opening with no filter shows all categories; "Uygula" on Gıda sets it.
    page->frame()->searchField()->clear();
    // The list has to be whole again before the category steps, which compare against queries with
    // an empty search text.
    ASSERT_TRUE(waitUntil([&] { return shownIds().size() == 9; }, 3000));
    struct Step
    {
        const char *choose;
        const char *button;
        std::optional<QString> filter;
    };
    // The steps build on each other: the filter set by the second is still in force when the third
    // picks another category and closes without applying it, and the last one clears it.
    const Step steps[] = {
        { nullptr, "Uygula", std::nullopt },
        { "Gıda", "Uygula", QStringLiteral("Gıda") },
        { "Tuhafiye", "Kapat", QStringLiteral("Gıda") },
        { nullptr, "Temizle", std::nullopt },
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.button);
        QCoro::Task<> sheet = page->showCategoryFilterSheet();
        CategoryFilterSheet *content = nullptr;
        // The assignment inside the condition is intended: it yields null until the sheet exists
        // and keeps the pointer once it does.
        ASSERT_TRUE(waitUntil([&] { return content = page->findChild<CategoryFilterSheet *>(); }));
        if (!step.choose && step.button == std::string("Uygula")) {
            EXPECT_EQ(content->selection(), CategoryFilterSheet::kAllCategories);
        }
        if (step.choose)
            content->select(QString::fromUtf8(step.choose));
        QAbstractButton *button = nullptr;
        // A button may carry its word as text or just as a tooltip, so both are compared.
        for (QAbstractButton *b : content->findChildren<QAbstractButton *>()) {
            if (b->text() == QString::fromUtf8(step.button)
                || b->toolTip() == QString::fromUtf8(step.button))
                button = b;
        }
        ASSERT_TRUE(button);
        button->click();
        // The filter is read after the task has ended, when the sheet has finished handing over
        // its choice.
        awaitTask(std::move(sheet));
        EXPECT_EQ(box->read(productCategoryFilterProvider)->state(), step.filter);
        processEvents(5);
        QStringList expected;
        for (const ProductEntity &p : newRepository()->findFiltered(
                     step.filter, 150, 0, QString(), std::nullopt, std::nullopt))
            expected << p.id;
        // The provider changes at once but the list reloads later, so the rows are waited for and
        // the filter above is not.
        ASSERT_TRUE(waitUntil([&] { return shownIds() == expected; }))
                << shownIds().join(u',').toStdString();
        EXPECT_EQ(page->categoryButton()->toolTip(),
                  step.filter ? QStringLiteral("Kategori: ") + *step.filter
                              : QStringLiteral("Kategori filtresi"));
    }
    EXPECT_EQ(shownIds().size(), 9);
}

TEST_F(ProductsPageTest, ListStatesAndBreakpoints)
{
    makePage();
    showAt({ 1366, 768 });
    // An empty catalogue: the empty text and no summary bar.
    EXPECT_EQ(page->listState(), ProductsPage::ListState::empty);
    EXPECT_TRUE(page->summaryBar()->isHidden());

    struct Size
    {
        int width;
        bool headerButton;
        int columns;
    };
    seedCatalogue();
    // The rows were written behind the page's back. Both providers still hold the answers for the
    // empty catalogue and would keep them without being told to load again.
    box->invalidate(productsControllerProvider);
    box->invalidate(productInventorySummaryProvider);
    ASSERT_TRUE(waitUntil([&] { return page->listState() == ProductsPage::ListState::list; }));
    // 900 and 899 stand on either side of the width at which the new-product button moves from the
    // header to the floating button.
    for (const Size &s : { Size { 1366, true, 3 },
                           Size { 900, true, 2 },
                           Size { 899, false, 2 },
                           Size { 760, false, 1 },
                           Size { 600, false, 1 } }) {
        window->resize(s.width, 700);
        processEvents(5);
        SCOPED_TRACE(s.width);
        EXPECT_EQ(page->headerPrimaryButton()->isVisible(), s.headerButton);
        EXPECT_EQ(page->floatingButton()->isVisible(), !s.headerButton);
        // The grid is decided by the width left for the cards and not by the window's width, so
        // the list's viewport is measured.
        const int area = page->listView()->viewport()->width();
        EXPECT_EQ(page->columnCount() > 1, area >= ProductsPage::kGridFromWidth) << area;
    }
    // The warehouses tab keeps the label and filter buttons but not the new-product buttons.
    page->setLabelMode(true);
    // The window is still 600 wide from the last round, so the floating button is the visible one.
    // It stays enabled with nothing ticked, since queueShelfLabels answers that case with a
    // notice.
    EXPECT_EQ(page->floatingButton()->toolTip(), QStringLiteral("0 etiketi yazdır"));
    EXPECT_TRUE(page->floatingButton()->isEnabled());
    page->selectTab(1);
    EXPECT_FALSE(page->floatingButton()->isVisible());
    EXPECT_FALSE(page->headerPrimaryButton()->isVisible());
    EXPECT_TRUE(page->selectAllButton()->isVisible());
    EXPECT_TRUE(page->categoryButton()->isVisible());
    EXPECT_EQ(page->labelModeButton()->toolTip(), QStringLiteral("Etiket seçimini kapat"));
    page->selectTab(0);
    page->closeLabelSelection();
    EXPECT_EQ(page->labelModeButton()->toolTip(), QStringLiteral("Raf etiketi bas"));

    // The summary figures come from the catalogue's totals.
    const ProductInventorySummary totals = newRepository()->getInventorySummary();
    EXPECT_EQ(page->summaryBar()->inventoryChip()->value(), QStringLiteral("9 Çeşit"));
    EXPECT_EQ(page->summaryBar()->valueChip()->caption(),
              QString::number(totals.criticalCount) + QStringLiteral(" Kritik"));
}

TEST_F(ProductsPageTest, AFailingCatalogueShowsItsErrorAndAFailedScanIsLogged)
{
    seedCatalogue();
    // The catalogue table is gone (a damaged database): every read fails.
    gateway.execute(QStringLiteral("ALTER TABLE products RENAME TO products_away"));
    // The page is built after the table has been renamed, so its very first load fails. The wait
    // in showAt ends all the same, because an error is no longer the loading state.
    makePage();
    showAt({ 1366, 768 });
    ASSERT_EQ(page->listState(), ProductsPage::ListState::error);
    EXPECT_TRUE(page->errorText().startsWith(QStringLiteral("Ürünler yüklenirken hata oluştu: ")))
            << page->errorText().toStdString();
    EXPECT_TRUE(page->errorText().contains(QStringLiteral("no such table")));
    EXPECT_TRUE(page->summaryBar()->isHidden());

    test::TelemetryCapture capture(TelemetryService::instance());
    QList<ProductEntity> opened;
    QObject::connect(page, &ProductsPage::editProductRequested, page, [&](const ProductEntity &p) {
        opened << p;
    });
    // The blanks around the code are trimmed before it reaches the search field. The failing
    // lookup must open nothing, leave the code there for the user and log exactly one error.
    page->onBarcodeScanned(QStringLiteral(" 8690000000035 "));
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(page->frame()->searchField()->text(), QStringLiteral("8690000000035"));
    const auto logged = capture.named(QStringLiteral("error:products_page_barcode_lookup"));
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged.front().level(), LogLevel::error);
}

TEST_F(ProductsPageTest, AScanOpensTheProductAndLeavesTheCodeInTheSearch)
{
    seedCatalogue();
    makePage();
    showAt({ 1366, 768 });
    QList<ProductEntity> opened;
    QObject::connect(page, &ProductsPage::editProductRequested, page, [&](const ProductEntity &p) {
        opened << p;
    });

    // wedgeScan moves this clock 8 ms per key, so the pace that marks a scanner does not depend on
    // how fast the test machine runs.
    const auto clock = std::make_shared<ManualClock>();
    const ScopedClock scopedClock(clock);
    const auto scan = [&](const QString &code) {
        wedgeScan(page->window(), *clock, code);
    };

    scan(QStringLiteral("8690000000035"));
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.at(0).name, QStringLiteral("Süt 1 L"));
    EXPECT_TRUE(page->frame()->isSearchOpen());
    EXPECT_EQ(page->frame()->searchField()->text(), QStringLiteral("8690000000035"));
    // Read without waiting: a scan sets the query at once, whereas typed text is held back for 300
    // ms.
    EXPECT_EQ(box->read(productSearchQueryProvider)->state(), QStringLiteral("8690000000035"));

    // A code that is no product (even one inside a product's name) opens nothing.
    scan(QStringLiteral("Seti"));
    EXPECT_EQ(opened.size(), 1);
    EXPECT_EQ(page->frame()->searchField()->text(), QStringLiteral("Seti"));

    // While a dialog is over the page the scan is not taken.
    QCoro::Task<> sheet = page->showCategoryFilterSheet();
    ASSERT_TRUE(waitUntil([&] { return page->findChild<CategoryFilterSheet *>(); }));
    scan(QStringLiteral("8690000000042"));
    EXPECT_EQ(opened.size(), 1);
    EXPECT_EQ(page->frame()->searchField()->text(), QStringLiteral("Seti"));
    // The sheet is closed and its task awaited before the next part, so that the gate alone can be
    // the reason the next scan is refused.
    page->findChild<HostOverlay *>()->reject();
    awaitTask(std::move(sheet));

    // Nor while the shell shows another tab.
    bool productsTabShown = false;
    // The gate answers false here, and the scan is dropped although nothing covers the page any
    // more.
    page->setScanGate([&] { return productsTabShown; });
    scan(QStringLiteral("8690000000042"));
    EXPECT_EQ(opened.size(), 1);
}

TEST_F(ProductsPageTest, QuickPriceWritesOnlyThePriceAndNeedsTheProductEditPermission)
{
    seedCatalogue();
    const QString id = QStringLiteral("8690000000035");

    // A cashier without the inventory permission is refused before any dialog.
    makePage(user(UserRole::cashier));
    showAt({ 1366, 768 });
    // A copy of the product as the list has it. The row is sure to be loaded, since the seeded
    // catalogue is far smaller than one page of 150.
    ProductEntity milk = *page->model()->productAt(page->model()->rowOf(id));
    {
        QCoro::Task<> refused = page->showQuickPriceDialog(milk);
        PermissionDeniedDialog *denied = nullptr;
        ASSERT_TRUE(
                waitUntil([&] { return denied = page->findChild<PermissionDeniedDialog *>(); }));
        EXPECT_EQ(denied->message(),
                  QStringLiteral("Bu işlem için gerekli yetkiye sahip değilsiniz.\n(İşlem: Ürün "
                                 "Fiyatı Düzenleme)"));
        EXPECT_FALSE(page->findChild<QuickPriceDialog *>());
        // Accepting the overlay around the message ends the refused task. The task is awaited
        // inside this block, before the window and its page are replaced.
        HostOverlay::containing(denied)->accept();
        awaitTask(std::move(refused));
    }
    EXPECT_DOUBLE_EQ(productRow(id)["price"].get<double>(), 32.5);

    // A manager who holds it changes the price; a sale made while the dialog was open keeps its
    // stock.
    window.reset();
    // A different user needs a new container, so the page is built again and the product is read
    // from its new model below.
    makePage(user(UserRole::manager, { QStringLiteral("inventory:adjust") }));
    showAt({ 1366, 768 });
    milk = *page->model()->productAt(page->model()->rowOf(id));
    QCoro::Task<> editing = page->showQuickPriceDialog(milk);
    QuickPriceDialog *dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] { return dialog = page->findChild<QuickPriceDialog *>(); }));
    EXPECT_EQ(dialog->field()->text(), QStringLiteral("32,50"));
    // The sale goes straight to the database while the dialog still holds the product with its old
    // quantity. Saving the whole product would put the old stock back; writing just the price
    // keeps the 37.
    gateway.rawUpdate(QStringLiteral("UPDATE products SET quantity = 37 WHERE id = ?"), { id });

    dialog->field()->setText(QStringLiteral("12,5"));
    dialog->saveButton()->click();
    // The price is written within this task, so the row is read after it has finished.
    awaitTask(std::move(editing));
    const Json row = productRow(id);
    EXPECT_DOUBLE_EQ(row["price"].get<double>(), 12.5);
    EXPECT_EQ(row["quantity"].get<double>(), 37);
    EXPECT_EQ(row["name"], "Süt 1 L");
    EXPECT_TRUE(notices().contains(QStringLiteral("Süt 1 L fiyatı ₺12.50 olarak güncellendi.")))
            << notices().join(u'|').toStdString();
}

TEST_F(ProductsPageTest, QuickPriceRefusesWhatIsNoPrice)
{
    struct Case
    {
        const char *typed;
        std::optional<double> price;
        const char *error;
    };
    // A comma starts the decimals and a dot groups thousands in threes: "1.500" is 1500, while
    // "12.50" is refused because two digits follow the dot. "1e400" fails as text with a letter in
    // it and never becomes an infinite number.
    const Case cases[] = {
        { "12,5", 12.5, "" },
        { " 7 ", 7.0, "" },
        { "0", 0.0, "" },
        { "1.500", 1500.0, "" },
        { "", std::nullopt, "Geçerli bir fiyat girin." },
        { "-1", std::nullopt, "Tutar eksi olamaz." },
        { "abc",
          std::nullopt,
          "Tutar yalnızca rakam, binlik ayırıcı nokta ve kuruş için virgül içerebilir (örn. "
          "1.250,50)." },
        { "12.50",
          std::nullopt,
          "Nokta yalnızca binlikleri üçerli ayırır; kuruşu virgülle yazın (örn. 1.250,50)." },
        { "1e400",
          std::nullopt,
          "Tutar yalnızca rakam, binlik ayırıcı nokta ve kuruş için virgül içerebilir (örn. "
          "1.250,50)." },
    };
    ProductEntity product;
    product.name = QStringLiteral("Çay Bardağı");
    product.price = 15;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        // A new result for each case: it starts empty, so a refused input has to leave it empty,
        // and an accepted one cannot be mistaken for the case before.
        auto result = std::make_shared<std::optional<double>>();
        QuickPriceDialog dialog(product, result);
        dialog.field()->setText(QString::fromUtf8(c.typed));
        dialog.saveButton()->click();
        EXPECT_EQ(dialog.errorText(), QString::fromUtf8(c.error));
        EXPECT_EQ(*result, c.price);
        // After a refusal the next key removes the message, even when the text is still no price,
        // as with "abc1".
        if (!c.price) {
            QTest::keyClick(dialog.field(), Qt::Key_1);
            EXPECT_EQ(dialog.errorText(), QString());
        }
    }
}

TEST_F(ProductsPageTest, ShelfLabelsWithoutALabelPrinterSayWhyAndKeepTheSelection)
{
    seedCatalogue();
    // No recording queue is passed, so the program's own label queue gives the answer checked
    // below.
    makePage();
    showAt({ 1366, 768 });
    page->setLabelMode(true);
    for (const char *id : { "8690000000035", "8690000000042", "12345" })
        page->toggleLabelSelection(
                *page->model()->productAt(page->model()->rowOf(QString::fromLatin1(id))));
    EXPECT_EQ(page->headerPrimaryButton()->text(), QStringLiteral("3 Etiketi Yazdır"));

    awaitTask(page->queueShelfLabels());
    // The print queue answers that no printer takes product labels yet.
    EXPECT_TRUE(notices().contains(QStringLiteral("productLabel için yazıcı rotası tanımlanmamış.")))
            << notices().join(u'|').toStdString();
    // Nothing was printed, so label mode and the three ticks stay and the user can try again
    // without choosing anew.
    EXPECT_TRUE(page->isLabelMode());
    EXPECT_EQ(page->selectedIds().size(), 3);
}

TEST_F(ProductsPageTest, ShelfLabelsQueueTheTickedProductsThatStillMatch)
{
    seedCatalogue();
    auto queue = std::make_shared<test::RecordingLabelQueue>();
    makePage(user(UserRole::owner), queue);
    showAt({ 1366, 768 });

    // Nothing is ticked and label mode is off, so the request ends in a notice.
    awaitTask(page->queueShelfLabels());
    EXPECT_TRUE(notices().contains(QStringLiteral("Etiket basılacak ürünleri seçin.")));

    // A long press starts label mode and ticks the card; a tap on a card or on its checkbox
    // ticks the next ones (once: the checkbox's tap is no second tap on the card).
    QListView *list = page->listView();
    const auto cellOf = [&](const QString &id) {
        return list->visualRect(page->model()->index(page->model()->rowOf(id)));
    };
    const auto centreOf = [&](const QString &id) {
        return cellOf(id).center();
    };
    // Listed in the order of ticking, which differs from the name order; selectedIds has to return
    // this order.
    const QStringList ticked { QStringLiteral("8690000000035"),
                               QStringLiteral("8690000000011"),
                               QStringLiteral("012345678905") };
    // The button stays down until label mode begins, since the length of the press is what starts
    // it. The release that follows must not untick the card.
    QTest::mousePress(list->viewport(), Qt::LeftButton, {}, centreOf(ticked[0]));
    ASSERT_TRUE(waitUntil([&] { return page->isLabelMode(); }));
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, centreOf(ticked[0]));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, centreOf(ticked[1]));
    // The point is taken from the delegate's own geometry for that cell, so the click lands on the
    // checkbox even if the card's layout changes.
    QTest::mouseClick(
            list->viewport(),
            Qt::LeftButton,
            {},
            ProductCardDelegate::geometry(cellOf(ticked[2]), page->delegate()->gap(), true)
                    .checkbox.center());
    EXPECT_EQ(page->selectedIds(), ticked);

    // The search moves on so that the milk no longer matches; two labels go out, in the
    // filter's name order.
    set(productSearchQueryProvider, QStringLiteral("igne"));
    // The expected labels are the ticked products that the new search still finds, in the order of
    // the query and not of the ticking.
    QStringList expected;
    for (const ProductEntity &p : newRepository()->findFiltered(
                 std::nullopt, 500, 0, QStringLiteral("igne"), std::nullopt, std::nullopt)) {
        if (ticked.contains(p.id))
            expected << p.id;
    }
    ASSERT_EQ(expected.size(), 2);
    // The list is not waited for after the search has changed, so the match has to follow the
    // current query and not the rows still on screen.
    awaitTask(page->queueShelfLabels());
    EXPECT_EQ(queue->queued, expected);
    EXPECT_TRUE(notices().contains(QStringLiteral("2 etiket yazdırma kuyruğuna alındı.")))
            << notices().join(u'|').toStdString();
    EXPECT_FALSE(page->isLabelMode());
    EXPECT_TRUE(page->selectedIds().isEmpty());
}

TEST_F(ProductsPageTest, SelectAllTicksAndUnticksTheWholeFilterBeyondTheLoadedPages)
{
    seedGenerated(2000);
    auto queue = std::make_shared<test::RecordingLabelQueue>();
    makePage(user(UserRole::owner), queue);
    set(productCategoryFilterProvider, QStringLiteral("Gıda"));
    showAt({ 1366, 768 });
    page->setLabelMode(true);
    // The id is enough to tick a product. Row 1999 ends in 9, and the generator puts just the rows
    // ending in 0 to 5 into "Gıda".
    ProductEntity outside; // not in Gıda
    outside.id = idOf(1999);
    page->toggleLabelSelection(outside);
    ASSERT_EQ(page->model()->products().size(), 150);

    // Six in ten of 2000 rows are 1200 matches, of which 150 are loaded. With the product from
    // outside the filter that makes 1201.
    awaitTask(page->toggleAllMatchingLabels());
    EXPECT_EQ(page->selectedIds().size(), 1201);
    EXPECT_EQ(page->headerPrimaryButton()->text(), QStringLiteral("1201 Etiketi Yazdır"));
    // With the whole filter ticked, the same call unticks it, but leaves alone what the filter
    // does not match.
    awaitTask(page->toggleAllMatchingLabels());
    EXPECT_EQ(page->selectedIds(), QStringList { idOf(1999) });

    awaitTask(page->toggleAllMatchingLabels());
    // The product outside the filter is ticked but does not match, so 1200 labels go out, in
    // batches of 500, 500 and 200. The longer limit allows for that many rows.
    awaitTask(page->queueShelfLabels(), 20000);
    EXPECT_EQ(queue->queued.size(), 1200);
    EXPECT_EQ(queue->calls, 3) << "chunks of 500";
    EXPECT_TRUE(notices().contains(QStringLiteral("1200 etiket yazdırma kuyruğuna alındı.")));
}

TEST_F(ProductsPageTest, TheSettingsButtonNeedsTheSettingsPermission)
{
    struct Case
    {
        UserRole role;
        QStringList permissions;
        bool opens;
    };
    // A cashier needs the permission itself, while an owner and a sysadmin get through with an
    // empty list.
    const Case cases[] = {
        { UserRole::cashier, {}, false },
        { UserRole::cashier, { QStringLiteral("settings:view") }, true },
        { UserRole::owner, {}, true },
        { UserRole::sysadmin, {}, true },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.role));
        window.reset();
        makePage(user(c.role, c.permissions));
        showAt({ 1366, 768 });
        // The spy watches one page object, so each round needs a new one after makePage.
        QSignalSpy opened(page, &ProductsPage::settingsRequested);
        page->frame()->settingsButton()->click();
        processEvents();
        EXPECT_EQ(opened.size(), c.opens ? 1 : 0);
        auto *denied = page->findChild<PermissionDeniedDialog *>();
        // The two outcomes exclude each other: either the signal is sent or the refusal is shown.
        EXPECT_EQ(denied != nullptr, !c.opens);
        if (denied) {
            EXPECT_TRUE(denied->message().contains(QStringLiteral("(İşlem: Ayarlar Yetkisi)")));
            // The refusal is closed and its events are handled before the next round destroys the
            // window around it.
            HostOverlay::containing(denied)->accept();
            processEvents();
        }
    }
}

} // namespace
} // namespace korvane
