#pragma once

// The coroutine helpers every awaiting piece of the program uses. Coroutines take their
// parameters by value; a task that is dropped keeps running to its end.

#include "platform/async/completer.h"
#include "platform/async/timer_source.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QException>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>
#include <functional>
#include <optional>
#include <type_traits>

namespace korvane {

// Finishes after `ms` milliseconds of event-loop time.
QCoro::Task<> delay(int ms);

namespace detail {

// A timer that fires `onTimeout` once after `ms`; stopping or dropping it cancels the call.
struct TimerDeleter
{
    void operator()(QTimer *timer) const;
};
using TimeoutTimer = std::unique_ptr<QTimer, TimerDeleter>;
TimeoutTimer startTimeout(int ms, std::function<void()> onTimeout);

// The loser of a race failed after the winner was chosen; nobody awaits it any more.
void reportLateFailure(std::exception_ptr error);

template<typename T, typename R>
QCoro::Task<> settleInto(QCoro::Task<T> task, Completer<R> result)
{
    std::exception_ptr error;
    if constexpr (std::is_void_v<T>) {
        try {
            co_await task;
        } catch (...) {
            error = std::current_exception();
        }
        if (!error) {
            result.complete(true);
            co_return;
        }
    } else {
        std::optional<T> value;
        try {
            value.emplace(co_await task);
        } catch (...) {
            error = std::current_exception();
        }
        if (!error) {
            result.complete(std::move(value));
            co_return;
        }
    }
    if (!result.completeError(error))
        reportLateFailure(error);
}

} // namespace detail

// The task's value when it finishes within `ms`, nothing when the limit passes first. The task
// is not cancelled on a time-out: it runs on to its end and its late result is dropped (a late
// failure is logged). A failure within the limit is rethrown. The limit runs on `timers` (the
// event loop's unless given), which is used only when the call starts.
template<typename T>
requires(!std::is_void_v<T>) QCoro::Task<std::optional<T>> withTimeout(QCoro::Task<T> task,
                                                                       int ms,
                                                                       TimerSource &timers
                                                                       = TimerSource::system())
{
    Completer<std::optional<T>> result;
    detail::settleInto(std::move(task), result);
    const auto timer
            = timers.startSingleShot(ms, [result]() mutable { result.complete(std::nullopt); });
    co_return co_await result.future();
}

// For a task without a value: true when it finished within the limit.
QCoro::Task<bool>
withTimeout(QCoro::Task<> task, int ms, TimerSource &timers = TimerSource::system());

// Finishes once every event posted to this thread before the call has been delivered.
QCoro::Task<> postedEventsDelivered();

// The result of a worker's future on the awaiting thread, given only after what the worker
// posted to this thread before its end (its progress, its queued calls) has been delivered. A
// future that has ended by the time it is awaited is otherwise taken at once, and the worker's
// last reports would arrive after whatever the awaiting coroutine does next. An exception of the
// worker is rethrown here as itself.
template<typename T>
QCoro::Task<T> takeWorkerResult(QFuture<T> future)
{
    try {
        // Awaited without its value, which is taken once, below.
        co_await QFuture<void>(future);
    } catch (const QUnhandledException &wrapped) {
        // QtConcurrent wraps what is not a QException; hand back the original.
        if (wrapped.exception())
            std::rethrow_exception(wrapped.exception());
        throw;
    }
    co_await postedEventsDelivered();
    if constexpr (!std::is_void_v<T>)
        co_return future.takeResult();
}

// Runs `fn` on a worker thread of the global pool and gives its result back on the awaiting
// thread (see takeWorkerResult). `fn` must not touch GUI-thread objects (widgets, the main
// database connection).
template<typename Fn>
auto runInWorker(Fn fn) -> QCoro::Task<std::invoke_result_t<Fn>>
{
    return takeWorkerResult(QtConcurrent::run(std::move(fn)));
}

} // namespace korvane
