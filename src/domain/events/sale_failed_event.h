#pragma once

#include "domain/events/domain_event.h"

namespace korvane {

// Recording a sale failed; published before the failure is passed on.
class SaleFailedEvent : public DomainEvent
{
public:
    explicit SaleFailedEvent(std::optional<QDateTime> occurredAt = std::nullopt)
        : DomainEvent(EventType::saleCancelled, std::move(occurredAt))
    { }
};

} // namespace korvane
