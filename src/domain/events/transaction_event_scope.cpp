/*
 * Keeps a per-thread chain of open scopes, in which each scope remembers the one it replaced.
 * Events and after-commit actions pile up in the scope until its owner takes them, trims them back
 * to a mark or lets the scope end. Activation switches the current pointer only and leaves the
 * held contents alone.
 */
#include "domain/events/transaction_event_scope.h"

#include "platform/logging/log_categories.h"

#include <QDebug>

#include <algorithm>

namespace korvane {

namespace {
// Per thread, so a transaction on one thread never captures events published on another.
thread_local TransactionEventScope *t_current = nullptr;
}

TransactionEventScope::TransactionEventScope()
    : m_previous(t_current)
{
    t_current = this;
}

TransactionEventScope::~TransactionEventScope()
{
    // Scopes end in the reverse order they were opened, so restoring the previous one is enough.
    t_current = m_previous;
}

TransactionEventScope::Activation::Activation(TransactionEventScope *scope)
    : m_previous(t_current)
{
    t_current = scope;
}

TransactionEventScope::Activation::~Activation()
{
    t_current = m_previous;
}

TransactionEventScope *TransactionEventScope::current()
{
    return t_current;
}

void TransactionEventScope::hold(std::shared_ptr<const DomainEvent> event)
{
    m_held.append(std::move(event));
}

QList<std::shared_ptr<const DomainEvent>> TransactionEventScope::takeHeld()
{
    // The exchange leaves the list empty, so a second take returns nothing.
    return std::exchange(m_held, {});
}

void TransactionEventScope::afterCommit(std::function<void()> action)
{
    m_afterCommit.push_back(std::move(action));
}

std::vector<std::function<void()>> TransactionEventScope::takeAfterCommit()
{
    return std::exchange(m_afterCommit, {});
}

void TransactionEventScope::runAfterCommit(const std::vector<std::function<void()>> &actions)
{
    for (const auto &action : actions) {
        try {
            action();
        } catch (...) {
            qCWarning(lcDatabase).noquote()
                    << "[TransactionEventScope] After-commit action failed:" << currentErrorText();
        }
    }
}

void TransactionEventScope::dropSince(const Mark &mark)
{
    // Only ever shrinks: with a mark of 2 and 5 events held, the last 3 go; if the list was taken
    // meanwhile, nothing happens.
    if (mark.events < m_held.size())
        m_held.resize(std::max<qsizetype>(mark.events, 0));
    if (mark.actions < m_afterCommit.size())
        m_afterCommit.resize(mark.actions);
}

} // namespace korvane
