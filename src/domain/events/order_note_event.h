#pragma once

#include "domain/events/order_event.h"

namespace korvane {

// An order state change that carries only an optional note. Each state is its own class (the bus
// dispatches by class), made from this template.
template<EventType kType>
class OrderNoteEvent : public OrderEvent
{
public:
    OrderNoteEvent(QString orderNumber,
                   QString customerId,
                   std::optional<QString> note = std::nullopt,
                   std::optional<QDateTime> occurredAt = std::nullopt)
        : OrderEvent(kType,
                     std::move(orderNumber),
                     std::move(customerId),
                     std::move(note),
                     std::move(occurredAt))
    { }

    const std::optional<QString> &note() const { return remark(); }
};

} // namespace korvane
