#pragma once

#include "domain/events/domain_event.h"

#include <QList>

#include <functional>
#include <memory>
#include <vector>

namespace korvane {

// Holds the domain events published while a database transaction is open on this thread, so they
// reach handlers only once the change is committed.
//
// Each database file's gateway opens one scope for each outermost transaction (a nested
// transaction joins the outer one and shares its scope), and:
//   - after COMMIT, ends the scope, hands `takeHeld()` to EventPublisher::publishAll, then runs
//     `takeAfterCommit()` (see afterCommit);
//   - on rollback, lets the scope end: the held events and actions are dropped;
//   - when a nested body fails, drops what it held with `dropSince(mark taken before it)`;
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
    void clear()
    {
        m_held.clear();
        m_afterCommit.clear();
    }

    // Work that reports a write of this transaction somewhere the transaction cannot reach (a
    // metric of it, kept in another file): run once the outermost transaction has committed, and
    // never after a rollback. Actions must not throw.
    void afterCommit(std::function<void()> action);
    std::vector<std::function<void()>> takeAfterCommit();
    // Runs what `takeAfterCommit` gave, in order; one that throws anyway is logged and skipped,
    // so nothing reaches the caller whose transaction has already committed.
    static void runAfterCommit(const std::vector<std::function<void()>> &actions);

    // How much is held now; a nested body that fails drops what it added since.
    struct Mark
    {
        qsizetype events = 0;
        size_t actions = 0;
    };
    Mark mark() const { return { m_held.size(), m_afterCommit.size() }; }
    void dropSince(const Mark &mark);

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
    std::vector<std::function<void()>> m_afterCommit;
};

} // namespace korvane
