#pragma once

#include "domain/events/order_note_event.h"

namespace korvane {

// An order moved to "preparing".
class OrderPreparingEvent : public OrderNoteEvent<EventType::orderPreparing>
{
public:
    using OrderNoteEvent::OrderNoteEvent;
};

} // namespace korvane
