#pragma once

#include "platform/container/async_value.h"
#include "platform/container/state_notifier.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <optional>
#include <utility>

namespace korvane {

// A state holder for something that loads. Every load takes a ticket from a generation counter;
// only the newest ticket may write its result, so a slow first load that finishes after a second
// one was started cannot overwrite the newer state. While loading, the previous data stays.
template<class T>
class AsyncNotifier : public StateNotifier<AsyncValue<T>>
{
public:
    using Value = AsyncValue<T>;

    explicit AsyncNotifier(QObject *parent = nullptr)
        : StateNotifier<AsyncValue<T>>(Value::loading(), parent)
    { }

    // Starts a load: the state turns loading, keeping its data. Returns the load's ticket.
    quint64 beginLoad()
    {
        ++m_generation;
        this->setState(Value::loading().copyWithPrevious(this->state()));
        return m_generation;
    }

    // Makes every load still running stale: its result will be ignored and the state stays as
    // it is (a holder that was disposed while it loaded).
    void dropRunningLoads() { ++m_generation; }

    // Whether `ticket` belongs to the newest load.
    bool isCurrent(quint64 ticket) const { return ticket == m_generation; }

    // Ends load `ticket` with data; ignored (false) when a newer load has started since.
    bool complete(quint64 ticket, T value)
    {
        if (!isCurrent(ticket))
            return false;
        this->setState(Value::data(std::move(value)));
        return true;
    }

    // Ends load `ticket` with an error, keeping the previous data; ignored when superseded.
    bool fail(quint64 ticket, AsyncError error)
    {
        if (!isCurrent(ticket))
            return false;
        this->setState(Value::error(std::move(error)).copyWithPrevious(this->state()));
        return true;
    }

    // Runs `task` as the newest load and stores its result or its failure. The answer says
    // whether the result was kept; it is dropped when a newer load started meanwhile or this
    // holder was destroyed. Never throws; the caller may discard the returned task.
    QCoro::Task<bool> load(QCoro::Task<T> task)
    {
        const quint64 ticket = beginLoad();
        const QPointer<StateNotifierBase> alive(this);
        std::optional<T> result;
        AsyncError failure;
        try {
            result.emplace(co_await std::move(task));
        } catch (...) {
            failure = AsyncError::from(std::current_exception());
        }
        if (!alive)
            co_return false;
        if (result)
            co_return complete(ticket, std::move(*result));
        co_return fail(ticket, std::move(failure));
    }

private:
    quint64 m_generation = 0;
};

} // namespace korvane
