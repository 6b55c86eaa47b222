/*
 * Drives the category settings screen through its real dialog and checks what reaches the category
 * pool, the products and the audit log. The fixture mounts a page on the test container, types
 * into the dialog, saves and waits for the edit task to end, so the checks that follow read
 * settled data. Card texts are flattened to one string per card, which lets a test compare the
 * whole list at once. The cases cover merging by rename, the accepted rates and names, and a pool
 * of the wrong shape.
 */
#include "presentation/pages/products/catalog_settings_page.h"

#include "presentation/pages/products/catalog_settings_category_dialog.h"
#include "presentation/pages/products/product_page_fixture.h"
#include "presentation/widgets/full_screen_settings_page.h"
#include "presentation/widgets/overlay_dialog.h"
#include "support/widget_screenshot.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace korvane {
namespace {

using test::processEvents;
using test::waitUntil;

class CatalogSettingsPageTest : public test::ProductPageTest
{
protected:
    // Returns only after the add button is enabled, which the tests take as the sign that the page
    // can be used; the list itself may still be filling, so callers wait for the number of entries
    // they expect.
    CatalogSettingsPage *openPage(QSize size = QSize(1366, 768))
    {
        auto *page = new CatalogSettingsPage(*box);
        mount(page, size);
        waitUntil([&] { return page->addButton()->isEnabled(); });
        processEvents();
        return page;
    }

    // Opens the dialog for `index` (none: a new category), types the texts and saves.
    void saveDialog(CatalogSettingsPage *page,
                    std::optional<qsizetype> index,
                    const QString &name,
                    const QString &rate,
                    const QString &screenshot = {})
    {
        // The task must stay in a local variable: it is suspended while the dialog is open, and
        // its end is what the last wait looks for.
        QCoro::Task<> editing = page->editCategory(index);
        CatalogSettingsCategoryDialog *dialog = nullptr;
        // The condition also assigns `dialog`, so the pointer is set once the wait succeeds. A
        // failed ASSERT leaves only this helper, not the calling test.
        ASSERT_TRUE(waitUntil([&] { return (dialog = page->openDialog()) != nullptr; }));
        dialog->nameField()->setText(name);
        dialog->rateField()->setText(rate);
        if (!screenshot.isEmpty())
            test::grabToPng(window.get(), window->size(), screenshot);
        QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
        // Refused input goes through here too, so the task has to end after a refusal as well as
        // after a save.
        ASSERT_TRUE(waitUntil([&] { return editing.isReady(); }));
        processEvents(5);
    }

    // One string per card, its non-empty label texts joined by a bar: name "Meyve" and rate 8 give
    // "Meyve|KDV %8".
    QStringList titles(CatalogSettingsPage *page)
    {
        QStringList out;
        for (QWidget *card : page->cards()) {
            QStringList texts;
            for (QLabel *label : card->findChildren<QLabel *>()) {
                if (!label->text().isEmpty())
                    texts.append(label->text());
            }
            out.append(texts.join(u'|'));
        }
        return out;
    }

    // The text must be valid JSON, because the parse result is dereferenced unchecked.
    Json pool(const char *text) { return *json::parse(text); }
};

TEST_F(CatalogSettingsPageTest, RenamingOntoAnotherCategoryMergesThemAndMovesTheProducts)
{
    setPool(QStringLiteral(R"([{"name":"Sebze","rate":1},{"name":"Meyve","rate":8}])"));
    addProduct({ .id = "1", .name = "Elma", .category = "Meyve" });
    addProduct({ .id = "2", .name = "Armut", .category = "meyve" });
    addProduct({ .id = "3", .name = "Kalem", .category = "Kırtasiye" });
    CatalogSettingsPage *page = openPage();
    ASSERT_TRUE(waitUntil([&] { return page->entries().size() == 3; }));
    // Kırtasiye is not in the pool; it comes from product 3 and so has no rate. The cards do not
    // follow the pool's order, where Sebze stands first.
    EXPECT_EQ(titles(page),
              QStringList({ "Kırtasiye|KDV tanımlanmamış", "Meyve|KDV %8", "Sebze|KDV %1" }));
    test::grabToPng(window.get(), QSize(1366, 768), QStringLiteral("catalog_settings_1366"));

    // Index 1 is Meyve in the shown order. The typed "sebze" matches the pooled Sebze despite its
    // case, so Meyve disappears into it, the spelling "Sebze" stays and its rate goes from 1 to
    // 10.
    saveDialog(page,
               1,
               QStringLiteral("sebze"),
               QStringLiteral("10"),
               QStringLiteral("catalog_settings_edit_1366"));
    EXPECT_EQ(productRow(QStringLiteral("1"))["category"], "Sebze");
    // This product was stored as "meyve", so the move has to match the old category without regard
    // to case.
    EXPECT_EQ(productRow(QStringLiteral("2"))["category"], "Sebze");
    EXPECT_EQ(productRow(QStringLiteral("1"))["vat"], 10);
    EXPECT_EQ(productRow(QStringLiteral("3"))["category"], "Kırtasiye");
    // The inferred category is kept, marked, with the save.
    EXPECT_EQ(storedPool(),
              pool(R"([{"name":"Kırtasiye","rate":null,"inferred":true},)"
                   R"({"name":"Sebze","rate":10}])"));
    ASSERT_TRUE(waitUntil([&] { return page->entries().size() == 2; }));
    EXPECT_EQ(titles(page), QStringList({ "Kırtasiye|KDV tanımlanmamış", "Sebze|KDV %10" }));
    const Rows audit = gateway.rawQuery(
            QStringLiteral("SELECT * FROM audit_events WHERE entity_type = 'product_category'"));
    // One event covers the whole merge, although an entry went away and two products changed.
    ASSERT_EQ(audit.size(), 1u);
    EXPECT_EQ(audit[0]["event_type"], "category_updated");

    // Read again by a new screen on a new container: the pool persisted.
    window.reset();
    signIn(UserRole::owner);
    // `page` has to be replaced here, since the checks below are about the new screen.
    page = openPage(QSize(390, 844));
    ASSERT_TRUE(waitUntil([&] { return page->entries().size() == 2; }));
    EXPECT_EQ(titles(page), QStringList({ "Kırtasiye|KDV tanımlanmamış", "Sebze|KDV %10" }));
    test::grabToPng(window.get(), QSize(390, 844), QStringLiteral("catalog_settings_390"));
}

TEST_F(CatalogSettingsPageTest, OnlyWholeRatesFromZeroToAHundredAreAccepted)
{
    setPool(QStringLiteral("[]"));
    CatalogSettingsPage *page = openPage();
    EXPECT_EQ(titles(page), QStringList());
    EXPECT_TRUE(page->findChild<QLabel *>(QString(), Qt::FindChildrenRecursively) != nullptr);
    const QString refusal = QStringLiteral(
            "Lütfen geçerli bir kategori adı ve 0-100 arasında bir KDV oranı girin.");
    // One step beyond each end of the range, a fraction, and a word.
    for (const char *bad : { "101", "-1", "7.5", "yirmi" }) {
        saveDialog(page, std::nullopt, QStringLiteral("Gıda"), QString::fromLatin1(bad));
        EXPECT_EQ(shownNotice(), refusal) << bad;
        EXPECT_EQ(storedPool(), pool("[]")) << bad;
        window->showNext();
    }
    saveDialog(page, std::nullopt, QStringLiteral("   "), QStringLiteral("5"));
    EXPECT_EQ(storedPool(), pool("[]"));
    // Outer spaces go, inner runs shrink to one and each word gets a capital: "Kuru Meyve". An
    // empty rate is accepted and stored as null.
    saveDialog(page, std::nullopt, QStringLiteral("  kuru   MEYVE "), QString());
    EXPECT_EQ(storedPool(), pool(R"([{"name":"Kuru Meyve","rate":null}])"));
    saveDialog(page, std::nullopt, QStringLiteral("gıda"), QStringLiteral("100"));
    EXPECT_EQ(storedPool(),
              pool(R"([{"name":"Kuru Meyve","rate":null},{"name":"Gıda","rate":100}])"));
    // A change of letter case only renames the entry and moves no product.
    addProduct({ .id = "9", .name = "Un", .category = "gıda" });
    // Still two: the product's "gıda" falls under the pooled Gıda and adds no third entry.
    ASSERT_TRUE(waitUntil([&] { return page->entries().size() == 2; }));
    saveDialog(page, 0, QStringLiteral("Gıda"), QStringLiteral("1"));
    EXPECT_EQ(productRow(QStringLiteral("9"))["category"], "gıda");
}

TEST_F(CatalogSettingsPageTest, ADamagedPoolShowsOnlyTheProductsCategories)
{
    // A single object where an array is expected. Its rate 8 is ignored, so Meyve below comes from
    // the product and shows no rate.
    setPool(QStringLiteral(R"({"name":"Meyve","rate":8})"));
    addProduct({ .id = "1", .name = "Elma", .category = "Meyve" });
    CatalogSettingsPage *page = openPage();
    ASSERT_TRUE(waitUntil([&] { return page->entries().size() == 1; }));
    EXPECT_EQ(titles(page), QStringList { "Meyve|KDV tanımlanmamış" });
    EXPECT_EQ(page->frame()->findChild<QLabel *>()->text(), "Ürün Kataloğu");
    EXPECT_EQ(page->addButton()->toolTip(), "Kategori ekle");
}

} // namespace
} // namespace korvane
