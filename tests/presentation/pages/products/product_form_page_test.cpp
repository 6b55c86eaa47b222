/*
 * Runs the product form against a real repository and category pool, from typing and clicking
 * through to the stored row. A test opens the form, fills fields by their `ProductFormField` key,
 * saves, and then compares the product row, the pool and the notice. Work that ends later is
 * awaited with `waitUntil` or `awaitTask`, since saves, sheets and photo picks do not finish
 * inside the click. Besides saving, the tests cover scrolling and focus, stock that changes while
 * a form is open, permissions, photo files and the dialog's two layouts.
 */
#include "presentation/pages/products/product_form_page.h"

#include "infrastructure/catalog/product_image_files.h"
#include "platform/shell/recording_file_picker.h"
#include "presentation/pages/products/product_form_category_field.h"
#include "presentation/pages/products/product_form_category_picker.h"
#include "presentation/pages/products/product_form_field_box.h"
#include "presentation/pages/products/product_form_new_category_sheet.h"
#include "presentation/pages/products/product_form_photo_store.h"
#include "presentation/pages/products/product_page_fixture.h"
#include "presentation/widgets/bottom_sheet.h"
#include "presentation/widgets/overlay_dialog.h"
#include "presentation/widgets/product_image.h"
#include "support/widget_events.h"
#include "support/widget_screenshot.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

namespace korvane {
namespace {

using F = ProductFormField;
using test::awaitTask;
using test::processEvents;
using test::waitUntil;
using test::wheelDown;

class ProductFormPageTest : public test::ProductPageTest
{
protected:
    // Row count of the products table, compared before and after to show that a refused action
    // wrote nothing.
    qint64 products() { return count(QStringLiteral("products")); }

    static QScrollArea *scrollOf(ProductFormPage *page) { return page->findChild<QScrollArea *>(); }

    // Whether all of `widget` lies inside the form's scrolled view.
    static bool inView(ProductFormPage *page, QWidget *widget)
    {
        // The widget's corner is mapped into the viewport's coordinates, so the answer changes
        // with the scroll position. A widget that is cut off at an edge does not count as in view.
        QWidget *viewport = scrollOf(page)->viewport();
        const QRect shown(widget->mapTo(viewport, QPoint()), widget->size());
        return viewport->rect().contains(shown);
    }
};

// The box must let wheel turns pass to the form both before it was ever used and while it holds
// the focus after a choice. The second state matters because a focused combo box normally takes
// the wheel and would change the sale unit unnoticed.
TEST_F(ProductFormPageTest, TheWheelOverTheSaleUnitScrollsTheFormAlsoAfterTheUnitWasChosen)
{
    ProductFormPage *page = openForm();
    QComboBox *unit = page->saleModeBox();
    QScrollBar *bar = scrollOf(page)->verticalScrollBar();
    // Without something to scroll, the later checks that the bar moved could not hold.
    ASSERT_GT(bar->maximum(), 0) << "the form is taller than the window";
    scrollOf(page)->ensureWidgetVisible(unit);
    // Keeps at least 200 pixels of travel below the current position, so a wheel turn has room to
    // move the bar. Moving back up could push the box out of view, hence the check that follows.
    bar->setValue(std::min(bar->value(), bar->maximum() - 200));
    ASSERT_TRUE(inView(page, unit));
    EXPECT_NE(unit->focusPolicy(), Qt::WheelFocus) << "a wheel turn does not give it the focus";
    const int scrolled = bar->value();
    wheelDown(unit);
    EXPECT_EQ(unit->currentIndex(), 0) << "passing over the box changes nothing";
    EXPECT_GT(bar->value(), scrolled) << "the page scrolls on";

    // The cashier picks "Kilogram" from the list with the mouse; the box keeps the focus.
    scrollOf(page)->ensureWidgetVisible(unit);
    QTest::mouseClick(unit, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return unit->view()->isVisible(); }));
    // The popup list starts on row 0, so one step down and Return choose row 1, "weighed_kg".
    QTest::keyClick(unit->view(), Qt::Key_Down);
    QTest::keyClick(unit->view(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !unit->view()->isVisible(); }));
    ASSERT_EQ(page->input().saleMode, QStringLiteral("weighed_kg"));
    // The notches below only test the hard case if the box really has the focus.
    ASSERT_TRUE(unit->hasFocus());

    // Scrolling down the form then passes the box under the pointer, notch after notch.
    bar->setValue(0);
    // From the top, this scrolls no further than needed to show the box, which leaves the most
    // travel for the four notches.
    scrollOf(page)->ensureWidgetVisible(unit);
    for (int notch = 0; notch < 4; ++notch) {
        const int before = bar->value();
        wheelDown(unit);
        EXPECT_EQ(page->input().saleMode, QStringLiteral("weighed_kg")) << "notch " << notch;
        // Once the bar is at its end it cannot grow, so movement is demanded only while there is
        // travel left. The sale unit has to hold on every notch, also at the end.
        if (before < bar->maximum())
            EXPECT_GT(bar->value(), before) << "notch " << notch;
    }
    EXPECT_EQ(unit->currentText(), ProductFormValues::saleModes().at(1).label);
    EXPECT_TRUE(unit->hasFocus());

    // The keyboard still turns the focused box.
    QTest::keyClick(unit, Qt::Key_Down);
    EXPECT_EQ(page->input().saleMode, QStringLiteral("weighed_gr"));
}

// A 600 pixel high window puts the stock field below the fold. A message under a field that is out
// of sight would go unnoticed, so a refused save has to bring the field into view and focus it.
TEST_F(ProductFormPageTest, AddWithAnEmptyFieldBelowTheFoldScrollsToItAndFocusesIt)
{
    ProductFormPage *page = openForm(std::nullopt, nullptr, QSize(1366, 600));
    type(page->field(F::name), QStringLiteral("Ayran"));
    page->categoryField()->setCategory(QStringLiteral("İçecek"));
    type(page->field(F::price), QStringLiteral("15"));
    type(page->field(F::vat), QStringLiteral("10"));
    // Everything else is filled, which makes the stock the one field that fails.
    page->field(F::quantity)->clear();
    QLineEdit *quantity = page->field(F::quantity);
    // Starting at the top and out of view proves that the save did the scrolling, not the typing
    // above.
    ASSERT_EQ(scrollOf(page)->verticalScrollBar()->value(), 0);
    ASSERT_FALSE(inView(page, quantity)) << "the stock field starts below the fold";

    click(page->topSaveButton());
    processEvents();
    EXPECT_EQ(page->fieldBox(F::quantity)->error(), "Lütfen stok miktarı giriniz.");
    EXPECT_TRUE(inView(page, quantity));
    EXPECT_TRUE(quantity->hasFocus());
    test::grabToPng(window.get(), QSize(1366, 600), QStringLiteral("product_form_reveal"));

    // Of several, the first in reading order: the name at the top.
    scrollOf(page)->verticalScrollBar()->setValue(scrollOf(page)->verticalScrollBar()->maximum());
    // The stock is still empty, so two fields fail now. The form stands at its lower end, which
    // means the name can only come into view by scrolling back up.
    page->field(F::name)->clear();
    click(page->saveButton());
    processEvents();
    EXPECT_TRUE(inView(page, page->field(F::name)));
    EXPECT_TRUE(page->field(F::name)->hasFocus());
}

// Follows one weighed product from an empty pool to its stored row. The new category is written to
// the pool as soon as its sheet is confirmed, before the product exists, and the later save must
// not write it a second time.
TEST_F(ProductFormPageTest, AddsAWeighedProductWithACommaPriceAndANewCategoryFromThePicker)
{
    setPool(QStringLiteral("[]"));
    ProductFormPage *page = openForm();
    // The spy has to exist before the save, as it counts only signals sent after it was made.
    QSignalSpy closed(page, &ProductFormPage::closeRequested);
    type(page->field(F::name), QStringLiteral("Antep Fıstığı"));
    selectMode(page, "weighed_kg");
    // Choosing the mode rewords the price and stock labels for kilograms.
    EXPECT_EQ(page->fieldBox(F::price)->label()->text(), "Kg Satış Fiyatı *");
    EXPECT_EQ(page->fieldBox(F::quantity)->label()->text(), "Mevcut Stok (Kg) *");
    EXPECT_TRUE(page->weighedInfo()->isVisible());
    type(page->field(F::price), QStringLiteral("12,50"));
    type(page->field(F::quantity), QStringLiteral("2,5"));
    EXPECT_EQ(page->field(F::quantity)->text(), "2,5"); // weighed stock takes a separator

    click(page->categoryField()->box());
    auto *picker = sheetContent<ProductFormCategoryPicker>(page);
    ASSERT_TRUE(picker);
    click(picker->newCategoryButton());
    auto *sheet = sheetContent<ProductFormNewCategorySheet>(page);
    ASSERT_TRUE(sheet);
    type(sheet->nameField(), QStringLiteral("  kuru   MEYVE "));
    type(sheet->vatField(), QStringLiteral("101"));
    click(sheet->addButton());
    processEvents();
    // The content widget sits two levels below its sheet, so its grandparent is the sheet itself.
    // Comparing the pointers shows that the same sheet is still open, not a new one.
    EXPECT_EQ(page->openSheet(), sheet->parentWidget()->parentWidget()) << "101 keeps it open";
    // `type` has to replace what the field holds: "101" followed by "8" must end as the rate 8.
    type(sheet->vatField(), QStringLiteral("8"));
    test::grabToPng(
            window.get(), QSize(1366, 768), QStringLiteral("product_form_new_category_1366"));
    click(sheet->addButton());
    // The form receives the tidied name, not the typed "  kuru   MEYVE ", and takes over the new
    // category's rate as its VAT.
    ASSERT_TRUE(waitUntil([&] { return page->categoryField()->category() == u"Kuru Meyve"; }));
    EXPECT_EQ(page->field(F::vat)->text(), "8");
    EXPECT_EQ(storedPool(), *json::parse(R"([{"name":"Kuru Meyve","rate":8}])"));

    click(page->saveButton());
    ASSERT_TRUE(waitUntil([&] { return closed.count() == 1; }));
    // No barcode was typed, so the id is generated at the save and the row has to be looked up by
    // name.
    const Json row = rowNamed(QStringLiteral("Antep Fıstığı"));
    ASSERT_TRUE(row.is_object());
    EXPECT_TRUE(ProductFormValues::isGeneratedId(json::text(row, "id")));
    EXPECT_EQ(row["price"], 12.5);
    EXPECT_EQ(row["quantity"], 2.5);
    // Unit and sale type both follow from the single mode "weighed_kg".
    EXPECT_EQ(row["unit"], "kg");
    EXPECT_EQ(row["sale_type"], "weighed");
    EXPECT_EQ(row["category"], "Kuru Meyve");
    EXPECT_EQ(row["vat"], 8);
    EXPECT_EQ(shownNotice(), "Antep Fıstığı eklendi.");
    // Saved with the rate the pool already holds: nothing more is written.
    EXPECT_EQ(storedPool(), *json::parse(R"([{"name":"Kuru Meyve","rate":8}])"));
}

// Six pooled names, one of them in capitals, let the test search, add a missing name and pick an
// existing one. Adding extends the pool; picking must leave its size alone.
TEST_F(ProductFormPageTest, ThePickerSearchesOffersToAddWhatItLacksAndTakesAPooledRate)
{
    setPool(QStringLiteral(R"([{"name":"KOLA","rate":20},{"name":"Çay","rate":1},)"
                           R"({"name":"Su","rate":1},{"name":"Süt","rate":1},)"
                           R"({"name":"Kahve","rate":10},{"name":"Meyve","rate":1}])"));
    ProductFormPage *page = openForm(std::nullopt, nullptr, QSize(800, 700));
    click(page->categoryField()->box());
    auto *picker = sheetContent<ProductFormCategoryPicker>(page);
    ASSERT_TRUE(picker);
    // The focus may arrive only after the sheet has opened, hence the wait.
    EXPECT_TRUE(waitUntil([&] { return window->focusWidget() == picker->searchField(); }))
            << "more than five names";
    type(picker->searchField(), QStringLiteral("zeytin"));
    EXPECT_TRUE(picker->shownNames().isEmpty());
    EXPECT_EQ(picker->emptyText()->text(), "\"zeytin\" kategorisi bulunamadı");
    // The offer repeats the text as typed; the capitals come only when it is added, as "zeytin
    // yağı" shows below.
    EXPECT_EQ(picker->addButton()->text(), "\"zeytin\" olarak ekle");
    test::grabToPng(window.get(), QSize(800, 700), QStringLiteral("product_form_picker_empty_800"));
    type(picker->searchField(), QStringLiteral("   "));
    // One more than the six pooled names, so the list is not made from the pool alone.
    EXPECT_EQ(picker->shownNames().size(), 7) << "blank search lists every name";
    type(picker->searchField(), QStringLiteral("zeytin yağı"));
    click(picker->addButton());
    ASSERT_TRUE(waitUntil([&] { return page->categoryField()->category() == u"Zeytin Yağı"; }));
    // Added at the end of the pool. The picker asks for no rate; the entry gets 1, the same as the
    // VAT a new form starts with.
    EXPECT_EQ(storedPool().back(), *json::parse(R"({"name":"Zeytin Yağı","rate":1})"));

    click(page->categoryField()->box());
    picker = sheetContent<ProductFormCategoryPicker>(page);
    ASSERT_TRUE(picker);
    type(picker->searchField(), QStringLiteral("ko"));
    // The search ignores case and lists the name as the pool spells it, while the form then takes
    // it as "Kola".
    ASSERT_EQ(picker->shownNames(), QStringList { "KOLA" });
    // Taken after Zeytin Yağı was added, so the comparison below is about the pick alone.
    const qsizetype poolSize = storedPool().size();
    QListWidget *list = picker->list();
    // Item rectangles are in viewport coordinates, so the click goes to the viewport and not to
    // the list widget.
    QTest::mouseClick(
            list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
    ASSERT_TRUE(waitUntil([&] { return page->categoryField()->category() == u"Kola"; }));
    EXPECT_EQ(page->field(F::vat)->text(), "20");
    EXPECT_EQ(storedPool().size(), poolSize) << "KOLA is already in the pool";
}

// The form holds a copy of the product read before a sale. Writing its stock figure back as it
// stands would undo that sale, so a save must carry over only what the user changed.
TEST_F(ProductFormPageTest, AStaleEditKeepsTheStockSoldMeanwhile)
{
    addProduct({ .id = "8690000000011",
                 .name = "Çay",
                 .category = "İçecek",
                 .price = 10,
                 .quantity = 10 });
    // This copy says 10 in stock and is what the form works from, even after the row changes.
    const ProductEntity loaded = *repository->findById(QStringLiteral("8690000000011"));
    ProductFormPage *page = openForm(loaded);
    EXPECT_EQ(page->field(F::price)->text(), "10,00");
    EXPECT_EQ(page->barcodeField()->text(), "8690000000011");
    repository->decreaseStock(QStringLiteral("8690000000011"), 3); // a sale at the counter

    type(page->field(F::price), QStringLiteral("15,75"));
    click(page->topSaveButton());
    ASSERT_TRUE(waitUntil(
            [&] { return productRow(QStringLiteral("8690000000011"))["price"] == 15.75; }));
    // 10 less the 3 sold. The form still showed 10, but nobody typed there, so that figure is not
    // written.
    EXPECT_EQ(productRow(QStringLiteral("8690000000011"))["quantity"], 7);
    EXPECT_TRUE(waitUntil([&] { return shownNotice() == u"Çay güncellendi."; }));

    // Typing a new stock figure moves the stock by what was typed, on top of the sale.
    const ProductEntity reread = *repository->findById(QStringLiteral("8690000000011"));
    page = openForm(reread);
    repository->decreaseStock(QStringLiteral("8690000000011"), 2);
    // The form opened with 7 and the row has since dropped to 5. Typing 9 means 2 more than was
    // shown, so the result is 5 + 2 = 7, not 9.
    type(page->field(F::quantity), QStringLiteral("9"));
    click(page->saveButton());
    ASSERT_TRUE(waitUntil(
            [&] { return productRow(QStringLiteral("8690000000011"))["quantity"] == 7; }));
}

// First a new form with nothing filled in, then an existing product with a rate out of range. Both
// are refused before anything is written.
TEST_F(ProductFormPageTest, FailingFieldsShowTheirMessagesAndNothingIsWritten)
{
    const qint64 before = products();
    ProductFormPage *page = openForm(std::nullopt, nullptr, QSize(390, 844));
    click(page->saveButton());
    processEvents();
    EXPECT_EQ(page->fieldBox(F::name)->error(), "Lütfen ürün adı giriniz.");
    EXPECT_EQ(page->categoryField()->error(), "Lütfen bir kategori seçiniz.");
    EXPECT_EQ(page->fieldBox(F::price)->error(), "Lütfen bir satış fiyatı giriniz.");
    EXPECT_EQ(page->fieldBox(F::quantity)->error(), "Lütfen stok miktarı giriniz.");
    // The VAT starts filled in on a new form, so it is the one field here without a message.
    EXPECT_EQ(page->fieldBox(F::vat)->error(), "");
    // The notice names the missing category, although the name field fails too and stands at the
    // top.
    EXPECT_EQ(shownNotice(), "Lütfen bir kategori seçiniz.");
    test::grabToPng(window.get(), QSize(390, 844), QStringLiteral("product_form_errors_390"));
    EXPECT_EQ(products(), before);

    addProduct({ .id = "8690000000028", .name = "Su", .category = "İçecek" });
    page = openForm(*repository->findById(QStringLiteral("8690000000028")));
    type(page->field(F::vat), QStringLiteral("150"));
    click(page->saveButton());
    processEvents();
    EXPECT_EQ(page->fieldBox(F::vat)->error(), "KDV oranı 0 ile 100 arasında olmalıdır.");
    EXPECT_NE(productRow(QStringLiteral("8690000000028"))["vat"], 150);
}

TEST_F(ProductFormPageTest, SavingNeedsTheStockAdjustmentPermission)
{
    addProduct({ .id = "8690000000035", .name = "Simit", .category = "Fırın", .price = 5 });
    const ProductEntity loaded = *repository->findById(QStringLiteral("8690000000035"));
    // The same edit twice: first without the permission, then with it. Only the price changes, yet
    // the save still asks for the stock permission.
    for (const QStringList &keys :
         { QStringList(), QStringList { QStringLiteral("inventory:adjust") } }) {
        // The user is signed in before the form opens, so each turn's form belongs to that turn's
        // permissions.
        signIn(UserRole::cashier, keys);
        ProductFormPage *page = openForm(loaded);
        type(page->field(F::price), QStringLiteral("6"));
        click(page->saveButton());
        // A refusal leaves no changed row to wait for, so the event loop simply gets several turns
        // in which a wrong write would show.
        processEvents(10);
        if (keys.isEmpty()) {
            EXPECT_TRUE(
                    shownNotice().startsWith(u"Bu işlem için gerekli yetkiye sahip değilsiniz."));
            EXPECT_EQ(productRow(QStringLiteral("8690000000035"))["price"], 5.0);
        } else {
            EXPECT_TRUE(waitUntil([&] { return shownNotice() == u"Simit güncellendi."; }));
            EXPECT_EQ(productRow(QStringLiteral("8690000000035"))["price"], 6.0);
        }
    }
}

// Walks one product through adding, failing to replace, replacing and removing a photo. Three
// source files serve for this: a real PNG, the same bytes under a name without an extension, and
// plain text named like a PNG.
TEST_F(ProductFormPageTest, APickedPhotoIsCopiedInsideThePictureFolderUnderTheProductsName)
{
    // An id that would climb out of the folder if it were used as a file name.
    addProduct({ .id = "../../outside/869", .name = "Lokum", .category = "Tatlı" });
    const ProductEntity loaded = *repository->findById(QStringLiteral("../../outside/869"));
    auto picker = std::make_shared<RecordingFilePicker>();
    const QString png = m_home.filePath(QStringLiteral("pick.png"));
    writePicture(png);
    const QString bare = m_home.filePath(QStringLiteral("photo"));
    QFile::copy(png, bare);
    const QString text = m_home.filePath(QStringLiteral("notes.png"));
    QFile notes(text);
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write("not a picture");
    // Closing flushes the text to disk, so the later pick reads the full content.
    notes.close();

    ProductFormPage *page = openForm(loaded, picker);
    EXPECT_EQ(page->photoButton()->text(), "Fotoğraf Ekle");
    EXPECT_FALSE(page->removePhotoButton()->isVisible());
    type(page->barcodeField(), QStringLiteral("8690000000042")); // the file keeps the old name
    // The answer is set first, because the click sequence below leads straight to the picker being
    // asked.
    picker->answer(png);
    click(page->photoButton());
    QPushButton *gallery = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        BottomSheet *sheet = page->openSheet();
        gallery = sheet ? sheet->content()->findChild<QPushButton *>() : nullptr;
        // The sheet must have finished sliding in, otherwise the button may still be moving when
        // it is clicked.
        return gallery && sheet->progress() >= 1.0;
    }));
    EXPECT_EQ(gallery->text(), "Galeriden veya dosyadan seç");
    click(gallery);
    ASSERT_TRUE(waitUntil([&] { return page->imagePath().has_value(); }));
    const QString folder = ProductFormPhotoStore::folder();
    const QString stored = *page->imagePath();
    // The name is made from the id the product was loaded with, not from the barcode typed above.
    // The id "../../outside/869" contains path steps, so the next check confirms that the result
    // still lies in the folder.
    EXPECT_EQ(stored, QDir(folder).filePath(ProductImageFiles::productFileName(loaded.id, "png")));
    EXPECT_TRUE(ProductImageFiles::isInside(stored, { folder }));
    // Exactly one file: the pick leaves no second copy behind.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList { QFileInfo(stored).fileName() });
    EXPECT_EQ(page->preview()->source(), ProductImage::Source::file);
    EXPECT_EQ(page->photoButton()->text(), "Fotoğrafı Değiştir");
    ASSERT_EQ(picker->picks().size(), 1);
    EXPECT_EQ(picker->picks()[0].options.maxWidth, 1600);
    EXPECT_EQ(picker->picks()[0].options.quality, 85);

    // A file that is no picture is refused and the photo stays.
    picker->answer(text);
    // Calls the pick directly, without going through the sheet again.
    awaitTask(page->pickProductImage());
    EXPECT_EQ(page->imagePath(), stored);
    EXPECT_EQ(shownNotice(), "Fotoğraf eklenemedi. Lütfen geçerli bir resim dosyası seçin.");
    // Without an extension the copy is a ".jpg"; the earlier photo stays on disk.
    picker->answer(bare);
    awaitTask(page->pickProductImage());
    // The extension comes from the source's name, not its content: these bytes are a PNG. With
    // ".jpg" the copy gets another name than `stored`, so it does not replace it.
    EXPECT_TRUE(page->imagePath()->endsWith(u".jpg"));
    EXPECT_TRUE(QFileInfo::exists(stored));

    click(page->removePhotoButton());
    EXPECT_FALSE(page->imagePath());
    click(page->saveButton());
    // The typed barcode became the product's id, so the row is now found under it and no longer
    // under the old id.
    ASSERT_TRUE(waitUntil([&] { return productRow(QStringLiteral("8690000000042")).is_object(); }));
    EXPECT_TRUE(productRow(QStringLiteral("8690000000042"))["image_url"].is_null());
    EXPECT_TRUE(QFileInfo::exists(stored)) << "removing the photo keeps its file";
}

// A new product has no id to name a file after. Two picks of the same source must therefore not
// share a name, or the second would overwrite the first.
TEST_F(ProductFormPageTest, ANewProductsPhotosGetFreshNames)
{
    auto picker = std::make_shared<RecordingFilePicker>();
    const QString png = m_home.filePath(QStringLiteral("pick.png"));
    writePicture(png);
    ProductFormPage *page = openForm(std::nullopt, picker);
    picker->answer(png);
    awaitTask(page->pickProductImage());
    // An empty fallback instead of a dereference: if both picks failed, the two strings would be
    // equal and the comparison below would fail cleanly.
    const QString first = page->imagePath().value_or(QString());
    picker->answer(png);
    awaitTask(page->pickProductImage());
    const QString second = page->imagePath().value_or(QString());
    EXPECT_NE(first, second);
    EXPECT_TRUE(ProductFormValues::isGeneratedId(QFileInfo(second).completeBaseName()));
    EXPECT_TRUE(QFileInfo::exists(first));
}

// A wedge scanner acts as a keyboard: it types the code and ends with Return. Return in the
// barcode field must therefore only tidy the text, not save or close a half-filled form.
TEST_F(ProductFormPageTest, TheCameraButtonExplainsTheDesktopAndAWedgeScanFillsTheBarcode)
{
    const qint64 before = products();
    ProductFormPage *page = openForm();
    QSignalSpy closed(page, &ProductFormPage::closeRequested);
    EXPECT_EQ(page->scanButton()->toolTip(), "Kamerayla barkod okut");
    click(page->scanButton());
    EXPECT_EQ(shownNotice(),
              "Kamera ile tarama mobil cihazlarda desteklenmektedir. Lütfen USB barkod "
              "okuyucunuzu veya klavyeyi kullanın.");
    EXPECT_EQ(page->barcodeField()->text(), "");
    // The focus moves to the barcode field, so a scan made right after the notice lands there.
    // Asking the window works even when it is not the active one.
    EXPECT_EQ(window->focusWidget(), page->barcodeField());
    QTest::keyClicks(page->barcodeField(), QStringLiteral("  8690000000059 "));
    QTest::keyClick(page->barcodeField(), Qt::Key_Return);
    processEvents();
    EXPECT_EQ(page->barcodeField()->text(), "8690000000059");
    EXPECT_EQ(products(), before);
    EXPECT_EQ(closed.count(), 0);
}

// Opens the same product at three widths. A wide window shows a card that a click beside it
// closes; the others are closed with the form's own button. Neither way may save.
TEST_F(ProductFormPageTest, AWideWindowShowsTheFormAsACardAndATapBesideItCloses)
{
    addProduct({ .id = "8690000000066",
                 .name = "Kaşar Peyniri",
                 .category = "Şarküteri",
                 .price = 189.9,
                 .quantity = 4,
                 .saleType = "weighed" });
    gateway.rawUpdate(QStringLiteral("UPDATE products SET unit = 'kg', vat = 10 WHERE id = ?"),
                      { Json("8690000000066") });
    const ProductEntity cheese = *repository->findById(QStringLiteral("8690000000066"));
    // 860 is the boundary itself and still not a card: the layout changes only above it.
    for (const QSize size : { QSize(1366, 768), QSize(860, 768), QSize(390, 844) }) {
        auto *host = new QWidget;
        mount(host, size);
        auto *page
                = new ProductFormPage(*box, true, cheese, std::make_shared<RecordingFilePicker>());
        // Turns null when the page is destroyed, so it can be asked after `page` itself may no
        // longer be used.
        QPointer<ProductFormPage> alive(page);
        // The task stays pending while the dialog is open and has to be kept until it is ready.
        QCoro::Task<int> opening = ProductFormPage::open(host, page);
        auto *dialog = host->findChild<OverlayDialog *>();
        ASSERT_TRUE(dialog);
        ASSERT_TRUE(waitUntil([&] { return dialog->progress() >= 1.0; }));
        EXPECT_EQ(dialog->isCard(), size.width() > 860) << size.width();
        EXPECT_EQ(page->saleModeBox()->currentData().toString(), "weighed_kg");
        test::grabToPng(
                window.get(), size, QStringLiteral("product_form_edit_%1").arg(size.width()));
        if (dialog->isCard()) {
            // At 1366 x 768 the card is 720 x 720, which leaves the point (10, 10) outside it.
            EXPECT_EQ(dialog->card()->size(), QSize(720, size.height() - 48));
            QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(10, 10));
        } else {
            click(page->closeButton());
        }
        ASSERT_TRUE(waitUntil([&] {
            // Objects released with `deleteLater` are not destroyed by plain event processing in a
            // test without a running event loop, so their deletion is delivered by hand on each
            // try.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return alive.isNull() && opening.isReady();
        })) << size.width();
        EXPECT_EQ(productRow(QStringLiteral("8690000000066"))["price"], 189.9);
    }
}

} // namespace
} // namespace korvane
