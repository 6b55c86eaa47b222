#pragma once

#include "domain/events/domain_event.h"

namespace korvane {

// Common part of the order events: which order, for whom, and the free-text remark each of them
// carries (exposed as `note` or `notes`, as each event names it). The bus dispatches on the
// concrete class only, so subscribing to this base class receives nothing.
class OrderEvent : public DomainEvent
{
public:
    const QString &orderNumber() const { return m_orderNumber; }
    const QString &customerId() const { return m_customerId; }

protected:
    OrderEvent(EventType type,
               QString orderNumber,
               QString customerId,
               std::optional<QString> remark,
               std::optional<QDateTime> occurredAt)
        : DomainEvent(type, std::move(occurredAt))
        , m_orderNumber(std::move(orderNumber))
        , m_customerId(std::move(customerId))
        , m_remark(std::move(remark))
    { }

    const std::optional<QString> &remark() const { return m_remark; }

private:
    QString m_orderNumber;
    QString m_customerId;
    std::optional<QString> m_remark;
};

} // namespace korvane
