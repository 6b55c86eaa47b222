/*
 * Gives events their text form and their time stamp. An event takes its type and time once, at
 * construction, and its toString() joins the type name from the free function with the ISO 8601
 * time.
 */
#include "domain/events/domain_event.h"

#include "platform/clock/clock.h"
#include "platform/json/json.h"

namespace korvane {

QString toString(EventType type)
{
    // Remains for a value that matches no case, such as one cast from a number, giving
    // "EventType.unknown".
    const char *name = "unknown";
    switch (type) {
    case EventType::saleCreated:
        name = "saleCreated";
        break;
    case EventType::saleCancelled:
        name = "saleCancelled";
        break;
    case EventType::paymentAdded:
        name = "paymentAdded";
        break;
    case EventType::stockChanged:
        name = "stockChanged";
        break;
    case EventType::debtCreated:
        name = "debtCreated";
        break;
    case EventType::collectionRecorded:
        name = "collectionRecorded";
        break;
    case EventType::orderCreated:
        name = "orderCreated";
        break;
    case EventType::orderPreparing:
        name = "orderPreparing";
        break;
    case EventType::orderReady:
        name = "orderReady";
        break;
    case EventType::orderShipped:
        name = "orderShipped";
        break;
    case EventType::orderDelivered:
        name = "orderDelivered";
        break;
    case EventType::orderCancelled:
        name = "orderCancelled";
        break;
    case EventType::hazelnutEscrowCreated:
        name = "hazelnutEscrowCreated";
        break;
    case EventType::hazelnutPriceCut:
        name = "hazelnutPriceCut";
        break;
    }
    return QStringLiteral("EventType.") + QLatin1String(name);
}

// The clock is read only when no time is passed; a given time is kept as it is.
DomainEvent::DomainEvent(EventType type, std::optional<QDateTime> occurredAt)
    : m_type(type)
    , m_occurredAt(occurredAt ? *occurredAt : Clock::instance().now())
{ }

QString DomainEvent::toString() const
{
    // The call needs the namespace because the member of the same name hides the free function
    // inside the class.
    return korvane::toString(m_type) + QStringLiteral(" at ") + json::toIso8601(m_occurredAt);
}

} // namespace korvane
