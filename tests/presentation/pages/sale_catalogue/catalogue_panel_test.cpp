/*
 * Drives the counter's catalogue panel against a real SQLite product table and checks what it
 * shows, writes and reports. State lives in the providers of the container `box`: chips, search
 * field and filter dialog write to them, the controller reloads, and the panel's model and current
 * view follow. Tests seed the database first, then build the panel, and call settle() after a
 * change that reloads the list, since loading finishes on later turns of the event loop. The
 * mounted panel belongs to the window, so the fixture's pointer to it must not outlive that
 * window.
 */
#include "presentation/pages/products/products_page_fixture.h"
#include "presentation/pages/sales/catalogue_card_delegate.h"
#include "presentation/pages/sales/catalogue_panel.h"
#include "presentation/widgets/pos_header.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace korvane {
namespace {

using test::processEvents;
using test::waitUntil;

// The counter catalogue over a real legacy catalogue database, in a notification host.
class CatalogPanelTest : public test::ProductsPageTest
{
protected:
    void TearDown() override
    {
        // The window deletes the panel, so the pointer is only dropped here and never deleted.
        panel = nullptr;
        test::ProductsPageTest::TearDown();
    }

    // Builds the container and the panel, shows it at `size` and waits until the counter's list
    // has settled.
    void makePanel(QSize size = QSize(1100, 720))
    {
        // The container has to exist before the panel, which takes it by reference. The override
        // puts the real SQLite repository over the test database, so rows must be seeded, or the
        // table broken, before this call to affect the first load.
        signIn(user(UserRole::owner),
               { productRepositoryProvider.overrideWithValue(
                       std::make_shared<SqliteProductRepository>(
                               std::make_shared<DbGatewayImpl>(database))) });
        panel = new CatalogPanel(*box);
        mount(panel, size);
        settle();
    }

    void settle()
    {
        // Both flags must be clear: the controller's state covers a first load or reload, the
        // other provider covers a further page. An error also ends the wait, since it is no longer
        // loading. A timeout here only leaves this helper; the test records the failure and
        // carries on.
        ASSERT_TRUE(waitUntil([&] {
            return !box->read(salesProductsControllerProvider)->state().isLoading()
                    && !box->read(productLoadingMoreProvider)->state();
        },
                              5000));
        // The states can be final before the widgets have caught up. Two turns let the work posted
        // by the state change run, and then whatever that work posted.
        processEvents();
        processEvents();
    }

    // A star marks each checked chip, so one comparison covers the texts, their order and the
    // selection: "Tümü*" followed by plain names means that only the first chip is selected.
    QStringList chipLabels() const
    {
        QStringList labels;
        for (QAbstractButton *chip : panel->categoryChips())
            labels << chip->text() + (chip->isChecked() ? QStringLiteral("*") : QString());
        return labels;
    }

    void tapCard(int row)
    {
        // visualRect() is in viewport coordinates, so the click goes to the viewport and not to
        // the list view itself. The row has to be scrolled into view, otherwise its centre lies
        // outside the viewport.
        const QRect cell = panel->grid()->visualRect(panel->model()->index(row));
        QTest::mouseClick(panel->grid()->viewport(), Qt::LeftButton, {}, cell.center());
    }

    void scrollToEnd()
    {
        // The maximum covers only the rows loaded so far. Once another page arrives the end moves
        // further down, so a test that wants every page calls this repeatedly.
        QScrollBar *bar = panel->grid()->verticalScrollBar();
        bar->setValue(bar->maximum());
        processEvents();
    }

    // Set by makePanel() or by the test itself. It is a plain pointer, so a test that destroys the
    // window must clear it or point it at a new panel.
    CatalogPanel *panel = nullptr;
};

TEST_F(CatalogPanelTest, ShowsTheCatalogueAndCategoryChipsFromTheDatabase)
{
    seedCatalogue();
    makePanel();
    ASSERT_EQ(panel->view(), CatalogPanel::View::grid);
    const QStringList categories = *box->read(productCategoriesProvider);
    // Stops the test early, because first() on the categories and chip 1 below both need at least
    // one category.
    ASSERT_FALSE(categories.isEmpty());
    QStringList expected { QStringLiteral("Tümü*") };
    expected << categories;
    EXPECT_EQ(chipLabels(), expected);
    // Every active product of the database, in name order, and none of the switched-off ones.
    const Rows rows = gateway.rawQuery(QStringLiteral(
            "SELECT COUNT(*) AS n FROM products WHERE is_active = 1 AND is_deleted = 0"));
    EXPECT_EQ(panel->model()->products().size(), rows.at(0).at("n").get<qint64>());

    // A chip filters by its category; tapping it again keeps it; "Tümü" clears it.
    const QString category = categories.first();
    // Chip 0 is "Tümü", so the category at index i sits on chip i + 1.
    panel->categoryChips().at(1)->click();
    settle();
    EXPECT_EQ(box->read(salesProductCategoryFilterProvider)->state(), category);
    // Without this the loop below would pass on an empty list and prove nothing about the filter.
    ASSERT_FALSE(panel->model()->products().isEmpty());
    for (const ProductEntity &p : panel->model()->products())
        EXPECT_EQ(p.category, category);
    panel->categoryChips().at(1)->click();
    processEvents();
    EXPECT_TRUE(panel->categoryChips().at(1)->isChecked());
    EXPECT_FALSE(panel->categoryChips().at(0)->isChecked());
    EXPECT_EQ(box->read(salesProductCategoryFilterProvider)->state(), category);
    panel->categoryChips().at(0)->click();
    settle();
    // No category is held as an absent value, not as a category called "Tümü".
    EXPECT_EQ(box->read(salesProductCategoryFilterProvider)->state(), std::nullopt);
    EXPECT_TRUE(panel->categoryChips().at(0)->isChecked());
}

TEST_F(CatalogPanelTest, WithNoCategoriesOnlyTumuIsSelectedAndTheEmptyViewOffersAProduct)
{
    // Nothing is seeded, so both the product list and the category list start empty.
    makePanel();
    EXPECT_EQ(chipLabels(), QStringList { QStringLiteral("Tümü*") });
    ASSERT_EQ(panel->view(), CatalogPanel::View::empty);
    EXPECT_EQ(panel->emptyTitle(), QStringLiteral("Henüz ürün eklenmemiş"));
    EXPECT_TRUE(panel->addProductButton()->isVisible());
    QSignalSpy add(panel, &CatalogPanel::addProductRequested);
    panel->addProductButton()->click();
    EXPECT_EQ(add.count(), 1);

    // A sort key alone counts as narrowing the list: no offer to add a product.
    box->read(salesProductSortProvider)->setState(QStringLiteral("price_desc"));
    settle();
    ASSERT_EQ(panel->view(), CatalogPanel::View::empty);
    EXPECT_EQ(panel->emptyTitle(), QStringLiteral("Sonuç bulunamadı"));
    EXPECT_FALSE(panel->addProductButton()->isVisible());
}

TEST_F(CatalogPanelTest, TappingACardReportsItsProductInEveryStockState)
{
    // Names and ids rise together, so rows 0, 1 and 2 in name order match the expected ids below.
    // The three products cover normal stock, a weighed one at zero and a negative quantity. The
    // last two count as out of stock, yet a tap must still report them: the panel does not swallow
    // it.
    gateway.transaction([&] {
        addProduct({ .id = "8690000000011", .name = "Ayran", .quantity = 20 });
        addProduct({ .id = "8690000000028", .name = "Biber", .price = 85.0, .quantity = 0,
                     .saleType = "weighed" });
        addProduct({ .id = "8690000000035", .name = "Cips", .quantity = -2 });
    });
    makePanel();
    ASSERT_EQ(panel->model()->products().size(), 3);
    QSignalSpy selected(panel, &CatalogPanel::productSelected);
    for (int row = 0; row < 3; ++row)
        tapCard(row);
    ASSERT_EQ(selected.count(), 3);
    QStringList ids;
    for (const QList<QVariant> &call : selected)
        ids << call.at(0).value<ProductEntity>().id;
    EXPECT_EQ(ids,
              (QStringList { QStringLiteral("8690000000011"), QStringLiteral("8690000000028"),
                             QStringLiteral("8690000000035") }));
    // Row 1 is Biber. The look is computed from the entity held by the model, so this also shows
    // that the sale type and price came through the database unchanged.
    const CatalogCardLook weighed = CatalogCardLook::of(*panel->model()->productAt(1));
    EXPECT_EQ(weighed.badgeText, QStringLiteral("⚖ kg"));
    EXPECT_TRUE(weighed.blocked);
    EXPECT_EQ(weighed.priceText, QStringLiteral("₺85/kg"));
}

TEST_F(CatalogPanelTest, PagesOf150LoadNearTheEndAndStopAfterTheLastPage)
{
    // 400 rows make pages of 150, 150 and 100. The last one is shorter than a full page, which is
    // how the controller can tell that nothing follows.
    seedGenerated(400);
    makePanel(QSize(900, 700));
    ASSERT_EQ(panel->model()->products().size(), 150);

    // While a page is loading, reaching the end asks for nothing.
    box->read(productLoadingMoreProvider)->setState(true);
    processEvents();
    EXPECT_TRUE(panel->model()->isLoadingMore());
    scrollToEnd();
    processEvents();
    EXPECT_EQ(box->read(salesProductsControllerProvider)->state().value().size(), 150);
    box->read(productLoadingMoreProvider)->setState(false);
    processEvents();
    settle();

    // The grid may already have asked for the next page on its own; the end of each page
    // brings the following one until the short last page.
    for (int i = 0; i < 3 && panel->model()->products().size() < 400; ++i) {
        scrollToEnd();
        settle();
    }
    EXPECT_EQ(panel->model()->products().size(), 400);
    EXPECT_FALSE(box->read(salesProductsControllerProvider)->hasMoreData());
    // One more visit to the end after the last page must add no rows and leave no loading state
    // behind.
    scrollToEnd();
    settle();
    EXPECT_EQ(panel->model()->products().size(), 400);
    EXPECT_FALSE(panel->model()->isLoadingMore());
    // The last id is the last product in name order: no page was read twice.
    QSet<QString> ids;
    for (const ProductEntity &p : panel->model()->products())
        ids.insert(p.id);
    // A set drops repeated ids, so 400 rows with 400 different ids means that no product was
    // loaded twice.
    EXPECT_EQ(ids.size(), 400);
}

TEST_F(CatalogPanelTest, SearchIsWrittenOnceAfterThePauseAndNotAfterThePanelWent)
{
    seedCatalogue();
    makePanel();
    int writes = 0;
    // Counts changes of the stored query. Three keystrokes must lead to one write of "ign", not to
    // separate ones for "i", "ig" and "ign".
    box->listen(salesProductSearchQueryProvider, panel, [&] { ++writes; });
    panel->header()->setSearchOpen(true);
    QTest::keyClicks(panel->searchField(), QStringLiteral("ign"));
    // Right after typing the text is only in the field: the timer is running and the provider has
    // not changed yet.
    EXPECT_TRUE(panel->searchTimer()->isActive());
    EXPECT_EQ(box->read(salesProductSearchQueryProvider)->state(), QString());
    ASSERT_TRUE(waitUntil(
            [&] { return box->read(salesProductSearchQueryProvider)->state() == u"ign"; }, 3000));
    settle();
    EXPECT_EQ(writes, 1);
    // İĞNE, iğne and IGNE: the Turkish letters are folded.
    EXPECT_EQ(panel->model()->products().size(), 3);

    // Typing, then the panel goes before the pause ends: its timer goes with it.
    QTest::keyClicks(panel->searchField(), QStringLiteral("an"));
    // QPointer turns null when its object is destroyed, so the test can ask about the timer after
    // the panel has gone. A plain pointer would dangle.
    QPointer<QTimer> timer = panel->searchTimer();
    ASSERT_TRUE(timer->isActive());
    // Destroying the window destroys the panel and its timer at once, before any event runs. The
    // letters typed last are lost with them and the stored query stays "ign".
    window.reset();
    panel = nullptr;
    EXPECT_TRUE(timer.isNull());
    processEvents();
    EXPECT_EQ(box->read(salesProductSearchQueryProvider)->state(), QStringLiteral("ign"));

    // The text survives the panel: a new one starts with it.
    panel = new CatalogPanel(*box);
    mount(panel);
    // The query is kept in the container, which outlives the window, and the new panel fills its
    // field from there.
    EXPECT_EQ(panel->searchField()->text(), QStringLiteral("ign"));
}

TEST_F(CatalogPanelTest, FilterButtonsFollowTheFiltersAndClearingKeepsTheSearch)
{
    seedCatalogue();
    makePanel();
    box->read(salesProductSearchQueryProvider)->setState(QStringLiteral("a"));
    settle();
    // Search text alone is not a filter.
    EXPECT_FALSE(panel->clearFiltersButton()->isVisible());
    EXPECT_FALSE(panel->filterDot()->isVisible());
    EXPECT_EQ(panel->filterButton()->toolTip(), QStringLiteral("Ürün filtreleri"));

    // A stock filter is enough to show the dot and the clear button, but the tooltip keeps its
    // general text. Only a chosen category is named in it, as the next step shows.
    box->read(salesProductStockFilterProvider)->setState(QStringLiteral("in_stock"));
    settle();
    EXPECT_TRUE(panel->clearFiltersButton()->isVisible());
    EXPECT_TRUE(panel->filterDot()->isVisible());
    EXPECT_EQ(panel->filterButton()->toolTip(), QStringLiteral("Ürün filtreleri"));
    box->read(salesProductCategoryFilterProvider)->setState(QStringLiteral("Tuhafiye"));
    box->read(salesProductSortProvider)->setState(QStringLiteral("price_asc"));
    settle();
    EXPECT_EQ(panel->filterButton()->toolTip(), QStringLiteral("Filtre: Tuhafiye"));

    // Clearing resets category, stock and sort to absent values and leaves the search alone. The
    // button then hides itself, since search text does not count as a filter.
    panel->clearFiltersButton()->click();
    settle();
    EXPECT_EQ(box->read(salesProductCategoryFilterProvider)->state(), std::nullopt);
    EXPECT_EQ(box->read(salesProductStockFilterProvider)->state(), std::nullopt);
    EXPECT_EQ(box->read(salesProductSortProvider)->state(), std::nullopt);
    EXPECT_EQ(box->read(salesProductSearchQueryProvider)->state(), QStringLiteral("a"));
    EXPECT_FALSE(panel->clearFiltersButton()->isVisible());
}

TEST_F(CatalogPanelTest, FilterDialogGetsTheChoiceAndOnlyAnApplyWritesIt)
{
    seedCatalogue();
    makePanel();
    box->read(salesProductSortProvider)->setState(QStringLiteral("name_desc"));
    settle();
    QStringList offered;
    CatalogPanel::Filters shown;
    std::function<void(const CatalogPanel::Filters &)> apply;
    panel->setFilterDialog([&](QWidget *, const QStringList &categories,
                               const CatalogPanel::Filters &current,
                               std::function<void(const CatalogPanel::Filters &)> onApply) {
        offered = categories;
        shown = current;
        apply = std::move(onApply);
    });
    // click() runs its handlers before it returns, so the captured values can be read without
    // waiting.
    panel->filterButton()->click();
    EXPECT_EQ(offered, *box->read(productCategoriesProvider));
    EXPECT_EQ(shown.sortBy, QStringLiteral("name_desc"));
    EXPECT_EQ(shown.category, std::nullopt);
    // Closed without applying: nothing changes.
    EXPECT_EQ(box->read(salesProductSortProvider)->state(), QStringLiteral("name_desc"));
    // Calling an empty std::function throws, so the test stops here if the dialog was never
    // opened.
    ASSERT_TRUE(apply);
    // The fields are category, stock and sort, in that order. The absent sort must clear the
    // earlier "name_desc": an apply replaces all three values, not just those that are set.
    apply({ QStringLiteral("Tuhafiye"), QStringLiteral("critical"), std::nullopt });
    settle();
    EXPECT_EQ(box->read(salesProductCategoryFilterProvider)->state(), QStringLiteral("Tuhafiye"));
    EXPECT_EQ(box->read(salesProductStockFilterProvider)->state(), QStringLiteral("critical"));
    EXPECT_EQ(box->read(salesProductSortProvider)->state(), std::nullopt);
    for (const ProductEntity &p : panel->model()->products())
        EXPECT_EQ(p.category, QStringLiteral("Tuhafiye"));
}

TEST_F(CatalogPanelTest, CameraCodeComesWithTheShownListAndHeaderButtonsReport)
{
    seedCatalogue();
    makePanel();
    std::function<void(const QString &)> deliver;
    // Only the callback is kept, so a code can be delivered later, the way a camera would report
    // it after the button was pressed.
    panel->setCameraScanner([&](QWidget *, std::function<void(const QString &)> onCode) {
        deliver = std::move(onCode);
    });
    QSignalSpy scanned(panel, &CatalogPanel::cameraCodeScanned);
    panel->cameraButton()->click();
    ASSERT_TRUE(deliver);
    deliver(QStringLiteral("8690000000011"));
    ASSERT_EQ(scanned.count(), 1);
    EXPECT_EQ(scanned.at(0).at(0).toString(), QStringLiteral("8690000000011"));
    // The signal's second argument is the product list. With no filter set here, its size must
    // match what the grid shows.
    EXPECT_EQ(scanned.at(0).at(1).value<QList<ProductEntity>>().size(),
              panel->model()->products().size());

    QSignalSpy history(panel, &CatalogPanel::historyRequested);
    panel->historyButton()->click();
    EXPECT_EQ(history.count(), 1);
    EXPECT_EQ(panel->cameraButton()->toolTip(), QStringLiteral("Kamera Tarayıcı"));
    EXPECT_EQ(panel->historyButton()->toolTip(), QStringLiteral("Satış Geçmişi"));
}

TEST_F(CatalogPanelTest, ProductsScreenListStandsInWhileTheCounterListLoads)
{
    seedCatalogue();
    // The panel is built by hand in this test, because makePanel() waits for the counter's list
    // and would skip the very moment under test.
    signIn(user(UserRole::owner));
    // The products screen's list has to be loaded before the panel exists, since it is what the
    // panel borrows while its own list is still on the way.
    auto products = box->read(productsControllerProvider);
    ASSERT_TRUE(waitUntil([&] { return products->state().hasValue(); }, 5000));
    const qsizetype loaded = products->state().value().size();
    panel = new CatalogPanel(*box);
    // The counter's first page is read on a later turn of the event loop.
    ASSERT_TRUE(box->read(salesProductsControllerProvider)->state().isLoading());
    EXPECT_EQ(panel->view(), CatalogPanel::View::grid);
    EXPECT_EQ(panel->model()->products().size(), loaded);

    // With a category chosen the stand-in does not apply: the spinner shows.
    box->read(salesProductCategoryFilterProvider)->setState(QStringLiteral("Tuhafiye"));
    mount(panel);
    // Mounting may run the event loop long enough for the list to arrive, so either the spinner or
    // a finished load is accepted.
    EXPECT_TRUE(panel->view() == CatalogPanel::View::loading
                || box->read(salesProductsControllerProvider)->state().hasValue());
    settle();
    EXPECT_EQ(panel->view(), CatalogPanel::View::grid);
}

TEST_F(CatalogPanelTest, AFailingCatalogueShowsTheErrorViewUntilAReloadSucceeds)
{
    seedCatalogue();
    // The catalogue table is gone (a damaged database): the counter's list and the stand-in fail.
    gateway.execute(QStringLiteral("ALTER TABLE products RENAME TO products_away"));
    makePanel();
    ASSERT_EQ(panel->view(), CatalogPanel::View::error);
    QStringList texts;
    // The panel also holds labels of views that are not current. isVisibleTo() keeps only those
    // that are shown within the panel.
    for (const QLabel *label : panel->findChildren<QLabel *>())
        if (label->isVisibleTo(panel))
            texts << label->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("Ürünler yüklenemedi"))) << texts.join(u'|').toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("Veritabanı bağlantısını kontrol edin.")));

    gateway.execute(QStringLiteral("ALTER TABLE products_away RENAME TO products"));
    // Restoring the table does not by itself start a load. Changing a filter does, and the
    // in-stock filter also gives the loop below something to check.
    box->read(salesProductStockFilterProvider)->setState(QStringLiteral("in_stock"));
    settle();
    ASSERT_EQ(panel->view(), CatalogPanel::View::grid);
    for (const ProductEntity &p : panel->model()->products())
        EXPECT_GT(p.quantity.toDouble(), 0) << p.name.toStdString();
}

TEST_F(CatalogPanelTest, Screenshots)
{
    seedGenerated(60);
    // These three share a category of their own, so that filtering by it later leaves exactly them
    // on screen. They cover a weighed product in low stock, a long name and a weighed product that
    // is out of stock.
    gateway.transaction([&] {
        addProduct({ .id = "2000000000011", .name = "Dana Kıyma", .category = "Kasap",
                     .price = 485.5, .quantity = 2.5, .saleType = "weighed" });
        addProduct({ .id = "2000000000028", .name = "Türk Kahvesi 100 g Orta Kavrulmuş Çekilmiş",
                     .category = "Kasap", .price = 12.0, .quantity = 0 });
        addProduct({ .id = "2000000000035", .name = "Kuzu Pirzola", .category = "Kasap",
                     .price = 960.0, .quantity = 0, .saleType = "weighed" });
    });
    makePanel(QSize(1366, 768));
    box->read(salesProductSortProvider)->setState(QStringLiteral("category"));
    settle();
    // The sizes go from a wide screen down to a phone's width. Each grab only has to yield an
    // image; its contents are not compared with anything.
    for (const auto &[size, name] :
         { std::pair { QSize(1366, 768), "sale_catalogue_1366x768" },
           std::pair { QSize(820, 768), "sale_catalogue_820x768" },
           std::pair { QSize(599, 740), "sale_catalogue_599x740" },
           std::pair { QSize(390, 760), "sale_catalogue_390x760" } })
        EXPECT_FALSE(test::grabToPng(window.get(), size, QString::fromLatin1(name)).isNull());
    // The search stays open for the rest of the test, so the category shots below are taken with
    // it open as well.
    panel->header()->setSearchOpen(true);
    EXPECT_FALSE(test::grabToPng(window.get(), QSize(390, 760),
                                 QStringLiteral("sale_catalogue_390x760_search"))
                         .isNull());
    // A weighed product, a long name and the compact card of a narrow catalogue.
    box->read(salesProductCategoryFilterProvider)->setState(QStringLiteral("Kasap"));
    settle();
    ASSERT_EQ(panel->model()->products().size(), 3);
    EXPECT_FALSE(test::grabToPng(window.get(), QSize(620, 420),
                                 QStringLiteral("sale_catalogue_kasap_620x420"))
                         .isNull());
    EXPECT_FALSE(test::grabToPng(window.get(), QSize(300, 620),
                                 QStringLiteral("sale_catalogue_kasap_300x620"))
                         .isNull());
    // Holds for the 300 wide window of the last grab, so it must stay after it. The gap is taken
    // off because a cell is wider than the card drawn inside it, and it is the card's width that
    // decides about the compact layout.
    EXPECT_TRUE(panel->cardDelegate()->cellSize().width() - CatalogProductCardDelegate::kGap
                < CatalogProductCardDelegate::kCompactBelow);
}

} // namespace
} // namespace korvane
