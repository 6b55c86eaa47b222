/*
 * Queues events on the Qt event loop and runs the handlers registered for their class. A published
 * event is either handed to the open transaction's scope or stored in the history and posted. The
 * posted call emits the signal first, then runs the handlers. Handler lists are keyed by exact
 * type, so control may pass through two lists for one event.
 */
#include "domain/events/event_publisher.h"

#include "domain/events/transaction_event_scope.h"
#include "platform/errors/diagnostics.h"
#include "platform/logging/log_categories.h"

#include <QDebug>
#include <QMetaObject>

namespace korvane {

EventPublisher::EventPublisher(QObject *parent)
    : QObject(parent)
{ }

EventPublisher::~EventPublisher() = default;

EventPublisher &EventPublisher::instance()
{
    // Never destroyed: handlers may still unsubscribe while static objects are torn down.
    static auto *publisher = new EventPublisher;
    return *publisher;
}

void EventPublisher::publishAll(const QList<EventPtr> &events)
{
    for (const EventPtr &event : events)
        publishAs(typeid(DomainEvent), event, false);
}

void EventPublisher::publishAs(std::type_index staticType, EventPtr event, bool holdInTransaction)
{
    // A null event is dropped here, so dispatch can dereference its pointer without a check.
    if (!event)
        return;
    TransactionEventScope *scope = holdInTransaction ? TransactionEventScope::current() : nullptr;
    if (scope) {
        scope->hold(std::move(event));
        return;
    }
    // The history takes its own reference before the pointer is moved into the posted call.
    m_history.push_back(event);
    while (m_history.size() > std::size_t(kHistoryLimit))
        m_history.pop_front();
    // Posted events run in the order they were posted, so events published one after another are
    // dispatched in that order, each on its own turn.
    QMetaObject::invokeMethod(
            this,
            [this, staticType, event = std::move(event)] { dispatch(staticType, event); },
            Qt::QueuedConnection);
}

void EventPublisher::dispatch(std::type_index staticType, const EventPtr &event)
{
    const DomainEvent &received = *event;
    try {
        Q_EMIT eventDispatched(event);
    } catch (...) {
        qCWarning(lcPlatform).noquote() << "Error in event stream listener for" << typeName(typeid(received))
                             << ":" << ErrorInfo::from(std::current_exception()).text;
    }
    runHandlers(staticType, received);
    // An OrderDeliveredEvent sent through publishAll runs the DomainEvent handlers first, then its
    // own. Published directly as its class, it runs only its own, because both types are equal.
    const std::type_index ownType(typeid(received));
    if (ownType != staticType)
        runHandlers(ownType, received);
}

void EventPublisher::runHandlers(std::type_index type, const DomainEvent &event)
{
    const auto found = m_listeners.find(type);
    if (found == m_listeners.end())
        return;
    // A handler may subscribe or unsubscribe while we go through the list: run over a copy, and
    // skip the ones removed meanwhile.
    const std::vector<std::shared_ptr<Handler>> handlers = found->second;
    // A handler added during this loop is not in the copy, so it waits until this list is run
    // again.
    for (const auto &handler : handlers) {
        if (!handler->active)
            continue;
        try {
            handler->call(event);
        } catch (...) {
            const ErrorInfo error = ErrorInfo::from(std::current_exception());
            qCWarning(lcPlatform).noquote() << QStringLiteral("Error in event listener for ")
                            + typeName(typeid(event)) + QStringLiteral(": ") + error.describe();
        }
    }
}

EventPublisher::SubscriptionId
EventPublisher::addHandler(std::type_index type, std::function<void(const DomainEvent &)> call)
{
    // One counter serves all types, so an id is never shared between two lists, yet removal
    // searches only the list of the type given.
    const SubscriptionId id = m_nextId++;
    m_listeners[type].push_back(std::make_shared<Handler>(Handler { id, std::move(call) }));
    return id;
}

void EventPublisher::removeHandler(std::type_index type, SubscriptionId id)
{
    const auto found = m_listeners.find(type);
    if (found == m_listeners.end())
        return;
    auto &handlers = found->second;
    const auto it = std::find_if(handlers.begin(), handlers.end(), [id](const auto &handler) {
        return handler->id == id;
    });
    if (it == handlers.end())
        return;
    (*it)->active = false;
    // A running dispatch still holds the handler through its copied list, so erasing it here does
    // not destroy a function that is being executed.
    handlers.erase(it);
}

QList<EventPublisher::EventPtr> EventPublisher::history() const
{
    return QList<EventPtr>(m_history.begin(), m_history.end());
}

} // namespace korvane
