#pragma once

#include <QCoro/QCoroTask>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>

#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <variant>

namespace korvane::test {

// Turns the event loop until `task` finishes and gives its result, rethrowing its failure.
// QCoro::waitFor never returns for a task that throws, and would hang a broken test forever;
// this one gives up after `timeoutMs` with std::runtime_error. The default only keeps a broken
// test from hanging: sanitised programs on a loaded two-core machine take seconds for a sign-in.
template<typename T>
T awaitTask(QCoro::Task<T> task, int timeoutMs = 30000)
{
    using Value = std::conditional_t<std::is_void_v<T>, std::monostate, T>;
    struct Outcome
    {
        std::optional<Value> value;
        std::exception_ptr error;
        bool done = false;
    };
    auto outcome = std::make_shared<Outcome>();
    QEventLoop loop;
    const auto run = [](QCoro::Task<T> awaited,
                        std::shared_ptr<Outcome> into,
                        QPointer<QEventLoop> waiting) -> QCoro::Task<> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await awaited;
                into->value.emplace();
            } else {
                into->value.emplace(co_await awaited);
            }
        } catch (...) {
            into->error = std::current_exception();
        }
        into->done = true;
        if (waiting)
            waiting->quit();
    };
    run(std::move(task), outcome, &loop);
    if (!outcome->done) {
        QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
        loop.exec();
    }
    if (!outcome->done)
        throw std::runtime_error("the task did not finish in time");
    if (outcome->error)
        std::rethrow_exception(outcome->error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*outcome->value);
}

} // namespace korvane::test
