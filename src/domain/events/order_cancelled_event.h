#pragma once

#include "domain/events/order_event.h"

namespace korvane {

// An order was cancelled (after the cancellation service ran).
class OrderCancelledEvent : public OrderEvent
{
public:
    OrderCancelledEvent(QString orderNumber,
                        QString customerId,
                        std::optional<QString> note = std::nullopt,
                        std::optional<QDateTime> occurredAt = std::nullopt)
        : OrderEvent(EventType::orderCancelled,
                     std::move(orderNumber),
                     std::move(customerId),
                     std::move(note),
                     std::move(occurredAt))
    { }

    const std::optional<QString> &note() const { return remark(); }
};

} // namespace korvane
