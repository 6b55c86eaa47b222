#include "domain/models/order_entity.h"

#include "config/id_shortener.h"

#include "domain/models/row_fields.h"
#include "domain/utils/flexible_date_time.h"
#include "domain/utils/order_status.h"
#include "platform/clock/clock.h"
#include "platform/errors/app_error.h"

#include <cmath>

namespace korvane {
namespace {

std::optional<QString> textOrLegacy(const Json &row, const char *key, const char *legacyKey)
{
    if (auto value = row::optionalText(row, key))
        return value;
    return row::optionalText(row, legacyKey);
}

// A line value that must be a number when it is there at all.
std::optional<double> lineNumber(const Json &line, const char *key)
{
    const Json &value = row::field(line, key);
    if (value.is_null())
        return std::nullopt;
    if (!value.is_number())
        throw ArgumentError(QStringLiteral("Sipariş kalemindeki ") + QString::fromLatin1(key)
                            + QStringLiteral(" sayı değil: ") + row::textForm(value));
    return value.get<double>();
}

} // namespace

OrderEntity OrderEntity::fromMap(const Json &row)
{
    return OrderEntity {
        .id = row::text(row, "id"),
        .orderNumber = row::text(row, "order_number"),
        .customerId = row::text(row, "customer_id"),
        .customerName = textOrLegacy(row, "customer_name", "customerName"),
        .customerPhone = textOrLegacy(row, "customer_phone", "customerPhone"),
        .status = row::text(row, "status", QStringLiteral("created")),
        .createdAt = parseFlexibleDateTime(row::field(row, "created_at")),
        .expectedDeliveryDate
        = parseFlexibleNullableDateTime(row::field(row, "expected_delivery_date")),
        .actualDeliveryDate
        = parseFlexibleNullableDateTime(row::field(row, "actual_delivery_date")),
        .items = {},
        .notes = row::optionalText(row, "notes"),
        .createdBy = row::optionalText(row, "created_by"),
        .discountAmount = row::real(row, "discount_amount"),
    };
}

double OrderEntity::subtotalAmount() const
{
    double sum = 0.0;
    for (const Json &line : items) {
        const double quantity = lineNumber(line, "quantity").value_or(1.0);
        auto unitPrice = lineNumber(line, "unit_price");
        if (!unitPrice)
            unitPrice = lineNumber(line, "price");
        sum += quantity * unitPrice.value_or(0.0);
    }
    return sum;
}

double OrderEntity::totalAmount() const
{
    const double total = subtotalAmount() - discountAmount;
    // NaN fails the comparison too.
    return total > 0.0 ? total : 0.0;
}

bool OrderEntity::isOverdue() const
{
    // A cancelled order will never be delivered, so it cannot be late; the overdue list of the
    // order repository leaves it out for the same reason.
    if (!expectedDeliveryDate || isClosedOrderStatus(status))
        return false;
    return Clock::instance().now() > *expectedDeliveryDate;
}

OrderEntity OrderEntity::copyWith(const QString &newStatus,
                                  const std::optional<QString> &newNotes) const
{
    OrderEntity copy = *this;
    copy.status = newStatus;
    if (newNotes)
        copy.notes = newNotes;
    return copy;
}

QString OrderEntity::displayNumber() const
{
    if (orderNumber.isEmpty())
        return IdShortener::toShortId(id);
    const qsizetype marker = orderNumber.indexOf(QLatin1String("-ord-"));
    if (marker > 0)
        return orderNumber.left(marker);
    return orderNumber;
}

} // namespace korvane
