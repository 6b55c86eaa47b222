#pragma once

#include "domain/events/domain_event.h"

namespace korvane {

// The stock of one product changed.
class StockChangedEvent : public DomainEvent
{
public:
    explicit StockChangedEvent(std::optional<QDateTime> occurredAt = std::nullopt)
        : DomainEvent(EventType::stockChanged, std::move(occurredAt))
    { }
};

} // namespace korvane
