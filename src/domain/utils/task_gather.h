#pragma once

#include <QCoro/QCoroTask>

#include <exception>
#include <optional>

namespace korvane {

// The result of `task`, or none with its failure kept in `*failure` when none came before. Lets a
// caller start several tasks at once, collect them all and rethrow the first failure; the caller
// awaits at once, so `failure` outlives the wait.
template<class T>
QCoro::Task<std::optional<T>> gatherResult(QCoro::Task<T> task, std::exception_ptr *failure)
{
    try {
        co_return co_await std::move(task);
    } catch (...) {
        if (!*failure)
            *failure = std::current_exception();
    }
    co_return std::nullopt;
}

} // namespace korvane
