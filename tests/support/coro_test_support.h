#pragma once

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QCoro/QCoroTask>

#include <exception>
#include <memory>
#include <optional>

namespace korvane::test {

// The outcome of a coroutine started from a test: its value or its exception, once done.
template<typename T>
struct TaskOutcome
{
    std::optional<T> value;
    std::exception_ptr error;
    bool done = false;
};

template<>
struct TaskOutcome<void>
{
    std::exception_ptr error;
    bool done = false;
};

namespace detail {
template<typename T>
QCoro::Task<> runInto(QCoro::Task<T> task, std::shared_ptr<TaskOutcome<T>> outcome)
{
    try {
        if constexpr (std::is_void_v<T>)
            co_await std::move(task);
        else
            outcome->value.emplace(co_await std::move(task));
    } catch (...) {
        outcome->error = std::current_exception();
    }
    outcome->done = true;
}
} // namespace detail

// Starts a task without waiting; turn the event loop (waitUntil) until outcome->done.
template<typename T>
std::shared_ptr<TaskOutcome<T>> start(QCoro::Task<T> task)
{
    auto outcome = std::make_shared<TaskOutcome<T>>();
    detail::runInto(std::move(task), outcome);
    return outcome;
}

// Waits for a started task; false (with a test failure) when it does not end in time.
template<typename T>
bool finish(const std::shared_ptr<TaskOutcome<T>> &outcome, int timeoutMs = 10000)
{
    const bool done = waitUntil([&] { return outcome->done; }, timeoutMs);
    EXPECT_TRUE(done) << "the task did not finish within " << timeoutMs << " ms";
    return done;
}

// Runs a task to its end and returns its value, rethrowing its exception.
template<typename T>
T run(QCoro::Task<T> task, int timeoutMs = 10000)
{
    auto outcome = start(std::move(task));
    if (!finish(outcome, timeoutMs))
        throw std::runtime_error("task did not finish");
    if (outcome->error)
        std::rethrow_exception(outcome->error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*outcome->value);
}

// The exception of type E a finished task failed with; a test failure when it ended otherwise.
template<typename E, typename T>
std::optional<E> failureOf(const std::shared_ptr<TaskOutcome<T>> &outcome)
{
    if (!outcome->error) {
        ADD_FAILURE() << "the task succeeded";
        return std::nullopt;
    }
    try {
        std::rethrow_exception(outcome->error);
    } catch (const E &e) {
        return e;
    } catch (const std::exception &e) {
        ADD_FAILURE() << "unexpected exception: " << e.what();
    } catch (...) {
        ADD_FAILURE() << "unexpected exception";
    }
    return std::nullopt;
}

} // namespace korvane::test
