#pragma once

// The value records that the Core Next checkout, refund and ledger pass around, with their
// conversions from and to rows of the Core Next tables. Amounts are whole kuruş. The product and
// customer records share their names with the legacy ones but are separate, smaller types.

#include "domain/models/money_cents.h"
#include "platform/json/json.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace korvane::core_next {

enum class ProductUnit { piece, kg, gram, packet, liter };
enum class PaymentType { cash, creditCard, onAccount, bankTransfer, mixed };
enum class LedgerEntryType { debitSale, creditRefund };

// The value name as rows store it ("piece", "creditCard", "debitSale").
QString nameOf(ProductUnit unit);
QString nameOf(PaymentType type);
QString nameOf(LedgerEntryType type);
// The text form: the type name, a point and the value name ("ProductUnit.piece").
QString textOf(ProductUnit unit);
QString textOf(PaymentType type);
QString textOf(LedgerEntryType type);
// The value of a stored name; a name that is none of them throws TypeError.
ProductUnit productUnitNamed(const QString &name);
PaymentType paymentTypeNamed(const QString &name);

// A time a row holds: none gives now; an integer is epoch milliseconds; a text of an integer
// above 1,000,000,000 is epoch milliseconds, any other text ISO-8601; anything unreadable gives
// now. Always local time.
QDateTime readRowTime(const Json &value);

struct ProductEntity
{
    QString id;
    QString barcode;
    QString name;
    MoneyCents price;
    int vatRate = 20;
    ProductUnit unit = ProductUnit::piece;
    QString saleType = QStringLiteral("piece");

    bool isSoldByWeight() const;
    // A `products` row; a required field missing or of the wrong type throws TypeError.
    static ProductEntity fromMap(const Json &row);
};

struct CustomerEntity
{
    QString id;
    QString name;
    // Negative while the customer owes.
    MoneyCents balance;
    // 0: no limit.
    MoneyCents creditLimit;

    static CustomerEntity fromMap(const Json &row);
};

struct SaleOrderItemEntity
{
    QString id;
    QString saleId;
    QString productId;
    QString barcode;
    QString productName;
    MoneyCents unitPrice;
    // Pieces, or grams for goods sold by weight.
    qint64 quantity = 0;
    MoneyCents discount;
    int vatRate = 20;
    MoneyCents lineTotal;
    bool isWeighed = false;

    static SaleOrderItemEntity fromMap(const Json &row);
};

struct PaymentSplitEntity
{
    PaymentType type = PaymentType::cash;
    MoneyCents amount;
    std::optional<QString> note;

    // A `sale_payments` row.
    static PaymentSplitEntity fromMap(const Json &row);
    bool operator==(const PaymentSplitEntity &) const = default;
};

struct SaleOrderEntity
{
    QString id;
    QString receiptNo;
    std::optional<QString> customerId;
    MoneyCents subtotal;
    MoneyCents discount;
    MoneyCents vatTotal;
    MoneyCents total;
    MoneyCents paid;
    MoneyCents debt;
    QList<SaleOrderItemEntity> items;
    QList<PaymentSplitEntity> payments;
    QDateTime createdAt;
};

struct LedgerEntryEntity
{
    QString id;
    QString customerId;
    std::optional<QString> referenceSaleId;
    LedgerEntryType type = LedgerEntryType::debitSale;
    // Always positive; the type gives the direction.
    MoneyCents amount;
    MoneyCents balanceAfter;
    QString description;
    QDateTime createdAt;

    Json toMap() const;
};

struct RefundResultEntity
{
    QDateTime createdAt;
};

// Strict row readers of these records: a required field that is missing or of another type
// throws TypeError naming it; "number" takes an integer or a real, truncated.
namespace rows {
QString requiredText(const Json &row, const char *key);
std::optional<QString> optionalText(const Json &row, const char *key);
qint64 requiredNumber(const Json &row, const char *key);
std::optional<qint64> optionalNumber(const Json &row, const char *key);
} // namespace rows

} // namespace korvane::core_next
