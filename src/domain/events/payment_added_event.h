#pragma once

#include "domain/events/domain_event.h"

namespace korvane {

// A payment was added; `action` says what kind of payment step it was.
class PaymentAddedEvent : public DomainEvent
{
public:
    explicit PaymentAddedEvent(QString action, std::optional<QDateTime> occurredAt = std::nullopt)
        : DomainEvent(EventType::paymentAdded, std::move(occurredAt))
        , m_action(std::move(action))
    { }

    const QString &action() const { return m_action; }

private:
    QString m_action;
};

} // namespace korvane
