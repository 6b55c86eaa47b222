#pragma once

#include <QCoro/QCoroTask>

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <variant>
#include <vector>

namespace korvane {
namespace detail {

template<typename T>
using CompleterValue = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

template<typename T>
struct CompleterState
{
    std::optional<CompleterValue<T>> value;
    std::exception_ptr error;
    bool done = false;
    std::vector<std::coroutine_handle<>> waiters;

    void settle()
    {
        done = true;
        auto ready = std::move(waiters);
        waiters.clear();
        for (auto handle : ready)
            handle.resume();
    }
};

// Holds a plain pointer: the awaiting frame keeps the state alive, and g++ 12 destroys some
// temporaries of a co_await expression twice, which a shared_ptr member would not survive.
template<typename T>
struct CompleterAwaiter
{
    CompleterState<T> *state;
    bool await_ready() const noexcept { return state->done; }
    void await_suspend(std::coroutine_handle<> waiter) { state->waiters.push_back(waiter); }
    void await_resume() const noexcept { }
};

} // namespace detail

// A task that something else finishes: a callback, a signal or a timer completes it, and every
// coroutine awaiting future() goes on with the value (or the error). The first completion wins;
// later ones are refused. Copies share one state. Awaiting coroutines are resumed before
// complete() returns, on the completing thread, so complete from the GUI thread.
template<typename T = void>
class Completer
{
public:
    Completer()
        : m_state(std::make_shared<detail::CompleterState<T>>())
    { }

    bool isCompleted() const { return m_state->done; }

    // True when this call completed it.
    bool complete(detail::CompleterValue<T> value) requires(!std::is_void_v<T>)
    {
        auto state = m_state; // the resumed code may destroy this copy
        if (state->done)
            return false;
        state->value.emplace(std::move(value));
        state->settle();
        return true;
    }

    bool complete() requires std::is_void_v<T>
    {
        auto state = m_state;
        if (state->done)
            return false;
        state->value.emplace();
        state->settle();
        return true;
    }

    bool completeError(std::exception_ptr error)
    {
        auto state = m_state;
        if (state->done)
            return false;
        state->error = std::move(error);
        state->settle();
        return true;
    }

    // Each call gives a task that finishes with the completion; any number may wait.
    QCoro::Task<T> future() const { return await(m_state); }

private:
    static QCoro::Task<T> await(std::shared_ptr<detail::CompleterState<T>> state)
    {
        co_await detail::CompleterAwaiter<T> { state.get() };
        if (state->error)
            std::rethrow_exception(state->error);
        if constexpr (!std::is_void_v<T>) {
            // A copy: QCoro moves from whatever lvalue is co_returned, and other waiters still
            // need the stored value.
            T value = *state->value;
            co_return value;
        }
    }

    std::shared_ptr<detail::CompleterState<T>> m_state;
};

} // namespace korvane
