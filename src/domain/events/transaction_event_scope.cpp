#include "domain/events/transaction_event_scope.h"

#include <algorithm>

namespace korvane {

namespace {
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
    return std::exchange(m_held, {});
}

void TransactionEventScope::keepFirst(qsizetype count)
{
    if (count < m_held.size())
        m_held.resize(std::max<qsizetype>(count, 0));
}

} // namespace korvane
