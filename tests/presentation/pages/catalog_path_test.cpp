#include "presentation/pages/admin/audit_center_page.h"
#include "presentation/pages/admin/audit_event_list_model.h"
#include "presentation/pages/products/product_card_delegate.h"
#include "presentation/pages/products/product_form_category_field.h"
#include "presentation/pages/products/product_form_category_picker.h"
#include "presentation/pages/products/product_form_new_category_sheet.h"
#include "presentation/pages/products/products_page_fixture.h"
#include "presentation/pages/products/quick_price_dialog.h"

#include <QSignalSpy>

namespace korvane {
namespace {

using F = ProductFormField;
using test::processEvents;
using test::waitUntil;

// A shop owner's round through the catalogue screens on one container and one database: the
// form adds a product, the products page finds it by a scan and re-prices it, and the audit
// centre lists both writes.
class CatalogPathTest : public test::ProductsPageTest
{
protected:
    // The audit centre's rows for `productId`, as "<event type>|<title>".
    static QStringList auditRowsFor(const AuditCenterPage &audit, const QString &productId)
    {
        QStringList rows;
        const AuditEventListModel *model = audit.model();
        for (int row = 0; row < model->rowCount(); ++row) {
            const AuditEvent &event = model->eventAt(row);
            if (event.entityId() == productId)
                rows << event.eventType() + u'|'
                                + model->index(row).data(AuditEventListModel::TitleRole).toString();
        }
        return rows;
    }

    std::shared_ptr<ManualClock> clock
            = std::make_shared<ManualClock>(QDateTime(QDate(2026, 12, 1), QTime(9, 30)));
};

TEST_F(CatalogPathTest, AddFindByScanRepriceAndSeeItInTheAudit)
{
    ScopedClock scopedClock(clock);
    setPool(QStringLiteral("[]"));
    const QString barcode = QStringLiteral("8691234500017");

    // 1. The form: a weighed product, a comma price and a category made in the picker.
    ProductFormPage *form = openForm();
    QSignalSpy closed(form, &ProductFormPage::closeRequested);
    type(form->field(F::name), QStringLiteral("Antep Fıstığı"));
    type(form->barcodeField(), barcode);
    selectMode(form, "weighed_kg");
    type(form->field(F::price), QStringLiteral("12,50"));
    type(form->field(F::quantity), QStringLiteral("2,5"));
    click(form->categoryField()->box());
    auto *picker = sheetContent<ProductFormCategoryPicker>(form);
    ASSERT_TRUE(picker);
    click(picker->newCategoryButton());
    auto *sheet = sheetContent<ProductFormNewCategorySheet>(form);
    ASSERT_TRUE(sheet);
    type(sheet->nameField(), QStringLiteral("Kuru Meyve"));
    type(sheet->vatField(), QStringLiteral("8"));
    click(sheet->addButton());
    ASSERT_TRUE(waitUntil([&] { return form->categoryField()->category() == u"Kuru Meyve"; }));
    click(form->saveButton());
    ASSERT_TRUE(waitUntil([&] { return closed.count() == 1; }));
    EXPECT_EQ(shownNotice(), "Antep Fıstığı eklendi.");
    const Json added = rowNamed(QStringLiteral("Antep Fıstığı"));
    ASSERT_TRUE(added.is_object());
    const QString id = json::text(added, "id");
    EXPECT_EQ(id, barcode) << "the barcode is the product's code";
    EXPECT_EQ(added["price"], 12.5);
    EXPECT_EQ(added["sale_type"], "weighed");
    EXPECT_EQ(added["category"], "Kuru Meyve");

    // 2. The products page, in the same container: a wedge scan of the barcode opens it.
    clock->advanceMs(60'000);
    page = new ProductsPage(*box);
    mount(page);
    ASSERT_TRUE(waitUntil([&] { return page->listState() == ProductsPage::ListState::list; }));
    QList<ProductEntity> opened;
    QObject::connect(page, &ProductsPage::editProductRequested, page, [&](const ProductEntity &p) {
        opened << p;
    });
    wedgeScan(window.get(), *clock, barcode);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.at(0).id, id);
    EXPECT_EQ(page->frame()->searchField()->text(), barcode);
    ASSERT_TRUE(waitUntil([&] {
        return page->model()->rowCount() == 1 && page->model()->rowOf(id) == 0;
    })) << "the scanned code filters the list to the product";

    // 3. A tap on the card's price opens the quick price dialog; only the price is written.
    processEvents();
    const QModelIndex card = page->model()->index(0);
    const QRect cell = page->listView()->visualRect(card);
    const QRect priceTag
            = ProductCardDelegate::geometry(cell, page->delegate()->gap(), false).priceTag;
    QTest::mouseClick(page->listView()->viewport(), Qt::LeftButton, {}, priceTag.center());
    QuickPriceDialog *dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] { return dialog = page->findChild<QuickPriceDialog *>(); }));
    EXPECT_EQ(opened.size(), 1) << "a tap on the price opens no form";
    EXPECT_EQ(dialog->field()->text(), QStringLiteral("12,50"));
    type(dialog->field(), QStringLiteral("14,75"));
    click(dialog->saveButton());
    ASSERT_TRUE(waitUntil([&] { return productRow(id)["price"] == 14.75; }));
    Json expected = added;
    expected["price"] = 14.75;
    expected["price_minor"] = 1475;
    Json stored = productRow(id);
    EXPECT_GT(json::text(stored, "updated_at"), json::text(added, "updated_at"));
    expected.erase("updated_at");
    stored.erase("updated_at");
    EXPECT_EQ(stored, expected);
    ASSERT_TRUE(waitUntil([&] {
        return notices().contains(
                QStringLiteral("Antep Fıstığı fiyatı ₺14.75 olarak güncellendi."));
    })) << notices().join(u'|').toStdString();

    // 4. The audit centre in the same container lists the creation and the price change.
    clock->advanceMs(60'000);
    auto *audit = new AuditCenterPage(*box);
    mount(audit);
    ASSERT_TRUE(waitUntil([&] { return audit->model()->rowCount() > 0; }));
    EXPECT_EQ(
            auditRowsFor(*audit, id),
            (QStringList { QStringLiteral("price_changed|Ürün Fiyatı Değiştirildi: Antep Fıstığı"),
                           QStringLiteral("product_created|Yeni ürün eklendi: Antep Fıstığı") }));
}

} // namespace
} // namespace korvane
