#pragma once

#include <QMetaObject>
#include <QObject>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace korvane {

// Ends a listener's subscription when cancelled or dropped.
class PrintSubscription
{
public:
    PrintSubscription() = default;
    explicit PrintSubscription(std::function<void()> cancel)
        : m_cancel(std::move(cancel))
    { }
    PrintSubscription(PrintSubscription &&other) noexcept
        : m_cancel(std::exchange(other.m_cancel, nullptr))
    { }
    PrintSubscription &operator=(PrintSubscription &&other) noexcept
    {
        if (this != &other) {
            cancel();
            m_cancel = std::exchange(other.m_cancel, nullptr);
        }
        return *this;
    }
    PrintSubscription(const PrintSubscription &) = delete;
    PrintSubscription &operator=(const PrintSubscription &) = delete;
    ~PrintSubscription() { cancel(); }

    void cancel()
    {
        if (auto cancel = std::exchange(m_cancel, nullptr))
            cancel();
    }

private:
    std::function<void()> m_cancel;
};

// A stream of values with any number of listeners. Each listener gets the values added after it
// began to listen, on a later turn of the event loop than the one that added them, so a listener
// never runs inside the code that announced. Once closed, added values are dropped.
template<typename T>
class PrintBroadcast
{
public:
    using Listener = std::function<void(const T &)>;

    PrintBroadcast()
        : m_state(std::make_shared<State>())
    { }

    PrintSubscription listen(Listener listener)
    {
        auto entry = std::make_shared<Entry>(Entry { std::move(listener), true });
        m_state->entries.push_back(entry);
        std::weak_ptr<State> weakState = m_state;
        return PrintSubscription([weakState, entry] {
            entry->active = false;
            if (const auto state = weakState.lock())
                std::erase(state->entries, entry);
        });
    }

    void add(const T &value)
    {
        if (m_state->closed || m_state->entries.empty())
            return;
        auto listeners = m_state->entries;
        QMetaObject::invokeMethod(
                m_state->context.get(),
                [listeners = std::move(listeners), value] {
                    for (const auto &entry : listeners) {
                        if (entry->active)
                            entry->listener(value);
                    }
                },
                Qt::QueuedConnection);
    }

    void close() { m_state->closed = true; }
    bool isClosed() const { return m_state->closed; }

private:
    struct Entry
    {
        Listener listener;
        bool active;
    };
    struct State
    {
        // Deliveries still queued go with it.
        std::unique_ptr<QObject> context = std::make_unique<QObject>();
        std::vector<std::shared_ptr<Entry>> entries;
        bool closed = false;
    };
    std::shared_ptr<State> m_state;
};

} // namespace korvane
