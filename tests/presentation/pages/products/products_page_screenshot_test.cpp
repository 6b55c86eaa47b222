#include "products_page_fixture.h"

#include "presentation/pages/products/category_filter_sheet.h"
#include "presentation/pages/products/quick_price_dialog.h"
#include "presentation/widgets/host_overlay.h"

#include <QLineEdit>

namespace korvane {
namespace {

using test::awaitTask;
using test::grabToPng;
using test::processEvents;
using test::waitUntil;

class ProductsPageScreenshotTest : public test::ProductsPageTest
{
};

// The products screen as the user sees it, for a look: a generated catalogue of 2,000 products
// at the common counter size, at the width where the new-product button moves into the floating
// button, and below the grid width; label mode, the category sheet and the quick price dialog.
TEST_F(ProductsPageScreenshotTest, GrabsTheScreenAtItsSizes)
{
    seedGenerated(2000);
    makePage();
    showAt({ 1366, 768 });
    EXPECT_FALSE(
            grabToPng(window.get(), { 1366, 768 }, QStringLiteral("products_1366x768")).isNull());
    EXPECT_FALSE(
            grabToPng(window.get(), { 899, 700 }, QStringLiteral("products_899x700")).isNull());
    EXPECT_FALSE(
            grabToPng(window.get(), { 719, 760 }, QStringLiteral("products_719x760")).isNull());
    EXPECT_FALSE(
            grabToPng(window.get(), { 420, 760 }, QStringLiteral("products_420x760")).isNull());

    page->setLabelMode(true);
    for (int row : { 0, 2, 3 })
        page->toggleLabelSelection(*page->model()->productAt(row));
    EXPECT_FALSE(
            grabToPng(window.get(), { 1366, 768 }, QStringLiteral("products_label_mode")).isNull());
    page->closeLabelSelection();

    box->read(productCategoryFilterProvider)->setState(QStringLiteral("Gıda"));
    page->frame()->setSearchOpen(true);
    QCoro::Task<> sheet = page->showCategoryFilterSheet();
    ASSERT_TRUE(waitUntil([&] { return page->findChild<CategoryFilterSheet *>(); }));
    EXPECT_FALSE(grabToPng(window.get(), { 1366, 768 }, QStringLiteral("products_category_sheet"))
                         .isNull());
    page->findChild<HostOverlay *>()->reject();
    awaitTask(std::move(sheet));

    QCoro::Task<> price = page->showQuickPriceDialog(*page->model()->productAt(1));
    QuickPriceDialog *dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] { return dialog = page->findChild<QuickPriceDialog *>(); }));
    dialog->field()->setText(QStringLiteral("-3"));
    dialog->saveButton()->click();
    EXPECT_FALSE(grabToPng(window.get(), { 1366, 768 }, QStringLiteral("products_quick_price"))
                         .isNull());
    dialog->cancelButton()->click();
    awaitTask(std::move(price));
}

TEST_F(ProductsPageScreenshotTest, GrabsTheLoadingAndTheEmptyCatalogue)
{
    makePage();
    // Before the first page has arrived: the placeholder rows.
    window->resize(1366, 768);
    ASSERT_EQ(page->listState(), ProductsPage::ListState::loading);
    EXPECT_TRUE(window->grab().toImage().save(test::screenshotDir()
                                              + QStringLiteral("/products_loading.png")));
    showAt({ 1366, 768 });
    EXPECT_FALSE(grabToPng(window.get(), { 1366, 768 }, QStringLiteral("products_empty")).isNull());
}

} // namespace
} // namespace korvane
