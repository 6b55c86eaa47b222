#pragma once

#include "domain/events/payment_added_event.h"

namespace korvane {

// A payment row of a sale, an order or a collection was written to the ledger.
class PaymentRecordedEvent : public PaymentAddedEvent
{
public:
    explicit PaymentRecordedEvent(std::optional<QDateTime> occurredAt = std::nullopt)
        : PaymentAddedEvent(QStringLiteral("recorded"), std::move(occurredAt))
    { }
};

} // namespace korvane
