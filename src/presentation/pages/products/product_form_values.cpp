/*
 * Carries a product through the form and back: a product becomes texts, the texts are checked, and
 * a new product is built from them and held against the product rules. The checks and the build
 * parse the same texts separately, and the build never fails but puts defaults where a text cannot
 * be read. So validate has to pass before build, and problemOf comes last because it needs the
 * built product. Nothing is kept between calls except constant tables.
 */
#include "presentation/pages/products/product_form_values.h"

#include "domain/services/product_validation.h"
#include "domain/utils/money_input.h"

#include <QRegularExpression>

namespace korvane {

const QList<ProductSaleMode> &ProductFormValues::saleModes()
{
    // Built on the first call and kept for the program's run, so the references saleMode returns
    // stay valid. The first entry is also the fallback for an unknown key, so its position
    // matters.
    static const QList<ProductSaleMode> modes {
        { QStringLiteral("piece_adet"),
          QStringLiteral("Adet (Barkodlu / Sayılabilir)"),
          QStringLiteral("adet"),
          QStringLiteral("piece") },
        { QStringLiteral("weighed_kg"),
          QStringLiteral("Kilogram (Kg) — Terazi / Tartılı Satış"),
          QStringLiteral("kg"),
          QStringLiteral("weighed") },
        { QStringLiteral("weighed_gr"),
          QStringLiteral("Gram (Gr) — Terazi / Tartılı Satış"),
          QStringLiteral("gr"),
          QStringLiteral("weighed") },
        { QStringLiteral("piece_paket"),
          QStringLiteral("Paket"),
          QStringLiteral("paket"),
          QStringLiteral("piece") },
        { QStringLiteral("piece_lt"),
          QStringLiteral("Litre (Lt)"),
          QStringLiteral("lt"),
          QStringLiteral("piece") },
        { QStringLiteral("piece_koli"),
          QStringLiteral("Koli"),
          QStringLiteral("koli"),
          QStringLiteral("piece") },
    };
    return modes;
}

const ProductSaleMode &ProductFormValues::saleMode(const QString &key)
{
    for (const ProductSaleMode &mode : saleModes()) {
        if (mode.key == key)
            return mode;
    }
    return saleModes().front();
}

bool ProductFormValues::isGeneratedId(const QString &id)
{
    // Hex digits in either case grouped 8-4-4-4-12, without braces. A barcode of 13 plain digits
    // has no hyphens and does not match.
    static const QRegularExpression uuid(QStringLiteral(
            "^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$"));
    return uuid.match(id).hasMatch();
}

ProductFormInput ProductFormValues::initial(const std::optional<ProductEntity> &product)
{
    ProductFormInput input;
    if (!product)
        return input;
    const ProductEntity &p = *product;
    input.name = p.name;
    input.price = MoneyInput::entryText(p.price);
    // A purchase price of zero opens as an empty field rather than as a typed amount.
    input.purchasePrice = p.purchasePrice > 0 ? MoneyInput::entryText(p.purchasePrice) : QString();
    input.quantity = p.quantity.toString();
    input.minStock = p.minStock.toString();
    // A product without a tax rate opens with "1", and build then gives it the rate 1 even if the
    // user leaves the field alone.
    input.vat = QString::number(p.vat.value_or(1));
    // A generated id is hidden from the barcode field. build takes the id as its own argument and
    // does not read this text.
    input.barcode = isGeneratedId(p.id) ? QString() : p.id;
    input.minimumWeight = QString::number(p.minimumWeightGrams);
    input.category = p.category;
    input.imagePath = p.imageUrl;
    if (p.isWeighed()) {
        input.saleMode
                = p.unit == u"gr" ? QStringLiteral("weighed_gr") : QStringLiteral("weighed_kg");
        input.unit = p.unit.isEmpty() ? QStringLiteral("kg") : p.unit;
        input.saleType = QStringLiteral("weighed");
    } else {
        input.saleMode = QStringLiteral("piece_adet");
        // Piece units with a mode of their own select it, so "koli" gives "piece_koli". Any other
        // unit stays on "piece_adet", while input.unit below still carries the product's own text.
        for (const char *unit : { "paket", "lt", "koli" }) {
            if (p.unit == QLatin1String(unit))
                input.saleMode = QStringLiteral("piece_") + QLatin1String(unit);
        }
        input.unit = p.unit.isEmpty() ? QStringLiteral("adet") : p.unit;
        input.saleType = QStringLiteral("piece");
    }
    return input;
}

std::optional<double> ProductFormValues::parseDecimal(const QString &text)
{
    QString normal = text.trimmed();
    // "2,5" becomes "2.5" and parses. There is no thousands grouping: "1.234,5" turns into
    // "1.234.5" and is refused.
    normal.replace(u',', u'.');
    bool ok = false;
    const double value = normal.toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

std::optional<int> ProductFormValues::parseWhole(const QString &text)
{
    bool ok = false;
    // Empty text, decimals such as "18,0" and values beyond the int range all give none.
    const int value = text.trimmed().toInt(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

namespace {

// "3" stays a whole number; "2,5" or "3.0" a real.
std::optional<Number> parseQuantity(const QString &text)
{
    const QString trimmed = text.trimmed();
    bool ok = false;
    // The integer is tried first because parseDecimal would accept "3" too and make it a real.
    // Digits too long for 64 bits fall through and are read as a real.
    const qint64 whole = trimmed.toLongLong(&ok);
    if (ok)
        return Number(whole);
    if (const std::optional<double> real = ProductFormValues::parseDecimal(trimmed))
        return Number(*real);
    return std::nullopt;
}

} // namespace

QList<ProductFormError> ProductFormValues::validate(const ProductFormInput &input)
{
    // Failures are collected rather than returned at the first one, so the form can mark several
    // fields at once.
    QList<ProductFormError> errors;
    const auto fail = [&](ProductFormField field, const char *message) {
        errors.append({ field, QString::fromUtf8(message) });
    };
    if (input.name.trimmed().isEmpty())
        fail(ProductFormField::name, "Lütfen ürün adı giriniz.");
    if (!input.category)
        fail(ProductFormField::category, "Lütfen bir kategori seçiniz.");
    // The minimum weight counts only for weighed goods; there "0" and "12,5" both fail. For piece
    // goods the text is ignored here, and build falls back to 20 if it cannot be read.
    if (input.isWeighed()) {
        const std::optional<int> grams = parseWhole(input.minimumWeight);
        if (!grams || *grams < 1)
            fail(ProductFormField::minimumWeight, "Geçerli bir minimum gram değeri giriniz.");
    }
    const MoneyInput::Reading price = MoneyInput::read(input.price);
    if (price.isBlank())
        fail(ProductFormField::price, "Lütfen bir satış fiyatı giriniz.");
    else if (!price.isAmount())
        errors.append({ ProductFormField::price, price.refusal });
    // An empty purchase price is none; one typed is read like the sale price.
    if (const QString refusal = MoneyInput::read(input.purchasePrice).refusal; !refusal.isEmpty())
        errors.append({ ProductFormField::purchasePrice, refusal });
    // Only the form of the number is checked here. A rate of 150 passes and is left to the product
    // rules in problemOf.
    if (input.vat.trimmed().isEmpty())
        fail(ProductFormField::vat, "Lütfen KDV oranı giriniz.");
    else if (!parseWhole(input.vat))
        fail(ProductFormField::vat, "Lütfen geçerli bir tam sayı giriniz.");
    if (input.quantity.trimmed().isEmpty())
        fail(ProductFormField::quantity, "Lütfen stok miktarı giriniz.");
    else if (!parseQuantity(input.quantity))
        fail(ProductFormField::quantity, "Lütfen geçerli bir sayı giriniz.");
    return errors;
}

ProductEntity ProductFormValues::build(const ProductFormInput &input,
                                       const QString &id,
                                       const std::optional<ProductEntity> &edited)
{
    ProductEntity p;
    p.id = id;
    p.name = input.name.trimmed();
    p.description = edited ? edited->description : QString();
    p.price = MoneyInput::liraOrZero(input.price);
    p.purchasePrice = MoneyInput::liraOrZero(input.purchasePrice);
    p.quantity = parseQuantity(input.quantity).value_or(Number());
    // validate does not look at this field: an empty or unreadable text becomes 5, the same value
    // a new form starts with.
    p.minStock = parseQuantity(input.minStock).value_or(Number(5));
    p.brand = edited ? edited->brand : QString();
    // A weighed product is written in "gr" or "kg" only, so any other unit it was loaded with
    // becomes "kg". Piece goods keep their unit as it stands.
    if (input.isWeighed())
        p.unit = input.unit == u"gr" ? QStringLiteral("gr") : QStringLiteral("kg");
    else
        p.unit = input.unit;
    p.shelfCode = edited ? edited->shelfCode : QString();
    p.category = input.category.value_or(QString());
    p.vat = parseWhole(input.vat).value_or(1);
    p.imageUrl = input.imagePath;
    p.saleType = input.saleType;
    p.minimumWeightGrams = parseWhole(input.minimumWeight).value_or(20);
    // A new product gets this fixed origin, while its description, brand and shelf code start
    // empty.
    p.origin = edited ? edited->origin : QStringLiteral("TÜRKİYE");
    return p;
}

std::optional<ProductFormError>
ProductFormValues::problemOf(const ProductEntity &product,
                             const std::optional<ProductEntity> &loaded)
{
    const std::optional<QString> message = ProductValidation::problem(product, loaded);
    if (!message)
        return std::nullopt;
    // The rule's text names its field; a rule on the sale type lands under the minimum weight,
    // the field beside the sale mode choice.
    static const std::pair<const char *, ProductFormField> places[] = {
        { "satış fiyatı", ProductFormField::price },
        { "alış fiyatı", ProductFormField::purchasePrice },
        { "kritik stok", ProductFormField::minStock },
        { "KDV", ProductFormField::vat },
        { "sayı", ProductFormField::quantity },
    };
    // The first match wins, so the order of the table matters: a message with both "kritik stok"
    // and "sayı" lands under the minimum stock, not the quantity. The match is case-sensitive and
    // depends on the rule's wording, so rewording a message can move it to another field.
    for (const auto &[words, field] : places) {
        if (message->contains(QString::fromUtf8(words)))
            return ProductFormError { field, *message };
    }
    return ProductFormError { ProductFormField::minimumWeight, *message };
}

} // namespace korvane
