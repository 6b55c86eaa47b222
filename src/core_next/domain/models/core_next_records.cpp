#include "core_next/domain/models/core_next_records.h"

#include "domain/utils/flexible_date_time.h"
#include "platform/clock/clock.h"
#include "platform/errors/type_error.h"

#include <array>
#include <cmath>
#include <initializer_list>

namespace korvane::core_next {
namespace {

const std::array<const char *, 5> kUnitNames { "piece", "kg", "gram", "packet", "liter" };
const std::array<const char *, 5> kPaymentNames { "cash", "creditCard", "onAccount",
                                                  "bankTransfer", "mixed" };
const std::array<const char *, 2> kLedgerNames { "debitSale", "creditRefund" };

const Json &recordsField(const Json &row, const char *key)
{
    static const Json absent;
    if (!row.is_object())
        return absent;
    const auto it = row.find(key);
    return it == row.end() ? absent : *it;
}

[[noreturn]] void recordsWrongType(const char *key, const Json &value, const char *expected)
{
    throw TypeError(QStringLiteral("'%1' alanı %2 olmalı, gelen: %3")
                            .arg(QLatin1String(key), QLatin1String(expected),
                                 QString::fromUtf8(value.type_name())));
}

qint64 recordsTruncated(const char *key, const Json &value)
{
    if (value.is_number_integer())
        return value.get<qint64>();
    if (value.is_number_float()) {
        const double real = value.get<double>();
        if (!std::isfinite(real) || std::fabs(real) > 9.2e18)
            recordsWrongType(key, value, "sayı");
        return static_cast<qint64>(std::trunc(real));
    }
    recordsWrongType(key, value, "sayı");
}

void recordsOptionalInteger(const Json &row, const char *key)
{
    const Json &value = recordsField(row, key);
    if (!value.is_null() && !value.is_number_integer())
        recordsWrongType(key, value, "tam sayı");
}

} // namespace

namespace rows {

QString requiredText(const Json &row, const char *key)
{
    const Json &value = recordsField(row, key);
    if (!value.is_string())
        recordsWrongType(key, value, "metin");
    return value.get<QString>();
}

std::optional<QString> optionalText(const Json &row, const char *key)
{
    const Json &value = recordsField(row, key);
    if (value.is_null())
        return std::nullopt;
    if (!value.is_string())
        recordsWrongType(key, value, "metin");
    return value.get<QString>();
}

qint64 requiredNumber(const Json &row, const char *key)
{
    return recordsTruncated(key, recordsField(row, key));
}

std::optional<qint64> optionalNumber(const Json &row, const char *key)
{
    const Json &value = recordsField(row, key);
    if (value.is_null())
        return std::nullopt;
    return recordsTruncated(key, value);
}

} // namespace rows

QString nameOf(ProductUnit unit)
{
    return QString::fromLatin1(kUnitNames[static_cast<size_t>(unit)]);
}
QString nameOf(PaymentType type)
{
    return QString::fromLatin1(kPaymentNames[static_cast<size_t>(type)]);
}
QString nameOf(LedgerEntryType type)
{
    return QString::fromLatin1(kLedgerNames[static_cast<size_t>(type)]);
}
QString textOf(ProductUnit unit)
{
    return QStringLiteral("ProductUnit.") + nameOf(unit);
}
QString textOf(PaymentType type)
{
    return QStringLiteral("PaymentType.") + nameOf(type);
}
QString textOf(LedgerEntryType type)
{
    return QStringLiteral("LedgerEntryType.") + nameOf(type);
}

ProductUnit productUnitNamed(const QString &name)
{
    for (size_t i = 0; i < kUnitNames.size(); ++i)
        if (name == QLatin1String(kUnitNames[i]))
            return static_cast<ProductUnit>(i);
    throw TypeError(QStringLiteral("Geçersiz ürün birimi: ") + name);
}

PaymentType paymentTypeNamed(const QString &name)
{
    for (size_t i = 0; i < kPaymentNames.size(); ++i)
        if (name == QLatin1String(kPaymentNames[i]))
            return static_cast<PaymentType>(i);
    throw TypeError(QStringLiteral("Geçersiz ödeme türü: ") + name);
}

QDateTime readRowTime(const Json &value)
{
    // The tolerant legacy reader also takes reals and refuses far-off epochs; this one reads
    // only integers and texts, and anything else it cannot read is "now".
    if (value.is_number_integer() || value.is_string()) {
        try {
            return parseFlexibleDateTime(value);
        } catch (const std::exception &) {
        }
    }
    return Clock::instance().now();
}

bool ProductEntity::isSoldByWeight() const
{
    return saleType == QLatin1String("weighed") || unit == ProductUnit::kg
            || unit == ProductUnit::gram;
}

namespace {

// The columns a catalogue row carries that its record does not keep, with the active, deleted and
// updated bookkeeping both catalogue tables share: none is kept, yet one of the wrong kind refuses
// the row, the texts first, then the numbers.
void checkUnkeptColumns(const Json &row,
                        std::initializer_list<const char *> texts,
                        std::initializer_list<const char *> numbers)
{
    for (const char *key : texts)
        rows::optionalText(row, key);
    for (const char *key : numbers)
        rows::optionalNumber(row, key);
    recordsOptionalInteger(row, "is_active");
    recordsOptionalInteger(row, "is_deleted");
    readRowTime(recordsField(row, "updated_at"));
}

} // namespace

ProductEntity ProductEntity::fromMap(const Json &row)
{
    ProductEntity product;
    product.id = rows::requiredText(row, "id");
    product.barcode = rows::requiredText(row, "barcode");
    product.name = rows::requiredText(row, "name");
    product.price = MoneyCents(rows::requiredNumber(row, "price_cents"));
    product.vatRate = static_cast<int>(rows::optionalNumber(row, "vat_rate").value_or(20));
    product.unit = productUnitNamed(rows::optionalText(row, "unit").value_or(QStringLiteral("piece")));
    product.saleType = rows::optionalText(row, "sale_type").value_or(QStringLiteral("piece"));
    checkUnkeptColumns(
            row,
            { "category_id", "category_name", "image_url" },
            { "cost_price_cents", "minimum_weight_grams", "stock_quantity", "critical_threshold" });
    return product;
}

CustomerEntity CustomerEntity::fromMap(const Json &row)
{
    CustomerEntity customer;
    customer.id = rows::requiredText(row, "id");
    customer.name = rows::requiredText(row, "name");
    customer.balance = MoneyCents(rows::requiredNumber(row, "balance_cents"));
    customer.creditLimit = MoneyCents(rows::optionalNumber(row, "credit_limit_cents").value_or(0));
    checkUnkeptColumns(row, { "phone", "email", "tax_number", "tax_office", "notes" }, {});
    return customer;
}

SaleOrderItemEntity SaleOrderItemEntity::fromMap(const Json &row)
{
    SaleOrderItemEntity item;
    item.id = rows::requiredText(row, "id");
    item.saleId = rows::optionalText(row, "sale_id").value_or(QString(QLatin1String("")));
    item.productId = rows::requiredText(row, "product_id");
    item.barcode = rows::requiredText(row, "barcode");
    item.productName = rows::requiredText(row, "product_name");
    item.unitPrice = MoneyCents(rows::requiredNumber(row, "unit_price_cents"));
    item.quantity = rows::requiredNumber(row, "quantity");
    item.discount = MoneyCents(rows::optionalNumber(row, "discount_cents").value_or(0));
    item.vatRate = static_cast<int>(rows::optionalNumber(row, "vat_rate").value_or(20));
    item.lineTotal = MoneyCents(rows::requiredNumber(row, "total_cents"));
    const Json &weighed = recordsField(row, "is_weighed");
    if (!weighed.is_null() && !weighed.is_number_integer())
        recordsWrongType("is_weighed", weighed, "tam sayı");
    item.isWeighed = weighed.is_number_integer() && weighed.get<qint64>() == 1;
    return item;
}

PaymentSplitEntity PaymentSplitEntity::fromMap(const Json &row)
{
    PaymentSplitEntity part;
    part.type = paymentTypeNamed(rows::requiredText(row, "payment_type"));
    const Json &amount = recordsField(row, "amount_cents");
    if (!amount.is_number_integer())
        recordsWrongType("amount_cents", amount, "tam sayı");
    part.amount = MoneyCents(amount.get<qint64>());
    part.note = rows::optionalText(row, "reference_note");
    return part;
}

Json LedgerEntryEntity::toMap() const
{
    Json row = Json::object();
    row["id"] = id;
    row["customer_id"] = customerId;
    row["reference_sale_id"] = referenceSaleId ? Json(*referenceSaleId) : Json();
    row["entry_type"] = nameOf(type);
    row["amount_cents"] = amount.value();
    row["balance_after_cents"] = balanceAfter.value();
    row["description"] = description;
    row["created_at"] = createdAt.toMSecsSinceEpoch();
    return row;
}

} // namespace korvane::core_next
