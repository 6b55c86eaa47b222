#pragma once

#include "domain/events/order_event.h"

namespace korvane {

// An order moved to "preparing".
class OrderPreparingEvent : public OrderEvent
{
public:
    OrderPreparingEvent(QString orderNumber,
                        QString customerId,
                        std::optional<QString> note = std::nullopt,
                        std::optional<QDateTime> occurredAt = std::nullopt)
        : OrderEvent(EventType::orderPreparing,
                     std::move(orderNumber),
                     std::move(customerId),
                     std::move(note),
                     std::move(occurredAt))
    { }

    const std::optional<QString> &note() const { return remark(); }
};

} // namespace korvane
