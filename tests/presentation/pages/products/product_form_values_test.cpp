/*
 * Checks the form's rules without any widgets: text from an input struct is validated, built into
 * a product and checked again as a product, and a stored product is turned back into input.
 * `filled` and `weighed` give valid starting inputs, so a test changes one thing and sees just
 * that effect. The last test covers the category pool, a JSON text whose update functions return
 * the new text, or nothing when there is nothing to write.
 */
#include "presentation/pages/products/product_form_category_pool.h"
#include "presentation/pages/products/product_form_values.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <functional>

namespace korvane {
namespace {

// The first message a save would show: the field checks, then the product rules.
std::optional<ProductFormError> firstProblem(const ProductFormInput &input)
{
    // The order matters: building turns text into numbers and quietly replaces what it cannot
    // read, so the product rules run only on input that passed the field checks.
    const QList<ProductFormError> errors = ProductFormValues::validate(input);
    if (!errors.isEmpty())
        return errors.front();
    return ProductFormValues::problemOf(ProductFormValues::build(input, QStringLiteral("1"), {}),
                                        std::nullopt);
}

// A valid piece product. VAT, minimum stock and sale mode are not set here and keep the struct's
// own defaults, which have to be valid too.
ProductFormInput filled()
{
    ProductFormInput in;
    in.name = QStringLiteral("Fındık");
    in.price = QStringLiteral("10");
    in.quantity = QStringLiteral("3");
    in.category = QStringLiteral("Kuruyemiş");
    return in;
}

// Mode, unit and sale type describe the same choice and are set together, as the weighed rules
// depend on them.
ProductFormInput weighed()
{
    ProductFormInput in = filled();
    in.saleMode = QStringLiteral("weighed_kg");
    in.unit = QStringLiteral("kg");
    in.saleType = QStringLiteral("weighed");
    return in;
}

TEST(ProductFormValues, EveryFieldRuleAndProductRuleShowsItsMessageUnderItsField)
{
    using F = ProductFormField;
    struct Case
    {
        const char *what;
        std::function<void(ProductFormInput &)> change;
        std::optional<ProductFormError> expected;
        // Last and false by default, so rows about piece products can leave it out.
        bool weighed = false;
    };
    // The messages hold Turkish letters, so the bytes are read as UTF-8.
    const auto err = [](F field, const char *text) {
        return std::optional(ProductFormError { field, QString::fromUtf8(text) });
    };
    // Each row makes one change to a valid input. In prices the comma is the decimal sign and the
    // point groups thousands by three, so "12,50" and "1.250,50" pass while "12.50" is refused
    // instead of being read as 1250. Some rules depend on the sale mode: a minimum weight of 0
    // passes for a piece product and fails for a weighed one.
    const Case cases[] = {
        { "a filled form", [](auto &) {}, std::nullopt },
        { "blank name",
          [](auto &in) { in.name = QStringLiteral("  "); },
          err(F::name, "Lütfen ürün adı giriniz.") },
        { "no category",
          [](auto &in) { in.category.reset(); },
          err(F::category, "Lütfen bir kategori seçiniz.") },
        { "no price",
          [](auto &in) { in.price = QString(); },
          err(F::price, "Lütfen bir satış fiyatı giriniz.") },
        { "a lone comma",
          [](auto &in) { in.price = QStringLiteral(","); },
          err(F::price, "Geçerli bir tutar giriniz (örn. 1.250,50).") },
        { "a comma price", [](auto &in) { in.price = QStringLiteral("12,50"); }, std::nullopt },
        { "a grouped price",
          [](auto &in) { in.price = QStringLiteral("1.250,50"); },
          std::nullopt },
        { "a point before the kuruş",
          [](auto &in) { in.price = QStringLiteral("12.50"); },
          err(F::price,
              "Nokta yalnızca binlikleri üçerli ayırır; kuruşu virgülle yazın (örn. 1.250,50).") },
        { "a third decimal",
          [](auto &in) { in.price = QStringLiteral("12,505"); },
          err(F::price, "Virgülden sonra en fazla iki hane (kuruş) yazılabilir.") },
        { "a negative price",
          [](auto &in) { in.price = QStringLiteral("-1"); },
          err(F::price, "Tutar eksi olamaz.") },
        { "an infinite price",
          [](auto &in) { in.price = QStringLiteral("inf"); },
          err(F::price,
              "Tutar yalnızca rakam, binlik ayırıcı nokta ve kuruş için virgül içerebilir (örn. "
              "1.250,50).") },
        { "a negative purchase price",
          [](auto &in) { in.purchasePrice = QStringLiteral("-0,5"); },
          err(F::purchasePrice, "Tutar eksi olamaz.") },
        { "a purchase price with a point",
          [](auto &in) { in.purchasePrice = QStringLiteral("7.5"); },
          err(F::purchasePrice,
              "Nokta yalnızca binlikleri üçerli ayırır; kuruşu virgülle yazın (örn. 1.250,50).") },
        { "no VAT",
          [](auto &in) { in.vat = QString(); },
          err(F::vat, "Lütfen KDV oranı giriniz.") },
        { "a decimal VAT",
          [](auto &in) { in.vat = QStringLiteral("7,5"); },
          err(F::vat, "Lütfen geçerli bir tam sayı giriniz.") },
        { "VAT 0", [](auto &in) { in.vat = QStringLiteral("0"); }, std::nullopt },
        { "VAT 100", [](auto &in) { in.vat = QStringLiteral("100"); }, std::nullopt },
        { "VAT 101",
          [](auto &in) { in.vat = QStringLiteral("101"); },
          err(F::vat, "KDV oranı 0 ile 100 arasında olmalıdır.") },
        { "no stock",
          [](auto &in) { in.quantity = QString(); },
          err(F::quantity, "Lütfen stok miktarı giriniz.") },
        { "a word for stock",
          [](auto &in) { in.quantity = QStringLiteral("on"); },
          err(F::quantity, "Lütfen geçerli bir sayı giriniz.") },
        { "minimum weight 0 on a piece product",
          [](auto &in) { in.minimumWeight = QStringLiteral("0"); },
          std::nullopt },
        { "minimum weight 0 on a weighed product",
          [](auto &in) { in.minimumWeight = QStringLiteral("0"); },
          err(F::minimumWeight, "Geçerli bir minimum gram değeri giriniz."),
          true },
        { "minimum weight 1 on a weighed product",
          [](auto &in) { in.minimumWeight = QStringLiteral("1"); },
          std::nullopt,
          true },
        { "a weighed product with a comma stock",
          [](auto &in) { in.quantity = QStringLiteral("2,5"); },
          std::nullopt,
          true },
    };
    for (const Case &c : cases) {
        // A fresh input for each row keeps one row's change from reaching the next.
        ProductFormInput in = c.weighed ? weighed() : filled();
        c.change(in);
        EXPECT_EQ(firstProblem(in), c.expected) << c.what;
    }
}

// `build` never refuses. What it cannot read gets a default, which is why validation has to come
// first.
TEST(ProductFormValues, TheBuiltProductReadsTurkishNumbersAndTheSaleMode)
{
    ProductFormInput in = weighed();
    in.price = QStringLiteral("12,5");
    // The point is a thousands separator here, so this is 1250 and not 1.25.
    in.purchasePrice = QStringLiteral("1.250");
    in.quantity = QStringLiteral("2,25");
    // An empty minimum stock becomes 5, and the unreadable VAT on the next line becomes 1.
    in.minStock = QString();
    in.vat = QStringLiteral("x");
    // The unit is stored in lower case, whatever spelling comes in.
    in.unit = QStringLiteral("Kg");
    const ProductEntity p = ProductFormValues::build(in, QStringLiteral("869"), std::nullopt);
    EXPECT_EQ(p.price, 12.5);
    EXPECT_EQ(p.purchasePrice, 1250.0);
    EXPECT_EQ(p.quantity, Number(2.25));
    // `Number` remembers whether it holds a whole number: 2,25 must not be cut to 2, and the "4"
    // below must not turn into a fraction.
    EXPECT_FALSE(p.quantity.isInteger());
    EXPECT_EQ(p.minStock, Number(5));
    EXPECT_EQ(p.vat, 1);
    EXPECT_EQ(p.unit, "kg");
    EXPECT_EQ(p.saleType, "weighed");
    EXPECT_EQ(p.origin, "TÜRKİYE");

    ProductFormInput pieces = filled();
    pieces.quantity = QStringLiteral("4");
    EXPECT_TRUE(ProductFormValues::build(pieces, QStringLiteral("1"), std::nullopt)
                        .quantity.isInteger());
}

// The way back, from product to input. Without a product the form starts with its defaults; with
// one, the sale mode has to be worked out from sale type and unit.
TEST(ProductFormValues, AProductOpensWithItsValuesAndSaleMode)
{
    const ProductFormInput fresh = ProductFormValues::initial(std::nullopt);
    EXPECT_EQ(fresh.vat, "1");
    EXPECT_EQ(fresh.minStock, "5");
    EXPECT_EQ(fresh.minimumWeight, "20");
    EXPECT_EQ(fresh.saleMode, "piece_adet");
    EXPECT_FALSE(fresh.category);
    EXPECT_FALSE(fresh.imagePath);

    ProductEntity p;
    p.id = QStringLiteral("0b7c1e1a-3f7e-4b8e-9c55-1d1f3a9e2b10");
    p.price = 12.5;
    p.saleType = QStringLiteral("weighed");
    // Matched without regard to case, so "Kg" together with "weighed" gives "weighed_kg".
    p.unit = QStringLiteral("Kg");
    // A product without a VAT rate opens with the same "1" as a new form.
    p.vat = std::nullopt;
    ProductFormInput edit = ProductFormValues::initial(p);
    EXPECT_EQ(edit.barcode, ""); // a generated id is no barcode
    // Prices are written back with a comma and two decimals, the form the price check accepts.
    EXPECT_EQ(edit.price, "12,50");
    EXPECT_EQ(edit.purchasePrice, "");
    EXPECT_EQ(edit.vat, "1");
    EXPECT_EQ(edit.saleMode, "weighed_kg");

    p.saleType = QStringLiteral("piece");
    p.unit = QStringLiteral("kutu");
    edit = ProductFormValues::initial(p);
    // There is no mode for "kutu", so the box falls back to "piece_adet" while the unit itself is
    // left alone. "koli" below has a mode of its own.
    EXPECT_EQ(edit.saleMode, "piece_adet");
    EXPECT_EQ(edit.unit, "kutu"); // kept until the user picks a mode
    p.unit = QStringLiteral("koli");
    EXPECT_EQ(ProductFormValues::initial(p).saleMode, "piece_koli");
}

TEST(ProductFormCategoryPool, ThePoolFollowsTheLastSavedRateAndIsNeverGuessedOver)
{
    const QString pool
            = QStringLiteral(R"([{"name":"KOLA","rate":20},{"name":"Süt","rate":null}])");
    // The name matches KOLA and the rate is already 20, so no new text is returned and nothing
    // needs writing.
    EXPECT_EQ(ProductFormCategoryPool::afterSave(pool, QStringLiteral("kola"), 20), std::nullopt);
    // Only the rate changes. The entry keeps its place and its spelling KOLA, even though the name
    // came as " kola ".
    EXPECT_EQ(ProductFormCategoryPool::afterSave(pool, QStringLiteral(" kola "), 10),
              QStringLiteral(R"([{"name":"KOLA","rate":10},{"name":"Süt","rate":null}])"));
    // An unknown name is added at the end; the other entries stay as they are.
    EXPECT_EQ(ProductFormCategoryPool::afterSave(pool, QStringLiteral("Çay"), 1),
              QStringLiteral(R"([{"name":"KOLA","rate":20},{"name":"Süt","rate":null},)"
                             R"({"name":"Çay","rate":1}])"));
    // The array holds a number instead of an entry. The pool is then left as it is, since a new
    // text would lose what is there.
    EXPECT_EQ(ProductFormCategoryPool::afterSave(QStringLiteral("[1]"), QStringLiteral("Çay"), 1),
              std::nullopt);
    // No text at all counts as an empty pool, unlike the malformed one above.
    EXPECT_EQ(ProductFormCategoryPool::afterSave(QString(), QStringLiteral("Çay"), 1),
              QStringLiteral(R"([{"name":"Çay","rate":1}])"));

    // Unlike `afterSave`, this leaves a known category alone: the rate stays 20 and is not set to
    // 5.
    EXPECT_EQ(ProductFormCategoryPool::withCategory(pool, QStringLiteral("Kola"), 5), std::nullopt);
    EXPECT_EQ(ProductFormCategoryPool::withCategory(
                      QStringLiteral("[]"), QStringLiteral("Su"), std::nullopt),
              QStringLiteral(R"([{"name":"Su","rate":null}])"));
    const QList<Json> entries = ProductFormCategoryPool::entries(pool);
    EXPECT_EQ(ProductFormCategoryPool::rateOf(entries, QStringLiteral("kola")), 20);
    // Süt is in the pool with a null rate, which comes back as no rate and not as 0.
    EXPECT_EQ(ProductFormCategoryPool::rateOf(entries, QStringLiteral("Süt")), std::nullopt);
}

} // namespace
} // namespace korvane
