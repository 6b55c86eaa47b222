#pragma once

#include "domain/events/domain_event.h"

#include <QList>

#include <memory>

namespace korvane {

// Holds the domain events published while a database transaction is open on this thread, so they
// reach handlers only once the change is committed.
//
// Each database file's gateway opens one scope for each outermost transaction (a nested
// transaction joins the outer one and shares its scope), and:
//   - after COMMIT, ends the scope and hands `takeHeld()` to EventPublisher::publishAll;
//   - on rollback, lets the scope end: the held events are dropped;
//   - before retrying a body, calls `clear()` (or opens a fresh scope).
// While a scope is open, `current()` is not null: this is also how other code (the telemetry
// log) tells that it runs inside a transaction. Scopes of two files nest as their bodies do: a
// nested body of the outer file, run from inside the inner file's transaction, makes its own
// file's scope current again for as long as it runs (Activation), so each event is held by the
// transaction whose body published it.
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
    // Drops what was held after the first `count` events: what a failed nested body published.
    void keepFirst(qsizetype count);

    // Makes an open scope the current one for its lifetime, then restores the one before.
    class Activation
    {
    public:
        explicit Activation(TransactionEventScope *scope);
        ~Activation();
        Activation(const Activation &) = delete;
        Activation &operator=(const Activation &) = delete;

    private:
        TransactionEventScope *m_previous;
    };

private:
    TransactionEventScope *m_previous;
    QList<std::shared_ptr<const DomainEvent>> m_held;
};

} // namespace korvane
