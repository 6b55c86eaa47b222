#pragma once

#include <QString>
#include <QStringList>

namespace korvane {

// What a stored order status means. Older rows, peers and imports wrote the same states under
// other words and letter cases ("Delivered", "completed", "teslim", "iptal", "canceled"); every
// rule that asks whether an order is delivered or cancelled asks here, so a synonym can never
// slip past one check and be caught by another.
enum class OrderStatusKind { created, preparing, ready, shipped, delivered, cancelled, other };

OrderStatusKind orderStatusKind(const QString &status);

// The stored words that mean `kind`, in lower case as the table above knows them (Turkish ones
// with their letters), for the SQL that compares statuses by their folded key.
QStringList orderStatusWords(OrderStatusKind kind);

inline bool isDeliveredOrderStatus(const QString &status)
{
    return orderStatusKind(status) == OrderStatusKind::delivered;
}

inline bool isCancelledOrderStatus(const QString &status)
{
    return orderStatusKind(status) == OrderStatusKind::cancelled;
}

// Delivered and cancelled orders take no ordinary status change: a cancelled one already gave its
// stock and money back, and a delivered one changes only through a return.
inline bool isClosedOrderStatus(const QString &status)
{
    const OrderStatusKind kind = orderStatusKind(status);
    return kind == OrderStatusKind::delivered || kind == OrderStatusKind::cancelled;
}

} // namespace korvane
