#pragma once

#include <QCoreApplication>
#include <QMetaObject>

#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace korvane {

// A stream that many listeners hear. What is added reaches the listeners subscribed at that
// moment on a later turn of the event loop, in the order added; a listener that subscribes
// afterwards does not get it, and one cancelled before delivery no longer does. Closing tells
// the listeners of the end, also on a later turn, and ends their subscriptions.
template<class T>
class BroadcastStream
{
    struct Listener
    {
        std::function<void(const T &)> onValue;
        std::function<void()> onDone;
    };
    struct State
    {
        std::map<quint64, Listener> listeners;
        quint64 nextId = 1;
        bool closed = false;
    };

public:
    // Cancels its listener when dropped or cancelled.
    class Subscription
    {
    public:
        Subscription() = default;
        Subscription(std::weak_ptr<State> state, quint64 id)
            : m_state(std::move(state))
            , m_id(id)
        { }
        Subscription(Subscription &&other) noexcept { *this = std::move(other); }
        Subscription &operator=(Subscription &&other) noexcept
        {
            if (this != &other) {
                cancel();
                m_state = std::move(other.m_state);
                m_id = std::exchange(other.m_id, 0);
            }
            return *this;
        }
        Subscription(const Subscription &) = delete;
        Subscription &operator=(const Subscription &) = delete;
        ~Subscription() { cancel(); }

        void cancel()
        {
            if (auto state = m_state.lock())
                state->listeners.erase(m_id);
            m_state.reset();
            m_id = 0;
        }
        bool isActive() const
        {
            const auto state = m_state.lock();
            return state && state->listeners.count(m_id) > 0;
        }

    private:
        std::weak_ptr<State> m_state;
        quint64 m_id = 0;
    };

    Subscription listen(std::function<void(const T &)> onValue, std::function<void()> onDone = {})
    {
        if (m_state->closed)
            return {};
        const quint64 id = m_state->nextId++;
        m_state->listeners.emplace(id, Listener { std::move(onValue), std::move(onDone) });
        return Subscription(m_state, id);
    }

    void add(T value)
    {
        if (m_state->closed || m_state->listeners.empty())
            return;
        std::vector<quint64> ids;
        for (const auto &entry : m_state->listeners)
            ids.push_back(entry.first);
        post([state = std::weak_ptr<State>(m_state), ids = std::move(ids), value = std::move(value)] {
            for (quint64 id : ids) {
                const auto alive = state.lock();
                if (!alive)
                    return;
                const auto it = alive->listeners.find(id);
                if (it == alive->listeners.end())
                    continue;
                // A copy: the listener may cancel itself while it runs.
                const auto onValue = it->second.onValue;
                if (onValue)
                    onValue(value);
            }
        });
    }

    void close()
    {
        if (m_state->closed)
            return;
        m_state->closed = true;
        std::vector<std::function<void()>> ends;
        for (auto &entry : m_state->listeners) {
            if (entry.second.onDone)
                ends.push_back(std::move(entry.second.onDone));
        }
        m_state->listeners.clear();
        if (!ends.empty()) {
            post([ends = std::move(ends)] {
                for (const auto &end : ends)
                    end();
            });
        }
    }

    bool isClosed() const { return m_state->closed; }
    bool hasListeners() const { return !m_state->listeners.empty(); }

private:
    template<class F>
    static void post(F call)
    {
        // Posted events run in the order posted, which keeps deliveries in order.
        QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(call), Qt::QueuedConnection);
    }

    std::shared_ptr<State> m_state = std::make_shared<State>();
};

} // namespace korvane
