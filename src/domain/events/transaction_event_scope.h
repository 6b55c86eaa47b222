#pragma once

#include "domain/events/domain_event.h"

#include <QList>

#include <memory>

namespace korvane {

// Holds the domain events published while a database transaction is open on this thread, so they
// reach handlers only once the change is committed.
//
// The database gateway opens one scope for each outermost transaction (a nested transaction joins
// the outer one and shares its scope), and:
//   - after COMMIT, ends the scope and hands `takeHeld()` to EventPublisher::publishAll;
//   - on rollback, lets the scope end: the held events are dropped;
//   - before retrying a body, calls `clear()` (or opens a fresh scope).
// While a scope is open, `current()` is not null: this is also how other code (the telemetry
// log) tells that it runs inside a transaction.
class TransactionEventScope
{
public:
    TransactionEventScope();
    ~TransactionEventScope();
    TransactionEventScope(const TransactionEventScope &) = delete;
    TransactionEventScope &operator=(const TransactionEventScope &) = delete;

    // The innermost open scope of this thread, or null outside any transaction.
    static TransactionEventScope *current();

    void hold(std::shared_ptr<const DomainEvent> event);
    const QList<std::shared_ptr<const DomainEvent>> &held() const { return m_held; }
    QList<std::shared_ptr<const DomainEvent>> takeHeld();
    void clear() { m_held.clear(); }

private:
    TransactionEventScope *m_previous;
    QList<std::shared_ptr<const DomainEvent>> m_held;
};

} // namespace korvane
