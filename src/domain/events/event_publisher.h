#pragma once

#include "domain/events/domain_event.h"

#include <QList>
#include <QObject>

#include <concepts>
#include <deque>
#include <functional>
#include <memory>
#include <typeindex>
#include <unordered_map>
#include <vector>

namespace korvane {

// The process-wide, in-memory domain event bus. Writers of business data publish; interested
// parts subscribe handlers by event class.
//
// Delivery never blocks or fails the publisher: an event is dispatched on the next turn of the
// event loop, to the handlers of the class it was published as and, when that is a base class,
// to the handlers of its own concrete class (no other base classes). A handler that throws is
// logged and the others still run. An event published while a database transaction is open is
// held by that transaction's TransactionEventScope and published again, as DomainEvent, after the
// outermost commit; a rollback drops it.
//
// Lives on the GUI thread; publish and subscribe only there.
class EventPublisher : public QObject
{
    Q_OBJECT
public:
    using EventPtr = std::shared_ptr<const DomainEvent>;
    using SubscriptionId = quint64;

    static constexpr int kHistoryLimit = 200;

    explicit EventPublisher(QObject *parent = nullptr);
    ~EventPublisher() override;

    // The single instance of the process, created on first use and never disposed.
    static EventPublisher &instance();

    // Publishes `event` as its static class T.
    template<typename T>
    requires std::derived_from<T, DomainEvent>
    void publish(T event) { publishAs(typeid(T), std::make_shared<const T>(std::move(event))); }
    template<typename T>
    requires std::derived_from<T, DomainEvent>
    void publish(std::shared_ptr<T> event)
    {
        publishAs(typeid(std::remove_const_t<T>), std::move(event));
    }

    // Publishes each event as DomainEvent, in order: what the gateway does with the events it
    // held once the outermost transaction committed. They are never held again, so a change
    // committed to one file reaches the bus even while another file's transaction is open.
    void publishAll(const QList<EventPtr> &events);

    // Appends a handler to the list of class T; subscribing the same function twice makes it run
    // twice. Keep the id to unsubscribe.
    template<typename T>
    requires std::derived_from<T, DomainEvent>
            SubscriptionId subscribe(std::function<void(const T &)> handler)
    {
        // Dispatch hands a handler of T only events that are a T (published as T, or of class T).
        return addHandler(typeid(T), [handler = std::move(handler)](const DomainEvent &event) {
            handler(static_cast<const T &>(event));
        });
    }

    // Removes that subscription from the list of T; unknown ids are ignored. A handler removed
    // while an event is being dispatched is not called for it any more.
    template<typename T>
    requires std::derived_from<T, DomainEvent>
    void unsubscribe(SubscriptionId id) { removeHandler(typeid(T), id); }

    // The events handed to dispatch so far, oldest first; at most kHistoryLimit.
    QList<EventPtr> history() const;

Q_SIGNALS:
    // Every event handed to dispatch, just before its handlers run.
    void eventDispatched(const std::shared_ptr<const korvane::DomainEvent> &event);

private:
    struct Handler
    {
        SubscriptionId id;
        std::function<void(const DomainEvent &)> call;
        bool active = true;
    };

    void publishAs(std::type_index staticType, EventPtr event, bool holdInTransaction = true);
    void dispatch(std::type_index staticType, const EventPtr &event);
    void runHandlers(std::type_index type, const DomainEvent &event);
    SubscriptionId addHandler(std::type_index type, std::function<void(const DomainEvent &)> call);
    void removeHandler(std::type_index type, SubscriptionId id);

    std::unordered_map<std::type_index, std::vector<std::shared_ptr<Handler>>> m_listeners;
    std::deque<EventPtr> m_history;
    SubscriptionId m_nextId = 1;
};

} // namespace korvane
