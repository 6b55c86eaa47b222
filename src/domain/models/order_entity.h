#pragma once

#include "platform/json/json.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace korvane {

// One row of `orders`. The order repository writes its own columns, so there is no toMap.
struct OrderEntity
{
    QString id {};
    QString orderNumber {};
    QString customerId {};
    std::optional<QString> customerName {};
    std::optional<QString> customerPhone {};
    QString status = QStringLiteral("created");
    QDateTime createdAt {};
    std::optional<QDateTime> expectedDeliveryDate {};
    std::optional<QDateTime> actualDeliveryDate {};
    // The order lines (rows of `order_items`); the repository fills them, fromMap leaves them
    // empty.
    QList<Json> items {};
    std::optional<QString> notes {};
    std::optional<QString> createdBy {};
    double discountAmount = 0.0;

    // Also reads the names older payloads used (`customerName`, `customerPhone`).
    static OrderEntity fromMap(const Json &row);

    // Sum over the lines of quantity (1 when absent) × unit price (`unit_price`, else `price`,
    // else 0). Throws ArgumentError when a line holds one of these as something other than a
    // number.
    double subtotalAmount() const;
    // The subtotal less the discount, never below 0.
    double totalAmount() const;
    // Past its expected delivery and still open: not delivered and not cancelled.
    bool isOverdue() const;
    // The number shown to people: the order number up to "-ord-", or the short id.
    QString displayNumber() const;

    // Replaces the status, and the notes when given; every other field is kept.
    OrderEntity copyWith(const QString &newStatus,
                         const std::optional<QString> &newNotes = std::nullopt) const;

    bool operator==(const OrderEntity &) const = default;
};

} // namespace korvane
