#pragma once

#include "domain/events/order_note_event.h"

namespace korvane {

// An order was cancelled (after the cancellation service ran).
class OrderCancelledEvent : public OrderNoteEvent<EventType::orderCancelled>
{
public:
    using OrderNoteEvent::OrderNoteEvent;
};

} // namespace korvane
